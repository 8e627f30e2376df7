// recadmin.h - what the tests of the administration record units share: the
// session fixture of the database tests with helpers that make components
// and read whole tables back.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "accessrule.h"
#include "compclosure.h"
#include "dbtest.h"

// A COMPMEMBERS row as a comparable value: parent, child, rank, reference.
using TreeRow = std::tuple<int, int, int, int>;

class RecAdminTest : public DbTest {
  protected:
    // Adds a component row (active, owned by owner) and returns it.
    CompRecord addComp(int id, const char *name, int owner = 1);
    // Adds a component with its place in the tree under parent.
    CompRecord makeComp(int id, const char *name, int parent, int owner = 1);
    // Every COMPMEMBERS row, sorted.
    std::vector<TreeRow> treeRows();
};

// The COMPMEMBERS rows of a list read, sorted; the list is freed.
std::vector<TreeRow> treeRowsOf(List *list);

// Runs a SELECT COUNT(*) of the test's own and returns the count.
int countOf(const char *sql);
