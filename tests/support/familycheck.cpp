// familycheck.cpp - the family checker (familycheck.h): reads the database
// as the family through sqlite3, walks the vc tree, the home and the
// system's temporary directories as root, and rebuilds binary versions with
// the store's own reader into a scratch directory of its own.
#include "familycheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "etc.h"
#include "msg.h"
#include "vc.h"

namespace fs = std::filesystem;

namespace {

// Splits text into its lines.
std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Splits a row of sqlite3's list output at its "|".
std::vector<std::string> fieldsOf(const std::string &row) {
    std::vector<std::string> out;
    std::stringstream split(row);
    for (std::string p; std::getline(split, p, '|');) out.push_back(p);
    if (!row.empty() && row.back() == '|') out.push_back("");
    return out;
}

// A number of a text, or -1 when it is none.
long number(const std::string &text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 15) return -1;
    return std::stol(text);
}

// What the checker reads of the database.
struct DbView {
    std::map<long, std::string> types;                    // source -> file type word
    std::map<long, std::map<std::string, long>> versions; // source -> SID -> VERSIZE (-1 unknown)
    std::map<long, std::multiset<std::string>> outNew;    // source -> new SIDs of its check-outs
    std::map<long, std::multiset<std::string>> outOld;    // source -> SIDs checked out
};

// Runs a query as the family; its rows into *rows.  Returns false after
// adding a fault line when sqlite3 failed.
bool query(const TestFamily &f, const std::string &sql, std::vector<std::string> *rows, std::string *faults) {
    std::string out;
    if (familySql(f, sql, &out) != 0) {
        *faults += "database query failed: " + sql + ": " + out.substr(0, out.find('\n')) + "\n";
        return false;
    }
    *rows = linesOf(out);
    return true;
}

// The database's own check and the rows that the archives must match.
bool readDatabase(const TestFamily &f, DbView *db, std::string *faults) {
    std::vector<std::string> rows;
    if (!query(f, "PRAGMA integrity_check;", &rows, faults)) return false;
    if (rows != std::vector<std::string>{"ok"}) {
        for (const std::string &r : rows) *faults += "database integrity: " + r + "\n";
    }
    if (!query(f, "SELECT DISTINCT SOURCEID || '|' || IFNULL(TYPE, '') FROM FILES;", &rows, faults)) return false;
    for (const std::string &r : rows) {
        std::vector<std::string> v = fieldsOf(r);
        long source = v.empty() ? -1 : number(v[0]);
        if (source < 0 || v.size() != 2) {
            *faults += "unreadable file row: " + r + "\n";
            continue;
        }
        if (db->types.count(source) && db->types[source] != v[1])
            *faults += "file rows of source " + v[0] + " differ in type\n";
        db->types[source] = v[1];
    }
    if (!query(f, "SELECT SOURCEID || '|' || SID || '|' || IFNULL(VERSIZE, '') FROM VERSIONS;", &rows, faults))
        return false;
    for (const std::string &r : rows) {
        std::vector<std::string> v = fieldsOf(r);
        long source = v.empty() ? -1 : number(v[0]);
        if (source < 0 || v.size() != 3) {
            *faults += "unreadable version row: " + r + "\n";
            continue;
        }
        db->versions[source][v[1]] = v[2].empty() ? -1 : number(v[2]);
        if (!db->types.count(source)) *faults += "version row of no file: source " + v[0] + " SID " + v[1] + "\n";
    }
    if (!query(f,
               "SELECT IFNULL(f.SOURCEID, '-') || '|' || o.FILEID || '|' || IFNULL(o.NEWSID, '') || '|' ||"
               " IFNULL(v.SID, '') FROM FILESOUT o LEFT JOIN FILES f ON f.ID = o.FILEID"
               " LEFT JOIN VERSIONS v ON v.ID = o.VERSIONID;",
               &rows, faults))
        return false;
    for (const std::string &r : rows) {
        std::vector<std::string> v = fieldsOf(r);
        long source = v.empty() ? -1 : number(v[0]);
        if (source < 0 || v.size() != 4) {
            *faults += "check-out of no file: " + r + "\n";
            continue;
        }
        db->outNew[source].insert(v[2]);
        db->outOld[source].insert(v[3]);
    }
    return true;
}

