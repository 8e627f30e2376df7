// vcdelta.cpp - check-in of a new version into an archive file, guarded: the
// archive and its lock file are kept as they were first, free space is
// tested for the command's worst case, the new contents' checksum is compared
// with that of the version as stored, and on any failure the archive and lock
// file are put back; when even that fails, the copies are kept in an error
// directory of their own and the reply says where.  Also the layer's plain
// file copy.
//
// The stored archive and its lock file are synced, with their directory,
// before the check-in returns, so that the commit that follows never names
// a version that a crash could take back; their writing-out begins as soon
// as the command ends and runs while the new version is read back.
//
// How an SCCS archive is kept.  CSSC never writes into the archive or its
// lock file: delta writes the new archive as x.<name> and the new lock file
// as q.<name>, removes the old names and renames the new files over them.
// So a descriptor opened on each before the command goes on reading the old
// version, and a copy is written from it only when a restore is needed.  (A
// hard link would name the old inode on disk, but CSSC refuses to change an
// archive that has a second link.)  A PVCS archive is copied as before.
//
// Runs in a daemon worker inside a check-in transaction.  Blocks on the
// archive's lock (held from keeping the old archive to the end, so no other
// change of the archive falls between a copy and its restore), the check-in
// command, the copies and the checksum command.  Changes the
// process's working directory (the session's temporary directory while the
// command runs, "/var/tmp/" afterwards).  Every message appended here is
// also logged, except 110 and 912.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "msg.h"
#include "vcint.h"

// Appends message n with its arguments to msg and logs the same text.
// Returns n.
template <typename... Args>
static int loadAndLog(char *msg, int n, Args... args) {
    msgLoad(msg, n, args...);
    error(msgGet(n, args...));
    return n;
}

