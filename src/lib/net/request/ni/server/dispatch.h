// dispatch.h - the worker's request dispatch: one packet header from the
// client at a time; a call packet runs the call's request stub, a P packet
// sends the file the last transaction named, a K packet ends the session.
//
// The request stubs plug in by name: the stub layer keeps its own table of
// {transaction name, stub} records and hands it to niInstall once, before the
// first rqDispatch; niInstall puts every stub into the slot of the call that
// runs its transaction (calltable.h).  A call whose slot is still empty is
// refused like a call the server does not serve: N, message 462 in the log,
// and the session ends.
#pragma once

#include "calltable.h"

// A request stub: takes the protocol version of the call packet, reads the
// call's arguments, runs the transaction and sends the reply.  Returns 0 when
// the session goes on, non-zero when it must end.
using NiHandler = int (*)(int version);

// The handler table, indexed by call number; slot 103 stays empty, as does
// the slot of every call whose stub is not installed.
extern NiHandler niCalls[niNumCalls + 1];

// One stub for niInstall: the name of the transaction it runs and the stub.
struct NiStub {
    const char *transaction;
    NiHandler handler;
};

// Puts each of the count stubs into the slot of the call that runs its
// transaction; a NULL handler empties the slot.  Returns 0, or 1 when a name
// is no call's transaction (that stub is left out, the others go in).
int niInstall(const NiStub *stubs, int count);

// Returns 1 when the dispatch serves call in version (a known call with its
// stub, in a version that it accepts), else 0.
int niServes(int call, int version);

// Reads one packet header and serves it (or first the call that netAccept
// read and acknowledged, netState.answered).  Returns 0 to go on serving,
// non-zero to end the session: after K, an unreadable header, a packet type
// other than C, P or K (message 411), a refused or unreadable call, a stub or
// a download that failed.
int rqDispatch();

// Serves one call packet whose payload has length bytes: resets the report
// flags, reads the call number and version, refuses an unknown call (N,
// message 410), a version the call does not accept or a call without a stub
// (N, message 462), acknowledges the call and runs its stub.  The
// acknowledgement and the stub's packets are one reply (pksv.h): they leave
// before the stub reads from the client and when it returns.  Returns the
// stub's result, or 1 when the call was refused or could not be read,
// acknowledged or its reply written.
int niService(int length);