// The SIDs of the deltas that an SCCS archive holds; false when it cannot be
// read or is no SCCS file.
bool archiveDeltas(const fs::path &archive, std::set<std::string> *sids) {
    std::ifstream in(archive, std::ios::binary);
    if (!in) return false;
    std::string l;
    if (!std::getline(in, l) || l.rfind("\x01h", 0) != 0) return false;
    for (; std::getline(in, l);) {
        if (l.rfind("\x01" "d D ", 0) == 0) sids->insert(l.substr(5, l.find(' ', 5) - 5));
        if (l.rfind("\x01T", 0) == 0) return true;  // the end of the header
    }
    return false;
}

// The locks of a "p." file: old and new SID of each line.  False (with a
// fault line) when a line is not "old new user date time".
bool lockLines(const fs::path &pfile, const std::string &rel, std::multiset<std::string> *news,
               std::multiset<std::string> *olds, std::string *faults) {
    std::ifstream in(pfile, std::ios::binary);
    bool ok = true;
    for (std::string l; std::getline(in, l);) {
        std::istringstream words(l);
        std::string old, now, user, date, time, more;
        if (!(words >> old >> now >> user >> date >> time) || (words >> more) || !vcSidIsValid(old.c_str()) ||
            !vcSidIsValid(now.c_str())) {
            *faults += "unreadable lock line in vc/" + rel + ": " + l + "\n";
            ok = false;
            continue;
        }
        olds->insert(old);
        news->insert(now);
    }
    return ok;
}

// The multiset as words.
std::string words(const std::multiset<std::string> &set) {
    std::string out;
    for (const std::string &s : set) out += (out.empty() ? "" : " ") + s;
    return "{" + out + "}";
}

// What the vc tree holds for one source.
struct Archive {
    bool sfile = false;         // an archive file (text) or s.binary (binary directory)
    bool binaryDir = false;     // the archive is a binary directory
    bool readable = true;
    std::set<std::string> deltas;
    bool locks = false;         // a p. file (p.binary)
    std::multiset<std::string> lockNew, lockOld;
    std::set<std::string> stored;  // binary: the full copies and deltas ("1.2", "1.3d")
    std::string path;              // the archive file or directory, relative to vc/
};

