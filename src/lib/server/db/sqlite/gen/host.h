// host.h - the record unit of HOSTS (HostRecord): each user's host list,
// the hosts and logins from which the user may act.  Every operation takes
// the host name before the login.
#pragma once

struct HostRecord;

int dbgHostAdd(HostRecord *hostRecord);
int dbgHostDelete(int userId, const char *name, const char *login);
int dbgHostGet(HostRecord *hostRecord, int userId, const char *name, const char *login);
int dbgHostGetForUser(int mode, HostRecord *hostRecord, int userId);
int dbgHostExists(int userId, const char *name, const char *login);
int dbgOtherHostsExist(int userId, const char *name, const char *login);
int dbgHostGetList(int mode, HostRecord *hostRecord, int userId);
int dbgHostModifyId(int userId, int newUserId);
