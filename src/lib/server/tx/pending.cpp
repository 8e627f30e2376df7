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

int txReleaseLink(const char *, const char *, int, const char *, int, char *msgBuff) {
    return notServed("txReleaseLink", msgBuff);
}

