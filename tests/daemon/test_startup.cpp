// The start of tavod for a real family: every start-up check with its
// message, channel and exit status, read from one table of cases.
#include <sys/ipc.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "daemontest.h"
#include "etc.h"
#include "msg.h"
#include "startup.h"

namespace {

// msgGet of message n as a string (msgGet's buffer is shared).
std::string text(int n) { return msgGet(n); }
template <typename... A>
std::string text(int n, A... args) {
    return msgGet(n, args...);
}

// One start that ends in the starting process.
struct StartCase {
    std::string what;
    std::vector<std::string> env;        // changes to the standard environment
    std::vector<std::string> args;       // the command line without the program
    int status = 0;                      // the starting process's exit status
    std::string err = {};                // all it writes on standard error
    std::vector<std::string> log = {};   // system-log lines it writes, in order
    std::string before = {};             // SQL run before the start
    std::string after = {};              // SQL that undoes it
    bool asRoot = false;
};

class Startup : public TavodTest {
  protected:
    // Runs one case and checks status, standard error and log.
    void check(const StartCase &c) {
        SCOPED_TRACE(c.what);
        if (!c.before.empty()) {
            ASSERT_EQ(familySql(family, c.before), 0);
        }
        sandboxLogLines();
        TavodOptions options;
        options.env = c.env;
        options.asRoot = c.asRoot;
        TavodStart run;
        ASSERT_EQ(tavodStart(family, c.args, &run, options), 0);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        for (const std::string &line : c.log) EXPECT_TRUE(logged(line, 3000)) << line;
        if (!c.after.empty()) {
            ASSERT_EQ(familySql(family, c.after), 0);
        }
        EXPECT_TRUE(familyEnded(family, 20000)) << "a failed start leaves no process";
    }
};

TEST_F(Startup, EveryCheckEndsTheStartWithItsStatus) {
    const std::string &name = family.name;
    const std::string sclean = "/nonexistent/bin/sclean";
    const std::string usage = text(841);
    const std::vector<StartCase> cases = {
        // Settings that are only validated, in their order; the terminal and
        // the log carry their messages.  A blank setting counts as unset, a
        // number is digits only, and an accepted value is shown by the next
        // check's refusal.
        {"NFS", {"TAVO_NFS_DISABLE=maybe"}, {name}, START_NFS_DISABLE, text(1666), {logText(family, 1666)}},
        {"NFS blank", {"TAVO_NFS_DISABLE=  \t ", "TAVO_EXTRACT_SLEEP=2001"}, {name}, START_EXTRACT_SLEEP,
         text(1680, 0, 2000), {logText(family, 1680, 0, 2000)}},
        {"sleep -1", {"TAVO_EXTRACT_SLEEP=-1"}, {name}, START_EXTRACT_SLEEP, text(1680, 0, 2000),
         {logText(family, 1680, 0, 2000)}},
        {"sleep letters", {"TAVO_EXTRACT_SLEEP=soon"}, {name}, START_EXTRACT_SLEEP, text(1680, 0, 2000),
         {logText(family, 1680, 0, 2000)}},
        {"sleep blanks around", {"TAVO_EXTRACT_SLEEP= 20 ", "TAVO_EXTRACT_RELIABILITY=maybe"}, {name},
         START_EXTRACT_RELIABILITY, text(1683), {logText(family, 1683)}},
        {"wstring", {"TAVO_EXTRACT_RELIABILITY=YES", "TAVO_WSTRING_WITHOUT_LEVELNAME=Yes"}, {name},
         START_LEVEL_SETTINGS, text(1684), {logText(family, 1684)}},
        {"short check", {"TAVO_WSTRING_WITHOUT_LEVELNAME=no", "TAVO_LEVEL_COMMIT_SHORT_CHECK=1"}, {name},
         START_LEVEL_SETTINGS, text(1685), {logText(family, 1685)}},
        {"sleep fs lower case", {"TAVO_LEVEL_COMMIT_SHORT_CHECK=NO", "TAVO_EXTRACT_SLEEP_FS=unix"}, {name},
         START_EXTRACT_SLEEP_FS, text(1681), {logText(family, 1681)}},
        {"trace", {"TAVO_EXTRACT_SLEEP_FS=ALL", "TAVO_TRACE=on"}, {name}, START_TRACE, text(1663),
         {logText(family, 1663)}},
        {"login time 0", {"TAVO_TRACE=no", "TAVO_LOGIN_TIMEOUT=0"}, {name}, START_LOGIN_TIMEOUT, text(1747, 1, 300),
         {logText(family, 1747, 1, 300)}},
        {"login time 301", {"TAVO_LOGIN_TIMEOUT=301"}, {name}, START_LOGIN_TIMEOUT, text(1747, 1, 300),
         {logText(family, 1747, 1, 300)}},
        {"login time 30x", {"TAVO_LOGIN_TIMEOUT=30x"}, {name}, START_LOGIN_TIMEOUT, text(1747, 1, 300),
         {logText(family, 1747, 1, 300)}},
        {"login time +5", {"TAVO_LOGIN_TIMEOUT=+5"}, {name}, START_LOGIN_TIMEOUT, text(1747, 1, 300),
         {logText(family, 1747, 1, 300)}},
        {"login time past a long", {"TAVO_LOGIN_TIMEOUT=99999999999999999999"}, {name}, START_LOGIN_TIMEOUT,
         text(1747, 1, 300), {logText(family, 1747, 1, 300)}},
        {"threshold", {"TAVO_LOGIN_TIMEOUT=300", "TAVO_BINARY_THRESHOLD=15k"}, {name}, START_BINARY_THRESHOLD,
         text(1883, 0, 536870911), {logText(family, 1883, 0, 536870911)}},
        {"threshold too large", {"TAVO_BINARY_THRESHOLD=536870912"}, {name}, START_BINARY_THRESHOLD,
         text(1883, 0, 536870911), {logText(family, 1883, 0, 536870911)}},
        {"vc time 0", {"TAVO_BINARY_THRESHOLD=0", "TAVO_VCTIMEOUT=0"}, {name}, START_VC_TIMEOUT,
         text(1884, 1, 31536000), {logText(family, 1884, 1, 31536000)}},
        {"report memory 0", {"TAVO_VCTIMEOUT=31536000", "TAVO_REPORT_MEMORY=0"}, {name}, START_REPORT_MEMORY,
         text(1929, 1, 65536), {logText(family, 1929, 1, 65536)}},
        {"report memory 64M", {"TAVO_REPORT_MEMORY=64M"}, {name}, START_REPORT_MEMORY, text(1929, 1, 65536),
         {logText(family, 1929, 1, 65536)}},
        {"mount program", {"TAVO_VCTIMEOUT=31536000", "TAVO_MOUNT_PROGRAM= mount "}, {name}, START_MOUNT_PROGRAM,
         text(1886, "TAVO_MOUNT_PROGRAM", "mount"), {logText(family, 1886, "TAVO_MOUNT_PROGRAM", "mount")}},
        {"umount program", {"TAVO_MOUNT_PROGRAM=/bin/mount", "TAVO_UMOUNT_PROGRAM=bin/umount"}, {name},
         START_MOUNT_PROGRAM, text(1886, "TAVO_UMOUNT_PROGRAM", "bin/umount"),
         {logText(family, 1886, "TAVO_UMOUNT_PROGRAM", "bin/umount")}},
        {"mount name", {"TAVO_VCTIMEOUT=31536000", "TAVO_EXTRACT_MOUNT_NAME=/nonexistent"}, {name}, START_CHDIR,
         text(1138, "/nonexistent"), {logText(family, 1138, "/nonexistent")}},
        // The account and the installation, reported on standard error.
        {"root, before the arguments", {}, {}, START_ROOT, text(1169), {}, "", "", true},
        {"no vctype", {"TAVO_VCTYPE= "}, {name}, START_NO_VCTYPE, text(1039)},
        {"pvcs", {"TAVO_VCTYPE=pvcs"}, {name}, START_NOT_SCCS, text(1170)},
        {"PVCS", {"TAVO_VCTYPE=PVCS"}, {name}, START_NOT_SCCS, text(1170)},
        {"no home", {"TAVO_VCTYPE=SCCS", "TAVO_HOME"}, {name}, START_NO_HOME, text(1032)},
        {"no sclean", {"TAVO_HOME=/nonexistent"}, {name}, START_NO_SCLEAN, text(1521, sclean.c_str())},
        {"no vcbin", {"TAVO_VCBIN"}, {name}, START_NO_VCBIN, text(1038)},
        {"vcbin missing", {"TAVO_VCBIN=/nonexistent"}, {name}, START_VCBIN_NOT_DIR,
         text(1294, "sccs", "/nonexistent")},
        {"vcbin without rmdel", {"TAVO_VCBIN=/tmp"}, {name}, START_NO_RMDEL, text(1295, "sccs")},
        // The command line.
        {"no argument", {}, {}, START_NO_ARGUMENT, text(842) + usage},
        {"four arguments", {}, {"-m", name, "1", "2"}, START_TOO_MANY_ARGUMENTS, usage},
        {"only -m", {}, {"-m"}, START_ONLY_OPTION, usage},
        {"three without -m", {}, {name, "1", "2"}, START_BAD_OPTION, usage},
        {"-m not first", {}, {name, "-m", "1"}, START_BAD_OPTION, usage},
        {"digits", {}, {"12345"}, START_DIGITS, text(843) + usage},
        {"empty name", {}, {""}, START_DIGITS, text(843) + usage},
        {"no login", {}, {"nosuchtavologin"}, START_NO_LOGIN, text(843) + usage},
        {"other uid", {}, {"root"}, START_OTHER_UID, text(1169) + usage},
        {"n too large", {}, {name, "99999999999999999999"}, START_N_RANGE_ERROR,
         text(324, "99999999999999999999")},
        {"n 257", {}, {name, "257"}, START_N_OUT_OF_RANGE, text(324, "257")},
        {"n -1", {}, {"-m", name, "-1"}, START_N_OUT_OF_RANGE, text(324, "-1")},
        {"n 2x", {}, {name, "2x"}, START_N_OUT_OF_RANGE, usage},
        {"n letters", {}, {name, "none"}, START_N_OUT_OF_RANGE, usage},
        {"n blank 2", {}, {name, " 2"}, START_N_OUT_OF_RANGE, usage},
        // The database and the sequence serials.
        {"no database password", {"ORACLE_PASS"}, {name}, START_NO_DATABASE, text(1035) + text(109),
         {logText(family, 1035), logText(family, 109)}},
        {"general behind", {"TAVO_TRACE=YES"}, {name}, START_SEQUENCE, text(1639),
         {logText(family, 1642), logText(family, 1639)}, "UPDATE SEQUENCE SET LASTSERIAL=1 WHERE NAME='general'",
         "UPDATE SEQUENCE SET LASTSERIAL=2 WHERE NAME='general'"},
        {"general behind two tables", {}, {name}, START_SEQUENCE, text(1639), {},
         "UPDATE SEQUENCE SET LASTSERIAL=0 WHERE NAME='general'",
         "UPDATE SEQUENCE SET LASTSERIAL=2 WHERE NAME='general'"},
        {"no general row", {}, {name}, START_SEQUENCE, text(1639), {}, "DELETE FROM SEQUENCE WHERE NAME='general'",
         "INSERT INTO SEQUENCE (NAME, LASTSERIAL) VALUES ('general', 2)"},
        {"source behind", {}, {name}, START_SEQUENCE, text(1638), {},
         "INSERT INTO FILES (ID, SOURCEID) VALUES (2, 5); UPDATE SEQUENCE SET LASTSERIAL=4 WHERE NAME='source'",
         "DELETE FROM FILES; UPDATE SEQUENCE SET LASTSERIAL=0 WHERE NAME='source'"},
        {"both behind", {}, {name}, START_SEQUENCE, text(1638) + text(1639), {},
         "INSERT INTO FILES (ID, SOURCEID) VALUES (9, 5)", "DELETE FROM FILES"},
    };
    for (const StartCase &c : cases) check(c);
}

TEST_F(Startup, TraceLogsTheStartersPid) {
    TavodOptions options;
    options.env = {"TAVO_TRACE=yes", "TAVO_VCTYPE"};
    TavodStart run;
    ASSERT_EQ(tavodStart(family, {family.name}, &run, options), 0);
    EXPECT_EQ(run.status, START_NO_VCTYPE);
    EXPECT_TRUE(logged(logText(family, 1641, static_cast<int>(run.pid))));
}

TEST_F(Startup, AnAcceptSemaphoreThatCannotBeSetUpIsAFailure) {
    // A set with the family's key that the family may not use: it is
    // judged before the start makes its own.
    key_t key = ftok(family.home.c_str(), 'o');
    int id = semget(key, 1, IPC_CREAT | 0600);
    ASSERT_GE(id, 0);
    TavodStart run;
    ASSERT_EQ(tavodStart(family, {family.name}, &run), 0);
    EXPECT_EQ(run.status, START_FOREIGN_IPC);
    EXPECT_EQ(run.err, text(1888, "accept semaphore", static_cast<unsigned>(key), -1, 0));
    semctl(id, 0, IPC_RMID);
}

TEST_F(Startup, APortInUseEndsTheStartOnTheTerminal) {
    // The port of the family is taken.
    int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(family.port));
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    // The starting process takes the port itself: it says so on the terminal.
    TavodStart run;
    ASSERT_EQ(tavodStart(family, {family.name}, &run), 0);
    EXPECT_EQ(run.status, START_NO_LISTENER);
    EXPECT_EQ(run.err, text(110, errnoText(EADDRINUSE), "bind"));
    EXPECT_TRUE(logged(logText(family, 110, errnoText(EADDRINUSE), "bind")));
    close(taken);
}

