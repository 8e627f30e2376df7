// compmember.h - the record unit of COMPMEMBERS (CompMemberRecord): the
// component tree in closed form, one row per ancestor, descendant and
// distance (and one per component for itself), each with the number of
// paths of that length between the two.  The tree rules of the
// transactions (tx/compclosure.h) keep the rows right.
#pragma once

struct CompMemberRecord;
struct List;

int dbgCompmemberAdd(CompMemberRecord *compMemberRecord);
int dbgCompmemberDelete(int parentId, int childId, int rank);
int dbgCompmemberDeleteAll(int childId);
int dbgCompmemberExists(int parentId, int childId, int rank);
int dbgCompmemberExistsForChild(int parentId, int childId);
int dbgCompmemberExistsRank1Child(int parentId, int childId);
int dbgCompmemberExistsOtherParent(int childId, int parentId);
int dbgCompmemberExistsAnyChildren(int parentId);
int dbgCompmemberGet(CompMemberRecord *compMemberRecord, int parentId, int childId, int rank);
int dbgCompmemberGetMultiRef(CompMemberRecord *compMemberRecord, int parentId, int childId, int rank);
int dbgCompmemberGetChildrenRank1(List *list, int parentId);
int dbgCompmemberGetChildren(List *list, int parentId);
int dbgCompmemberGetParents(List *list, int childId);
int dbgCompmemberSetRef(int parentId, int childId, int rank, int reference);
int dbgCompmemberGetAllParents(int mode, CompMemberRecord *compMemberRecord, int childId);
int dbgCompmemberGetAllParents2(int mode, CompMemberRecord *compMemberRecord, int childId);
