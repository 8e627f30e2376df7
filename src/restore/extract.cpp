// extract.cpp - extraction from a device archive.  The medium is read once,
// at the first extraction, into a private copy in the family home (mode
// 0600): every listing and extraction after that reads the copy, so what is
// extracted is what was checked, whatever the medium does between reads,
// and a medium that can be read only once (a pipe, a tape that does not
// rewind) is restored all the same.
//
// The copy ends at cpio's trailer and takes at most half of the room free
// in the home: a device that holds no archive is refused at its first bytes
// and a raw disk is never copied whole.  The archive is never trusted: cpio
// lists the copy once (medium.cpp, the listing that tavoarchive applies to
// what it wrote), and a single entry with an absolute path, a ".."
// component, a control character or a kind other than a plain file or a
// directory, a plain file of more than one link (cpio would make the files
// one), or an entry below vc/.intent (a record of an unsettled archive
// change), refuses the whole archive, since the archive program writes none
// such.  Each step then extracts exactly the listed entries
// that it selects by whole path components, each given to cpio as an
// escaped pattern of its own so that it matches that one name only, into a
// private directory of the home; from there each file goes into its place
// with mode 0600 and each directory not yet there is made 0700: the modes
// that the archive names are never kept.  cpio runs on the operator's
// terminal, where it reports; its exit status is judged.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "medium.h"
#include "msg.h"
#include "restore.h"
#include "runner.h"

// The name prefixes of the private copy of the medium, of the private
// directory into which cpio extracts and of the file of the names that it
// extracts, in the family home.
static constexpr const char *COPY_PREFIX = ".TAVOrestore.medium.";
static constexpr const char *STAGE_PREFIX = ".TAVOrestore.stage.";
static constexpr const char *PATTERN_PREFIX = ".TAVOrestore.names.";

static struct {
    std::string copy;                // the private copy of the medium, "" before it is read
    std::vector<std::string> names;  // its checked entry names
    std::vector<char> kinds;         // '-' or 'd', by entry
} medium;

// name with every pattern character of cpio escaped by a backslash.
static std::string escaped(const std::string &name) {
    std::string out;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A new private temporary file's path below dir (mkstemp, 0600); "" on
// failure.
static std::string tempFile(const std::string &dir, const char *stem) { return privateTempFile(dir + "/" + stem); }

// name without its leading "./" parts.
static std::string plainName(const std::string &name) { return plainEntryName(name); }

int entrySelected(const std::string &entry, const char *what, int how) {
    std::string n = plainName(entry), w = plainName(what);
    switch (how) {
    case EXTRACT_NAME:
        return n == w;
    case EXTRACT_TREE:
        return n == w || (n.size() > w.size() && n.compare(0, w.size(), w) == 0 && n[w.size()] == '/');
    case EXTRACT_LOAD_FILES:
        for (const char *l : restoreLoadFiles)
            if (n == l) return 1;
        return 0;
    default:
        return 0;
    }
}

// Removes the private extraction directory dir (its modes mended first, so
// that rm can enter every part of it), each command judged by its own
// status; one that fails is reported (1404), and the next run removes what
// is left.
static void removeStage(const std::string &dir) {
    for (const char *cmd : {"chmod -R u+rwx ", "rm -rf "}) {
        int status = runShell(cmd + shellWord(dir.c_str()));
        if (commandFailed(status)) {
            std::string word = cmd;
            rsay(1404, word.substr(0, word.find(' ')).c_str(), dir.c_str());
            return;
        }
    }
}

void removeMediumCopy() {
    if (!medium.copy.empty()) unlink(medium.copy.c_str());
    medium.copy.clear();
    medium.names.clear();
    medium.kinds.clear();
}

int removeLeftoverCopies() {
    DIR *home = opendir(rst.familyHomeDir);
    if (home == nullptr) return 0;
    std::vector<std::string> files, dirs;
    for (struct dirent *e; (e = readdir(home)) != nullptr;) {
        int copy = strncmp(e->d_name, COPY_PREFIX, strlen(COPY_PREFIX)) == 0 ||
                   strncmp(e->d_name, PATTERN_PREFIX, strlen(PATTERN_PREFIX)) == 0;
        int stage = strncmp(e->d_name, STAGE_PREFIX, strlen(STAGE_PREFIX)) == 0;
        if (!copy && !stage) continue;
        std::string path = std::string(rst.familyHomeDir) + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid()) continue;
        if (copy && S_ISREG(st.st_mode)) files.push_back(path);
        if (stage && S_ISDIR(st.st_mode)) dirs.push_back(path);
    }
    closedir(home);
    for (const std::string &f : files) unlink(f.c_str());
    for (const std::string &d : dirs) {
        runnerHalt = 0;
        removeStage(d);
    }
    return !files.empty() || !dirs.empty();
}

