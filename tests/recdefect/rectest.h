// rectest.h - what the tests of the defect and feature records and the
// configurable fields share: the database fixture of tests/db with helpers
// that make the rows of other tables (components, releases, users) and
// defects and features with chosen fields.
#pragma once

#include <string>
#include <vector>

#include "configfield.h"
#include "dbtest.h"

// Runs one statement of the test's own (rows of tables that no unit of this
// area writes); fails the test when it does not succeed.
void sql(const std::string &text);
// The count that a SELECT COUNT(*) statement of the test's own returns.
int countOf(const std::string &text);

class RecTest : public DbTest {
  protected:
    void SetUp() override;
    // A defect or feature ("defect" or "feature") in state, opened at
    // addDate, with the component, originator, owner and release given.
    DefectRecord addItem(int id, const char *type, const char *name, const char *state = "open",
                         const char *addDate = "96/01/01 10:00:00", int compId = 5, int originId = 10,
                         int ownerId = 11, int releaseId = 0);
    // A component row (id, name).
    void addComponent(int id, const char *name);
    // A release row (id, name).
    void addRelease(int id, const char *name);
};

// A test of the configurable fields: the family's home is the process's
// home (passwdHome), so the configField files are the family's; every set
// starts empty.
class ConfigTest : public RecTest {
  protected:
    void SetUp() override;
    // Writes text to the file rel below the family home; returns its path.
    std::string writeHomeFile(const std::string &rel, const std::string &text);
    // Adds the configurable columns to DEFECTS and rebuilds DEFECTVIEW and
    // FEATUREVIEW with them.
    void addDefectColumns(const std::vector<std::string> &columns);
    // Adds a CONFIG row.
    void addConfig(const char *type, const char *name, const char *dflt = "no");
};

// Message n as the one-line reason of a rejected configField file.
std::string rejectReason(int n);
// What the error routine gets for a rejected file.
std::string rejectText(int n, const char *function, const std::string &path);
