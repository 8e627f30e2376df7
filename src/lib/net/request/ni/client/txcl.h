// txcl.h - the client's request stubs: the client half of each wire call
// that the command-line clients make.
//
// A stub bears the name of its transaction.  It sends the call packet,
// waits for the acknowledgement, sends the arguments in the call's fixed
// order (S: a string packet, an absent string sent empty; L: a long packet),
// reads a view's streamed text to standard output when the call has one,
// then the return code, the out-values (kind words, into the caller's
// PKCL_KIND_SIZE-byte buffers) and the message text into msg, the command's
// MSG_BUFF_SIZE-byte message buffer (emptied first).  It returns the
// server's return code, or 1 when the call failed; a failure writes message
// 462 (the call was not acknowledged) or 330 (no answer came: the connection
// is lost) and 329 naming the stub to standard error through error().
//
// A call that fails in the middle (a packet not written, a reply not read
// whole) leaves the stream out of step: the stub marks the connection
// (netMarkBroken) and every later stub fails at once with message 329,
// without touching the connection.  A call refused with an N packet leaves
// the stream in step.
//
// The table clStubs is the shape of every call, read by the stubs and by the
// tests; its call numbers are those of the shared call table (calltable.h).
#pragma once

#include <string_view>

#include "calltable.h"
#include "pkcl.h"

constexpr int CL_NAME_SIZE = 32;  // the out-value of an opening: a defect's or feature's name

// One call as the client makes it.
struct ClStub {
    const char *name;  // the transaction's name, e.g. "txInit"
    int call;          // the call number
    int version;       // the protocol version the client sends
    const char *args;  // one letter per argument after the ack: 'S' string, 'L' long,
                       // 'T' text (T packets and Z), 'F' a local file uploaded
    int outs;          // kind words (or a file mode) read back after the return code
    bool view;         // a streamed view text comes before the return code
    int outSize = PKCL_KIND_SIZE;  // the bytes of each out-value buffer
    bool outFirst = false;         // the out-values come before the return code
};

