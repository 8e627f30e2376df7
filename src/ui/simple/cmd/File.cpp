// File.cpp - the command-line client for files: creates files of a release
// from local files, checks them out and in, extracts copies, locks and
// unlocks them, deletes, re-creates, renames, links, modifies and shows
// them and takes back their last uncommitted action, one transaction per
// file named, over one session with the family's server.
//
// It also destroys files, resolves base names and describes the family's
// configurable fields of files ("File -raw -configInfo"), and takes the
// words that the graphical client writes: -path for the new name of a
// rename, -fmode for the mode of a modification, -fmask and -dmask for the
// modes of an extraction's copies and directories, -relative with an
// unlock, and the site's configurable file fields with a modification.
//
// The run is the framework's (cmd.h) on the flag table below.  Local files
// are read (create, check-in) and written (check-out, extraction) below the
// -relative directory, or the current one: a name that is absolute or holds
// a ".." component is refused, and no symbolic link is followed at a local
// file or in its directories (an upload of one is refused).  A copy is
// written to a temporary file of the user's own beside its name and then
// renamed over it: a failed copy leaves the earlier one as it was, no
// existing file is written through, and another account's file in a
// directory that others may write is not replaced.  A copy broken off by
// an interrupt, a hang-up or a termination removes its temporary; one
// killed outright leaves it (".<name>.XXXXXX", 0600, the user's own), and
// a later copy does not sweep such names: one may be another command's
// copy in progress, or a file of the user's.  A copy never carries
// the set-user-id, set-group-id or sticky bit.  With -stdout the copy goes
// to standard output.  The defects and features named are sent as the
// session's track list before every file call: each one as a track of
// -release and of every release named by -common (of -to for a link).  The
// server's reply text ends with 0x01 and the file's path in the release
// after a check-out, lock, unlock or extraction; the command strips that
// marker and writes the copy under that path.  A check-out whose copy
// cannot be written (under the path that its base name resolves to) is
// refused before it is asked for; one whose copy fails afterwards is
// unlocked again, so that no check-out stays without its copy.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "clxfer.h"
#include "namelimits.h"
#include "cmd.h"
#include "etc.h"
#include "pkcl.h"
#include "filecmd.h"
#include "txcl.h"