// A check of the daemon parent that fails: set up, the start's status, what
// the terminal shows (the whole of standard error) and a line of the log.
struct ParentCase {
    std::string what;
    std::function<void()> before, after;
    int status;
    std::string err;
    std::string log;
};

// The checks after the detach end the start with their status and message
// on the terminal, in the log as well, and leave no process and no board.
TEST_F(Startup, TheDaemonParentsFailuresReachTheTerminal) {
    std::string exits = family.home + "/config/userExits";
    key_t boardKey = static_cast<key_t>(family.uid);
    int id = -1;
    // A segment with the board's key made by root, which the family cannot
    // use (0600) or can use but does not own (0666, large enough).
    auto foreignBoard = [&](int mode) {
        return [&, mode] { id = shmget(boardKey, 4 * 272, IPC_CREAT | mode); };
    };
    auto dropBoard = [&] { shmctl(id, IPC_RMID, nullptr); };
    const std::vector<ParentCase> cases = {
        {"no user exits", [&] { ASSERT_EQ(rename(exits.c_str(), (exits + ".away").c_str()), 0); },
         [&] { ASSERT_EQ(rename((exits + ".away").c_str(), exits.c_str()), 0); }, START_NO_USER_EXITS,
         text(626, exits.c_str()), logText(family, 626, exits.c_str())},
        {"board key taken, closed", foreignBoard(0600), dropBoard, START_FOREIGN_IPC,
         text(1888, "status board", static_cast<unsigned>(boardKey), -1, 0),
         logText(family, 1888, "status board", static_cast<unsigned>(boardKey), -1, 0)},
        {"board key taken, open", foreignBoard(0666), dropBoard, START_FOREIGN_IPC,
         text(1888, "status board", static_cast<unsigned>(boardKey), 0, 0666),
         logText(family, 1888, "status board", static_cast<unsigned>(boardKey), 0, 0666)},
    };
    for (const ParentCase &c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        ASSERT_GE(c.what == "no user exits" ? 0 : id, 0);
        sandboxLogLines();
        TavodStart run;
        ASSERT_EQ(tavodStart(family, {family.name, "2"}, &run), 0);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(logged(c.log, 3000)) << c.log;
        EXPECT_TRUE(familyEnded(family, 2000)) << "a failed start leaves no process";
        c.after();
        EXPECT_LT(shmget(boardKey, 0, 0), 0) << "a failed start leaves no board";
    }
    // The lock of the family is free again: a start serves.
    TavodStart run;
    ASSERT_EQ(tavodStart(family, {family.name, "1"}, &run), 0);
    EXPECT_EQ(run.status, START_OK) << run.err;
    EXPECT_EQ(tavodWaitReady(family, 1, 20000), 0);
    EXPECT_EQ(tavodStop(family), 0);
}

