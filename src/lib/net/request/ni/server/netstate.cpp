// netstate.cpp - the one NetState record of the process, with the defaults
// that hold until the worker's session layer sets its own.
#include "netstate.h"

#include <unistd.h>

#include <cstdlib>

#include "msg.h"

static struct {
    char msgBuff[MSG_BUFF_SIZE];  // the request's message buffer until the session's is set
} state;

// Ends the process with a failure status: what the worker's restart comes
// down to when no session layer has set its own routine.  The session was
// abandoned, so the end is never reported as a success.
static void restartByExit() { _exit(EXIT_FAILURE); }

NetState netState = {
    .netFd = -1,
    .watchDogTimeOut = 300,
    .startTimeOut = 0,
    .sessionStarted = nullptr,
    .dropIdle = nullptr,
    .semaccept = -1,
    .address = {},
    .addressLen = 0,
    .netFileName = {},
    .deleteAfterSend = 0,
    .uploadSum = {},
    .uploadFile = {},
    .tmpDirName = {},
    .isFileReport = 0,
    .isNetReport = 1,
    .msgBuff = state.msgBuff,
    .restart = restartByExit,
    .answered = 0,
    .answeredCall = 0,
    .answeredVersion = 0,
};
