// vckeep.cpp - an archive change stays undoable until the database commit
// that goes with it.
//
// Before a transaction changes a source's archive (an "s." file with its
// "p." file, or a binary directory of the store), it keeps the archive's
// files in <home>/vc/.intent/<source id>.keep: hard links to them (every
// one is replaced by rename, SCCS's files by SCCS too, so a link holds the
// old contents; since SCCS refuses an archive with a second link, its files
// get their places back as unsynced copies once the record stands), or
// copies where no link can be made (another file system below vc/, a file
// system without links), with a list of the files that
// were there (every other file of the archive is new), and writes an intent
// record, <home>/vc/.intent/<source id>, naming the row whose presence (or
// absence) in the committed database says that the change was committed:
// a version row of that source, or for a change of the edit locks alone
// (check-out, lock, unlock) the check-out row of the file with its new
// SID.  The record is flocked for as long as its worker lives.
// After the commit both go; when the commit does not happen the kept files
// are put back, by copies and new links that leave the keep whole, so that
// a putting back cut short is simply done again.  A keep goes by one
// rename first.  A record without its flock (its worker was killed, or the
// machine stopped) is settled by vcKeepRecover, and by vcKeepSettle, which
// every front operation calls before it uses the source's archive: the
// database decides (its answer made final first), the archive is put back
// or the keep dropped.  A record that fails to be put
// back stays with its keep; one that cannot be read, or whose keep has no
// list that can be read, is moved aside with its keep (numbered, never over
// an earlier one), the archive left as it is for the family administrator
// (its SCCS files given one link again).
//
// Runs in a worker (or the archive program), single-threaded; one change at
// a time.  Blocks in fsync and, bounded, in waiting for an archive's lock.
// The flocks by which a settling tells a live change from a dead one go
// through the seam (osEnv.flock), so that a test can hold a settling there
// while a change goes on.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "etc.h"
#include "msg.h"
#include "vcint.h"

namespace {

// The files of one source's archive and of its keep.
struct KeepNames {
    std::string dir;      // the directory that holds the archive
    std::string unit;     // the archive file ("s.") or the binary directory ("b.")
    std::string lockFile; // the archive's "p." file (archive files only)
    std::string keep;     // the keep directory of the source
    std::string record;   // the intent record
    bool binaryDir;
    VcArchiveNames names; // what vcLockArchive locks
};

// The change that runs now.
struct {
    bool active;
    KeepNames n;
    VcKeepEvidence evidence;  // what the record names
    int recordFd;
    int held;                 // vcHoldArchive levels
    VcKeepJudge judge;        // vcKeepSetJudge
    std::string onDisk;       // the archive's names and inodes as last known on disk (vcKeepDurable)
    std::vector<std::pair<dev_t, ino_t>> synced;  // files of it known on disk
} keeping = {false, {}, {}, -1, 0, nullptr, {}, {}};

// What lets a look for dead workers' records (vcKeepRecover) be skipped
// when nothing changed.  Every process of a daemon shares two counters
// (the status board's): a change adds 1 to begun before it makes its first
// entry under vc/.intent and 1 to done once its record stands (or it gave
// up), so while both are equal no change is between the two.  A look that
// read done before it and begun after it, equal, met every record that was
// there; when it met none that is still to be settled (a record, a keep,
// a ".new" or ".keep.drop" entry), the directory stays without one until
// begun moves.  A change killed between its two steps leaves done behind
// begun for good: every later look is made in full, as without counters.
struct {
    VcKeepCounters counters;  // vcKeepSetCounters; NULL: look every time
    bool clean;               // the last look met nothing to settle ...
    unsigned seen;            // ... and begun had this value then
} lookState = {nullptr, false, 0};

// The shared counters {begun, done}, or NULL when there are none.
unsigned *counterWords() { return lookState.counters ? lookState.counters() : nullptr; }

// Adds 1 to counter which (0 begun, 1 done) when there are counters.
void countChange(int which) {
    if (unsigned *w = counterWords()) __atomic_add_fetch(&w[which], 1, __ATOMIC_SEQ_CST);
}

// The keep's list of the archive's files that were there before the change.
constexpr const char *MANIFEST = ".manifest";

// What copyOne returns for a file that is no regular file (never an errno).
constexpr int NOT_REGULAR = -2;

// <home>/vc/.intent
std::string intentDir() { return std::string(vcHome()) + "/vc/.intent"; }

// Makes sure that vc/.intent is a directory of its own (made when it is not
// there yet), never a symbolic link to somewhere else.  Returns 0, or 1752
// (logged and, with msg, appended).
int intentDirReady(bool make, char *msg) {
    std::string dir = intentDir();
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 && errno == ENOENT) {
        if (!make) return 1;  // nothing was ever kept
        std::string vc = std::string(vcHome()) + "/vc";
        if ((makePath(vc.c_str(), 0755) != 0 || mkdir(dir.c_str(), 0755) != 0) && errno != EEXIST)
            return error(msgGet(426, errnoText(errno), "mkdir", dir.c_str()));
    }
    if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    error(msgGet(1752, dir.c_str()));
    return msg ? msgLoad(msg, 1752, dir.c_str()) : 1752;
}

// Fills the names of the source's archive.  Returns 0, or 1 for a file
// type without an archive.
int keepNames(int fileType, long sourceId, KeepNames *n) {
    if (fileType < 0 || fileType > 7) return 1;
    const VcFileTypeInfo &info = vcFileTypes[fileType];
    if (!info.archiveFile && !info.binaryDir) return 1;
    char dir[VC_PATH_SIZE], path[VC_PATH_SIZE];
    n->binaryDir = info.binaryDir;
    if (info.binaryDir) {
        char sfile[VC_PATH_SIZE];
        vcSccsBinaryPath(sourceId, "", dir, sfile, nullptr);
        n->unit = dir;
        vcArchiveNames(sfile, &n->names);
        char *parent = dirPath(dir);
        n->dir = parent ? parent : ".";
        free(parent);
    } else {
        vcTextOrPvcsBinaryPath(fileType, sourceId, dir, path);
        n->unit = path;
        n->dir = dir;
        vcArchiveNames(path, &n->names);
        n->lockFile = n->names.lockFile;
    }
    n->keep = intentDir() + "/" + std::to_string(sourceId) + ".keep";
    n->record = intentDir() + "/" + std::to_string(sourceId);
    return 0;
}

// Makes sure that the names of dir are on disk (syncDirectory); a failure
// is logged (message 426).  Returns 0, or the errno: whatever counts on
// those names (a keep that may go, a record that stands) must not.
[[nodiscard]] int syncDir(const std::string &dir) {
    int e = syncDirectory(dir);
    if (e != 0) error(msgGet(426, errnoText(e), "fsync", dir.c_str()));
    return e;
}

// Makes sure that the bytes of the regular file path are on disk, without
// writing any.  Returns 0, or the errno (logged, message 426).
[[nodiscard]] int syncFile(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int e = fd >= 0 && osEnv.fsync(fd) == 0 ? 0 : errno;
    if (fd >= 0) close(fd);
    if (e != 0) error(msgGet(426, errnoText(e), fd >= 0 ? "fsync" : "open", path.c_str()));
    return e;
}