// Reads the medium into its private copy, up to cpio's trailer and within
// the room that the copy may take, and checks every entry of it (medium.h).
// Returns 0, or 1 after message 1404, 1415 (with 1748 when the copy
// failed), 1724, 1786 or 1870 (no copy is kept then).
static int readMedium() {
    std::string copy = tempFile(rst.familyHomeDir, COPY_PREFIX);
    if (copy.empty()) return rsay(1404, "mkstemp()", rst.familyHomeDir), 1;
    medium.copy = copy;
    auto done = [&](int rc) {
        if (rc != 0) removeMediumCopy();
        return rc;
    };
    // A copy that fails (the device cannot be read, holds no archive or
    // more than the home can take) is reported with its reason.
    std::string why;
    if (copyMediumToTrailer(rst.deviceName, copy.c_str(), mediumRoom(rst.familyHomeDir), &why) != 0) {
        rsay(1415, rst.deviceName);
        return done((rsay(1748, rst.deviceName, copy.c_str(), why.c_str()), 1));
    }
    std::vector<MediumEntry> entries;
    std::string entry;
    int refused = listMedium(copy, std::string(rst.familyHomeDir) + "/" + COPY_PREFIX, &entries, &entry);
    if (refused == 1415) return done((rsay(1415, rst.deviceName), 1));
    if (refused != 0) return done((rsay(refused, rst.deviceName, entry.c_str()), 1));
    for (const MediumEntry &e : entries) {
        medium.names.push_back(e.name);
        medium.kinds.push_back(e.kind);
    }
    return done(0);
}

// Copies the plain file from into a new file at to (0600, by a private
// temporary file beside it), for a staged file on another file system than
// its place.  Returns 0, or -1 with errno set.
static int copyInto(const std::string &from, const std::string &to) {
    std::string dir = to.substr(0, to.rfind('/'));
    std::string temp = tempFile(dir, ".TAVOrestore.copy.");
    if (temp.empty()) return -1;
    int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW), out = open(temp.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW);
    int rc = in >= 0 && out >= 0 ? 0 : -1;
    char buf[65536];
    for (ssize_t n; rc == 0 && (n = read(in, buf, sizeof buf)) != 0;) {
        if (n < 0) rc = -1;
        for (ssize_t at = 0; rc == 0 && at < n;) {
            ssize_t w = write(out, buf + at, static_cast<size_t>(n - at));
            if (w < 0) rc = -1;
            else at += w;
        }
    }
    int saved = errno;
    if (in >= 0) close(in);
    if (out >= 0 && close(out) != 0 && rc == 0) rc = -1, saved = errno;
    if (rc == 0 && rename(temp.c_str(), to.c_str()) != 0) rc = -1, saved = errno;
    if (rc != 0) unlink(temp.c_str());
    errno = saved;
    return rc;
}