// A start from a place without standard descriptors (a service manager, a
// job with them closed): the descriptors that the start opens first (the
// family's lock, the listening socket, the report pipe) must survive the
// detaching, so the daemon serves, the start says so, and the lock holds
// off a second start.  The starting process runs through a shell that
// closes its standard input, output and error, or puts them on /dev/null.
TEST_F(Startup, AStartWithoutStandardDescriptorsServesAndHoldsTheLock) {
    for (const char *redirect : {"<&- >&- 2>&-", "</dev/null >/dev/null 2>/dev/null"}) {
        SCOPED_TRACE(redirect);
        std::vector<std::string> argv = {"/usr/bin/env", "-i"};
        for (const std::string &e : tavodEnvironment(family)) argv.push_back(e);
        for (const std::string &a : {std::string("/bin/sh"), std::string("-c"),
                                     "exec \"$0\" \"$@\" " + std::string(redirect), family.tavod, family.name,
                                     std::string("2")})
            argv.push_back(a);
        EXPECT_EQ(familyRun(family, argv), START_OK);
        EXPECT_EQ(tavodWaitReady(family, 2, 20000), 0);
        TavodStart second;
        ASSERT_EQ(tavodStart(family, {family.name, "2"}, &second), 0);
        EXPECT_EQ(second.status, START_FAMILY_RUNNING) << second.err;
        EXPECT_EQ(tavodStop(family), 0);
        EXPECT_TRUE(familyEnded(family, 5000));
    }
}