// The names of the regular files of directory dir (its binary store).
std::vector<std::string> filesIn(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st;
        if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(d);
    return names;
}

// Copies what is left to read of in to out, in large blocks, through the
// system layer's write (which the fault injector sees).  Returns 0, or the
// errno of the failed read or write (EIO for a write that took nothing).
static int copyBytes(int in, int out) {
    static char buffer[1 << 18];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = osEnv.write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? errno : EIO;
            done += w;
        }
    }
}

// Copies the regular file path to the new file dest with path's mode, on
// disk before it returns.  Opened without waiting, so that a fifo put in
// its place holds up nothing.  Returns 0, NOT_REGULAR for a path of another
// kind, or the errno.
int copyOne(const std::string &path, const std::string &dest) {
    struct stat st;
    int in = fileOpenRegular(path.c_str(), O_NOFOLLOW, &st);
    if (in < 0 && errno == EINVAL) {
        error(msgGet(1842, path.c_str()));
        return NOT_REGULAR;
    }
    if (in < 0) return errno;
    int out = open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        int e = errno;
        close(in);
        return e;
    }
    int e = copyBytes(in, out);
    if (e == 0 && fchmod(out, st.st_mode & 07777) != 0) e = errno;
    if (e == 0 && fsync(out) != 0) e = errno;
    if (close(out) != 0 && e == 0) e = errno;
    close(in);
    if (e != 0) unlink(dest.c_str());
    return e;
}

// True for the SCCS files of an archive ("s.", "p."), which SCCS refuses
// with a second link: they are kept and put back as copies.
bool sccsFile(const std::string &name) { return name.rfind("s.", 0) == 0 || name.rfind("p.", 0) == 0; }

// Links path as dest, or copies it where no link can be made (another file
// system, one without hard links, a file at its link limit, a link that
// the system refuses): either holds the contents path has now.  Returns 0,
// or the errno of the copy.
int linkOrCopy(const std::string &path, const std::string &dest) {
    if (link(path.c_str(), dest.c_str()) == 0) return 0;
    return copyOne(path, dest);
}

// Keeps path as keep/name when path exists, as a hard link (a copy where no
// link can be made): the store's versions and deltas, which it replaces by
// rename, and the SCCS files ("s.", "p."), which SCCS replaces by rename
// too but refuses to change while they have a second link: a linked SCCS
// file is named in *swaps, to be given its place back as a copy of one
// link once the record stands (swapInCopy).  Returns 0, or the errno.
int keepOne(const std::string &path, const std::string &keep, const std::string &name,
            std::vector<std::string> *swaps) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    std::string dest = keep + "/" + name;
    if (!sccsFile(name)) return linkOrCopy(path, dest);
    if (S_ISREG(st.st_mode) && link(path.c_str(), dest.c_str()) == 0) {
        swaps->push_back(path);
        return 0;
    }
    return copyOne(path, dest);
}

// Puts a copy of the SCCS file path (a new file of its bytes, mode, owner
// and times) in its place in one step, so that the file that the keep
// links has one link again and SCCS takes the archive; readers find the
// same bytes under the name throughout.  The kept file needs no copy
// written out and waited for: it is the old version itself, on disk as
// the change that wrote it left it.  Nor does the copy need a sync here:
// it is made only once the record stands, so a crash that leaves less of
// it leaves the record too, and the keep is put back over it; before the
// change commits, vcKeepDurable puts it on disk.  Returns 0, or
// the errno (the copy removed).
int swapInCopy(const std::string &path) {
    struct stat st;
    int in = fileOpenRegular(path.c_str(), O_NOFOLLOW, &st);
    if (in < 0) return errno;
    VcOutput out;
    if (int e = vcOutputOpen(&out, path.c_str(), st.st_mode & 07777)) {
        close(in);
        return e;
    }
    int e = copyBytes(in, out.fd);
    close(in);
    if (e == 0 && (geteuid() == 0 || st.st_uid == geteuid()) && fchown(out.fd, st.st_uid, st.st_gid) != 0) {
        // The owner stays the process's; mode, times and bytes are what count.
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (e == 0 && fchmod(out.fd, st.st_mode & 07777) != 0) e = errno;
    if (e == 0 && futimens(out.fd, times) != 0) e = errno;
    if (e != 0) {
        vcOutputAbandon(&out);
        return e;
    }
    // An exchange of the two names, where the file system has one: a copy
    // renamed over a file would be written out at once (ext4 does so for a
    // replacing rename), and SCCS replaces it soon, so that its blocks
    // need never reach the disk.  The kept file's second name then goes.
    close(out.fd);
    out.fd = -1;
    if (renameat2(AT_FDCWD, out.temp, AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        e = unlink(out.temp) == 0 ? 0 : errno;
        out.temp[0] = '\0';
        return e;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        e = errno;
        vcOutputAbandon(&out);
        return e;
    }
    e = rename(out.temp, path.c_str()) == 0 ? 0 : errno;
    if (e != 0) unlink(out.temp);
    out.temp[0] = '\0';
    return e;
}

// Removes path when it is there.  Returns 0, or the errno.
int removeIfThere(const std::string &path) {
    return unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

// Removes a directory of plain files (a keep, or one set aside to go).
void removeKeepDir(const std::string &dir) {
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        unlink(dir.c_str());
        return;
    }
    for (const std::string &name : filesIn(dir)) unlink((dir + "/" + name).c_str());
    unlink((dir + "/" + MANIFEST).c_str());
    rmdir(dir.c_str());
}

// Removes the keep directory with everything in it.  It is first renamed
// aside in one step, so that a keep is either whole or not there at all;
// with wholeOnDisk that step is on disk before anything of it goes, for a
// keep that a crash would have put back.  A committed change's keep is
// never put back (its record settles as committed, and a keep without a
// record goes), so its drop waits for no sync: the caller's one sync of
// the directory after the record's removal covers it.  Returns 0 (also
// when there is no keep), or the errno (logged) of a rename or a sync that
// failed: the keep is then still whole under its name (or, when it cannot
// be renamed back, whole as "<keep>.drop" after a put-back that is on
// disk), and its record must stay.
[[nodiscard]] int dropKeep(const KeepNames &n, bool wholeOnDisk = true) {
    std::string going = n.keep + ".drop";
    removeKeepDir(going);
    if (osEnv.rename(n.keep.c_str(), going.c_str()) != 0) {
        if (errno == ENOENT) return 0;
        int e = errno;
        error(msgGet(426, errnoText(e), "rename", n.keep.c_str()));
        return e;
    }
    if (wholeOnDisk) {
        if (int e = syncDir(intentDir())) {
            if (osEnv.rename(going.c_str(), n.keep.c_str()) != 0)
                error(msgGet(426, errnoText(errno), "rename", going.c_str()));
            return e;
        }
    }
    removeKeepDir(going);
    return 0;
}

// Writes the keep's list of the archive's files that were there before the
// change (every other file of the archive is new), on disk before it
// returns: its first line says whether the archive (the "s." file, or the
// binary directory) was there at all.  Returns 0, or the errno.
int writeManifest(const KeepNames &n, bool unitThere, const std::vector<std::string> &names) {
    std::string text = unitThere ? "present\n" : "absent\n";
    for (const std::string &name : names) text += name + "\n";
    std::string path = n.keep + "/" + MANIFEST;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int e = 0;
    for (size_t done = 0; done < text.size() && e == 0;) {
        ssize_t w = osEnv.write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) e = w < 0 ? errno : EIO;
        else done += static_cast<size_t>(w);
    }
    if (e == 0 && fsync(fd) != 0) e = errno;
    if (close(fd) != 0 && e == 0) e = errno;
    return e;
}

// Reads the keep's list (writeManifest).  Returns 0, or EINVAL when the
// keep has none or it does not parse.
int readManifest(const KeepNames &n, bool *unitThere, std::vector<std::string> *names) {
    int fd = open((n.keep + "/" + MANIFEST).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return EINVAL;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    names->clear();
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) return EINVAL;  // cut short
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        if (first) {
            if (line != "present" && line != "absent") return EINVAL;
            *unitThere = line == "present";
            first = false;
        } else {
            if (line.empty() || line.find('/') != std::string::npos || line[0] == '.') return EINVAL;
            names->push_back(line);
        }
    }
    return first ? EINVAL : 0;
}

