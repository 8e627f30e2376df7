// bench_filecreate.cpp - the cost of one File -create as the release grows,
// served by a running tavod with one slot for a throw-away family in the
// sandbox (root only).
//
// For each size (1,000, 10,000 and 100,000 files by default) the release is
// first filled to that size with rows of files that a real create made,
// copied in SQL (PATH, VERSIONS and FILES rows with fresh ids, in
// directories of 100 files each, the sequences advanced past them: a real
// create of 100,000 files would take most of an hour before the mend this
// bench was written for), then File -create makes `batch` new files over
// one session, in `rounds` runs; the figure is the median per-file time of
// the runs.  Beside it stands the anchor: the same figure at the smallest
// size, and their ratio (flat: about 1).  Then each of the other calls a
// user makes on one file (check-out, unlock, lock, check-in, extract, view,
// history, undo, rename, link, delete, re-create) is timed the same way, one
// File command each, on a file that the first create run made, `rounds`
// times; the figure is the median ms a call beside the one at the smallest
// size.  The family's home (database and archives) lies where familyMake
// puts it: below BENCH_HOMES, default /var/tmp (benchfamily.h); the output says where and
// on which file system.
//
// Usage: bench_filecreate [batch [rounds [size ...]]]   (default 100 3 1000 10000 100000)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "benchfamily.h"
#include "benchutil.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

// Fills the release "bench" to total files with copies of the row of the
// file id template, the new ones named d<dir>/s<n>.c from have + 1 on.
// Returns 0, or -1 after saying why.
int seed(const TestFamily &f, int templateId, int have, int total) {
    if (total <= have) return 0;
    std::string n = std::to_string(total - have), from = std::to_string(have);
    std::string t = std::to_string(templateId);
    std::string sql =
        "BEGIN IMMEDIATE;"
        "CREATE TEMP TABLE k AS WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
        n +
        ") SELECT i, (SELECT LASTSERIAL FROM SEQUENCE WHERE NAME='general') + 3 * i - 2 AS pid,"
        " (SELECT LASTSERIAL FROM SEQUENCE WHERE NAME='source') + i AS sid FROM c;"
        "INSERT INTO PATH (ID, NAME) SELECT pid, printf('d%04d/s%06d.c', (" + from + " + i) / 100, " + from +
        " + i) FROM k;"
        "INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, USERID, RAWLINES, CODELINES, COMMENTLINES, REMARKS,"
        " CHANGEDATE, SID, VERSIZE) SELECT k.pid + 1, 0, k.sid, v.USERID, v.RAWLINES, v.CODELINES,"
        " v.COMMENTLINES, v.REMARKS, v.CHANGEDATE, v.SID, v.VERSIZE FROM k, FILES f JOIN VERSIONS v ON"
        " v.ID = f.NUVERSIONID WHERE f.ID = " + t + ";"
        "INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE,"
        " LASTUPDATE, BASENAME, TYPE, RELEASEID, FMODE) SELECT k.pid + 2, f.COMPID, k.sid, k.pid, k.pid,"
        " k.pid + 1, k.pid + 1, f.ADDDATE, f.NUADDDATE, f.LASTUPDATE, printf('s%06d.c', " + from +
        " + k.i), f.TYPE, f.RELEASEID, f.FMODE FROM k, FILES f WHERE f.ID = " + t + ";"
        "UPDATE SEQUENCE SET LASTSERIAL = LASTSERIAL + 3 * " + n + " WHERE NAME='general';"
        "UPDATE SEQUENCE SET LASTSERIAL = LASTSERIAL + " + n + " WHERE NAME='source';"
        "DROP TABLE k; COMMIT;";
    std::string out;
    if (familySql(f, sql, &out) != 0) {
        fprintf(stderr, "bench_filecreate: the rows of %d files could not be added: %s", total, out.c_str());
        return -1;
    }
    return 0;
}

// The files of the release "bench", -1 when the database cannot be read.
int fileCount(const TestFamily &f) {
    std::string out;
    if (familySql(f, "SELECT COUNT(*) FROM FILES f JOIN RELEASES r ON r.ID = f.RELEASEID WHERE r.NAME='bench';",
                  &out) != 0)
        return -1;
    return atoi(out.c_str());
}

