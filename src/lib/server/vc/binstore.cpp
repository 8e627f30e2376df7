// binstore.cpp - the server's own store of binary files: per source a binary
// directory holding the newest version as a full copy, older versions as
// reverse deltas (<SID>d turns version <SID> into the one before it) or as
// full copies where no delta could be made, and "s.binary", an SCCS file of
// empty deltas that carries the SIDs, comments and edit locks.
//
// Runs in a daemon worker, and in the archive and restore programs, which
// rebuild versions the same way.  Blocks on file copies, on the SCCS delta of
// s.binary and on the lock of the binary directory: readers (a rebuild into
// an output file) share it, writers (a check-in, a rebuild inside the
// directory, an undo) hold it alone.  Failures are appended to the message
// buffer when one is given; system-call failures are logged.
//
// Order of a check-in, so that no failure loses a version: the SCCS delta of
// s.binary; the new full copy (written under a unique name and renamed); the
// delta that turns it into the previous version; only then the previous
// full copy is removed.  A failure after the SCCS delta puts s.binary and
// its lock file back from the backups made first.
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

namespace {

// A SID split into its leading part (up to and with the last ".") and its
// last number.
struct SidParts {
    std::string head;
    long last;
    std::string text() const { return head + std::to_string(last); }
};

// Splits sid.  Returns false when it is no SID.
bool splitSid(const char *sid, SidParts *out) {
    if (!vcSidIsValid(sid)) return false;
    const char *dot = strrchr(sid, '.');
    out->head.assign(sid, static_cast<size_t>(dot - sid) + 1);
    out->last = strtol(dot + 1, nullptr, 10);
    return true;
}

// Splits a SID path into its directory and its SID.
bool splitSidPath(const char *sidPath, std::string *dir, SidParts *sid) {
    const char *slash = strrchr(sidPath, '/');
    if (slash == nullptr) return false;
    dir->assign(sidPath, static_cast<size_t>(slash - sidPath));
    return splitSid(slash + 1, sid);
}

// Appends the messages of a failed binmerge: its own, then 1635.
void mergeFailed(char *msg, int rc, const char *merged, const char *temp, const char *delta) {
    if (msg == nullptr) return;
    switch (rc) {
    case 1: msgLoad(msg, 1671); break;
    case 2: msgLoad(msg, 1672); break;
    case 3: msgLoad(msg, 1673, merged); break;
    case 4: msgLoad(msg, 1673, temp); break;
    case 5: msgLoad(msg, 1673, delta); break;
    default: msgLoad(msg, 1674, delta); break;
    }
    msgLoad(msg, 1635, merged, delta);
}

// Finds the nearest version at or above sid that has a full copy in dir.
// Returns false after appending 1634 when there is none below a last number
// of 10000 (or sid's last number is 0).
bool nearestFullCopy(const std::string &dir, const SidParts &sid, SidParts *found, const char *sidPath,
                     char *msg) {
    if (sid.last == 0) {
        if (msg) msgLoad(msg, 1634, sidPath);
        return false;
    }
    *found = sid;
    while (!fileIsThere((dir + "/" + found->text()).c_str()) && found->last <= 9999) found->last++;
    if (!fileIsThere((dir + "/" + found->text()).c_str())) {
        if (msg) msgLoad(msg, 1634, sidPath);
        return false;
    }
    return true;
}

}  // namespace

