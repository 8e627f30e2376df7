// defect.cpp - the small operations under every defect and feature
// transaction: the lookups by name (with or without a row lock, with or
// without a test of the kind), the authority tests of an action and of a
// modification field by field, the originators of duplicates for a
// notification, and the note and history writers.
//
// Runs in the worker inside the request's database transaction; nothing
// here commits or writes anything but NOTES and HISTORY rows.  A locking
// lookup waits as the database waits for its write lock.  Refusals are
// messages in the request's message buffer; a database error takes the
// fatal-error path.
#include <cstring>
#include <string>

#include "msg.h"
#include "notify.h"
#include "session.h"
#include "txaccess.h"
#include "txdefect.h"
#include "txsteps.h"

// Reads the row of name into the cleared buffer, with a lock when lock is
// set.  Returns 0, or message notFound (name) with the buffer cleared.
static int readItem(const char *name, DefectConfigRecord *record, bool lock, int notFound, char *msgBuff) {
    memset(record, 0, sizeof *record);
    const char *n = argText(name);
    int rc = lock ? dbgDefectGetLock(record, n) : dbgDefectGet(record, n);
    if (rc != 0) {
        memset(record, 0, sizeof *record);
        return msgLoad(msgBuff, notFound, n);
    }
    return 0;
}

// Refuses a row read by readItem whose kind is not word with message
// wrongKind; rc is the read's result.
static int onlyKind(int rc, DefectConfigRecord *record, const char *word, int wrongKind, const char *name,
                    char *msgBuff) {
    if (rc != 0) return rc;
    if (strcmp(record->type, word) == 0) return 0;
    memset(record, 0, sizeof *record);
    return msgLoad(msgBuff, wrongKind, argText(name));
}

// The lookups of the defect family: 0, 1560 or (kind test) 60.
int defectGet(const char *name, DefectConfigRecord *record, char *msgBuff) {
    return readItem(name, record, false, 1560, msgBuff);
}
int defectGetLock(const char *name, DefectConfigRecord *record, char *msgBuff) {
    return readItem(name, record, true, 1560, msgBuff);
}
int defectOnlyGet(const char *name, DefectConfigRecord *record, char *msgBuff) {
    return onlyKind(defectGet(name, record, msgBuff), record, "defect", 60, name, msgBuff);
}
int defectOnlyGetLock(const char *name, DefectConfigRecord *record, char *msgBuff) {
    return onlyKind(defectGetLock(name, record, msgBuff), record, "defect", 60, name, msgBuff);
}

// The lookups of the feature family: 0 or 261.
int featureGet(const char *name, DefectConfigRecord *record, char *msgBuff) {
    return readItem(name, record, false, 261, msgBuff);
}
int featureGetLock(const char *name, DefectConfigRecord *record, char *msgBuff) {
    return readItem(name, record, true, 261, msgBuff);
}
int featureOnlyGet(const char *name, DefectConfigRecord *record, char *msgBuff) {
    return onlyKind(featureGet(name, record, msgBuff), record, "feature", 261, name, msgBuff);
}
int featureOnlyGetLock(const char *name, DefectConfigRecord *record, char *msgBuff) {
    return onlyKind(featureGetLock(name, record, msgBuff), record, "feature", 261, name, msgBuff);
}

// The test of defectAccess and featureAccess on the component and name.
static int itemAccess(int compId, const char *name, const char *action, int refusal, char *msgBuff) {
    if (actingSuperUser() || accessFind(compId, effectiveUser.id, action)) return 0;
    return msgLoad(msgBuff, refusal, action, name);
}

// The action authority tests: 0, 222 or 278.
int defectAccess(const DefectRecord *r, const char *action, char *msgBuff) {
    return itemAccess(r->compId, r->name, action, 222, msgBuff);
}
int featureAccess(const DefectRecord *r, const char *action, char *msgBuff) {
    return itemAccess(r->compId, r->name, action, 278, msgBuff);
}
int defectAccess(const DefectViewRecord *r, const char *action, char *msgBuff) {
    return itemAccess(r->compId, r->name, action, 222, msgBuff);
}
int featureAccess(const DefectViewRecord *r, const char *action, char *msgBuff) {
    return itemAccess(r->compId, r->name, action, 278, msgBuff);
}

// 1 in working and verify.
int defectReadyForTracks(const DefectRecord *r) {
    return strcmp(r->state, "working") == 0 || strcmp(r->state, "verify") == 0;
}

// Adds the originators of the rows that duplicate name.
int defectNotifyDupOriginators(const char *name) {
    if (!given(name)) return 0;
    List *rows = listNew();
    dbgDefectGetDuplicates(rows, name);
    listRewind(rows);
    while (!listEnd(rows)) {
        auto *row = static_cast<DefectRecord *>(listGet(rows));
        notifyAddUserId(row->originId);
    }
    listFree(rows, free);
    return 0;
}
int featureNotifyDupOriginators(const char *name) { return defectNotifyDupOriginators(name); }

