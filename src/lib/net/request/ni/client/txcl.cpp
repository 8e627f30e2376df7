// txcl.cpp - the client's request stubs (see txcl.h).
//
// Every stub is one row of clStubs run by clCall: call packet, the
// acknowledgement, the arguments, for a view the streamed text, the return
// code, the out-values and the message text.  The stubs run in the
// command-line client and block on the server's reply; failures are written
// to standard error through error() and come back as 1.
#include "txcl.h"

#include <unistd.h>

#include <cstdio>

#include "clxfer.h"
#include "etc.h"
#include "msg.h"
#include "netcl.h"
#include "pkcl.h"

// Returns the row of the stub named name; a name without a row is refused
// when the stub is compiled.
#define CL_ROW(name)                                                       \
    ([]() -> const ClStub & {                                              \
        static_assert(clFindStub(name) != nullptr, "no row for " name);   \
        return *clFindStub(name);                                          \
    }())

// This host's name for the lost-connection message, "localhost" when it has
// none.
static const char *localHostName() {
    static char name[256];
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') snprintf(name, sizeof name, "localhost");
    name[sizeof name - 1] = '\0';
    return name;
}

// Sends one argument of kind ('S', 'L', 'T', 'F').  An upload that fails
// writes the transfer layer's messages through error().  Returns 0 or 1.
static int sendArg(char kind, const ClValue &value) {
    switch (kind) {
        case 'L':
            return pkClSendLong(value.number);
        case 'T':
            return pkClSendText(value.text) != 0 || pkClSendEndOfText() != 0;
        case 'F':
            msgClient[0] = '\0';
            if (sendFileToServer(value.text) == 0) return 0;
            error(msgClient);
            return 1;
        default:
            return pkClSendString(value.text);
    }
}

// Sends the arguments of row from values in order.  Returns 0 or 1.
static int sendArgs(const ClStub &row, const ClValue *values) {
    for (int i = 0; row.args[i] != '\0'; i++) {
        if (sendArg(row.args[i], values[i]) != 0) return 1;
    }
    return 0;
}

// Reads the reply of row: the view text when the call has one, the return
// code into *rc, the out-values and the message text.  Returns 0 when all
// of it was read, else 1.
static int readReply(const ClStub &row, int *rc, char *const *outs, char *msg) {
    if (row.view && pkClGetText() != 0) return 1;
    if (!row.outFirst && pkClGetLong(rc) != 0) return 1;
    for (int i = 0; i < row.outs; i++) {
        if (pkClGetString(outs[i], static_cast<size_t>(row.outSize)) != 0) return 1;
    }
    if (row.outFirst && pkClGetLong(rc) != 0) return 1;
    return pkClGetTextBuff(msg, MSG_BUFF_SIZE);
}

// Reports the failure of the exchange named name; see txcl.h.
int clExchangeFailed(const char *name) {
    if (pkClConnectionLost()) error(msgGet(330, localHostName()));
    return error(msgGet(329, name));
}

// Runs one call; see txcl.h.  A failure in the middle of the call marks the
// connection out of step; on a connection already out of step nothing is
// sent and the call fails with message 329.  A connection lost anywhere in
// the call (its packet, the acknowledgement, the arguments, the reply) is
// reported as lost (message 330) before the 329 of the call.
int clCall(const ClStub &row, const ClValue *values, char *const *outs, char *msg) {
    msg[0] = '\0';
    for (int i = 0; i < row.outs; i++) outs[i][0] = '\0';
    if (netIsBroken()) return error(msgGet(329, row.name));

    pkClForgetLost();
    if (pkClSendCall(row.call, row.version) != 0) {
        netMarkBroken();
        return clExchangeFailed(row.name);
    }
    int ack = pkClGetAck();
    if (ack != 0) {
        if (ack != -1) netMarkBroken();  // an N packet leaves the stream in step
        // A connection that is gone is not a refusal of the call.
        if (ack != 2) error(msgGet(462));
        return clExchangeFailed(row.name);
    }
    int rc = 1;
    if (sendArgs(row, values) != 0 || readReply(row, &rc, outs, msg) != 0) {
        netMarkBroken();
        return clExchangeFailed(row.name);
    }
    return rc;
}

// Session start: effective login (NULL or empty: act as the real login),
// real login, verbose flag.
int txInit(const char *effectiveLogin, const char *realLogin, int verbose, char *msg) {
    ClValue v[] = {{effectiveLogin, 0}, {realLogin, 0}, {nullptr, verbose}};
    return clCall(CL_ROW("txInit"), v, nullptr, msg);
}

// Adds login to the release's approver list.
int txApproverCreate(const char *login, const char *release, char *msg) {
    ClValue v[] = {{login, 0}, {release, 0}};
    return clCall(CL_ROW("txApproverCreate"), v, nullptr, msg);
}