// Rebuilds version sid (sidPath = binary directory/SID) from the nearest newer
// full copy and the reverse deltas: into outFile when given, else as that
// version's full copy in the directory (the copies made on the way are
// removed).  Returns 1 when the version had a full copy, 0 when it was
// rebuilt, -1 on failure (messages appended when msg is given).
int vcGetSCCSBinaryFile(const char *sidPath, const char *outFile, char *msg) {
    std::string dir;
    SidParts wanted;
    if (!splitSidPath(sidPath, &dir, &wanted)) {
        if (msg) msgLoad(msg, 1634, sidPath);
        return -1;
    }
    if (vcLockDir(dir.c_str(), outFile == nullptr) != 0) {
        if (msg) msgLoad(msg, 1634, sidPath);
        return -1;
    }
    SidParts cur;
    if (!nearestFullCopy(dir, wanted, &cur, sidPath, msg)) {
        vcUnlockDir();
        return -1;
    }
    const long foundLast = cur.last;
    int rc = foundLast == wanted.last ? 1 : 0;

    if (outFile) {
        std::string full = dir + "/" + cur.text();
        if (vcCopy(full.c_str(), outFile) != 0) {
            if (msg) msgLoad(msg, 612, outFile);
            vcUnlockDir();
            return -1;
        }
        // Each older version is written beside outFile under a unique name
        // and renamed over it.
        while (cur.last != wanted.last) {
            std::string delta = dir + "/" + cur.text() + "d";
            int m = binmerge(outFile, outFile, delta.c_str());
            if (m != 0) {
                mergeFailed(msg, m, outFile, outFile, delta.c_str());
                vcUnlockDir();
                return -1;
            }
            cur.last--;
        }
        vcUnlockDir();
        return rc;
    }

    while (cur.last != wanted.last) {
        std::string full = dir + "/" + cur.text();
        std::string delta = full + "d";
        SidParts older = cur;
        older.last--;
        std::string olderFull = dir + "/" + older.text();
        int m = binmerge(full.c_str(), olderFull.c_str(), delta.c_str());
        if (m != 0) {
            mergeFailed(msg, m, full.c_str(), olderFull.c_str(), delta.c_str());
            if (cur.last != foundLast) unlink(full.c_str());  // a copy made on the way
            vcUnlockDir();
            return -1;
        }
        if (cur.last != foundLast) unlink(full.c_str());
        cur = older;
    }
    vcUnlockDir();
    return rc;
}

// Tells whether version sid can be rebuilt: a full copy at or above it and
// every reverse delta down to it.  Returns 0, or -1 after appending 1634 or
// 1673 (the missing delta).
int vcBinaryVersionObtainable(const char *sidPath, char *msg) {
    std::string dir;
    SidParts wanted, cur;
    if (!splitSidPath(sidPath, &dir, &wanted) || vcLockDir(dir.c_str(), 0) != 0) {
        msgLoad(msg, 1634, sidPath);
        return -1;
    }
    int rc = 0;
    if (!nearestFullCopy(dir, wanted, &cur, sidPath, msg)) rc = -1;
    for (; rc == 0 && cur.last != wanted.last; cur.last--) {
        std::string delta = dir + "/" + cur.text() + "d";
        if (!fileIsThere(delta.c_str())) {
            msgLoad(msg, 1673, delta.c_str());
            rc = -1;
        }
    }
    vcUnlockDir();
    return rc;
}

// Puts file back from backup: a copy under a unique name beside it, renamed
// over it, so that a failed copy leaves file as it was.  Returns 0 or 1.
static int putBack(const char *backup, const char *file, mode_t mode) {
    char temp[VC_PATH_SIZE];
    if (getTempName(file, temp) != 0) return 1;
    if (vcCopy(backup, temp) != 0 || chmod(temp, mode) != 0 || rename(temp, file) != 0) {
        unlink(temp);
        return 1;
    }
    return 0;
}

// Puts s.binary and its lock file back from their backups.  Returns 0, or 1
// when either could not be put back.
static int restoreSfile(const char *lockBackup, const char *lockFile, const char *sBackup,
                        const char *sfile) {
    int rc = putBack(lockBackup, lockFile, 0644);
    if (putBack(sBackup, sfile, 0444) != 0) rc = 1;
    return rc;
}