// Walks <home>/vc (not .intent): the archives of every source, and a fault
// line for everything else.
void walkVc(const std::string &vc, bool linkFilesAllowed, std::map<long, Archive> *archives, std::string *faults) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(vc, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string rel = it->path().string().substr(vc.size() + 1);
        if (rel == ".intent") {
            it.disable_recursion_pending();
            continue;
        }
        std::vector<std::string> parts;
        std::stringstream split(rel);
        for (std::string p; std::getline(split, p, '/');) parts.push_back(p);
        bool isDir = it->is_directory(ec) && !it->is_symlink(ec);
        bool digits = true;
        for (size_t i = 0; digits && i < parts.size() && i < 4; i++)
            digits = parts[i].size() == 1 && isdigit(static_cast<unsigned char>(parts[i][0]));
        if (parts.size() <= 4 && isDir && digits) continue;
        // The guard that serialises an archive's changes is a flock on a
        // file kept beside it: it holds no lock once its holder ends.
        if (digits && parts.size() == 5 && parts[4].rfind(".lock.", 0) == 0) continue;
        if (linkFilesAllowed && digits && parts.size() >= 5 && parts.back().rfind("nfslck", 0) == 0) continue;
        std::string rest = parts.size() >= 5 ? parts[4].substr(std::min<size_t>(2, parts[4].size())) : "";
        long source = digits && parts.size() >= 5 ? number(parts[0] + parts[1] + parts[2] + parts[3] + rest) : -1;
        std::string prefix = parts.size() >= 5 ? parts[4].substr(0, 2) : "";
        if (source < 0 || rest.size() < 2) {
            *faults += "stray " + std::string(isDir ? "directory" : "file") + " in vc: " + rel + "\n";
            if (isDir) it.disable_recursion_pending();
            continue;
        }
        Archive &a = (*archives)[source];
        bool regular = it->is_regular_file(ec) && !it->is_symlink(ec);
        const std::string base = parts.back();
        if (regular && (base.rfind("s.", 0) == 0 || base.rfind("p.", 0) == 0) && it->hard_link_count(ec) > 1)
            *faults += "second link to " + rel + ": CSSC refuses it\n";
        if (parts.size() == 5 && prefix == "s." && regular) {
            a.sfile = true;
            a.path = rel;
            a.readable = archiveDeltas(it->path(), &a.deltas);
        } else if (parts.size() == 5 && prefix == "p." && regular) {
            a.locks = true;
            lockLines(it->path(), rel, &a.lockNew, &a.lockOld, faults);
        } else if (parts.size() == 5 && prefix == "b." && isDir) {
            a.binaryDir = true;
            a.path = rel;
        } else if (parts.size() == 6 && prefix == "b." && parts[5] == "s.binary" && regular) {
            a.sfile = true;
            a.readable = archiveDeltas(it->path(), &a.deltas);
        } else if (parts.size() == 6 && prefix == "b." && parts[5] == "p.binary" && regular) {
            a.locks = true;
            lockLines(it->path(), rel, &a.lockNew, &a.lockOld, faults);
        } else if (parts.size() == 6 && prefix == "b." && regular &&
                   vcSidIsValid((parts[5].back() == 'd' ? parts[5].substr(0, parts[5].size() - 1) : parts[5])
                                    .c_str())) {
            a.stored.insert(parts[5]);
        } else {
            *faults += "stray " + std::string(isDir ? "directory" : "file") + " in vc: " + rel + "\n";
            if (isDir) it.disable_recursion_pending();
        }
    }
    if (ec) *faults += "vc tree unreadable: " + ec.message() + "\n";
}

// True when the file type word has a binary directory as its archive.
bool binaryType(const std::string &type) {
    for (const VcFileTypeInfo &t : vcFileTypes)
        if (type == t.word && t.binaryDir) return true;
    return false;
}

// The last number of a SID ("1.4" -> 4).
long lastNumber(const std::string &sid) { return std::atol(sid.c_str() + sid.rfind('.') + 1); }

