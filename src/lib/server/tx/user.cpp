// user.cpp - the user transactions: create, delete, re-create, modify and
// view a user and describe the users' configurable fields (calls 18, 20,
// 22, 21, 23 and 19), the user lookups beside userGet and userFind, and
// the display callbacks of users.
//
// Runs in the worker, one request at a time, inside the request's database
// transaction (the changing calls lock the database at their first
// statement; the view and the description only read).  A user exit blocks
// until its program ends; the view streams its text to the client.
// Refusals are messages in the request's message buffer, found before the
// first write, so a refused request changes nothing but an id taken from
// the sequence table (committed at once); a database error takes the
// fatal-error path.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "accessrule.h"
#include "configfield.h"
#include "db.h"
#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txdisplay.h"
#include "txsteps.h"
#include "txuser.h"

// The most characters of the host part of a mail address.
constexpr size_t ADDRESS_HOST_MAX = 127;

// The user of login for a view, deleted or not: 0 or 154.
int userViewGet(const char *login, UserConfigRecord *user, char *msgBuff) { return userFind(login, user, msgBuff); }

// 1 when the login is or was a user's.
int userExists(const char *login) { return dbgUserExists(argText(login)); }

// Builds the mail address of argument as the user transactions store it:
// the login part and the host part split at the first ':' or '@' (without
// a separator the whole argument is the host and defaultLogin the login
// part), the host part lower-cased, joined by '@'.  Returns 0 with the
// address in out (USERS_ADDRESS_SIZE bytes), or 1156 (no text of the
// locale), 214 (a host part over 127 characters), 157 (no host part) or
// 1154 (longer than the column); 1851 for a character that no name holds (a
// line end would start a new header line of every mail sent to it).
static int buildAddress(const char *argument, const char *defaultLogin, char *out, char *msgBuff) {
    int rc = checkLocaleText(argument, msgBuff);
    if (rc == 0) rc = checkNameCharacters(argument, msgBuff);
    if (rc != 0) return rc;
    char *left = nullptr, *right = nullptr;
    const char *text = argText(argument);
    std::string login = argText(defaultLogin), host = text;
    if (text[0] != '\0' && splitName(text, &left, &right) == 0) {
        login = argText(left);
        host = argText(right);
    }
    free(left);
    free(right);
    if (characterCount(host.c_str()) > ADDRESS_HOST_MAX) return refuseValue(host.c_str(), msgBuff);
    if (host.empty()) return msgLoad(msgBuff, 157);
    std::string lower(host.size() + 1, '\0');
    memcpy(lower.data(), host.c_str(), host.size() + 1);
    changeLower(lower.data(), static_cast<int>(lower.size()));
    std::string address = login + "@" + lower.c_str();
    if ((rc = checkTextWidth(address.c_str(), USERS_ADDRESS_SIZE, msgBuff)) != 0) return rc;
    snprintf(out, USERS_ADDRESS_SIZE, "%s", address.c_str());
    return 0;
}

// The widths and characters of the plain columns that a create or modify
// sets: the login and the superuser word as names, the name and the area as
// texts of one line (the area's width from its row of the name table).
static int checkUserWidths(const char *login, const char *name, const char *area, const char *superUser,
                           char *msgBuff) {
    int rc = checkNameOf(NAME_LOGIN, login, msgBuff);
    if (rc == 0) rc = checkNameCharacters(login, msgBuff);
    if (rc == 0 && (name == nullptr || strcasecmp(name, "null") != 0))
        rc = checkNewText(name, textColumn(COLTEXT_FULL_NAME), false, msgBuff);
    if (rc == 0 && (area == nullptr || strcasecmp(area, "null") != 0))
        rc = checkNewText(area, textColumn(COLTEXT_AREA), false, msgBuff);
    if (rc == 0) rc = checkNewName(superUser, USERS_SUPERUSER_SIZE, msgBuff);
    return rc;
}

