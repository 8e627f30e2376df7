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
// size, and their ratio (flat: about 1).  The family's home (database and
// archives) lies where familyMake puts it; the output says where and on
// which file system.
//
// Usage: bench_filecreate [batch [rounds [size ...]]]   (default 100 3 1000 10000 100000)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
                     createRun(dir, "first", 1) > 0;
        std::string out;
        int templateId = 0;
        if (ready && familySql(f, "SELECT MAX(ID) FROM FILES;", &out) == 0) templateId = atoi(out.c_str());
        printf("File -create, %d files over one session per run, median of %d runs per size\n", batch, rounds);
        printf("  family home %s (%s), scratch files %s (%s)\n", f.home.c_str(), benchFsType(f.home).c_str(), scratch,
               benchFsType(scratch).c_str());
        double anchor = 0;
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
        }
    } else {
        fprintf(stderr, "bench_filecreate: tavod did not come up: %s\n", start.err.c_str());
    }
    fs::remove_all(scratch);
    familyRemove(&f);
    return rc;
}
