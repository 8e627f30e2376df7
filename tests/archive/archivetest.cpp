// archivetest.cpp - the shared helpers of the archive tests (archivetest.h).
#include "archivetest.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "msg.h"

// Prepares throw-away families for the archive tests, runs the real programs as the family's user
// and reads back what they left. A run writes its scripted input to a scratch file, forks a child
// that drops to the family's uid, and collects its output in a second scratch file that the caller
// reads after the child has ended. The TestFamily passed to the functions carries the paths and
// ids, and the rest of the state is on disk. The fixture functions build rows, level maps and an
// SCCS file whose ids and revisions must agree. A file that cannot be read yields an empty string,
// which callers use as the sign of absence.
std::string fileText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int archiveFamilyMake(TestFamily *f, std::string *why, const FamilyOptions &options) {
    if (familyMake(f, why, options) != 0) return -1;
    return archiveInstallMake(*f, why);
}

int archiveInstallMake(const TestFamily &f, std::string *why) {
    std::string dir = f.tavoHome + "/install";
    mkdir(dir.c_str(), 0755);
    std::string text = fileText(f.install + "/mkdb");
    // fileText gives "" for a missing and for an empty file, so both end here. The comma
    // expression sets why and then returns -1.
    if (text.empty()) return *why = "no mkdb in " + f.install, -1;
    std::ofstream(dir + "/mkdb") << text;
    // The stream above is a temporary, closed at the end of its statement, so the script is
    // complete here. Streams create files without execute bits, and the family's user needs them
    // to run it.
    chmod((dir + "/mkdb").c_str(), 0755);
    return 0;
}

