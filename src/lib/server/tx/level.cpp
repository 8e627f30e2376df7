// level.cpp - the level lookups and authority test, and the transactions
// that create, reassign, modify and delete a level (calls 8, 10, 98 and 9).
//
// Runs in the worker, one request at a time, inside the request's database
// transaction; the assign and the delete lock the level's row (the write
// lock of the database) at their first read.  A user exit blocks until its
// program ends.  Refusals are messages in the request's message buffer and
// leave the database as it was: nothing is written before the exit of slot
// 1, and a refusal after a write rolls back.  A database error takes the
// fatal-error path.
#include <cstring>
#include <string>

#include "configlookup.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "textcheck.h"
#include "transactions.h"
#include "txaccess.h"
#include "txlevel.h"
#include "txrelease.h"
#include "txsteps.h"
#include "userlookup.h"

// Loads message 33 for a level that release does not hold, both names
// quoted escaped; returns 33.
static int levelMissing(const char *level, const char *release, char *msgBuff) {
    char shownLevel[TX_SHOWN_SIZE], shownRelease[TX_SHOWN_SIZE];
    return msgLoad(msgBuff, 33, textEscape(argText(level), shownLevel, sizeof shownLevel),
                   textEscape(argText(release), shownRelease, sizeof shownRelease));
}

// Reads the release and the level of name in it with read (dbgLevelGet or
// dbgLevelGetLock).
static int readLevel(const char *level, const char *release, LevelRecord *lvl, ReleaseRecord *rel,
                     int (*read)(LevelRecord *, const char *, int), char *msgBuff) {
    memset(lvl, 0, sizeof *lvl);
    int rc = releaseGet(release, rel, msgBuff);
    if (rc != 0) return rc;
    if (read(lvl, argText(level), rel->id) != 0) {
        memset(lvl, 0, sizeof *lvl);
        return levelMissing(level, release, msgBuff);
    }
    return 0;
}

// The level of the release: 0, 475, 476 or 33.
int levelGet(const char *level, const char *release, LevelRecord *lvl, ReleaseRecord *rel, char *msgBuff) {
    return readLevel(level, release, lvl, rel, dbgLevelGet, msgBuff);
}

// The level of the release, its row locked: 0, 475, 476 or 33.
int levelGetLock(const char *level, const char *release, LevelRecord *lvl, ReleaseRecord *rel, char *msgBuff) {
    return readLevel(level, release, lvl, rel, dbgLevelGetLock, msgBuff);
}

// The LEVELVIEW row of the level: 0, 475, 476 or 33.
int levelViewGet(const char *level, const char *release, LevelViewRecord *view, ReleaseRecord *rel,
                 char *msgBuff) {
    memset(view, 0, sizeof *view);
    int rc = releaseGet(release, rel, msgBuff);
    if (rc != 0) return rc;
    if (dbgLevelviewGet(view, argText(level), argText(release)) != 0) {
        memset(view, 0, sizeof *view);
        return levelMissing(level, release, msgBuff);
    }
    return 0;
}

// 1 when the release has a level of the name.
int levelExists(const char *level, int releaseId) { return dbgLevelExists(argText(level), releaseId); }

// The level authority test: 0 or 32 (action).
int levelAccess(int compId, int ownerId, const char *action, char *msgBuff) {
    if (actingSuperUser() || effectiveUser.id == ownerId) return 0;
    if (accessFind(compId, effectiveUser.id, action)) return 0;
    return msgLoad(msgBuff, 32, action);
}

// Rolls back what a refused transaction wrote; returns rc.
static int refuse(int rc) {
    if (int failed = dbRollback()) return failed;
    return rc;
}

// Creates a level of the release, owned by the acting user (call 8).
int txLevelCreate(const char *level, const char *release, const char *type, char *msgBuff) {
    const char *action = "LevelCreate";
    status(action, argText(level), argText(release), nullptr);
    ReleaseRecord rel;
    int rc = releaseGet(release, &rel, msgBuff);
    if (rc != 0) return rc;
    if (!procConfig(&rel, PROC_LEVEL)) {
        char shown[TX_SHOWN_SIZE];
        return msgLoad(msgBuff, 1286, action, textEscape(argText(level), shown, sizeof shown), rel.name, rel.process);
    }
    if (levelAccess(rel.compId, rel.userId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 311, argText(level), rel.name);
    }
    // The name becomes the name of the level's map file below maps/.
    if ((rc = checkPathComponent(level, msgBuff)) != 0) return rc;
    if ((rc = checkNameOf(NAME_LEVEL, level, msgBuff)) != 0) return rc;
    if (levelExists(level, rel.id)) return msgLoad(msgBuff, 27, level, rel.name);
    char typeName[LEVELS_TYPE_SIZE] = "";
    if ((rc = resolveCodedValue(NAME_LEVEL_TYPE, "leveltype", type, typeName, msgBuff)) != 0) return rc;
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {level, release, type}, msgBuff)) != 0) return rc;

    LevelRecord lvl{};
    snprintf(lvl.addDate, sizeof lvl.addDate, "%s", now());
    snprintf(lvl.lastUpdate, sizeof lvl.lastUpdate, "%s", lvl.addDate);
    snprintf(lvl.name, sizeof lvl.name, "%s", level);
    snprintf(lvl.state, sizeof lvl.state, "%s", LEVEL_WORKING);
    lvl.id = getNextId("general", 1);
    if (lvl.id < 0) return refuse(msgLoad(msgBuff, 857));
    lvl.releaseId = rel.id;
    lvl.userId = effectiveUser.id;
    snprintf(lvl.type, sizeof lvl.type, "%s", typeName);
    dbgLevelAdd(&lvl);
    if (int failed = dbCommit()) return failed;
    TxNotice().subscribers(rel.compId, action).send(msgGet(173, lvl.name, rel.name, effectiveUser.login));
    audit(action, argText(level), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {level, release, type}, msgBuff);
    return 0;
}

