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

// Serves one call packet; see dispatch.h.
int niService(int length) {
    netState.isFileReport = 0;
    netState.isNetReport = 1;
    int call, version;
    if (pkSvGetCall(length, &call, &version) != 0) return error(msgGet(897, "pkSvGetCall", "niService"));
    if (niFindCall(call) == nullptr) return refuseCall(410, call);
    if (!niAcceptsVersion(call, version) || niCalls[call] == nullptr) return refuseCall(462, call);
    pkSvBeginReply();
    if (pkSvSendAck() != 0) return 1;
    int rc = niCalls[call](version);
    if (pkSvEndReply() != 0) return 1;
    return rc;
}

// Reads one header and serves it; see dispatch.h.
int rqDispatch() {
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