TEST_F(Startup, ABoardOfAnEarlierStartIsMadeAnew) {
    // A board of an earlier start that is too small for two slots is
    // removed and made anew; the starting process ends 0 once the slots
    // were forked.
    int board = shmget(static_cast<key_t>(family.uid), 272, IPC_CREAT | 0644);
    ASSERT_GE(board, 0);
    struct shmid_ds ds;
    ASSERT_EQ(shmctl(board, IPC_STAT, &ds), 0);
    ds.shm_perm.uid = family.uid;
    ASSERT_EQ(shmctl(board, IPC_SET, &ds), 0);
    TavodStart run;
    ASSERT_EQ(tavodStart(family, {family.name, "2"}, &run), 0);
    EXPECT_EQ(run.status, START_OK) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(tavodWaitReady(family, 2, 20000), 0);
    EXPECT_FALSE(logged(logText(family, 579), 0));
    EXPECT_TRUE(tavodStop(family) == 0);
}

TEST_F(Startup, AStartWithoutAWritableDevNullFails) {
    // In the sandbox's mount namespace /dev/null becomes a file that the
    // family may read but not write.
    std::string fake = sandboxDir() + "/devnull";
    std::ofstream(fake).put('\0');
    ASSERT_EQ(chmod(fake.c_str(), 0444), 0);
    ASSERT_EQ(mount(fake.c_str(), "/dev/null", nullptr, MS_BIND, nullptr), 0);
    TavodStart run;
    int rc = tavodStart(family, {family.name}, &run);
    umount2("/dev/null", 0);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(run.status, START_NO_DEVNULL);
    EXPECT_EQ(run.err, text(110, errnoText(EACCES), "open"));
    EXPECT_TRUE(logged(logText(family, 110, errnoText(EACCES), "open")));
    if (run.status == START_OK) tavodStop(family);
    EXPECT_TRUE(familyEnded(family, 20000)) << "a failed start leaves no process";
}