namespace {

// The actions, by their bit in the flag table.
enum : unsigned {
    CI = 1u << 0,   // check-in
    CO = 1u << 1,   // check-out
    CR = 1u << 2,   // create
    EX = 1u << 3,   // extract
    LK = 1u << 4,   // lock
    UL = 1u << 5,   // unlock
    DL = 1u << 6,   // delete
    LN = 1u << 7,   // link
    MD = 1u << 8,   // modify
    RC = 1u << 9,   // re-create
    RN = 1u << 10,  // rename
    UN = 1u << 11,  // undo
    VW = 1u << 12,  // view
    DS = 1u << 13,  // destroy
    RS = 1u << 14,  // resolve
    CF = 1u << 15,  // configInfo
};
constexpr unsigned ALL = CI | CO | CR | EX | LK | UL | DL | LN | MD | RC | RN | UN | VW | DS | RS | CF;
// The actions added to the copy actions: none of them moves a local file.
constexpr unsigned NEWER = DL | LN | MD | RC | RN | UN | VW | DS | RS | CF;
// The actions that name no track.
constexpr unsigned UNTRACKED = EX | LK | UL | MD | VW | DS | RS | CF;

enum FileFlag { BECOME, BINARY, CHECKIN, CHECKOUT, COMMON, COMPONENT, CONFIGINFO, CREATE, DEFECT, DELETE, DESTROY,
                DMASK, EXTRACT, FAMILY, FEATURE, FMASK, FMODE, FORCE, LINK, LOCK, LONG, MODE, MODIFY, NAME, NOKEYS,
                PATH, QUIET, RAW, RECREATE, RELATIVE, RELEASE, REMARKS, RENAME, RESOLVE, SPECIAL, STDOUT, TO, UNDO,
                UNLOCK, VERBOSE, VERSION, VIEW, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;
constexpr int PATH_LIMIT = 196;  // a path of the release: 195 characters
using filecmd::MODE_WORD_LIMIT;
// The local copy cannot be written.
constexpr int MSG_NOT_WRITTEN = 1743;
// An existing local file may not be replaced by this user.
constexpr int MSG_NOT_REPLACED = 603;
// The directory of a copy lets this user make no file in it.
constexpr int MSG_DIR_REFUSES = 1925;
// A copy written in place (its directory lets no temporary be made) is
// not whole.
constexpr int MSG_NOT_WHOLE_IN_PLACE = 1926;
// The local file is a symbolic link, lies below one, or is no regular file.
constexpr int MSG_NOT_SENT = 1896;
// Standard output took not all of a copy.
constexpr int MSG_NO_OUTPUT = 1897;
// A copy failed and its check-out could not be taken back.
constexpr int MSG_LEFT_CHECKED_OUT = 1915;

constexpr CmdFlag fileFlags[] = {
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},
    {"-binary", VNONE, 0, 0, ALL & ~CR},
    {"-checkin", VLIST, PATH_LIMIT, 0, 0},
    {"-checkout", VLIST, PATH_LIMIT, 0, 0},
    {"-common", VCOLUMNS, RELEASE_NAME_LIMIT, 0, ALL & ~(CI | DL | RC | RN | UN)},
    {"-component", VCOLUMN, COMPONENT_NAME_LIMIT, CR, ALL & ~(CR | MD)},
    {"-configInfo", VNONE, 0, 0, 0},
    {"-create", VLIST, PATH_LIMIT, 0, 0, CmdChars::name},
    {"-defect", VCOLUMNS, ITEM_NAME_LIMIT, 0, UNTRACKED},
    {"-delete", VLIST, PATH_LIMIT, 0, 0},
    {"-destroy", VLIST, PATH_LIMIT, 0, 0},
    {"-dmask", VNAME, 8, 0, ALL & ~EX},
    {"-extract", VLIST, PATH_LIMIT, 0, 0},
    {"-family", VNAME, 64, 0, 0},
    {"-feature", VCOLUMNS, ITEM_NAME_LIMIT, 0, UNTRACKED},
    {"-fmask", VNAME, 8, 0, ALL & ~EX},
    {"-fmode", VNAME, MODE_WORD_LIMIT, 0, ALL & ~MD},
    {"-force", VNONE, 0, 0, CR | EX | LN | MD | VW | DS | RS | CF},
    {"-link", VLIST, PATH_LIMIT, 0, 0},
    {"-lock", VLIST, PATH_LIMIT, 0, 0},
    {"-long", VNONE, 0, 0, ALL & ~VW},
    {"-mode", VNAME, MODE_WORD_LIMIT, 0, ALL & ~MD},
    {"-modify", VLIST, PATH_LIMIT, 0, 0},
    {"-name", VNAME, PATH_LIMIT, 0, ALL & ~RN, CmdChars::name},
    {"-nokeys", VNONE, 0, 0, ALL & ~EX},
    {"-path", VNAME, PATH_LIMIT, 0, ALL & ~RN, CmdChars::name},
    {"-quiet", VNONE, 0, 0, ALL & ~RS},
    {"-raw", VNONE, 0, 0, ALL & ~CF},
    {"-recreate", VLIST, PATH_LIMIT, 0, 0},
    {"-relative", VNAME, 1024, 0, LK | NEWER},
    {"-release", VCOLUMN, RELEASE_NAME_LIMIT, ALL & ~CF, CF},
    cmdTextFlag("-remarks", COLTEXT_REMARKS, 0, CO | EX | LK | UL | NEWER, CmdChars::lines),
    {"-rename", VNAME, PATH_LIMIT, 0, 0},
    {"-resolve", VLIST, PATH_LIMIT, 0, 0},
    {"-special", VNONE, 0, 0, CO | EX | LK | UL | NEWER},
    {"-stdout", VNONE, 0, 0, CI | CR | LK | UL | NEWER},
    {"-to", VCOLUMN, RELEASE_NAME_LIMIT, LN, ALL & ~LN},
    {"-undo", VLIST, PATH_LIMIT, 0, 0},
    {"-unlock", VLIST, PATH_LIMIT, 0, 0},
    {"-verbose", VNONE, 0, 0, 0},
    {"-version", VNAME, 48, 0, ALL & ~(EX | LN)},
    {"-view", VLIST, PATH_LIMIT, 0, 0},
};

// Returns the value of a flag, or NULL.
const char *value(int flag) { return cmdValue(flag); }

// True when name may be used below the local directory: relative, with no
// empty, "." or ".." component.
bool safeLocalName(const char *name) {
    if (name[0] == '\0' || name[0] == '/') return false;
    std::string rest = name;
    for (size_t at = 0;;) {
        size_t slash = rest.find('/', at);
        std::string part = rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        at = slash + 1;
    }
}

// The local name of a file of the release: below -relative when given.
std::string localName(const char *name) {
    const char *base = value(RELATIVE);
    if (base == nullptr) return name;
    return std::string(base) + "/" + name;
}

// The releases of the session's tracks: -release, then every -common
// release; for a link the -to release, which the link changes.
std::vector<const char *> trackReleases() {
    if (hadFlag(LINK)) return {value(TO)};
    std::vector<const char *> releases = {value(RELEASE)};
    if (List *common = cmdList(COMMON)) {
        listRewind(common);
        for (void *item; (item = listGet(common)) != nullptr;) releases.push_back(static_cast<const char *>(item));
    }
    return releases;
}

// Sends the defects and features named as the session's track list: each
// as a track of every release of trackReleases.  Returns the number of
// tracks, or -1 after a refusal (counted and shown).
int sendTracks() {
    int index = 0;
    for (const char *release : trackReleases()) {
        index = filecmd::sendTracks(DEFECT, FEATURE, release, index);
        if (index < 0) return -1;
    }
    return index;
}

// 1 when -common named releases.
int common() { return cmdList(COMMON) != nullptr ? 1 : 0; }

// Takes the path marker off the reply text; the path into marked ("" when
// there was none).
void takeMarker(std::string *marked) {
    char *m = strchr(cmdRun.msg, '\x01');
    marked->clear();
    if (m == nullptr) return;
    *marked = m + 1;
    *m = '\0';
}

// The -fmask and -dmask modes of an extraction (0: not given).
int fileMask = 0, dirMask = 0;

// Opens the -relative directory (or the current one).  Returns the
// descriptor, or -1.
int openBase() { return open(value(RELATIVE) ? value(RELATIVE) : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// The last component of a local name.
std::string lastPart(const char *name) {
    const char *slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

// The directory part of a local name ("." when it has none).
std::string parentPart(const char *name) {
    const char *slash = strrchr(name, '/');
    return slash ? std::string(name, static_cast<size_t>(slash - name)) : ".";
}

// Opens the directory that holds name below dir, following no symbolic
// link.  With make the missing directories are made (mode -dmask when it
// was given, else 0755 less the umask); without it a missing directory
// sets *missing and the deepest one that exists is handed back.  Returns
// the descriptor (the caller closes it), or -1.
int openParent(int dir, const char *name, bool make, bool *missing) {
    std::string rest = name;
    if (missing) *missing = false;
    int at = dup(dir);
    for (size_t slash; at >= 0 && (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1)) {
        std::string part = rest.substr(0, slash);
        bool made = make && mkdirat(at, part.c_str(), 0755) == 0;
        int next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && !make && missing) {
            *missing = true;
            return at;
        }
        if (made && next >= 0 && dirMask != 0) fchmod(next, static_cast<mode_t>(dirMask));
        close(at);
        at = next;
    }
    return at;
}

// Whether this user may put a copy at base in the open directory dir.
// The copy replaces the name; it is never written through a file that is
// there.  Returns 0 when the name is free, or is a regular file of this
// user, or one of another account in a directory that no one else may
// write (the user's own); 603 for another account's file in a directory
// that others may write (its owner could have put it there to be taken
// for the user's own); 1743 for an entry that is no regular file.  Root
// is held to the same rule: its access test says yes to everything.
int replaceable(int dir, const char *base) {
    struct stat st;
    if (fstatat(dir, base, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : MSG_NOT_WRITTEN;
    if (!S_ISREG(st.st_mode)) return MSG_NOT_WRITTEN;
    if (st.st_uid == geteuid()) return 0;
    struct stat d;
    if (fstat(dir, &d) != 0) return MSG_NOT_WRITTEN;
    bool shared = d.st_uid != geteuid() || (d.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return shared ? MSG_NOT_REPLACED : 0;
}

// Whether the entry base of the open directory dir is a regular file of
// this user that this user may write: a copy may then be written into it
// in place where the directory lets no temporary be made beside it.
bool writableInPlace(int dir, const char *base) {
    struct stat st;
    return fstatat(dir, base, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
           faccessat(dir, base, W_OK, AT_EACCESS) == 0;
}

// The check before a check-out: whether a copy of name can be put below
// dir (see replaceable), where the directories that exist let this user
// make entries, or the user's own writable file is there to be written in
// place.  Returns 0, 603, 1743, or MSG_DIR_REFUSES for a directory that
// lets this user make no file in it (*refuser then names it).
int copyCheck(int dir, const char *name, std::string *refuser) {
    bool missing = false;
    int at = openParent(dir, name, false, &missing);
    if (at < 0) return MSG_NOT_WRITTEN;
    std::string base = lastPart(name);
    bool canMake = faccessat(at, ".", W_OK | X_OK, AT_EACCESS) == 0;
    int rc = missing ? (canMake ? 0 : MSG_NOT_WRITTEN) : replaceable(at, base.c_str());
    if (rc == 0 && !missing && !canMake && !writableInPlace(at, base.c_str())) {
        *refuser = parentPart(name);
        rc = MSG_DIR_REFUSES;
    }
    close(at);
    return rc;
}

// The mode bits that a copy may carry: never set-user-id, set-group-id or
// sticky.
constexpr unsigned COPY_BITS = 0777u;

// The mode of a copy: -fmask for an extraction when given, else the file's
// stored mode (0600 when it has none), less the write bits for an
// extraction.  A stored mode of 0 is a mode like any other.
unsigned copyMode(const char *fileMode, bool readOnly) {
    if (readOnly && fileMask != 0) return static_cast<unsigned>(fileMask) & COPY_BITS;
    unsigned mode = 0600;
    if (fileMode[0] == '\0' || sscanf(fileMode, "%o", &mode) != 1) mode = 0600;
    if (readOnly) mode &= ~0222u;
    return mode & COPY_BITS;
}

// Reports a copy not put at its name: 603 or 1743 with the local name, or
// MSG_DIR_REFUSES with the directory that refuses (dir, relative to the
// base directory).  Returns 1.
int notWritten(int refusal, const char *name, const std::string &dir = "") {
    if (refusal == MSG_DIR_REFUSES) {
        std::string where = dir != "." ? localName(dir.c_str()) : value(RELATIVE) ? value(RELATIVE) : "";
        if (where.empty()) {
            char *cwd = getcwd(nullptr, 0);
            where = cwd ? cwd : ".";
            free(cwd);
        }
        return error(msgGet(MSG_DIR_REFUSES, where.c_str(), localName(name).c_str()));
    }
    return error(msgGet(refusal == MSG_NOT_REPLACED ? MSG_NOT_REPLACED : MSG_NOT_WRITTEN, localName(name).c_str()));
}

// The temporary of the copy being written, for the handlers of the
// signals that end a command (an interrupt, a hang-up, a termination): a
// copy broken off by one leaves no temporary beside its name.  Set by
// holdTemporary, cleared by letTemporaryGo; the handlers only read it.
struct {
    volatile sig_atomic_t held;  // dir and name name a temporary of this process
    int dir;
    char name[256];
    bool handlersSet;
} pending;

// The handler of an ending signal: removes the pending temporary and ends
// the process by the signal as it would have ended without the handler
// (SA_RESETHAND put the default action back).
void removePendingAndEnd(int sig) {
    if (pending.held) unlinkat(pending.dir, pending.name, 0);
    raise(sig);
}

// Notes the temporary name in the open directory dir for the handlers, and
// sets them the first time (a signal that is ignored stays ignored).
void holdTemporary(int dir, const std::string &name) {
    snprintf(pending.name, sizeof pending.name, "%s", name.c_str());
    pending.dir = dir;
    // The name is whole before a handler can see it held.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    pending.held = 1;
    if (pending.handlersSet) return;
    pending.handlersSet = true;
    for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = removePendingAndEnd;
        act.sa_flags = SA_RESETHAND;
        sigemptyset(&act.sa_mask);
        sigaction(sig, &act, nullptr);
    }
}

// The temporary is renamed or removed: the handlers leave the name alone.
void letTemporaryGo() { pending.held = 0; }

// Makes the temporary file of a copy in the open directory dir as every
// whole-file replacement makes its own: a new file of this user, mode 0600,
// a random name ".<base>.XXXXXX.tmp", locked while its descriptor is open,
// after the temporaries that killed writers left for base are removed.  It
// is made below dir itself (no path through /proc, which a chroot or a
// container may lack).  Returns the descriptor and its name in *tmpName,
// or -1 with errno.
int makeTemporary(int dir, const std::string &base, std::string *tmpName) {
    return fileTempMakeAt(dir, base.c_str(), 0600, tmpName);
}

// Opens the user's own file base of the open directory dir to write a copy
// into it in place, where dir lets no temporary be made: sets *inPlace.
// Returns the descriptor, or -1 with *refusal (MSG_DIR_REFUSES, the
// directory of name in *parent) when the file is not one that this user
// may write.
int openInPlace(int dir, const std::string &base, bool *inPlace, int *refusal, std::string *parent, const char *name) {
    int fd = writableInPlace(dir, base.c_str())
                 ? openat(dir, base.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                 : -1;
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
        close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        *inPlace = true;
        return fd;
    }
    *parent = parentPart(name);
    *refusal = MSG_DIR_REFUSES;
    return -1;
}

// Ends a copy written in place into the user's own file (openInPlace):
// the file is cut to what was written, given its mode and synced; a copy
// that failed at any of these (rc of getFileFromServer not 0) is said to
// be not whole, since the file may hold a part of it.  Returns 0, or 1
// after the message.
int finishInPlace(int fd, int rc, const char *name, const char *fileMode, bool readOnly) {
    off_t end = lseek(fd, 0, SEEK_CUR);
    bool whole = rc == 0 && end >= 0 && ftruncate(fd, end) == 0 && fchmod(fd, copyMode(fileMode, readOnly)) == 0 &&
                 fsync(fd) == 0;
    whole = close(fd) == 0 && whole;
    if (whole) return 0;
    // A download broken off after a part of it was written has left that
    // part in the file: the exchange failed, and the file is not whole.
    if (rc == 1 && end <= 0) return clExchangeFailed("rqFileFromServer");
    if (rc == 1) clExchangeFailed("rqFileFromServer");
    return error(msgGet(MSG_NOT_WHOLE_IN_PLACE, localName(name).c_str()));
}

// Fetches the copy that the server offers into the local file for name (or
// standard output), with its mode (copyMode).  The copy is written to a
// temporary file of this user in the target's directory and then renamed
// over the name, so that a failed copy leaves the earlier one as it was and
// no existing file is ever written through.  Where the directory lets this
// user make no temporary, the user's own writable file there is written
// in place (openInPlace, finishInPlace); any other is refused with the
// directory named.  Returns 0, or 1 after its message (the download is
// read to its end in every case, so the connection stays in step).
int receiveCopy(const char *name, const char *fileMode, bool readOnly) {
    if (hadFlag(STDOUT)) {
        fflush(stdout);
        int rc = getFileFromServer(STDOUT_FILENO);
        if (rc == 2) return error(msgGet(MSG_NO_OUTPUT));
        return rc == 0 ? 0 : clExchangeFailed("rqFileFromServer");
    }
    int dir = -1, fd = -1, refusal = MSG_NOT_WRITTEN;
    bool inPlace = false;
    std::string base = lastPart(name), tmpName, parent;
    if (safeLocalName(name)) {
        int top = openBase();
        if (top >= 0) {
            dir = openParent(top, name, true, nullptr);
            close(top);
        }
        if (dir >= 0 && (refusal = replaceable(dir, base.c_str())) == 0) {
            fd = makeTemporary(dir, base, &tmpName);
            if (fd >= 0) holdTemporary(dir, tmpName);
            else if (errno == EACCES || errno == EPERM) fd = openInPlace(dir, base, &inPlace, &refusal, &parent, name);
            else refusal = MSG_NOT_WRITTEN;
        }
    }
    int sink = fd >= 0 ? fd : open("/dev/null", O_WRONLY | O_CLOEXEC);
    int rc = getFileFromServer(sink);
    if (fd < 0) {
        close(sink);
        if (dir >= 0) close(dir);
        return rc == 1 ? clExchangeFailed("rqFileFromServer") : notWritten(refusal, name, parent);
    }
    if (inPlace) {
        close(dir);
        return finishInPlace(fd, rc, name, fileMode, readOnly);
    }
    // A file system may refuse what was written only at the sync or the
    // close (NFS, a quota): the copy is then not whole.
    // The temporary stays locked (a second descriptor of it open) until it
    // is renamed or removed: no one else's clean-up takes it for a dead
    // writer's between the close and the rename.
    int held = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    bool whole = held >= 0 && rc == 0 && fchmod(fd, copyMode(fileMode, readOnly)) == 0 && fsync(fd) == 0;
    whole = close(fd) == 0 && whole;
    // The name is looked at again just before it is replaced.
    if (whole && (refusal = replaceable(dir, base.c_str())) == 0 &&
        renameat(dir, tmpName.c_str(), dir, base.c_str()) == 0) {
        letTemporaryGo();
        close(held);
        close(dir);
        return 0;
    }
    unlinkat(dir, tmpName.c_str(), 0);
    letTemporaryGo();
    if (held >= 0) close(held);
    close(dir);
    if (rc == 1) return clExchangeFailed("rqFileFromServer");
    return notWritten(refusal == 0 ? MSG_NOT_WRITTEN : refusal, name);
}

// The local file of name for an upload, reached without following a
// symbolic link: a refused name, a link, or a file that is no regular
// one or cannot be read is reported (428, 1896) and gives false.
bool uploadable(const char *name, std::string *path, char *mode) {
    *path = localName(name);
    int refusal = 428;
    struct stat st{};
    if (safeLocalName(name)) {
        int top = openBase();
        bool missing = false;
        int at = top >= 0 ? openParent(top, name, false, &missing) : -1;
        int err = errno;
        if (top >= 0) close(top);
        if (at < 0 && (err == ELOOP || err == ENOTDIR)) refusal = MSG_NOT_SENT;
        if (at >= 0 && !missing) {
            std::string base = lastPart(name);
            if (fstatat(at, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!S_ISREG(st.st_mode)) refusal = MSG_NOT_SENT;
                else if (faccessat(at, base.c_str(), R_OK, AT_EACCESS) == 0) refusal = 0;
            }
        }
        if (at >= 0) close(at);
    }
    if (refusal != 0) {
        cmdRun.errors++;
        error(msgGet(refusal, path->c_str()));
        return false;
    }
    if (mode) snprintf(mode, 8, "%o", static_cast<unsigned>(st.st_mode & 0777));
    return true;
}

// Creates one file of the release from the local file.  Returns 0.
int createFile(void *item) {
    const char *name = static_cast<const char *>(item);
    std::string path;
    char mode[8];
    if (!uploadable(name, &path, mode)) return 0;
    int tracks = sendTracks();
    if (tracks < 0) return 0;
    int rc = txFileAdd(name, path.c_str(), value(RELEASE), value(COMPONENT), hadFlag(BINARY), value(REMARKS), tracks,
                       hadFlag(SPECIAL), mode, cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(87, name));
    return 0;
}

// Checks in one file from the local file.  Returns 0.
int checkinFile(void *item) {
    const char *name = static_cast<const char *>(item);
    std::string path;
    if (!uploadable(name, &path, nullptr)) return 0;
    int tracks = sendTracks();
    if (tracks < 0) return 0;
    int rc = txFileCheckIn(name, path.c_str(), value(RELEASE), hadFlag(FORCE), value(REMARKS), tracks,
                           common(), hadFlag(SPECIAL), cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(89, name));
    return 0;
}

// The end of a call that offers a copy: on success the copy is fetched and
// written under the path of the marker (or name).  Returns 0 when the copy
// was written, else 1.
int finishCopy(int rc, const char *name, const char *fileMode, bool readOnly, int success) {
    std::string marked;
    takeMarker(&marked);
    if (rc != 0) {
        cmdObject(rc);
        return 1;
    }
    if (receiveCopy(marked.empty() ? name : marked.c_str(), fileMode, readOnly) != 0) {
        cmdObject(1);
        return 1;
    }
    if (cmdObject(0) == 0) cmdSuccess(msgGet(success, name));
    return 0;
}

// The path in the release of the file that a check-out of name takes,
// which is where its copy goes: name itself when it holds a '/', else the
// one path that the server resolves the base name to.  A base name of no
// live file or of several is taken as it stands (the server then looks it
// up as a path, or refuses it).
std::string checkoutPath(const char *name) {
    if (strchr(name, '/') != nullptr) return name;
    static char paths[MSG_BUFF_SIZE];
    paths[0] = '\0';
    if (txFileResolve(name, value(RELEASE), 1, paths) != 0) return name;
    std::string list = paths;
    size_t end = list.find('\n');
    if (end == 0 || end == std::string::npos || end + 1 != list.size()) return name;
    return list.substr(0, end);
}

// Checks out one file: the copy into the local tree.  A copy that cannot
// be written under the file's path is refused before the check-out; a copy
// that fails after it has its check-out taken back.  Returns 0.
int checkoutFile(void *item) {
    const char *name = static_cast<const char *>(item);
    if (!hadFlag(STDOUT)) {
        std::string path = checkoutPath(name);
        int dir = openBase();
        std::string refuser;
        int refusal =
            dir >= 0 && safeLocalName(path.c_str()) ? copyCheck(dir, path.c_str(), &refuser) : MSG_NOT_WRITTEN;
        if (dir >= 0) close(dir);
        if (refusal != 0) {
            cmdRun.errors++;
            notWritten(refusal, path.c_str(), refuser);
            return 0;
        }
    }
    if (sendTracks() < 0) return 0;
    char mode[PKCL_KIND_SIZE] = "";
    int rc = txFileCheckOut(name, value(RELEASE), hadFlag(FORCE), 0, mode, cmdRun.msg);
    if (finishCopy(rc, name, mode, false, 90) != 0 && rc == 0) {
        // The user must learn that the check-out stands without a copy:
        // the server's refusal, then what is left and what to do.
        char undo[MSG_BUFF_SIZE] = "";
        if (txFileUnlock(name, value(RELEASE), undo) != 0) {
            if (undo[0] != '\0') error(undo);
            error(msgGet(MSG_LEFT_CHECKED_OUT, name, value(RELEASE) ? value(RELEASE) : ""));
        }
    }
    return 0;
}

// Extracts one file at -version or its current version.  Returns 0: a
// copy that failed is counted, and the next file is still extracted.
int extractFile(void *item) {
    const char *name = static_cast<const char *>(item);
    char mode[PKCL_KIND_SIZE] = "";
    int rc = txFileExtract(name, value(RELEASE), hadFlag(NOKEYS), value(VERSION), mode, cmdRun.msg);
    finishCopy(rc, name, mode, true, 92);
    return 0;
}

// Locks one file.  Returns 0.
int lockFile(void *item) {
    const char *name = static_cast<const char *>(item);
    char mode[PKCL_KIND_SIZE] = "";
    int rc = txFileCheckOut(name, value(RELEASE), hadFlag(FORCE), 1, mode, cmdRun.msg);
    std::string marked;
    takeMarker(&marked);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(93, name));
    return 0;
}

// Unlocks one file.  Returns 0.
int unlockFile(void *item) {
    const char *name = static_cast<const char *>(item);
    int rc = txFileUnlock(name, value(RELEASE), cmdRun.msg);
    std::string marked;
    takeMarker(&marked);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(94, name));
    return 0;
}

// The end of a call that changes a file: the success text on success.
// Returns 0.
int finish(int rc, const char *name, int success) {
    if (cmdObject(rc) == 0 && success != 0) cmdSuccess(msgGet(success, name));
    return 0;
}

// Deletes one file of the release.  Returns 0.
int deleteFile(void *item) {
    const char *name = static_cast<const char *>(item);
    int tracks = sendTracks();
    if (tracks < 0) return 0;
    return finish(txFileDelete(name, value(RELEASE), hadFlag(FORCE), tracks, common(), cmdRun.msg), name, 91);
}

// Re-creates one deleted file.  Returns 0.
int recreateFile(void *item) {
    const char *name = static_cast<const char *>(item);
    int tracks = sendTracks();
    if (tracks < 0) return 0;
    return finish(txFileRecreate(name, value(RELEASE), hadFlag(FORCE), tracks, common(), cmdRun.msg), name, 95);
}

// Removes one file's row for good.  Returns 0.
int destroyFile(void *item) {
    const char *name = static_cast<const char *>(item);
    return finish(txFileDestroy(name, value(RELEASE), cmdRun.msg), name, 0);
}

// Shows the full path names of one base name.  Returns 0.
int resolveFile(void *item) {
    const char *name = static_cast<const char *>(item);
    return finish(txFileResolve(name, value(RELEASE), hadFlag(QUIET), cmdRun.msg), name, 0);
}

// Takes back the last uncommitted action on one file.  Returns 0.
int undoFile(void *item) {
    const char *name = static_cast<const char *>(item);
    int tracks = sendTracks();
    if (tracks < 0) return 0;
    return finish(txFileUndo(name, value(RELEASE), hadFlag(FORCE), tracks, common(), cmdRun.msg), name, 86);
}

// Links one file into the -to release.  Returns 0.
int linkFile(void *item) {
    const char *name = static_cast<const char *>(item);
    int tracks = sendTracks();
    if (tracks < 0) return 0;
    return finish(txFileLink(name, value(RELEASE), value(TO), value(VERSION), tracks, cmdRun.msg), name, 97);
}

// The mode of a modification: -mode or -fmode (NULL for none).
const char *newMode() { return value(MODE) ? value(MODE) : value(FMODE); }

// The configurable-field words, NULL when there are none.
const char *fixedFlags() { return cmdRun.fixedFlags[0] ? cmdRun.fixedFlags : nullptr; }
const char *fieldValues() { return cmdRun.fieldValues[0] ? cmdRun.fieldValues : nullptr; }

// Moves one file to -component, gives it a mode and/or configurable
// values.  Returns 0.
int modifyFile(void *item) {
    const char *name = static_cast<const char *>(item);
    return finish(txFileModify(name, value(RELEASE), value(COMPONENT), newMode(), fixedFlags(), fieldValues(),
                               cmdRun.msg),
                  name, 0);
}

// Shows one file: its stanza, or with -long its long listing.  Returns 0.
int viewFile(void *item) {
    const char *name = static_cast<const char *>(item);
    int rc = txFileView(name, value(RELEASE), hadFlag(LONG) ? 3 : 0, cmdRun.msg);
    cmdObject(rc);
    return 0;
}

int checkin() { return listTraverse(cmdList(CHECKIN), checkinFile); }
int checkout() { return listTraverse(cmdList(CHECKOUT), checkoutFile); }
int create() { return listTraverse(cmdList(CREATE), createFile); }
int extract() { return listTraverse(cmdList(EXTRACT), extractFile); }
int lock() { return listTraverse(cmdList(LOCK), lockFile); }
int unlock() { return listTraverse(cmdList(UNLOCK), unlockFile); }
int remove() { return listTraverse(cmdList(DELETE), deleteFile); }
int link() { return listTraverse(cmdList(LINK), linkFile); }
int modify() { return listTraverse(cmdList(MODIFY), modifyFile); }
int recreate() { return listTraverse(cmdList(RECREATE), recreateFile); }
int undo() { return listTraverse(cmdList(UNDO), undoFile); }
int view() { return listTraverse(cmdList(VIEW), viewFile); }
int destroy() { return listTraverse(cmdList(DESTROY), destroyFile); }
int resolve() { return listTraverse(cmdList(RESOLVE), resolveFile); }

// Describes the configurable fields of files, one line each with -raw.
int configInfo() {
    cmdObject(txFileConfig(hadFlag(RAW), cmdRun.msg));
    return 0;
}

// Renames the one file named.  Returns 0.
int rename() {
    const char *name = value(RENAME);
    int tracks = sendTracks();
    if (tracks < 0) return 0;
    const char *newName = value(NAME) ? value(NAME) : value(PATH);
    return finish(txFileRename(name, value(RELEASE), newName, hadFlag(FORCE), tracks, common(), cmdRun.msg), name,
                  96);
}

// The action flags, in the order of their bits CI to CF.
constexpr CmdActionFlag fileActions[] = {
    {CHECKIN, checkin}, {CHECKOUT, checkout}, {CREATE, create}, {EXTRACT, extract},   {LOCK, lock},
    {UNLOCK, unlock},   {DELETE, remove},     {LINK, link},     {MODIFY, modify},     {RECREATE, recreate},
    {RENAME, rename},   {UNDO, undo},         {VIEW, view},     {DESTROY, destroy},   {RESOLVE, resolve},
    {CONFIGINFO, configInfo},
};

constexpr CmdCommand fileCommand = {
    "File", 76, fileFlags, NUM_FLAGS, fileActions, sizeof fileActions / sizeof fileActions[0], false, true,
};

// The first flag word of the configurable-field arguments (they are
// "name value" pairs), for the refusal of an action that takes none.
std::string firstField() {
    std::string words = cmdRun.fieldValues;
    return "-" + words.substr(0, words.find(' '));
}

}  // namespace

// Runs the File command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(fileCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    // Only a modification takes configurable fields; any other flag that is
    // in no row of the table is refused as such.
    if (cmdRun.fieldValues[0] != '\0' && !hadFlag(MODIFY)) {
        error(msgGet(115, firstField().c_str()));
        return 1;
    }
    // A modification names a component, a file mode or configurable
    // values; a mode is an octal number, given once.
    if (hadFlag(MODIFY) && !hadFlag(COMPONENT) && newMode() == nullptr && fieldValues() == nullptr) {
        error(msgGet(117, "-component"));
        return 1;
    }
    if (hadFlag(MODE) && hadFlag(FMODE)) {
        error(msgGet(118, "-fmode"));
        return 1;
    }
    if (newMode() != nullptr && !filecmd::octalMode(newMode())) {
        error(msgGet(214, newMode()));
        return 1;
    }
    // A rename names its new path with -name or -path, not both.
    if (hadFlag(RENAME) && hadFlag(NAME) == hadFlag(PATH)) {
        error(msgGet(hadFlag(NAME) ? 118 : 117, "-path"));
        return 1;
    }
    if (hadFlag(FMASK) && cmdOctalMode(value(FMASK), &fileMask) != 0) {
        error(msgGet(836));
        return 1;
    }
    if (hadFlag(DMASK) && cmdOctalMode(value(DMASK), &dirMask) != 0) {
        error(msgGet(837));
        return 1;
    }
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}
