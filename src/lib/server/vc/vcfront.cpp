// vcfront.cpp - the front of the version-control layer: the only way the
// file transactions reach the history of a file source.  Each operation takes
// the source's file type, its source id and a SID, picks the archive form,
// computes the archive's paths below <family home>/vc/ and hands the work to
// the commands (vcrun.cpp), the guarded check-in (vcdelta.cpp) or the binary
// store (binstore.cpp).  Also the classification of a new file's contents.
//
// Runs in a daemon worker inside a file transaction (file creation runs
// vcCreate in a forked child of the worker).  Blocks on the commands it runs
// and on the lock of a binary directory.  Every operation that uses a
// source's archive settles the source's kept change of a worker that ended
// first (vcKeepSettle: one lstat when there is none), so that nothing reads
// or changes an archive that a change not committed left behind.  Results are 0 or the number of the
// message appended to msg (or -1 / 1 where an operation says so); system
// failures are logged.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "msg.h"
#include "vcint.h"

static struct {
    char location[64];          // vcLocation's text
    char dir[VC_PATH_SIZE];     // the working paths of the current operation
    char path[VC_PATH_SIZE];
    char sidPath[VC_PATH_SIZE];
    char lockPath[VC_PATH_SIZE];
} front;

// The row of the file-type table for fileType; codes outside 0 to 7 read as 3.
static const VcFileTypeInfo &typeInfo(int fileType) {
    if (fileType < 0 || fileType > 7) return vcFileTypes[VC_NONE];
    return vcFileTypes[fileType];
}

// The location of the source's archive below <home>/vc/: the id as six (or
// more) digits, its first four as four one-digit directories, the prefix of
// the file type, the remaining digits.  Static text.  Built by hand rather
// than by two printf calls: an extraction asks for it for every file.
const char *vcLocation(long sourceId, int fileType) {
    char digits[32];
    if (sourceId >= 0) {
        char reversed[24];
        int n = 0;
        for (unsigned long v = static_cast<unsigned long>(sourceId); v != 0 || n == 0; v /= 10)
            reversed[n++] = static_cast<char>('0' + v % 10);
        int at = 0;
        for (int pad = n; pad < 6; pad++) digits[at++] = '0';
        while (n > 0) digits[at++] = reversed[--n];
        digits[at] = '\0';
    } else {
        snprintf(digits, sizeof digits, "%06ld", sourceId);
    }
    const char *prefix = vcPrefix[typeInfo(fileType).code];
    char *out = front.location;
    char *const end = front.location + sizeof front.location - 1;
    for (int i = 0; i < 4; i++) {
        *out++ = digits[i];
        *out++ = '/';
    }
    for (const char *p = prefix; *p && out < end; p++) *out++ = *p;
    for (const char *p = digits + 4; *p && out < end; p++) *out++ = *p;
    *out = '\0';
    return front.location;
}

// pathOut = <home>/vc/<location>; dirOut = pathOut up to its last "/".
void vcTextOrPvcsBinaryPath(int fileType, long sourceId, char *dirOut, char *pathOut) {
    char path[VC_PATH_SIZE];
    vcJoin(path, vcHome(), "/vc/", vcLocation(sourceId, fileType));
    if (pathOut) vcCopyText(pathOut, path, VC_PATH_SIZE);
    if (dirOut) {
        vcCopyText(dirOut, path, VC_PATH_SIZE);
        char *slash = strrchr(dirOut, '/');
        if (slash) *slash = '\0';
    }
}

// dirOut = the binary directory (always the "b." prefix), sfileOut =
// dirOut/s.binary, sidPathOut = dirOut/<sid>.
void vcSccsBinaryPath(long sourceId, const char *sid, char *dirOut, char *sfileOut, char *sidPathOut) {
    char dir[VC_PATH_SIZE];
    vcJoin(dir, vcHome(), "/vc/", vcLocation(sourceId, VC_BINARY));
    if (dirOut) vcCopyText(dirOut, dir, VC_PATH_SIZE);
    if (sfileOut) vcJoin(sfileOut, dir, "/s.binary");
    if (sidPathOut) vcJoin(sidPathOut, dir, "/", sid ? sid : "");
}

