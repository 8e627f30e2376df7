// test.cpp - the test records of a track: the transactions that answer a
// record and hand it to another tester (calls 45 and 46), the helpers
// they share, and the display callbacks of TestView.
//
// Runs in the worker inside the request's database transaction; every
// refusal and the slot-1 exit come before the first write.  The answer
// that leaves no record of the track unanswered completes the track in the
// same database transaction (trackComplete), so both are committed
// together.  A user exit blocks until its program ends.
#include <cstring>
#include <string>

#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txaccess.h"
#include "txdisplay.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txtrack.h"
#include "userlookup.h"

// The authority of the test records for someone other than the tester: 0
// or 1175 (action).
int testAccess(int compId, const char *action, char *msgBuff) {
    if (actingSuperUser() || accessFind(compId, effectiveUser.id, action)) return 0;
    return msgLoad(msgBuff, 1175, action);
}

// 1 when no record of the track is unanswered.
int testsComplete(int trackId) { return dbgTestExistsIncomplete(trackId) ? 0 : 1; }

// 1 when the record of the triple exists.
int testExists(int trackId, const char *envName, int userId) {
    return dbgTestExistsForUser(trackId, envName, userId) ? 1 : 0;
}

// Appends the track's records to list; returns the list's size.
int testGetList(int trackId, List *list) {
    dbgTestGetForTrack(list, trackId);
    return listSize(list);
}

namespace {

// The answers and the action each one stands for.
struct TestAnswer {
    const char *word;
    const char *action;
};
constexpr TestAnswer testAnswers[] = {
    {"accept", "TestAccept"},
    {"reject", "TestReject"},
    {"abstain", "TestAbstain"},
};

// The action of an answer word, or NULL for a word that is no answer.
const char *answerAction(const char *word) {
    for (const TestAnswer &a : testAnswers) {
        if (word != nullptr && strcmp(word, a.word) == 0) return a.action;
    }
    return nullptr;
}

// True for a record that holds an answer.
bool answered(const TestRecord &t) { return answerAction(t.state) != nullptr; }

// The track of a test request with its item and release, the kind word
// once the track is found, and the level text of the track.  Returns 0 or
// trackGet's message.
int readTestTrack(const char *name, const char *release, char *kindWord, DefectRecord *item, ReleaseRecord *rel,
                  TrackRecord *track, std::string *level, char *msgBuff) {
    int rc = trackGet(name, release, item, rel, track, msgBuff);
    if (rc != 0) return rc;
    trackCopyKind(kindWord, item);
    *level = testLevelText(track->id);
    return 0;
}

}  // namespace

// Answers a "ready" test record (call 45); the last answer completes the
// track.  A word that is no answer is refused (214) after the record is
// found, so it is never stored.
int txTestChangeState(const char *name, const char *tester, const char *release, const char *environment,
                      const char *stateWord, char *kindWord, char *msgBuff) {
    status("txTestChangeState", argText(stateWord), argText(name), argText(release), argText(environment),
           argText(tester), nullptr);
    DefectRecord item;
    ReleaseRecord rel;
    TrackRecord track;
    std::string level;
    int rc = readTestTrack(name, release, kindWord, &item, &rel, &track, &level, msgBuff);
    if (rc != 0) return rc;
    UserConfigRecord user;
    if ((rc = userFind(tester, &user, msgBuff)) != 0) return rc;
    TestRecord test{};
    if (dbgTestGet(&test, track.id, argText(environment), user.id) != 0) {
        return msgLoad(msgBuff, 132, rel.name, item.type, item.name, argText(environment), user.login);
    }
    const char *action = answerAction(stateWord);
    if (action == nullptr) return refuseValue(stateWord, msgBuff);
    if (effectiveUser.id != test.userId && testAccess(rel.compId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 1176, item.type, item.name, rel.name, argText(environment));
    }
    if (strcmp(test.state, "ready") != 0) {
        return msgLoad(msgBuff, 134, rel.name, item.type, item.name, argText(environment), user.login);
    }
    auto exitArgs = {name, tester, release, environment, static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgTestSetState(track.id, test.envName, test.userId, now(), stateWord);
    if (testsComplete(track.id)) trackComplete(&item, &track, &rel);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(rel.compId, action)
        .send(msgGet(211, stateWord, user.login, rel.name, level.c_str(), test.envName, item.type, item.prefix,
                     item.name, pclean(item.abstract)));
    audit(action, argText(name), argText(release), argText(environment), argText(tester), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Hands an unanswered test record to another tester (call 46).
int txTestAssign(const char *name, const char *tester, const char *newTester, const char *release,
                 const char *environment, char *kindWord, char *msgBuff) {
    const char *action = "TestAssign";
    status(action, argText(name), argText(environment), argText(newTester), nullptr);
    DefectRecord item;
    ReleaseRecord rel;
    TrackRecord track;
    std::string level;
    int rc = readTestTrack(name, release, kindWord, &item, &rel, &track, &level, msgBuff);
    if (rc != 0) return rc;
    UserRecord old{};
    if (dbgUserGetByLogin(&old, argText(tester)) != 0) return msgLoad(msgBuff, 154, argText(tester));
    TestRecord test{};
    if (dbgTestGet(&test, track.id, argText(environment), old.id) != 0) {
        return msgLoad(msgBuff, 132, rel.name, item.type, item.name, argText(environment), old.login);
    }
    if (effectiveUser.id != test.userId && testAccess(rel.compId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 1177, item.type, item.name, rel.name, argText(environment));
    }
    if (answered(test)) return msgLoad(msgBuff, 131, rel.name, item.type, item.name, argText(environment));
    UserConfigRecord user;
    if ((rc = userGet(newTester, &user, msgBuff)) != 0) return rc;
    if (testExists(track.id, test.envName, user.id)) {
        return msgLoad(msgBuff, 500, user.login, rel.name, item.type, item.name, test.envName);
    }
    auto exitArgs = {name, tester, newTester, release, environment, static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgTestAssign(track.id, test.envName, test.userId, now(), user.id);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .user(user.id)
        .subscribers(rel.compId, action)
        .send(msgGet(209, old.login, user.login, rel.name, level.c_str(), test.envName, item.type, item.prefix,
                     item.name, pclean(item.abstract)));
    audit(action, argText(name), argText(environment), argText(newTester), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// The display callbacks of TestView.
int testViewRDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<TestViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->releaseName, r->defectPrefix, r->defectName, r->envName, r->state, r->addDate,
                          r->lastUpdate, r->userLogin, r->defectAbstract, r->userName, r->userArea,
                          r->defectReference});
}
int testViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<TestViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->releaseName, r->envName, r->state, r->addDate, r->lastUpdate, r->userLogin, r->userName,
                          r->userArea, r->defectPrefix, r->defectName, r->defectType, r->defectReference,
                          r->defectAbstract});
}
int testViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<TestViewRecord *>(row);
    return displayFields(stream, format, true,
                         {r->releaseName, r->envName, r->state, r->userLogin, r->addDate, r->lastUpdate,
                          r->defectPrefix, r->defectName, r->defectAbstract});
}
