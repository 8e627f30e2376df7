// dispatch.cpp - the request dispatcher of the worker and the handler table.
//
// Runs in the worker process, called again and again by the worker's session
// loop until it returns non-zero.  It blocks on the connection while it waits
// for the next packet header (under the packet layer's watchdog) and then
// runs the stub of a call, which blocks as long as its transaction runs.
// Every refusal is logged through error(); the client learns of it only by
// the N packet, and the session ends.
#include "dispatch.h"

#include "etc.h"
#include "msg.h"
#include "netstate.h"
#include "pksv.h"
#include "xfer.h"

NiHandler niCalls[niNumCalls + 1];

// Installs the stubs by the names of their transactions; see dispatch.h.
int niInstall(const NiStub *stubs, int count) {
    int rc = 0;
    for (int i = 0; i < count; i++) {
        const NiCall *row = stubs[i].transaction ? niFindTransaction(stubs[i].transaction) : nullptr;
        if (row == nullptr) {
            rc = 1;
            continue;
        }
        niCalls[row->call] = stubs[i].handler;
    }
    return rc;
}

// Sends the N packet of a refused call and logs message n with call.
// Returns 1.
static int refuseCall(int n, int call) {
    if (pkSvSendNak() != 0) return 1;
    return error(msgGet(n, call));
}

// Returns 1 when the dispatch serves call in version: a known call with
// its stub, in a version it accepts.
int niServes(int call, int version) {
    return niFindCall(call) != nullptr && niAcceptsVersion(call, version) && niCalls[call] != nullptr;
}

// Serves call in version, its packet read: refuses it (N) or acknowledges
// it (unless acknowledged is set: it was so already) and runs its stub.
// Returns the stub's result or 1.
static int serveCall(int call, int version, int acknowledged) {
    netState.isFileReport = 0;
    netState.isNetReport = 1;
    if (niFindCall(call) == nullptr) return refuseCall(410, call);
    if (!niServes(call, version)) return refuseCall(462, call);
    pkSvBeginReply();
    if (!acknowledged && pkSvSendAck() != 0) return 1;
    int rc = niCalls[call](version);
    if (pkSvEndReply() != 0) return 1;
    return rc;
}

// Serves one call packet; see dispatch.h.
int niService(int length) {
    int call, version;
    if (pkSvGetCall(length, &call, &version) != 0) return error(msgGet(897, "pkSvGetCall", "niService"));
    return serveCall(call, version, 0);
}

// Reads one header and serves it; see dispatch.h.
int rqDispatch() {
    if (netState.answered) {
        netState.answered = 0;
        return serveCall(netState.answeredCall, netState.answeredVersion, 1);
    }
    char type;
    int length;
    if (pkSvGetHeader(&type, &length) != 0) return error(msgGet(897, "pkSvGetHeader", "rqDispatch"));
    switch (type) {
        case PK_CALL:
            return niService(length);
        case PK_PUT:
            if (length != 0) return error(msgGet(809));
            return sv_rqFileFromServer();
        case PK_KILL:
            return 1;
        default:
            return error(msgGet(411));
    }
}