// One File -create of batch new local files below dir (named d0000/<tag>_<i>.c)
// over one session: seconds per file, -1 when it failed.
double createRun(const std::string &dir, const std::string &tag, int batch) {
    std::vector<std::string> argv = {std::string(FILE_DIR) + "/File", "-create"};
    fs::create_directories(dir + "/d0000");
    for (int i = 0; i < batch; i++) {
        std::string name = "d0000/" + tag + "_" + std::to_string(i) + ".c";
        benchWriteFile(dir + "/" + name, "int " + tag + "_" + std::to_string(i) + ";\n");
        argv.push_back(name);
    }
    argv.insert(argv.end(), {"-release", "bench", "-component", "root"});
    std::string cwd = fs::current_path();
    fs::current_path(dir);
    double start = benchSeconds();
    int status = benchRun(argv, "/dev/null");
    double elapsed = benchSeconds() - start;
    fs::current_path(cwd);
    if (status != 0) {
        fprintf(stderr, "bench_filecreate: File -create ended with status %d\n", status);
        return -1;
    }
    return elapsed / batch;
}

// One call of the File command, in dir, beside the other calls of a round.
struct FileCall {
    const char *name;
    bool timed;                     // a step of the round that only sets the next one up is not
    std::vector<std::string> args;  // after the program; "@" stands for the file's path, "@n" for its new one
};

// The calls of one round on one file of the release "bench" (the release
// "bench2" to link into), each leaving the file ready for the next and the
// last for the next round.
const std::vector<FileCall> &fileCalls() {
    static const std::vector<FileCall> calls = {
        {"check-out", true, {"-checkout", "@", "-release", "bench"}},
        {"unlock", true, {"-unlock", "@", "-release", "bench"}},
        {"lock", true, {"-lock", "@", "-release", "bench"}},
        {"check-in", true, {"-checkin", "@", "-release", "bench"}},
        {"extract", true, {"-extract", "@", "-release", "bench"}},
        {"view", true, {"-view", "@", "-release", "bench"}},
        {"history", true, {"-view", "@", "-release", "bench", "-long"}},
        {"check-out", false, {"-checkout", "@", "-release", "bench"}},
        {"check-in", false, {"-checkin", "@", "-release", "bench"}},
        {"undo", true, {"-undo", "@", "-release", "bench"}},
        {"rename", true, {"-rename", "@", "-path", "@n", "-release", "bench"}},
        {"rename", false, {"-rename", "@n", "-path", "@", "-release", "bench"}},
        {"link", true, {"-link", "@", "-release", "bench", "-to", "bench2"}},
        {"delete", true, {"-delete", "@", "-release", "bench"}},
        {"re-create", true, {"-recreate", "@", "-release", "bench"}},
    };
    return calls;
}

// Runs rounds rounds of the calls on path (a file of the release below
// dir): into (*ms)[name] the ms of each timed call.  Returns 0, or -1
// after saying which call failed.
int callRounds(const std::string &dir, const std::string &path, int rounds,
               std::map<std::string, std::vector<double>> *ms) {
    std::string cwd = fs::current_path();
    fs::current_path(dir);
    int rc = 0;
    for (int r = 0; rc == 0 && r < rounds; r++) {
        for (const FileCall &c : fileCalls()) {
            std::vector<std::string> argv = {std::string(FILE_DIR) + "/File"};
            for (const std::string &a : c.args) argv.push_back(a == "@" ? path : a == "@n" ? path + ".n" : a);
            // The local file the check-in sends: one more line each round.
            if (c.args[0] == "-checkin") {
                fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
                benchWriteFile(path, benchReadFile(path) + "int round" + std::to_string(r) + ";\n");
            }
            double start = benchSeconds();
            int status = benchRun(argv, "/dev/null");
            double elapsed = benchSeconds() - start;
            if (status != 0) {
                fprintf(stderr, "bench_filecreate: File %s %s ended with status %d\n", c.args[0].c_str(), path.c_str(),
                        status);
                rc = -1;
                break;
            }
            if (c.timed) (*ms)[c.name].push_back(elapsed * 1e3);
        }
    }
    fs::current_path(cwd);
    return rc;
}

}  // namespace

