// netstate.h - the process state of the server half of the wire layer: the
// one client connection of a worker, its read and write watchdog, the file
// waiting for download, the transfer directory and the report flags of the
// current call.  One record per process (a worker serves one connection), so
// nothing here needs a lock.  The session layer of the worker owns the rest of
// the session's state and points msgBuff and restart at its own.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

constexpr int NET_NAME_SIZE = 2048;  // netFileName and tmpDirName, with the NUL

struct NetState {
    // The accepted client connection: set by netAccept, closed by netShutdown;
    // -1 while there is none.
    int netFd;
    // Seconds within which each packet from the client must arrive whole,
    // counted from the start of the wait for its header, and that each write()
    // to it may wait (300).  0 turns the watchdog off.
    int watchDogTimeOut;
    // Seconds from the connection's accept within which its session must be
    // started (sessionStarted says when it is); 0, or no sessionStarted, for
    // no such limit.  A connection that overruns it is logged once (message
    // 1745) and handed to dropIdle.
    int startTimeOut;
    int (*sessionStarted)(int fd);
    // Ends the process of a connection that overran startTimeOut without
    // another word; NULL: the read fails with 1 instead.
    void (*dropIdle)();
    // Identifier of the accept semaphore set (CreateSemAccept); -1 before.
    int semaccept;
    // The peer of netFd as accept() filled it, and its length.
    sockaddr_in address;
    socklen_t addressLen;
    // The file that the next P packet sends (netSetFileName); empty for none.
    char netFileName[NET_NAME_SIZE];
    // Set: netFileName is deleted once it has been sent (netDeleteFileAfterSend).
    int deleteAfterSend;
    // The checksum of the last upload (sumText), summed as its blocks
    // arrived, and the identity of the file it was written to when the
    // upload ended (device, inode, size, modification time); uploadSum is
    // empty while there is none (netXferFromClient sets both, a new upload
    // clears them).
    char uploadSum[32];  // CHECKSUM_SIZE of etc.h
    struct {
        unsigned long long dev, ino;
        long long size, mtimeSec, mtimeNsec;
    } uploadFile;
    // The connection's transfer directory below /var/tmp; empty for none.
    char tmpDirName[NET_NAME_SIZE];
    // Report flags of the current call, reset by niService before every call:
    // view output goes to a report file (isFileReport) or to the client
    // (isNetReport).  The view display routines pass them to xferTextBuff.
    int isFileReport;
    int isNetReport;
    // The request's message buffer (MSG_BUFF_SIZE bytes), into which the upload
    // puts its refusals.  Points at a buffer of this layer until the session
    // layer points it at the session's msgBuff.
    char *msgBuff;
    // The worker's restart routine (serverRestart), run when view text cannot
    // be sent; it should not return (when it does, the process ends with
    // EXIT_FAILURE).  Until the worker sets it, the process ends with
    // EXIT_FAILURE.
    void (*restart)();
    // Set by netAccept when it has read the connection's first call packet
    // and acknowledged it already (a client that waited in the listen queue
    // past its login time): the dispatch runs that call next without reading
    // or acknowledging it again.
    int answered;
    int answeredCall, answeredVersion;
};
extern NetState netState;
