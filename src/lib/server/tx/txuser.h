// txuser.h - the user lookups of the transactions beside userGet and
// userFind (userlookup.h), and the host-list test.
#pragma once

#include "userlookup.h"

// The user of login, deleted or not (as userFind): 0, or 154.
int userViewGet(const char *login, UserConfigRecord *user, char *msgBuff);

// 1 when a user with that login exists or existed, else 0.
int userExists(const char *login);

// 1 when the host list of user userId has the member (login at hostName),
// else 0.
int hostExists(int userId, const char *login, const char *hostName);