// True when path still names the file open as fd (not removed, nor
// replaced by another of the same name).
bool stillNamed(int fd, const std::string &path) {
    struct stat held, named;
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

// Makes path (a directory, or a new file) and flocks it.  Returns its
// descriptor, or -1 with errno.  A settling that meets it before its flock
// takes it for what a dead worker left and removes it (orphansGo): an entry
// that no longer bears the name once flocked is made again.
int makeHeld(const std::string &path, bool directory) {
    for (int attempt = 0; attempt < 4; attempt++) {
        int fd;
        if (directory) {
            if (mkdir(path.c_str(), 0700) != 0) return -1;
            fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } else {
            fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }
        if (fd < 0 && errno == ENOENT && directory) continue;  // removed before its open
        if (fd < 0) return -1;
        if (osEnv.flock(fd, LOCK_EX) != 0) {
            int e = errno;
            close(fd);
            if (directory) rmdir(path.c_str());
            else unlink(path.c_str());
            errno = e;
            return -1;
        }
        if (stillNamed(fd, path)) return fd;
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Keeps the archive's files in a new keep directory, with its list written
// last; the SCCS files that it links are named in *swaps (keepOne).
// Returns 0, or the errno of the failure (nothing kept).
int makeKeep(const KeepNames &n, int *heldFd, std::vector<std::string> *swaps) {
    if (int e = dropKeep(n)) return e;
    removeKeepDir(n.keep);  // what a keep that was never finished left
    // Flocked until its record is written: a keep without a record whose
    // flock is free was left by a worker that died before its change began,
    // and the next settling removes it (orphansGo).
    if ((*heldFd = makeHeld(n.keep, true)) < 0) return errno;
    int e = 0;
    struct stat st;
    bool unitThere = lstat(n.unit.c_str(), &st) == 0;
    std::vector<std::string> names;
    if (n.binaryDir) {
        if (unitThere) names = filesIn(n.unit);
        // The store's SCCS files are read by every change: one of another
        // kind (a fifo would hold the change) refuses it, as for a text archive.
        for (const char *path : {n.names.archive, n.names.lockFile})
            if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
                error(msgGet(1842, path));
                e = NOT_REGULAR;
            }
        for (const std::string &name : names)
            if (e == 0) e = keepOne(n.unit + "/" + name, n.keep, name, swaps);
    } else {
        for (const std::string &path : {n.unit, n.lockFile}) {
            const char *base = strrchr(path.c_str(), '/');
            std::string name = base ? base + 1 : path;
            if (lstat(path.c_str(), &st) != 0) continue;
            names.push_back(name);
            if (e == 0) e = keepOne(path, n.keep, name, swaps);
        }
    }
    if (e == 0) e = writeManifest(n, unitThere, names);
    if (e != 0) {
        removeKeepDir(n.keep);
        return e;
    }
    // The keep's own names on disk; the archive's directory holds nothing
    // new from here (the keep's links are entries of the keep).
    if ((e = syncDir(n.keep)) != 0) removeKeepDir(n.keep);
    return e;
}

// True when path is a regular file with the mode and the bytes of the
// kept copy kept: a file that the change left as it was.
bool sameAsKept(const std::string &kept, const std::string &path) {
    int fds[2] = {open(kept.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC),
                  open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat k, p;
    bool same = fds[0] >= 0 && fds[1] >= 0 && fstat(fds[0], &k) == 0 && fstat(fds[1], &p) == 0 &&
                S_ISREG(k.st_mode) && S_ISREG(p.st_mode) && k.st_size == p.st_size &&
                (k.st_mode & 07777) == (p.st_mode & 07777);
    static char blocks[2][65536];
    while (same) {
        ssize_t got[2];
        for (int i = 0; i < 2; i++) {
            do got[i] = read(fds[i], blocks[i], sizeof blocks[i]);
            while (got[i] < 0 && errno == EINTR);
        }
        same = got[0] >= 0 && got[0] == got[1] && memcmp(blocks[0], blocks[1], static_cast<size_t>(got[0])) == 0;
        if (got[0] <= 0) break;
    }
    for (int fd : fds)
        if (fd >= 0) close(fd);
    return same;
}

// Puts the kept file back as path: a copy (copy, the SCCS files) or a new
// link (the store's versions and deltas; a copy where no link can be made)
// under a temporary name, renamed over path.  A copied file that the change
// left as it was stays: nothing is written, so that a change that failed
// on a full disk is put back there too; it is synced, for it may be the
// copy that took the kept file's place (swapInCopy), whose bytes were never
// written out, and the keep goes once this returns.  The kept file stays,
// so that this can run again.  Returns 0, or the errno.
int restoreOne(const std::string &kept, const std::string &path, bool copy) {
    struct stat k, p;
    if (!copy && lstat(kept.c_str(), &k) == 0 && lstat(path.c_str(), &p) == 0 && k.st_ino == p.st_ino &&
        k.st_dev == p.st_dev)
        return 0;  // put back already
    if (copy && sameAsKept(kept, path)) return syncFile(path);
    size_t slash = path.rfind('/');
    std::string temp = path.substr(0, slash + 1) + ".restore." + path.substr(slash + 1);
    if (int e = removeIfThere(temp)) return e;
    int e = copy ? copyOne(kept, temp) : linkOrCopy(kept, temp);
    if (e == NOT_REGULAR) e = EINVAL;  // a keep holds only what copyOne made
    if (e == 0 && osEnv.rename(temp.c_str(), path.c_str()) != 0) e = errno;
    if (e != 0) unlink(temp.c_str());
    return e;
}

// Says that the file failed of n's archive cannot be put back (errno e):
// message 1754 logged and, with msg, appended.  Returns e.
int putBackFailed(const KeepNames &n, const std::string &failed, int e, char *msg) {
    error(msgGet(1754, failed.c_str(), errnoText(e), n.keep.c_str(), n.unit.c_str(), n.record.c_str()));
    if (msg) msgLoad(msg, 1754, failed.c_str(), errnoText(e), n.keep.c_str(), n.unit.c_str(), n.record.c_str());
    return e;
}

// True when suffix (of a name under vc/.intent) is ".keep.bad.<N>": a keep
// moved aside for the family administrator.
bool keepAsideSuffix(const std::string &suffix) {
    const std::string head = ".keep.bad.";
    return suffix.size() > head.size() && suffix.compare(0, head.size(), head) == 0 &&
           suffix.find_first_not_of("0123456789", head.size()) == std::string::npos;
}

// The number N of a keep moved aside as <record>.keep.bad.N whose record
// never followed it to <record>.bad.N: a moving aside cut short between its
// two renames (killed, a rename that failed, or one that a crash took
// back).  The highest such number, or 0 when there is none.
int asideCutShort(const std::string &record) {
    size_t slash = record.rfind('/');
    std::string dir = record.substr(0, slash), base = record.substr(slash + 1);
    int found = 0;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return 0;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, base.size(), base) != 0 || !keepAsideSuffix(name.substr(base.size()))) continue;
        long number = strtol(name.c_str() + base.size() + strlen(".keep.bad."), nullptr, 10);
        struct stat st;
        if (number > found && number < 1000000000 &&
            lstat((record + ".bad." + std::to_string(number)).c_str(), &st) != 0)
            found = static_cast<int>(number);
    }
    closedir(d);
    return found;
}