// Copies the regular file from to to: a new file of mode 0644 written
// beside it and renamed over what the name held (a device or a link there
// is refused).  From is opened without waiting, so that a fifo in its place
// holds up nothing.  Returns 0, or 1 after logging 426 (open), 1842 (from
// no regular file), 418 (read) or 419 (write); after a failed read or
// write to is removed.
int vcCopy(const char *from, const char *to) {
    int in = fileOpenRegular(from, 0);
    if (in < 0 && errno == EINVAL) return error(msgGet(1842, from));
    if (in < 0) return error(msgGet(426, errnoText(errno), "open", from));
    VcOutput out;
    if (int e = vcOutputOpen(&out, to, 0644)) {
        close(in);
        return error(msgGet(426, errnoText(e), "open", to));
    }
    static char block[65536];
    int rc = 0;
    for (;;) {
        ssize_t n = read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        if (n < 0) {
            rc = error(msgGet(418, from, to));
            break;
        }
        ssize_t done = 0;
        while (done < n) {
            ssize_t w = osEnv.write(out.fd, block + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += w;
        }
        if (done < n) {
            rc = error(msgGet(419, from, to));
            break;
        }
    }
    close(in);
    if (rc == 0 && vcOutputCommit(&out) != 0) rc = error(msgGet(419, from, to));
    if (rc != 0) {
        // No partial copy stays: neither the unique file nor an earlier to
        // (a regular file; nothing else was ever accepted as to).
        vcOutputAbandon(&out);
        if (vcOutputRefused(to) == 0) unlink(to);
    }
    return rc;
}

// The lock file of an SCCS archive ("p." beside it).
static std::string lockFileOf(const char *archivePath) {
    VcArchiveNames names;
    vcArchiveNames(archivePath, &names);
    return names.lockFile;
}

// Copies from over to with "cp -p" to a unique name beside it and a rename,
// so that a failed copy leaves to as it was; mode (when not 0) is given to
// the copy before the rename.  Returns 0, or 1 (logged).
static int copyOver(const char *from, const char *to, mode_t mode) {
    char temp[VC_PATH_SIZE];
    if (getTempName(to, temp) != 0) return 1;
    if (vcCpFile(from, temp) != 0 || (mode != 0 && changeMode(temp, mode) != 0)) {
        unlink(temp);
        return 1;
    }
    if (rename(temp, to) != 0) {
        error(msgGet(426, errnoText(errno), "rename", to));
        unlink(temp);
        return 1;
    }
    return 0;
}

// Writes the file held open as fd (read from its start) to path: a new file
// beside path renamed over it, with the held file's mode (or mode when not
// 0), times and, where the process may give it, its owner.  Returns 0, or 1
// after logging 426, 418 or 419.
static int writeHeld(int fd, const char *path, mode_t mode) {
    struct stat st;
    if (fstat(fd, &st) != 0) return error(msgGet(426, errnoText(errno), "fstat", path));
    VcOutput out;
    if (int e = vcOutputOpen(&out, path, mode != 0 ? mode : st.st_mode & 07777))
        return error(msgGet(426, errnoText(e), "open", path));
    static char block[65536];
    off_t at = 0;
    int rc = 0;
    for (;;) {
        ssize_t n = pread(fd, block, sizeof block, at);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        if (n < 0) {
            rc = error(msgGet(418, path, out.temp));
            break;
        }
        at += n;
        ssize_t done = 0;
        while (done < n) {
            ssize_t w = osEnv.write(out.fd, block + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += w;
        }
        if (done < n) {
            rc = error(msgGet(419, path, out.temp));
            break;
        }
    }
    if (rc != 0) {
        vcOutputAbandon(&out);
        return rc;
    }
    if (geteuid() == 0 || st.st_uid == geteuid()) {
        if (fchown(out.fd, st.st_uid, st.st_gid) != 0) {
            // The owner stays the process's; mode and contents are what count.
        }
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out.fd, times);
    if (int e = vcOutputCommit(&out)) return error(msgGet(426, errnoText(e), "rename", path));
    return 0;
}

// Opens the file at path to keep its present inode: a regular file, read
// only.  Returns 0 with *fd set, or 1 after logging 426.
static int holdFile(const char *path, int *fd) {
    *fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (*fd >= 0 && fstat(*fd, &st) == 0 && S_ISREG(st.st_mode)) return 0;
    int e = *fd >= 0 ? EINVAL : errno;
    if (*fd >= 0) close(*fd);
    *fd = -1;
    return error(msgGet(426, errnoText(e), "open", path));
}

// Puts the archive and its lock file back from their recovery copies.
// Returns 1 when both were put back, else 0.
int recoverSCCSfile(const char *archivePath, const char *archiveRecovery, const char *lockRecovery) {
    if (copyOver(archiveRecovery, archivePath, 0444) != 0) return 0;
    if (copyOver(lockRecovery, lockFileOf(archivePath).c_str(), 0) != 0) return 0;
    return 1;
}

// Keeps the session's temporary directory, which holds the recovery copies
// and the work file, as <parent>/error.<name>, appends message messageNumber
// naming the archive (and lock file) and the saved copies, logs it, and
// writes the whole reply text to <archive recovery>.error.  archiveRecovery
// and lockRecovery (VC_PATH_SIZE bytes) are changed to the saved names.
// Returns 0, or 1 when the failure record cannot be written.
int createVcRecoveryMsgFile(char *msg, int messageNumber, const char *archivePath,
                            char *archiveRecovery, const char *workFile, VcKind kind,
                            char *lockRecovery) {
    std::string lockFile = kind == VC_KIND_SCCS ? lockFileOf(archivePath) : "";
    char *tmpDir = dirPath(workFile);
    std::string t = tmpDir ? tmpDir : ".";
    free(tmpDir);
    char *parent = dirPath(t.c_str());
    char *name = basePath(t.c_str());
    std::string errorDir = std::string(parent ? parent : ".") + "/error." + name;
    free(parent);
    free(name);
    // A rename in place of "mv": the error directory lies beside T.  When it
    // fails, the copies stay where they are and the message names them there.
    std::string keptIn = t;
    if (rename(t.c_str(), errorDir.c_str()) == 0)
        keptIn = errorDir;
    else
        error(msgGet(110, errnoText(errno), "rename"));

    char *base = basePath(archiveRecovery);
    vcJoin(archiveRecovery, keptIn.c_str(), "/", base);
    free(base);
    if (kind == VC_KIND_SCCS) {
        base = basePath(lockRecovery);
        vcJoin(lockRecovery, keptIn.c_str(), "/", base);
        free(base);
    }
    std::string what, copies;
    if (kind == VC_KIND_SCCS) {
        what = std::string(archivePath) + " \n         and " + lockFile;
        copies = std::string(archiveRecovery) + " \n         and " + lockRecovery + " respectively";
    } else {
        what = archivePath;
        copies = archiveRecovery;
    }
    msgLoad(msg, messageNumber, what.c_str(), copies.c_str());
    error(msgGet(messageNumber, archivePath, archiveRecovery));

    std::string record = std::string(archiveRecovery) + ".error";
    // A new file only, in the directory kept for the administrator.
    int fd = open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (f == nullptr) {
        int e = errno;
        if (fd >= 0) close(fd);
        return error(msgGet(426, errnoText(e), "fopen", "recordVcRecovery"));
    }
    fputs(msg, f);
    fputc('\n', f);
    if (fclose(f) != 0) return error(msgGet(426, errnoText(errno), "fclose", "recordVcRecovery"));
    return 0;
}

// Leaves the temporary directory: the working directory becomes "/var/tmp/"
// (110 appended when it cannot) and T is removed.
static void leaveTmpDir(char *msg) {
    if (chdir("/var/tmp/") != 0) msgLoad(msg, 110, errnoText(errno), "chdir");
    vcSession.removeTmpDir();
}

// The archive file that a command just wrote under path, opened with its
// writing-out begun, so that it runs while the new version is read back
// and summed.  Returns the descriptor, or -1 (path not there).  Only a
// start: what fails here fails again in syncStored's fdatasync, which
// decides.
static int startWriteOut(const char *path) {
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return fd;
}

// Makes the archive that a check-in stored durable before the commit that
// names its new version: the archive and its lock file (each held open by
// startWriteOut, -1 when not there) and the directory where the command
// renamed them into place.  Returns 0, or 1 after logging 110.
static int syncStored(int archiveFd, int lockFd, const char *dir) {
    int e = 0;
    for (int fd : {archiveFd, lockFd})
        if (e == 0 && fd >= 0 && fdatasync(fd) != 0) e = errno;
    int dirFd = e == 0 ? open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (e == 0 && (dirFd < 0 || osEnv.fsync(dirFd) != 0)) e = errno;
    if (dirFd >= 0) close(dirFd);
    return e == 0 ? 0 : error(msgGet(110, errnoText(e), "fsync"));
}

// Checks newFile in as delta sid of the archive, under the lock that the
// check-out took, with the guards described at the top of this file.
// Returns 0; 1 after a failed command or verification (the archive restored
// or saved); else the failing step's result (-1 chdir or rename; 1 copy,
// size, space or checksum; 912).
int vcDeltaFile(const char *archivePath, const char *sid, const char *newFile, char *msg) {
    char *tool = vcToolOutput();
    tool[0] = '\0';
    const char *slash = strrchr(archivePath, '/');
    const char *archiveBase = slash ? slash + 1 : archivePath;
    std::string name = strlen(archiveBase) > 2 ? archiveBase + 2 : archiveBase;
    std::string t = vcSession.getTmpDirName();
    std::string workFile = t + "/" + name;
    char archiveRecovery[VC_PATH_SIZE], lockRecovery[VC_PATH_SIZE];
    vcJoin(archiveRecovery, t.c_str(), "/", (name + ".recovery").c_str());
    vcJoin(lockRecovery, t.c_str(), "/p.", (name + ".recovery").c_str());
    std::string lockFile = lockFileOf(archivePath);
    char *kindValue = nullptr;
    VcKind kind = VC_KIND_OTHER;
    VcArchiveNames names;
    bool guarded = false;
    int rc = 0;
    int oldArchive = -1, oldLock = -1;  // the old inodes of an SCCS archive and its lock file
    int newArchive = -1, newLock = -1;  // the new ones, being written out
    // Lets go of what the check-in holds: the old and new inodes, the lock, the kind's text.
    auto release = [&]() {
        for (int fd : {oldArchive, oldLock, newArchive, newLock})
            if (fd >= 0) close(fd);
        if (guarded) vcUnlockArchive();
        free(kindValue);
    };

    do {
        if (chdir(t.c_str()) != 0) {
            msgLoad(msg, 110, errnoText(errno), "chdir");
            rc = -1;
            break;
        }
        if (strcmp(newFile, workFile.c_str()) != 0 && rename(newFile, workFile.c_str()) != 0) {
            msgLoad(msg, 110, errnoText(errno), "rename");
            rc = -1;
            break;
        }
        // From keeping the old archive to the end of the check-in no other change
        // of the archive may run: a restore must not undo another's delta.
        if (vcArchiveNames(archivePath, &names) == 0) {
            if (vcLockArchive(&names) != 0) {
                msgLoad(msg, 426, errnoText(errno), "flock", names.guard);
                rc = 1;
                break;
            }
            guarded = true;
        }
        kind = vcKind(&kindValue);
        bool kept = kind == VC_KIND_SCCS
                        ? holdFile(archivePath, &oldArchive) == 0 && holdFile(lockFile.c_str(), &oldLock) == 0
                        : vcCpFile(archivePath, archiveRecovery) == 0;
        if (!kept) {
            loadAndLog(msg, 1131);
            rc = 1;
            break;
        }
        if (kind == VC_KIND_OTHER) {
            rc = msgLoad(msg, 912, kindValue);
            break;
        }
        char program[VC_PATH_SIZE];
        if (vcProgram(kind == VC_KIND_SCCS ? "delta" : "put", program) != 0) {
            rc = 1;
            break;
        }
        std::string pvcsArg = std::string(archivePath) + "(" + name + ")";
        std::string sidOpt = std::string("-r") + sid;
        const char *const sccsArgv[] = {"delta", "-y", sidOpt.c_str(), archivePath, nullptr};
        const char *const pvcsArgv[] = {"put", "-m", "-q", "-n", "-f", sidOpt.c_str(), pvcsArg.c_str(),
                                        nullptr};
        const char *const *argv = kind == VC_KIND_SCCS ? sccsArgv : pvcsArgv;

        off_t archiveSize, workSize;
        if (getFileSize(archivePath, &archiveSize) != 0) {
            loadAndLog(msg, 1143, archivePath);
            rc = 1;
            break;
        }
        if (getFileSize(workFile.c_str(), &workSize) != 0) {
            loadAndLog(msg, 1143, workFile.c_str());
            rc = 1;
            break;
        }
        unsigned long needed = static_cast<unsigned long>(1.1 * static_cast<double>(archiveSize)) +
                               static_cast<unsigned long>(workSize);
        if ((rc = isFileSizeAvail(workFile.c_str(), needed)) != 0) {
            loadAndLog(msg, 1130, "/tmp", program);
            break;
        }
        if ((rc = isFileSizeAvail(archivePath, needed)) != 0) {
            loadAndLog(msg, 1130, archivePath, program);
            break;
        }
        // The upload's sum as it arrived, when the work file is that upload
        // still; else the work file is read and summed.
        char workSum[CHECKSUM_SIZE];
        bool known = vcSession.uploadSum != nullptr && vcSession.uploadSum(workFile.c_str(), workSum) == 0;
        if (!known && getCheckSum(workFile.c_str(), workSum) != 0) {
            msgReLoad(msg, 1142, workFile.c_str());
            error(msgGet(1142, workFile.c_str()));
            rc = 1;
            break;
        }

        int cmd = vcRun(-1, program, argv, tool);
        int restored = 0, savedMsg = 0;
        if (cmd != 0) {
            vcAppend(msg, tool);
            restored = 162;
            savedMsg = 1126;
        } else {
            if (vcSession.isVerbose()) vcAppend(msg, tool);
            if (kind == VC_KIND_PVCS) break;  // rc 0
            newArchive = startWriteOut(archivePath);
            newLock = startWriteOut(lockFile.c_str());
            char storedSum[CHECKSUM_SIZE];
            char *dir = dirPath(archivePath);
            std::string archiveDir = dir ? dir : ".";
            free(dir);
            if (vcStoredCheckSum(archivePath, sid, storedSum) != 0) {
                restored = 164;
                savedMsg = 1128;
            } else if (strcmp(storedSum, workSum) != 0) {
                restored = 163;
                savedMsg = 1127;
            } else if ((vcKeepActive() ? vcKeepDurable(nullptr) : syncStored(newArchive, newLock, archiveDir.c_str())) !=
                       0) {
                restored = 162;
                savedMsg = 1126;
            } else {
                break;  // verified and on disk: rc 0
            }
        }
        if (kind == VC_KIND_SCCS) {
            // The recovery copies from the old inodes, then the restore from
            // them; without the copies, straight from the old inodes.
            bool copied = writeHeld(oldArchive, archiveRecovery, 0) == 0 && writeHeld(oldLock, lockRecovery, 0) == 0;
            bool back = copied ? recoverSCCSfile(archivePath, archiveRecovery, lockRecovery) == 1
                               : writeHeld(oldArchive, archivePath, 0444) == 0 &&
                                     writeHeld(oldLock, lockFile.c_str(), 0) == 0;
            if (back) {
                loadAndLog(msg, restored);
                rc = 1;
                break;
            }
        }
        createVcRecoveryMsgFile(msg, savedMsg, archivePath, archiveRecovery, workFile.c_str(), kind,
                                lockRecovery);
        vcSession.clearTmpDirName();
        release();
        return 1;
    } while (false);

    release();
    leaveTmpDir(msg);
    return rc;
}