// Changes apply in order, each to the result of the one before, so the last change of a name wins:
// "A=1" followed by "A" leaves A unset.
std::vector<std::string> archiveEnvironment(const TestFamily &f, const std::vector<std::string> &changes) {
    std::vector<std::string> env = tavodEnvironment(f);
    for (const std::string &change : changes) {
        std::string name = change.substr(0, change.find('='));
        std::vector<std::string> kept;
        for (const std::string &e : env) {
            // The "=" belongs to the comparison, so that changing TAVO does not also drop
            // TAVO_HOME. For TAVO_HOME the first 10 characters must equal "TAVO_HOME=".
            if (e.compare(0, name.size() + 1, name + "=") != 0) kept.push_back(e);
        }
        env = kept;
        // "NAME=" sets an empty value, while a bare "NAME" has only been removed by the loop
        // above.
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

pid_t startArchive(const TestFamily &f, const std::string &input, std::string *outPath, const ArchiveOptions &options) {
    // The program is taken from the directory that holds tavod: /b/tavod gives /b/tavoarchive.
    std::string program = f.tavod.substr(0, f.tavod.rfind('/')) + "/" + options.program;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env = archiveEnvironment(f, options.env);
    std::string in = f.scratch + "/inXXXXXX", out = f.scratch + "/outXXXXXX";
    // mkstemp replaces the X's inside the strings, so in and out hold the real names afterwards.
    // The test process opens both files, and the child uses the inherited descriptors whatever its
    // uid.
    int inFd = mkstemp(in.data()), outFd = mkstemp(out.data());
    if (inFd < 0 || outFd < 0) return -1;
    if (write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return -1;
    // Parent and child share the file offset. Without the rewind the program would start at the
    // end of its input and read nothing.
    lseek(inFd, 0, SEEK_SET);
    // The input lives on through its descriptor and vanishes when the last one closes. Only the
    // output file keeps a name, for the caller to read and remove.
    unlink(in.c_str());
    *outPath = out;
    // These arrays point into the strings of argv and env, which must not change until execve.
    // Both end with a null pointer, as execve requires.
    std::vector<char *> args, envp;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    // This branch also takes a failed fork: the descriptors are closed and -1 goes to the caller.
    if (pid != 0) {
        close(inFd);
        close(outFd);
        return pid;
    }
    // A blocked signal mask and ignored signals survive execve, so both are reset to give the
    // program the same start whatever the test process had set.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; s++) signal(s, SIG_DFL);
    if (options.fileSizeLimit > 0) {
        // A write past the limit then fails (EFBIG) instead of ending the
        // process.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are equal, so the program cannot raise it again once it has dropped
        // its privileges. The limit also covers the file that takes its standard output.
        struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    dup2(inFd, 0);
    // Both streams share one open file and thus one offset, so errors and normal output follow
    // each other instead of overwriting.
    dup2(outFd, 1);
    dup2(outFd, 2);
    close_range(3, ~0U, 0);
    // The order matters: after setuid the process may no longer change its groups. setgroups
    // replaces the supplementary groups inherited from the test process.
    if (setgroups(1, &f.gid) != 0 || setgid(f.gid) != 0 || setuid(f.uid) != 0) _exit(126);
    if (chdir(f.home.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stream flushing of the
    // copied test process; 127 tells this from the set-up failures, which end with 126.
    _exit(127);
}

ArchiveRun runArchive(const TestFamily &f, const std::string &input, const ArchiveOptions &options) {
    ArchiveRun run;
    std::string outPath;
    pid_t pid = startArchive(f, input, &outPath, options);
    // A run that could not start keeps the default status -1 and empty output.
    if (pid < 0) return run;
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // The killed child is still reaped here. Its status then reports a signal, so the run
            // ends with status -1, and the output written so far is still returned.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = fileText(outPath);
    unlink(outPath.c_str());
    return run;
}

ArchiveRun runRestore(const TestFamily &f, const std::string &input, const std::vector<std::string> &env) {
    ArchiveOptions o;
    o.env = env;
    o.program = "tavorestore";
    return runArchive(f, input, o);
}

// The date is fixed text, not the clock, so the result depends only on the arguments and the
// catalog.
std::string archiveInfoText(const std::string &level, const std::string &database, const std::string &vc) {
    // msgText: msgGet's buffer is shared by every call.
    return msgText(1439) + " archived\n" + msgText(1440) + "\n\n" + msgText(1441) + "126/12/26 10:00:00\n" +
           msgText(1442) + level + "\n" + msgText(1443) + database + "\n" + msgText(1444) + vc + "\n";
}

// The arguments must match the conversions of message n, and strings must be passed as char
// pointers, since a variadic call checks no types.
std::string msgText(int n, ...) {
    char text[MSG_BUFF_SIZE] = "";
    va_list ap;
    va_start(ap, n);
    msgLoadV(text, sizeof text, n, ap);
    va_end(ap);
    return text;
}

std::string sql(const TestFamily &f, const std::string &statements) {
    std::string out;
    int rc = familySql(f, statements, &out);
    // A non-fatal check: the test goes on, and the caller still gets the output.
    EXPECT_EQ(rc, 0) << out;
    return out;
}

// mkdir makes only the last component, so parents must exist. Its mode is cut by the umask, so
// chmod sets the exact one, after chown because a change of owner can clear set-id bits.
std::string familyDir(const TestFamily &f, const std::string &path, mode_t mode) {
    mkdir(path.c_str(), mode);
    chown(path.c_str(), f.uid, f.gid);
    chmod(path.c_str(), mode);
    return path;
}

// Ids tie the rows together: level 30 includes track 40, which belongs to defect 100 and made
// version 90. File 60 is created as path 80 and renamed to path 81 in l3, so its FILES row shows
// 81 and version 92. User 1 and component 2 are used but not inserted, so the family must already
// have them. The general serial 200 lies above the ids used here, while the defect and source
// serials equal the last ones, 103 and 70. Some texts hold quotes, semicolons, "|" or "&", which
// careless splitting would cut.
const char *const releaseFixture = R"(
INSERT INTO USERS (ID, LOGIN, NAME, SUPERUSER, AREA, ADDRESS, ADDDATE, DROPDATE, LASTUPDATE)
  VALUES (5, 'dev1', 'Dev O''Neil', 'no', 'area51', 'dev1@host', '95/01/01 10:00:00', NULL, '95/01/01 10:00:00');
INSERT INTO HOSTS (USERID, NAME, LOGIN, ADDRESS) VALUES (5, 'host1', 'dev1', 0);
INSERT INTO COMPONENTS (ID, NAME, USERID, DESCRIPTION, ADDDATE, DROPDATE, LASTUPDATE, PROCESS, FEATUREDSR,
  FEATUREVERIFY, DEFECTDSR, DEFECTVERIFY)
  VALUES (20, 'comp1', 5, 'the first; component', '95/01/01 10:00:00', NULL, '95/01/01 10:00:00', 'none', 'no', 'no', 'no', 'no');
INSERT INTO COMPMEMBERS (PARENTID, CHILDID, RANK, REFERENCE) VALUES (2, 20, 1, 1);
INSERT INTO RELEASES (ID, NAME, COMPID, BINDING, DESCRIPTION, USERID, ADDDATE, DROPDATE, LASTUPDATE, RELSIZE,
  PROCESS, TRACK, APPROVE, FIX, LVL, TEST)
  VALUES (10, 'r1', 20, 'yes', 'release a''b;c', 5, '95/01/01 10:00:00', NULL, '96/01/01 10:00:00', 0, 'none', 'yes', 'no', 'no', 'yes', 'no');
INSERT INTO RELEASES (ID, NAME, COMPID, USERID, ADDDATE, LASTUPDATE, PROCESS)
  VALUES (11, 'r2', 20, 1, '95/01/01 10:00:00', '95/01/01 10:00:00', 'none');
INSERT INTO ENVIRONMENTS (NAME, RELEASEID, USERID) VALUES ('linux', 10, 5);
INSERT INTO APPROVERS (RELEASEID, USERID) VALUES (10, 1);
INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, ENVNAME, STATE, SEVERITY, ABSTRACT, REFERENCE, ANSWER,
  LEVELNAME, LASTUPDATE, ADDDATE, ASSIGNDATE, RESPONSEDATE, ENDDATE, ORIGINID, OWNERID, AGE, DUPLICATE, RELEASEID)
  VALUES (100, 'defect', 'd', 'd100', 20, 'linux', 'closed', '3', 'it''s broken', NULL, 'program_defect', NULL,
  '96/01/01 10:00:00', '95/06/01 10:00:00', NULL, NULL, NULL, 5, 1, 0, NULL, 10),
  (101, 'feature', 'f', 'f101', 20, NULL, 'closed', NULL, '', NULL, NULL, NULL,
  '96/01/01 10:00:00', '95/06/01 10:00:00', NULL, NULL, NULL, 1, 5, 0, NULL, 10),
  (103, 'defect', 'd', 'd103', 20, NULL, 'closed', NULL, 'three', NULL, NULL, NULL,
  '96/01/01 10:00:00', '95/06/01 10:00:00', NULL, NULL, NULL, 1, 1, 0, NULL, 10);
INSERT INTO HISTORY (DEFECTID, USERID, ACTION, ADDDATE) VALUES (100, 5, 'open', '95/06/01 10:00:00');
INSERT INTO NOTES (DEFECTID, USERID, ACTION, REMARKS, ADDDATE) VALUES (100, 5, 'open', 'a|b', '95/06/01 10:00:00');
INSERT INTO VERIFY (DEFECTID, USERID, TYPE, STATE, ADDDATE, LASTUPDATE)
  VALUES (100, 5, 'originator', 'accept', '95/06/01 10:00:00', '95/06/01 10:00:00');
INSERT INTO SIZES (DEFECTID, COMPID, USERID, ADDDATE, LASTUPDATE, STATE, SIZING, RELEASEID)
  VALUES (100, 20, 5, '95/06/01 10:00:00', '95/06/01 10:00:00', 'accept', 'one day & more', 10);
INSERT INTO LEVELS (ID, NAME, RELEASEID, USERID, ADDDATE, COMMITDATE, LASTUPDATE, STATE, TYPE, LEVELSIZE) VALUES
  (30, 'l1', 10, 5, '96/01/01 10:00:00', '96/01/10 10:00:00', '96/01/10 10:00:00', 'complete', 'development', 1),
  (31, 'l2', 10, 5, '96/02/01 10:00:00', '96/02/10 10:00:00', '96/02/10 10:00:00', 'complete', NULL, 1),
  (32, 'l3', 10, 1, '96/03/01 10:00:00', '96/03/10 10:00:00', '96/03/10 10:00:00', 'complete', NULL, 1);
INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, TARGET, ACTUAL, ADDDATE, LASTUPDATE) VALUES
  (40, 10, 100, 5, 'complete', 'l1', 'l1', '96/01/02 10:00:00', '96/01/10 10:00:00'),
  (41, 10, 101, 5, 'complete', NULL, 'l2', '96/02/02 10:00:00', '96/02/10 10:00:00'),
  (44, 10, 103, 1, 'complete', NULL, 'l3', '96/03/02 10:00:00', '96/03/10 10:00:00');
INSERT INTO INCLUSIONS (LEVELID, TRACKID) VALUES (30, 40), (31, 41), (32, 44);
INSERT INTO APPROVALS (TRACKID, USERID, STATE, ADDDATE, LASTUPDATE)
  VALUES (40, 1, 'accept', '96/01/03 10:00:00', '96/01/03 10:00:00');
INSERT INTO FIX (TRACKID, USERID, COMPID, STATE, ADDDATE, LASTUPDATE)
  VALUES (40, 5, 20, 'complete', '96/01/03 10:00:00', '96/01/04 10:00:00');
INSERT INTO TESTS (TRACKID, ENVNAME, USERID, STATE, ADDDATE, LASTUPDATE)
  VALUES (40, 'linux', 5, 'accept', '96/01/03 10:00:00', '96/01/04 10:00:00');
INSERT INTO LINKAGES (TRACKID, GROUPID) VALUES (40, 7);
INSERT INTO PATH (ID, NAME) VALUES (80, 'src/f.c'), (81, 'src/g.c');
INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, USERID, RAWLINES, CODELINES, COMMENTLINES, REMARKS, CHANGEDATE, SID, VERSIZE) VALUES
  (90, 0, 70, 5, 10, 8, 2, 'first', '96/01/02 10:00:00', '1.1', 100),
  (91, 90, 70, 5, 11, 9, 2, 'second ''one''', '96/02/02 10:00:00', '1.2', 110),
  (92, 91, 70, 1, 12, 9, 3, NULL, '96/03/02 10:00:00', '1.3', 120);
INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE, DROPDATE,
  NUDROPDATE, LASTUPDATE, BASENAME, TYPE, RELEASEID, USERLOGIN, FMODE)
  VALUES (60, 20, 70, 81, 81, 92, 92, '96/01/02 10:00:00', '96/01/02 10:00:00', NULL, NULL, '96/03/02 10:00:00',
  'g.c', 'text', 10, NULL, '644');
INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE, USERID) VALUES
  (80, 40, 60, 90, 30, 'create', 5), (80, 41, 60, 91, 31, 'delta', 5), (81, 44, 60, 92, 32, 'rename', 1);
UPDATE SEQUENCE SET LASTSERIAL = 200 WHERE NAME = 'general';
UPDATE SEQUENCE SET LASTSERIAL = 103 WHERE NAME = 'defect';
UPDATE SEQUENCE SET LASTSERIAL = 70 WHERE NAME = 'source';
)";

