// extract.cpp - extraction from a device archive.  The medium is read once,
// at the first extraction, into a private copy in the family home (mode
// 0600): every listing and extraction after that reads the copy, so what is
// extracted is what was checked, whatever the medium does between reads,
// and a medium that can be read only once (a pipe, a tape that does not
// rewind) is restored all the same.
//
// The archive is never trusted: cpio lists the copy once (names and kinds,
// into private temporary files), and a single entry with an absolute path,
// a ".." component, a control character or a kind other than a plain file
// or a directory refuses the whole archive, since the archive program
// writes none such.  Each step then extracts, in the family home, exactly
// the listed entries that it selects by whole path components, each given
// to cpio as an escaped pattern of its own so that it matches that one name
// only.  cpio runs on the operator's terminal, where it reports; its exit
// status is judged.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "msg.h"
#include "restore.h"
#include "runner.h"

static struct {
    std::string copy;                // the private copy of the medium, "" before it is read
    std::vector<std::string> names;  // its checked entry names
    std::vector<char> kinds;         // '-' or 'd', by entry
} medium;

// The lines of file path (empty when it cannot be read).
static std::vector<std::string> fileLines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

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
static std::string tempFile(const std::string &dir, const char *stem) {
    std::string templ = dir + "/" + stem + "XXXXXX";
    std::vector<char> path(templ.begin(), templ.end());
    path.push_back('\0');
    int fd = mkstemp(path.data());
    if (fd < 0) return "";
    close(fd);
    return path.data();
}

// name without its leading "./" parts.
static std::string plainName(const std::string &name) {
    size_t at = 0;
    while (name.compare(at, 2, "./") == 0) at += 2;
    return name.substr(at);
}

int entrySelected(const std::string &entry, const char *what, int how) {
    std::string n = plainName(entry), w = plainName(what);
    switch (how) {
    case EXTRACT_NAME:
        return n == w;
    case EXTRACT_TREE:
        return n == w || (n.size() > w.size() && n.compare(0, w.size(), w) == 0 && n[w.size()] == '/');
    case EXTRACT_LOAD_FILES:
        return n.find('/') == std::string::npos && n.size() > 3 && n.compare(n.size() - 3, 3, ".ld") == 0;
    default:
        return 0;
    }
}

void removeMediumCopy() {
    if (!medium.copy.empty()) unlink(medium.copy.c_str());
    medium.copy.clear();
    medium.names.clear();
    medium.kinds.clear();
}

// Reads the medium into its private copy and checks every entry of it.
// Returns 0, or 1 after message 1404, 1415 or 1724 (no copy is kept then).
static int readMedium() {
    std::string copy = tempFile(rst.familyHomeDir, ".TAVOrestore.medium.");
    if (copy.empty()) return rsay(1404, "mkstemp()", rst.familyHomeDir), 1;
    medium.copy = copy;
    std::string names = tempFile("/tmp", "tavorest"), kinds = tempFile("/tmp", "tavorest");
    auto done = [&](int rc) {
        for (const std::string &p : {names, kinds})
            if (!p.empty()) unlink(p.c_str());
        if (rc != 0) removeMediumCopy();
        return rc;
    };
    if (names.empty() || kinds.empty()) return done((rsay(1404, "mkstemp()", "/tmp"), 1));
    std::string from = shellWord(copy.c_str());
    int rc = runShell("cat <" + shellWord(rst.deviceName) + " >" + from + " && cpio -it --quiet <" + from + " >" +
                      shellWord(names.c_str()) + " && cpio -itv --quiet <" + from + " >" + shellWord(kinds.c_str()));
    std::vector<std::string> nameLines = fileLines(names), kindLines = fileLines(kinds);
    if (rc != 0 || nameLines.size() != kindLines.size()) return done((rsay(1415, rst.deviceName), 1));
    for (size_t i = 0; i < nameLines.size(); i++) {
        const std::string &n = nameLines[i];
        char kind = kindLines[i].empty() ? '?' : kindLines[i][0];
        if (!safeEntryName(n) || (kind != '-' && kind != 'd')) return done((rsay(1724, rst.deviceName, n.c_str()), 1));
        medium.names.push_back(n);
        medium.kinds.push_back(kind);
    }
    return done(0);
}

int extractFromDevice(const char *what, int how, std::vector<std::string> *wrote) {
    if (medium.copy.empty() && readMedium() != 0) return 1;
    std::string wanted;
    std::vector<std::string> files;  // what the extraction may make: directories first, parents first
    std::vector<std::string> leaves;
    for (size_t i = 0; i < medium.names.size(); i++) {
        const std::string &n = medium.names[i];
        if (!entrySelected(n, what, how)) continue;
        wanted += escaped(n) + "\n";
        std::string plain = plainName(n), home = rst.familyHomeDir;
        for (size_t slash = plain.find('/'); slash != std::string::npos; slash = plain.find('/', slash + 1))
            files.push_back(home + "/" + plain.substr(0, slash));
        (medium.kinds[i] == 'd' ? files : leaves).push_back(home + "/" + plain);
    }
    files.insert(files.end(), leaves.begin(), leaves.end());
    if (wanted.empty()) return 0;  // nothing of the kind on the medium: nothing to extract
    std::string patterns = tempFile("/tmp", "tavorest");
    if (patterns.empty()) return rsay(1404, "mkstemp()", "/tmp"), 1;
    std::ofstream(patterns) << wanted;
    std::vector<struct stat> before(files.size());
    std::vector<int> there(files.size());
    for (size_t i = 0; i < files.size(); i++) there[i] = lstat(files[i].c_str(), &before[i]) == 0;
    std::string cmd = "cd " + shellWord(rst.familyHomeDir) + " && cpio -iduv --quiet -E " +
                      shellWord(patterns.c_str()) + " <" + shellWord(medium.copy.c_str());
    int runnerFailed;
    int status = runOnTerminal(cmd, rst.out, &runnerFailed);
    unlink(patterns.c_str());
    // The files that this extraction made or wrote are the run's: the
    // clean-up takes them away again.  A file of the family's that cpio
    // did not touch stays.
    std::set<std::string> noted;
    for (size_t i = 0; i < files.size(); i++) {
        struct stat now;
        if (lstat(files[i].c_str(), &now) != 0) continue;
        if (S_ISDIR(now.st_mode) && there[i]) continue;  // a directory that was there is the family's
        if (!noted.insert(files[i]).second) continue;
        if (!there[i] || now.st_ino != before[i].st_ino || now.st_ctim.tv_sec != before[i].st_ctim.tv_sec ||
            now.st_ctim.tv_nsec != before[i].st_ctim.tv_nsec)
        {
            noteRestoredFile(files[i]);
            if (wrote != nullptr) wrote->push_back(files[i]);
        }
    }
    restoreHaltPoint();  // a cpio stopped by a signal ends the run as the signal's
    if (runnerFailed) return 1;
    if (status != 0) return rsay(1732, status, rst.deviceName), 1;
    return 0;
}
