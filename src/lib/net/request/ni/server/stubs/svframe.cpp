// svframe.cpp - the request stub frame (see stubframe.h).
//
// Runs in the worker, once per call packet that the dispatcher accepted.  It
// blocks on the connection while it reads the arguments and sends the reply
// (under the packet layer's watchdog), and while a user exit or the
// transaction runs.  Errors leave three ways: a call before the session
// start, an argument that cannot be read or a reply that cannot be sent is
// logged through error() and ends the connection (result 1); every other
// refusal (maintenance mode, a refusing before-exit, a failing transaction)
// is the request's return code and message text, with a failure audit line,
// and the connection goes on.
//
// The database transaction of a request ends with the request: the frame
// commits after a result of 0 and rolls back after any other, so a refused
// change is never carried into a later commit and no lock outlives the
// request.  Calls that only read run as read transactions.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "etc.h"
#include "exits.h"
#include "netstate.h"
#include "session.h"
#include "stubframe.h"
#include "svlog.h"
#include "transactions.h"
#include "txfile.h"
#include "xfer.h"

// The most exit arguments a user-exit call passes after the program line:
// the call's own, the effective and real logins, the verbose flag and the
// last exit text.
constexpr int EXIT_ARGS_MAX = 24;

static struct {
    int rc;  // the return code of the request being served; 0 = success
} frame;

// Logs messages 897 (reader called by the transaction) and 329.  Returns 1.
static int readFailed(const char *reader, const char *txName) {
    error(msgGet(897, reader, txName));
    return error(msgGet(329, txName));
}

// Reads the call's arguments in wire order into r.  Returns 0, or 1 after
// readFailed (or without a message when the upload failed: it reported).
static int readArguments(const StubSpec &spec, int version, StubRequest &r) {
    const char *tx = spec.transaction;
    for (int i = 0; spec.wire[i] != '\0'; i++) {
        switch (spec.wire[i]) {
            case 'S': {
                char *value = nullptr;
                if (pkSvGetAllocatedString(&value) != 0) return readFailed("pkSvGetAllocatedString", tx);
                r.str[i] = value;
                break;
            }
            case 'V':
                if (version != PROTOCOL_2209) {
                    r.num[i] = 0;
                    break;
                }
                [[fallthrough]];
            case 'L':
            case 'O':
                if (pkSvGetLong(&r.num[i]) != 0) return readFailed("pkSvGetLong", tx);
                break;
            case 'T':
                if (pkSvGetTextBuff(textBuff) != 0) return readFailed("pkSvGetTextBuff", tx);
                r.str[i] = textBuff;
                break;
            case 'F':
                if (getFileFromClient() != 0) return 1;
                break;
        }
    }
    return 0;
}

// A copy of text in the request pool.
static const char *poolCopy(const char *text) {
    size_t n = strlen(text);
    char *copy = static_cast<char *>(pkAllocate(n + 1));
    memcpy(copy, text, n);
    return copy;
}

// Puts the stored copy's path of the request's upload into its argument.
static void takeUpload(const StubSpec &spec, StubRequest &r) {
    for (int i = 0; spec.wire[i] != '\0'; i++) {
        if (spec.wire[i] == 'F') r.str[i] = poolCopy(netGetFileName());
    }
}

// Throws away the upload of a refused request: the file and its transfer
// directory.
static void dropUpload(const StubSpec &spec) {
    if (strchr(spec.wire, 'F') == nullptr) return;
    netRemoveFile();
    removeTmpDir();
}

// Names a new, empty temporary file in a new transfer directory as the
// session's next download, deleted once sent.  A file of an earlier call
// that the client never fetched is removed first.  Returns 0, or 427 after
// loading it.
static int nameDownloadFile(StubRequest &r) {
    if (netState.deleteAfterSend) netRemoveFile();
    if (createTmpDir(0700) != 0) return msgLoad(msgBuff, 427);
    char path[NET_NAME_SIZE];
    int fd = -1;
    if (snprintf(path, sizeof path, "%s/tavoXXXXXX", getTmpDirName()) < static_cast<int>(sizeof path)) {
        fd = mkstemp(path);
    }
    if (fd < 0) return msgLoad(msgBuff, 427);
    close(fd);
    netSetFileName(path);
    netDeleteFileAfterSend();
    r.download = poolCopy(path);
    return 0;
}

// The action number of the request: the call's action, the lock action when
// the lock-only argument is set, or the action of the state word (-1 for a
// word outside the call's list and for no word).
static int chooseAction(const StubSpec &spec, const StubRequest &r) {
    const char *name = spec.action;
    if (spec.lockArg >= 0 && r.num[spec.lockArg] != 0) name = spec.lockAction;
    if (spec.states != nullptr) {
        name = nullptr;
        const char *word = r.str[spec.stateArg];
        for (int i = 0; word != nullptr && i < spec.stateCount && name == nullptr; i++) {
            if (strcmp(word, spec.states[i].word) == 0) name = spec.states[i].action;
        }
    }
    return name ? actionNameIndex(name) : -1;
}

// The index of exit argument character c ('0'..'9', 'a'..'f'), -1 for
// another character.
static int argumentIndex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Argument i of the request as a user exit gets it.
static std::string exitText(const StubSpec &spec, const StubRequest &r, int i) {
    char number[16];
    switch (spec.wire[i]) {
        case 'L':
        case 'V':
            snprintf(number, sizeof number, "%d", r.num[i]);
            return number;
        case 'O':
            snprintf(number, sizeof number, "%o", static_cast<unsigned>(r.num[i]));
            return number;
        default:
            return r.str[i] ? r.str[i] : "";
    }
}

