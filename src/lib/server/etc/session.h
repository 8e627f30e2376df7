// session.h - the session context: what a worker knows about the one client
// connection it serves, from the session start to the end of the connection.
//
// One connection per worker process, and one request at a time, so every
// field is a plain process global without a lock.  The session start
// (txInit) sets the identity; the request frame of the stubs reads it for
// every later call; the transactions read effectiveUser to decide superuser
// rights, ownership and authority.
//
// The rest of the context lives with the layer that owns it:
//   family name, home and uid           passwdName, passwdHome (etc.h), family_uid
//   maintenance mode                    tavoReadOnlyMode (tavod's process state)
//   message and text buffers            msgBuff, textBuff (tavod's process state)
//   current action, last user exit      actionIndex, lastUserExit (exits.h)
//   running child                       gc_pid (exits.h)
//   audit identity                      gRealUserLogin, gEffectiveUserLogin,
//                                       gHostName (svlog.h, set by auditInit)
//   report flags, download file,        netState.isFileReport, isNetReport,
//   transfer directory                  netFileName, tmpDirName (netstate.h)
//   the request's return code           the request frame's own record
#pragma once

#include "dbrecords.h"

constexpr int USER_CONFIG_VALUES = 20;       // configurable fields of users
constexpr int USER_CONFIG_VALUE_SIZE = 172;  // one value: 171 characters and the NUL
constexpr int LOGIN_SIZE = 32;               // a login field: 31 characters and the NUL
constexpr int TRACK_LIST_STRING_SIZE = 2048;  // the track list text of the user exits

// A user as the transactions hold one: the USERS row followed by the users'
// configurable-field values in the order of their field set.
struct UserConfigRecord : UserRecord {
    char configValues[USER_CONFIG_VALUES][USER_CONFIG_VALUE_SIZE];
};

// The acting user of the session.  Set by a successful session start, zero
// (no user) before one and after a refused one.  The session start reads
// the USERS columns only; the configurable values stay empty.
extern UserConfigRecord effectiveUser;

// The client's real login as the session start received it, cut to 31
// characters; empty when the client sent none.  Passed to the user exits
// that the request frame runs.
extern char realUnixLogin[LOGIN_SIZE];

// The verbose flag of the last session start (the clients send 0 or 1).
extern int verboseFlag;

// 1 after a successful session start; 0 before one and after a refused
// one.  Only the session start sets it (sessionMarkStarted); the frame
// serves no other call unless sessionStartedOn holds for the connection.
extern int sessionStarted;

// Work buffer into which the frame writes the session's track list for the
// user exits of the file and link calls (getTrackListString).
extern char trackListString[TRACK_LIST_STRING_SIZE];

// Returns the session's verbose flag as the session start set it.
int isVerbose();

// Marks the session started on the connection fd (the worker's client
// socket): the connection is known by its socket's identity, so a later
// connection on the same descriptor number is not taken for this one.
void sessionMarkStarted(int fd);

// Returns 1 when a session start has succeeded on the connection fd and no
// session start failed since, else 0.
int sessionStartedOn(int fd);

// Forgets everything about the connection: no user, no real login, verbose
// 0, not started, the audit identity empty.  The worker calls it for every
// new connection (a single-process tavod serves one after the other).
void sessionReset();
