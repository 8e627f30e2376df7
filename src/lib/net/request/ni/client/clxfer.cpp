// clxfer.cpp - the client half of file upload and download (see clxfer.h),
// and the safe opening of a download's target below a directory.
//
// Runs in the command-line client; every packet operation blocks on netFd.
// Nothing is held in memory beyond one block.
#include "clxfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "etc.h"
#include "pkcl.h"

char msgClient[MSG_BUFF_SIZE];

// Copies block packets into fd up to the empty block (see clxfer.h).
int netXferFromServer(int fd) {
    char block[PKCL_CHUNK_SIZE];
    bool failed = false;  // a write failed: the rest is still read, so the connection stays in step
    for (;;) {
        int length = 0;
        if (pkClGetBlock(block, &length) != 0) return 1;
        if (length == 0) return failed ? 2 : 0;
        for (int done = 0; done < length && !failed;) {
            ssize_t w = write(fd, block + done, static_cast<size_t>(length - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) failed = true;
            else done += static_cast<int>(w);
        }
    }
}

// The same as netXferFromServer.
int xferFromNet(int fd) { return netXferFromServer(fd); }

// Sends the download request and receives the file into fd.
int getFileFromServer(int fd) {
    if (pkClSendFilePut() != 0) return 1;
    return netXferFromServer(fd);
}

// The same as getFileFromServer.
int rqFileFromServer(int fd) { return getFileFromServer(fd); }

// Sends fd in pieces of 2048 bytes, the last (empty) one ending the file.
int netXferToServer(int fd) {
    char block[PK_CHUNK_SIZE];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 1;
        if (pkClSendBlock(block, static_cast<int>(n)) != 0) return 1;
        if (n == 0) return 0;
    }
}

// The same as netXferToServer.
int xferToNet(int fd) { return netXferToServer(fd); }

// Opens and sends a file.
int pkSendXferFile(const char *path) {
    int fd;
    if (openFile(&fd, path, O_RDONLY, 0) != 0) return 0;
    int rc = netXferToServer(fd);
    close(fd);
    return rc;
}

// Reads the server's answer: 0 for A; 1 for N with its text in msgClient; -1
// for anything else.
static int readAnswer() {
    int ack = pkClGetAck();
    if (ack == 0) return 0;
    if (ack == -1) {
        size_t n = strlen(msgClient);
        pkClGetTextBuff(msgClient + n, sizeof msgClient - n);
        return 1;
    }
    return -1;
}

// The end of an upload broken by a packet that was not sent or read.
static int packetFailure(const char *path, int fd) {
    msgLoad(msgClient, 1120, path);
    msgLoad(msgClient, 1122);
    size_t n = strlen(msgClient);
    pkClGetTextBuff(msgClient + n, sizeof msgClient - n);
    close(fd);
    return 1;
}

// Uploads the local file path; see clxfer.h.
int sendFileToServer(const char *path) {
    // A symbolic link is not followed, and a fifo put in the file's place
    // does not hold the open: only a regular file is sent, and nothing is
    // sent before that is known.
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        msgLoad(msgClient, 1120, path);
        return msgLoad(msgClient, 428, path);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7fffffff) {
        msgLoad(msgClient, 1120, path);
        close(fd);
        return msgLoad(msgClient, 1121, path);
    }
    if (pkClSendXferFileRq() != 0) return packetFailure(path, fd);
    if (pkClSendLong(static_cast<int>(st.st_size)) != 0) return packetFailure(path, fd);
    int answer = readAnswer();
    if (answer < 0) return packetFailure(path, fd);
    if (answer > 0) {
        close(fd);
        return 1;
    }
    if (netXferToServer(fd) != 0) return packetFailure(path, fd);
    close(fd);
    answer = readAnswer();
    if (answer < 0) return packetFailure(path, -1);
    return answer;
}