int sccsFileMake(const TestFamily &f, const std::string &location, int deltas) {
    std::string path = f.home + "/vc/" + location;
    std::string dir = path.substr(0, path.rfind('/')), name = path.substr(path.rfind('/') + 1);
    std::string bin;
    for (const std::string &e : tavodEnvironment(f)) {
        if (e.rfind("TAVO_VCBIN=", 0) == 0) bin = e.substr(11);
    }
    // admin makes delta 1.1 from a file holding "1"; each round then gets the file for editing,
    // appends a line and checks it in. With deltas 3, i becomes 2 and 3 and the loop stops at 1.3;
    // with 1 it does not run. name.substr(2) turns s.70 into 70, the working file that get writes.
    // set -e makes any failing step the script's result.
    std::string script = "set -e; TAVO_VCBIN='" + bin + "'; mkdir -p '" + dir + "'; cd '" + dir + "'; w=$(mktemp); echo 1 > $w; " +
                         "$TAVO_VCBIN/admin -i$w '" + name + "' 2>/dev/null; i=1; while [ $i -lt " +
                         std::to_string(deltas) + " ]; do i=$((i+1)); $TAVO_VCBIN/get -e -s '" + name +
                         "'; echo $i >> " + name.substr(2) + "; $TAVO_VCBIN/delta -s -y'delta '$i '" + name +
                         "'; done; rm -f $w";
    std::string out;
    int rc = familyRun(f, {"/bin/sh", "-c", script}, &out);
    EXPECT_EQ(rc, 0) << out;
    return rc;
}

