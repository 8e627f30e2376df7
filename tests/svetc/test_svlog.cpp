// Audit log entries and the status board records.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "msg.h"
#include "needs.h"
#include "svlog.h"
#include "svlog_join.h"

namespace {

std::string readAll(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class Audit : public ::testing::Test {
  protected:
    std::string dir, path;
    void SetUp() override {
        char t[] = "/tmp/audittestXXXXXX";
        dir = mkdtemp(t);
        path = dir + "/log";
        auditFp = nullptr;
        auditFd = -1;
        memset(gAuditAction, 0, sizeof gAuditAction);
        ASSERT_EQ(auditOpen(path.c_str(), &auditFp, &auditFd), 0);
        auditInit("real\nlogin", "eff", "host.example");
    }
    void TearDown() override {
        if (auditFp) fclose(auditFp);
        auditFp = nullptr;
        auditFd = -1;
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
};

TEST_F(Audit, LogIsPrivateAndOpenedOnce) {
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    FILE *before = auditFp;
    EXPECT_EQ(auditOpen("/nonexistent/dir/log", &auditFp, &auditFd), 0);
    EXPECT_EQ(auditFp, before);
}

TEST_F(Audit, SuccessFailureAndRefusedSessionEntries) {
    audit("DefectOpen", "", "rel1", "", "a\tb", nullptr);
    status("DefectOpen", nullptr);
    auditFail("txDefectOpen", "0010-123 Refused.\n         second line");
    auditFail("txInit", "not on host list");
    std::string log = readAll(path);
    const std::string stamp = R"(\d{2}/\d{2}/\d{2,3},\d{2}:\d{2}:\d{2})";
    std::regex expected(R"(\d{5},DefectOpen,SUCCESS,)" + stamp +
                        R"(,eff,real login,host\.example,rel1,,a b\n)"
                        R"(\d{5},DefectOpen,FAILURE,)" + stamp +
                        R"(,eff,real login,host\.example,\n0010-123 Refused\.\n         second line\n)"
                        R"(\d{5},Transaction from eff/real login@host\.example was UNAUTHORIZED,)" + stamp +
                        R"(,\nnot on host list\n)");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
    // The year is counted from 1900: this century shows three digits.
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    EXPECT_NE(log.find("/" + std::to_string(tm.tm_year) + ","), std::string::npos) << log;
}

// Whatever a client sends, the only lines that begin like an entry (five
// digits and a comma) are the entries written, and the catalog's own line
// breaks of a message text stay.
TEST_F(Audit, ClientTextNeverForgesAnEntry) {
    const std::string forged = "00042,DefectOpen,SUCCESS,01/02/124,03:04:05,eff,real,host,rel1";
    const std::string login = "x\n" + forged;
    auditInit(login.c_str(), login.c_str(), ("h\r\n" + forged).c_str());
    std::string refused = msgGet(102, login.c_str(), "h", login.c_str());
    const std::vector<std::string> messages = {
        refused,
        forged,                       // a text that begins like an entry
        "0010-123 No\n" + forged,     // a break before a line that is no continuation
        "a\r\n" + forged,
        "a\n\n" + forged,
        "a\t\n" + forged + "\n",
        "a\n\t" + forged,
        "0010-100 One.\n0010-060 Two\n" + forged,  // two messages, then the client's text
    };
    auditFail("txInit", refused.c_str());
    status("DefectOpen", login.c_str(), nullptr);
    for (const std::string &m : messages) auditFail("txDefectOpen", m.c_str());
    audit("DefectOpen", login.c_str(), nullptr);

    std::istringstream log(readAll(path));
    std::string line;
    int entries = 0;
    std::regex entryStart(R"(\d{5},.*)");
    std::regex written(R"(\d{5},(Transaction from .* was UNAUTHORIZED|DefectOpen,(FAILURE|SUCCESS)),.*)");
    while (std::getline(log, line)) {
        if (!std::regex_match(line, entryStart)) continue;
        entries++;
        EXPECT_TRUE(std::regex_match(line, written)) << line;
    }
    EXPECT_EQ(entries, 1 + static_cast<int>(messages.size()) + 1) << readAll(path);
    EXPECT_EQ(std::string(gAuditAction), "DefectOpen");
    // The catalog's continuation lines of message 102 are still lines.
    std::string text = readAll(path);
    EXPECT_NE(text.find("\n         access TAVO as user x 00042,"), std::string::npos) << text;
    EXPECT_NE(text.find(".\n\n         To be authorized,"), std::string::npos) << text;
    EXPECT_NE(text.find("\n0010-100 One.\n0010-060 Two 00042,"), std::string::npos) << text;
}

TEST_F(Audit, NoLogNoEntryNoFailure) {
    fclose(auditFp);
    auditFp = nullptr;
    auditFd = -1;
    EXPECT_EQ(audit("X", "y", nullptr), 0);
    EXPECT_EQ(auditFail("txX", "m"), 0);
    EXPECT_EQ(readAll(path), "");
}

TEST_F(Audit, ConcurrentWritersNeverInterleave) {
    const int kids = 4, lines = 200;
    std::string big(3000, 'x');
    for (int k = 0; k < kids; k++) {
        if (fork() == 0) {
            for (int i = 0; i < lines; i++) audit("FileCheckIn", big.c_str(), nullptr);
            _exit(0);
        }
    }
    for (int k = 0; k < kids; k++) wait(nullptr);
    std::ifstream f(path);
    std::string line;
    int count = 0;
    std::regex whole(R"(\d{5},FileCheckIn,SUCCESS,\d{2}/\d{2}/\d{3},\d{2}:\d{2}:\d{2},eff,real login,host\.example,x{3000})");
    while (std::getline(f, line)) {
        count++;
        ASSERT_TRUE(std::regex_match(line, whole)) << "line " << count;
    }
    EXPECT_EQ(count, kids * lines);
}

// Every entry opens with the pid of the process that wrote it, also in a
// child forked after its parent wrote one (the pid is kept between entries).
TEST_F(Audit, EachEntryCarriesItsWritersPidAcrossForks) {
    audit("Report", "parent", nullptr);
    pid_t child = fork();
    if (child == 0) {
        audit("Report", "child", nullptr);
        pid_t grandchild = fork();
        if (grandchild == 0) {
            auditFail("txReport", "grandchild");
            _exit(0);
        }
        waitpid(grandchild, nullptr, 0);
        FILE *f = fopen((dir + "/grandchild").c_str(), "w");
        fprintf(f, "%5.5d", static_cast<int>(grandchild));
        fclose(f);
        _exit(0);
    }
    int st;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    audit("Report", "parent again", nullptr);
    char own[16], kid[16];
    snprintf(own, sizeof own, "%5.5d,", static_cast<int>(getpid()));
    snprintf(kid, sizeof kid, "%5.5d,", static_cast<int>(child));
    std::string grand = readAll(dir + "/grandchild") + ",";
    unlink((dir + "/grandchild").c_str());
    std::istringstream log(readAll(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);  // the failure entry has its message line
    EXPECT_EQ(lines[0].rfind(own, 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(kid, 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind(grand, 0), 0u) << lines[2];
    EXPECT_EQ(lines[4].rfind(own, 0), 0u) << lines[4];
}

// status() puts the effective uid and gid back to the real ones, whichever
// of them differs, except for the actions whose children need them; ids
// that are right already stay as they are.
TEST(StatusIds, TransactionsRunUnderTheRealIds) {
    if (geteuid() != 0) TEST_CANNOT_RUN("needs root");
    struct Case {
        uid_t euid;
        gid_t egid;
        const char *action;
        uid_t wantUid;
        gid_t wantGid;
    } cases[] = {
        {0, 0, "DefectOpen", 4321, 4322},     // both differ
        {4321, 0, "DefectOpen", 4321, 4322},  // the uid is right, the gid not
        {4321, 4322, "DefectOpen", 4321, 4322},
        {0, 0, "FileAdd", 0, 0},  // kept for the children
        {0, 0, "ReleaseExtract", 0, 0},
    };
    for (const Case &c : cases) {
        pid_t child = fork();
        if (child == 0) {
            if (setresgid(4322, c.egid, 0) != 0 || setresuid(4321, c.euid, 0) != 0) _exit(10);
            if (status(c.action, nullptr) != 0) _exit(11);
            uid_t r, e, s;
            gid_t rg, eg, sg;
            getresuid(&r, &e, &s);
            getresgid(&rg, &eg, &sg);
            _exit(e == c.wantUid && eg == c.wantGid && r == 4321 && rg == 4322 ? 0 : 12);
        }
        int st;
        ASSERT_EQ(waitpid(child, &st, 0), child);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
            << c.action << " from euid " << c.euid << " egid " << c.egid << ": " << WEXITSTATUS(st);
    }
}

// In one process the ids are put back by the first action that does not
// need them, whatever came before it, and an action that needs them keeps
// them only until then.
TEST(StatusIds, ASequenceOfActionsPutsTheIdsBackAtTheFirstThatDoesNotNeedThem) {
    if (geteuid() != 0) TEST_CANNOT_RUN("needs root");
    struct Case {
        std::vector<const char *> actions;
        uid_t wantUid;  // the effective uid after the last action
    } cases[] = {
        {{"FileAdd", "ReleaseExtract", "LevelExtract", "FileUndo"}, 0},
        {{"FileAdd", "DefectOpen"}, 4321},
        {{"DefectOpen", "FileAdd"}, 4321},
        {{"ReleaseExtract", "FileUndo", "Report"}, 4321},
        {{"Report", "Report", "Report"}, 4321},
    };
    for (const Case &c : cases) {
        pid_t child = fork();
        if (child == 0) {
            if (setresgid(4322, 0, 0) != 0 || setresuid(4321, 0, 0) != 0) _exit(10);
            for (const char *action : c.actions)
                if (status(action, nullptr) != 0) _exit(11);
            uid_t r, e, s;
            gid_t rg, eg, sg;
            getresuid(&r, &e, &s);
            getresgid(&rg, &eg, &sg);
            _exit(e == c.wantUid && eg == (c.wantUid == 0 ? 0 : 4322) ? 0 : 12);
        }
        int st;
        ASSERT_EQ(waitpid(child, &st, 0), child);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
            << c.actions.front() << " ... " << c.actions.back() << ": " << WEXITSTATUS(st);
    }
}

class Board : public ::testing::Test {
  protected:
    void SetUp() override {
        // The board's key is the uid: each test process takes an IPC
        // namespace of its own (when it may), so that parallel tests do not
        // share one segment.
        if (geteuid() == 0) unshare(CLONE_NEWIPC);
        statusPtr = reinterpret_cast<char *>(-1);
        statusInit(3);
    }
    void TearDown() override {
        if (statusPtr != reinterpret_cast<char *>(-1)) shmdt(statusPtr);
        statusPtr = reinterpret_cast<char *>(-1);
        shmctl(shmid, IPC_RMID, nullptr);
    }
    static int word(const char *at) {
        int v;
        memcpy(&v, at, 4);
        return v;
    }
};

TEST_F(Board, AttachCountAndActivity) {
    ASSERT_EQ(statusAttach(0), 0);
    char *rec = statusPtr + STATUS_RECORD_SIZE;
    EXPECT_EQ(word(statusPtr), 0) << "the board counts the slots that run";
    statusSlotStarted(0);
    EXPECT_EQ(word(statusPtr), 1);
    statusSlotStarted(2);
    statusSlotStarted(1);
    EXPECT_EQ(word(statusPtr), 3);
    EXPECT_STREQ(rec + 4, "01");
    char pid[8];
    snprintf(pid, sizeof pid, "%5.5d", getpid() % 100000);
    EXPECT_STREQ(rec + 7, pid);

    auditInit("realU", "effU", "hostH");
    std::string longArg(300, 'a');
    ASSERT_EQ(status("DefectOpen", "rel1", longArg.c_str(), nullptr), 0);
    EXPECT_EQ(word(rec), 1);
    EXPECT_EQ(word(statusPtr + 4), 1);
    std::string activity = rec + 13;
    std::regex line(R"(\d{2}/\d{2}/\d{3},\d{2}:\d{2}:\d{2},DefectOpen,effU,realU,hostH,rel1,a+)");
    EXPECT_TRUE(std::regex_match(activity, line)) << activity;
    EXPECT_LE(activity.size(), 255u);
    EXPECT_EQ(std::string(gAuditAction), "DefectOpen");
    // The action that the failure line names keeps its first 15 characters,
    // a shorter one whole, and nothing of a longer one before it.
    const char *const labels[][2] = {{"txFixChangeState", "txFixChangeStat"},
                                     {"ReleaseExtract", "ReleaseExtract"},
                                     {"", ""},
                                     {"A", "A"}};
    for (const auto &l : labels) {
        ASSERT_EQ(status(l[0], nullptr), 0);
        EXPECT_EQ(std::string(gAuditAction), l[1]) << l[0];
    }

    statusClear();
    EXPECT_EQ(std::string(rec + 13, 256), std::string(256, ' '));
    EXPECT_EQ(rec + 269 - rec, 269);
    EXPECT_EQ(rec[269], 0);
}

TEST_F(Board, FatalMarkAndHighSlotNumbers) {
    ASSERT_EQ(statusAttach(2), 0);
    EXPECT_EQ(statusFatalError(2, 0), 0);
    EXPECT_EQ(statusFatalError(2, 1), 0);
    EXPECT_EQ(statusFatalError(2, 0), 1);
    EXPECT_EQ(word(statusPtr + 3 * STATUS_RECORD_SIZE), STATUS_FATAL_MARK);
    EXPECT_EQ(statusFatalError(1, 0), 0);
}

TEST_F(Board, SlotNumbersAbove99AndLongPidsStayInTheirFields) {
    statusPtr = reinterpret_cast<char *>(-1);
    statusInit(256);
    ASSERT_EQ(statusAttach(149), 0);  // record 150
    char *rec = statusPtr + 150 * STATUS_RECORD_SIZE;
    EXPECT_STREQ(rec + 4, "##");
    EXPECT_EQ(strlen(rec + 7), 5u) << "the pid field keeps five digits and its terminator";
    const char *pid, *activity;
    statusLine(&pid, &activity);
    EXPECT_EQ(pid, rec + 7);
    EXPECT_EQ(activity, rec + 13);
}

TEST_F(Board, AProcessThatNeverAttachedLeavesABoardInUse) {
    ASSERT_EQ(statusAttach(0), 0);
    pid_t child = fork();
    if (child == 0) {
        statusPtr = reinterpret_cast<char *>(-1);  // like the daemon parent
        statusDetatch();
        _exit(0);
    }
    int st;
    waitpid(child, &st, 0);
    struct shmid_ds ds;
    ASSERT_EQ(shmctl(shmid, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_perm.mode & SHM_DEST, 0) << "still attached here: not removed";
    const char *pid, *activity;
    statusDetatch();
    statusLine(&pid, &activity);
    EXPECT_STREQ(pid, "");
    EXPECT_STREQ(activity, "");
}

TEST_F(Board, BoardIsNotWorldWritable) {
    struct shmid_ds ds;
    ASSERT_EQ(shmctl(shmid, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_perm.mode & 0002, 0);
}

TEST_F(Board, DetachMarksTheRecordLastOneRemoves) {
    ASSERT_EQ(statusAttach(1), 0);
    pid_t child = fork();
    if (child == 0) {
        statusPtr = reinterpret_cast<char *>(-1);
        statusAttach(1);  // the worker of the same slot
        statusDetatch();  // the slot is still attached: mark "--"
        _exit(0);
    }
    int st;
    waitpid(child, &st, 0);
    EXPECT_EQ(std::string(statusPtr + 2 * STATUS_RECORD_SIZE + 4, 2), "--");
    statusDetatch();  // last one: removed
    EXPECT_EQ(statusPtr, reinterpret_cast<char *>(-1));
    struct shmid_ds ds;
    int rc = shmctl(shmid, IPC_STAT, &ds);
    EXPECT_TRUE(rc != 0 || (ds.shm_perm.mode & SHM_DEST)) << "segment must be gone or marked";
}

}  // namespace

// The audit and board lines are built without printf: each piece as the
// printf conversion that the line's format names would write it.
namespace {

// joinArguments over the arguments given, up to a NULL.
std::string joined(const char *first, ...) {
    va_list ap;
    va_start(ap, first);
    std::string text = joinArguments(ap);
    va_end(ap);
    return text;
}

}  // namespace

// The arguments as the audit and board lines show them: joined by commas,
// empty ones before the first non-empty one leaving no trace, client line
// breaks and tabs as blanks, the whole cut at its limit (also where the cut
// falls on a comma or inside an argument).
TEST(LineText, ArgumentsJoinedAsTheLinesShowThem) {
    const std::string big(JOIN_LIMIT - 3, 'x');
    struct Case {
        std::vector<std::string> args;
        std::string want;
    } cases[] = {
        {{}, ""},
        {{"test", "none"}, "test,none"},
        {{"", "", "a", "", "b"}, "a,,b"},
        {{"a", ""}, "a,"},
        {{"l1\nl2", "t\tab\r"}, "l1 l2,t ab "},
        {{big, "yz"}, big + ",yz"},
        {{big, "yzw"}, big + ",yz"},
        {{big + "abc", "more"}, big + "abc"},
        {{big + "abcdef"}, big + "abc"},
        {{big + "ab", "\n"}, big + "ab,"},
    };
    for (const Case &c : cases) {
        const char *a[6] = {};
        for (size_t i = 0; i < c.args.size() && i < 5; i++) a[i] = c.args[i].c_str();
        std::string got = joined(nullptr, a[0], a[1], a[2], a[3], a[4], a[5], static_cast<const char *>(nullptr));
        EXPECT_EQ(got.size(), c.want.size()) << c.args.size() << " arguments";
        EXPECT_TRUE(got == c.want) << (c.want.size() < 80 ? c.want : c.want.substr(c.want.size() - 20));
    }
}

TEST(LineText, PiecesAsTheirPrintfConversions) {
    struct {
        long value;
        int digits;
    } numbers[] = {{0, 2}, {7, 2}, {42, 2}, {100, 2}, {7, 5}, {123456, 5}, {99999, 5}, {2147483647L, 5}, {5, 0}};
    for (const auto &c : numbers) {
        std::string got = "x";
        appendNumber(&got, c.value, c.digits);
        char want[32];
        snprintf(want, sizeof want, "x%0*ld", c.digits, c.value);
        EXPECT_EQ(got, want) << c.value << " in " << c.digits;
    }
    struct {
        const char *text;
        size_t max;
    } cuts[] = {{"", 15}, {"short", 15}, {"exactlyfifteen!", 15}, {"sixteen-letters!", 15}, {nullptr, 15}};
    for (const auto &c : cuts) {
        std::string got;
        appendCut(&got, c.text, c.max);
        char want[64];
        snprintf(want, sizeof want, "%.*s", static_cast<int>(c.max), c.text ? c.text : "");
        EXPECT_EQ(got, want) << (c.text ? c.text : "NULL");
    }
    auto stamp = [](int mon, int mday, int year, int hour, int min, int sec) {
        struct tm tm = {};
        tm.tm_mon = mon, tm.tm_mday = mday, tm.tm_year = year, tm.tm_hour = hour, tm.tm_min = min, tm.tm_sec = sec;
        return tm;
    };
    const struct tm stamps[] = {stamp(0, 2, 96, 3, 0, 0), stamp(11, 31, 100, 23, 59, 60), stamp(5, 9, 126, 0, 5, 9)};
    for (const struct tm &tm : stamps) {
        std::string got;
        appendStamp(&got, tm);
        char want[64];
        snprintf(want, sizeof want, "%02d/%02d/%02d,%02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year, tm.tm_hour,
                 tm.tm_min, tm.tm_sec);
        EXPECT_EQ(got, want);
    }
}

// The stamp of the audit and board lines is converted once per second and
// kept: a call in the same second gets the kept one, any other second (the
// next one, one a minute on, one earlier after the clock was set back, one
// across a switch of daylight saving time either way) its own local time.
TEST(LineText, TheKeptStampIsTheLocalTimeOfItsOwnSecond) {
    const char *saved = getenv("TZ");
    std::string before = saved ? saved : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // a rule of its own: no zone file needed
    tzset();
    auto utc = [](int mon, int mday, int hour, int min, int sec) {
        struct tm tm = {};
        tm.tm_year = 126, tm.tm_mon = mon - 1, tm.tm_mday = mday, tm.tm_hour = hour, tm.tm_min = min, tm.tm_sec = sec;
        return timegm(&tm);
    };
    const time_t spring = utc(3, 29, 0, 59, 59), autumn = utc(10, 25, 0, 59, 59), noon = utc(6, 1, 10, 0, 0);
    struct {
        time_t t;
        const char *text;
        int dst;
    } cases[] = {
        {noon, "06/01/126,12:00:00", 1},
        {noon, "06/01/126,12:00:00", 1},        // the same second: the kept stamp
        {noon + 1, "06/01/126,12:00:01", 1},    // the next second
        {noon + 61, "06/01/126,12:01:01", 1},   // the same seconds' digit a minute on
        {noon - 1, "06/01/126,11:59:59", 1},    // the clock set back
        {spring, "03/29/126,01:59:59", 0},      // the last second of winter time
        {spring + 1, "03/29/126,03:00:00", 1},  // summer time begins
        {spring, "03/29/126,01:59:59", 0},
        {autumn, "10/25/126,02:59:59", 1},      // the last second of summer time
        {autumn + 1, "10/25/126,02:00:00", 0},  // winter time: the hour again
        {autumn + 3601, "10/25/126,03:00:00", 0},
        {utc(12, 31, 22, 59, 59), "12/31/126,23:59:59", 0},
        {utc(12, 31, 23, 0, 0), "01/01/127,00:00:00", 0},  // a new year, local midnight
    };
    for (const auto &c : cases) {
        const LocalStamp &s = localStampAt(c.t);
        EXPECT_EQ(std::string(s.text), c.text) << c.t;
        EXPECT_EQ(s.length, strlen(c.text));
        EXPECT_EQ(s.second, c.t);
        EXPECT_EQ(s.tm.tm_isdst, c.dst) << c.text;
    }
    if (saved) setenv("TZ", before.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}
