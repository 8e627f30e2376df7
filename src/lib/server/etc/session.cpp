// session.cpp - the session context of the worker's one connection (see
// session.h).  Runs in the worker; nothing here blocks or fails.
#include "session.h"

#include <cstring>

#include "svlog.h"

UserConfigRecord effectiveUser;
char realUnixLogin[LOGIN_SIZE];
int verboseFlag;
int sessionStarted;
char trackListString[TRACK_LIST_STRING_SIZE];

// Returns the verbose flag of the last session start.
int isVerbose() { return verboseFlag; }

// Clears the session context and the audit identity.
void sessionReset() {
    memset(&effectiveUser, 0, sizeof effectiveUser);
    realUnixLogin[0] = '\0';
    verboseFlag = 0;
    sessionStarted = 0;
    trackListString[0] = '\0';
    auditInit("", "", "");
}
