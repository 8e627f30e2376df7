// compmember.cpp - the record unit of COMPMEMBERS: add, change of the
// reference count and removal of tree rows, the existence tests the
// component transactions decide with (descendant, direct child, other direct
// parent, any descendant), single-row reads, the lists of a component's
// direct children, descendants and ancestors, and two traversals of a
// component's ancestor rows on cursors of their own, so that one may run
// inside the other.
//
// Runs in the worker and the archive program, inside the caller's
// transaction; no statement here locks a row (the component transactions
// lock the components first).  Every database error takes the fatal-error
// path.  No read asks for an order.
#include "db.h"

// Add: the four columns from the record; 0.
int dbgCompmemberAdd(CompMemberRecord *compMemberRecord) { return dbAdd(tableCompMembers, compMemberRecord); }

// Removes the row (parentId, childId, rank); 0.
int dbgCompmemberDelete(int parentId, int childId, int rank) {
    static DbStatement s = {"DELETE FROM COMPMEMBERS WHERE PARENTID=?1 AND CHILDID=?2 AND RANK=?3"};
    return dbChange(s, {parentId, childId, rank});
}

// Removes every row whose child is childId (its own row and its ancestor
// rows); the rows in which it is the ancestor stay; 0.
int dbgCompmemberDeleteAll(int childId) {
    static DbStatement s = {"DELETE FROM COMPMEMBERS WHERE CHILDID=?1"};
    return dbChange(s, {childId});
}

// 1 when the row (parentId, childId, rank) exists, else 0.
int dbgCompmemberExists(int parentId, int childId, int rank) {
    static DbStatement s = {"SELECT COUNT(*) FROM COMPMEMBERS WHERE PARENTID=?1 AND CHILDID=?2 AND RANK=?3"};
    return dbExists(s, {parentId, childId, rank});
}

// 1 when childId is parentId or below it (a row at any rank), else 0.
int dbgCompmemberExistsForChild(int parentId, int childId) {
    static DbStatement s = {"SELECT COUNT(*) FROM COMPMEMBERS WHERE PARENTID=?1 AND CHILDID=?2"};
    return dbExists(s, {parentId, childId});
}

// 1 when parentId is a direct parent of childId, else 0.
int dbgCompmemberExistsRank1Child(int parentId, int childId) {
    static DbStatement s = {"SELECT COUNT(*) FROM COMPMEMBERS WHERE PARENTID=?1 AND CHILDID=?2 AND RANK=1"};
    return dbExists(s, {parentId, childId});
}

// 1 when childId has a direct parent other than parentId, else 0 (the child
// comes first).
int dbgCompmemberExistsOtherParent(int childId, int parentId) {
    static DbStatement s = {"SELECT COUNT(*) FROM COMPMEMBERS WHERE CHILDID=?1 AND PARENTID!=?2 AND RANK=1"};
    return dbExists(s, {childId, parentId});
}

// 1 when parentId has any component below it, else 0.
int dbgCompmemberExistsAnyChildren(int parentId) {
    static DbStatement s = {"SELECT COUNT(*) FROM COMPMEMBERS WHERE PARENTID=?1 AND RANK>0"};
    return dbExists(s, {parentId});
}

// Get the row (parentId, childId, rank): 0 read, 1 none (record untouched).
int dbgCompmemberGet(CompMemberRecord *compMemberRecord, int parentId, int childId, int rank) {
    static DbStatement s = {COMPMEMBERS_SELECT " WHERE PARENTID=?1 AND CHILDID=?2 AND RANK=?3"};
    return dbRead(s, tableCompMembers, compMemberRecord, {parentId, childId, rank});
}

// As dbgCompmemberGet, but only a row whose REFERENCE is above 1 is read.
int dbgCompmemberGetMultiRef(CompMemberRecord *compMemberRecord, int parentId, int childId, int rank) {
    static DbStatement s = {COMPMEMBERS_SELECT " WHERE PARENTID=?1 AND CHILDID=?2 AND RANK=?3 AND REFERENCE>1"};
    return dbRead(s, tableCompMembers, compMemberRecord, {parentId, childId, rank});
}

// The direct children of parentId (rank 1 rows), one block per row: 0, or 1
// when none.
int dbgCompmemberGetChildrenRank1(List *list, int parentId) {
    static DbStatement s = {COMPMEMBERS_SELECT " WHERE PARENTID=?1 AND RANK=1"};
    return dbList(s, tableCompMembers, list, {parentId});
}

// Every row whose ancestor is parentId (its own row and its descendants): 0,
// or 1 when none.
int dbgCompmemberGetChildren(List *list, int parentId) {
    static DbStatement s = {COMPMEMBERS_SELECT " WHERE PARENTID=?1"};
    return dbList(s, tableCompMembers, list, {parentId});
}

// Every row whose descendant is childId (its own row and its ancestors): 0,
// or 1 when none.
int dbgCompmemberGetParents(List *list, int childId) {
    static DbStatement s = {COMPMEMBERS_SELECT " WHERE CHILDID=?1"};
    return dbList(s, tableCompMembers, list, {childId});
}

// Sets the reference count of the row (parentId, childId, rank); 0.
int dbgCompmemberSetRef(int parentId, int childId, int rank, int reference) {
    static DbStatement s = {"UPDATE COMPMEMBERS SET REFERENCE=?4 WHERE PARENTID=?1 AND CHILDID=?2 AND RANK=?3"};
    return dbChange(s, {parentId, childId, rank, reference});
}

// Cursor over the rows whose descendant is childId (open flag
// compmemberC4_open).
int dbgCompmemberGetAllParents(int mode, CompMemberRecord *compMemberRecord, int childId) {
    static DbCursor compmemberC4 = {{COMPMEMBERS_SELECT " WHERE CHILDID=?1"}};
    return dbScan(compmemberC4, mode, tableCompMembers, compMemberRecord, {childId});
}

// The same traversal on a cursor of its own (compmemberC5_open), so that it
// may run inside a traversal of dbgCompmemberGetAllParents.
int dbgCompmemberGetAllParents2(int mode, CompMemberRecord *compMemberRecord, int childId) {
    static DbCursor compmemberC5 = {{COMPMEMBERS_SELECT " WHERE CHILDID=?1"}};
    return dbScan(compmemberC5, mode, tableCompMembers, compMemberRecord, {childId});
}
