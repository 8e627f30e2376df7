// comptree.cpp - the component tree as the transactions see it: the closure
// operations over the tree rules (compclosure.h), the transactions that link
// a component below a further parent and unlink it (calls 75 and 76), the
// depth-first walk, and the long and depth-first display forms of a
// component.
//
// Runs in the worker inside the request's database transaction; link and
// unlink lock both components (the database's write lock) until they
// commit.  The walk and the displays only read; the displays stream their
// text to the client.  Refusals are messages in the request's message
// buffer, found before anything is written; a database error takes the
// fatal-error path.
#include <cstdlib>
#include <string>
#include <vector>

#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txcomp.h"
#include "txdisplay.h"
#include "txsteps.h"

// The closure operations and tests, over the tree rules.
int compMemberAdd(int parentId, int childId, int rank) { return compTreeAddRow(parentId, childId, rank, 1); }

int compMemberDrop(int parentId, int childId, int rank) { return compTreeDropRow(parentId, childId, rank, 1); }

int compMemberAddLink(int parentId, int childId) { return compTreeLink(parentId, childId); }

int compMemberDropLink(int parentId, int childId) { return compTreeUnlink(parentId, childId); }

int compMemberExists(int parentId, int childId, int rank) { return dbgCompmemberExists(parentId, childId, rank); }

int compChildOf(int parentId, int childId) { return dbgCompmemberExistsForChild(parentId, childId); }

int compLevelOneChildOf(int parentId, int childId) { return dbgCompmemberExistsRank1Child(parentId, childId); }

// The direct children are read whole before the first callback, so a
// callback may read the tree itself.
int compWalk(int compId, CompWalkCallback callback, int depth, void *context) {
    List *list = listNew();
    dbgCompmemberGetChildrenRank1(list, compId);
    std::vector<CompMemberRecord> children = compTreeRows(list);
    int result = 0;
    for (const CompMemberRecord &child : children) {
        result = callback(child.childId, &child, depth, context);
        if (result == 1) continue;
        if (result != 0) return result;
        result = compWalk(child.childId, callback, depth + 1, context);
        if (result != 0) return result;
    }
    return result;
}

// The tree mismatch answer; see txcomp.h.
int compTreeMismatch(const char *txName, char *msgBuff) {
    if (int failed = dbRollback()) return failed;
    error(msgGet(329, txName));
    return msgLoad(msgBuff, 329, txName);
}

// What link and unlink do once their checks passed: the user exit of slot
// 1, the tree operation treeOp of comp below up (a refusal there is a tree
// mismatch of txName), the commit, notice (component, parent, acting login)
// to the subscribers and both owners, the audit line and the exit of slot
// 2.  Returns 0 or the message number loaded.
static int changeLink(const char *action, const char *txName, int (*treeOp)(int parentId, int childId),
                      int notice, const CompRecord *comp, const CompRecord *up, const char *component,
                      const char *parent, char *msgBuff) {
    int rc = txUserExit(action, USER_EXIT_CHECKED, {component, parent}, msgBuff);
    if (rc != 0) return rc;
    if (treeOp(up->id, comp->id) != 0) return compTreeMismatch(txName, msgBuff);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(comp->id, action)
        .user(comp->userId)
        .user(up->userId)
        .send(msgGet(notice, comp->name, up->name, effectiveUser.login));
    audit(action, argText(component), argText(parent), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {component, parent}, msgBuff);
    return 0;
}

// Links a component below a further parent (call 75).
int txCompLink(const char *component, const char *parent, char *msgBuff) {
    const char *action = "CompLink";
    status(action, argText(component), argText(parent), nullptr);
    CompRecord comp, up;
    int rc = compGetLock(component, &comp, msgBuff);
    if (rc != 0) return rc;
    if (comp.id == COMP_ROOT_ID) return msgLoad(msgBuff, 388);
    if ((rc = compAccess(&comp, action, msgBuff)) != 0) return rc;
    if ((rc = compGetLock(parent, &up, msgBuff)) != 0) return rc;
    if (compLevelOneChildOf(up.id, comp.id)) return msgLoad(msgBuff, 389, up.name, comp.name);
    if (compChildOf(comp.id, up.id)) return msgLoad(msgBuff, 47, up.name, comp.name);
    return changeLink(action, "txCompLink", compMemberAddLink, 430, &comp, &up, component, parent, msgBuff);
}

