// comp.cpp - the component transactions: create, modify, delete, re-create
// and view (calls 24, 26, 25, 27 and 28), the component process switches
// with the checks that guard their change, and the display callbacks of the
// component view and of the component process table.
//
// Runs in the worker, one request at a time, inside the request's database
// transaction (the changing calls lock the database at their first
// statement and hold it until they commit; the view only reads).  A user
// exit blocks until its program ends; the view streams its text to the
// client.  Refusals are messages in the request's message buffer; a
// refusal after the first write rolls back first, so nothing but an id
// taken from the sequence table (committed at once) stays; a database error
// takes the fatal-error path.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "sqlassign.h"
#include "svlog.h"
#include "transactions.h"
#include "txcomp.h"
#include "txdisplay.h"
#include "txrecsteps.h"
#include "txsteps.h"
#include "userlookup.h"

// The switch columns of a component in their order, with the process word
// that turns each on and the check that guards turning it off.
struct CompSwitchEntry {
    const char *column;
    const char *word;
    int (*check)(const CompRecord *comp, const char *value, char *msgBuff);
};
static constexpr CompSwitchEntry compSwitchTable[] = {
    {"featureDSR", "dsrFeature", compFDSRCheck},
    {"featureVerify", "verifyFeature", compFVerifyCheck},
    {"defectDSR", "dsrDefect", compDDSRCheck},
    {"defectVerify", "verifyDefect", compDVerifyCheck},
};

// The component's current value of switch i.
static const char *switchOf(const CompRecord *comp, int i) {
    const char *values[] = {comp->featureDSR, comp->featureVerify, comp->defectDSR, comp->defectVerify};
    return values[i];
}

// "yes" when a row of the component process has word, else "no".
const char *qryCompSubProc(List *rows, const char *word) { return qrySubProc(rows, word); }

// The four switches of the process rows; a "none" row turns all off.
CompSwitches compProcessSwitches(List *rows) {
    CompSwitches s;
    bool none = isYes(qryCompSubProc(rows, "none"));
    for (int i = 0; i < 4; i++) s.value[i] = none ? "no" : qryCompSubProc(rows, compSwitchTable[i].word);
    return s;
}

// The switches of the component process (the words are constants that
// outlive the rows).  Returns 0, or 1255 (process) when the process has no
// rows.
static int readSwitches(const char *process, CompSwitches *s, char *msgBuff) {
    List *rows;
    int rc = readProcessRows(dbgCompProcGetList, process, 1255, &rows, msgBuff);
    if (rc == 0) *s = compProcessSwitches(rows);
    listFree(rows, free);
    return rc;
}

// Feature DSR off: refused (1226) while a feature is in design, size or review.
int compFDSRCheck(const CompRecord *comp, const char *value, char *msgBuff) {
    if (isYes(value)) return 0;
    if (dbgFeatureExistsDsrForComp(comp->id)) return msgLoad(msgBuff, 1226, comp->name);
    return 0;
}

// Defect DSR off: refused (1228) while a defect is in design, size or review.
int compDDSRCheck(const CompRecord *comp, const char *value, char *msgBuff) {
    if (isYes(value)) return 0;
    if (dbgDefectExistsDsrForComp(comp->id)) return msgLoad(msgBuff, 1228, comp->name);
    return 0;
}

// Deletes the "notReady" verification records of every open defect and
// feature of the component.
static void dropNotReadyVerify(const CompRecord *comp) {
    List *open = listNew();
    dbgDefectGetNotReadyVerifyByComp(open, comp->id);
    listRewind(open);
    while (!listEnd(open)) dbgVerifyDeleteNotReady(static_cast<DefectRecord *>(listGet(open))->id);
    listFree(open, free);
}

// Feature verification off: refused (1227) by a ready record of a feature; else
// the not-ready records of the open items go.
int compFVerifyCheck(const CompRecord *comp, const char *value, char *msgBuff) {
    if (isYes(value)) return 0;
    if (dbgFVerifyRecordExistsForComp(comp->name)) return msgLoad(msgBuff, 1227, comp->name);
    dropNotReadyVerify(comp);
    return 0;
}