// 1 when sid is two to four numbers of at most nine digits joined by ".".
int vcSidIsValid(const char *sid) {
    if (sid == nullptr || strlen(sid) > VC_SID_SIZE - 1) return 0;
    int parts = 0, digits = 0;
    for (const char *p = sid;; p++) {
        if (*p >= '0' && *p <= '9') {
            if (++digits > 9) return 0;
        } else if (*p == '.' || *p == '\0') {
            if (digits == 0) return 0;
            parts++;
            digits = 0;
            if (*p == '\0') break;
        } else {
            return 0;
        }
    }
    return parts >= 2 && parts <= 4 ? 1 : 0;
}

// Refuses a SID that may not name a file of a binary directory: appends 1634
// and returns 1634.
static int badSid(const char *sid, char *msg) { return msgLoad(msg, 1634, sid ? sid : ""); }

// The same refusal where the operation's failure result is -1.
static int badSidRebuild(const char *sid, char *msg) {
    badSid(sid, msg);
    return -1;
}

// Writes version sid of the source into outFile.  Returns 0, the number of
// the message appended, or -1 after a failed rebuild of a binary version.
int vcGet(int fileType, long sourceId, const char *sid, int noKeywords, const char *keywordText,
          const char *outFile, const char *clientHost, const char *clientDir, char *msg) {
    if (int rc = vcKeepSettle(fileType, sourceId, msg)) return rc;
    const VcFileTypeInfo &info = typeInfo(fileType);
    if (info.archiveFile) {
        vcTextOrPvcsBinaryPath(fileType, sourceId, front.dir, front.path);
        return vcExtractFile(front.path, sid, noKeywords, keywordText, outFile, clientHost, clientDir, msg);
    }
    if (info.binaryDir) {
        if (!vcSidIsValid(sid)) return badSidRebuild(sid, msg);
        vcSccsBinaryPath(sourceId, sid, front.dir, nullptr, front.sidPath);
        return vcGetSCCSBinaryFile(front.sidPath, outFile, msg) < 0 ? -1 : 0;
    }
    return 0;
}

// Version sid read in the process (see vc.h).  Returns 0 or 1.
int vcGetText(int fileType, long sourceId, const char *sid, int noKeywords, std::string *out) {
    if (!typeInfo(fileType).archiveFile || vcKind(nullptr) != VC_KIND_SCCS) return 1;
    if (vcKeepSettle(fileType, sourceId, nullptr) != 0) return 1;  // vcGet says why
    vcTextOrPvcsBinaryPath(fileType, sourceId, front.dir, front.path);
    return vcReadVersion(front.path, sid, noKeywords, out);
}

// Takes the edit lock on version sid, writes the version into outFile unless
// lockOnly, and puts the SID of the delta to come in newSidOut.  Returns 0,
// the number of the message appended, or -1 after a failed rebuild.
int vcGetEdit(int fileType, long sourceId, const char *sid, const char *outFile, char *newSidOut,
              int lockOnly, char *msg) {
    if (int rc = vcKeepSettle(fileType, sourceId, msg)) return rc;
    const VcFileTypeInfo &info = typeInfo(fileType);
    if (info.archiveFile) {
        vcTextOrPvcsBinaryPath(fileType, sourceId, front.dir, front.path);
        return vcGetFileForEdit(front.path, sid, lockOnly ? "/dev/null" : outFile, newSidOut, msg);
    }
    if (!info.binaryDir) return 0;
    if (!vcSidIsValid(sid)) return badSidRebuild(sid, msg);
    char sfile[VC_PATH_SIZE], sidPath[VC_PATH_SIZE];
    vcSccsBinaryPath(sourceId, sid, front.dir, sfile, sidPath);
    // The version is rebuilt straight into outFile (privately, beside it),
    // never as a copy in the directory that other readers see; a lock alone
    // only proves that the version can be rebuilt.
    if (lockOnly) {
        if (vcBinaryVersionObtainable(sidPath, msg) != 0) return -1;
    } else if (vcGetSCCSBinaryFile(sidPath, outFile, msg) < 0) {
        return -1;
    }
    return vcGetFileForEdit(sfile, sid, "/dev/null", newSidOut, msg);
}

