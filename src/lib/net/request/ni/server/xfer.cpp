// xfer.cpp - view text, file upload and download, and the connection's
// transfer directory.
//
// Runs in the worker process.  It blocks on the connection (through the
// packet layer and its watchdog) and on the local file system; files travel
// an upload is gathered and written in large pieces (one buffer of the
// worker's), a download is read and sent one block at a time.  Failures are
// logged through error() and returned as 1; a refused upload also puts its
// message into the request's message buffer and tells the client with N, the
// text and Z.  View text that cannot be sent abandons the session through the
// worker's restart routine.
#include "xfer.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "etc.h"
#include "msg.h"
#include "netstate.h"
#include "pksv.h"

// Sends the report text in buf and empties it; see xfer.h.
void xferTextBuff(FILE *stream, char *buf, int toStream, int toNet) {
    buf[REPORT_BUFF_SIZE - 1] = '\0';
    if (buf[0] == '\0') return;
    if (toStream && stream) fprintf(stream, "%s", buf);
    if (toNet && pkSvSendText(buf) != 0) {
        netState.restart();
        _exit(EXIT_FAILURE);  // a restart routine that returned: the session is lost
    }
    buf[0] = '\0';
}

// Copies text into a name buffer of NET_NAME_SIZE bytes; a text that does not
// fit leaves the empty name (no such name is ever made here).
static void setName(char *name, const char *text) {
    if (text == nullptr || strlen(text) >= NET_NAME_SIZE) {
        name[0] = '\0';
        return;
    }
    strcpy(name, text);
}

// Names path as the file of the next download and clears deleteAfterSend.
void netSetFileName(const char *path) {
    setName(netState.netFileName, path);
    netState.deleteAfterSend = 0;
}

// Marks the named file to be deleted once it has been sent.
void netDeleteFileAfterSend() { netState.deleteAfterSend = 1; }

// Returns the named file, "" when none; the text belongs to this layer.
const char *netGetFileName() { return netState.netFileName; }

// Deletes the named file, when one is named, and forgets its name.
void netRemoveFile() {
    if (netState.netFileName[0] != '\0') unlink(netState.netFileName);
    netState.netFileName[0] = '\0';
    netState.deleteAfterSend = 0;
}

// Remembers path as the transfer directory (the empty name when it does not
// fit).
void setTmpDirName(const char *path) { setName(netState.tmpDirName, path); }

// Returns the remembered transfer directory, "" when none; the text belongs
// to this layer.
const char *getTmpDirName() { return netState.tmpDirName; }

// Forgets the transfer directory without removing it (the version-control
// layer does so after it removed the directory itself).
void clearTmpDirName() { netState.tmpDirName[0] = '\0'; }

// Makes the transfer directory, at most three attempts; see xfer.h.  Returns
// 0, or 1 after message 110 ("mkdir", "chown").
int createTmpDir(mode_t mode) {
    if (netState.tmpDirName[0] != '\0') removeTmpDir();
    for (int attempt = 0; attempt < 3; attempt++) {
        char name[NET_NAME_SIZE];
        if (tempMake(name, sizeof name, "/var/tmp", "tavo", TEMP_DIR) != 0) {
            error(msgGet(110, errnoText(errno), "mkdir"));
            continue;
        }
        if (chown(name, getuid(), getgid()) != 0) {
            error(msgGet(110, errnoText(errno), "chown"));
            rmdir(name);
            return 1;
        }
        if ((mode & 0700) != 0700) chmod(name, mode & 0700);
        setTmpDirName(name);
        return 0;
    }
    return 1;
}

// Removes one entry of a walked tree, children before their directory.
static int removeEntry(const char *path, const struct stat *, int flag, struct FTW *) {
    return (flag == FTW_DP ? rmdir(path) : unlink(path)) == 0 ? 0 : -1;
}

// Returns 1 when path names a directory that this layer may remove: directly
// below /var/tmp, beginning with "tavo", no further '/'.
static int isTransferDirName(const char *path) {
    size_t n = strlen(TMP_DIR_PREFIX);
    return strncmp(path, TMP_DIR_PREFIX, n) == 0 && strchr(path + n, '/') == nullptr;
}

// Removes the transfer directory and everything in it, never following a
// symbolic link or leaving the file system; see xfer.h.
int removeTmpDir() {
    const char *dir = netState.tmpDirName;
    if (!isTransferDirName(dir)) return 1;
    struct stat st;
    if (lstat(dir, &st) != 0 && errno == ENOENT) {
        clearTmpDirName();
        return 0;
    }
    if (nftw(dir, removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) != 0) return 1;
    clearTmpDirName();
    return 0;
}

// Logs message n with its arguments and puts the same text into the
// request's message buffer.
static void logAndLoad(int n, int a, int b) {
    msgLoad(netState.msgBuff, n, a, b);
    error(msgGet(n, a, b));
}

