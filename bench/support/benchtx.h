// benchtx.h - what the benchmarks of the transactions share: a scratch
// family whose database this process is logged into as a worker would be,
// the acting user, the end of each transaction as the request frame ends it,
// and the emptying of the notification queue that the transactions fill.
#pragma once

#include <string>

#include "msg.h"

// The scratch family of the run.  benchTxFamily sets every field.
struct BenchTx {
    std::string dir, home;     // the scratch directory and the family's home in it
    const char *family;        // the family's name
    char msg[MSG_BUFF_SIZE];   // the request's message buffer
};
extern BenchTx benchTx;

// Makes the family named family (benchFamily), sets its home as the login's
// home, turns the views' text off (made in full when views, sent nowhere)
// and acts as the family's superuser.  Returns 0, or 1.
int benchTxFamily(const char *family, bool views);

// Ends a transaction as the request frame does: a refusal rolls back, names
// what was refused on standard error and ends the program with status 1;
// success commits and empties the message buffer.
void benchTxOk(int rc, const char *what);

// Makes login the acting user of the session; ends the program when there
// is no such user.
void benchActAs(const char *login);

// Removes the queued notifications (they would pile up in the queue).
void benchEmptyQueue();