// The error routine of this program: standard error.
int error(const char *text) {
    fputs(text, stderr);
    return 1;
}

int main(int argc, char **argv) {
    int batch = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    std::vector<int> sizes;
    for (int i = 3; i < argc; i++) sizes.push_back(atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000, 100000};
    std::sort(sizes.begin(), sizes.end());

    TestFamily f;
    if (benchLiveFamily("bench_filecreate", "127.0.0.1 localhost\n", "localhost", &f) != 0) return 1;
    int rc = 1;
    TavodStart start;
    char scratch[] = "/tmp/benchfilecreateXXXXXX";
    if (mkdtemp(scratch) != nullptr && tavodStart(f, {f.name, "1"}, &start) == 0 && start.status == 0 &&
        tavodWaitReady(f, 1, 30000) == 0) {
        std::string dir = scratch;
        setenv("TAVO_FAMILY", (f.name + "@127.0.0.1@" + std::to_string(f.port)).c_str(), 1);
        std::string release = std::string(FILE_DIR) + "/Release";
        bool ready = benchRun({release, "-create", "bench", "-component", "root", "-process", "none"}, "/dev/null") == 0 &&
                     benchRun({release, "-create", "bench2", "-component", "root", "-process", "none"}, "/dev/null") == 0 &&
                     createRun(dir, "first", 1) > 0;
        std::string out;
        int templateId = 0;
        if (ready && familySql(f, "SELECT MAX(ID) FROM FILES;", &out) == 0) templateId = atoi(out.c_str());
        printf("File -create, %d files over one session per run, median of %d runs per size\n", batch, rounds);
        printf("  family home %s (%s), scratch files %s (%s)\n", f.home.c_str(), benchFsType(f.home).c_str(), scratch,
               benchFsType(scratch).c_str());
        double anchor = 0;
        std::map<std::string, double> callAnchor;
        std::vector<std::string> callLines;
        rc = ready && templateId > 0 ? 0 : 1;
        for (size_t s = 0; rc == 0 && s < sizes.size(); s++) {
            int have = fileCount(f);
            if (have < 0 || seed(f, templateId, have, sizes[s]) != 0) {
                rc = 1;
                break;
            }
            std::vector<double> perFile;
            for (int r = 0; r < rounds; r++) {
                double t = createRun(dir, "n" + std::to_string(s) + "_" + std::to_string(r), batch);
                if (t < 0) {
                    rc = 1;
                    break;
                }
                perFile.push_back(t);
            }
            if (rc != 0) break;
            std::sort(perFile.begin(), perFile.end());
            double median = perFile[perFile.size() / 2];
            if (s == 0) anchor = median;
            printf("  %7d files in the release: %7.2f ms a file; at %d files %7.2f ms; ratio %.2f\n", sizes[s],
                   median * 1e3, sizes[0], anchor * 1e3, median / anchor);
            fflush(stdout);
            // The other calls, on the first file of this size's first run.
            std::map<std::string, std::vector<double>> ms;
            if (callRounds(dir, "d0000/n" + std::to_string(s) + "_0_0.c", rounds, &ms) != 0) {
                rc = 1;
                break;
            }
            std::string line = "  " + std::to_string(sizes[s]) + " files, ms a call (ratio to " +
                               std::to_string(sizes[0]) + " files):";
            for (const FileCall &c : fileCalls()) {
                if (!c.timed) continue;
                std::vector<double> &v = ms[c.name];
                std::sort(v.begin(), v.end());
                double m = v[v.size() / 2];
                if (s == 0) callAnchor[c.name] = m;
                char cell[96];
                snprintf(cell, sizeof cell, " %s %.1f (%.2f)", c.name, m, m / callAnchor[c.name]);
                line += cell;
            }
            callLines.push_back(line);
        }
        printf("The other calls on one file, one File command each, median of %d rounds:\n", rounds);
        for (const std::string &line : callLines) printf("%s\n", line.c_str());
    } else {
        fprintf(stderr, "bench_filecreate: tavod did not come up: %s\n", start.err.c_str());
    }
    fs::remove_all(scratch);
    familyRemove(&f);
    return rc;
}
