// sclean.cpp - the SCCS cleaning tool that the file migration runs as
// "TAVO_HOME/bin/sclean SFILE SID": it cleans the SCCS archive SFILE up to
// the version SID (for "-", its newest version) and lists the versions that
// stay.
//
// Cleaning keeps the line of versions that SID builds on (SID, its
// predecessor, and so on back to the first) and takes every other delta
// out the way rmdel does: its entry in the delta table is marked removed
// ("R") and its lines leave the body, so that the archive's newest version
// is SID.  The checksum is made anew and the file is replaced in one
// rename, with its mode kept.  The archive is read whole and checked first
// (its header line, its checksum, its delta table); a file that fails a
// check is left as it was.
//
// Standard output, only after success: the number of versions, then for
// each, oldest first, "N P SID DATE TIME LOGIN" (N its place in the
// listing from 1, P its predecessor's place or 0) followed by its comment
// lines and an empty line.  Exit status 0; 11 when the archive has no
// version SID (nothing is printed or changed); 2 for a wrong command line;
// 1 for an archive that cannot be read, checked or written (a message on
// standard error).  It runs no other program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "etc.h"
#include "msg.h"

namespace {

constexpr int STATUS_NO_SID = 11;
constexpr char SOH = '\x01';

// One delta of the table.
struct Delta {
    char type = 'D';                    // 'D' a delta, 'R' removed
    std::string sid, date, time, login;
    int serial = 0, pred = 0;
    size_t typeAt = 0;                  // offset of the type letter in the file text
    std::vector<std::string> comments;
};

// The archive as read: its text split into lines (each without its '\n')
// and where each line starts.
struct Archive {
    std::string text;
    std::vector<std::string> lines;
    std::vector<size_t> starts;
    std::vector<Delta> deltas;
    size_t bodyFrom = 0;                // the first body line
};

// Ends the run with status 1 after message 854 naming the archive.
[[noreturn]] void fail(const char *path) {
    fputs(msgGet(854, path), stderr);
    exit(1);
}

// The SCCS checksums of text from offset on.
SccsSums checksums(const std::string &text, size_t from) {
    return sccsSums(text.data() + from, text.data() + text.size());
}

// Reads the whole archive; false when it cannot be read.
bool readWhole(const char *path, std::string *text) {
    FILE *in = fopen(path, "rb");
    if (in == nullptr) return false;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) text->append(buffer, n);
    bool ok = ferror(in) == 0;
    fclose(in);
    return ok;
}

// Splits the text into lines and reads the header line and the delta
// table.  False when the archive is not a sound SCCS file.
bool parse(Archive &a) {
    const std::string &t = a.text;
    if (t.empty() || t.back() != '\n') return false;
    for (size_t at = 0; at < t.size();) {
        size_t end = t.find('\n', at);
        a.starts.push_back(at);
        a.lines.push_back(t.substr(at, end - at));
        at = end + 1;
    }
    const std::string &head = a.lines[0];
    if (head.size() != 7 || head[0] != SOH || head[1] != 'h' || strspn(head.c_str() + 2, "0123456789") != 5) {
        return false;
    }
    if (!sccsSumStated(atol(head.c_str() + 2), checksums(t, a.starts.size() > 1 ? a.starts[1] : t.size()))) {
        return false;
    }
    size_t i = 1;
    while (i < a.lines.size() && a.lines[i].size() >= 2 && a.lines[i][0] == SOH && a.lines[i][1] == 's') {
        if (++i >= a.lines.size()) return false;
        const std::string &d = a.lines[i];
        if (d.size() < 4 || d[0] != SOH || d[1] != 'd' || d[2] != ' ') return false;
        Delta delta;
        delta.type = d[3];
        delta.typeAt = a.starts[i] + 3;
        char sid[64], date[32], time[32], login[64];
        if (sscanf(d.c_str() + 4, " %63s %31s %31s %63s %d %d", sid, date, time, login, &delta.serial, &delta.pred) !=
            6) {
            return false;
        }
        delta.sid = sid;
        delta.date = date;
        delta.time = time;
        delta.login = login;
        for (i++; i < a.lines.size() && !(a.lines[i].size() >= 2 && a.lines[i][0] == SOH && a.lines[i][1] == 'e');
             i++) {
            const std::string &l = a.lines[i];
            if (l.size() >= 2 && l[0] == SOH && l[1] == 'c') {
                std::string c = l.size() > 3 ? l.substr(3) : "";
                if (!c.empty()) delta.comments.push_back(c);
            }
        }
        if (i >= a.lines.size()) return false;
        a.deltas.push_back(delta);
        i++;
    }
    if (a.deltas.empty()) return false;
    // The body follows the descriptive text (^AT).
    for (; i < a.lines.size(); i++) {
        if (a.lines[i].size() >= 2 && a.lines[i][0] == SOH && a.lines[i][1] == 'T') {
            a.bodyFrom = i + 1;
            return true;
        }
    }
    return false;
}

