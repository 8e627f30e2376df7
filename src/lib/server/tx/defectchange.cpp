// defectchange.cpp - the changes of a defect or feature that do not move
// it through its states: a comment (calls 34 and 71), an assignment to a
// new owner or component (35 and 70), a modification of its fields (31 and
// 72), and the description of the kind's configurable fields (30 and 68).
//
// Runs in the worker inside the request's database transaction.  Every
// refusal comes before the first write; the modification's UPDATE is a
// fixed statement over a fixed list of columns with every value bound.  A
// user exit blocks until its program ends.  A database error takes the
// fatal-error path.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "configfield.h"
#include "configlookup.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txaccess.h"
#include "txcomp.h"
#include "txdefect.h"
#include "txdefectpriv.h"
#include "txdisplay.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txverify.h"
#include "userlookup.h"

namespace {

// What differs between the changes of a defect and of a feature.
struct ChangeKind {
    bool defect;
    const char *word;  // the kind word
    const char *comment, *assign, *modify;
    int (*get)(const char *, DefectConfigRecord *, char *);
    ConfigFieldSet *set;
    const char *prefixList;
    int taken;  // a new name in use
};
const ChangeKind DEFECT = {true, "defect", "DefectComment", "DefectAssign", "DefectModify", defectOnlyGet, &defTbl,
                           "defectPrefix", 1182};
const ChangeKind FEATURE = {false, "feature", "FeatureComment", "FeatureAssign", "FeatureModify", featureOnlyGet,
                            &featTbl, "featurePrefix", 1183};

// True for the word null in any mix of case.
bool isNull(const char *value) { return value != nullptr && strcasecmp(value, "null") == 0; }

// The item of name and, for a defect, its release (empty when the item has
// none, release id 0).  Returns 0, the lookup's message, or 1 without a
// message when the item names a release that does not exist.
int readItem(const ChangeKind &k, const char *name, DefectConfigRecord *item, ReleaseRecord *release,
             char *msgBuff) {
    memset(release, 0, sizeof *release);
    int rc = k.get(name, item, msgBuff);
    if (rc != 0 || !k.defect || item->releaseId == 0) return rc;
    if (dbgReleaseGetById(release, item->releaseId) != 0) {
        memset(release, 0, sizeof *release);
        return 1;
    }
    return 0;
}

// The note text of an assign or modify: the remarks, a newline and the
// change text; the change text alone without remarks.
std::string noteText(const char *remarks, const std::string &changes) {
    return given(remarks) ? std::string(remarks) + "\n" + changes : changes;
}

// Refuses a note text that its column cannot hold whole (1154): the
// remarks that the command takes fill the column nearly, and the change text
// of an assign or modify comes on top.  Returns 0 or the message number.
int checkNote(const std::string &note, char *msgBuff) {
    return checkTextWidth(note.c_str(), NOTES_REMARKS_SIZE, msgBuff);
}

// Copies value into a record field of size bytes, cleaned as a stored text.
void store(char *field, size_t size, const char *value) { snprintf(field, size, "%s", pclean(argText(value))); }

// The recipients of the notice of a committed change: the item's owner and
// originator, the new owner when newOwnerId is given, then (after the
// originators of the item's duplicates are told) the subscribers of the
// item's component for action.
void addRecipients(TxNotice &notice, const DefectConfigRecord &item, const char *action, const int *newOwnerId) {
    notice.user(item.ownerId).user(item.originId);
    if (newOwnerId != nullptr) notice.user(*newOwnerId);
    defectNotifyDupOriginators(item.name);
    notice.subscribers(item.compId, action);
}

// Adds a comment to a defect or feature.
int comment(const ChangeKind &k, const char *name, const char *remarks, char *msgBuff) {
    status(k.comment, argText(name), nullptr);
    DefectConfigRecord item;
    ReleaseRecord release;
    int rc = readItem(k, name, &item, &release, msgBuff);
    if (rc != 0) return rc;
    if ((rc = checkRemarks(remarks, msgBuff)) != 0) return rc;
    if ((rc = txUserExit(k.comment, USER_EXIT_CHECKED, {name, remarks}, msgBuff)) != 0) return rc;
    dbgDefectUpdate(item.id, now());
    noteAdd(item.id, "note", remarks);
    historyAdd(item.id, "note");
    if (int failed = dbCommit()) return failed;
    txReadsFromHere();
    TxNotice notice;
    addRecipients(notice, item, k.comment, nullptr);
    const char *abstract = pclean(item.abstract);
    if (k.defect) {
        notice.send(msgGet(189, item.name, effectiveUser.login, item.severity, item.prefix, release.name,
                           item.reference, abstract, argText(remarks)));
    } else {
        notice.send(msgGet(273, item.name, effectiveUser.login, item.prefix, item.reference, abstract,
                           argText(remarks)));
    }
    audit(k.comment, argText(name), nullptr);
    txUserExit(k.comment, USER_EXIT_COMMITTED, {name, remarks}, msgBuff);
    return 0;
}

// The component switches of the kind: DSR and verification.
bool dsrOn(const ChangeKind &k, const CompRecord &c) {
    return strcmp(k.defect ? c.defectDSR : c.featureDSR, "yes") == 0;
}
bool verifyOn(const ChangeKind &k, const CompRecord &c) {
    return strcmp(k.defect ? c.defectVerify : c.featureVerify, "yes") == 0;
}

// The authority of an assignment: superuser, owner, the access list, or the
// originator while the item is open.  Returns 0, 835 or 223.
int assignAccess(const ChangeKind &k, const DefectRecord &item, char *msgBuff) {
    if (actingSuperUser() || item.ownerId == effectiveUser.id) return 0;
    if (accessFind(item.compId, effectiveUser.id, k.assign)) return 0;
    if (item.originId == effectiveUser.id) {
        if (strcmp(item.state, "open") == 0) return 0;
        return msgLoad(msgBuff, 835, item.name, item.state);
    }
    return msgLoad(msgBuff, 223);
}

// Gives a defect or feature a new owner, a new managing component, or both.
int assign(const ChangeKind &k, const char *name, const char *component, const char *owner, const char *remarks,
           char *msgBuff) {
    status(k.assign, argText(name), nullptr);
    DefectConfigRecord item;
    ReleaseRecord release;
    int rc = readItem(k, name, &item, &release, msgBuff);
    if (rc != 0) return rc;
    if ((rc = checkRemarks(remarks, msgBuff)) != 0) return rc;
    UserRecord oldOwner{};
    CompRecord oldComp{};
    dbgCompGetById(&oldComp, item.compId);
    if (given(owner)) dbgUserGetById(&oldOwner, item.ownerId);
    if ((rc = assignAccess(k, item, msgBuff)) != 0) return rc;
    // Neither a component nor an owner leaves nothing to assign.
    if (!given(component) && !given(owner)) return msgLoad(msgBuff, 219);

    CompRecord newComp = oldComp;
    if (given(component)) {
        if ((rc = compGet(component, &newComp, msgBuff)) != 0) return rc;
        if (newComp.id == item.compId) return msgLoad(msgBuff, 1172, k.word, item.name, newComp.name);
        bool inDsr = strcmp(item.state, "design") == 0 || strcmp(item.state, "size") == 0 ||
                     strcmp(item.state, "review") == 0;
        if (inDsr && !dsrOn(k, newComp)) {
            return msgLoad(msgBuff, 1497, k.word, item.name, newComp.name, k.word, k.word);
        }
        if (!verifyOn(k, newComp) && dbgVerifyExistsReady(item.id)) {
            return msgLoad(msgBuff, 1498, k.word, item.name, newComp.name, k.word, k.word);
        }
    }
    int newOwnerId = newComp.userId;
    if (given(owner)) {
        UserConfigRecord user;
        if ((rc = userGet(owner, &user, msgBuff)) != 0) return rc;
        newOwnerId = user.id;
    }
    std::string changes;
    if (given(owner)) changes += msgGet(1234, oldOwner.login, owner);
    if (given(component)) changes += msgGet(1235, oldComp.name, component);
    std::string note = noteText(remarks, changes);
    if ((rc = checkNote(note, msgBuff)) != 0) return rc;
    if ((rc = txUserExit(k.assign, USER_EXIT_CHECKED, {name, component, owner, remarks}, msgBuff)) != 0) return rc;

    if (verifyOn(k, oldComp) && !verifyOn(k, newComp)) dbgVerifyDeleteNotReady(item.id);
    const char *date = now();
    dbgDefectAssign(item.id, date, date, newOwnerId, newComp.id);
    verifyTakenBack(&item);
    noteAdd(item.id, "assign", note.c_str());
    historyAdd(item.id, "assign");
    if (int failed = dbCommit()) return failed;
    txReadsFromHere();

    TxNotice notice;
    addRecipients(notice, item, k.assign, &newOwnerId);
    const char *abstract = pclean(item.abstract);
    int text = k.defect ? (given(owner) ? 188 : 361) : (given(owner) ? 272 : 363);
    const char *to = given(owner) ? owner : component;
    if (k.defect) {
        notice.send(msgGet(text, item.name, to, effectiveUser.login, item.severity, item.prefix, release.name,
                           item.reference, abstract, note.c_str()));
    } else {
        notice.send(msgGet(text, item.name, to, effectiveUser.login, item.prefix, item.reference, abstract,
                           note.c_str()));
    }
    audit(k.assign, argText(name), nullptr);
    txUserExit(k.assign, USER_EXIT_COMMITTED, {name, component, owner, note.c_str()}, msgBuff);
    return 0;
}

// The requested changes of a modification, as sent.
struct ModifyArgs {
    const char *newName, *severity, *environment, *prefix, *reference, *level, *abstract, *originator, *answer,
        *release;
};

// Resolves the changes of args into the copy next of item and appends their
// change texts, in the order of the kind.  Returns 0, or the first refusal
// (nothing is written).
int buildChanges(const ChangeKind &k, const DefectRecord &item, const ReleaseRecord &release, const ModifyArgs &a,
                 DefectRecord *next, std::string *changes, char *msgBuff) {
    int rc = 0;
    char resolved[CONFIG_NAME_SIZE];
    auto severity = [&]() {
        if (a.severity == nullptr) return 0;
        if ((rc = resolveCodedValue(NAME_SEVERITY, "severity", a.severity, resolved, msgBuff)) != 0) return rc;
        snprintf(next->severity, sizeof next->severity, "%s", resolved);
        *changes += msgGet(440, item.severity, a.severity);
        return 0;
    };
    auto prefix = [&]() {
        if (a.prefix == nullptr) return 0;
        if ((rc = resolveCodedValue(NAME_PREFIX, k.prefixList, a.prefix, resolved, msgBuff)) != 0) return rc;
        snprintf(next->prefix, sizeof next->prefix, "%s", resolved);
        *changes += msgGet(441, item.prefix, a.prefix);
        return 0;
    };
    auto name = [&]() {
        if (a.newName == nullptr) return 0;
        if ((rc = checkItemName(a.newName, msgBuff)) != 0) return rc;
        if (dbgDefectNameExists(a.newName)) return msgLoad(msgBuff, k.taken, a.newName);
        snprintf(next->name, sizeof next->name, "%s", a.newName);
        *changes += msgGet(442, item.name, a.newName);
        return 0;
    };
    auto originator = [&]() {
        if (a.originator == nullptr) return 0;
        UserConfigRecord user;
        if ((rc = userGet(a.originator, &user, msgBuff)) != 0) return rc;
        next->originId = user.id;
        UserRecord old{};
        dbgUserGetById(&old, item.originId);
        *changes += msgGet(445, old.login, a.originator);
        return 0;
    };
    auto releaseChange = [&]() {
        if (a.release == nullptr) return 0;
        if (isNull(a.release)) {
            next->releaseId = 0;
        } else {
            ReleaseRecord r;
            if ((rc = releaseGet(a.release, &r, msgBuff)) != 0) return rc;
            next->releaseId = r.id;
        }
        *changes += msgGet(477, release.name, a.release);
        return 0;
    };
    // A field that the word null clears (abstract takes it as a value).
    auto text = [&](const char *value, char *field, size_t size, const char *old, int message, bool nullClears) {
        if (value == nullptr) return 0;
        store(field, size, nullClears && isNull(value) ? "" : value);
        *changes += msgGet(message, old, value);
        return 0;
    };
    auto answer = [&]() {
        if (a.answer == nullptr) return 0;
        bool back = strcmp(item.state, "returned") == 0 || strcmp(item.state, "canceled") == 0;
        if ((rc = resolveCodedValue(NAME_ANSWER, back ? "answerReturn" : "answerAccept", a.answer, resolved,
                                    msgBuff)) != 0)
            return rc;
        snprintf(next->answer, sizeof next->answer, "%s", resolved);
        *changes += msgGet(450, item.answer, resolved);
        return 0;
    };
    snprintf(next->lastUpdate, sizeof next->lastUpdate, "%s", now());
    if (k.defect) {
        if ((rc = severity()) || (rc = prefix()) || (rc = name()) || (rc = originator()) || (rc = releaseChange()) ||
            (rc = text(a.level, next->levelName, sizeof next->levelName, item.levelName, 446, true)) ||
            (rc = text(a.environment, next->envName, sizeof next->envName, item.envName, 447, true)) ||
            (rc = text(a.reference, next->reference, sizeof next->reference, item.reference, 448, true)) ||
            (rc = text(a.abstract, next->abstract, sizeof next->abstract, item.abstract, 449, false)) ||
            (rc = answer()))
            return rc;
        return 0;
    }
    if ((rc = prefix()) || (rc = name()) ||
        (rc = text(a.reference, next->reference, sizeof next->reference, item.reference, 448, true)) ||
        (rc = text(a.abstract, next->abstract, sizeof next->abstract, item.abstract, 449, false)) ||
        (rc = originator()))
        return rc;
    return 0;
}

// The width checks of a modification's free texts (the word null clears).
int checkModifyTexts(const ModifyArgs &a, char *msgBuff) {
    auto unlessNull = [](const char *v) { return isNull(v) ? nullptr : v; };
    int rc = checkItemTexts(unlessNull(a.reference), unlessNull(a.environment), unlessNull(a.level), a.abstract,
                            msgBuff);
    if (rc == 0) rc = checkLocaleText(a.reference, msgBuff);
    return rc;
}

// Changes the fields of a defect or feature.
int modify(const ChangeKind &k, const char *name, const ModifyArgs &a, const char *remarks, const char *fieldFlags,
           const char *fieldValues, char *msgBuff) {
    status(k.modify, argText(name), nullptr);
    int rc = checkFlag(k.set, fieldFlags, fieldValues, msgBuff);
    if (rc != 0) return rc;
    DefectConfigRecord item;
    ReleaseRecord release;
    if ((rc = readItem(k, name, &item, &release, msgBuff)) != 0) return rc;
    rc = k.defect ? defectModifyCheckAccess(&item, a.severity, a.environment, a.prefix, a.newName, a.reference,
                                            a.level, a.abstract, a.originator, a.release, a.answer, fieldValues,
                                            msgBuff)
                  : featureModifyCheckAccess(&item, a.prefix, a.newName, a.reference, a.abstract, a.originator,
                                             fieldValues, msgBuff);
    if (rc != 0) return rc;
    ConfigFieldValues slots{};
    char fieldText[CONFIG_PARM_SIZE] = "";
    if (fieldValues != nullptr &&
        (rc = getConfigParm(k.set, &slots, fieldValues, fieldText, CONFIG_MODIFY, msgBuff)) != 0) {
        return rc;
    }
    if ((rc = checkModifyTexts(a, msgBuff)) != 0) return rc;
    if ((rc = checkRemarks(remarks, msgBuff)) != 0) return rc;
    DefectRecord next = item;
    std::string changes;
    if ((rc = buildChanges(k, item, release, a, &next, &changes, msgBuff)) != 0) return rc;
    const char *releaseName = a.release ? a.release : release.name;

    // Slot 1 gets the remarks and LASTUPDATE as read; slot 2 the note text in
    // place of the remarks and no LASTUPDATE.
    auto runExit = [&](int type, const char *text) {
        bool first = type == USER_EXIT_CHECKED;
        const char *last = first ? item.lastUpdate : nullptr;
        if (k.defect) {
            if (first)
                return txUserExit(k.modify, type,
                                  {name, a.newName, a.severity, a.environment, a.prefix, a.reference, a.level,
                                   a.abstract, a.originator, a.answer, text, a.release, fieldText, last},
                                  msgBuff);
            return txUserExit(k.modify, type,
                              {name, a.newName, a.severity, a.environment, a.prefix, a.reference, a.level,
                               a.abstract, a.originator, a.answer, text, a.release, fieldText},
                              msgBuff);
        }
        if (first)
            return txUserExit(k.modify, type,
                              {name, a.newName, a.prefix, a.reference, a.abstract, a.originator, text, fieldText,
                               last},
                              msgBuff);
        return txUserExit(k.modify, type,
                          {name, a.newName, a.prefix, a.reference, a.abstract, a.originator, text, fieldText},
                          msgBuff);
    };
    // The field changes are read before anything is written, so that the
    // whole note is known and checked before the first write.
    if (fieldValues != nullptr) {
        std::vector<char> fieldChanges(MSG_BUFF_SIZE, '\0');
        confModifyReport(k.set, &slots, TBL_DEFECTS, item.id, fieldChanges.data(), msgBuff);
        changes += fieldChanges.data();
    }
    std::string note = noteText(remarks, changes);
    if ((rc = checkNote(note, msgBuff)) != 0) return rc;
    if ((rc = runExit(USER_EXIT_CHECKED, remarks)) != 0) return rc;

    if (k.defect)
        dbgDefectModify(&next, item.id);
    else
        dbgFeatureModify(&next, item.id);
    if (a.newName != nullptr) dbgDefectRename(item.id, next.lastUpdate, next.name);
    if (fieldValues != nullptr && (rc = dbgUpdateConfParm(k.set, &slots, "Defects", item.id)) != 0) {
        if (int failed = dbRollback()) return failed;
        return msgLoad(msgBuff, rc);
    }
    if (a.newName != nullptr && dbgDefectDuplicateExists(item.name)) {
        dbgDefectRenameDuplicates(item.name, next.lastUpdate, next.name);
    }
    noteAdd(item.id, "modify", note.c_str());
    historyAdd(item.id, "modify");
    if (int failed = dbCommit()) return failed;
    txReadsFromHere();

    TxNotice notice;
    addRecipients(notice, item, k.modify, nullptr);
    const char *abstract = pclean(item.abstract);
    if (k.defect) {
        notice.send(msgGet(190, argText(name), effectiveUser.login, item.severity, item.prefix, releaseName,
                           item.reference, abstract, changes.c_str(), argText(remarks)));
    } else {
        notice.send(msgGet(274, argText(name), effectiveUser.login, item.prefix, item.reference, abstract,
                           changes.c_str(), argText(remarks)));
    }
    audit(k.modify, argText(name), nullptr);
    runExit(USER_EXIT_COMMITTED, note.c_str());
    return 0;
}

// Describes the configurable fields of a kind into the report stream.
int describeFields(ConfigFieldSet *set, int raw) {
    createConfigReport(set, raw);
    displayFlush(nullptr);
    return 0;
}

}  // namespace

