// userlookup.h - the lookups of users and host-list members by name that the
// transactions use to resolve what the clients send.  Each zero-fills the
// caller's record first; the user lookups load their refusal into the
// message buffer and return its number.
#pragma once

#include "session.h"

// The active user with login: 0; message 154 when no user has that login,
// 151 when the user is deleted.  Reads the USERS columns; the configurable
// values stay empty.
int userGet(const char *login, UserConfigRecord *user, char *msgBuff);

// As userGet, but a deleted user is returned as well (only 154).
int userFind(const char *login, UserConfigRecord *user, char *msgBuff);

// The host-list member of userId with host name and login (all three exact):
// 0 when found, 1 when not.
int hostGet(int userId, const char *hostName, const char *login, HostRecord *host);