// Creates a user (call 18).
int txUserCreate(const char *login, const char *name, const char *area, const char *address, const char *superUser,
                 const char *fieldFlags, const char *fieldValues, char *msgBuff) {
    const char *action = "UserCreate";
    status(action, argText(login), nullptr);
    if (!actingSuperUser()) return msgLoad(msgBuff, 150);
    ConfigFieldValues slots{};
    char fieldText[CONFIG_PARM_SIZE] = "";
    int rc = checkFlag(&userTbl, fieldFlags, fieldValues, msgBuff);
    if (rc == 0) rc = getConfigParm(&userTbl, &slots, fieldValues, fieldText, CONFIG_CREATE, msgBuff);
    if (rc != 0) return rc;
    if (!given(login)) return msgLoad(msgBuff, 214, "");
    if ((rc = checkNameCharacters(login, msgBuff)) != 0) return rc;
    if (userExists(login)) return msgLoad(msgBuff, 152, login);
    UserConfigRecord user{};
    if ((rc = buildAddress(address, login, user.address, msgBuff)) != 0) return rc;
    if ((rc = checkUserWidths(login, name, area, superUser, msgBuff)) != 0) return rc;

    dbLock(TBL_SEQUENCE);
    user.id = getNextId("general", 1);
    if (user.id < 0) return msgLoad(msgBuff, 857);
    if (int failed = dbCommit()) return failed;
    // The commit let other requests in: the login is checked again under
    // the new lock, so that the insert cannot meet a user of that login.
    if (userExists(login)) return msgLoad(msgBuff, 152, login);

    snprintf(user.superUser, sizeof user.superUser, "%s", given(superUser) ? superUser : "no");
    snprintf(user.login, sizeof user.login, "%s", login);
    snprintf(user.addDate, sizeof user.addDate, "%s", now());
    snprintf(user.lastUpdate, sizeof user.lastUpdate, "%s", user.addDate);
    if (given(name)) snprintf(user.name, sizeof user.name, "%s", name);
    if (given(area)) snprintf(user.area, sizeof user.area, "%s", area);
    auto exitArgs = {
        login, name, area, address, static_cast<const char *>(user.superUser), static_cast<const char *>(fieldText)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgUserAdd(&user);
    if ((rc = dbgUpdateConfParm(&userTbl, &slots, "Users", user.id)) != 0) {
        if (int failed = dbRollback()) return failed;
        return msgLoad(msgBuff, rc);
    }
    if (int failed = dbCommit()) return failed;
    TxNotice().user(user.id).send(msgGet(195, user.login), false);  // the new user only
    audit(action, argText(login), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Marks a user that holds nothing any more deleted (call 20).
int txUserDelete(const char *login, char *msgBuff) {
    const char *action = "UserDelete";
    status(action, argText(login), nullptr);
    if (!actingSuperUser()) return msgLoad(msgBuff, 159);
    UserConfigRecord user;
    if (userGet(login, &user, msgBuff) != 0) return msgLoad(msgBuff, 872);
    if (user.id == ACCESS_INHERITED_USER_ID) return msgLoad(msgBuff, 1192, user.login);
    if (strcmp(user.superUser, "yes") == 0) {
        if (!dbgOtherSupersExist(user.id)) return msgLoad(msgBuff, 922, user.login);
        if (!dbgOtherSupersWithHostsExist(user.id)) return msgLoad(msgBuff, 920, user.login);
    }
    // The reference tests in their order, each refused with its message.
    int message = 929;
    for (const UserReferenceTest &t : userReferenceTests) {
        if (t.test(user.id)) return msgLoad(msgBuff, message, user.login);
        message++;
    }
    int rc = txUserExit(action, USER_EXIT_CHECKED, {login, user.name}, msgBuff);
    if (rc != 0) return rc;
    char *date = now();
    dbgUserDrop(user.id, date, date);
    if (int failed = dbCommit()) return failed;
    audit(action, argText(login), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {login, user.name}, msgBuff);
    return 0;
}

// Makes a deleted user active again (call 22).
int txUserRecreate(const char *login, char *msgBuff) {
    const char *action = "UserRecreate";
    status(action, argText(login), nullptr);
    if (!actingSuperUser()) return msgLoad(msgBuff, 160);
    UserConfigRecord user;
    int rc = userFind(login, &user, msgBuff);
    if (rc != 0) return rc;
    if (user.dropDate[0] == '\0') return msgLoad(msgBuff, 360, user.login);
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {login, user.name, user.dropDate}, msgBuff)) != 0) return rc;
    dbgUserRecreate(user.id, now());
    if (int failed = dbCommit()) return failed;
    audit(action, argText(login), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {login, user.name, user.dropDate}, msgBuff);
    return 0;
}