// Removes one direct parent of a component that has another (call 76).
int txCompUnlink(const char *component, const char *parent, char *msgBuff) {
    const char *action = "CompUnlink";
    status(action, argText(component), argText(parent), nullptr);
    CompRecord comp, up;
    int rc = compGetLock(component, &comp, msgBuff);
    if (rc != 0) return rc;
    if ((rc = compAccess(&comp, action, msgBuff)) != 0) return rc;
    if ((rc = compGetLock(parent, &up, msgBuff)) != 0) return rc;
    if (!compLevelOneChildOf(up.id, comp.id)) return msgLoad(msgBuff, 387, up.name, comp.name);
    if (!dbgCompmemberExistsOtherParent(comp.id, up.id)) return msgLoad(msgBuff, 565, up.name, comp.name);
    return changeLink(action, "txCompUnlink", compMemberDropLink, 434, &comp, &up, component, parent, msgBuff);
}

// ---------------------------------------------------------------------------
// The long and the depth-first forms.

// What the child-line callbacks share: the stream and whether a line was
// printed yet.
struct ChildLines {
    FILE *stream;
    bool any;
};

// One line of the long form's tree: the child's name indented by four
// blanks per level from 0 to its depth; the first line starts with a line
// end that ends the "children:" line.  A child whose record cannot be read
// is left out with its subtree.
static int childDisplay(int childId, const CompMemberRecord *, int depth, void *context) {
    auto *lines = static_cast<ChildLines *>(context);
    CompRecord child{};
    if (dbgCompGetById(&child, childId) != 0) return 1;
    std::string line = lines->any ? "" : msgFormat(634);
    for (int level = 0; level <= depth; level++) line += msgFormat(638);
    line += msgGet(639, child.name);
    lines->any = true;
    displayText(lines->stream, line.c_str());
    return 0;
}

// The long form: the stanza, "children:" with the tree below, "parent:" with
// the direct parents.  Returns 0, or 1 when a parent cannot be read.
int compViewLDisplay(void *row, const char *format, FILE *stream) {
    auto *view = static_cast<CompViewRecord *>(row);
    compViewSDisplay(view, format, stream);
    displayText(stream, msgFormat(645));
    ChildLines lines = {stream, false};
    compWalk(view->id, childDisplay, 0, &lines);
    displayText(stream, msgFormat(lines.any ? 634 : 636));

    List *list = listNew();
    dbgCompmemberGetParents(list, view->id);
    std::vector<CompMemberRecord> rows = compTreeRows(list);
    std::string text = msgFormat(659);
    bool anyParent = false;
    for (const CompMemberRecord &r : rows) {
        if (r.rank != 1) continue;
        CompRecord parent{};
        if (dbgCompGetById(&parent, r.parentId) != 0) return 1;
        text += msgFormat(634);
        text += msgFormat(638);
        text += parent.name;
        anyParent = true;
    }
    text += msgFormat(anyParent ? 634 : 636);
    displayText(stream, text.c_str());
    return 0;
}

// One line of the depth-first form: the depth, a blank and the name.
static int bChildDisplay(int childId, const CompMemberRecord *, int depth, void *context) {
    CompRecord child{};
    if (dbgCompGetById(&child, childId) != 0) return 1;
    std::string line = msgGet(641, depth);
    line += msgGet(639, child.name);
    displayText(static_cast<ChildLines *>(context)->stream, line.c_str());
    return 0;
}

// The depth-first form: depth and name of every component below the row's.
int bCompViewDisplay(void *row, const char *, FILE *stream) {
    ChildLines lines = {stream, false};
    compWalk(static_cast<CompViewRecord *>(row)->id, bChildDisplay, 0, &lines);
    return 0;
}