// Defect verification off: refused (1229) by a ready record of a defect; else
// the not-ready records of the open items go.
int compDVerifyCheck(const CompRecord *comp, const char *value, char *msgBuff) {
    if (isYes(value)) return 0;
    if (dbgDVerifyRecordExistsForComp(comp->name)) return msgLoad(msgBuff, 1229, comp->name);
    dropNotReadyVerify(comp);
    return 0;
}

// Creates a component below parent (call 24).
int txCompCreate(const char *component, const char *parent, const char *owner, const char *process,
                 const char *description, char *msgBuff) {
    const char *action = "CompCreate";
    status(action, argText(component), nullptr);
    if (!given(component)) return msgLoad(msgBuff, 214, "");
    int rc = checkNameOf(NAME_COMPONENT, component, msgBuff);
    if (rc == 0) rc = checkNameCharacters(component, msgBuff);
    if (rc == 0) rc = checkNewText(description, COMPONENTS_DESCRIPTION_SIZE, false, msgBuff);
    if (rc != 0) return rc;
    if (compExists(component)) return msgLoad(msgBuff, 48, component);
    CompRecord up;
    if ((rc = compGetLock(parent, &up, msgBuff)) != 0) return rc;
    if ((rc = compAccess(&up, action, msgBuff)) != 0) return rc;

    CompRecord comp{};
    if ((rc = fillNewRow(&comp, component, owner, description, msgBuff)) != 0) return rc;
    CompSwitches s{};
    if ((rc = readSwitches(process, &s, msgBuff)) != 0) return rc;
    snprintf(comp.process, sizeof comp.process, "%s", process);
    snprintf(comp.featureDSR, sizeof comp.featureDSR, "%s", s.value[0]);
    snprintf(comp.featureVerify, sizeof comp.featureVerify, "%s", s.value[1]);
    snprintf(comp.defectDSR, sizeof comp.defectDSR, "%s", s.value[2]);
    snprintf(comp.defectVerify, sizeof comp.defectVerify, "%s", s.value[3]);

    if ((rc = takeGeneralId(&comp.id, msgBuff)) != 0) return rc;
    // The commit let other requests in: the parent and the name are checked
    // again under the new lock.
    if ((rc = compGetLock(parent, &up, msgBuff)) != 0) return rc;
    if (compExists(component)) return msgLoad(msgBuff, 48, component);

    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {component, parent, owner, process, description}, msgBuff)) != 0) {
        return rc;
    }
    dbgCompAdd(&comp);
    if (compTreeCreate(up.id, comp.id) != 0) return compTreeMismatch("txCompCreate", msgBuff);
    if (int failed = dbCommit()) return failed;
    TxNotice().user(comp.userId).send(msgGet(178, comp.name, up.name, effectiveUser.login));
    audit(action, argText(component), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {component, parent, owner, process, description}, msgBuff);
    return 0;
}