// Says that n's archive is put back and on disk, but that its keep cannot
// be dropped yet (errno e of dropKeep): message 1912 logged and, with msg,
// appended, naming where the keep is now (under its name, or as
// "<keep>.drop" when it could not be renamed back).  Returns 1912.
int keepNotDropped(const KeepNames &n, int e, char *msg) {
    struct stat st;
    std::string where = lstat(n.keep.c_str(), &st) == 0 ? n.keep : n.keep + ".drop";
    error(msgGet(1912, n.unit.c_str(), where.c_str(), errnoText(e), n.record.c_str()));
    if (msg) msgLoad(msg, 1912, n.unit.c_str(), where.c_str(), errnoText(e), n.record.c_str());
    return 1912;
}

// Puts the kept archive back: every file of the keep's list put back over
// its name, every other file of the archive removed (a made archive goes
// whole), with the lock and new file of a command that died.  Can run any
// number of times over, also after one that was cut short.  What was put
// back is on disk (files and names) when it returns 0, so that the keep may
// go.  Returns 0, -1 (archive untouched, not logged) when the keep is no
// directory or its list cannot be read, or the errno of what failed (logged
// and, with msg, appended: putBackFailed; the keep is then still whole).
// No keep is nothing to put back, unless the keep went aside without its
// record (asideCutShort): -1 too, so that the record follows it.
int restoreKeep(const KeepNames &n, char *msg) {
    struct stat st;
    if (lstat(n.keep.c_str(), &st) != 0)  // nothing was changed yet, or put back and dropped
        return asideCutShort(n.record) > 0 ? -1 : 0;
    bool unitThere = false;
    std::vector<std::string> names;
    if (!S_ISDIR(st.st_mode) || readManifest(n, &unitThere, &names) != 0) return -1;
    std::string failed;
    // The lock and new file of a command that died, of whatever kind they
    // are: SCCS waits for any z. entry.
    int e = vcRemoveEntry(n.names.zLock) == 0 ? 0 : EIO;
    if (e != 0) failed = n.names.zLock;
    if (e == 0 && (e = vcRemoveEntry(n.names.newFile) == 0 ? 0 : EIO) != 0) failed = n.names.newFile;
    auto listed = [&](const std::string &name) {
        for (const std::string &k : names)
            if (k == name) return true;
        return false;
    };
    if (e != 0) {
    } else if (n.binaryDir && !unitThere) {
        if (lstat(n.unit.c_str(), &st) == 0 && vcRemoveTree(n.unit.c_str()) != 0) {
            e = EIO;
            failed = n.unit;
        }
    } else if (n.binaryDir) {
        // A directory that the change removed comes back whole under a
        // name of its own and is then renamed into place: a reader that
        // finds the directory finds every file of it.
        bool gone = lstat(n.unit.c_str(), &st) != 0;
        size_t slash = n.unit.rfind('/');
        std::string target = gone ? n.unit.substr(0, slash + 1) + ".restore." + n.unit.substr(slash + 1) : n.unit;
        if (gone && lstat(target.c_str(), &st) == 0 && vcRemoveTree(target.c_str()) != 0) {
            e = EIO;
            failed = target;
        }
        if (e == 0 && mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) {
            e = errno;
            failed = target;
        }
        for (const std::string &name : e == 0 ? filesIn(target) : std::vector<std::string>{})
            if (e == 0 && !listed(name) && (e = removeIfThere(target + "/" + name)) != 0) failed = target + "/" + name;
        for (const std::string &name : names)
            if (e == 0 && (e = restoreOne(n.keep + "/" + name, target + "/" + name, sccsFile(name))) != 0)
                failed = target + "/" + name;
        if (e == 0 && gone && (e = syncDir(target)) != 0) failed = target;
        if (e == 0 && gone) {
            if (osEnv.rename(target.c_str(), n.unit.c_str()) != 0) {
                e = errno;
                failed = n.unit;
            }
        }
    } else {
        for (const std::string &path : {n.unit, n.lockFile}) {
            const char *base = strrchr(path.c_str(), '/');
            std::string name = base ? base + 1 : path;
            if (e == 0) e = listed(name) ? restoreOne(n.keep + "/" + name, path, true) : removeIfThere(path);
            if (e != 0 && failed.empty()) failed = path;
        }
        // What this session or a dead writer was writing there goes too: no
        // output of the session is being written while its change is put back.
        if (e == 0) vcRemoveDeadOutputs(n.dir.c_str(), tempOwner());
    }
    if (e == 0 && n.binaryDir) vcRemoveDeadOutputs(n.unit.c_str(), tempOwner());  // the text archive's: above
    // The names put back on disk: the binary directory's own, and the
    // archive's directory (the SCCS files, a binary directory made or
    // removed whole).
    if (e == 0 && n.binaryDir && lstat(n.unit.c_str(), &st) == 0 && (e = syncDir(n.unit)) != 0) failed = n.unit;
    if (e == 0 && (e = syncDir(n.dir)) != 0) failed = n.dir;
    if (e != 0) return putBackFailed(n, failed, e, msg);
    return 0;
}