// Who may make one requested change besides a superuser and a holder of the
// modify action: the owner, the originator, or both.
enum ModifyRoles : unsigned { BY_OWNER = 1, BY_ORIGINATOR = 2 };

// One requested change of a modification.
struct ModifyRequest {
    const char *value;  // NULL: not requested
    unsigned roles;
    int message;
};

// Runs the field test over the requests in order; see the header.
static int checkModify(const DefectRecord *r, const char *action, int heading, const ModifyRequest *requests,
                       size_t count, const char *fieldValues, unsigned fieldRoles, int fieldMessage,
                       char *msgBuff) {
    bool granted = actingSuperUser() || accessFind(r->compId, effectiveUser.id, action);
    unsigned held = (r->ownerId == effectiveUser.id ? BY_OWNER : 0u) |
                    (r->originId == effectiveUser.id ? BY_ORIGINATOR : 0u);
    int last = 0;
    auto refuse = [&](int message, const char *arg) {
        if (last == 0) msgLoad(msgBuff, heading, r->name);
        last = arg ? msgLoad(msgBuff, message, arg) : msgLoad(msgBuff, message);
    };
    for (size_t i = 0; i < count; i++) {
        const ModifyRequest &q = requests[i];
        if (q.value == nullptr || granted || (q.roles & held) != 0) continue;
        refuse(q.message, nullptr);
    }
    if (fieldValues != nullptr && !granted && (fieldRoles & held) == 0) {
        std::string first(fieldValues);
        first = first.substr(0, first.find(' '));
        refuse(fieldMessage, first.c_str());
    }
    return last;
}

// The defect's changes in the order of the test.
int defectModifyCheckAccess(const DefectRecord *r, const char *severity, const char *environment, const char *prefix,
                            const char *newName, const char *reference, const char *level, const char *abstract,
                            const char *originator, const char *release, const char *answer, const char *fieldValues,
                            char *msgBuff) {
    const ModifyRequest requests[] = {
        {severity, BY_ORIGINATOR, 826},       {prefix, BY_OWNER | BY_ORIGINATOR, 824},
        {newName, BY_ORIGINATOR, 1184},       {originator, BY_ORIGINATOR, 825},
        {level, BY_OWNER | BY_ORIGINATOR, 820}, {abstract, BY_OWNER | BY_ORIGINATOR, 1123},
        {environment, BY_OWNER | BY_ORIGINATOR, 819}, {reference, BY_OWNER | BY_ORIGINATOR, 818},
        {answer, BY_OWNER, 816},              {release, BY_OWNER | BY_ORIGINATOR, 817},
    };
    return checkModify(r, "DefectModify", 459, requests, sizeof requests / sizeof requests[0], fieldValues,
                       BY_OWNER | BY_ORIGINATOR, 1245, msgBuff);
}

// The feature's changes in the order of the test.
int featureModifyCheckAccess(const DefectRecord *r, const char *prefix, const char *newName, const char *reference,
                             const char *abstract, const char *originator, const char *fieldValues, char *msgBuff) {
    const ModifyRequest requests[] = {
        {prefix, BY_OWNER | BY_ORIGINATOR, 831},    {newName, BY_ORIGINATOR, 1185},
        {reference, BY_OWNER | BY_ORIGINATOR, 830}, {abstract, BY_OWNER | BY_ORIGINATOR, 829},
        {originator, BY_ORIGINATOR, 832},
    };
    return checkModify(r, "FeatureModify", 460, requests, sizeof requests / sizeof requests[0], fieldValues,
                       BY_OWNER | BY_ORIGINATOR, 1246, msgBuff);
}

// One NOTES row: the remarks as sent, the action word, the acting user, now.
int noteAdd(int defectId, const char *action, const char *remarks) {
    NoteRecord note{};
    note.defectId = defectId;
    note.userId = effectiveUser.id;
    snprintf(note.action, sizeof note.action, "%s", argText(action));
    snprintf(note.addDate, sizeof note.addDate, "%s", now());
    snprintf(note.remarks, sizeof note.remarks, "%s", argText(remarks));
    return dbgNoteAdd(&note);
}

// One HISTORY row: the action word, the acting user, now.
int historyAdd(int defectId, const char *action) {
    HistoryRecord history{};
    history.defectId = defectId;
    history.userId = effectiveUser.id;
    snprintf(history.action, sizeof history.action, "%s", argText(action));
    snprintf(history.addDate, sizeof history.addDate, "%s", now());
    return dbgHistoryAdd(&history);
}