// Rebuilds version sid of binary archive a (of source src) with the
// store's reader into the directory scratch, and reads it into *bytes.
// False after a fault line when it does not extract.
bool binaryVersion(const std::string &vc, const std::string &src, const Archive &a, const std::string &sid,
                   const char *scratch, std::string *bytes, std::string *faults) {
    static char msg[MSG_BUFF_SIZE];
    std::string out = std::string(scratch) + "/" + sid, sidPath = vc + "/" + a.path + "/" + sid;
    msg[0] = '\0';
    if (vcGetSCCSBinaryFile(sidPath.c_str(), out.c_str(), msg) < 0) {
        std::string why = msg;
        for (char &c : why)
            if (c == '\n') c = ' ';
        *faults += "binary version does not extract: source " + src + " SID " + sid + ": " + why + "\n";
        return false;
    }
    std::ifstream in(out, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    *bytes = read.str();
    std::error_code ec;
    fs::remove(out, ec);
    return true;
}

// Rebuilds every version of a binary directory with the store's reader and
// compares its size with the version row's.
void checkBinary(const std::string &vc, long source, const Archive &a, const std::map<std::string, long> &sizes,
                 std::string *faults) {
    std::string src = std::to_string(source);
    std::string newest;
    for (const auto &[sid, size] : sizes)
        if (newest.empty() || lastNumber(sid) > lastNumber(newest)) newest = sid;
    // What the store may hold: the newest version's full copy, and for each
    // older one a full copy or the delta of the version above it.
    for (const std::string &s : a.stored) {
        bool delta = s.back() == 'd';
        std::string sid = delta ? s.substr(0, s.size() - 1) : s;
        if (!sizes.count(sid) || (delta && lastNumber(sid) == 1))
            *faults += "binary store holds " + s + " of no version: vc/" + a.path + "\n";
    }
    if (!newest.empty() && !a.stored.count(newest))
        *faults += "binary store lacks the full copy of " + newest + ": vc/" + a.path + "\n";
    char scratch[] = "/tmp/familycheckXXXXXX";
    if (mkdtemp(scratch) == nullptr) {
        *faults += "checker: no scratch directory\n";
        return;
    }
    for (const auto &[sid, size] : sizes) {
        std::string bytes;
        if (!binaryVersion(vc, src, a, sid, scratch, &bytes, faults)) continue;
        long got = static_cast<long>(bytes.size());
        if (size >= 0 && got != size)
            *faults += "binary version has " + std::to_string(got) + " bytes, its row " + std::to_string(size) +
                       ": source " + src + " SID " + sid + "\n";
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
}

// A fingerprint of what an archive holds: its file's bytes, or each file
// of a binary directory with its name.
size_t fingerprint(const std::string &path) {
    std::string all;
    std::error_code ec;
    std::vector<fs::path> files;
    if (fs::is_directory(path, ec)) {
        for (const auto &e : fs::directory_iterator(path, ec)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(path);
    }
    for (const fs::path &file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        all += file.filename().string() + '\0' + bytes.str() + '\0';
    }
    return std::hash<std::string>{}(all);
}

// Runs CSSC's get program for the text of version sid of archive (no
// keywords expanded) into *text.  False with what it said in *why when it
// failed or said anything on its standard error.
bool getText(const std::string &get, const std::string &sid, const std::string &archive, std::string *text,
             std::string *why) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return *why = "no pipe", false;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return *why = "no pipe", false;
    }
    std::string r = "-r" + sid;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        execl(get.c_str(), get.c_str(), "-s", "-k", "-p", r.c_str(), archive.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    char buf[8192];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text->append(buf, static_cast<size_t>(n));
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) why->append(buf, static_cast<size_t>(n));
    close(out[0]);
    close(err[0]);
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) status = -1;
    for (char &c : *why)
        if (c == '\n') c = ' ';
    if (status != 0 && why->empty()) *why = "status " + std::to_string(status);
    return status == 0 && why->empty();
}