// Checks newFile in as version sid of the binary directory of sfile, under
// the lock that the check-out took on s.binary.  Returns 0, or non-zero with
// the explanation appended; 1637 when s.binary or its lock could not be put
// back after a failure (the backups are kept in the session's temporary
// directory, which the session then forgets).
int vcSCCSBinaryDeltaFile(const char *sfile, const char *sidPath, const char *sid,
                          const char *newFile, char *msg) {
    char *tool = vcToolOutput();
    tool[0] = '\0';
    std::string t = vcSession.getTmpDirName();
    std::string inT = t + "/x";
    VcArchiveNames names;
    vcArchiveNames(sfile, &names);
    std::string lockFile = names.lockFile;
    char lockBackup[VC_PATH_SIZE], sBackup[VC_PATH_SIZE], work[VC_PATH_SIZE];
    char *dir = dirPath(sfile);
    std::string binDir = dir ? dir : ".";
    free(dir);
    std::string newer = newFile;
    std::string deltaPath = std::string(sidPath) + "d";
    SidParts parts;
    int rc = 0;
    bool locked = false;

    do {
        if (!splitSid(sid, &parts)) {
            rc = msgLoad(msg, 1634, sidPath);
            break;
        }
        if (vcLockDir(binDir.c_str(), 1) != 0) {
            rc = msgLoad(msg, 426, errnoText(EAGAIN), "flock", binDir.c_str());
            break;
        }
        locked = true;
        if (getTempName(inT.c_str(), lockBackup) != 0) {
            rc = msgLoad(msg, 429, lockBackup);
            break;
        }
        if (getTempName(inT.c_str(), sBackup) != 0) {
            rc = msgLoad(msg, 429, sBackup);
            break;
        }
        if (vcCopy(lockFile.c_str(), lockBackup) != 0) {
            rc = msgLoad(msg, 426, errnoText(errno), "vcCopy", lockFile.c_str());
            break;
        }
        if (vcCopy(sfile, sBackup) != 0) {
            rc = msgLoad(msg, 426, errnoText(errno), "vcCopy", sfile);
            break;
        }
        // The empty work file, made exclusively by mkstemp.
        if (getTempName(inT.c_str(), work) != 0) {
            rc = msgLoad(msg, 429, work);
            break;
        }
        off_t sSize, newSize;
        if (getFileSize(sfile, &sSize) != 0) {
            msgLoad(msg, 1143, sfile);
            rc = error(msgGet(1143, sfile));
            break;
        }
        if (getFileSize(newFile, &newSize) != 0) {
            msgLoad(msg, 1143, newFile);
            rc = error(msgGet(1143, newFile));
            break;
        }
        unsigned long needed = static_cast<unsigned long>(1.1 * static_cast<double>(sSize + newSize));
        if ((rc = isFileSizeAvail(sfile, needed)) != 0) {
            msgLoad(msg, 1129, sfile);
            error(msgGet(1129, sfile));
            break;
        }
        if (chdir(t.c_str()) != 0) {
            rc = msgLoad(msg, 110, errnoText(errno), "chdir");
            break;
        }
        std::string binary = t + "/binary";
        if (newer == binary) {  // the upload must not be the work file's name
            char moved[VC_PATH_SIZE];
            if (getTempName(inT.c_str(), moved) != 0 || rename(newer.c_str(), moved) != 0) {
                rc = msgLoad(msg, 426, errnoText(errno), "rename", newer.c_str());
                break;
            }
            newer = moved;
        }
        if (rename(work, binary.c_str()) != 0) {
            rc = msgLoad(msg, 426, errnoText(errno), "rename", work);
            break;
        }
        char program[VC_PATH_SIZE];
        int cmd = 1;
        if (vcProgram("delta", program) == 0) {
            const char *const argv[] = {"delta", "-y", vcSID(sid), sfile, nullptr};
            cmd = vcRun(-1, program, argv, tool);
        }
        if (cmd != 0) {
            vcAppend(msg, tool);
            rc = cmd;
            break;
        }

        // The new full copy first, under a unique name and renamed.
        int stored = 0;
        char temp[VC_PATH_SIZE];
        if (getTempName(sidPath, temp) != 0 || vcCopy(newer.c_str(), temp) != 0) {
            unlink(temp);
            stored = 1;
        } else if (rename(temp, sidPath) != 0) {
            error(msgGet(110, errnoText(errno), "rename"));
            unlink(temp);
            stored = 1;
        }
        int step = 0;
        if (stored == 0 && parts.last != 1) {
            SidParts previous = parts;
            previous.last--;
            std::string previousPath = binDir + "/" + previous.text();
            step = vcGetSCCSBinaryFile(previousPath.c_str(), nullptr, msg) < 0 ? -1 : 0;
            if (step == 0) {
                step = bindiff(sidPath, previousPath.c_str(), deltaPath.c_str(), msg);
                if (step == 0) unlink(previousPath.c_str());  // the delta stands for it now
                if (step == 1) step = 0;                      // kept as a full copy
            }
        }
        if (stored == 0 && step == 0) {
            if (vcSession.isVerbose()) vcAppend(msg, tool);
            rc = 0;
            break;
        }
        if (stored != 0) msgLoad(msg, 426, errnoText(errno), "vcCopy", newFile);
        if (stored == 0) unlink(sidPath);  // s.binary goes back: so does its version
        if (restoreSfile(lockBackup, lockFile.c_str(), sBackup, sfile) != 0) {
            msgLoad(msg, 1637, lockBackup, lockFile.c_str(), sBackup, sfile);
            error(msgGet(1637, lockBackup, lockFile.c_str(), sBackup, sfile));
            vcUnlockDir();
            vcSession.clearTmpDirName();  // the backups stay for the administrator
            return 1637;
        }
        rc = step == -1 ? -1 : 1;
    } while (false);

    if (locked) vcUnlockDir();
    if (chdir("/var/tmp/") != 0) msgLoad(msg, 110, errnoText(errno), "chdir");
    vcSession.removeTmpDir();
    return rc;
}