// Checks newFile in as version newSid under the lock taken by vcGetEdit;
// removes the session's temporary directory.  Returns 0 or non-zero.
int vcPut(int fileType, long sourceId, const char *newSid, const char *newFile, char *msg) {
    if (int rc = vcKeepSettle(fileType, sourceId, msg)) return rc;
    const VcFileTypeInfo &info = typeInfo(fileType);
    if (info.archiveFile) {
        vcTextOrPvcsBinaryPath(fileType, sourceId, front.dir, front.path);
        return vcDeltaFile(front.path, newSid, newFile, msg);
    }
    if (!info.binaryDir) return 0;
    if (!vcSidIsValid(newSid)) {
        vcSession.removeTmpDir();
        return badSid(newSid, msg);
    }
    char sfile[VC_PATH_SIZE], sidPath[VC_PATH_SIZE];
    vcSccsBinaryPath(sourceId, newSid, front.dir, sfile, sidPath);
    return vcSCCSBinaryDeltaFile(sfile, sidPath, newSid, newFile, msg);
}

// Releases the edit lock whose pending delta is newSid.  Returns 0, 1 or 912.
int vcUnGet(int fileType, long sourceId, const char *newSid, char *msg) {
    if (int rc = vcKeepSettle(fileType, sourceId, msg)) return rc;
    const VcFileTypeInfo &info = typeInfo(fileType);
    if (info.archiveFile) {
        vcTextOrPvcsBinaryPath(fileType, sourceId, front.dir, front.path);
        return vcReleaseFileLock(front.path, newSid, msg);
    }
    if (!info.binaryDir) return 0;
    char sfile[VC_PATH_SIZE];
    vcSccsBinaryPath(sourceId, "", front.dir, sfile, nullptr);
    return vcReleaseFileLock(sfile, newSid, msg);
}

// Removes the newest delta sid.  For a binary directory the version before it
// is made a full copy first, and the files of sid go only after s.binary has
// lost its delta, so that a failure leaves every version obtainable.
// Returns 0, the number of the message appended, 1, or -1.
int vcUnPut(int fileType, long sourceId, const char *sid, char *msg) {
    if (int rc = vcKeepSettle(fileType, sourceId, msg)) return rc;
    const VcFileTypeInfo &info = typeInfo(fileType);
    if (info.archiveFile) {
        vcTextOrPvcsBinaryPath(fileType, sourceId, front.dir, front.path);
        return vcRemoveFileDelta(front.path, sid, msg);
    }
    if (!info.binaryDir) return 0;
    if (!vcSidIsValid(sid)) return badSidRebuild(sid, msg);
    char dir[VC_PATH_SIZE], sfile[VC_PATH_SIZE], sidPath[VC_PATH_SIZE];
    vcSccsBinaryPath(sourceId, sid, dir, sfile, sidPath);
    if (vcLockDir(dir, 1) != 0) {
        msgLoad(msg, 1673, dir);
        return -1;
    }
    const char *last = strrchr(sid, '.') + 1;
    bool first = strcmp(last, "1") == 0;
    if (!first) {
        char previous[VC_PATH_SIZE];
        vcCopyText(previous, sidPath, sizeof previous);
        vcCalcPreviousVer(previous);
        if (vcGetSCCSBinaryFile(previous, nullptr, msg) < 0) {
            vcUnlockDir();
            return -1;
        }
    }
    int rc = vcRemoveFileDelta(sfile, sid, msg);
    // The undone version's full copy and delta go with it; one that stays
    // would be a version that the archive does not know, so a removal that
    // fails fails the undo (426, logged and appended), and the change's keep
    // puts the directory back whole.
    std::string delta = std::string(sidPath) + "d";
    for (const std::string &path : {delta, std::string(sidPath)}) {
        if (rc != 0 || (first && path == delta)) continue;
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            int e = errno;
            error(msgGet(426, errnoText(e), "unlink", path.c_str()));
            rc = msgLoad(msg, 426, errnoText(e), "unlink", path.c_str());
        }
    }
    vcUnlockDir();
    return rc;
}

