// compclosure.cpp - the closed form of the component tree kept right under
// creation, link, unlink and removal of components (see compclosure.h for the
// counting rule), built on the access operations of COMPMEMBERS.
//
// Runs in the worker (the component transactions) and the restore program,
// inside the caller's transaction; nothing here commits or locks: the
// callers lock the components involved first.  Every database error takes
// the fatal-error path inside the access operations.  A refusal is found by
// reads before the first change.
#include "compclosure.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "db.h"

static struct {
    int statements;  // access operations issued since the last public call began
} tree;

// The rows of a list read, copied out; the list and its blocks are freed.
std::vector<CompMemberRecord> compTreeRows(List *list) {
    std::vector<CompMemberRecord> rows;
    rows.reserve(static_cast<size_t>(listSize(list)));
    listRewind(list);
    while (!listEnd(list)) rows.push_back(*static_cast<CompMemberRecord *>(listGet(list)));
    listFree(list, free);
    return rows;
}

// compTreeAddRow without resetting the statement count.
static int addRow(int parentId, int childId, int rank, long long weight) {
    CompMemberRecord m{};
    tree.statements++;
    if (dbgCompmemberGet(&m, parentId, childId, rank) != 0) {
        if (weight > INT_MAX) return COMPTREE_TOO_MANY_PATHS;
        m = CompMemberRecord{parentId, childId, rank, static_cast<int>(weight)};
        tree.statements++;
        return dbgCompmemberAdd(&m);
    }
    long long sum = m.reference + weight;
    if (sum > INT_MAX) return COMPTREE_TOO_MANY_PATHS;
    tree.statements++;
    return dbgCompmemberSetRef(parentId, childId, rank, static_cast<int>(sum));
}

// compTreeDropRow without resetting the statement count.
static int dropRow(int parentId, int childId, int rank, long long weight) {
    CompMemberRecord m{};
    tree.statements++;
    if (dbgCompmemberGet(&m, parentId, childId, rank) != 0) return 0;
    tree.statements++;
    if (m.reference > weight) return dbgCompmemberSetRef(parentId, childId, rank, static_cast<int>(m.reference - weight));
    return dbgCompmemberDelete(parentId, childId, rank);
}

// The double loop of link (drop 0) and unlink (drop 1) of childId under
// parentId: every ancestor row of the parent with every descendant row of the
// child, both read before any change.  Returns 0, COMPTREE_ABSENT when
// either has no rows (nothing changed), or COMPTREE_TOO_MANY_PATHS.
static int weave(int parentId, int childId, int drop) {
    List *list = listNew();
    tree.statements++;
    dbgCompmemberGetParents(list, parentId);
    std::vector<CompMemberRecord> above = compTreeRows(list);
    list = listNew();
    tree.statements++;
    dbgCompmemberGetChildren(list, childId);
    std::vector<CompMemberRecord> below = compTreeRows(list);
    if (above.empty() || below.empty()) return COMPTREE_ABSENT;
    for (const CompMemberRecord &a : above) {
        for (const CompMemberRecord &d : below) {
            long long weight = static_cast<long long>(a.reference) * d.reference;
            int rank = a.rank + d.rank + 1;
            int rc = drop ? dropRow(a.parentId, d.childId, rank, weight) : addRow(a.parentId, d.childId, rank, weight);
            if (rc != 0) return rc;
        }
    }
    return 0;
}

// Adds weight paths to one row (see compclosure.h); 0 or COMPTREE_TOO_MANY_PATHS.
int compTreeAddRow(int parentId, int childId, int rank, int weight) {
    tree.statements = 0;
    return addRow(parentId, childId, rank, weight);
}

// Takes weight paths from one row, deleting it when none is left; 0.
int compTreeDropRow(int parentId, int childId, int rank, int weight) {
    tree.statements = 0;
    return dropRow(parentId, childId, rank, weight);
}

// Refused when the child is the root, when the parent is a direct parent
// already, or when the parent is the child itself or below it.
int compTreeLink(int parentId, int childId) {
    tree.statements = 0;
    if (childId == COMP_ROOT_ID) return COMPTREE_ROOT;
    tree.statements++;
    if (dbgCompmemberExistsRank1Child(parentId, childId)) return COMPTREE_LINKED;
    tree.statements++;
    if (dbgCompmemberExistsForChild(childId, parentId)) return COMPTREE_CYCLE;
    return weave(parentId, childId, 0);
}

// Refused when the parent is not a direct parent, or is the only one: every
// component but the root keeps a direct parent.
int compTreeUnlink(int parentId, int childId) {
    tree.statements = 0;
    if (childId == COMP_ROOT_ID) return COMPTREE_ROOT;
    tree.statements++;
    if (!dbgCompmemberExistsRank1Child(parentId, childId)) return COMPTREE_NOT_LINKED;
    tree.statements++;
    if (!dbgCompmemberExistsOtherParent(childId, parentId)) return COMPTREE_LAST_PARENT;
    return weave(parentId, childId, 1);
}

// Refused for the root, for a child that is in the tree already (its own row
// exists) and for a parent that is not.
int compTreeCreate(int parentId, int childId) {
    tree.statements = 0;
    if (childId == COMP_ROOT_ID) return COMPTREE_ROOT;
    tree.statements++;
    if (dbgCompmemberExistsForChild(childId, childId)) return COMPTREE_PRESENT;
    tree.statements++;
    if (!dbgCompmemberExistsForChild(parentId, parentId)) return COMPTREE_ABSENT;
    int rc = addRow(childId, childId, 0, 1);
    if (rc != 0) return rc;
    return weave(parentId, childId, 0);
}

// Refused for the root and while anything hangs below the child; then every
// row whose descendant is the child goes, so no row of it is left.
int compTreeRemove(int childId) {
    tree.statements = 0;
    if (childId == COMP_ROOT_ID) return COMPTREE_ROOT;
    tree.statements++;
    if (dbgCompmemberExistsAnyChildren(childId)) return COMPTREE_HAS_CHILDREN;
    tree.statements++;
    return dbgCompmemberDeleteAll(childId);
}

// The access operations of the last call of this unit.
int compTreeStatements() { return tree.statements; }