// The serial number of a body control line "^AX n" of kind X, or -1.
int controlSerial(const std::string &line, char kind) {
    if (line.size() < 4 || line[0] != SOH || line[1] != kind || line[2] != ' ') return -1;
    return atoi(line.c_str() + 3);
}

// The body without the lines of the removed deltas: their inserted lines
// go, and their delete marks are dropped so that the lines they deleted
// stay for the others.
std::string cleanBody(const Archive &a, const std::set<int> &removed) {
    std::string body;
    std::set<int> droppingInserts;  // open insert blocks of removed deltas
    std::map<int, bool> emitted;    // open blocks: whether their opening line was kept
    for (size_t i = a.bodyFrom; i < a.lines.size(); i++) {
        const std::string &l = a.lines[i];
        bool keep = droppingInserts.empty();
        int n;
        if ((n = controlSerial(l, 'I')) >= 0 || (n = controlSerial(l, 'D')) >= 0) {
            keep = keep && removed.count(n) == 0;
            emitted[n] = keep;
            if (l[1] == 'I' && removed.count(n)) droppingInserts.insert(n);
        } else if ((n = controlSerial(l, 'E')) >= 0) {
            keep = emitted.count(n) ? emitted[n] : keep;
            emitted.erase(n);
            droppingInserts.erase(n);
        }
        if (keep) body += l + "\n";
    }
    return body;
}

// Writes text over the regular file path whole or not at all (fileReplace:
// a temporary beside it, its mode and owner kept, never through a link).
// False on failure (the old file stays).
bool replace(const char *path, const std::string &text) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return fileReplace(path, text.data(), text.size(), st.st_mode & 07777) == 0;
}

}  // namespace

// Cleans the archive up to the version and lists what stays; see the
// file's header.
int main(int argc, char **argv) {
    stdStart();
    msgInit();
    if (argc != 3) {
        fputs(msgGet(1717), stderr);
        return 2;
    }
    const char *path = argv[1], *sid = argv[2];
    Archive a;
    if (!readWhole(path, &a.text) || !parse(a)) fail(path);
    std::map<int, const Delta *> bySerial;
    const Delta *target = nullptr;
    bool newest = strcmp(sid, "-") == 0;
    for (const Delta &d : a.deltas) {
        bySerial[d.serial] = &d;
        if (d.type != 'D') continue;
        if (newest ? target == nullptr || d.serial > target->serial : d.sid == sid) target = &d;
    }
    if (target == nullptr) return STATUS_NO_SID;
    // The line of versions back from the target, checked for cycles.
    std::vector<const Delta *> line;
    for (const Delta *d = target; d != nullptr;) {
        if (line.size() > a.deltas.size() || d->type != 'D') fail(path);
        line.insert(line.begin(), d);
        if (d->pred == 0) break;
        auto it = bySerial.find(d->pred);
        if (it == bySerial.end()) fail(path);
        d = it->second;
    }
    std::set<int> kept, removed;
    for (const Delta *d : line) kept.insert(d->serial);
    std::string text = a.text;
    for (const Delta &d : a.deltas) {
        if (kept.count(d.serial)) continue;
        removed.insert(d.serial);
        text[d.typeAt] = 'R';
    }
    if (!removed.empty()) {
        size_t bodyAt = a.bodyFrom < a.starts.size() ? a.starts[a.bodyFrom] : text.size();
        text = text.substr(0, bodyAt) + cleanBody(a, removed);
    }
    // The header states the sum CSSC checks, also when nothing was removed
    // from an archive that stated the other one.
    size_t second = text.find('\n') + 1;
    char head[8];
    snprintf(head, sizeof head, "%ch%05u", SOH, checksums(text, second).asSigned);
    text.replace(0, 7, head);
    if (text != a.text && !replace(path, text)) fail(path);
    printf("%zu\n", line.size());
    for (size_t i = 0; i < line.size(); i++) {
        const Delta *d = line[i];
        printf("%zu %zu %s %s %s %s\n", i + 1, i, d->sid.c_str(), d->date.c_str(), d->time.c_str(), d->login.c_str());
        for (const std::string &c : d->comments) printf("%s\n", c.c_str());
        printf("\n");
    }
    return stdEnd(0);
}