// Receives the blocks of an upload into fd; see xfer.h.  The blocks are
// gathered and written UPLOAD_WRITE_SIZE bytes at a time: one system call
// per 2 KB packet was a sixth of a large check-in.
int netXferFromClient(int fd, const char *path, long long expected) {
    constexpr size_t UPLOAD_WRITE_SIZE = 256 * 1024;
    static char gathered[UPLOAD_WRITE_SIZE];  // a worker serves one upload at a time
    size_t held = 0;
    long long received = 0;
    SumState sum;
    sumInit(&sum);
    netState.uploadSum[0] = '\0';
    // Each piece is summed as it goes to the file, so that the check-in need
    // not read the file again to learn its checksum.
    auto put = [&]() {
        sumUpdate(&sum, reinterpret_cast<const unsigned char *>(gathered), held);
        return writeWhole(fd, gathered, held);
    };
    for (;;) {
        int length;
        if (held + PK_CHUNK_SIZE + 1 > sizeof gathered) {
            if (put() != 0) break;
            held = 0;
        }
        if (pkSvGetBlock(gathered + held, &length) != 0) {
            error(msgGet(897, "pkSvGetBlock", "netXferFromClient"));
            close(fd);
            netRemoveFile();
            return 1;
        }
        if (length == 0) {
            if (put() != 0) break;
            struct stat st;
            if (fstat(fd, &st) == 0 && sum.bytes == static_cast<unsigned long long>(st.st_size)) {
                netState.uploadFile = {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
                sumText(&sum, netState.uploadSum);
            }
            close(fd);
            return 0;
        }
        received += length;
        if (expected >= 0 && received > expected) {
            logAndLoad(1125, static_cast<int>(expected), static_cast<int>(received));
            close(fd);
            netRemoveFile();
            return 1;
        }
        held += static_cast<size_t>(length);
    }
    // A write failed.
    error(msgGet(110, errnoText(errno), "write"));
    msgLoad(netState.msgBuff, isBlocksAvail(path) == 1 ? 928 : 927, "tmp");
    close(fd);
    netRemoveFile();
    return 1;
}

// The checksum of the upload now at path (see xfer.h).  Returns 0 with the
// text in out, or 1 when the last upload's sum is not known or path is not
// the file it was written to, unchanged.
int uploadCheckSum(const char *path, char *out) {
    struct stat st;
    if (netState.uploadSum[0] == '\0' || lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    const auto &u = netState.uploadFile;
    if (st.st_dev != u.dev || st.st_ino != u.ino || st.st_size != u.size || st.st_mtim.tv_sec != u.mtimeSec ||
        st.st_mtim.tv_nsec != u.mtimeNsec)
        return 1;
    strcpy(out, netState.uploadSum);
    return 0;
}

// Refuses an upload: closes fd when still open, removes the transfer
// directory, and sends N, the request's message text and Z.  Returns 1.
static int refuseUpload(int fd) {
    if (fd >= 0) close(fd);
    removeTmpDir();
    netState.netFileName[0] = '\0';
    if (pkSvSendNak() != 0) return error(msgGet(897, "pkSvSendNak", "getFileFromClient"));
    if (pkSvSendText(netState.msgBuff) != 0) return error(msgGet(897, "pkSvSendText", "getFileFromClient"));
    if (pkSvSendEndOfText() != 0) return error(msgGet(897, "pkSvSendEndOfText", "getFileFromClient"));
    return 1;
}

// Receives one FileUpload; see xfer.h.
int getFileFromClient() {
    netState.msgBuff[0] = '\0';
    if (pkSvGetXferFileRq() != 0) return error(msgGet(897, "pkSvGetXferFileRq", "getFileFromClient"));
    int size;
    if (pkSvGetLong(&size) != 0) return error(msgGet(897, "pkSvGetLong", "getFileFromClient"));
    if (createTmpDir(0777) != 0) return 1;

    char path[NET_NAME_SIZE];
    if (snprintf(path, sizeof path, "%s/XXXXXX", netState.tmpDirName) >= static_cast<int>(sizeof path)) return 1;
    int fd = mkstemp(path);
    if (fd < 0) {
        error(msgGet(412));
        msgLoad(netState.msgBuff, 412);
        return refuseUpload(-1);
    }
    netSetFileName(path);
    if (fchown(fd, getuid(), getgid()) != 0) {
        error(msgGet(110, errnoText(errno), "fchown"));
        close(fd);
        return 1;
    }
    if (size < 0 || isFileSizeAvail(path, static_cast<unsigned long>(size)) != 0) {
        logAndLoad(1124, size, 0);
        return refuseUpload(fd);
    }
    if (pkSvSendAck() != 0) {
        error(msgGet(897, "pkSvSendAck", "getFileFromClient"));
        return refuseUpload(fd);
    }
    if (netXferFromClient(fd, path, size) != 0) return refuseUpload(-1);
    off_t got;
    getFileSize(path, &got);
    if (got != size) {
        logAndLoad(1125, size, static_cast<int>(got));
        return refuseUpload(-1);
    }
    if (pkSvSendAck() != 0) {
        error(msgGet(897, "pkSvSendAck", "getFileFromClient"));
        return refuseUpload(-1);
    }
    return 0;
}

// Sends fd as B blocks and the empty B.  Returns 0, or 1 after message 110
// ("read") or a failed send.
int xferToNet(int fd) {
    char block[PK_CHUNK_SIZE];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error(msgGet(110, errnoText(errno), "read"));
        if (pkSvSendBlock(block, static_cast<int>(n)) != 0) return 1;
        if (n == 0) return 0;
    }
}

// Serves a P packet; see xfer.h.
int sv_rqFileFromServer() {
    int fd;
    if (netState.netFileName[0] == '\0' || openFile(&fd, netState.netFileName, O_RDONLY, 0) != 0) {
        return error(msgGet(427));
    }
    int rc = xferToNet(fd);
    if (close(fd) != 0) rc = 1;
    if (rc != 0) return 1;
    if (netState.deleteAfterSend) netRemoveFile();
    return 0;
}
