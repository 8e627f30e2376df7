// txcomp.h - components: the lookups that turn the names clients send into
// component records, the component authority test, the component process
// switches and their checks, and the component tree in closed form.
//
// Lookups zero-fill the caller's record first and return 0 or the number
// of the message they loaded into the message buffer; a caller that goes on
// after a refusal finds an empty record.  The tree operations work inside
// the caller's transaction on components it has locked.
#pragma once

#include "compclosure.h"
#include "db.h"

// ---------------------------------------------------------------------------
// Lookups and the authority test.

// The active component of name: 0; 53 (name) when there is none, 49 (name,
// drop date) when it is deleted.
int compGet(const char *name, CompRecord *comp, char *msgBuff);
// As compGet, with the row locked until the transaction ends.
int compGetLock(const char *name, CompRecord *comp, char *msgBuff);
// As compGet, but a deleted component is returned as well (only 53).
int compGetAnyState(const char *name, CompRecord *comp, char *msgBuff);
// The COMPVIEW row of name, deleted components included: 0 or 53.
int compViewGet(const char *name, CompViewRecord *view, char *msgBuff);
// 1 when a component of that name exists or existed, else 0.
int compExists(const char *name);
// 0 for a superuser, the component's owner, or when accessFind gives the
// action on the component; else message 51 (action, component).
int compAccess(const CompRecord *comp, const char *action, char *msgBuff);
int compAccess(const CompViewRecord *view, const char *action, char *msgBuff);

// ---------------------------------------------------------------------------
// Component processes.

// "yes" when one of the process rows (ProcessConfigRecord items) has word,
// else "no".
const char *qryCompSubProc(List *rows, const char *word);

// The four switches that the rows of a component process give, in the
// order featureDSR, featureVerify, defectDSR, defectVerify; a "none" row
// makes all four "no".
struct CompSwitches {
    const char *value[4];
};
CompSwitches compProcessSwitches(List *rows);

// The checks of a switch that is to change, each with the component and the
// new value: 0, or 1226 (feature DSR), 1227 (feature verification), 1228
// (defect DSR), 1229 (defect verification) with the component's name.
// Turning a verification off deletes the "notReady" verification records of
// the component's open defects and features.
int compFDSRCheck(const CompRecord *comp, const char *value, char *msgBuff);
int compFVerifyCheck(const CompRecord *comp, const char *value, char *msgBuff);
int compDDSRCheck(const CompRecord *comp, const char *value, char *msgBuff);
int compDVerifyCheck(const CompRecord *comp, const char *value, char *msgBuff);

// The process information of a component view row (message 1217).
int compProcessViewDisplay(void *row, const char *format, FILE *stream);

// ---------------------------------------------------------------------------
// The component tree (COMPMEMBERS): one row per ancestor, descendant and
// distance, and one per component for itself.

// Adds one path to the row (parent, child, rank), inserting it when
// missing.  Returns 0 (or a non-zero tree result when its count would
// overflow).
int compMemberAdd(int parentId, int childId, int rank);
// Takes one path from the row, deleting it when none is left.  Returns 0.
int compMemberDrop(int parentId, int childId, int rank);
// Links childId under parentId: every ancestor row of the parent with every
// descendant row of the child.  Returns 0, or the tree's refusal (see
// compclosure.h) with nothing changed.
int compMemberAddLink(int parentId, int childId);
// Unlinks childId from parentId, taking the same paths away.  Returns 0 or
// the tree's refusal.
int compMemberDropLink(int parentId, int childId);
// Answers a tree operation that refused where the component's checks said
// it could not: the tree does not match the components, so what the
// transaction txName wrote is rolled back and the error logged.  Returns
// 329.
int compTreeMismatch(const char *txName, char *msgBuff);
// 1 when the row (parent, child, rank) exists, else 0.
int compMemberExists(int parentId, int childId, int rank);
// 1 when childId is parentId or below it, else 0.
int compChildOf(int parentId, int childId);
// 1 when childId is a direct child of parentId, else 0.
int compLevelOneChildOf(int parentId, int childId);

// The callback of compWalk: the child's id, its rank 1 row, the depth and
// the walk's context.  1 skips the child's subtree, 0 walks below it, any
// other value ends the walk with that value.
using CompWalkCallback = int (*)(int childId, const CompMemberRecord *row, int depth, void *context);
// Walks depth first below component compId (a component reachable along
// several paths once per path).  Returns the last value that decided the
// walk: 0 when there were no children.
int compWalk(int compId, CompWalkCallback callback, int depth, void *context);

// The long form of a component view row: its stanza, its children as an
// indented tree and its direct parents.  Returns 0, or 1 when a parent's
// record cannot be read.
int compViewLDisplay(void *row, const char *format, FILE *stream);
// The raw depth-first form (report entry bcompview): one line per component
// below the row's, its depth and its name.  Returns 0.
int bCompViewDisplay(void *row, const char *format, FILE *stream);
