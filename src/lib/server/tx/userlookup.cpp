// userlookup.cpp - user and host-list lookups by name (see userlookup.h).
//
// Runs in the worker inside the caller's database transaction; reads only.
// A database error takes the layer's fatal-error path and does not return
// here in tavod.
#include "userlookup.h"

#include <cstring>

#include "db.h"
#include "msg.h"
#include "textcheck.h"
#include "txsteps.h"

// Reads the USERS row of login into user, which is cleared first.  Returns
// 0, or 154 after loading it.
static int readUser(const char *login, UserConfigRecord *user, char *msgBuff) {
    memset(user, 0, sizeof *user);
    const char *name = login ? login : "";
    if (name[0] == '\0' || dbgUserGetByLogin(user, name) != 0) {
        memset(user, 0, sizeof *user);
        char shown[TX_SHOWN_SIZE];
        return msgLoad(msgBuff, 154, textEscape(argText(name), shown, sizeof shown));
    }
    return 0;
}

// Reads the active user of login; see userlookup.h.
int userGet(const char *login, UserConfigRecord *user, char *msgBuff) {
    int rc = readUser(login, user, msgBuff);
    if (rc != 0) return rc;
    if (user->dropDate[0] != '\0') {
        memset(user, 0, sizeof *user);
        char shown[TX_SHOWN_SIZE];
        return msgLoad(msgBuff, 151, textEscape(argText(login), shown, sizeof shown));
    }
    return 0;
}

// Reads the user of login, deleted or not; see userlookup.h.
int userFind(const char *login, UserConfigRecord *user, char *msgBuff) { return readUser(login, user, msgBuff); }

// Reads the host-list member; see userlookup.h.
int hostGet(int userId, const char *hostName, const char *login, HostRecord *host) {
    memset(host, 0, sizeof *host);
    return dbgHostGet(host, userId, hostName ? hostName : "", login ? login : "") == 0 ? 0 : 1;
}