// Tells whether an edit lock for newSid is outstanding; under SCCS it is also
// released.  Returns 1 or 0 (SCCS: 1 only when the release succeeded); under
// PVCS the lock query's result (1, 0, 612 or 613).
int vcLockIsThere(int fileType, long sourceId, const char *newSid, const char *vcKind, char *msg) {
    bool sccs = vcKind && (strcmp(vcKind, "sccs") == 0 || strcmp(vcKind, "SCCS") == 0);
    if (!sccs) {
        if (int rc = vcKeepSettle(fileType, sourceId, msg)) return rc;
        char lockSid[VC_SID_SIZE];
        vcCopyText(lockSid, newSid, sizeof lockSid);
        vcTextOrPvcsBinaryPath(fileType, sourceId, front.dir, front.path);
        return pvcsVerifyLock(front.path, "", lockSid, msg);
    }
    const VcFileTypeInfo &info = typeInfo(fileType);
    VcArchiveNames names;
    if (info.archiveFile) {
        vcTextOrPvcsBinaryPath(fileType, sourceId, front.dir, front.path);
    } else if (info.binaryDir) {
        vcSccsBinaryPath(sourceId, "", front.dir, front.path, nullptr);
    } else {
        return 0;
    }
    vcArchiveNames(front.path, &names);
    vcCopyText(front.lockPath, names.lockFile, sizeof front.lockPath);
    if (!fileIsThere(front.lockPath)) return 0;
    return vcUnGet(fileType, sourceId, newSid, msg) == 0 ? 1 : 0;
}

// 0 when the source has an "s." archive file of the text form, else 1.
int vcType(long sourceId) {
    char path[VC_PATH_SIZE];
    vcTextOrPvcsBinaryPath(VC_TEXT, sourceId, nullptr, path);
    return fileIsThere(path) ? 0 : 1;
}

// Classifies the contents of a new file: 0 text; 5 long (a line of 511 or
// more characters, SCCS); 1 (SCCS) or 2 (PVCS) binary, with notice 896,
// when it holds a NUL byte or a line that begins with byte 0x01.  Returns 0
// with *fileTypeOut set, or 1 when the file cannot be opened or read.
int vcFileType(const char *path, int *fileTypeOut, const char *name, char *msg) {
    int fd;
    if (openFile(&fd, path, O_RDONLY | O_CLOEXEC, 0) != 0) return 1;
    FILE *f = fdopen(fd, "r");
    if (f == nullptr) {
        close(fd);
        return error(msgGet(426, errnoText(errno), "fdopen", path));
    }
    char *kindValue;
    VcKind kind = vcKind(&kindValue);
    *fileTypeOut = VC_TEXT;
    long column = 0;
    int rc = 0;
    for (;;) {
        int c = getc_unlocked(f);
        if (c == EOF) {
            if (ferror(f)) rc = error(msgGet(426, errnoText(errno), "read", path));
            break;
        }
        if (c == '\n') {
            column = 0;
            continue;
        }
        column++;
        if (c == 0 || (c == 1 && column == 1)) {
            if (kind == VC_KIND_SCCS || kind == VC_KIND_PVCS) {
                *fileTypeOut = kind == VC_KIND_SCCS ? VC_BINARY : VC_PVCS_BINARY;
                msgLoad(msg, 896, name);
            } else {
                msgLoad(msg, 912, kindValue);
            }
            break;
        }
        if (column >= 511 && kind == VC_KIND_SCCS) {
            *fileTypeOut = VC_LONG;
            break;
        }
    }
    fclose(f);
    free(kindValue);
    return rc;
}

// Makes the directories of a PVCS archive as the account TAVO_VCLOGIN names,
// in a child.  Returns 0 or the child's non-zero exit code; a failed fork
// ends the worker with status 1.
static int pvcsMakeDir(const char *dir) {
    pid_t pid = osEnv.fork();
    if (pid < 0) {
        error(msgGet(110, errnoText(errno), "fork"));
        exit(1);
    }
    if (pid == 0) {
        char *login = env("TAVO_VCLOGIN");
        if (login) {
            struct passwd *pw = getpwnam(login);
            if (pw == nullptr || setuid(pw->pw_uid) != 0) {
                error(msgGet(416));
                _exit(1);
            }
        }
        int rc = makePath(dir, 0775);
        if (rc != 0) error(msgGet(416));
        _exit(rc);
    }
    *vcSession.gc_pid = pid;
    int status = 0;
    int waited = vcWaitChild(pid, &status);
    *vcSession.gc_pid = 0;
    if (waited != 0) return error(msgGet(110, errnoText(errno), "waitpid"));
    if (WIFSIGNALED(status)) return 1;
    return WEXITSTATUS(status);
}

// Replaces the message buffer's text by message n naming what, logs it, and
// returns result.
static int replaceAndLog(char *msg, int n, const char *what, int result) {
    msgReLoad(msg, n, what);
    error(msgGet(n, what));
    return result;
}

