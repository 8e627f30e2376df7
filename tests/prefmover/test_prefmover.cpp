// test_prefmover.cpp - the real prefmover against the kit's Xvfb: the old
// resources are loaded into the server with xrdb, HOME is a throw-away
// directory, and the .tavorc that the run leaves is read back line by line.
#include "guikit.h"  // gtest before the X headers
#include "prefsfile.h"
#include "prefmover.h"
#include "faultinject.h"

#include <X11/Xresource.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const usageText = "Usage: prefmover {tavo softtavo}\n                    [-display [Host]{:Number}]\n";
const char *const doneText =
    "Migration of the Tavo application options is complete.\nCopy the new Tavo resource file from "
    "/usr/lib/X11/app-defaults\nor from /usr/fenlo/tavo/samples to your home directory.\n";

// The windows that receive per-window keys, and those that never do.
const char *const migratedWindows[] = {"access", "approval", "approver", "component", "defect",
                                       "feature", "environment", "file", "fix", "host",
                                       "level", "inclusion", "notification", "release", "sizing",
                                       "test", "track", "user", "verification"};
const char *const untouchedWindows[] = {"change", "information", "tavo", "CompTreeView", "LevelTreeView",
                                        "FileTreeView", "report"};

std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// One run of a program: its exit status and both streams.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Runs argv with exactly the environment env, its streams into files of dir;
// with a timeout the program is ended by SIGALRM after that many seconds
// (status -1).
// beforeExec runs in the child with its streams in place (a limit, a
// namespace); it ends the child with _exit(90) when it cannot.
ProgramRun runProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &dir,
                      unsigned timeout = 0, const std::function<void()> &beforeExec = {}) {
    std::string outPath = dir + "/run.out", errPath = dir + "/run.err";
    pid_t pid = fork();
    if (pid == 0) {
        if (timeout) alarm(timeout);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0), dup2(out, 1), dup2(err, 2);
        close(out), close(err), close(null);
        if (beforeExec) beforeExec();
        std::vector<char *> a, e;
        for (const std::string &s : argv) a.push_back(const_cast<char *>(s.c_str()));
        for (const std::string &s : env) e.push_back(const_cast<char *>(s.c_str()));
        a.push_back(nullptr), e.push_back(nullptr);
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    ProgramRun r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = readFile(outPath), r.err = readFile(errPath);
    unlink(outPath.c_str()), unlink(errPath.c_str());
    return r;
}

// A throw-away HOME, the old resources in the kit's server and prefmover.
struct Migration {
    GuiSandbox box;
    std::string display() const { return kitServer->display; }
    std::string tavorcPath() const { return box.home + "/.tavorc"; }

    // Replaces the server's resources with text (xrdb -load); "" or why not.
    std::string load(const std::string &text) {
        if (access("/usr/bin/xrdb", X_OK) != 0) return "xrdb is not installed (package x11-xserver-utils)";
        std::string path = box.root + "/resources";
        std::ofstream(path) << text;
        ProgramRun r = runProgram({"/usr/bin/xrdb", "-nocpp", "-display", display(), "-load", path},
                           {"PATH=/usr/bin:/bin"}, box.root);
        return r.status == 0 ? "" : "xrdb failed: " + r.err;
    }
    // Runs prefmover with the arguments; HOME is the sandbox's unless home
    // says otherwise, DISPLAY the kit's unless withDisplay is false.
    ProgramRun run(std::vector<std::string> args, bool withDisplay = true, const char *home = nullptr,
                   const std::function<void()> &beforeExec = {}) {
        args.insert(args.begin(), PREFMOVER_BIN);
        std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
        env.push_back("HOME=" + (home ? std::string(home) : box.home));
        if (withDisplay) env.push_back("DISPLAY=" + display());
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return runProgram(args, env, box.root, timeout, beforeExec);
    }
    unsigned timeout = 0;  // seconds a run may take, 0 for no limit
    std::vector<std::string> extraEnv;  // more entries of every run's environment
};

#define NEED_XRDB(m, text)                                      \
    do {                                                        \
        NEED_XVFB();                                            \
        std::string why = (m).load(text);                       \
        if (!why.empty()) TEST_CANNOT_RUN(why);                 \
    } while (0)