// Gives the level to another owner, in whatever state it is (call 10).
int txLevelAssign(const char *level, const char *release, const char *login, char *msgBuff) {
    const char *action = "LevelAssign";
    status(action, argText(level), argText(release), nullptr);
    LevelRecord lvl;
    ReleaseRecord rel;
    int rc = levelGetLock(level, release, &lvl, &rel, msgBuff);
    if (rc != 0) return rc;
    if (levelAccess(rel.compId, lvl.userId, action, msgBuff) != 0) return msgLoad(msgBuff, 310, lvl.name, rel.name);
    UserConfigRecord owner;
    if ((rc = userGet(login, &owner, msgBuff)) != 0) return rc;
    if (owner.id == lvl.userId) return msgLoad(msgBuff, 313, lvl.name, rel.name, owner.login);
    auto exitArgs = {level, release, login, static_cast<const char *>(lvl.state), static_cast<const char *>(lvl.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgLevelAssign(lvl.id, now(), owner.id);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(rel.compId, action)
        .user(owner.id)
        .send(msgGet(172, lvl.name, rel.name, owner.login, effectiveUser.login));
    audit(action, argText(level), argText(release), owner.login, nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Renames the level or changes its type (call 98).  A committed level
// keeps its name (its map file is named after it); its type may change.
int txLevelModify(const char *level, const char *newName, const char *release, const char *newType,
                  char *msgBuff) {
    const char *action = "LevelModify";
    status(action, argText(level), argText(release), nullptr);
    LevelRecord lvl;
    ReleaseRecord rel;
    int rc = levelGet(level, release, &lvl, &rel, msgBuff);
    if (rc != 0) return rc;
    if (levelAccess(rel.compId, lvl.userId, action, msgBuff) != 0) return msgLoad(msgBuff, 547, lvl.name, rel.name);
    const char *oldType = lvl.type, *state = lvl.state;
    rc = txUserExit(action, USER_EXIT_CHECKED,
                    {level, newName, release, oldType, newType, state, static_cast<const char *>(lvl.lastUpdate)},
                    msgBuff);
    if (rc != 0) return rc;
    std::string changes;
    if (given(newName)) {
        if (levelCommitted(&lvl)) return msgLoad(msgBuff, 31, lvl.name, rel.name);
        if ((rc = checkPathComponent(newName, msgBuff)) != 0) return rc;
        if ((rc = checkNameOf(NAME_LEVEL, newName, msgBuff)) != 0) return rc;
        if (levelExists(newName, rel.id)) return msgLoad(msgBuff, 27, newName, rel.name);
        dbgLevelSetName(lvl.id, now(), newName);
        changes += msgGet(549, lvl.name, newName);
    }
    if (given(newType)) {
        char typeName[LEVELS_TYPE_SIZE] = "";
        if ((rc = resolveCodedValue(NAME_LEVEL_TYPE, "leveltype", newType, typeName, msgBuff)) != 0)
            return refuse(rc);
        dbgLevelSetType(lvl.id, now(), typeName);
        changes += msgGet(550, lvl.type, typeName);
    }
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(rel.compId, action)
        .user(lvl.userId)
        .send(msgGet(548, lvl.name, rel.name, effectiveUser.login, changes.c_str()));
    audit(action, argText(level), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {level, newName, release, oldType, newType, state}, msgBuff);
    return 0;
}

// Deletes a level that is not committed, with its member rows; the member
// tracks keep their states (call 9).
int txLevelDelete(const char *level, const char *release, char *msgBuff) {
    const char *action = "LevelDelete";
    status(action, argText(level), argText(release), nullptr);
    LevelRecord lvl;
    ReleaseRecord rel;
    int rc = levelGetLock(level, release, &lvl, &rel, msgBuff);
    if (rc != 0) return rc;
    if (levelAccess(rel.compId, lvl.userId, action, msgBuff) != 0) return msgLoad(msgBuff, 312, lvl.name, rel.name);
    if (strcmp(lvl.state, LEVEL_WORKING) != 0 && strcmp(lvl.state, LEVEL_INTEGRATE) != 0) {
        return msgLoad(msgBuff, 889, lvl.name, rel.name, lvl.state);
    }
    auto exitArgs = {level, release, static_cast<const char *>(lvl.state), static_cast<const char *>(lvl.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    if (strcmp(lvl.state, LEVEL_INTEGRATE) == 0) dbgInclusionDelete(lvl.id);
    dbgLevelDelete(lvl.id);
    if (int failed = dbCommit()) return failed;
    TxNotice().subscribers(rel.compId, action).send(msgGet(177, lvl.name, rel.name, effectiveUser.login));
    audit(action, argText(level), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}