// The signals that process pid ignores (the SigIgn mask of /proc).
unsigned long long ignoredSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    }
    return 0;
}

TEST_F(Startup, AStartWithSigchldIgnoredStillWaitsForItsChildren) {
    TestFamily wrapped = family;
    wrapped.tavod = reachable(IGNORE_SIGCHLD);
    TavodStart run;
    ASSERT_EQ(tavodStart(wrapped, {family.tavod, family.name, "1"}, &run), 0);
    ASSERT_EQ(run.status, START_OK) << run.err;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0) << "the worker never waited for a client";
    std::vector<FamilyProcess> processes = familyProcesses(family);
    EXPECT_GE(processes.size(), 2u) << "a slot and its worker";
    for (const FamilyProcess &p : processes) {
        EXPECT_EQ(ignoredSignals(p.pid) & (1ULL << (SIGCHLD - 1)), 0u) << "process " << p.pid << " ignores SIGCHLD";
    }
    EXPECT_EQ(tavodStop(family), 0);
}

// The soft limit of open descriptors of process pid, -1 when unknown.
long softDescriptorLimit(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line)) {
        if (line.rfind("Max open files", 0) == 0) return std::stol(line.substr(strlen("Max open files")));
    }
    return -1;
}

// A start as a user makes it (runuser, su) has a soft limit of 1,024
// descriptors far below the hard one: every process of tavod raises it.
TEST_F(Startup, TheServerRaisesItsDescriptorLimitToTheHardOne) {
    struct rlimit mine;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &mine), 0);
    if (mine.rlim_max <= 1024) GTEST_SKIP() << "the hard limit is no higher than 1,024";
    struct rlimit low = {1024, mine.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    TavodStart run;
    int rc = tavodStart(family, {family.name, "1"}, &run);
    setrlimit(RLIMIT_NOFILE, &mine);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(run.status, START_OK) << run.err;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0) << "the worker never waited for a client";
    std::vector<FamilyProcess> processes = familyProcesses(family);
    EXPECT_GE(processes.size(), 2u) << "a slot and its worker";
    for (const FamilyProcess &p : processes) {
        EXPECT_EQ(softDescriptorLimit(p.pid), static_cast<long>(mine.rlim_max)) << "process " << p.pid;
    }
    EXPECT_EQ(tavodStop(family), 0);
}

