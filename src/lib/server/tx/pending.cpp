// pending.cpp - the transactions that no part of the server serves yet.
//
// Each answers its call with return code 1 and message 329, which names the
// transaction as one that the server could not process; nothing else
// happens (no status line, no user exit, no database access, no audit line
// of its own).  A unit that builds a transaction deletes its definition here;
// its declaration stays in transactions.h.  Runs in the worker; nothing here
// blocks.
#include "msg.h"
#include "transactions.h"

// Loads message 329 naming the transaction txName into msgBuff.  Returns 1.
static int notServed(const char *txName, char *msgBuff) {
    msgLoad(msgBuff, 329, txName);
    return 1;
}

int txLevelExtract(const char *, const char *, const char *, const char *, const char *, int, int, int, int,
                   const char *, const char *, int, char *msgBuff) {
    return notServed("txLevelExtract", msgBuff);
}
int txReleaseExtract(const char *, const char *, const char *, int, int, const char *, int, int, const char *,
                     const char *, int, char *msgBuff) {
    return notServed("txReleaseExtract", msgBuff);
}
int txReleaseLink(const char *, const char *, int, const char *, int, char *msgBuff) {
    return notServed("txReleaseLink", msgBuff);
}
int txTestChangeState(const char *, const char *, const char *, const char *, const char *, char *, char *msgBuff) {
    return notServed("txTestChangeState", msgBuff);
}
int txTestAssign(const char *, const char *, const char *, const char *, const char *, char *, char *msgBuff) {
    return notServed("txTestAssign", msgBuff);
}
int txFixCreate(const char *, const char *, const char *, const char *, char *, char *msgBuff) {
    return notServed("txFixCreate", msgBuff);
}
int txFixDelete(const char *, const char *, const char *, char *, char *msgBuff) {
    return notServed("txFixDelete", msgBuff);
}
int txFixChangeState(const char *, const char *, const char *, const char *, char *, char *msgBuff) {
    return notServed("txFixChangeState", msgBuff);
}
int txFixAssign(const char *, const char *, const char *, const char *, char *, char *msgBuff) {
    return notServed("txFixAssign", msgBuff);
}
int txTrackView(const char *, const char *, int, char *msgBuff) {
    return notServed("txTrackView", msgBuff);
}
int txTrackCheck(const char *, const char *, const char *, char *msgBuff) {
    return notServed("txTrackCheck", msgBuff);
}
int txFileDelete(const char *, const char *, int, int, int, char *msgBuff) {
    return notServed("txFileDelete", msgBuff);
}
int txFileRecreate(const char *, const char *, int, int, int, char *msgBuff) {
    return notServed("txFileRecreate", msgBuff);
}
int txFileUndo(const char *, const char *, int, int, int, char *msgBuff) {
    return notServed("txFileUndo", msgBuff);
}
int txFileView(const char *, const char *, int, char *msgBuff) {
    return notServed("txFileView", msgBuff);
}
int txFileLink(const char *, const char *, const char *, const char *, int, char *msgBuff) {
    return notServed("txFileLink", msgBuff);
}
int txFileRename(const char *, const char *, const char *, int, int, int, char *msgBuff) {
    return notServed("txFileRename", msgBuff);
}
int txFileDestroy(const char *, const char *, char *msgBuff) {
    return notServed("txFileDestroy", msgBuff);
}
int txFileResolve(const char *, const char *, int, char *msgBuff) {
    return notServed("txFileResolve", msgBuff);
}
int txFileModify(const char *, const char *, const char *, const char *, const char *, const char *, char *msgBuff) {
    return notServed("txFileModify", msgBuff);
}
int txFileConfig(int, char *msgBuff) {
    return notServed("txFileConfig", msgBuff);
}
int txFileMigrate(const char *, const char *, const char *, const char *, int, const char *, const char *,
                  char *msgBuff) {
    return notServed("txFileMigrate", msgBuff);
}