// Takes the archive's lock, waiting at most seconds.  Returns 0, 1 (logged)
// when it cannot be taken, or ETIMEDOUT when another holder kept it.
int lockWithin(const KeepNames &n, int seconds) {
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += seconds;
    for (;;) {
        int rc = vcTryLockArchive(&n.names);
        if (rc != EWOULDBLOCK) return rc;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec >= end.tv_nsec))
            return ETIMEDOUT;
        struct timespec pause = {0, 20 * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// The record's line for evidence: "<file type> <version id> <present>",
// followed by " out <file id> <new SID>" ("-" while it is not known) when
// a check-out row is the evidence.
std::string recordLine(const VcKeepEvidence &e) {
    char text[160];
    if (e.fileId > 0)
        snprintf(text, sizeof text, "%d %d %d out %d %s\n", e.fileType, e.versionId, e.present ? 1 : 0, e.fileId,
                 e.sid[0] ? e.sid : "-");
    else
        snprintf(text, sizeof text, "%d %d %d\n", e.fileType, e.versionId, e.present ? 1 : 0);
    return text;
}

// Writes the intent record for evidence and keeps it open with its flock:
// a new file, flocked before it takes the record's name, on disk with its
// directory.  Returns the descriptor, or -1 with errno (no record written).
// When the directory's sync fails (logged), the record stands and is held
// all the same (its descriptor returned), but its name may not survive a
// crash: *syncError gets the errno, and the change must not go on.
int writeRecord(const KeepNames &n, const VcKeepEvidence &evidence, int *syncError) {
    std::string dir = intentDir();
    std::string temp = n.record + ".new";
    unlink(temp.c_str());
    // Held before the record bears its name: nobody settles a live change.
    int fd = makeHeld(temp, false);
    if (fd < 0) return -1;
    std::string text = recordLine(evidence);
    errno = 0;
    if (osEnv.write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(fd) != 0 ||
        rename(temp.c_str(), n.record.c_str()) != 0) {
        int e = errno ? errno : ENOSPC;
        close(fd);
        unlink(temp.c_str());
        errno = e;
        return -1;
    }
    *syncError = syncDir(dir);
    return fd;
}

// Gives every SCCS file of the keep moved aside as keepAside that is still
// a second link of its archive's file (the change had not replaced it, or
// was killed before the archive got its copy) a copy of its own, with its
// mode and times, so that the archive left as it is has one link and SCCS
// takes it; the keep holds the same bytes as before.  What cannot be
// copied stays linked (logged) until the next look at the keeps aside
// (orphansGo), which runs this again: so does a moving aside cut short.
// The keep's flock keeps two processes that look at once from each other's
// copies; one that finds it held leaves the keep to its holder.
void unshareAside(const std::string &keepAside) {
    int held = open(keepAside.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0) return;
    if (osEnv.flock(held, LOCK_EX | LOCK_NB) != 0) {
        close(held);
        return;
    }
    const std::string copyPrefix = ".copy.";
    bool changed = false;
    for (const std::string &name : filesIn(keepAside)) {
        if (name.rfind(copyPrefix, 0) == 0) {  // what a copy cut short left
            changed = unlink((keepAside + "/" + name).c_str()) == 0 || changed;
            continue;
        }
        if (!sccsFile(name)) continue;
        std::string path = keepAside + "/" + name, copy = keepAside + "/" + copyPrefix + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || st.st_nlink < 2) continue;
        unlink(copy.c_str());
        int e = copyOne(path, copy);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (e == 0 && utimensat(AT_FDCWD, copy.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) e = errno;
        if (e == 0 && osEnv.rename(copy.c_str(), path.c_str()) != 0) e = errno;
        if (e != 0) {
            unlink(copy.c_str());
            if (e != NOT_REGULAR) error(msgGet(426, errnoText(e), "copy", path.c_str()));
            continue;
        }
        changed = true;
    }
    // A copy whose name a crash takes back leaves the second link and the
    // copy's temporary, which the next look mends again; the failure is
    // logged.
    if (changed) (void)syncDir(keepAside);
    close(held);
}

// Moves a record that cannot be used, with its keep, aside for the family
// administrator (why: a message number), so that its source can be changed
// again: the keep to <record>.keep.bad.N first, then the record to
// <record>.bad.N, N the first number that holds neither, so that nothing
// set aside before is ever replaced.  A move cut short between its two
// renames leaves the record under its name, and the next one puts it with
// the keep it was moved with (the same N: asideCutShort).  Returns 1753
// once both are aside (logged and, with msg, appended), or 426 when a
// rename failed (the same; the next look finishes the move).
int moveAside(const std::string &record, int why, char *msg = nullptr) {
    std::string keep = record + ".keep", aside, keepAside;
    struct stat st;
    bool keepThere = lstat(keep.c_str(), &st) == 0;
    int cutShort = keepThere ? 0 : asideCutShort(record);
    for (int number = cutShort > 0 ? cutShort : 1;; number++) {
        aside = record + ".bad." + std::to_string(number);
        keepAside = record + ".keep.bad." + std::to_string(number);
        if (lstat(aside.c_str(), &st) == 0) continue;
        if (keepThere && lstat(keepAside.c_str(), &st) == 0) continue;
        break;
    }
    auto renameFailed = [&](const std::string &from) {
        const char *reason = errnoText(errno);
        error(msgGet(426, reason, "rename", from.c_str()));
        return msg ? msgLoad(msg, 426, reason, "rename", from.c_str()) : 426;
    };
    if (keepThere && osEnv.rename(keep.c_str(), keepAside.c_str()) != 0) return renameFailed(keep);
    // The keep's new name on disk before the record follows it.  A sync
    // that fails (logged) does not stop the move: a record left under its
    // name without its keep would be taken for one put back and removed.
    // A crash that takes either name back leaves a move cut short, which
    // the next look finishes.
    if (keepThere) (void)syncDir(intentDir());
    if (osEnv.rename(record.c_str(), aside.c_str()) != 0) return renameFailed(record);
    // Both are aside now; a crash that takes the record's new name back
    // leaves it to the next look, which moves it beside its keep again
    // (the failure logged).
    (void)syncDir(intentDir());
    if (keepThere || cutShort > 0) unshareAside(keepAside);
    std::string reason = msgGet(why);
    error(msgGet(1753, record.c_str(), reason.c_str(), aside.c_str(), keepAside.c_str()));
    return msg ? msgLoad(msg, 1753, record.c_str(), reason.c_str(), aside.c_str(), keepAside.c_str()) : 1753;
}

// Reads the record's line (recordLine) into *e; a record of the first form
// names a version row.  Returns 0, or 1 when it does not hold exactly one
// of the two forms.
int parseRecord(int fd, VcKeepEvidence *e) {
    char text[160];
    ssize_t got;
    do got = read(fd, text, sizeof text - 1);
    while (got < 0 && errno == EINTR);
    text[got > 0 ? got : 0] = '\0';
    *e = VcKeepEvidence{};
    e->fileType = -1;
    int used = 0;
    if (sscanf(text, "%d %d %d\n%n", &e->fileType, &e->versionId, &e->present, &used) == 3 && used == got) {
    } else {
        char sid[VC_SID_SIZE];
        used = 0;
        if (sscanf(text, "%d %d %d out %d %48[0-9.-]\n%n", &e->fileType, &e->versionId, &e->present, &e->fileId,
                   sid, &used) != 5 || used != got || e->fileId <= 0)
            return 1;
        if (strcmp(sid, "-") != 0 && !vcSidIsValid(sid)) return 1;
        vcCopyText(e->sid, strcmp(sid, "-") == 0 ? "" : sid, sizeof e->sid);
    }
    return e->present == 0 || e->present == 1 ? 0 : 1;
}

// Settles the record of one source that no live worker holds: the judge's
// answer, made final by it, comes before the archive is put back.  Returns
// 1 when it was settled, 0 when it was left (live, locked, undecided, not
// put back) or moved aside.  Never waits: a record is opened without
// blocking and must be a regular file.
int settle(const std::string &record, long sourceId, VcKeepJudge judge) {
    int fd = open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) moveAside(record, 1755);
        return 0;
    }
    struct stat held, named;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        close(fd);
        moveAside(record, 1755);
        return 0;
    }
    if (osEnv.flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return 0;  // its worker still runs
    }
    if (lstat(record.c_str(), &named) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
        close(fd);  // settled by its worker meanwhile
        return 0;
    }
    VcKeepEvidence evidence;
    KeepNames n;
    if (parseRecord(fd, &evidence) != 0 || keepNames(evidence.fileType, sourceId, &n) != 0) {
        close(fd);
        moveAside(record, 1756);
        return 0;
    }
    if (vcTryLockArchive(&n.names) != 0) {
        close(fd);
        return 0;
    }
    evidence.sourceId = sourceId;
    int exists = judge ? judge(&evidence) : -1;
    if (exists < 0) {
        vcUnlockArchive();
        close(fd);
        return 0;
    }
    bool committed = (exists != 0) == (evidence.present != 0);
    // A committed change has nothing to put back; without its keep it is
    // still asked whether that keep went aside without it (restoreKeep).
    bool keepGone = lstat(n.keep.c_str(), &named) != 0;
    int rc = committed && !keepGone ? 0 : restoreKeep(n, nullptr);
    if (rc < 0) moveAside(record, 1760);
    if (rc == 0 && (rc = dropKeep(n, !committed)) != 0 && !committed) keepNotDropped(n, rc, nullptr);
    if (rc == 0) {
        unlink(record.c_str());
        // A record that a crash brings back finds its keep gone, and goes
        // with the next look (the failure logged).
        (void)syncDir(intentDir());
    }
    vcUnlockArchive();
    close(fd);
    return rc == 0 ? 1 : 0;
}