// The body of vcCreate (without the removal of the temporary directory).
static int createArchive(int fileType, long sourceId, const char *inputFile, char *msg) {
    std::string t = vcSession.getTmpDirName();
    VcKind kind = vcKind(nullptr);
    off_t size;
    if (getFileSize(inputFile, &size) != 0) {
        msgLoad(msg, 1143, inputFile);
        return error(msgGet(1143, inputFile));
    }
    unsigned long needed = static_cast<unsigned long>(1.1 * static_cast<double>(size));
    int rc = isFileSizeAvail(inputFile, needed);
    if (rc != 0) return replaceAndLog(msg, 1129, t.c_str(), rc);
    // The upload's sum as it arrived, when the input is that upload still;
    // else the input is read and summed.
    char inputSum[CHECKSUM_SIZE] = "";
    bool known = kind == VC_KIND_SCCS && vcSession.uploadSum != nullptr && vcSession.uploadSum(inputFile, inputSum) == 0;
    if (kind == VC_KIND_SCCS && !known && getCheckSum(inputFile, inputSum) != 0)
        return replaceAndLog(msg, 1142, inputFile, 1);

    const VcFileTypeInfo &info = typeInfo(fileType);
    if (fileType < 0 || fileType > 7 || fileType == VC_NONE) return 0;
    char dir[VC_PATH_SIZE], archive[VC_PATH_SIZE], sfile[VC_PATH_SIZE];
    if (info.binaryDir)
        vcSccsBinaryPath(sourceId, "1.1", dir, sfile, archive);
    else
        vcTextOrPvcsBinaryPath(fileType, sourceId, dir, archive);

    if (kind == VC_KIND_SCCS && makePath(dir, 0755) != 0) return error(msgGet(416));
    if (kind == VC_KIND_PVCS && !dirExists(dir) && (rc = pvcsMakeDir(dir)) != 0) return rc;
    if ((rc = isFileSizeAvail(dir, needed)) != 0) return replaceAndLog(msg, 1129, dir, rc);

    struct stat st;
    if (info.archiveFile) {
        if (stat(inputFile, &st) != 0) return -error(msgGet(110, errnoText(errno), "stat"));
        if (st.st_size > 0 && fileType != VC_PVCS_BINARY)
            rc = vcCreateFile(archive, inputFile, msg);
        else
            rc = vcInitializeFile(archive, inputFile, fileType, msg);
        if (rc != 0 || kind != VC_KIND_SCCS) return rc;
        char stored[CHECKSUM_SIZE];
        if (getSCCSCheckSum(archive, "1.1", stored) != 0) return replaceAndLog(msg, 1136, archive, 1);
        if (strcmp(stored, inputSum) != 0) return replaceAndLog(msg, 1135, archive, 1);
        return 0;
    }
    if (info.binaryDir) {
        // s.binary first: its admin refuses an existing one before the full
        // copy "1.1" of that source could be overwritten.
        if (vcLockDir(dir, 1) != 0) return 1;
        rc = vcInitializeFile(sfile, nullptr, fileType, msg);
        if (rc == 0) rc = vcCopy(inputFile, archive);
        vcUnlockDir();
        if (rc != 0) return rc;
    } else {  // 4: the archive file brought in whole
        if (stat(inputFile, &st) != 0) return -error(msgGet(110, errnoText(errno), "stat"));
        if (vcCopy(inputFile, archive) != 0) return 1;
    }
    if (kind != VC_KIND_SCCS) return 0;  // no checksum of the input was taken
    char copySum[CHECKSUM_SIZE];
    if (getCheckSum(archive, copySum) != 0) return replaceAndLog(msg, 1142, archive, 1);
    if (strcmp(copySum, inputSum) != 0) return replaceAndLog(msg, 1135, archive, 1);
    return 0;
}

// Creates the archive of a new source with inputFile as version 1.1 and
// removes the session's temporary directory (which holds the upload).
// Returns 0 or the failing step's non-zero result.
int vcCreate(int fileType, long sourceId, const char *inputFile, char *msg) {
    int rc = vcKeepSettle(fileType, sourceId, msg);
    if (rc == 0) rc = createArchive(fileType, sourceId, inputFile, msg);
    vcSession.removeTmpDir();
    return rc;
}
