// host.cpp - the host lists of the users: the transactions that add and
// remove a member (calls 59 and 60), the member test, and the display
// callbacks of the host view.
//
// Runs in the worker inside the request's database transaction (both calls
// lock the database at their first statement).  Adding a member blocks on
// the resolver (a forward lookup of the host and a reverse lookup of its
// first address), and a user exit until its program ends.  Refusals are
// messages in the request's message buffer, found before anything is
// written; a database error takes the fatal-error path.
#include <netdb.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "db.h"
#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "namelimits.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txdisplay.h"
#include "txsteps.h"
#include "txuser.h"

// The most characters of a member's host name as this unit writes it.  A
// member's login is a login of the system on its host, as a user's own
// login is: the name table's login row, in bytes, so that every login a
// user may have is a member whole and none is stored cut.
constexpr size_t MEMBER_HOST_MAX = 127;

// 1 when the user's host list has login at hostName, else 0.
int hostExists(int userId, const char *login, const char *hostName) {
    return dbgHostExists(userId, argText(hostName), argText(login));
}

// A host entry split into the member's login and host.
struct HostEntry {
    std::string login;
    std::string host;
};

// Splits entry at its first ':' or '@' into member login and host; without
// a separator the member login is userLogin and the host the whole entry.
// Refuses text that is no text of the locale (1156) and parts over their
// lengths (214 with the part).  Returns 0 or the message number.
static int splitEntry(const char *entry, const char *userLogin, HostEntry *out, char *msgBuff) {
    int rc = checkLocaleText(entry, msgBuff);
    if (rc != 0) return rc;
    const char *text = argText(entry);
    out->login = argText(userLogin);
    out->host = text;
    char *left = nullptr, *right = nullptr;
    if (text[0] != '\0' && splitName(text, &left, &right) == 0) {
        out->login = argText(left);
        out->host = argText(right);
    }
    free(left);
    free(right);
    if (out->login.size() >= static_cast<size_t>(LOGIN_NAME_LIMIT)) return refuseValue(out->login.c_str(), msgBuff);
    if (characterCount(out->host.c_str()) > MEMBER_HOST_MAX) return refuseValue(out->host.c_str(), msgBuff);
    return 0;
}

// Lower-cases host and cuts it to 127 characters.
static std::string lowerHost(const std::string &host) {
    char name[HOSTS_NAME_SIZE];
    snprintf(name, sizeof name, "%s", host.c_str());
    changeLower(name, sizeof name);
    return name;
}

// The official name of host as the session start will see it: the reverse
// name of the first Internet address of the name, lower case, at most 127
// characters.  Returns 0 with the name in *official, or 1 when either
// lookup fails.
static int officialName(const std::string &host, std::string *official) {
    if (host.empty()) return 1;
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return 1;
    char name[NI_MAXHOST];
    int rc = getnameinfo(found->ai_addr, found->ai_addrlen, name, sizeof name, nullptr, 0, NI_NAMEREQD);
    freeaddrinfo(found);
    if (rc != 0) return 1;
    *official = lowerHost(name);
    return 0;
}

// Adds a member to a user's host list (call 59).
int txHostCreate(const char *login, const char *hostEntry, char *msgBuff) {
    const char *action = "HostCreate";
    status(action, argText(login), argText(hostEntry), nullptr);
    UserConfigRecord user;
    int rc = userGet(login, &user, msgBuff);
    if (rc != 0) return rc;
    if (!actingSuperUser() && user.id != effectiveUser.id) return msgLoad(msgBuff, 105, user.login);
    HostEntry member;
    if ((rc = splitEntry(hostEntry, user.login, &member, msgBuff)) != 0) return rc;
    if ((rc = checkNameCharacters(member.login.c_str(), msgBuff)) != 0) return rc;
    std::string official;
    if (officialName(member.host, &official) != 0) return msgLoad(msgBuff, 107);
    if ((rc = checkNameCharacters(official.c_str(), msgBuff)) != 0) return rc;
    if (hostExists(user.id, member.login.c_str(), official.c_str())) {
        return msgLoad(msgBuff, 100, argText(hostEntry), user.login);
    }
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {login, hostEntry}, msgBuff)) != 0) return rc;
    HostRecord row{};
    row.userId = user.id;
    snprintf(row.name, sizeof row.name, "%s", official.c_str());
    snprintf(row.login, sizeof row.login, "%s", member.login.c_str());
    row.address = 0;
    dbgHostAdd(&row);
    if (int failed = dbCommit()) return failed;
    audit(action, argText(login), row.name, row.login, nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {login, hostEntry}, msgBuff);
    return 0;
}

// Removes a member from a user's host list (call 60).  The host is named
// as the list holds it; no lookup is made.
int txHostDelete(const char *login, const char *hostEntry, char *msgBuff) {
    const char *action = "HostDelete";
    status(action, argText(login), argText(hostEntry), nullptr);
    UserConfigRecord user;
    int rc = userFind(login, &user, msgBuff);
    if (rc != 0) return rc;
    if (!actingSuperUser() && user.id != effectiveUser.id) return msgLoad(msgBuff, 105, user.login);
    HostEntry member;
    if ((rc = splitEntry(hostEntry, user.login, &member, msgBuff)) != 0) return rc;
    std::string host = lowerHost(member.host);
    if (!hostExists(user.id, member.login.c_str(), host.c_str())) {
        return msgLoad(msgBuff, 101, host.c_str(), user.login);
    }
    if (strcmp(user.superUser, "yes") == 0 && !dbgOtherHostsExist(user.id, host.c_str(), member.login.c_str())) {
        if (!dbgOtherSupersExist(user.id)) return msgLoad(msgBuff, 924, argText(hostEntry), user.login);
        if (!dbgOtherSupersWithHostsExist(user.id)) return msgLoad(msgBuff, 925, argText(hostEntry), user.login);
    }
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {login, hostEntry}, msgBuff)) != 0) return rc;
    dbgHostDelete(user.id, host.c_str(), member.login.c_str());
    if (int failed = dbCommit()) return failed;
    audit(action, argText(login), member.login.c_str(), host.c_str(), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {login, hostEntry}, msgBuff);
    return 0;
}

// ---------------------------------------------------------------------------
// Display callbacks of HostView: the member's login and host, the user's
// login, name and area.

// The stanza and raw forms of a HostView row.
int hostViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<HostViewRecord *>(row);
    return displayFields(stream, format, false, {r->login, r->name, r->userLogin, r->userName, r->userArea});
}
// The raw form of a HostView row.
int hostViewRDisplay(void *row, const char *format, FILE *stream) { return hostViewSDisplay(row, format, stream); }
// The table form of a HostView row.
int hostViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<HostViewRecord *>(row);
    return displayFields(stream, format, true, {r->login, r->name, r->userLogin, r->userName, r->userArea});
}