// Extracts every version of source (a text archive through get -p, a
// binary one through the store's reader) into *got; a fault line for each
// that does not extract.
void extractVersions(const TestFamily &f, const std::string &vc, long source, const Archive &a,
                     const std::map<std::string, long> &sids, std::map<std::string, std::string> *got,
                     std::string *faults) {
    std::string src = std::to_string(source);
    char scratch[] = "/tmp/familycheckXXXXXX";
    if (a.binaryDir && mkdtemp(scratch) == nullptr) {
        *faults += "checker: no scratch directory\n";
        return;
    }
    std::string get;
    for (const std::string &e : tavodEnvironment(f))
        if (e.rfind("TAVO_VCBIN=", 0) == 0) get = e.substr(11) + "/get";
    for (const auto &[sid, size] : sids) {
        std::string bytes;
        if (a.binaryDir) {
            if (!binaryVersion(vc, src, a, sid, scratch, &bytes, faults)) continue;
        } else if (std::string why; !getText(get, sid, vc + "/" + a.path, &bytes, &why)) {
            *faults += "text version does not extract: source " + src + " SID " + sid + ": " + why + "\n";
            continue;
        }
        (*got)[sid] = bytes;
    }
    if (a.binaryDir) {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
}

// Every version of every file against what the earlier check extracted:
// each must extract, and one that was there must hold the same bytes.
// *versions then holds the family's versions of now.
void checkVersions(const TestFamily &f, const std::string &vc, const DbView &db,
                   const std::map<long, Archive> &archives, FamilyVersions *versions, std::string *faults) {
    FamilyVersions now;
    for (const auto &[source, sids] : db.versions) {
        auto found = archives.find(source);
        if (found == archives.end() || !found->second.sfile || !found->second.readable) continue;
        const Archive &a = found->second;
        size_t print = fingerprint(vc + "/" + a.path);
        now.archive[source] = print;
        auto before = versions->bytes.find(source);
        bool same = before != versions->bytes.end() && versions->archive.count(source) &&
                    versions->archive.at(source) == print;
        std::map<std::string, std::string> &got = now.bytes[source];
        if (same) {
            got = before->second;  // the archive did not change: nor did its versions
            bool all = true;
            for (const auto &[sid, size] : sids) all = all && got.count(sid);
            if (all) continue;
            got.clear();
        }
        extractVersions(f, vc, source, a, sids, &got, faults);
        if (before == versions->bytes.end()) continue;
        for (const auto &[sid, bytes] : got) {
            auto was = before->second.find(sid);
            if (was != before->second.end() && was->second != bytes)
                *faults += "version changed: source " + std::to_string(source) + " SID " + sid + " held " +
                           std::to_string(was->second.size()) + " bytes, now " + std::to_string(bytes.size()) + "\n";
        }
    }
    *versions = std::move(now);
}

// True when name is one that keeps and intent records use (a source id, with
// ".keep", ".keep.drop" or ".new").
bool keepName(const std::string &name) {
    size_t digits = name.find_first_not_of("0123456789");
    if (digits == 0) return false;
    std::string tail = digits == std::string::npos ? "" : name.substr(digits);
    return tail == "" || tail == ".keep" || tail == ".keep.drop" || tail == ".new";
}

// Everything in vc/.intent.
void checkIntent(const std::string &vc, bool keepsAllowed, std::string *faults) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(vc + "/.intent", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename();
        if (keepsAllowed && keepName(name)) continue;
        *faults += "left in vc/.intent: " + name + "\n";
    }
}

// True when the name (of a file below the home, outside vc/) is one of the
// temporary names that the programs of the family use; dir is its directory
// relative to the home.
bool temporaryName(const std::string &dir, const std::string &name) {
    auto starts = [&](const char *p) { return name.rfind(p, 0) == 0; };
    auto ends = [&](const char *s) {
        size_t n = strlen(s);
        return name.size() >= n && name.compare(name.size() - n, n, s) == 0;
    };
    // A published notification: "i." and six random letters, which may
    // spell anything (".new" among them).
    if (dir == "queue" && starts("i.")) return false;
    if (starts("x.") || starts("z.") || starts(".restore.") || starts(".tavo") || starts(".TAVOrestore.stage.") ||
        starts(".sclean") || starts("tavoq"))
        return true;
    if (ends(".tmp") || name.find(".new") != std::string::npos) return true;
    if (dir == "queue" && starts("t.")) return true;             // a notification being written
    if (dir.rfind("maps", 0) == 0 && starts(".")) return true;   // a level map being written
    return false;
}

// The home outside vc/: no temporary file or directory.
void checkHome(const TestFamily &f, std::string *faults) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(f.home, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string rel = it->path().string().substr(f.home.size() + 1);
        if (rel == "vc") {
            it.disable_recursion_pending();
            continue;
        }
        std::string name = it->path().filename();
        std::string dir = it->path().parent_path().string();
        dir = dir.size() > f.home.size() ? dir.substr(f.home.size() + 1) : "";
        if (temporaryName(dir, name)) {
            *faults += "temporary file left in the home: " + rel + "\n";
            if (it->is_directory(ec)) it.disable_recursion_pending();
        }
    }
}