inline constexpr ClStub clStubs[] = {
    {"txInit", 14, PROTOCOL_2100, "SSL", 0, false},
    {"txApproverCreate", 2, PROTOCOL_2100, "SS", 0, false},
    {"txApproverDelete", 3, PROTOCOL_2100, "SS", 0, false},
    {"txEnvCreate", 15, PROTOCOL_2100, "SSS", 0, false},
    {"txEnvDelete", 16, PROTOCOL_2100, "SS", 0, false},
    {"txEnvModify", 17, PROTOCOL_2100, "SSS", 0, false},
    {"txTrackCreate", 36, PROTOCOL_2100, "SSSS", 1, false},
    {"txTrackAssign", 37, PROTOCOL_2100, "SSS", 1, false},
    {"txTrackModify", 39, PROTOCOL_2100, "SSS", 1, false},
    {"txMemberCreate", 12, PROTOCOL_2100, "SSS", 1, false},
    {"txMemberDelete", 13, PROTOCOL_2100, "SSS", 1, false},
    {"txApprovalCreate", 41, PROTOCOL_2100, "SSS", 0, false},
    {"txApprovalDelete", 42, PROTOCOL_2100, "SSS", 0, false},
    {"txApprovalAssign", 43, PROTOCOL_2100, "SSSS", 0, false},
    {"txApprovalChangeState", 44, PROTOCOL_2100, "SSSS", 0, false},
    {"txTestChangeState", 45, PROTOCOL_2100, "SSSSS", 1, false},
    {"txTestAssign", 46, PROTOCOL_2100, "SSSSS", 1, false},
    {"txFileTrackAdd", 49, PROTOCOL_2100, "LSS", 0, false},
    {"txLinkageCreate", 77, PROTOCOL_2100, "SSS", 2, false},
    {"txLinkageDelete", 78, PROTOCOL_2100, "SS", 1, false},
    {"txTrackChangeState", 38, PROTOCOL_2100, "SSS", 1, false},
    {"txTrackView", 40, PROTOCOL_2100, "SSL", 0, true},
    {"txTrackCheck", 80, PROTOCOL_2100, "SSS", 0, false},
    {"txFixCreate", 91, PROTOCOL_2100, "SSSS", 1, false},
    {"txFixDelete", 92, PROTOCOL_2100, "SSS", 1, false},
    {"txFixChangeState", 93, PROTOCOL_2100, "SSSS", 1, false},
    {"txFixAssign", 94, PROTOCOL_2100, "SSSS", 1, false},
    {"txReleaseCreate", 81, PROTOCOL_2100, "SSSSSSSS", 0, false},
    {"txReleaseDelete", 82, PROTOCOL_2100, "S", 0, false},
    {"txReleaseRecreate", 83, PROTOCOL_2100, "SSSS", 0, false},
    {"txReleaseModify", 84, PROTOCOL_2100, "SSSSSSSSS", 0, false},
    {"txReleaseView", 85, PROTOCOL_2100, "SL", 0, true},
    {"txReleaseExtract", 89, PROTOCOL_2209, "SSSLLSLLSSL", 0, false},
    {"txReleaseLink", 90, PROTOCOL_2100, "SSLSL", 0, false},
    // Defects and features; 'T' is a text (the remarks), sent as chunks and
    // an end of text.  An opening reads back the new name.
    {"txDefectOpen", 29, PROTOCOL_2100, "SSSSSTSSSSSS", 1, false, CL_NAME_SIZE},
    {"txDefectConfig", 30, PROTOCOL_2100, "L", 0, true},
    {"txDefectModify", 31, PROTOCOL_2100, "SSSSSSSSSSTSSS", 0, false},
    {"txDefectView", 32, PROTOCOL_2100, "SL", 0, true},
    {"txDefectComment", 34, PROTOCOL_2100, "ST", 0, false},
    {"txDefectAssign", 35, PROTOCOL_2100, "SSST", 0, false},
    {"txFeatureOpen", 67, PROTOCOL_2100, "SSSTSSSS", 1, false, CL_NAME_SIZE},
    {"txFeatureConfig", 68, PROTOCOL_2100, "L", 0, true},
    {"txFeatureAssign", 70, PROTOCOL_2100, "SSST", 0, false},
    {"txFeatureComment", 71, PROTOCOL_2100, "ST", 0, false},
    {"txFeatureModify", 72, PROTOCOL_2100, "SSSSSSTSS", 0, false},
    {"txFeatureView", 73, PROTOCOL_2100, "SL", 0, true},
    // State changes, sizing and verification records.
    {"txDefectChangeState", 33, PROTOCOL_2100, "SSSST", 0, false},
    {"txFeatureChangeState", 69, PROTOCOL_2100, "SSST", 0, false},
    {"txSizeCreate", 61, PROTOCOL_2100, "SSS", 0, false},
    {"txSizeDelete", 62, PROTOCOL_2100, "SSS", 0, false},
    {"txSizeAssign", 63, PROTOCOL_2100, "SSSS", 0, false},
    {"txSizeAccept", 64, PROTOCOL_2100, "SSSS", 0, false},
    {"txSizeReject", 65, PROTOCOL_2100, "SSS", 0, false},
    {"txVerifyAssign", 86, PROTOCOL_2100, "SSS", 1, false},
    {"txVerifyChangeState", 87, PROTOCOL_2100, "SSS", 1, false},
    {"txAccessCreate", 0, PROTOCOL_2100, "SSS", 0, false},
    {"txAccessDelete", 1, PROTOCOL_2100, "SSS", 0, false},
    {"txAccessRestrict", 102, PROTOCOL_2100, "SSS", 0, false},
    {"txUserCreate", 18, PROTOCOL_2100, "SSSSSSS", 0, false},
    {"txUserConfig", 19, PROTOCOL_2100, "L", 0, true},
    {"txUserDelete", 20, PROTOCOL_2100, "S", 0, false},
    {"txUserModify", 21, PROTOCOL_2100, "SSSSSSSS", 0, false},
    {"txUserRecreate", 22, PROTOCOL_2100, "S", 0, false},
    {"txUserView", 23, PROTOCOL_2100, "SL", 0, true},
    {"txCompCreate", 24, PROTOCOL_2100, "SSSSS", 0, false},
    {"txCompDelete", 25, PROTOCOL_2100, "S", 0, false},
    {"txCompModify", 26, PROTOCOL_2100, "SSSSS", 0, false},
    {"txCompRecreate", 27, PROTOCOL_2100, "SS", 0, false},
    {"txCompView", 28, PROTOCOL_2100, "SL", 0, true},
    {"txCompLink", 75, PROTOCOL_2100, "SS", 0, false},
    {"txCompUnlink", 76, PROTOCOL_2100, "SS", 0, false},
    {"txHostCreate", 59, PROTOCOL_2100, "SS", 0, false},
    {"txHostDelete", 60, PROTOCOL_2100, "SS", 0, false},
    {"txReport", 66, PROTOCOL_2100, "SSL", 0, true},
    {"txReportHelp", 74, PROTOCOL_2100, "", 0, true},
    {"txReportTest", 101, PROTOCOL_2100, "", 0, false},
    {"txFileAdd", 47, PROTOCOL_2209, "SFSSLTLLS", 0, false},
    {"txFileExtract", 50, PROTOCOL_2209, "SSLS", 1, false},
    {"txFileCheckOut", 51, PROTOCOL_2209, "SSLL", 1, false, PKCL_KIND_SIZE, true},
    {"txFileCheckIn", 52, PROTOCOL_2209, "SFSLTLLL", 0, false},
    {"txFileUnlock", 55, PROTOCOL_2209, "SS", 0, false},
    {"txFileDelete", 48, PROTOCOL_2209, "SSLLL", 0, false},
    {"txFileRecreate", 53, PROTOCOL_2209, "SSLLL", 0, false},
    {"txFileUndo", 54, PROTOCOL_2209, "SSLLL", 0, false},
    {"txFileView", 56, PROTOCOL_2209, "SSL", 0, true},
    {"txFileLink", 57, PROTOCOL_2209, "SSSSL", 0, false},
    {"txFileRename", 58, PROTOCOL_2209, "SSSLLL", 0, false},
    {"txFileDestroy", 79, PROTOCOL_2209, "SS", 0, false},
    {"txFileResolve", 95, PROTOCOL_2209, "SSL", 0, false},
    {"txFileModify", 96, PROTOCOL_2209, "SSSSSS", 0, false},
    {"txFileConfig", 97, PROTOCOL_2209, "L", 0, true},
    {"txFileMigrate", 100, PROTOCOL_2209, "SFSSLSS", 0, false},
    // Notification lists and levels.
    {"txNotifyCreate", 4, PROTOCOL_2100, "SSS", 0, false},
    {"txNotifyDelete", 5, PROTOCOL_2100, "SSS", 0, false},
    {"txLevelCommit", 7, PROTOCOL_2100, "SS", 0, false},
    {"txLevelCreate", 8, PROTOCOL_2100, "SSS", 0, false},
    {"txLevelDelete", 9, PROTOCOL_2100, "SS", 0, false},
    {"txLevelAssign", 10, PROTOCOL_2100, "SSS", 0, false},
    {"txLevelView", 11, PROTOCOL_2100, "SSL", 0, true},
    {"txLevelComplete", 88, PROTOCOL_2100, "SS", 0, false},
    {"txLevelModify", 98, PROTOCOL_2100, "SSSS", 0, false},
    {"txLevelCheck", 99, PROTOCOL_2100, "SSL", 0, false},
    {"txLevelExtract", 6, PROTOCOL_2209, "SSSSSLLLLSSL", 0, false},
};
inline constexpr int clNumStubs = sizeof clStubs / sizeof clStubs[0];
inline constexpr int CL_MAX_ARGS = 16;  // the most arguments of any call
inline constexpr int CL_MAX_OUTS = 2;   // the most out-values of any call

