// bench_archivevc.cpp - figures of the archive program's version-control
// step and of its device archive: a throw-away family with one release of
// 2,000 text sources of 20 deltas each (real CSSC files), archived whole to
// a file system (MB/s of version-control files copied and checked with prs),
// then the same tree written by cpio from the archive's cpio list through
// the program's terminal runner, beside a bare cpio of the same tree.
//
// Usage: bench_archivevc [scale]   (scale divides the sources, default 1)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "archive.h"
#include "archivebench.h"
#include "benchutil.h"
#include "etc.h"
#include "runner.h"
#include "vc.h"

// Makes an SCCS file of deltas deltas at path with the CSSC programs of bin.
static int makeTemplate(const std::string &bin, const std::string &dir, int deltas) {
    std::string work = dir + "/x";
    std::ofstream(work) << "line 1 of a source file of the benchmark\n";
    if (benchRun({bin + "/admin", "-i" + work, dir + "/s.x"}) != 0) return 1;
    unlink(work.c_str());
    for (int i = 2; i <= deltas; i++) {
        if (chdir(dir.c_str()) != 0 || benchRun({bin + "/get", "-e", "-s", "s.x"}) != 0) return 1;
        std::ofstream(work, std::ios::app) << "line " << i << " of a source file of the benchmark\n";
        if (benchRun({bin + "/delta", "-s", "-ydelta", "s.x"}) != 0) return 1;
    }
    return 0;
}

// Fills release r1 with sources files, each of deltas versions.
static void fill(int sources, int deltas) {
    auto run = [](const std::string &s) { dbExecute(s.c_str()); };
    std::string seq = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
    run("INSERT INTO RELEASES (ID, NAME, COMPID, USERID, ADDDATE, LASTUPDATE, PROCESS) "
        "VALUES (10, 'r1', 2, 1, '96/01/01 10:00:00', '96/01/01 10:00:00', 'none')");
    run("INSERT INTO PATH (ID, NAME) " + seq + std::to_string(sources) + ") SELECT i, 'src/f' || i || '.c' FROM n");
    run("INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, USERID, REMARKS, CHANGEDATE, SID, VERSIZE) " + seq +
        std::to_string(sources * deltas) + ") SELECT 100000 + i, CASE WHEN (i - 1) % " + std::to_string(deltas) +
        " = 0 THEN 0 ELSE 100000 + i - 1 END, 1 + (i - 1) / " + std::to_string(deltas) + ", 1, 'remarks', " +
        "'96/01/01 10:00:00', '1.' || (1 + (i - 1) % " + std::to_string(deltas) + "), 100 FROM n");
    run("INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE, "
        "LASTUPDATE, BASENAME, TYPE, RELEASEID, FMODE) " +
        seq + std::to_string(sources) + ") SELECT 200000 + i, 2, i, i, i, 100000 + i * " + std::to_string(deltas) +
        ", 100000 + i * " + std::to_string(deltas) +
        ", '96/01/01 10:00:00', '96/01/01 10:00:00', '96/01/01 10:00:00', 'f' || i || '.c', 'text', 10, '644' "
        "FROM n");
    run("UPDATE SEQUENCE SET LASTSERIAL = " + std::to_string(sources) + " WHERE NAME = 'source'");
    if (dbCommit() != 0) exit(1);
}

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1) scale = 1;
    const int sources = 2000 / scale, deltas = 20;
    const char *vcbin = getenv("TAVO_VCBIN");
    std::string bin = vcbin ? vcbin : "/usr/lib/x86_64-linux-gnu/cssc";
    setenv("TAVO_VCBIN", bin.c_str(), 1);
    std::string dir, home;
    if (benchFamily("benchvc", &dir, &home) != 0) return 1;
    passwdSet("benchvc", home.c_str());

    double start = benchSeconds();
    std::string tmpl = dir + "/template";
    mkdir(tmpl.c_str(), 0700);
    if (makeTemplate(bin, tmpl, deltas) != 0) return 1;
    fill(sources, deltas);
    off_t size = 0;
    getFileSize((tmpl + "/s.x").c_str(), &size);
    std::string list = home + "/vc.list";
    std::ofstream cpioList(list);
    for (int s = 1; s <= sources; s++) {
        std::string path = home + "/vc/" + vcLocation(s, VC_TEXT);
        benchRun({"mkdir", "-p", path.substr(0, path.rfind('/'))});
        if (benchRun({"cp", tmpl + "/s.x", path}) != 0) return 1;
        cpioList << "./vc/" << vcLocation(s, VC_TEXT) << "\n";
    }
    cpioList.close();
    double mb = static_cast<double>(size) * sources / 1e6;
    printf("family: %d sources of %d deltas, %.1f MB of SCCS files (made in %.1f s)\n", sources, deltas, mb,
           benchSeconds() - start);

    // The archive up to the version-control step, as the program runs it.
    std::string dest = dir + "/dest";
    archiveBenchState(home, "benchvc", 1, dest);
    if (checkArchivePrereqs() != 0) return 1;
    createFiles();
    if (generateDbPopulateFile() != 0) return 1;
    start = benchSeconds();
    if (getVCFiles() != 0) return 1;
    double seconds = benchSeconds() - start;
    printf("vc copy: %d files in %.2f s, %.2f MB/s (%.1f files/s)\n", sources, seconds, mb / seconds,
           sources / seconds);

    // The device archive's cpio run beside a bare cpio of the same tree.
    std::string device = dir + "/device", bare = dir + "/bare";
    std::string cmd = "cd '" + home + "' && cat '" + list + "' | cpio -o --quiet >'" + device + "'";
    char err[STDERR_BUF_SIZE] = "";
    start = benchSeconds();
    if (send_command_no_pipes(cmd.c_str(), err) != 0) return 1;
    seconds = benchSeconds() - start;
    printf("device archive through cpio: %.2f s, %.2f MB/s\n", seconds, mb / seconds);
    cmd = "cd '" + home + "' && find vc -type f | cpio -o --quiet >'" + bare + "'";
    start = benchSeconds();
    if (system(cmd.c_str()) != 0) return 1;
    seconds = benchSeconds() - start;
    printf("bare cpio of the same tree: %.2f s, %.2f MB/s\n", seconds, mb / seconds);
    dbExit();
    return 0;
}