// Removes login from the release's approver list.
int txApproverDelete(const char *login, const char *release, char *msg) {
    ClValue v[] = {{login, 0}, {release, 0}};
    return clCall(CL_ROW("txApproverDelete"), v, nullptr, msg);
}

// Adds the environment with its tester to the release's environment list.
int txEnvCreate(const char *environment, const char *release, const char *tester, char *msg) {
    ClValue v[] = {{environment, 0}, {release, 0}, {tester, 0}};
    return clCall(CL_ROW("txEnvCreate"), v, nullptr, msg);
}

// Removes the environment from the release's environment list.
int txEnvDelete(const char *environment, const char *release, char *msg) {
    ClValue v[] = {{environment, 0}, {release, 0}};
    return clCall(CL_ROW("txEnvDelete"), v, nullptr, msg);
}

// Gives the release's environment another tester.
int txEnvModify(const char *environment, const char *release, const char *tester, char *msg) {
    ClValue v[] = {{environment, 0}, {release, 0}, {tester, 0}};
    return clCall(CL_ROW("txEnvModify"), v, nullptr, msg);
}

// Creates the track of the defect or feature in the release; the kind word
// into kind.
int txTrackCreate(const char *release, const char *track, const char *target, const char *owner, char *kind,
                  char *msg) {
    ClValue v[] = {{release, 0}, {track, 0}, {target, 0}, {owner, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txTrackCreate"), v, outs, msg);
}

// Gives the track to another owner; the kind word into kind.
int txTrackAssign(const char *release, const char *track, const char *newOwner, char *kind, char *msg) {
    ClValue v[] = {{release, 0}, {track, 0}, {newOwner, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txTrackAssign"), v, outs, msg);
}

// Sets or clears the track's target level; the kind word into kind.
int txTrackModify(const char *release, const char *track, const char *target, char *kind, char *msg) {
    ClValue v[] = {{release, 0}, {track, 0}, {target, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txTrackModify"), v, outs, msg);
}

// Moves the track to the state word; the kind word into kind.
int txTrackChangeState(const char *release, const char *track, const char *state, char *kind, char *msg) {
    ClValue v[] = {{release, 0}, {track, 0}, {state, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txTrackChangeState"), v, outs, msg);
}

// Shows the track in format (0 stanza, 3 long, 4 process) on standard
// output.
int txTrackView(const char *release, const char *track, int format, char *msg) {
    ClValue v[] = {{release, 0}, {track, 0}, {nullptr, format}};
    return clCall(CL_ROW("txTrackView"), v, nullptr, msg);
}

// Lists the couplings and prerequisites of the track against the committed
// level; the list is the next download.
int txTrackCheck(const char *release, const char *track, const char *level, char *msg) {
    ClValue v[] = {{release, 0}, {track, 0}, {level, 0}};
    return clCall(CL_ROW("txTrackCheck"), v, nullptr, msg);
}

// Creates the fix record of the component for the track (owner may be
// empty: the component's owner); the kind word into kind.
int txFixCreate(const char *track, const char *release, const char *component, const char *owner, char *kind,
                char *msg) {
    ClValue v[] = {{track, 0}, {release, 0}, {component, 0}, {owner, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txFixCreate"), v, outs, msg);
}

// Deletes the fix record of the component for the track.
int txFixDelete(const char *track, const char *release, const char *component, char *kind, char *msg) {
    ClValue v[] = {{track, 0}, {release, 0}, {component, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txFixDelete"), v, outs, msg);
}

// Makes the fix record "active" or "complete".
int txFixChangeState(const char *track, const char *release, const char *component, const char *state, char *kind,
                     char *msg) {
    ClValue v[] = {{track, 0}, {release, 0}, {component, 0}, {state, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txFixChangeState"), v, outs, msg);
}

// Gives the fix record to another owner.
int txFixAssign(const char *track, const char *release, const char *component, const char *newOwner, char *kind,
                char *msg) {
    ClValue v[] = {{track, 0}, {release, 0}, {component, 0}, {newOwner, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txFixAssign"), v, outs, msg);
}

// Makes the track a member of the level; the track's kind word into kind.
int txMemberCreate(const char *level, const char *release, const char *track, char *kind, char *msg) {
    ClValue v[] = {{level, 0}, {release, 0}, {track, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txMemberCreate"), v, outs, msg);
}

// Removes the track from the level; the track's kind word into kind.
int txMemberDelete(const char *level, const char *release, const char *track, char *kind, char *msg) {
    ClValue v[] = {{level, 0}, {release, 0}, {track, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txMemberDelete"), v, outs, msg);
}

// Creates the approval record of the approver for the track.
int txApprovalCreate(const char *release, const char *track, const char *approver, char *msg) {
    ClValue v[] = {{release, 0}, {track, 0}, {approver, 0}};
    return clCall(CL_ROW("txApprovalCreate"), v, nullptr, msg);
}

// Deletes the approval record of the approver for the track.
int txApprovalDelete(const char *release, const char *track, const char *approver, char *msg) {
    ClValue v[] = {{release, 0}, {track, 0}, {approver, 0}};
    return clCall(CL_ROW("txApprovalDelete"), v, nullptr, msg);
}

// Gives the approval record of the approver to the new approver.
int txApprovalAssign(const char *release, const char *track, const char *approver, const char *newApprover,
                     char *msg) {
    ClValue v[] = {{release, 0}, {track, 0}, {approver, 0}, {newApprover, 0}};
    return clCall(CL_ROW("txApprovalAssign"), v, nullptr, msg);
}

// Records the approver's verdict ("accept", "reject" or "abstain").
int txApprovalChangeState(const char *release, const char *track, const char *approver, const char *state,
                          char *msg) {
    ClValue v[] = {{release, 0}, {track, 0}, {approver, 0}, {state, 0}};
    return clCall(CL_ROW("txApprovalChangeState"), v, nullptr, msg);
}

// Records the tester's verdict; the track's kind word into kind.
int txTestChangeState(const char *track, const char *tester, const char *release, const char *environment,
                      const char *state, char *kind, char *msg) {
    ClValue v[] = {{track, 0}, {tester, 0}, {release, 0}, {environment, 0}, {state, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txTestChangeState"), v, outs, msg);
}

// Gives the tester's test record to the new tester; the kind word into kind.
int txTestAssign(const char *track, const char *tester, const char *newTester, const char *release,
                 const char *environment, char *kind, char *msg) {
    ClValue v[] = {{track, 0}, {tester, 0}, {newTester, 0}, {release, 0}, {environment, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txTestAssign"), v, outs, msg);
}

// Puts the track into the connection's track list at index (0 empties the
// list first).
int txFileTrackAdd(int index, const char *release, const char *track, char *msg) {
    ClValue v[] = {{nullptr, index}, {release, 0}, {track, 0}};
    return clCall(CL_ROW("txFileTrackAdd"), v, nullptr, msg);
}

// Couples two tracks; their kind words into primaryKind and secondaryKind.
int txLinkageCreate(const char *release, const char *primary, const char *secondary, char *primaryKind,
                    char *secondaryKind, char *msg) {
    ClValue v[] = {{release, 0}, {primary, 0}, {secondary, 0}};
    char *outs[] = {primaryKind, secondaryKind};
    return clCall(CL_ROW("txLinkageCreate"), v, outs, msg);
}

// Takes the track out of its linkage group; its kind word into kind.
int txLinkageDelete(const char *release, const char *track, char *kind, char *msg) {
    ClValue v[] = {{release, 0}, {track, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txLinkageDelete"), v, outs, msg);
}

// Creates a release under the component with the process.
int txReleaseCreate(const char *name, const char *component, const char *process, const char *environment,
                    const char *tester, const char *approver, const char *description, const char *owner,
                    char *msg) {
    ClValue v[] = {{name, 0},   {component, 0}, {process, 0},     {environment, 0},
                   {tester, 0}, {approver, 0},  {description, 0}, {owner, 0}};
    return clCall(CL_ROW("txReleaseCreate"), v, nullptr, msg);
}

// Marks the release deleted.
int txReleaseDelete(const char *name, char *msg) {
    ClValue v[] = {{name, 0}};
    return clCall(CL_ROW("txReleaseDelete"), v, nullptr, msg);
}

// Brings a deleted release back.
int txReleaseRecreate(const char *name, const char *environment, const char *tester, const char *approver,
                      char *msg) {
    ClValue v[] = {{name, 0}, {environment, 0}, {tester, 0}, {approver, 0}};
    return clCall(CL_ROW("txReleaseRecreate"), v, nullptr, msg);
}

// Changes the release's name, component, description, process or owner.
int txReleaseModify(const char *name, const char *newName, const char *component, const char *description,
                    const char *process, const char *environment, const char *tester, const char *approver,
                    const char *owner, char *msg) {
    ClValue v[] = {{name, 0},        {newName, 0}, {component, 0}, {description, 0}, {process, 0},
                   {environment, 0}, {tester, 0},  {approver, 0},  {owner, 0}};
    return clCall(CL_ROW("txReleaseModify"), v, nullptr, msg);
}

// Shows the release (view kind 0, or 4 with its process); the view's text
// goes to standard output as it arrives.
int txReleaseView(const char *name, int viewKind, char *msg) {
    ClValue v[] = {{name, 0}, {nullptr, viewKind}};
    return clCall(CL_ROW("txReleaseView"), v, nullptr, msg);
}

// Extracts the level's files below root on node (protocol version 2209).
int txLevelExtract(const char *level, const char *release, const char *root, const char *node, const char *spare,
                   int nokeys, int full, int fileMode, int dirMode, const char *uid, const char *gid, int crlf,
                   char *msg) {
    ClValue v[] = {{level, 0},          {release, 0},       {root, 0},          {node, 0},
                   {spare, 0},          {nullptr, nokeys},  {nullptr, full},    {nullptr, fileMode},
                   {nullptr, dirMode},  {uid, 0},           {gid, 0},           {nullptr, crlf}};
    return clCall(CL_ROW("txLevelExtract"), v, nullptr, msg);
}

// Extracts the release's files below root on node (protocol version 2209).
int txReleaseExtract(const char *name, const char *root, const char *node, int nokeys, int committed,
                     const char *date, int fileMode, int dirMode, const char *uid, const char *gid, int crlf,
                     char *msg) {
    ClValue v[] = {{name, 0},          {root, 0},          {node, 0},    {nullptr, nokeys},
                   {nullptr, committed}, {date, 0},        {nullptr, fileMode}, {nullptr, dirMode},
                   {uid, 0},           {gid, 0},           {nullptr, crlf}};
    return clCall(CL_ROW("txReleaseExtract"), v, nullptr, msg);
}

// Links the release's files into the target release, with the numTracks
// tracks sent before by txFileTrackAdd.
int txReleaseLink(const char *name, const char *target, int committed, const char *date, int numTracks,
                  char *msg) {
    ClValue v[] = {{name, 0}, {target, 0}, {nullptr, committed}, {date, 0}, {nullptr, numTracks}};
    return clCall(CL_ROW("txReleaseLink"), v, nullptr, msg);
}

// Opens a defect; its name into newName (CL_NAME_SIZE bytes).  The wire
// order puts the name asked for last.
int txDefectOpen(const char *component, const char *prefix, const char *severity, const char *reference,
                 const char *environment, const char *remarks, const char *level, const char *abstract,
                 const char *release, const char *fieldFlags, const char *fieldValues, const char *name,
                 char *newName, char *msg) {
    ClValue v[] = {{component, 0}, {prefix, 0},   {severity, 0}, {reference, 0},  {environment, 0},   {remarks, 0},
                   {level, 0},     {abstract, 0}, {release, 0},  {fieldFlags, 0}, {fieldValues, 0}, {name, 0}};
    char *outs[] = {newName};
    return clCall(CL_ROW("txDefectOpen"), v, outs, msg);
}

// Describes the configurable fields of defects (one line each with raw).
int txDefectConfig(int raw, char *msg) {
    ClValue v[] = {{nullptr, raw}};
    return clCall(CL_ROW("txDefectConfig"), v, nullptr, msg);
}

// Changes the fields of a defect.
int txDefectModify(const char *name, const char *newName, const char *severity, const char *environment,
                   const char *prefix, const char *reference, const char *level, const char *abstract,
                   const char *originator, const char *answer, const char *remarks, const char *release,
                   const char *fieldFlags, const char *fieldValues, char *msg) {
    ClValue v[] = {{name, 0},     {newName, 0},    {severity, 0}, {environment, 0}, {prefix, 0},
                   {reference, 0}, {level, 0},     {abstract, 0}, {originator, 0},  {answer, 0},
                   {remarks, 0},  {release, 0},    {fieldFlags, 0}, {fieldValues, 0}};
    return clCall(CL_ROW("txDefectModify"), v, nullptr, msg);
}

// Shows a defect (view kind 0 stanza, 3 long, 4 process information).
int txDefectView(const char *name, int viewKind, char *msg) {
    ClValue v[] = {{name, 0}, {nullptr, viewKind}};
    return clCall(CL_ROW("txDefectView"), v, nullptr, msg);
}

// Adds a comment to a defect.
int txDefectComment(const char *name, const char *remarks, char *msg) {
    ClValue v[] = {{name, 0}, {remarks, 0}};
    return clCall(CL_ROW("txDefectComment"), v, nullptr, msg);
}

// Gives a defect a new component, a new owner or both.
int txDefectAssign(const char *name, const char *component, const char *owner, const char *remarks, char *msg) {
    ClValue v[] = {{name, 0}, {component, 0}, {owner, 0}, {remarks, 0}};
    return clCall(CL_ROW("txDefectAssign"), v, nullptr, msg);
}

// Moves a defect to the state of the word; the remarks are a text.
int txDefectChangeState(const char *name, const char *state, const char *duplicateOf, const char *answer,
                        const char *remarks, char *msg) {
    ClValue v[] = {{name, 0}, {state, 0}, {duplicateOf, 0}, {answer, 0}, {remarks, 0}};
    return clCall(CL_ROW("txDefectChangeState"), v, nullptr, msg);
}

// Moves a feature to the state of the word.
int txFeatureChangeState(const char *name, const char *state, const char *duplicateOf, const char *remarks,
                         char *msg) {
    ClValue v[] = {{name, 0}, {state, 0}, {duplicateOf, 0}, {remarks, 0}};
    return clCall(CL_ROW("txFeatureChangeState"), v, nullptr, msg);
}

// Asks a component to size a defect or feature in a release.
int txSizeCreate(const char *name, const char *component, const char *release, char *msg) {
    ClValue v[] = {{name, 0}, {component, 0}, {release, 0}};
    return clCall(CL_ROW("txSizeCreate"), v, nullptr, msg);
}

// Removes a sizing record.
int txSizeDelete(const char *name, const char *component, const char *release, char *msg) {
    ClValue v[] = {{name, 0}, {component, 0}, {release, 0}};
    return clCall(CL_ROW("txSizeDelete"), v, nullptr, msg);
}

// Gives a sizing record to another owner.
int txSizeAssign(const char *name, const char *component, const char *release, const char *newOwner, char *msg) {
    ClValue v[] = {{name, 0}, {component, 0}, {release, 0}, {newOwner, 0}};
    return clCall(CL_ROW("txSizeAssign"), v, nullptr, msg);
}

// Accepts a sizing record with its sizing text.
int txSizeAccept(const char *name, const char *component, const char *release, const char *sizing, char *msg) {
    ClValue v[] = {{name, 0}, {component, 0}, {release, 0}, {sizing, 0}};
    return clCall(CL_ROW("txSizeAccept"), v, nullptr, msg);
}

// Rejects a sizing record.
int txSizeReject(const char *name, const char *component, const char *release, char *msg) {
    ClValue v[] = {{name, 0}, {component, 0}, {release, 0}};
    return clCall(CL_ROW("txSizeReject"), v, nullptr, msg);
}

// Hands a verification record to another user; the kind word into kind.
int txVerifyAssign(const char *name, const char *verifier, const char *newVerifier, char *kind, char *msg) {
    ClValue v[] = {{name, 0}, {verifier, 0}, {newVerifier, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txVerifyAssign"), v, outs, msg);
}

// Marks a verification record; the kind word into kind.
int txVerifyChangeState(const char *name, const char *verifier, const char *state, char *kind, char *msg) {
    ClValue v[] = {{name, 0}, {verifier, 0}, {state, 0}};
    char *outs[] = {kind};
    return clCall(CL_ROW("txVerifyChangeState"), v, outs, msg);
}

// Opens a feature; its name into newName (CL_NAME_SIZE bytes).
int txFeatureOpen(const char *component, const char *prefix, const char *reference, const char *remarks,
                  const char *abstract, const char *fieldFlags, const char *fieldValues, const char *name,
                  char *newName, char *msg) {
    ClValue v[] = {{component, 0}, {prefix, 0},     {reference, 0},   {remarks, 0},
                   {abstract, 0},  {fieldFlags, 0}, {fieldValues, 0}, {name, 0}};
    char *outs[] = {newName};
    return clCall(CL_ROW("txFeatureOpen"), v, outs, msg);
}

// Describes the configurable fields of features.
int txFeatureConfig(int raw, char *msg) {
    ClValue v[] = {{nullptr, raw}};
    return clCall(CL_ROW("txFeatureConfig"), v, nullptr, msg);
}

// Changes the fields of a feature.
int txFeatureModify(const char *name, const char *newName, const char *prefix, const char *reference,
                    const char *abstract, const char *originator, const char *remarks, const char *fieldFlags,
                    const char *fieldValues, char *msg) {
    ClValue v[] = {{name, 0},       {newName, 0}, {prefix, 0},     {reference, 0},  {abstract, 0},
                   {originator, 0}, {remarks, 0}, {fieldFlags, 0}, {fieldValues, 0}};
    return clCall(CL_ROW("txFeatureModify"), v, nullptr, msg);
}

// Shows a feature (view kind 0, 3 or 4).
int txFeatureView(const char *name, int viewKind, char *msg) {
    ClValue v[] = {{name, 0}, {nullptr, viewKind}};
    return clCall(CL_ROW("txFeatureView"), v, nullptr, msg);
}

// Adds a note to a feature.
int txFeatureComment(const char *name, const char *remarks, char *msg) {
    ClValue v[] = {{name, 0}, {remarks, 0}};
    return clCall(CL_ROW("txFeatureComment"), v, nullptr, msg);
}

// Gives a feature a new component, a new owner or both.
int txFeatureAssign(const char *name, const char *component, const char *owner, const char *remarks, char *msg) {
    ClValue v[] = {{name, 0}, {component, 0}, {owner, 0}, {remarks, 0}};
    return clCall(CL_ROW("txFeatureAssign"), v, nullptr, msg);
}

// Adds a granted access list entry: login's authority group on component.
int txAccessCreate(const char *login, const char *component, const char *authority, char *msg) {
    ClValue v[] = {{login, 0}, {component, 0}, {authority, 0}};
    return clCall(CL_ROW("txAccessCreate"), v, nullptr, msg);
}

// Removes an access list entry.
int txAccessDelete(const char *login, const char *component, const char *authority, char *msg) {
    ClValue v[] = {{login, 0}, {component, 0}, {authority, 0}};
    return clCall(CL_ROW("txAccessDelete"), v, nullptr, msg);
}

// Adds a restricted access list entry.
int txAccessRestrict(const char *login, const char *component, const char *authority, char *msg) {
    ClValue v[] = {{login, 0}, {component, 0}, {authority, 0}};
    return clCall(CL_ROW("txAccessRestrict"), v, nullptr, msg);
}

// Creates a user with its configurable fields (fixed flags and field
// arguments as blank-separated words).
int txUserCreate(const char *login, const char *name, const char *area, const char *address, const char *superUser,
                 const char *fieldFlags, const char *fieldValues, char *msg) {
    ClValue v[] = {{login, 0},    {name, 0},       {area, 0},        {address, 0},
                   {superUser, 0}, {fieldFlags, 0}, {fieldValues, 0}};
    return clCall(CL_ROW("txUserCreate"), v, nullptr, msg);
}

// Describes the users' configurable fields (raw: one line per field) to
// standard output.
int txUserConfig(int raw, char *msg) {
    ClValue v[] = {{nullptr, raw}};
    return clCall(CL_ROW("txUserConfig"), v, nullptr, msg);
}

// Marks the user deleted.
int txUserDelete(const char *login, char *msg) {
    ClValue v[] = {{login, 0}};
    return clCall(CL_ROW("txUserDelete"), v, nullptr, msg);
}

// Changes the user's login, name, area, address, superuser word or
// configurable fields.
int txUserModify(const char *login, const char *newLogin, const char *name, const char *area, const char *address,
                 const char *superUser, const char *fieldFlags, const char *fieldValues, char *msg) {
    ClValue v[] = {{login, 0},   {newLogin, 0},  {name, 0},       {area, 0},
                   {address, 0}, {superUser, 0}, {fieldFlags, 0}, {fieldValues, 0}};
    return clCall(CL_ROW("txUserModify"), v, nullptr, msg);
}

// Brings a deleted user back.
int txUserRecreate(const char *login, char *msg) {
    ClValue v[] = {{login, 0}};
    return clCall(CL_ROW("txUserRecreate"), v, nullptr, msg);
}

// Shows the user (view kind 0, or 3 for the long form) to standard output.
int txUserView(const char *login, int viewKind, char *msg) {
    ClValue v[] = {{login, 0}, {nullptr, viewKind}};
    return clCall(CL_ROW("txUserView"), v, nullptr, msg);
}

// Adds the member hostEntry (login@host) to the host list of login (the
// acting user's when login is NULL).
int txHostCreate(const char *login, const char *hostEntry, char *msg) {
    ClValue v[] = {{login, 0}, {hostEntry, 0}};
    return clCall(CL_ROW("txHostCreate"), v, nullptr, msg);
}

// Removes the member hostEntry from the host list of login.
int txHostDelete(const char *login, const char *hostEntry, char *msg) {
    ClValue v[] = {{login, 0}, {hostEntry, 0}};
    return clCall(CL_ROW("txHostDelete"), v, nullptr, msg);
}

// Creates a component under parent.
int txCompCreate(const char *component, const char *parent, const char *owner, const char *process,
                 const char *description, char *msg) {
    ClValue v[] = {{component, 0}, {parent, 0}, {owner, 0}, {process, 0}, {description, 0}};
    return clCall(CL_ROW("txCompCreate"), v, nullptr, msg);
}

// Marks the component deleted.
int txCompDelete(const char *component, char *msg) {
    ClValue v[] = {{component, 0}};
    return clCall(CL_ROW("txCompDelete"), v, nullptr, msg);
}

// Changes the component's name, owner, description or process.
int txCompModify(const char *component, const char *newName, const char *owner, const char *description,
                 const char *process, char *msg) {
    ClValue v[] = {{component, 0}, {newName, 0}, {owner, 0}, {description, 0}, {process, 0}};
    return clCall(CL_ROW("txCompModify"), v, nullptr, msg);
}

// Brings a deleted component back under parent.
int txCompRecreate(const char *component, const char *parent, char *msg) {
    ClValue v[] = {{component, 0}, {parent, 0}};
    return clCall(CL_ROW("txCompRecreate"), v, nullptr, msg);
}

// Shows the component (view kind 0, 3 long, 4 process) to standard output.
int txCompView(const char *component, int viewKind, char *msg) {
    ClValue v[] = {{component, 0}, {nullptr, viewKind}};
    return clCall(CL_ROW("txCompView"), v, nullptr, msg);
}

// Links the component under a further parent.
int txCompLink(const char *component, const char *parent, char *msg) {
    ClValue v[] = {{component, 0}, {parent, 0}};
    return clCall(CL_ROW("txCompLink"), v, nullptr, msg);
}

// Takes the component from under parent.
int txCompUnlink(const char *component, const char *parent, char *msg) {
    ClValue v[] = {{component, 0}, {parent, 0}};
    return clCall(CL_ROW("txCompUnlink"), v, nullptr, msg);
}

// Runs the report of view with the where clause in form, to standard output.
int txReport(const char *view, const char *where, int form, char *msg) {
    ClValue v[] = {{view, 0}, {where, 0}, {nullptr, form}};
    return clCall(CL_ROW("txReport"), v, nullptr, msg);
}

// Lists the reportable names to standard output.
int txReportHelp(char *msg) { return clCall(CL_ROW("txReportHelp"), nullptr, nullptr, msg); }

// Tests the server: its answer text comes back in msg.
int txReportTest(char *msg) { return clCall(CL_ROW("txReportTest"), nullptr, nullptr, msg); }

// Creates the file path of the release from the local file upload.
int txFileAdd(const char *path, const char *upload, const char *release, const char *component, int binary,
              const char *remarks, int trackCount, int special, const char *fileMode, char *msg) {
    ClValue v[] = {{path, 0},    {upload, 0},         {release, 0},        {component, 0}, {nullptr, binary},
                   {remarks, 0}, {nullptr, trackCount}, {nullptr, special}, {fileMode, 0}};
    return clCall(CL_ROW("txFileAdd"), v, nullptr, msg);
}

// Extracts the file (the current version, or version); the copy is the next
// download.
int txFileExtract(const char *path, const char *release, int noKeywords, const char *version, char *fileMode,
                  char *msg) {
    ClValue v[] = {{path, 0}, {release, 0}, {nullptr, noKeywords}, {version, 0}};
    char *outs[] = {fileMode};
    return clCall(CL_ROW("txFileExtract"), v, outs, msg);
}

// Checks out (or only locks) the file; the copy of a check-out is the next
// download.
int txFileCheckOut(const char *path, const char *release, int force, int lockOnly, char *fileMode, char *msg) {
    ClValue v[] = {{path, 0}, {release, 0}, {nullptr, force}, {nullptr, lockOnly}};
    char *outs[] = {fileMode};
    return clCall(CL_ROW("txFileCheckOut"), v, outs, msg);
}

// Checks in the local file upload as the file's next version.
int txFileCheckIn(const char *path, const char *upload, const char *release, int force, const char *remarks,
                  int trackCount, int common, int special, char *msg) {
    ClValue v[] = {{path, 0},    {upload, 0},          {release, 0},       {nullptr, force},
                   {remarks, 0}, {nullptr, trackCount}, {nullptr, common}, {nullptr, special}};
    return clCall(CL_ROW("txFileCheckIn"), v, nullptr, msg);
}

// Ends the check-out of the file without a new version.
int txFileUnlock(const char *path, const char *release, char *msg) {
    ClValue v[] = {{path, 0}, {release, 0}};
    return clCall(CL_ROW("txFileUnlock"), v, nullptr, msg);
}

// Marks the file deleted in the release.
int txFileDelete(const char *path, const char *release, int force, int trackCount, int common, char *msg) {
    ClValue v[] = {{path, 0}, {release, 0}, {nullptr, force}, {nullptr, trackCount}, {nullptr, common}};
    return clCall(CL_ROW("txFileDelete"), v, nullptr, msg);
}

// Brings a deleted file back.
int txFileRecreate(const char *path, const char *release, int force, int trackCount, int common, char *msg) {
    ClValue v[] = {{path, 0}, {release, 0}, {nullptr, force}, {nullptr, trackCount}, {nullptr, common}};
    return clCall(CL_ROW("txFileRecreate"), v, nullptr, msg);
}

// Takes back the file's last uncommitted action.
int txFileUndo(const char *path, const char *release, int force, int trackCount, int common, char *msg) {
    ClValue v[] = {{path, 0}, {release, 0}, {nullptr, force}, {nullptr, trackCount}, {nullptr, common}};
    return clCall(CL_ROW("txFileUndo"), v, nullptr, msg);
}

// Gives the file a new path name.
int txFileRename(const char *path, const char *release, const char *newPath, int force, int trackCount, int common,
                 char *msg) {
    ClValue v[] = {{path, 0},          {release, 0},           {newPath, 0},
                   {nullptr, force}, {nullptr, trackCount}, {nullptr, common}};
    return clCall(CL_ROW("txFileRename"), v, nullptr, msg);
}

// Removes the file's row for good.
int txFileDestroy(const char *path, const char *release, char *msg) {
    ClValue v[] = {{path, 0}, {release, 0}};
    return clCall(CL_ROW("txFileDestroy"), v, nullptr, msg);
}

// Shows the file; the view text goes to standard output.
int txFileView(const char *path, const char *release, int viewForm, char *msg) {
    ClValue v[] = {{path, 0}, {release, 0}, {nullptr, viewForm}};
    return clCall(CL_ROW("txFileView"), v, nullptr, msg);
}

// Describes the configurable fields of files (one line each with raw).
int txFileConfig(int raw, char *msg) {
    ClValue v[] = {{nullptr, raw}};
    return clCall(CL_ROW("txFileConfig"), v, nullptr, msg);
}

// Links a version of the file into the target release.
int txFileLink(const char *path, const char *release, const char *targetRelease, const char *version,
               int trackCount, char *msg) {
    ClValue v[] = {{path, 0}, {release, 0}, {targetRelease, 0}, {version, 0}, {nullptr, trackCount}};
    return clCall(CL_ROW("txFileLink"), v, nullptr, msg);
}

// Lists the path names of a base name in the reply text.
int txFileResolve(const char *baseName, const char *release, int quiet, char *msg) {
    ClValue v[] = {{baseName, 0}, {release, 0}, {nullptr, quiet}};
    return clCall(CL_ROW("txFileResolve"), v, nullptr, msg);
}

// Changes the file's component, mode or configurable values.
int txFileModify(const char *path, const char *release, const char *component, const char *fileMode,
                 const char *fieldFlags, const char *fieldValues, char *msg) {
    ClValue v[] = {{path, 0}, {release, 0}, {component, 0}, {fileMode, 0}, {fieldFlags, 0}, {fieldValues, 0}};
    return clCall(CL_ROW("txFileModify"), v, nullptr, msg);
}

// Brings the local SCCS archive upload into the release as the file path.
int txFileMigrate(const char *path, const char *upload, const char *release, const char *component, int trackCount,
                  const char *sid, const char *fileMode, char *msg) {
    ClValue v[] = {{path, 0},      {upload, 0},          {release, 0}, {component, 0},
                   {nullptr, trackCount}, {sid, 0},      {fileMode, 0}};
    return clCall(CL_ROW("txFileMigrate"), v, nullptr, msg);
}

// Subscribes the user to the interest group on the component.
int txNotifyCreate(const char *login, const char *component, const char *interest, char *msg) {
    ClValue v[] = {{login, 0}, {component, 0}, {interest, 0}};
    return clCall(CL_ROW("txNotifyCreate"), v, nullptr, msg);
}

// Removes the user's member of the interest group on the component.
int txNotifyDelete(const char *login, const char *component, const char *interest, char *msg) {
    ClValue v[] = {{login, 0}, {component, 0}, {interest, 0}};
    return clCall(CL_ROW("txNotifyDelete"), v, nullptr, msg);
}

// Creates the level of the release with the type (empty: the default).
int txLevelCreate(const char *level, const char *release, const char *type, char *msg) {
    ClValue v[] = {{level, 0}, {release, 0}, {type, 0}};
    return clCall(CL_ROW("txLevelCreate"), v, nullptr, msg);
}

// Deletes the level of the release.
int txLevelDelete(const char *level, const char *release, char *msg) {
    ClValue v[] = {{level, 0}, {release, 0}};
    return clCall(CL_ROW("txLevelDelete"), v, nullptr, msg);
}

// Gives the level to the owner of login.
int txLevelAssign(const char *level, const char *release, const char *owner, char *msg) {
    ClValue v[] = {{level, 0}, {release, 0}, {owner, 0}};
    return clCall(CL_ROW("txLevelAssign"), v, nullptr, msg);
}

// Renames the level or changes its type (either may be empty).
int txLevelModify(const char *level, const char *newName, const char *release, const char *type, char *msg) {
    ClValue v[] = {{level, 0}, {newName, 0}, {release, 0}, {type, 0}};
    return clCall(CL_ROW("txLevelModify"), v, nullptr, msg);
}

// Shows the level in format (0 short, 3 long with its members) on standard
// output.
int txLevelView(const char *level, const char *release, int format, char *msg) {
    ClValue v[] = {{level, 0}, {release, 0}, {nullptr, format}};
    return clCall(CL_ROW("txLevelView"), v, nullptr, msg);
}

// Checks the level for missing couplings and prerequisites (longCheck 0:
// the short check); the report is the next download.
int txLevelCheck(const char *level, const char *release, int longCheck, char *msg) {
    ClValue v[] = {{level, 0}, {release, 0}, {nullptr, longCheck}};
    return clCall(CL_ROW("txLevelCheck"), v, nullptr, msg);
}

// Commits the level.
int txLevelCommit(const char *level, const char *release, char *msg) {
    ClValue v[] = {{level, 0}, {release, 0}};
    return clCall(CL_ROW("txLevelCommit"), v, nullptr, msg);
}

// Moves the committed level to complete.
int txLevelComplete(const char *level, const char *release, char *msg) {
    ClValue v[] = {{level, 0}, {release, 0}};
    return clCall(CL_ROW("txLevelComplete"), v, nullptr, msg);
}