// Adds a comment to a defect (call 34).
int txDefectComment(const char *defect, const char *remarks, char *msgBuff) {
    return comment(DEFECT, defect, remarks, msgBuff);
}

// Adds a note to a feature (call 71).
int txFeatureComment(const char *feature, const char *remarks, char *msgBuff) {
    return comment(FEATURE, feature, remarks, msgBuff);
}

// Assigns a defect to a new owner or component (call 35).
int txDefectAssign(const char *defect, const char *component, const char *owner, const char *remarks, char *msgBuff) {
    return assign(DEFECT, defect, component, owner, remarks, msgBuff);
}

// Assigns a feature to a new owner or component (call 70).
int txFeatureAssign(const char *feature, const char *component, const char *owner, const char *remarks,
                    char *msgBuff) {
    return assign(FEATURE, feature, component, owner, remarks, msgBuff);
}

// Changes the fields of a defect (call 31).
int txDefectModify(const char *defect, const char *newName, const char *severity, const char *environment,
                   const char *prefix, const char *reference, const char *level, const char *abstract,
                   const char *originator, const char *answer, const char *remarks, const char *release,
                   const char *fieldFlags, const char *fieldValues, char *msgBuff) {
    ModifyArgs a = {newName, severity, environment, prefix, reference, level, abstract, originator, answer, release};
    return modify(DEFECT, defect, a, remarks, fieldFlags, fieldValues, msgBuff);
}

// Changes the fields of a feature (call 72).
int txFeatureModify(const char *feature, const char *newName, const char *prefix, const char *reference,
                    const char *abstract, const char *originator, const char *remarks, const char *fieldFlags,
                    const char *fieldValues, char *msgBuff) {
    ModifyArgs a = {newName, nullptr, nullptr, prefix, reference, nullptr, abstract, originator, nullptr, nullptr};
    return modify(FEATURE, feature, a, remarks, fieldFlags, fieldValues, msgBuff);
}

// Describes the configurable fields of defects (call 30).
int txDefectConfig(int raw, char *) { return describeFields(&defTbl, raw); }

// Describes the configurable fields of features (call 68).
int txFeatureConfig(int raw, char *) { return describeFields(&featTbl, raw); }