// Removes what a worker that died left in the directory of the records
// without a record to settle it: a keep whose record was never written
// ("<id>.keep", its flock free), a keep being dropped ("<id>.keep.drop"), a
// record that was never renamed into place ("<id>.new", its flock free).
// None of them ever changed an archive.  Whatever a live worker holds
// stays, and so does everything set aside for the administrator; a keep
// set aside that still links its archive's SCCS files gets copies of them
// (unshareAside).
void orphansGo(const std::string &dir, const std::vector<std::string> &names) {
    bool removed = false;
    for (const std::string &name : names) {
        size_t dot = name.find('.');
        std::string id = name.substr(0, dot), suffix = name.substr(dot);
        std::string path = dir + "/" + name;
        struct stat st;
        if (suffix == ".keep.drop") {
            removeKeepDir(path);
            removed = true;
            continue;
        }
        if (keepAsideSuffix(suffix)) {
            unshareAside(path);  // a moving aside cut short, or without room then
            continue;
        }
        if (suffix != ".keep" && suffix != ".new") continue;
        if (suffix == ".keep" && lstat((dir + "/" + id).c_str(), &st) == 0) continue;  // settled with its record
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (suffix == ".keep" ? O_DIRECTORY : 0));
        if (fd < 0) continue;
        bool dead = osEnv.flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Checked again under the flock: the record may have come meanwhile,
        // and what was opened may have been removed and the name given to a
        // new change's own (which it flocks only once it is there).
        if (dead && !stillNamed(fd, path)) dead = false;
        if (dead && suffix == ".keep" && lstat((dir + "/" + id).c_str(), &st) == 0) dead = false;
        if (dead) {
            if (suffix == ".keep") removeKeepDir(path);
            else unlink(path.c_str());
            removed = true;
        }
        close(fd);
    }
    // What a crash brings back goes with the next look (the failure logged).
    if (removed) (void)syncDir(dir);
}

}  // namespace

// Takes the archive's lock of n within waitSeconds (-1: the command time
// limit).  Returns 0, VC_KEEP_BUSY (no wait asked and another holds it),
// 1740 (logged, appended to msg) when the wait ran out, or lockWithin's
// other result.
static int lockOrSay(const KeepNames &n, int waitSeconds, char *msg) {
    if (waitSeconds < 0) waitSeconds = vcTimeLimit();
    int rc = lockWithin(n, waitSeconds);
    if (rc != ETIMEDOUT) return rc;
    if (waitSeconds <= 0) return VC_KEEP_BUSY;
    std::string seconds = std::to_string(waitSeconds);
    error(msgGet(1740, n.unit.c_str(), seconds.c_str()));
    return msgLoad(msg, 1740, n.unit.c_str(), seconds.c_str());
}

// Refuses a change whose keep or record could not be made, naming the
// archive, the keep and the system's reason (logged, appended).  Returns
// 1761.
static int keepRefused(const KeepNames &n, const std::string &what, int e, char *msg) {
    std::string notRegular = e == NOT_REGULAR ? msgGet(1843) : "";
    const char *reason = e == NOT_REGULAR ? notRegular.c_str() : errnoText(e);
    error(msgGet(1761, n.unit.c_str(), what.c_str(), reason));
    return msg ? msgLoad(msg, 1761, n.unit.c_str(), what.c_str(), reason) : 1761;
}

// The archive's files as they are now, with their inodes: the SCCS file
// and its lock file, or the binary directory and the files in it.
std::vector<std::pair<std::string, struct stat>> archiveFiles(const KeepNames &n) {
    std::vector<std::pair<std::string, struct stat>> files;
    std::vector<std::string> paths;
    if (n.binaryDir) {
        paths.push_back(n.unit);
        for (const std::string &name : filesIn(n.unit)) paths.push_back(n.unit + "/" + name);
    } else {
        paths = {n.unit, n.lockFile};
    }
    for (const std::string &path : paths) {
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) files.emplace_back(path, st);
    }
    return files;
}

// One line per file of archiveFiles: its name and inode.
std::string archiveState(const std::vector<std::pair<std::string, struct stat>> &files) {
    std::string state;
    for (const auto &[path, st] : files)
        state += path + " " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "\n";
    return state;
}

