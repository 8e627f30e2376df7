// extract.cpp - extraction from a device archive.  The archive is never
// trusted: cpio lists it first (names and kinds, into private temporary
// files), and a single entry with an absolute path, a ".." component, a
// control character or a kind other than a plain file or a directory refuses
// the whole archive, since the archive program writes none such.  Then cpio
// extracts, in the family home, exactly the listed entries that match the
// step's pattern, each given to it as an escaped pattern of its own so that
// it matches that one name only.  cpio runs on the operator's terminal, where
// it reports and may ask for the next volume.
#include <fnmatch.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "msg.h"
#include "restore.h"
#include "runner.h"

int safeEntryName(const std::string &name) {
    if (name.empty() || name[0] == '/') return 0;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) return 0;
    }
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") return 0;
        if (slash == std::string::npos) return 1;
        start = slash + 1;
    }
}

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

// A new private temporary file's path (mkstemp, 0600); "" on failure.
static std::string tempFile() {
    char path[] = "/tmp/tavorestXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "";
    close(fd);
    return path;
}

int extractFromDevice(const char *pattern) {
    std::string names = tempFile(), kinds = tempFile(), patterns = tempFile();
    auto cleanup = [&]() {
        for (const std::string &p : {names, kinds, patterns})
            if (!p.empty()) unlink(p.c_str());
    };
    if (names.empty() || kinds.empty() || patterns.empty()) {
        cleanup();
        return rsay(1404, "mkstemp()", "/tmp"), 1;
    }
    std::string dev = shellWord(rst.deviceName);
    int rc = runShell("cpio -it --quiet <" + dev + " >" + shellWord(names.c_str()) + " && cpio -itv --quiet <" + dev +
                      " >" + shellWord(kinds.c_str()));
    std::vector<std::string> nameLines = fileLines(names), kindLines = fileLines(kinds);
    if (rc != 0 || nameLines.size() != kindLines.size()) {
        cleanup();
        return rsay(1415, rst.deviceName), 1;
    }
    std::string wanted;
    for (size_t i = 0; i < nameLines.size(); i++) {
        const std::string &n = nameLines[i];
        char kind = kindLines[i].empty() ? '?' : kindLines[i][0];
        if (!safeEntryName(n) || (kind != '-' && kind != 'd')) {
            cleanup();
            return rsay(1724, rst.deviceName, n.c_str()), 1;
        }
        // cpio stores "./x" as "x": a pattern may name either form.
        if (fnmatch(pattern, n.c_str(), 0) == 0 || fnmatch(pattern, ("./" + n).c_str(), 0) == 0)
            wanted += escaped(n) + "\n";
    }
    if (wanted.empty()) {  // nothing of the kind on the medium: nothing to extract
        cleanup();
        return 0;
    }
    std::ofstream(patterns) << wanted;
    std::string cmd = "cd " + shellWord(rst.familyHomeDir) + " && cpio -iduv --quiet -E " +
                      shellWord(patterns.c_str()) + " <" + dev;
    int runnerFailed;
    runOnTerminal(cmd, rst.out, &runnerFailed);
    cleanup();
    return runnerFailed;
}