// The request's exit arguments with the session values behind them: the
// effective login, the real login and the verbose flag.  The track list text
// is made afresh for every exit.
static std::vector<std::string> exitArguments(const StubSpec &spec, const StubRequest &r) {
    std::vector<std::string> args;
    if (spec.exits == nullptr) {
        for (int i = 0; spec.wire[i] != '\0'; i++) args.push_back(exitText(spec, r, i));
    } else {
        for (const char *c = spec.exits; *c; c++) {
            if (*c == '#') {
                args.emplace_back(getTrackListString(trackListString));
            } else if (*c == '@') {
                args.emplace_back(r.download);
            } else {
                args.push_back(exitText(spec, r, argumentIndex(*c)));
            }
        }
    }
    args.emplace_back(effectiveUser.login);
    args.emplace_back(realUnixLogin);
    args.push_back(std::to_string(isVerbose()));
    return args;
}

// Runs the user exit programLine with args (at most EXIT_ARGS_MAX; the rest
// are dropped, as userExit drops what passes its argument vector).  Returns
// userExit's result.
static int runUserExit(const char *programLine, const std::vector<std::string> &args) {
    const char *a[EXIT_ARGS_MAX] = {};
    for (size_t i = 0; i < args.size() && i < EXIT_ARGS_MAX; i++) a[i] = args[i].c_str();
    return userExit(msgBuff, programLine, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
                    a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23],
                    static_cast<const char *>(nullptr));
}

// Sends the request's out-values as string packets.  Returns 0 or 1.
static int sendOutValues(const StubSpec &spec, const StubRequest &r) {
    for (int j = 0; spec.outs[j] != '\0'; j++) {
        if (pkSvSendString(r.out[j]) != 0) return 1;
    }
    return 0;
}

// Sends the reply: the end of the view text (views and listings), the
// return code and the out-values (one call sends them first), the message
// text and the end of text.  Returns 0, or 1 after message 329.
static int sendReply(const StubSpec &spec, const StubRequest &r) {
    bool outFirst = (spec.steps & STEP_OUT_FIRST) != 0;
    int failed = 0;
    if (stubEndsViewText(spec.shape) && netState.isNetReport) failed = pkSvSendEndOfText();
    if (!failed && outFirst) failed = sendOutValues(spec, r);
    if (!failed) failed = pkSvSendLong(frame.rc);
    if (!failed && !outFirst) failed = sendOutValues(spec, r);
    if (!failed) failed = pkSvSendText(msgBuff);
    if (!failed) failed = pkSvSendEndOfText();
    if (failed) return error(msgGet(329, spec.transaction));
    return 0;
}

// Runs the action's part of the request: the download file, the before-exit,
// the transaction and the failure exit; sets frame.rc.
static void runAction(const StubSpec &spec, StubRequest &r) {
    bool hasAction = stubHasAction(spec.shape);
    if (hasAction) {
        actionIndex = chooseAction(spec, r);
        lastUserExit = -1;
    }
    bool exits = hasAction && actionIndex >= 0;
    if ((spec.steps & STEP_DOWNLOAD) && !(spec.lockArg >= 0 && r.num[spec.lockArg] != 0)) {
        frame.rc = nameDownloadFile(r);
    }
    if (frame.rc == 0 && exits && configExits[actionIndex][USER_EXIT_BEFORE] != nullptr) {
        lastUserExit = USER_EXIT_BEFORE;
        frame.rc = runUserExit(configExits[actionIndex][USER_EXIT_BEFORE], exitArguments(spec, r));
    }
    if (frame.rc == 0) frame.rc = spec.run(r);
    if (frame.rc != 0 && (spec.steps & STEP_ROLLBACK_FIRST)) frame.rc = dbRollbackFailed(frame.rc);
    if (frame.rc != 0 && exits && configExits[actionIndex][USER_EXIT_FAILED] != nullptr) {
        std::vector<std::string> args = exitArguments(spec, r);
        args.push_back(std::to_string(lastUserExit));
        runUserExit(configExits[actionIndex][USER_EXIT_FAILED], args);
    }
}

// Runs one request of the call that spec describes; see stubframe.h.
int svFrame(const StubSpec &spec, int version) {
    const char *tx = spec.transaction;
    netState.msgBuff = msgBuff;
    if (spec.shape != STUB_SESSION_START && !sessionStartedOn(netState.netFd)) return error(msgGet(329, tx));

    StubRequest r = {};
    r.download = "";
    if (readArguments(spec, version, r) != 0) return 1;
    for (int j = 0; spec.outs[j] != '\0' && j < STUB_MAX_OUTS; j++) {
        r.out[j] = static_cast<char *>(pkAllocate(static_cast<size_t>(stubOutSize(spec.outs[j]))));
    }
    frame.rc = 0;
    msgBuff[0] = '\0';
    // A change of an archive that a dead worker left kept is settled before
    // any request is served, whatever the request: one look into the
    // directory of the records when there is none.
    fileKeepRecover();
    int oldMode = dbTransactionMode(stubReadsOnly(spec.shape) ? DB_TX_READ : DB_TX_WRITE);

    if (stubRefusedInMaintenance(spec.shape) && tavoReadOnlyMode == 1) {
        msgLoad(msgBuff, 1250, tx + 2);
        frame.rc = 1;
        dropUpload(spec);
    } else {
        takeUpload(spec, r);
        runAction(spec, r);
    }
    // A commit that fails has taken the fatal-error path (logged, rolled
    // back): the request answers the database's error, never success.
    if (frame.rc != 0) {
        frame.rc = dbRollbackFailed(frame.rc);
    } else if (dbCommit() != 0) {
        frame.rc = dbErrorMessage(msgBuff);
    }
    dbTransactionMode(oldMode);
    if (frame.rc != 0) auditFail(tx, msgBuff);

    if (sendReply(spec, r) != 0) return 1;
    pkFree();
    return 0;
}