TEST(PrefMover, NoOldResourcesGiveTheDefaults) {
    Migration m;
    NEED_XRDB(m, "");
    ProgramRun r = m.run({"tavo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, doneText);
    EXPECT_EQ(r.err, "");
    auto e = prefEntries(readFile(m.tavorcPath()));
    const std::pair<const char *, const char *> globals[] = {
        {"family", ""}, {"userID", ""}, {"directory", ""}, {"printCommand", "lpr"},
        {"compareCommand", "diff"}, {"logFileName", "tavo.log"},
    };
    for (auto &[key, value] : globals) EXPECT_EQ(prefValue(e, key), value) << key;
    for (const char *w : migratedWindows) {
        EXPECT_EQ(prefValue(e, std::string(w) + ".autoRefresh"), "False") << w;
        EXPECT_EQ(prefValue(e, std::string(w) + ".confirmation"), "False") << w;
        EXPECT_EQ(prefValue(e, std::string(w) + "_query"), "") << w;
    }
    // Task 1 is the separator, tasks 2 to 100 the empty reports.
    for (int n = 1; n <= 100; n++) {
        std::string k = "task" + std::to_string(n);
        EXPECT_EQ(prefValue(e, k + "_description"), "") << n;
        EXPECT_EQ(prefValue(e, k + "_window"), "information") << n;
        EXPECT_EQ(prefValue(e, k + "_query"), "") << n;
        for (const char *p : {"directory_prefix", "release", "component"})
            EXPECT_EQ(prefValue(e, p + std::to_string(n)), "") << p << n;
    }
    // 6 globals, 3 x 19 window keys, 300 task and 300 mapping keys; nothing else.
    EXPECT_EQ(e.size(), 6u + 57u + 600u);
}

TEST(PrefMover, OldResourcesBecomeTheirKeys) {
    Migration m;
    NEED_XRDB(m, "tavo*family:   fam  second\n"
                 "tavo*userID:   abcdefghijklmnopqrstuvwxyz more\n"
                 "tavo*printCommand: lpr -P laser -h\n"
                 "tavo*directoryPrefix:  /work/src  other\n"
                 "tavo*compareCommand: diff -b -w\n"
                 "tavo*logFileName: my log file\n"
                 "tavo*verboseMode: True\n"
                 "tavo*autoRefresh: False\n"
                 "tavo*validateFamily: False\n"
                 "tavo*defaultRelease: rel9\n"
                 "tavo*defaultComponent:   comp  extra\n"
                 "tavo*task1_description: Open defects\n"
                 "tavo*task1_window: defect\n"
                 "tavo*task1_query: state = 'open'\n"
                 "tavo*task2_description: Run it\n"
                 "tavo*directory_prefix5:  /home/u/src  x\n"
                 "tavo*release5: rel2 y\n"
                 "tavo*report1_description: First report\n"
                 "tavo*report1_command: Report -view x\n"
                 "tavo*report2_description: Second report\n"
                 "tavo*defect_query: name like '1%'\n"
                 "tavo*inclusion_query: levelName = 'l1'\n"
                 "tavo*level_query: releaseName = 'r'\n"
                 "tavo*report_query: never migrated\n"
                 "tavo*change_query: nor this\n");
    ProgramRun r = m.run({"tavo"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto e = prefEntries(readFile(m.tavorcPath()));
    const std::pair<const char *, const char *> expected[] = {
        {"family", "fam"},
        {"userID", "abcdefghijklmnop"},
        {"printCommand", "lpr -P laser -h"},
        {"directory", "/work/src"},
        {"compareCommand", "diff -b -w"},
        {"logFileName", "my log file"},
        {"task1_description", "Open defects"},
        {"task1_window", "defect"},
        {"task1_query", "state = 'open'"},
        {"task2_description", "Run it"},
        {"task2_window", ""},
        {"task3_window", "information"},  // the separator behind the last task
        {"task3_description", ""},
        {"task4_description", "First report"},
        {"task4_query", "Report -view x"},
        {"task4_window", "information"},
        {"task5_description", "Second report"},
        {"task5_query", ""},
        {"directory_prefix5", "/home/u/src"},
        {"release5", "rel2"},
        {"component5", "comp"},
        {"component1", "comp"},
        {"component100", "comp"},
        {"release1", ""},
        {"defect_query", "name like '1%'"},
        {"inclusion_query", "levelName = 'l1'"},
        {"level_query", "releaseName = 'r'"},
        {"track_query", ""},
    };
    for (auto &[key, value] : expected) EXPECT_EQ(prefValue(e, key), value) << key;
    // verboseMode becomes autoRefresh, the old autoRefresh confirmation.
    for (const char *w : migratedWindows) {
        EXPECT_EQ(prefValue(e, std::string(w) + ".autoRefresh"), "True") << w;
        EXPECT_EQ(prefValue(e, std::string(w) + ".confirmation"), "False") << w;
    }
    for (const char *w : untouchedWindows)
        for (const char *k : {".autoRefresh", ".confirmation", "_query"})
            EXPECT_EQ(prefValue(e, std::string(w) + k), "(absent)") << w << k;
    for (const char *k : {"validateFamily", "defaultRelease", "defaultComponent", "verboseMode", "autoRefresh"})
        EXPECT_EQ(prefValue(e, k), "(absent)") << k;
}

// Where the separator and the old reports land behind the old tasks.
struct TaskCase {
    const char *what;
    std::string resources;
    int separator;  // task number of the separator, 0: none
    int lastReport; // the number of the last report that became a task, 0: none
};

std::string reports(int count) {
    std::string r;
    for (int i = 1; i <= count; i++) r += "tavo*report" + std::to_string(i) + "_description: rep" + std::to_string(i) + "\n";
    return r;
}

TEST(PrefMover, ReportsFollowTheLastTaskWhileSlotsRemain) {
    const TaskCase cases[] = {
        {"tasks 1 to 3", "tavo*task1_description: a\ntavo*task2_description: b\ntavo*task3_description: c\n" + reports(100),
         4, 96},
        {"a gap before task 7", "tavo*task7_description: g\n" + reports(100), 8, 92},
        {"task 99 last", "tavo*task99_description: z\n" + reports(3), 100, 0},
        {"all 100 tasks (by class)", "tavo*Task: every\n" + reports(100), 0, 0},
    };
    for (const TaskCase &c : cases) {
        Migration m;
        NEED_XRDB(m, c.resources);
        ProgramRun r = m.run({"tavo"});
        ASSERT_EQ(r.status, 0) << c.what << r.err;
        auto e = prefEntries(readFile(m.tavorcPath()));
        std::string text = readFile(m.tavorcPath());
        if (c.separator) {
            std::string k = "task" + std::to_string(c.separator);
            EXPECT_EQ(prefValue(e, k + "_description"), "") << c.what;
            EXPECT_EQ(prefValue(e, k + "_window"), "information") << c.what;
        }
        for (int i = 1; i <= c.lastReport; i++) {
            std::string k = "task" + std::to_string(c.separator + i);
            EXPECT_EQ(prefValue(e, k + "_description"), "rep" + std::to_string(i)) << c.what << " " << k;
            EXPECT_EQ(prefValue(e, k + "_window"), "information") << c.what << " " << k;
        }
        EXPECT_EQ(text.find("rep" + std::to_string(c.lastReport + 1) + "\n"), std::string::npos)
            << c.what << ": a report past the last slot was kept";
        if (!c.separator) {
            EXPECT_EQ(prefValue(e, "task100_description"), "every") << c.what;
        }
    }
}

TEST(PrefMover, TheApplicationNameChoosesTheResources) {
    const struct {
        const char *arg, *resources, *family;
    } cases[] = {
        {"tavo", "tavo*family: byname\nsofttavo*family: other\n", "byname"},
        {"tavo", "Tavo*family: byclass\n", "byclass"},
        {"softtavo", "tavo*family: other\nsofttavo*family: soft\n", "soft"},
        {"softtavo", "Softtavo*family: softclass\nTavo*family: other\n", "softclass"},
        {"softtavo", "Tavo*family: notmine\n", ""},
    };
    for (const auto &c : cases) {
        Migration m;
        NEED_XRDB(m, c.resources);
        ProgramRun r = m.run({c.arg});
        ASSERT_EQ(r.status, 0) << c.arg << r.err;
        EXPECT_EQ(prefValue(prefEntries(readFile(m.tavorcPath())), "family"), c.family) << c.arg << ": " << c.resources;
    }
}

TEST(PrefMover, AnExistingFileKeepsItsOtherEntriesAndIsReplacedWhole) {
    Migration m;
    NEED_XRDB(m, "tavo*family: newfam\ntavo*task1_description: migrated\n");
    const std::string before = "*family:\toldfam\n*unknownKey:\tkept\n*treeLayout:\t1\n*task1_description:\told\n"
                               "*change.autoRefresh:\tTrue\n*FileTreeView.saveFileName:\tsaved\n";
    m.box.tavorc(before);
    std::string old = m.box.root + "/old-link";
    ASSERT_EQ(link(m.tavorcPath().c_str(), old.c_str()), 0);
    ProgramRun r = m.run({"tavo"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto e = prefEntries(readFile(m.tavorcPath()));
    EXPECT_EQ(prefValue(e, "family"), "newfam");
    EXPECT_EQ(prefValue(e, "task1_description"), "migrated");
    EXPECT_EQ(prefValue(e, "unknownKey"), "kept");
    EXPECT_EQ(prefValue(e, "treeLayout"), "1");
    EXPECT_EQ(prefValue(e, "change.autoRefresh"), "True");
    EXPECT_EQ(prefValue(e, "FileTreeView.saveFileName"), "saved");
    EXPECT_EQ(readFile(old), before) << "the old file was written over in place, not replaced by a rename";
    int files = 0;
    for (auto &entry : fs::directory_iterator(m.box.home)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1) << "a temporary file was left in the home directory";
}

TEST(PrefMover, BadCommandLinesAndNoDisplayChangeNothing) {
    const struct {
        std::vector<std::string> args;
        bool withDisplay;
    } cases[] = {
        {{}, true},
        {{"tavoo"}, true},
        {{"Tavo"}, true},
        {{"-display", "x"}, true},
        {{"tavo"}, false},
        {{"softtavo", "-display", ":31999"}, true},
    };
    for (bool existing : {false, true}) {
        for (const auto &c : cases) {
            Migration m;
            NEED_XRDB(m, "tavo*family: fam\n");
            std::string what = (existing ? "with a .tavorc:" : "without a .tavorc:");
            for (const std::string &a : c.args) what += " " + a;
            if (existing) m.box.tavorc("*family:\tkeep\n");
            struct stat before {};
            stat(m.tavorcPath().c_str(), &before);
            ProgramRun r = m.run(c.args, c.withDisplay);
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.err, usageText) << what;
            EXPECT_EQ(r.out, "") << what;
            struct stat after {};
            if (existing) {
                ASSERT_EQ(stat(m.tavorcPath().c_str(), &after), 0) << what;
                EXPECT_EQ(after.st_ino, before.st_ino) << what << ": the file was replaced";
                EXPECT_EQ(m.box.readTavorc(), "*family:\tkeep\n") << what;
            } else {
                EXPECT_NE(stat(m.tavorcPath().c_str(), &after), 0) << what << ": a file was written";
            }
        }
    }
}

TEST(PrefMover, TheDisplayOptionNamesTheServer) {
    Migration m;
    NEED_XRDB(m, "tavo*userID: viaoption\n");
    ProgramRun r = m.run({"tavo", "-display", m.display()}, false);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, doneText);
    EXPECT_EQ(prefValue(prefEntries(readFile(m.tavorcPath())), "userID"), "viaoption");
}

TEST(PrefMover, AFileThatCannotBeWrittenIsReportedAndNothingIsWritten) {
    Migration m;
    NEED_XRDB(m, "tavo*family: fam\n");
    // A home directory that does not exist.
    std::string missing = m.box.root + "/nohome";
    ProgramRun r = m.run({"tavo"}, true, missing.c_str());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("2059-109 The preference file " + missing + "/.tavorc cannot be written"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(missing));
    // A HOME longer than 1024 characters: never cut to another directory.
    std::string deep = m.box.home;
    while (deep.size() <= 1100) deep += "/" + std::string(200 - 1, 'd');
    fs::create_directories(deep);
    r = m.run({"tavo"}, true, deep.c_str());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("2059-109"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(deep + "/.tavorc"));
    for (auto &entry : fs::recursive_directory_iterator(m.box.home))
        EXPECT_TRUE(entry.is_directory()) << entry.path() << " was written";
}

TEST(PrefMover, ANearlyFullFileSystemLeavesTheFileWhole) {
    Migration m;
    NEED_XRDB(m, "tavo*family: fam\n");
    inChild([&] {
        // The home on a small file system of its own, in a mount namespace
        // of this process only.
        ASSERT_EQ(unshare(CLONE_NEWNS), 0) << strerror(errno);
        ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        ASSERT_EQ(mount("tmpfs", m.box.home.c_str(), "tmpfs", 0, "size=256k,mode=0700"), 0) << strerror(errno);
        std::string before;
        for (int i = 0; i < 400; i++) before += "*entry" + std::to_string(i) + ":\tvalue number " + std::to_string(i) + "\n";
        m.box.tavorc(before);
        // Fill the file system, then leave room for a part of the new file.
        std::string filler = m.box.home + "/filler";
        int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        off_t size = lseek(fd, 0, SEEK_END);
        ASSERT_EQ(ftruncate(fd, size - 8192), 0);
        close(fd);
        ProgramRun r = m.run({"tavo"});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.err.find("2059-109 The preference file " + m.tavorcPath() + " cannot be written"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "") << "the migration said it was complete";
        EXPECT_EQ(m.box.readTavorc(), before) << "entries were lost";
        int files = 0;
        for (auto &entry : fs::directory_iterator(m.box.home)) files += entry.is_regular_file();
        EXPECT_EQ(files, 2) << "a new file was left in the home directory";
        umount2(m.box.home.c_str(), MNT_DETACH);
    });
}

TEST(PrefMover, ANulByteInTheFileLosesNoLaterEntry) {
    Migration m;
    NEED_XRDB(m, "tavo*family: newfam\n");
    m.box.tavorc(std::string("*first:\tone\n*odd:\tx\0y\n*unknownKey:\tkept\n*treeLayout:\t1\n", 55));
    ProgramRun r = m.run({"tavo"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = readFile(m.tavorcPath());
    EXPECT_EQ(text.find('\0'), std::string::npos);
    auto e = prefEntries(text);
    EXPECT_EQ(prefValue(e, "family"), "newfam");
    EXPECT_EQ(prefValue(e, "first"), "one");
    EXPECT_EQ(prefValue(e, "odd"), "xy");
    EXPECT_EQ(prefValue(e, "unknownKey"), "kept");
    EXPECT_EQ(prefValue(e, "treeLayout"), "1");
}

TEST(PrefMover, APreferenceFileThatIsNoRegularFileIsNamedAndLeftAlone) {
    // A FIFO would block a reader for good (hence the time limit), and a
    // directory cannot be read as a file; neither is replaced.
    Migration m;
    NEED_XRDB(m, "tavo*family: newfam\n");
    m.timeout = 10;
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a directory");
        ASSERT_EQ(fifo ? mkfifo(m.tavorcPath().c_str(), 0600) : mkdir(m.tavorcPath().c_str(), 0700), 0);
        ProgramRun r = m.run({"tavo"});
        EXPECT_EQ(r.status, 1) << "ended by a signal (-1) when it hung: " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("2059-109 The preference file " + m.tavorcPath() + " cannot be written: not a regular file."),
                  std::string::npos)
            << r.err;
        struct stat st {};
        ASSERT_EQ(lstat(m.tavorcPath().c_str(), &st), 0);
        EXPECT_EQ(fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode), true) << "replaced";
        int entries = 0;
        for (auto &entry : fs::directory_iterator(m.box.home)) entries += entry.path() != m.tavorcPath();
        EXPECT_EQ(entries, 0) << "a new file was left in the home directory";
        fifo ? unlink(m.tavorcPath().c_str()) : rmdir(m.tavorcPath().c_str());
    }
}

TEST(PrefMover, ASymbolicLinkIsWrittenThroughToItsTarget) {
    Migration m;
    NEED_XRDB(m, "tavo*family: newfam\n");
    std::string dir = m.box.root + "/dotfiles", target = dir + "/tavorc";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::ofstream(target) << "*unknownKey:\tkept\n";
    ASSERT_EQ(symlink("../dotfiles/tavorc", m.tavorcPath().c_str()), 0);
    ProgramRun r = m.run({"tavo"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(lstat(m.tavorcPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    auto e = prefEntries(readFile(target));
    EXPECT_EQ(prefValue(e, "family"), "newfam");
    EXPECT_EQ(prefValue(e, "unknownKey"), "kept");
    int files = 0;
    for (auto &entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1) << "a new file was left beside the target";
}

// A .tavorc of another user than the effective one, or the file that its
// link names, is refused with its owner, and left as it was.
TEST(PrefMover, AFileOfAnotherUserIsRefusedAndLeftAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    Migration m;
    NEED_XRDB(m, "tavo*family: newfam\n");
    std::string dir = m.box.root + "/theirs", target = dir + "/tavorc";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    struct passwd *pw = getpwuid(65534);
    std::string owner = pw ? pw->pw_name : "65534";
    for (bool viaLink : {true, false}) {
        SCOPED_TRACE(viaLink ? "a link" : "the file itself");
        std::string file = viaLink ? target : m.tavorcPath();
        std::ofstream(file) << "*family:\ttheirs\n";
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        if (viaLink) {
            ASSERT_EQ(symlink(target.c_str(), m.tavorcPath().c_str()), 0);
        }
        ProgramRun r = m.run({"tavo"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "0011-225 The preference file " + m.tavorcPath() + " belongs to " + owner +
                             ", not to the user\n         who runs the migration, and is not written.  It is left as "
                             "it\n         was; no option was migrated.\n");
        EXPECT_EQ(readFile(file), "*family:\ttheirs\n");
        unlink(m.tavorcPath().c_str());
    }
}

// The completion message is the run's answer: an output that cannot take
// it (a full device, a closed descriptor) ends the run with status 1 and
// says so on standard error; the file is the new one.
TEST(PrefMover, ACompletionMessageThatCannotBeWrittenFailsTheRun) {
    Migration m;
    NEED_XRDB(m, "tavo*family: newfam\n");
    const struct {
        const char *what;
        std::function<void()> output;
        int err;
    } outputs[] = {
        {"/dev/full", [] { int fd = open("/dev/full", O_WRONLY); if (fd < 0 || dup2(fd, 1) < 0) _exit(90); }, ENOSPC},
        {"closed", [] { close(1); }, EBADF},
    };
    for (const auto &o : outputs) {
        SCOPED_TRACE(o.what);
        unlink(m.tavorcPath().c_str());
        ProgramRun r = m.run({"tavo"}, true, nullptr, o.output);
        ASSERT_NE(r.status, 90);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "0011-226 The preference file " + m.tavorcPath() + " was written, but the message\n" +
                             "         that says so could not be: " + strerror(o.err) + ".\n");
        EXPECT_EQ(prefXrmValue(readFile(m.tavorcPath()), "family"), "newfam");
    }
}

// A .tavorc of 400 entries and the values that its syntax escapes.
std::string oldEntries() {
    std::string text;
    for (int i = 0; i < 400; i++) text += "*entry" + std::to_string(i) + ":\tvalue number " + std::to_string(i) + "\n";
    XrmInitialize();
    XrmDatabase db = nullptr;
    for (const auto &[key, value] : hostileValues()) XrmPutStringResource(&db, ("*" + key).c_str(), value.c_str());
    char path[] = "/tmp/hostileXXXXXX";
    int fd = mkstemp(path);
    close(fd);
    XrmPutFileDatabase(db, path);
    XrmDestroyDatabase(db);
    text += readFile(path);
    unlink(path);
    return text;
}

// After a run over the file before: status 0 only with every old entry
// kept whole and the migrated family in; any other status with the old
// file as it was, said on standard error and nothing on standard output.
void expectOldOrNew(const Migration &m, const ProgramRun &r, const std::string &before, const std::string &what) {
    std::string after = readFile(m.tavorcPath());
    if (r.status == 0) {
        EXPECT_EQ(r.out, doneText) << what;
        for (int i = 0; i < 400; i += 57)
            EXPECT_EQ(prefXrmValue(after, "entry" + std::to_string(i)), "value number " + std::to_string(i)) << what;
        EXPECT_EQ(prefXrmValue(after, "entry399"), "value number 399") << what;
        for (const auto &[key, value] : hostileValues()) EXPECT_EQ(prefXrmValue(after, key), value) << what << ": " << key;
        EXPECT_EQ(prefXrmValue(after, "family"), "newfam") << what;
    } else {
        EXPECT_EQ(r.status, 1) << what << ": ended by a signal (-1)? " << r.err;
        EXPECT_EQ(after, before) << what << ": the old file is not as it was";
        EXPECT_EQ(r.out, "") << what << ": said it was complete";
        EXPECT_NE(r.err.find("2059-109 The preference file " + m.tavorcPath() + " cannot be written"), std::string::npos)
            << what << ": " << r.err;
    }
    for (auto &entry : fs::directory_iterator(m.box.home))
        EXPECT_EQ(entry.path(), m.tavorcPath()) << what << ": left behind";
}

TEST(PrefMover, NoProcMountKeepsEveryEntry) {
    // The text of the file is made without the process's file-descriptor
    // directory: a run in a mount namespace without /proc migrates whole.
    Migration m;
    NEED_XRDB(m, "tavo*family: newfam\n");
    const std::string before = oldEntries();
    m.box.tavorc(before);
    ProgramRun r = m.run({"tavo"}, true, nullptr, [] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(90);
        if (umount2("/proc", MNT_DETACH) != 0 || access("/proc/self", F_OK) == 0) _exit(90);
    });
    if (r.status == 90) TEST_CANNOT_RUN("no private mount namespace without /proc");
    EXPECT_EQ(r.status, 0) << r.err;
    expectOldOrNew(m, r, before, "without /proc");
}

TEST(PrefMover, FewFileDescriptorsLeaveTheOldFileOrTheNewOneWhole) {
    Migration m;
    NEED_XRDB(m, "tavo*family: newfam\n");
    const std::string before = oldEntries();
    for (rlim_t limit = 5; limit <= 10; limit++) {
        m.box.tavorc(before);
        ProgramRun r = m.run({"tavo"}, true, nullptr, [limit] {
            struct rlimit rl = {limit, limit};
            if (setrlimit(RLIMIT_NOFILE, &rl) != 0) _exit(90);
        });
        ASSERT_NE(r.status, 90);
        // Past the display's connection, the file and the directory the
        // replacement makes its temporary in, the run completes.
        if (limit >= 7) EXPECT_EQ(r.status, 0) << "--nofile=" << limit << ": " << r.err;
        expectOldOrNew(m, r, before, "--nofile=" + std::to_string(limit));
    }
}

TEST(PrefMover, AHugeSparseFileIsRefusedAndLeftAlone) {
    // A crash-damaged file of NUL bytes: refused by its size, never read
    // into memory (the run has less address space than the file's size).
    Migration m;
    NEED_XRDB(m, "tavo*family: newfam\n");
    for (off_t size : {off_t(3) << 30, off_t(PREFS_FILE_LIMIT) + 1}) {
        std::string what = std::to_string(size) + " bytes";
        int fd = open(m.tavorcPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
        struct stat st0 {};
        ASSERT_EQ(stat(m.tavorcPath().c_str(), &st0), 0);
        ProgramRun r = m.run({"tavo"}, true, nullptr, [] {
            struct rlimit rl = {rlim_t(2) << 30, rlim_t(2) << 30};
            if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(90);
        });
        EXPECT_EQ(r.status, 1) << what << ": ended by a signal (-1)? " << r.err;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err, "0011-223 The preference file " + m.tavorcPath() + " is larger than " +
                             std::to_string(PREFS_FILE_LIMIT) +
                             " bytes, more\n         than any preference file holds.  It is left as it was; no "
                             "option\n         was migrated.  Remove it and run the migration again.\n")
            << what;
        struct stat st1 {};
        ASSERT_EQ(stat(m.tavorcPath().c_str(), &st1), 0);
        EXPECT_EQ(st1.st_ino, st0.st_ino) << what << ": replaced";
        EXPECT_EQ(st1.st_size, st0.st_size) << what << ": changed";
        EXPECT_EQ(st1.st_blocks, st0.st_blocks) << what << ": written";
    }
}

TEST(PrefMover, EveryFailingOrKilledStepLeavesTheOldFileOrTheNewOneWhole) {
    // The fault injector counts every call of the run that changes the
    // disk; each one in turn fails, or the run is killed just before or
    // just after it.
    Migration m;
    NEED_XRDB(m, "tavo*family: newfam\n");
    const std::string before = oldEntries();
    std::string control = m.box.root + "/fault";
    ASSERT_EQ(faultControlMake(control, 0, 0), 0);
    m.extraEnv = faultEnvironment(control);
    m.box.tavorc(before);
    ASSERT_EQ(faultArm(control, {FK_ALL, 0, FA_COUNT}), 0);
    ProgramRun r = m.run({"tavo"});
    ASSERT_EQ(r.status, 0) << r.err;
    long long points = faultRead(control).total;
    ASSERT_GE(points, 4) << faultLog(control, 1, points);
    // The kind of every point, to hold each armed run to the point it is
    // meant to hit.
    std::vector<int> kinds;
    {
        std::istringstream log(faultLog(control, 1, points));
        for (std::string line; std::getline(log, line);) {
            std::istringstream words(line);
            long long n;
            std::string kind;
            words >> n >> kind;
            int k = 0;
            for (int bit = 1; bit <= FK_ALL; bit <<= 1)
                if (kind == faultKindName(bit)) k = bit;
            kinds.push_back(k);
        }
    }
    ASSERT_EQ(static_cast<long long>(kinds.size()), points);
    // What a run left in the home but the file: a killed run may leave its
    // temporary, which is removed before the next run so that the points
    // of every run line up with those counted.
    auto leftovers = [&] {
        std::vector<std::string> names;
        for (auto &entry : fs::directory_iterator(m.box.home))
            if (entry.path() != m.tavorcPath()) names.push_back(entry.path().filename().string());
        return names;
    };
    for (long long n = 1; n <= points; n++) {
        for (FaultAction action : {FA_FAIL, FA_KILL_BEFORE, FA_KILL_AFTER}) {
            m.box.tavorc(before);
            ASSERT_EQ(faultArm(control, {FK_ALL, n, action, ENOSPC}), 0);
            r = m.run({"tavo"});
            FaultShot shot = faultRead(control);
            std::string what = "point " + std::to_string(n) + " (" + faultKindName(shot.kind) + " " + shot.what +
                               ") action " + std::to_string(action);
            ASSERT_TRUE(shot.fired) << what;
            EXPECT_EQ(shot.kind, kinds[n - 1]) << what << ": not the point counted";
            std::string after = readFile(m.tavorcPath());
            bool isOld = after == before;
            bool isNew = prefXrmValue(after, "family") == "newfam" &&
                         prefXrmValue(after, "entry399") == "value number 399" &&
                         prefXrmValue(after, "backslashes") == hostileValues()[2].second;
            EXPECT_TRUE(isOld || isNew) << what << ": " << after.size() << " bytes";
            if (r.status == 0) EXPECT_TRUE(isNew) << what << ": said complete with the old file";
            if (action == FA_FAIL) {
                EXPECT_TRUE(r.status == 0 || r.status == 1) << what << ": " << r.err;
                // Status 1 is the old file, said as not written; or, when
                // only the completion message failed (at its write, or at
                // the close of standard output at the end), the new file,
                // said so.
                bool messageFailed = r.err.find("0011-226 The preference file") == 0 ||
                                     r.err.find("0011-294 The output could not be written whole") == 0;
                if (r.status == 1 && messageFailed) {
                    EXPECT_TRUE(isNew) << what << ": said written with the old file";
                } else if (r.status == 1) {
                    EXPECT_TRUE(isOld) << what << ": status 1 with the new file";
                    EXPECT_EQ(r.out, "") << what;
                    EXPECT_NE(r.err.find("2059-109 The preference file " + m.tavorcPath() + " cannot be written"),
                              std::string::npos)
                        << what << ": " << r.err;
                }
                for (auto &entry : fs::directory_iterator(m.box.home))
                    EXPECT_EQ(entry.path(), m.tavorcPath()) << what << ": left behind";
            } else {
                EXPECT_EQ(r.status, -1) << what << ": not killed";
                for (const std::string &name : leftovers()) {
                    // Only the killed run's temporary: ".<name>.XXXXXX.tmp".
                    bool temporary = name.size() == std::string("..tavorc.XXXXXX.tmp").size() &&
                                     name.rfind("..tavorc.", 0) == 0 && name.substr(name.size() - 4) == ".tmp";
                    EXPECT_TRUE(temporary) << what << ": left behind " << name;
                    unlink((m.box.home + "/" + name).c_str());
                }
            }
        }
    }
    // A temporary that a killed run left goes with the next run.
    long long renameAt = std::find(kinds.begin(), kinds.end(), FK_RENAME) - kinds.begin() + 1;
    ASSERT_LE(renameAt, points);
    m.box.tavorc(before);
    ASSERT_EQ(faultArm(control, {FK_ALL, renameAt, FA_KILL_BEFORE, ENOSPC}), 0);
    EXPECT_EQ(m.run({"tavo"}).status, -1);
    EXPECT_EQ(leftovers().size(), 1u);
    faultDisarm(control);
    r = m.run({"tavo"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (auto &entry : fs::directory_iterator(m.box.home)) EXPECT_EQ(entry.path(), m.tavorcPath()) << "left behind";
}

TEST(PrefMover, FirstWordsAndCharacterLimits) {
    inChild([] {
        if (!setlocale(LC_ALL, "C.UTF-8")) TEST_CANNOT_RUN("no C.UTF-8 locale");
        std::string e64, e70;
        for (int i = 0; i < 64; i++) e64 += "\xc3\xa9";  // U+00E9, two bytes
        e70 = e64 + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
        const struct {
            std::string text;
            bool firstWord;
            int chars;
            std::string expected;
        } cases[] = {
            {"  fam  second", true, 64, "fam"},
            {"", true, 64, ""},
            {"   ", true, 64, ""},
            {"lpr -P laser", false, 196, "lpr -P laser"},
            {e70, true, 64, e64},                                  // counted in characters, not bytes
            {"ab\xc3\xa9" "cd", false, 3, "ab\xc3\xa9"},         // never half a character
            {"a\xff" "bcd", false, 3, "a\xff" "b"},                    // a stray byte counts as one
            {"abcdefghijklmnopqrstuvwxyz", true, 16, "abcdefghijklmnop"},
            {"whole value kept", false, 0, "whole value kept"},
        };
        for (const auto &c : cases) EXPECT_EQ(migText(c.text.c_str(), c.firstWord, c.chars), c.expected) << c.text;
        EXPECT_EQ(migText(nullptr, true, 64), "");
    });
}

}  // namespace

// The build tree's path as it is: prefmover runs as this test's own user,
// which reaches the injector's library where it was built.
std::string reachable(const std::string &) { return ""; }

// The entries of a preference file as its writer puts them: "*key:\tvalue".
std::map<std::string, std::string> prefEntries(const std::string &text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        size_t colon = line.find(":\t");
        if (line.empty() || line[0] != '*' || colon == std::string::npos) {
            ADD_FAILURE() << "not a preference line: " << line;
            continue;
        }
        out[line.substr(1, colon - 1)] = line.substr(colon + 2);
    }
    return out;
}

// The value of key, or "(absent)".
std::string prefValue(const std::map<std::string, std::string> &e, const std::string &key) {
    auto it = e.find(key);
    return it == e.end() ? "(absent)" : it->second;
}