// Moves the entries that cpio extracted into the private directory stage
// into their places in the family home: a directory that is not there yet is
// made 0700, a directory of the family's is left as it is, and every file is
// made 0600 before it is put in place, whatever the archive says (no
// set-id bit or foreign mode ever reaches the home).  Each file and directory
// put in place is noted as restored and added to *wrote.  Returns 0, or 1
// after message 1404 or 1758.
static int putInPlace(const std::string &stage, const std::vector<size_t> &picked, std::vector<std::string> *wrote) {
    std::vector<std::string> dirs, leaves;  // relative names, parents first
    for (size_t i : picked) {
        std::string plain = plainName(medium.names[i]);
        for (size_t slash = plain.find('/'); slash != std::string::npos; slash = plain.find('/', slash + 1))
            dirs.push_back(plain.substr(0, slash));
        (medium.kinds[i] == 'd' ? dirs : leaves).push_back(plain);
    }
    std::set<std::string> done;
    std::string home = rst.familyHomeDir;
    auto put = [&](const std::string &path) {
        noteRestoredFile(path);
        if (wrote != nullptr) wrote->push_back(path);
    };
    for (const std::string &d : dirs) {
        if (!done.insert(d).second) continue;
        std::string target = home + "/" + d;
        struct stat st;
        if (lstat(target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;  // the family's own: its mode stays
            return rsay(1404, "mkdir()", target.c_str()), 1;
        }
        if (mkdir(target.c_str(), 0700) != 0 || chmod(target.c_str(), 0700) != 0)
            return rsay(1404, "mkdir()", target.c_str()), 1;
        put(target);
    }
    for (const std::string &l : leaves) {
        if (!done.insert(l).second) continue;
        std::string from = stage + "/" + l, target = home + "/" + l;
        struct stat st;
        if (lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || chmod(from.c_str(), 0600) != 0)
            return rsay(1404, "cpio", from.c_str()), 1;
        // The failure of the move, or of the copy on another file system
        // (a full vc/ shows here), is said with its own error.
        if (rename(from.c_str(), target.c_str()) != 0 && (errno != EXDEV || copyInto(from, target) != 0))
            return rsay(1758, target.c_str(), strerror(errno)), 1;
        put(target);
    }
    return 0;
}

int extractFromDevice(const char *what, int how, std::vector<std::string> *wrote) {
    if (medium.copy.empty() && readMedium() != 0) return 1;
    std::string wanted;
    std::vector<size_t> picked;
    for (size_t i = 0; i < medium.names.size(); i++) {
        if (!entrySelected(medium.names[i], what, how)) continue;
        if (how != EXTRACT_TREE && medium.kinds[i] != '-') continue;  // an archive file is a plain file
        wanted += escaped(medium.names[i]) + "\n";
        picked.push_back(i);
    }
    if (wanted.empty()) return 0;  // nothing of the kind on the medium: nothing to extract
    std::string patterns = tempFile(rst.familyHomeDir, PATTERN_PREFIX);
    if (patterns.empty()) return rsay(1404, "mkstemp()", rst.familyHomeDir), 1;
    std::ofstream(patterns) << wanted;
    // cpio writes into a private directory of the home (0700), where the
    // modes it gives are out of every other user's reach until they are
    // mended; only the checked entries then go into place.
    std::string templ = std::string(rst.familyHomeDir) + "/" + STAGE_PREFIX + "XXXXXX";
    std::vector<char> stageName(templ.begin(), templ.end());
    stageName.push_back('\0');
    if (mkdtemp(stageName.data()) == nullptr) {
        unlink(patterns.c_str());
        return rsay(1404, "mkdtemp()", rst.familyHomeDir), 1;
    }
    std::string stage = stageName.data();
    std::string cmd = "cd " + shellWord(stage.c_str()) + " && cpio -idv --quiet -E " + shellWord(patterns.c_str()) +
                      " <" + shellWord(medium.copy.c_str());
    int runnerFailed;
    int status = runOnTerminal(cmd, rst.out, &runnerFailed);
    unlink(patterns.c_str());
    int failed = runnerFailed || status != 0 ? 0 : putInPlace(stage, picked, wrote);
    runnerHalt = 0;
    removeStage(stage);
    restoreHaltPoint();  // a cpio stopped by a signal ends the run as the signal's
    if (runnerFailed) return 1;
    if (status != 0) return rsay(1732, status, rst.deviceName), 1;
    return failed;
}
