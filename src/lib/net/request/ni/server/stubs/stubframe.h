// stubframe.h - the request stub frame: the one routine that every request
// stub runs, driven by a description of the call.
//
// A stub owns its call from the acknowledgement on: it reads the call's
// arguments, refuses a changing call in maintenance mode, runs the
// before-exit, the transaction and the failure exit, writes the failure
// audit line, ends the database transaction, replies and frees the
// request's memory.  What differs from call to call (the arguments, the
// action, the shape, the user-exit arguments, the out-values and a few
// special steps) is a StubSpec; the table of every call's StubSpec is read by
// svFrame and by the tests.
#pragma once

#include "dispatch.h"
#include "msg.h"
#include "pksv.h"
#include "svproc.h"  // tavoReadOnlyMode, msgBuff, textBuff

// Which steps of the frame a call has.
enum StubShape {
    STUB_CHANGING,       // every step: maintenance refusal, action, both exits
    STUB_NO_ACTION,      // maintenance refusal; no action, no exits
    STUB_VIEW,           // no refusal; action and exits; the reply ends the view text first
    STUB_FILE_EXTRACT,   // no refusal; action and exits; names the file to download
    STUB_LISTING,        // no refusal, no action, no exits; the reply ends the listing first
    STUB_SESSION_START,  // runs before a session exists; no refusal, action or exits
    STUB_REPORT_TEST,    // no refusal, no action, no exits; plain reply
};

// Argument kinds, one wire item each (StubSpec::wire):
//   'S' string (pkSvGetAllocatedString; empty arrives as NULL)
//   'L' long (pkSvGetLong), decimal text in the exits
//   'O' long, octal text in the exits (file and directory masks)
//   'V' long read only with protocol 2209, 0 with 2100; decimal in the exits
//   'T' text (pkSvGetTextBuff into textBuff)
//   'F' file upload (getFileFromClient); the stored copy's path
// User-exit arguments (StubSpec::exits), one character per exit argument:
//   '0'..'9', 'a'..'f' the argument of that index, as text
//   '#' the session's track list text
//   '@' the download file name
// Out-values (StubSpec::outs), zero-filled buffers sent as strings:
//   'k' kind word (8 bytes), 'n' new name (32), 'm' file mode (5)
constexpr int STUB_MAX_ARGS = 16;
constexpr int STUB_MAX_OUTS = 2;

// Special steps (StubSpec::steps).
constexpr int STEP_DOWNLOAD = 1;        // names a temporary file for the client to fetch
constexpr int STEP_ROLLBACK_FIRST = 2;  // rolls back a failure before the failure exit
constexpr int STEP_OUT_FIRST = 4;       // sends the out-values before the return code

// A word of a change-state call and the action it selects.
struct StateAction {
    const char *word;
    const char *action;
};

// What a request holds while its stub runs: the argument values, the
// out-value buffers and the download file name.  Strings and buffers are in
// the request pool (pkAllocate), freed after the reply.
struct StubRequest {
    const char *str[STUB_MAX_ARGS];  // 'S': the string or NULL; 'T': textBuff; 'F': the copy's path
    int num[STUB_MAX_ARGS];          // 'L', 'O', 'V': the number
    char *out[STUB_MAX_OUTS];        // the out-value buffers
    const char *download;            // the download file name, "" for none

    const char *s(int i) const { return str[i]; }
    int l(int i) const { return num[i]; }
};

// Runs the call's transaction with the request's values; returns its result.
using StubRun = int (*)(StubRequest &request);

// One call of the wire protocol as its stub runs it.
struct StubSpec {
    const char *transaction;               // "txAccessCreate"
    StubShape shape;
    const char *action = nullptr;          // the action's name; NULL: none or chosen
    const char *wire = "";                 // argument kinds in wire order
    const char *exits = nullptr;           // exit arguments; NULL: every argument in order
    const char *outs = "";                 // out-value kinds
    StubRun run = nullptr;
    const StateAction *states = nullptr;   // the action chosen by a state word ...
    int stateCount = 0;
    int stateArg = -1;                     // ... in this argument
    int lockArg = -1;                      // non-zero in this argument: lockAction, no download
    const char *lockAction = nullptr;
    int steps = 0;                         // STEP_... flags
};

// True when the shape refuses the call in maintenance mode.
constexpr bool stubRefusedInMaintenance(StubShape shape) {
    return shape == STUB_CHANGING || shape == STUB_NO_ACTION;
}
// True when the shape sets an action and runs the user exits.
constexpr bool stubHasAction(StubShape shape) {
    return shape == STUB_CHANGING || shape == STUB_VIEW || shape == STUB_FILE_EXTRACT;
}
// True when the reply begins with the end of the streamed view text.
constexpr bool stubEndsViewText(StubShape shape) { return shape == STUB_VIEW || shape == STUB_LISTING; }
// True when the call only reads the database (a read transaction).
constexpr bool stubReadsOnly(StubShape shape) {
    return shape == STUB_VIEW || shape == STUB_FILE_EXTRACT || shape == STUB_LISTING ||
           shape == STUB_SESSION_START || shape == STUB_REPORT_TEST;
}

// The size of an out-value buffer of kind ('k', 'n', 'm'); 0 for another.
constexpr int stubOutSize(char kind) { return kind == 'k' ? 8 : kind == 'n' ? 32 : kind == 'm' ? 5 : 0; }

// Runs one request of the call that spec describes, for the protocol
// version of its call packet.  Returns 0 when the whole reply was sent, 1
// when the connection must end (no session yet, an argument or an upload
// that could not be read, a reply that could not be sent).
int svFrame(const StubSpec &spec, int version);