// Changes the login, name, area, address, superuser word or configurable
// values of a user (call 21).
int txUserModify(const char *login, const char *newLogin, const char *name, const char *area, const char *address,
                 const char *superUser, const char *fieldFlags, const char *fieldValues, char *msgBuff) {
    const char *action = "UserModify";
    status(action, argText(login), nullptr);
    if (superUser != nullptr && strcmp(superUser, "yes") == 0 && !actingSuperUser()) return msgLoad(msgBuff, 155);
    int rc = checkFlag(&userTbl, fieldFlags, fieldValues, msgBuff);
    if (rc != 0) return rc;
    UserConfigRecord user;
    if ((rc = userGet(login, &user, msgBuff)) != 0) return rc;
    if (!actingSuperUser() && user.id != effectiveUser.id) return msgLoad(msgBuff, 153, user.login);
    ConfigFieldValues slots{};
    char fieldText[CONFIG_PARM_SIZE] = "";
    if (given(fieldValues) &&
        (rc = getConfigParm(&userTbl, &slots, fieldValues, fieldText, CONFIG_MODIFY, msgBuff)) != 0) {
        return rc;
    }
    rc = txUserExit(action, USER_EXIT_CHECKED,
                    {login, newLogin, user.name, name, user.area, area, user.address, address, user.superUser,
                     superUser, fieldText, user.lastUpdate},
                    msgBuff);
    if (rc != 0) return rc;

    // Every check before the first change.
    if ((rc = checkNameCharacters(newLogin, msgBuff)) != 0) return rc;
    if (given(newLogin) && userExists(newLogin)) return msgLoad(msgBuff, 152, newLogin);
    char newAddress[USERS_ADDRESS_SIZE] = "";
    if (given(address) && (rc = buildAddress(address, given(newLogin) ? newLogin : login, newAddress, msgBuff)) != 0) {
        return rc;
    }
    if ((rc = checkUserWidths(newLogin, name, area, superUser, msgBuff)) != 0) return rc;
    // Any word but "yes" takes the superuser rights away, so the last
    // superusers are kept whatever the word.
    if (given(superUser) && strcmp(superUser, "yes") != 0 && strcmp(user.superUser, "yes") == 0) {
        if (!dbgOtherSupersExist(user.id)) return msgLoad(msgBuff, 923, user.login);
        if (!dbgOtherSupersWithHostsExist(user.id)) return msgLoad(msgBuff, 921, user.login);
    }

    if (given(newLogin)) {
        dbgUserModifyLogin(user.id, now(), newLogin);
        dbgFileLockUserLoginModify(user.login, newLogin);
    }
    if (given(name)) {
        if (strcasecmp(name, "null") == 0)
            dbgUserModifyNameNull(user.id, now());
        else
            dbgUserModifyName(user.id, now(), name);
    }
    if (given(area)) {
        if (strcasecmp(area, "null") == 0)
            dbgUserModifyAreaNull(user.id, now());
        else
            dbgUserModifyArea(user.id, now(), area);
    }
    if (given(address)) dbgUserModifyAddress(user.id, now(), newAddress);
    if (given(superUser)) dbgUserModifySuper(user.id, now(), superUser);
    if (given(fieldValues) && (rc = dbgUpdateConfParm(&userTbl, &slots, "Users", user.id)) != 0) {
        if (int failed = dbRollback()) return failed;
        return msgLoad(msgBuff, rc);
    }
    // The acting user that changed itself acts as it now is: read before
    // the commit, under the lock the changes took (a read after it would
    // take the lock a second time).
    if (user.id == effectiveUser.id) dbgUserGetById(&effectiveUser, user.id);
    if (int failed = dbCommit()) return failed;
    audit(action, argText(login), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {login, newLogin, name, area, address, superUser, fieldText}, msgBuff);
    return 0;
}

// The row callbacks of the user view's report: the row's values prepared
// and shown with the users' stanza format, in the stanza form (format 0,
// this one) or the long form (format 3, the next).
static int dbUserViewLConf(void *row) {
    dbConvertRout();
    return usersConfDisplay(row, confFormatTbl[13].format, nullptr);
}

// The long-form row callback of the user view.
static int dbUserViewConf(void *row) {
    dbConvertRout();
    return usersLDisplay(row, confFormatTbl[13].format, nullptr);
}

// Shows a user, deleted users included, to anyone (call 23).
int txUserView(const char *login, int viewForm, char *msgBuff) {
    const char *action = "UserView";
    status(action, nullptr);
    UserConfigRecord user;
    int rc = userViewGet(login, &user, msgBuff);
    if (rc != 0) return rc;
    std::string form = std::to_string(viewForm);
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {login, form.c_str()}, msgBuff)) != 0) return rc;
    if (viewForm == 0 || viewForm == 3) {
        char *clean = fixUpString(user.login);
        std::string where = std::string("login = '") + clean + "'";
        free(clean);
        rc = dbReport(TBL_USERS, where.c_str(), viewForm == 0 ? dbUserViewLConf : dbUserViewConf, msgBuff,
                      confFormatTbl[13].columns);
        if (rc != 0) return rc;
    }
    if (int failed = dbCommit()) return failed;
    audit(action, nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {login, form.c_str()}, msgBuff);
    return 0;
}

// Describes the users' configurable fields (call 19).
int txUserConfig(int raw, char *) {
    createConfigReport(&userTbl, raw);
    displayFlush(nullptr);
    return 0;
}

// ---------------------------------------------------------------------------
// Display callbacks of users.

// The stanza, raw and table forms of a Users row through the configurable
// format, with the values that the report prepared.
int usersConfDisplay(void *, const char *format, FILE *stream) {
    confFormatRow(reportBuff, CONFIG_REPORT_SIZE, format ? format : "");
    displayFlush(stream);
    resetConfigAddr();
    return 0;
}

// The long form of a Users row: its stanza and its host list.
int usersLDisplay(void *row, const char *format, FILE *stream) {
    int userId;
    memcpy(&userId, row, sizeof userId);  // the report's first column is the id
    usersConfDisplay(row, format, stream);
    displayText(stream, msgFormat(651));
    HostRecord host{};
    bool any = false;
    dbgHostGetForUser(0, &host, userId);
    while (dbgHostGetForUser(1, &host, userId) == 0) {
        if (!any) displayText(stream, msgFormat(727));
        any = true;
        // The row keeps its format's indent in every locale.
        displayFields(stream, msgFormat(771), true, {host.login, host.name});
    }
    dbgHostGetForUser(2, &host, userId);
    displayText(stream, msgFormat(any ? 634 : 636));
    return 0;
}