TEST_F(Startup, FailedForksEndTheStart) {
    // The starting process is the only process the account may have.
    TavodOptions one;
    one.maxProcesses = 1;
    TavodStart run;
    ASSERT_EQ(tavodStart(family, {family.name}, &run, one), 0);
    EXPECT_EQ(run.status, START_FORK_PARENT);
    EXPECT_EQ(run.err, text(110, errnoText(EAGAIN), "fork"));
    EXPECT_TRUE(logged(logText(family, 110, errnoText(EAGAIN), "fork")));

    // Two processes: the starting process and the daemon parent, which
    // cannot fork a slot.  The start says so on the terminal.
    TavodOptions two;
    two.maxProcesses = 2;
    ASSERT_EQ(tavodStart(family, {family.name, "2"}, &run, two), 0);
    EXPECT_EQ(run.status, START_FORK_SLOT);
    EXPECT_EQ(run.err, text(110, errnoText(EAGAIN), "fork"));
    EXPECT_TRUE(familyEnded(family, 2000)) << "a failed start leaves no process";
    tavodStop(family);

    // Three processes: the slot is forked but cannot fork its worker, so
    // nothing will ever take a connection; the start must not say it serves.
    TavodOptions three;
    three.maxProcesses = 3;
    ASSERT_EQ(tavodStart(family, {family.name, "1"}, &run, three), 0);
    EXPECT_EQ(run.status, 203) << run.err;
    EXPECT_NE(run.err.find(text(1885, 1, 1, 203)), std::string::npos) << run.err;
    EXPECT_TRUE(familyEnded(family, 5000)) << "a failed start leaves no process";
    tavodStop(family);

    // Seven: the first slot serves with its worker and two spares, the
    // second cannot fork its worker; the first one's processes end too.
    TavodOptions seven;
    seven.maxProcesses = 7;
    ASSERT_EQ(tavodStart(family, {family.name, "2"}, &run, seven), 0);
    EXPECT_EQ(run.status, 203) << run.err;
    EXPECT_NE(run.err.find(text(1885, 2, 2, 203)), std::string::npos) << run.err;
    EXPECT_TRUE(familyEnded(family, 5000)) << "a failed start leaves no process";
    tavodStop(family);
}

}  // namespace