// 1 when st was last changed before the family's account was made: then
// it belongs to an account that had the uid before (the machine's
// temporary directories are shared with every sandbox and every run).
static bool olderThanFamily(const TestFamily &f, const struct stat &st) {
    if (st.st_ctim.tv_sec != f.made.tv_sec) return st.st_ctim.tv_sec < f.made.tv_sec;
    return st.st_ctim.tv_nsec <= f.made.tv_nsec;
}

// The system's temporary directories: nothing of the family's account.
void checkSystemTemp(const TestFamily &f, bool transferDirsAllowed, std::string *faults) {
    for (const char *dir : {"/tmp", "/var/tmp"}) {
        std::error_code ec;
        for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            struct stat st{};
            if (lstat(it->path().c_str(), &st) != 0 || st.st_uid != f.uid) continue;
            if (olderThanFamily(f, st)) continue;
            std::string name = it->path().filename();
            if (transferDirsAllowed && S_ISDIR(st.st_mode) && strcmp(dir, "/var/tmp") == 0 &&
                tempNameOwner(name.c_str(), "tavo") != 0 && name.find_first_of("0123456789") == 4)
                continue;
            *faults += "temporary file of the family left: " + it->path().string() + "\n";
        }
    }
}

}  // namespace

// Checks the family; see familycheck.h.
std::string familyCheck(const TestFamily &f, const FamilyCheckOptions &o) {
    std::string faults;
    DbView db;
    bool dbRead = readDatabase(f, &db, &faults);
    std::string vc = f.home + "/vc";
    std::map<long, Archive> archives;
    walkVc(vc, o.linkFilesAllowed, &archives, &faults);
    if (dbRead) {
        for (const auto &[source, type] : db.types) {
            std::string src = std::to_string(source);
            auto found = archives.find(source);
            if (found == archives.end() || !found->second.sfile) {
                faults += "file without archive: source " + src + "\n";
                continue;
            }
            const Archive &a = found->second;
            if (a.binaryDir != binaryType(type))
                faults += "archive of source " + src + " is of another form than its type " + type + "\n";
            std::set<std::string> rows;
            for (const auto &[sid, size] : db.versions[source]) rows.insert(sid);
            if (!a.readable) {
                faults += "archive unreadable: vc/" + a.path + "\n";
            } else if (a.deltas != rows) {
                std::multiset<std::string> d(a.deltas.begin(), a.deltas.end()), r(rows.begin(), rows.end());
                faults += "archive and versions differ: source " + src + " deltas " + words(d) + " rows " +
                          words(r) + "\n";
            }
            const std::multiset<std::string> none;
            const auto &outNew = db.outNew.count(source) ? db.outNew.at(source) : none;
            const auto &outOld = db.outOld.count(source) ? db.outOld.at(source) : none;
            if (a.lockNew != outNew)
                faults += "locks and check-outs differ: source " + src + " locks " + words(a.lockNew) +
                          " check-outs " + words(outNew) + "\n";
            else if (a.lockOld != outOld)
                faults += "locked and checked-out SIDs differ: source " + src + " locks " + words(a.lockOld) +
                          " check-outs " + words(outOld) + "\n";
            if (a.binaryDir && o.extractBinaries && a.readable)
                checkBinary(vc, source, a, db.versions[source], &faults);
        }
        if (o.versions != nullptr) checkVersions(f, vc, db, archives, o.versions, &faults);
        for (const auto &[source, a] : archives) {
            if (db.types.count(source)) continue;
            faults += "archive of no file: source " + std::to_string(source) + " (vc/" +
                      (a.path.empty() ? "?" : a.path) + ")\n";
        }
        for (const auto &[source, sids] : db.outNew) {
            if (!db.types.count(source)) faults += "check-out of no file: source " + std::to_string(source) + "\n";
        }
    }
    checkIntent(vc, o.keepsAllowed, &faults);
    checkHome(f, &faults);
    checkSystemTemp(f, o.transferDirsAllowed, &faults);
    return faults;
}