// Changes the name, owner, description or process of a component (call 26).
int txCompModify(const char *component, const char *newName, const char *owner, const char *description,
                 const char *process, char *msgBuff) {
    const char *action = "CompModify";
    status(action, argText(component), nullptr);
    CompRecord comp;
    bool activeOnly = given(newName) || given(description) || given(process);
    int rc = activeOnly ? compGet(component, &comp, msgBuff) : compGetAnyState(component, &comp, msgBuff);
    if (rc != 0) return rc;
    if ((rc = compAccess(&comp, action, msgBuff)) != 0) return rc;

    std::string set = eqString("lastUpdate", now());
    std::string changes;
    if (given(newName)) {
        if ((rc = checkNameOf(NAME_COMPONENT, newName, msgBuff)) != 0) return rc;
        if ((rc = checkNameCharacters(newName, msgBuff)) != 0) return rc;
        if (compExists(newName)) return msgLoad(msgBuff, 48, newName);
        addAssignment(set, eqString("name", newName));
        changes += msgGet(431, component, newName);
    }
    UserRecord oldOwner{};
    UserConfigRecord newOwner{};
    if (given(owner) && (rc = changeRowOwner(owner, comp.userId, 432, set, changes, &oldOwner, &newOwner, msgBuff)) != 0) {
        return rc;
    }
    if (given(description)) {
        bool null = strcasecmp(description, "null") == 0;
        if (!null && (rc = checkNewText(description, COMPONENTS_DESCRIPTION_SIZE, false, msgBuff)) != 0) return rc;
        addAssignment(set, null ? eqName("description", description) : eqString("description", description));
        changes += msgGet(433, comp.description, description);
    }
    if (given(process)) {
        CompSwitches s{};
        if ((rc = readSwitches(process, &s, msgBuff)) != 0) return rc;
        addAssignment(set, eqString("process", process));
        changes += msgGet(1256, comp.process, process);
        // A switch check may delete verification records: from here on a
        // refusal rolls back.
        for (int i = 0; i < 4; i++) {
            if (strcmp(switchOf(&comp, i), s.value[i]) == 0) continue;
            if ((rc = compSwitchTable[i].check(&comp, s.value[i], msgBuff)) != 0) {
                if (int failed = dbRollback()) return failed;
                return rc;
            }
            addAssignment(set, eqString(compSwitchTable[i].column, s.value[i]));
        }
    }
    rc = txUserExit(action, USER_EXIT_CHECKED,
                    {component, newName, given(owner) ? oldOwner.login : "", owner, comp.description, description,
                     comp.process, process, comp.lastUpdate},
                    msgBuff);
    if (rc != 0) {
        if (int failed = dbRollback()) return failed;
        return rc;
    }
    char where[32];
    snprintf(where, sizeof where, "id=%ld", static_cast<long>(comp.id));
    dbModify(TBL_COMPONENTS, set.c_str(), where);
    if (int failed = dbCommit()) return failed;
    TxNotice notice;
    notice.subscribers(comp.id, action).user(comp.userId);
    if (given(owner)) notice.user(newOwner.id);
    notice.send(msgGet(179, comp.name, effectiveUser.login, changes.c_str()));
    audit(action, argText(component), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {component, newName, owner, description, process}, msgBuff);
    return 0;
}

// Marks a component without children and without active work deleted
// (call 25).
int txCompDelete(const char *component, char *msgBuff) {
    const char *action = "CompDelete";
    status(action, argText(component), nullptr);
    CompRecord comp;
    int rc = compGetLock(component, &comp, msgBuff);
    if (rc != 0) return rc;
    if (comp.id == COMP_ROOT_ID) return msgLoad(msgBuff, 833);
    if ((rc = compAccess(&comp, action, msgBuff)) != 0) return rc;
    const struct {
        int (*inUse)(int compId);
        int message;
    } refusals[] = {
        {dbgCompmemberExistsAnyChildren, 50}, {dbgFileExistsInComp, 98},          {dbgReleaseExistsForComp, 801},
        {dbgDefectExistsActiveForComp, 356},  {dbgSizeExistsActiveForComp, 1167},
    };
    for (const auto &r : refusals) {
        if (r.inUse(comp.id)) return msgLoad(msgBuff, r.message, comp.name);
    }
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {component}, msgBuff)) != 0) return rc;
    if (compTreeRemove(comp.id) != 0) return compTreeMismatch("txCompDelete", msgBuff);
    dbgAccessDeleteAll(comp.id);
    dbgNotifyDeleteAll(comp.id);
    dbgCompDrop(comp.id, now());
    if (int failed = dbCommit()) return failed;
    TxNotice().subscribers(comp.id, action).user(comp.userId).send(msgGet(436, comp.name, effectiveUser.login));
    audit(action, argText(component), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {component}, msgBuff);
    return 0;
}