// Begins a kept change with the evidence given: lock, keep, record.
static int keepBegin(const VcKeepEvidence &evidence, int waitSeconds, char *msg) {
    KeepNames n;
    if (keeping.active || keepNames(evidence.fileType, evidence.sourceId, &n) != 0) return keeping.active ? 1 : 0;
    int rc = lockOrSay(n, waitSeconds, msg);
    if (rc == VC_KEEP_BUSY || rc == 1740) return rc;
    if (rc != 0) return 1;
    if (intentDirReady(true, msg) != 0) {
        vcUnlockArchive();
        return 1;
    }
    // A change of a worker that died and was not settled yet: the caller
    // settles those first (vcKeepRecover), before its transaction writes.
    struct stat st;
    if (lstat(n.record.c_str(), &st) == 0) {
        error(msgGet(1759, n.unit.c_str(), n.keep.c_str(), n.record.c_str()));
        vcUnlockArchive();
        return msg ? msgLoad(msg, 1759, n.unit.c_str(), n.keep.c_str(), n.record.c_str()) : 1759;
    }
    int keepFd = -1;
    std::vector<std::string> swaps;
    countChange(0);  // before the keep's first entry: a look made now is not final
    if (int e = makeKeep(n, &keepFd, &swaps)) {
        if (keepFd >= 0) close(keepFd);
        countChange(1);
        vcUnlockArchive();
        return keepRefused(n, n.keep, e, msg);
    }
    int syncError = 0;
    int fd = writeRecord(n, evidence, &syncError);
    if (fd < 0) {
        int e = errno;
        // A keep that cannot go now has no record: the next look removes
        // it (orphansGo).
        (void)dropKeep(n);
        if (keepFd >= 0) close(keepFd);
        countChange(1);
        vcUnlockArchive();
        return keepRefused(n, n.record, e, msg);
    }
    countChange(1);  // the record stands, flocked, for every later look to meet
    if (keepFd >= 0) close(keepFd);  // the record's flock holds it from now on
    keeping.active = true;
    keeping.n = n;
    keeping.evidence = evidence;
    keeping.recordFd = fd;
    keeping.onDisk = archiveState(archiveFiles(n));  // the archive as its last change left it, on disk
    keeping.synced.clear();
    // A record that may not survive a crash cannot guard the change; the
    // keep is dropped with it (or both stay, for the next settling).
    if (syncError != 0) {
        (void)vcKeepEnd(0, nullptr);  // what fails is said by 1761 below
        return keepRefused(n, n.record, syncError, msg);
    }
    // The linked SCCS files get their places back as copies; one that
    // cannot be made (a full disk) ends the change before it began.
    for (const std::string &path : swaps)
        if (int e = swapInCopy(path)) {
            (void)vcKeepEnd(0, nullptr);
            return keepRefused(n, path, e, msg);
        }
    return 0;
}

// Begins a kept change whose evidence is a version row (see vc.h).
int vcKeepBegin(int fileType, long sourceId, int versionId, int present, int waitSeconds, char *msg) {
    VcKeepEvidence e{};
    e.fileType = fileType;
    e.sourceId = sourceId;
    e.versionId = versionId;
    e.present = present ? 1 : 0;
    return keepBegin(e, waitSeconds, msg);
}

// Begins a kept change of the edit locks whose evidence is a check-out row.
int vcKeepBeginOut(int fileType, long sourceId, int fileId, const char *sid, int present, int waitSeconds,
                   char *msg) {
    VcKeepEvidence e{};
    e.fileType = fileType;
    e.sourceId = sourceId;
    e.present = present ? 1 : 0;
    e.fileId = fileId > 0 ? fileId : 1;
    vcCopyText(e.sid, sid && vcSidIsValid(sid) ? sid : "", sizeof e.sid);
    return keepBegin(e, waitSeconds, msg);
}

// Names the new SID in the kept change's record: a new record, flocked
// before it replaces the old one, so that the change is never without its
// flock nor its record ever half written.
int vcKeepNoteSid(const char *sid, char *msg) {
    if (!keeping.active) return 0;
    VcKeepEvidence e = keeping.evidence;
    vcCopyText(e.sid, sid && vcSidIsValid(sid) ? sid : "", sizeof e.sid);
    int syncError = 0;
    int fd = writeRecord(keeping.n, e, &syncError);
    if (fd < 0) return keepRefused(keeping.n, keeping.n.record, errno, msg);
    close(keeping.recordFd);
    keeping.recordFd = fd;
    keeping.evidence = e;
    return syncError ? keepRefused(keeping.n, keeping.n.record, syncError, msg) : 0;
}

// Holds the archive's lock for a change to come.
int vcHoldArchive(int fileType, long sourceId, int waitSeconds, char *msg) {
    KeepNames n;
    if (keepNames(fileType, sourceId, &n) != 0) return 0;
    int rc = lockOrSay(n, waitSeconds, msg);
    if (rc == 0) keeping.held++;
    return rc;
}

// Lets one vcHoldArchive level go.
void vcReleaseArchive() {
    if (keeping.held == 0) return;
    keeping.held--;
    vcUnlockArchive();
}

// 1 while a change is kept.
int vcKeepActive() { return keeping.active ? 1 : 0; }

// Removes the kept change's archive (the keep still holds it).  Returns 0,
// or 1 when a file of it is still there: the change then fails and the keep
// puts back what went, so that no archive outlives the rows that name it.
int vcKeepRemoveArchive() {
    if (!keeping.active) return 1;
    const KeepNames &n = keeping.n;
    if (n.binaryDir) {
        struct stat st;
        if (lstat(n.unit.c_str(), &st) == 0 && vcRemoveTree(n.unit.c_str()) != 0) return 1;
    } else {
        for (const std::string *file : {&n.unit, &n.lockFile}) {
            if (unlink(file->c_str()) != 0 && errno != ENOENT) return 1;
        }
    }
    return 0;
}

// Puts what the kept change left of the archive on disk before the commit
// that names it: every file of it that is new since the change began (a
// copy that took a kept file's place, what a command wrote) and the
// directory whose names changed.  Nothing when nothing changed since the
// last time.  Returns 0, or 1846 (110 logged; appended to msg when given):
// the change must not be committed.
int vcKeepDurable(char *msg) {
    if (!keeping.active) return 0;
    const KeepNames &n = keeping.n;
    auto files = archiveFiles(n);
    std::string state = archiveState(files);
    if (state == keeping.onDisk) return 0;
    int e = 0;
    const char *failed = "fsync";
    std::string what = n.unit;
    for (const auto &[path, st] : files) {
        if (e != 0 || !S_ISREG(st.st_mode)) continue;
        std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        bool known = false;
        for (const auto &s : keeping.synced) known = known || s == id;
        const std::string line = "\n" + path + " " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "\n";
        if (known || ("\n" + keeping.onDisk).find(line) != std::string::npos) continue;
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || osEnv.fsync(fd) != 0) e = errno, failed = fd < 0 ? "open" : "fsync", what = path;
        if (fd >= 0) close(fd);
        if (e == 0) keeping.synced.push_back(id);
    }
    // The directories whose names changed: the archive's (the SCCS files,
    // the binary directory itself) and the binary directory's own.
    std::vector<std::string> dirs = {n.dir};
    if (n.binaryDir && !files.empty() && files[0].first == n.unit) dirs.push_back(n.unit);
    for (const std::string &dir : dirs) {
        if (e != 0) break;
        int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || osEnv.fsync(fd) != 0) e = errno, failed = fd < 0 ? "open" : "fsync", what = dir;
        if (fd >= 0) close(fd);
    }
    if (e == 0) {
        keeping.onDisk = state;
        return 0;
    }
    error(msgGet(110, errnoText(e), failed));
    error(msgGet(1846, what.c_str()));
    return msg ? msgLoad(msg, 1846, what.c_str()) : 1846;
}

