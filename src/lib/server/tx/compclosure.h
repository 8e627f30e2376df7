// compclosure.h - keeping the closed form of the component tree (COMPMEMBERS)
// right: the creation, linking, unlinking and removal of components, with the
// refusals that keep the tree a tree.  The component transactions call these
// inside their transaction, after they locked the components involved.
//
// A row (P, C, r, n) says that there are n paths of r parent-child steps from
// P down to C.  Linking C under P adds, for every ancestor row (A, P, ra, na)
// and every descendant row (C, D, rd, nd), na * nd paths of length
// ra + rd + 1 from A to D; unlinking takes the same number away.  Counting
// one per pair instead would lose a row that another path still needs as
// soon as a component with descendants has two parents.
#pragma once

#include <vector>

#include "db.h"

// The root of the component tree.
constexpr int COMP_ROOT_ID = 2;

// The results: 0 done, otherwise why nothing was changed (the last one, after
// some rows were changed: the caller rolls back, as after every failure).
enum CompTreeResult : int {
    COMPTREE_DONE = 0,
    COMPTREE_ROOT,            // the root cannot be linked, unlinked or removed
    COMPTREE_ABSENT,          // the parent or the child has no rows (not in the tree)
    COMPTREE_PRESENT,         // create: the child is in the tree already
    COMPTREE_LINKED,          // link: the parent is a direct parent already
    COMPTREE_CYCLE,           // link: the parent is the child or below it
    COMPTREE_NOT_LINKED,      // unlink: the parent is not a direct parent
    COMPTREE_LAST_PARENT,     // unlink: the parent is the only direct parent
    COMPTREE_HAS_CHILDREN,    // remove: components hang below the child
    COMPTREE_TOO_MANY_PATHS,  // a count would pass 2^31 - 1 (rows already changed)
};

// Adds weight paths to the row (parentId, childId, rank): inserts it with
// that count, or raises its count.  0, or COMPTREE_TOO_MANY_PATHS.
int compTreeAddRow(int parentId, int childId, int rank, int weight);
// Takes weight paths from the row: lowers its count, or deletes the row when
// no path is left.  A missing row is left missing.  0.
int compTreeDropRow(int parentId, int childId, int rank, int weight);

// Links childId under parentId (a further direct parent).
int compTreeLink(int parentId, int childId);
// Removes the direct link of childId under parentId.
int compTreeUnlink(int parentId, int childId);
// Puts a new (or re-created) component childId into the tree under parentId:
// its own row, then the link.
int compTreeCreate(int parentId, int childId);
// Takes childId out of the tree (its own row and its ancestor rows); refused
// while components hang below it.
int compTreeRemove(int childId);

// The COMPMEMBERS rows of a list that an access operation filled, copied out
// in list order; the list and its blocks are freed.
std::vector<CompMemberRecord> compTreeRows(List *list);

// The number of access operations that the last call of this unit issued.
int compTreeStatements();