// Makes a deleted component active again below parent (call 27).
int txCompRecreate(const char *component, const char *parent, char *msgBuff) {
    const char *action = "CompRecreate";
    status(action, argText(component), nullptr);
    CompRecord comp{};
    if (dbgCompGetByNameLock(&comp, argText(component)) != 0) return msgLoad(msgBuff, 53, argText(component));
    if (comp.dropDate[0] == '\0') return msgLoad(msgBuff, 52, comp.name);
    CompRecord up;
    int rc = compGetLock(parent, &up, msgBuff);
    if (rc != 0) return rc;
    if ((rc = compAccess(&up, action, msgBuff)) != 0) return rc;
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {component, parent, comp.dropDate}, msgBuff)) != 0) return rc;
    if (compTreeCreate(up.id, comp.id) != 0) return compTreeMismatch("txCompRecreate", msgBuff);
    dbgCompRecreate(comp.id);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(comp.id, action)
        .user(comp.userId)
        .user(up.userId)
        .send(msgGet(435, comp.name, up.name, effectiveUser.login));
    audit(action, argText(component), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {component, parent, comp.dropDate}, msgBuff);
    return 0;
}

// Shows a component: stanza (0), long form (3) or process information (4)
// (call 28).
int txCompView(const char *component, int viewForm, char *msgBuff) {
    const char *action = "CompView";
    status(action, argText(component), nullptr);
    CompViewRecord view;
    int rc = compViewGet(component, &view, msgBuff);
    if (rc != 0) return rc;
    if ((rc = compAccess(&view, action, msgBuff)) != 0) return rc;
    std::string form = std::to_string(viewForm);
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {component, form.c_str()}, msgBuff)) != 0) return rc;
    if (viewForm == 0) {
        compViewSDisplay(&view, msgFormat(780), nullptr);
    } else if (viewForm == 3) {
        compViewLDisplay(&view, msgFormat(780), nullptr);
    } else if (viewForm == 4) {
        compProcessViewDisplay(&view, msgFormat(1217), nullptr);
    }
    if (int failed = dbCommit()) return failed;
    audit(action, argText(component), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {component, form.c_str()}, msgBuff);
    return 0;
}

// ---------------------------------------------------------------------------
// Display callbacks of CompView and Cfgcomproc.

// The stanza form of a CompView row.
int compViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<CompViewRecord *>(row);
    return displayFields(
        stream, format, false,
        {r->name, r->compProcess, r->featureDSR, r->featureVerify, r->defectDSR, r->defectVerify, r->userLogin,
         r->userName, r->userArea, r->addDate, r->dropDate, r->lastUpdate, r->description});
}

// The raw form of a CompView row.
int compViewRDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<CompViewRecord *>(row);
    return displayFields(
        stream, format, false,
        {r->name, r->userLogin, r->userName, r->userArea, r->addDate, r->dropDate, r->lastUpdate, r->description,
         r->compProcess, r->featureDSR, r->featureVerify, r->defectDSR, r->defectVerify});
}

// The table form of a CompView row.
int compViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<CompViewRecord *>(row);
    return displayFields(stream, format, true,
                         {r->name, r->compProcess, r->userLogin, r->addDate, r->dropDate, r->description});
}

// The process information of a CompView row.
int compProcessViewDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<CompViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->name, r->compProcess, r->featureDSR, r->featureVerify, r->defectDSR, r->defectVerify});
}

// The stanza form of a Cfgcomproc row.
int cfgcomprocSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ProcessConfigRecord *>(row);
    return displayFields(stream, format, false, {r->name, r->config});
}
// The raw form of a Cfgcomproc row.
int cfgcomprocRDisplay(void *row, const char *format, FILE *stream) { return cfgcomprocSDisplay(row, format, stream); }
// The table form of a Cfgcomproc row.
int cfgcomprocTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ProcessConfigRecord *>(row);
    return displayFields(stream, format, true, {r->name, r->config});
}