// Ends the kept change: keep dropped (committed) or put back.
int vcKeepEnd(int committed, char *msg) {
    if (!keeping.active) return 0;
    const KeepNames &n = keeping.n;
    // A restore that failed, or whose keep cannot go, keeps its keep and
    // record: the next settling tries again, and no change of the archive
    // begins meanwhile.  A keep whose list cannot be read goes aside with
    // its record (1753, or 426 for a move that the next look finishes).
    // After a commit the keep goes without a sync (dropKeep); one that
    // cannot go stays for the next settling, which finds the change
    // committed.
    int rc = committed ? 0 : restoreKeep(n, msg);
    int said = rc > 0 ? 1754 : 0;
    if (rc < 0) said = moveAside(n.record, 1760, msg);  // the change is answered as failed all the same
    if (rc == 0 && (rc = dropKeep(n, !committed)) != 0 && !committed) said = keepNotDropped(n, rc, msg);
    if (rc == 0) {
        unlink(n.record.c_str());
        // A record that a crash brings back finds its keep gone, and goes
        // with the next look (the failure logged).
        (void)syncDir(intentDir());
    }
    close(keeping.recordFd);
    keeping.recordFd = -1;
    keeping.active = false;
    vcUnlockArchive();
    return committed ? 0 : said;
}

// True for a name under vc/.intent that a settling may still have to act
// on ("<id>.keep", "<id>.new", "<id>.keep.drop"); what was set aside for
// the family administrator (".bad.N") is not.
static bool unsettledKind(const std::string &name) {
    size_t dot = name.find('.');
    std::string suffix = dot == std::string::npos ? "" : name.substr(dot);
    return suffix == ".keep" || suffix == ".new" || suffix == ".keep.drop";
}

// Settles every record whose worker is gone.  With the shared counters
// (vcKeepSetCounters) a look is skipped while nothing can have come since
// the last one that met nothing to settle, unless full.
static int recoverAll(VcKeepJudge judge, bool full) {
    unsigned *w = counterWords();
    if (!full && w != nullptr && lookState.clean && __atomic_load_n(&w[0], __ATOMIC_SEQ_CST) == lookState.seen)
        return 0;
    lookState.clean = false;
    unsigned doneBefore = w ? __atomic_load_n(&w[1], __ATOMIC_SEQ_CST) : 0;
    std::string dir = intentDir();
    std::vector<long> sources;
    std::vector<std::string> others;
    bool unsettled = false;
    int ready = intentDirReady(false, nullptr);  // 1: not there, nothing was ever kept
    if (ready == 0) {
        DIR *d = opendir(dir.c_str());
        if (d == nullptr) return 0;
        while (struct dirent *e = readdir(d)) {
            char *end;
            long id = strtol(e->d_name, &end, 10);
            if (end != e->d_name && *end == '\0' && id >= 0) sources.push_back(id);
            else if (end != e->d_name && id >= 0 && *end == '.') others.push_back(e->d_name);
        }
        closedir(d);
    } else if (ready != 1) {
        return 0;  // refused (1752): never clean
    }
    int settled = 0;
    for (long id : sources) settled += settle(dir + "/" + std::to_string(id), id, judge);
    orphansGo(dir, others);
    // What is still there after the settling: a live change's, or one that
    // could not be settled now (what was moved aside is not).
    struct stat st;
    for (long id : sources) unsettled = unsettled || lstat((dir + "/" + std::to_string(id)).c_str(), &st) == 0;
    for (const std::string &name : others)
        unsettled = unsettled || (unsettledKind(name) && lstat((dir + "/" + name).c_str(), &st) == 0);
    if (w != nullptr) {
        unsigned begunAfter = __atomic_load_n(&w[0], __ATOMIC_SEQ_CST);
        lookState.clean = !unsettled && doneBefore == begunAfter;
        lookState.seen = begunAfter;
    }
    return settled;
}

// See recoverAll: the look of every request, skipped while it may be.
int vcKeepRecover(VcKeepJudge judge) { return recoverAll(judge, false); }

// The shared counters of this process's daemon (see vc.h).
void vcKeepSetCounters(VcKeepCounters counters) {
    if (counters != lookState.counters) lookState.clean = false;
    lookState.counters = counters;
}

// The judge of this process for vcKeepSettle.
void vcKeepSetJudge(VcKeepJudge judge) { keeping.judge = judge; }

// Settles the source's record before its archive is used (see vc.h).
int vcKeepSettle(int fileType, long sourceId, char *msg) {
    if (fileType < 0 || fileType > 7) return 0;  // what keepNames refuses
    if (!vcFileTypes[fileType].archiveFile && !vcFileTypes[fileType].binaryDir) return 0;
    // The common case, nothing kept, is one lstat of the record's name,
    // made before the archive's other names (an extraction asks per file).
    struct stat st;
    if (lstat((intentDir() + "/" + std::to_string(sourceId)).c_str(), &st) != 0) return 0;
    KeepNames n;
    if (keepNames(fileType, sourceId, &n) != 0) return 0;
    if (keeping.active && keeping.n.record == n.record) return 0;  // this process's own change
    if (keeping.judge != nullptr && intentDirReady(false, nullptr) == 0) settle(n.record, sourceId, keeping.judge);
    // A record whose flock is free is a dead worker's only while it still
    // bears the name: a live change replaces its record (vcKeepNoteSid, a
    // new one flocked first) and lets the old one's flock go, and a change
    // that ends removes it; either is looked at again.
    for (int look = 0; look < 8; look++) {
        int fd = open(n.record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return 0;  // settled, or moved aside for the family administrator
        bool live = osEnv.flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        struct stat held, named;
        bool same = !live && fstat(fd, &held) == 0 && lstat(n.record.c_str(), &named) == 0 &&
                    held.st_ino == named.st_ino && held.st_dev == named.st_dev;
        close(fd);
        if (live) return 0;  // a change that runs: the archive's lock keeps its changes apart
        if (!same) continue;
        error(msgGet(1762, n.unit.c_str(), n.record.c_str()));
        return msg ? msgLoad(msg, 1762, n.unit.c_str(), n.record.c_str()) : 1762;
    }
    return 0;  // a record renewed at every look has a live worker
}

// Settles every record of a worker that ended with this process's judge,
// always by a look in full: the child that comes next cannot settle what a
// skipped look would leave (a change of a process that could not count it,
// one without the status board), and would refuse those archives.
int vcKeepSettleAll() { return keeping.judge ? recoverAll(keeping.judge, true) : 0; }
