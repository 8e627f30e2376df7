// File.cpp - the command-line client for files: creates files of a release
// from local files, checks them out and in, extracts copies, locks and
// unlocks them, deletes, re-creates, renames, links, modifies and shows
// them and takes back their last uncommitted action, one transaction per
// file named, over one session with the family's server.
//
// The run is the framework's (cmd.h) on the flag table below.  Local files
// are read (create, check-in) and written (check-out, extraction) below the
// -relative directory, or the current one: a name that is absolute or holds
// a ".." component is refused, and a copy is written without following a
// symbolic link at its target or in its directories.  With -stdout the copy
// goes to standard output.  The defects and features named are sent as the
// session's track list before every file call.  The server's reply text
// ends with 0x01 and the file's path in the release after a check-out,
// lock, unlock or extraction; the command strips that marker and writes the
// copy under that path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "clxfer.h"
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
};
constexpr unsigned ALL = CI | CO | CR | EX | LK | UL | DL | LN | MD | RC | RN | UN | VW;
// The actions added to the copy actions: none of them moves a local file.
constexpr unsigned NEWER = DL | LN | MD | RC | RN | UN | VW;

enum FileFlag { BECOME, BINARY, CHECKIN, CHECKOUT, COMMON, COMPONENT, CREATE, DEFECT, DELETE, EXTRACT, FAMILY,
                FEATURE, FORCE, LINK, LOCK, LONG, MODE, MODIFY, NAME, NOKEYS, RECREATE, RELATIVE, RELEASE, REMARKS,
                RENAME, SPECIAL, STDOUT, TO, UNDO, UNLOCK, VERBOSE, VERSION, VIEW, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VTEXT = CmdValue::text, VLIST = CmdValue::list;
constexpr int PATH_LIMIT = 196;  // a path of the release: 195 characters
using filecmd::MODE_LIMIT;

constexpr CmdFlag fileFlags[] = {
    {"-become", VNAME, 16, 0, 0},
    {"-binary", VNONE, 0, 0, ALL & ~CR},
    {"-checkin", VLIST, PATH_LIMIT, 0, 0},
    {"-checkout", VLIST, PATH_LIMIT, 0, 0},
    {"-common", VNONE, 0, 0, CR | EX | LN | MD | RC | VW},
    {"-component", VNAME, 64, CR, ALL & ~(CR | MD)},
    {"-create", VLIST, PATH_LIMIT, 0, 0},
    {"-defect", VLIST, 32, 0, EX | LK | UL | MD | VW},
    {"-delete", VLIST, PATH_LIMIT, 0, 0},
    {"-extract", VLIST, PATH_LIMIT, 0, 0},
    {"-family", VNAME, 64, 0, 0},
    {"-feature", VLIST, 32, 0, EX | LK | UL | MD | VW},
    {"-force", VNONE, 0, 0, CR | EX | LN | MD | RC | VW},
    {"-link", VLIST, PATH_LIMIT, 0, 0},
    {"-lock", VLIST, PATH_LIMIT, 0, 0},
    {"-long", VNONE, 0, 0, ALL & ~VW},
    {"-mode", VNAME, MODE_LIMIT, 0, ALL & ~MD},
    {"-modify", VLIST, PATH_LIMIT, 0, 0},
    {"-name", VNAME, PATH_LIMIT, RN, ALL & ~RN},
    {"-nokeys", VNONE, 0, 0, ALL & ~EX},
    {"-recreate", VLIST, PATH_LIMIT, 0, 0},
    {"-relative", VNAME, 1024, 0, LK | UL | NEWER},
    {"-release", VNAME, 32, ALL, 0},
    {"-remarks", VTEXT, 32000, 0, CO | EX | LK | UL | NEWER},
    {"-rename", VNAME, PATH_LIMIT, 0, 0},
    {"-special", VNONE, 0, 0, CO | EX | LK | UL | NEWER},
    {"-stdout", VNONE, 0, 0, CI | CR | LK | UL | NEWER},
    {"-to", VNAME, 32, LN, ALL & ~LN},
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

// Sends the defects and features named as the session's track list.
// Returns the number of tracks, or -1 after a refusal (counted and shown).
int sendTracks() { return filecmd::sendTracks(DEFECT, FEATURE, value(RELEASE)); }

// Takes the path marker off the reply text; the path into marked ("" when
// there was none).
void takeMarker(std::string *marked) {
    char *m = strchr(cmdRun.msg, '\x01');
    marked->clear();
    if (m == nullptr) return;
    *marked = m + 1;
    *m = '\0';
}

// Fetches the copy that the server offers into the local file for name (or
// standard output), with the file's mode.  Returns 0, or 1 after its
// message (the download is still read, so the connection stays in step).
int receiveCopy(const char *name, const char *fileMode, bool readOnly) {
    if (hadFlag(STDOUT)) {
        fflush(stdout);
        return getFileFromServer(STDOUT_FILENO) == 0 ? 0 : error(msgGet(329, "rqFileFromServer"));
    }
    int fd = -1;
    if (!safeLocalName(name)) {
        errno = EINVAL;
    } else {
        int dir = open(value(RELATIVE) ? value(RELATIVE) : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fd = openBelow(dir, name);
            close(dir);
        }
    }
    int sink = fd >= 0 ? fd : open("/dev/null", O_WRONLY | O_CLOEXEC);
    int rc = getFileFromServer(sink);
    if (fd < 0) {
        close(sink);
        return error(msgGet(428, localName(name).c_str()));
    }
    unsigned mode = 0;
    if (sscanf(fileMode, "%o", &mode) == 1 && mode != 0) {
        fchmod(fd, (readOnly ? mode & ~0222u : mode) & 07777u);
    }
    close(fd);
    return rc == 0 ? 0 : error(msgGet(329, "rqFileFromServer"));
}

// The local file of name for an upload: a refused name or a file that
// cannot be read is reported (428) and gives false.
bool uploadable(const char *name, std::string *path, char *mode) {
    *path = localName(name);
    struct stat st;
    if (!safeLocalName(name) || stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        access(path->c_str(), R_OK) != 0) {
        cmdRun.errors++;
        error(msgGet(428, path->c_str()));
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
                           hadFlag(COMMON), hadFlag(SPECIAL), cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(89, name));
    return 0;
}

// The end of a call that offers a copy: on success the copy is fetched and
// written under the path of the marker (or name).  Returns 0.
int finishCopy(int rc, const char *name, const char *fileMode, bool readOnly, int success) {
    std::string marked;
    takeMarker(&marked);
    if (rc != 0) {
        cmdObject(rc);
        return 0;
    }
    if (receiveCopy(marked.empty() ? name : marked.c_str(), fileMode, readOnly) != 0) {
        cmdObject(1);
        return 0;
    }
    if (cmdObject(0) == 0) cmdSuccess(msgGet(success, name));
    return 0;
}

// Checks out one file: the copy into the local tree.  Returns 0.
int checkoutFile(void *item) {
    const char *name = static_cast<const char *>(item);
    if (sendTracks() < 0) return 0;
    char mode[PKCL_KIND_SIZE] = "";
    int rc = txFileCheckOut(name, value(RELEASE), hadFlag(FORCE), 0, mode, cmdRun.msg);
    return finishCopy(rc, name, mode, false, 90);
}

// Extracts one file at -version or its current version.  Returns 0.
int extractFile(void *item) {
    const char *name = static_cast<const char *>(item);
    char mode[PKCL_KIND_SIZE] = "";
    int rc = txFileExtract(name, value(RELEASE), hadFlag(NOKEYS), value(VERSION), mode, cmdRun.msg);
    return finishCopy(rc, name, mode, true, 92);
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
    return finish(txFileDelete(name, value(RELEASE), hadFlag(FORCE), tracks, hadFlag(COMMON), cmdRun.msg), name, 91);
}

// Re-creates one deleted file.  Returns 0.
int recreateFile(void *item) {
    const char *name = static_cast<const char *>(item);
    int tracks = sendTracks();
    if (tracks < 0) return 0;
    return finish(txFileRecreate(name, value(RELEASE), 0, tracks, 0, cmdRun.msg), name, 95);
}

// Takes back the last uncommitted action on one file.  Returns 0.
int undoFile(void *item) {
    const char *name = static_cast<const char *>(item);
    int tracks = sendTracks();
    if (tracks < 0) return 0;
    return finish(txFileUndo(name, value(RELEASE), hadFlag(FORCE), tracks, hadFlag(COMMON), cmdRun.msg), name, 86);
}

// Links one file into the -to release.  Returns 0.
int linkFile(void *item) {
    const char *name = static_cast<const char *>(item);
    int tracks = sendTracks();
    if (tracks < 0) return 0;
    return finish(txFileLink(name, value(RELEASE), value(TO), value(VERSION), tracks, cmdRun.msg), name, 97);
}

// Moves one file to -component and/or gives it -mode.  Returns 0.
int modifyFile(void *item) {
    const char *name = static_cast<const char *>(item);
    return finish(txFileModify(name, value(RELEASE), value(COMPONENT), value(MODE), nullptr, nullptr, cmdRun.msg),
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

// Renames the one file named.  Returns 0.
int rename() {
    const char *name = value(RENAME);
    int tracks = sendTracks();
    if (tracks < 0) return 0;
    return finish(txFileRename(name, value(RELEASE), value(NAME), hadFlag(FORCE), tracks, hadFlag(COMMON), cmdRun.msg),
                  name, 96);
}

// The action flags, in the order of their bits CI to VW.
constexpr CmdActionFlag fileActions[] = {
    {CHECKIN, checkin}, {CHECKOUT, checkout}, {CREATE, create},     {EXTRACT, extract}, {LOCK, lock},
    {UNLOCK, unlock},   {DELETE, remove},     {LINK, link},         {MODIFY, modify},   {RECREATE, recreate},
    {RENAME, rename},   {UNDO, undo},         {VIEW, view},
};

constexpr CmdCommand fileCommand = {
    "File", 76, fileFlags, NUM_FLAGS, fileActions, sizeof fileActions / sizeof fileActions[0], false,
};

}  // namespace

// Runs the File command.  Returns the exit status.
int main(int argc, char **argv) {
    cmdStart(fileCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    // A modification names a component, a file mode or both; a mode is an
    // octal number.
    if (hadFlag(MODIFY) && !hadFlag(COMPONENT) && !hadFlag(MODE)) {
        error(msgGet(117, "-component"));
        return 1;
    }
    if (hadFlag(MODE) && !filecmd::octalMode(value(MODE))) {
        error(msgGet(214, value(MODE)));
        return 1;
    }
    if (cmdSession() != 0) return 1;
    actionRun();
    return cmdFinish();
}