std::string deviceMake() {
    mkdir("/tmp/dev", 01777);
    chmod("/tmp/dev", 01777);
    // The search starts at the pid's last five digits and wraps after 99999; pid 1234567 tries
    // r34567 first. Nothing is created, so a second call before the file exists returns the same
    // name.
    for (int n = getpid() % 100000;; n = (n + 1) % 100000) {
        char name[32];
        snprintf(name, sizeof name, "/tmp/dev/r%05d", n);
        if (access(name, F_OK) != 0) return name;
    }
}

// The standard output of shell command cmd.
static std::string commandOutput(const std::string &cmd) {
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string cpioNames(const std::string &device) { return commandOutput("cpio -it --quiet < '" + device + "'"); }

// cpio treats name as a shell pattern, so wildcards in it can match several members, whose texts
// then run together.
std::string cpioMember(const std::string &device, const std::string &name) {
    return commandOutput("cpio -i --quiet --to-stdout '" + name + "' < '" + device + "'");
}

// The parent directory maps comes before maps/r1 because familyDir makes one level at a time. The
// three deltas match the SIDs 1.1 to 1.3 of the VERSIONS rows.
void releaseFixtureMake(const TestFamily &f) {
    sql(f, releaseFixture);
    familyDir(f, f.home + "/maps", 0755);
    familyDir(f, f.home + "/maps/r1", 0755);
    for (const char *level : {"l1", "l2", "l3"}) {
        std::string path = f.home + "/maps/r1/" + level;
        std::ofstream(path) << "map of " << level << "\n";
        chown(path.c_str(), f.uid, f.gid);
    }
    sccsFileMake(f, "0/0/0/0/s.70", 3);
}

// Copies the main database file alone; changes still held in a write-ahead log would not be in the
// copy.
std::string saveDatabase(const TestFamily &f) { return fileText(f.home + "/db/" + f.name + ".db"); }

// Truncates and rewrites the file in place, so an existing database keeps its owner and mode.
void restoreDatabase(const TestFamily &f, const std::string &saved) {
    std::ofstream out(f.home + "/db/" + f.name + ".db", std::ios::trunc | std::ios::binary);
    out << saved;
}