// Returns the row of the stub named name, or NULL.
constexpr const ClStub *clFindStub(std::string_view name) {
    for (const ClStub &row : clStubs) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

// Every row names its call as the shared call table does, the call accepts
// the version sent, and the shape fits the stubs' argument arrays.
constexpr bool clStubsAreSound() {
    for (const ClStub &row : clStubs) {
        const NiCall *call = niFindTransaction(row.name);
        if (call == nullptr || call->call != row.call) return false;
        if (!niAcceptsVersion(row.call, row.version)) return false;
        if (std::string_view(row.args).size() > CL_MAX_ARGS) return false;
        if (std::string_view(row.args).find_first_not_of("SLTF") != std::string_view::npos) return false;
        if (row.outs < 0 || row.outs > CL_MAX_OUTS) return false;
    }
    return true;
}
static_assert(clStubsAreSound(), "the client's stub table disagrees with the call table");

// One argument of a call: the text of an S or T argument (NULL sends it
// empty), the path of the local file of an F argument, or the value of an L
// argument.
struct ClValue {
    const char *text;
    int number;
};

// Makes the call of row with the arguments values (one per letter of
// row.args, in order) and the out-buffers outs (row.outs of them, each
// PKCL_KIND_SIZE bytes), the reply's text into msg.  Returns the return code,
// or 1 after messages 462 or 330 and/or 329.  The named stubs below are this call
// with their own rows.
int clCall(const ClStub &row, const ClValue *values, char *const *outs, char *msg);

// Reports the failure of the exchange name (a call, or a transfer that
// follows one): message 330 first when the connection was lost on the way
// (pkClConnectionLost), then 329.  Returns 1.
int clExchangeFailed(const char *name);

// The stubs that the command-line clients use.
int txInit(const char *effectiveLogin, const char *realLogin, int verbose, char *msg);
int txApproverCreate(const char *login, const char *release, char *msg);
int txApproverDelete(const char *login, const char *release, char *msg);
int txEnvCreate(const char *environment, const char *release, const char *tester, char *msg);
int txEnvDelete(const char *environment, const char *release, char *msg);
int txEnvModify(const char *environment, const char *release, const char *tester, char *msg);
int txTrackCreate(const char *release, const char *track, const char *target, const char *owner, char *kind,
                  char *msg);
int txTrackAssign(const char *release, const char *track, const char *newOwner, char *kind, char *msg);
int txTrackModify(const char *release, const char *track, const char *target, char *kind, char *msg);
int txMemberCreate(const char *level, const char *release, const char *track, char *kind, char *msg);
int txMemberDelete(const char *level, const char *release, const char *track, char *kind, char *msg);
int txApprovalCreate(const char *release, const char *track, const char *approver, char *msg);
int txApprovalDelete(const char *release, const char *track, const char *approver, char *msg);
int txApprovalAssign(const char *release, const char *track, const char *approver, const char *newApprover,
                     char *msg);
int txApprovalChangeState(const char *release, const char *track, const char *approver, const char *state,
                          char *msg);
int txTestChangeState(const char *track, const char *tester, const char *release, const char *environment,
                      const char *state, char *kind, char *msg);
int txTestAssign(const char *track, const char *tester, const char *newTester, const char *release,
                 const char *environment, char *kind, char *msg);
int txFileTrackAdd(int index, const char *release, const char *track, char *msg);
int txLinkageCreate(const char *release, const char *primary, const char *secondary, char *primaryKind,
                    char *secondaryKind, char *msg);
int txLinkageDelete(const char *release, const char *track, char *kind, char *msg);
int txTrackChangeState(const char *release, const char *track, const char *state, char *kind, char *msg);
int txTrackView(const char *release, const char *track, int format, char *msg);
int txTrackCheck(const char *release, const char *track, const char *level, char *msg);
int txFixCreate(const char *track, const char *release, const char *component, const char *owner, char *kind,
                char *msg);
int txFixDelete(const char *track, const char *release, const char *component, char *kind, char *msg);
int txFixChangeState(const char *track, const char *release, const char *component, const char *state, char *kind,
                     char *msg);
int txFixAssign(const char *track, const char *release, const char *component, const char *newOwner, char *kind,
                char *msg);
int txReleaseCreate(const char *name, const char *component, const char *process, const char *environment,
                    const char *tester, const char *approver, const char *description, const char *owner,
                    char *msg);
int txReleaseDelete(const char *name, char *msg);
int txReleaseRecreate(const char *name, const char *environment, const char *tester, const char *approver,
                      char *msg);
int txReleaseModify(const char *name, const char *newName, const char *component, const char *description,
                    const char *process, const char *environment, const char *tester, const char *approver,
                    const char *owner, char *msg);
int txReleaseView(const char *name, int viewKind, char *msg);
int txReleaseExtract(const char *name, const char *root, const char *node, int nokeys, int committed,
                     const char *date, int fileMode, int dirMode, const char *uid, const char *gid, int crlf,
                     char *msg);
int txReleaseLink(const char *name, const char *target, int committed, const char *date, int numTracks,
                  char *msg);
int txDefectOpen(const char *component, const char *prefix, const char *severity, const char *reference,
                 const char *environment, const char *remarks, const char *level, const char *abstract,
                 const char *release, const char *fieldFlags, const char *fieldValues, const char *name,
                 char *newName, char *msg);
int txDefectConfig(int raw, char *msg);
int txDefectModify(const char *name, const char *newName, const char *severity, const char *environment,
                   const char *prefix, const char *reference, const char *level, const char *abstract,
                   const char *originator, const char *answer, const char *remarks, const char *release,
                   const char *fieldFlags, const char *fieldValues, char *msg);
int txDefectView(const char *name, int viewKind, char *msg);
int txDefectComment(const char *name, const char *remarks, char *msg);
int txDefectAssign(const char *name, const char *component, const char *owner, const char *remarks, char *msg);
int txFeatureOpen(const char *component, const char *prefix, const char *reference, const char *remarks,
                  const char *abstract, const char *fieldFlags, const char *fieldValues, const char *name,
                  char *newName, char *msg);
int txFeatureConfig(int raw, char *msg);
int txFeatureModify(const char *name, const char *newName, const char *prefix, const char *reference,
                    const char *abstract, const char *originator, const char *remarks, const char *fieldFlags,
                    const char *fieldValues, char *msg);
int txFeatureView(const char *name, int viewKind, char *msg);
int txFeatureComment(const char *name, const char *remarks, char *msg);
int txFeatureAssign(const char *name, const char *component, const char *owner, const char *remarks, char *msg);
int txDefectChangeState(const char *name, const char *state, const char *duplicateOf, const char *answer,
                        const char *remarks, char *msg);
int txFeatureChangeState(const char *name, const char *state, const char *duplicateOf, const char *remarks,
                         char *msg);
// Sizing and verification records; the verification calls read the item's
// kind word back into kind.
int txSizeCreate(const char *name, const char *component, const char *release, char *msg);
int txSizeDelete(const char *name, const char *component, const char *release, char *msg);
int txSizeAssign(const char *name, const char *component, const char *release, const char *newOwner, char *msg);
int txSizeAccept(const char *name, const char *component, const char *release, const char *sizing, char *msg);
int txSizeReject(const char *name, const char *component, const char *release, char *msg);
int txVerifyAssign(const char *name, const char *verifier, const char *newVerifier, char *kind, char *msg);
int txVerifyChangeState(const char *name, const char *verifier, const char *state, char *kind, char *msg);
// Notification lists of components.
int txNotifyCreate(const char *login, const char *component, const char *interest, char *msg);
int txNotifyDelete(const char *login, const char *component, const char *interest, char *msg);
// Levels.  The level check's report is the session's next download.
int txLevelCreate(const char *level, const char *release, const char *type, char *msg);
int txLevelDelete(const char *level, const char *release, char *msg);
int txLevelAssign(const char *level, const char *release, const char *owner, char *msg);
int txLevelModify(const char *level, const char *newName, const char *release, const char *type, char *msg);
int txLevelView(const char *level, const char *release, int format, char *msg);
int txLevelCheck(const char *level, const char *release, int longCheck, char *msg);
int txLevelCommit(const char *level, const char *release, char *msg);
int txLevelComplete(const char *level, const char *release, char *msg);
int txLevelExtract(const char *level, const char *release, const char *root, const char *node, const char *spare,
                   int nokeys, int full, int fileMode, int dirMode, const char *uid, const char *gid, int crlf,
                   char *msg);

// Access lists.
int txAccessCreate(const char *login, const char *component, const char *authority, char *msg);
int txAccessDelete(const char *login, const char *component, const char *authority, char *msg);
int txAccessRestrict(const char *login, const char *component, const char *authority, char *msg);
// Users and their host lists.
int txUserCreate(const char *login, const char *name, const char *area, const char *address, const char *superUser,
                 const char *fieldFlags, const char *fieldValues, char *msg);
int txUserConfig(int raw, char *msg);
int txUserDelete(const char *login, char *msg);
int txUserModify(const char *login, const char *newLogin, const char *name, const char *area, const char *address,
                 const char *superUser, const char *fieldFlags, const char *fieldValues, char *msg);
int txUserRecreate(const char *login, char *msg);
int txUserView(const char *login, int viewKind, char *msg);
int txHostCreate(const char *login, const char *hostEntry, char *msg);
int txHostDelete(const char *login, const char *hostEntry, char *msg);
// Components and the component tree.
int txCompCreate(const char *component, const char *parent, const char *owner, const char *process,
                 const char *description, char *msg);
int txCompDelete(const char *component, char *msg);
int txCompModify(const char *component, const char *newName, const char *owner, const char *description,
                 const char *process, char *msg);
int txCompRecreate(const char *component, const char *parent, char *msg);
int txCompView(const char *component, int viewKind, char *msg);
int txCompLink(const char *component, const char *parent, char *msg);
int txCompUnlink(const char *component, const char *parent, char *msg);
// Files.  The calls that offer a copy (extraction, check-out) leave it for
// rqFileFromServer (clxfer.h); the file mode comes into fileMode
// (PKCL_KIND_SIZE bytes).  upload is the local file sent with the call.
int txFileAdd(const char *path, const char *upload, const char *release, const char *component, int binary,
              const char *remarks, int trackCount, int special, const char *fileMode, char *msg);
int txFileExtract(const char *path, const char *release, int noKeywords, const char *version, char *fileMode,
                  char *msg);
int txFileCheckOut(const char *path, const char *release, int force, int lockOnly, char *fileMode, char *msg);
int txFileCheckIn(const char *path, const char *upload, const char *release, int force, const char *remarks,
                  int trackCount, int common, int special, char *msg);
int txFileUnlock(const char *path, const char *release, char *msg);
// The file's existence and name: delete, re-create, rename, destroy, and
// undo of the last uncommitted action; force and common as the options.
int txFileDelete(const char *path, const char *release, int force, int trackCount, int common, char *msg);
int txFileRecreate(const char *path, const char *release, int force, int trackCount, int common, char *msg);
int txFileUndo(const char *path, const char *release, int force, int trackCount, int common, char *msg);
int txFileRename(const char *path, const char *release, const char *newPath, int force, int trackCount, int common,
                 char *msg);
int txFileDestroy(const char *path, const char *release, char *msg);
// The view (format 0 stanza, 3 long) and the files' configurable fields,
// streamed to standard output.
int txFileView(const char *path, const char *release, int viewForm, char *msg);
int txFileConfig(int raw, char *msg);
// A version of the file (NULL: its pending one) into another release.
int txFileLink(const char *path, const char *release, const char *targetRelease, const char *version,
               int trackCount, char *msg);
// The full path names of a base name, in the reply text.
int txFileResolve(const char *baseName, const char *release, int quiet, char *msg);
// A new component, file mode or configurable values (NULL: unchanged).
int txFileModify(const char *path, const char *release, const char *component, const char *fileMode,
                 const char *fieldFlags, const char *fieldValues, char *msg);
// A file of the release from the local SCCS archive upload, its versions up
// to sid.
int txFileMigrate(const char *path, const char *upload, const char *release, const char *component, int trackCount,
                  const char *sid, const char *fileMode, char *msg);
// Reports: the rows of a view or table chosen by a where clause, in form 0
// (stanza), 1 (raw), 2 (table) or 3 (long), to standard output.
int txReport(const char *view, const char *where, int form, char *msg);
// The reportable names, to standard output; the server test, whose text
// comes back in msg.
int txReportHelp(char *msg);
int txReportTest(char *msg);
