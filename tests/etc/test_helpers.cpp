// Login lookup, strings, environment settings, paths, file-system wrappers,
// free space and checksums.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "etc.h"
#include "msg.h"
#include "needs.h"
#include "testerror.h"

namespace {

// Directory of the cssc programs. SccsChecksum runs admin from here and hands the same directory
// to the library through TAVO_VCBIN.
const char *const kCsscBin = "/usr/lib/x86_64-linux-gnu/cssc";

// A scratch directory removed with everything in it.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        // mkdtemp() writes the generated name over the X's, so the template has to be a writable
        // array and not a string literal.
        char t[] = "/tmp/etctestXXXXXX";
        path = mkdtemp(t);
    }
    ~ScratchDir() {
        std::string cmd = "rm -rf '" + path + "'";
        (void)!system(cmd.c_str());
    }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// Takes over a malloc'ed string: copies it, then frees it, so a table loop can compare results
// without leaking. A null pointer becomes the text "(null)", which lets the tables below tell "no
// string" from an empty one.
std::string own(char *p) {
    std::string s = p ? p : "(null)";
    free(p);
    return s;
}

// The login and the home are exactly those of the real user's entry in the
// user database.
TEST(Login, NameAndHomeAreTheRealUsersAccount) {
    EXPECT_EQ(passwdInit(), 0);
    struct passwd *entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // getpwuid() returns static storage that a later lookup may overwrite, so both fields are
    // copied before the functions under test are called.
    std::string name = entry->pw_name, home = entry->pw_dir;
    EXPECT_STREQ(passwdName(), name.c_str());
    EXPECT_STREQ(passwdHome(), home.c_str());
    if (getuid() == 0) EXPECT_STREQ(passwdName(), "root");
}

TEST(Login, UidWithoutPasswdEntryEndsWithMessage1146) {
    if (getuid() != 0) TEST_CANNOT_RUN("needs root to take a uid without an entry");
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no login cached yet
    // The statement runs in a child, so giving up root does not affect the later tests. Status 9
    // (setuid failed) and status 0 (passwdInit returned) both differ from the expected 1, so
    // either one fails the test.
    EXPECT_EXIT(
        {
            if (setuid(61234) != 0) _exit(9);
            passwdInit();
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "0010-802 The getpwuid\\(\\) operating system");
}

TEST(Strings, ItoaCoversSignsAndLimits) {
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int, and the
    // minus sign is applied only after the literal has its type.
    const struct { int n; const char *text; } cases[] = {
        {0, "0"}, {7, "7"}, {-45, "-45"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const auto &c : cases) EXPECT_STREQ(itoa(c.n), c.text);
}

TEST(Strings, TokenCleanAndLower) {
    char buf[64] = "";
    // The separator goes in only when the buffer already holds text: "" plus x gives "x", then "x"
    // plus y gives "x,y". The buffer must therefore start as an empty string.
    tavo_token(buf, "x", ",");
    EXPECT_STREQ(buf, "x");
    tavo_token(buf, "y", ",");
    EXPECT_STREQ(buf, "x,y");

    char text[] = "a\tb\nc";
    EXPECT_STREQ(cleanText(text), "a b c");

    char upper[] = "ABCDEF";
    // The size counts the terminating zero: 4 leaves room for three letters, so "ABCDEF" becomes
    // "abc" and the rest is cut off.
    changeLower(upper, 4);
    EXPECT_STREQ(upper, "abc");
    char shortText[] = "AB";
    // A size beyond the text must stop at its end; the array holds only three bytes although 10 is
    // passed.
    changeLower(shortText, 10);
    EXPECT_STREQ(shortText, "ab");
}

TEST(Env, BlankValuesCountAsUnset) {
    // Blanks and tabs are trimmed at both ends, those inside stay: "  yes\t" gives "yes", but "a
    // b" is unchanged. A value with nothing left counts as unset.
    const struct { const char *value; const char *expected; } cases[] = {
        {"   ", nullptr}, {"", nullptr}, {" \t ", nullptr}, {"  yes\t", "yes"}, {"a b", "a b"}};
    for (const auto &c : cases) {
        setenv("TAVO_ENV_TEST", c.value, 1);
        char *v = env("TAVO_ENV_TEST");
        if (c.expected == nullptr) {
            EXPECT_EQ(v, nullptr) << "[" << c.value << "]";
        } else {
            EXPECT_EQ(own(v), c.expected);
        }
    }
    // The last case leaves "a b" in the environment, so the variable has to be removed before a
    // truly missing one can be tested.
    unsetenv("TAVO_ENV_TEST");
    EXPECT_EQ(env("TAVO_ENV_TEST"), nullptr);
}

TEST(Paths, DirAndBase) {
    // The split is at the last slash. "/etc" keeps "/" as its directory, "abc" has no directory at
    // all (null), and "/x/y/" has an empty base, not a null one.
    const struct { const char *path, *dir, *base; } cases[] = {
        {"/etc", "/", "etc"}, {"a/b/c", "a/b", "c"}, {"abc", "(null)", "abc"}, {"/x/y/", "/x/y", ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(own(dirPath(c.path)), c.dir) << c.path;
        EXPECT_EQ(own(basePath(c.path)), c.base) << c.path;
    }
}

TEST(Paths, SplitNameAtColonOrAt) {
    // A separator counts only behind the first character, so "@joe" fails while "@joe@h" splits
    // into "@joe" and "h". Adjacent separators act as one, and the right part ends at the next
    // separator: "joe@:hostA@x" gives "joe" and "hostA". With nothing behind the separator the
    // call still succeeds, but the right part is null.
    const struct { const char *name; int rc; const char *left, *right; } cases[] = {
        {"joe@hostA", 0, "joe", "hostA"},
        {"joe::hostA", 0, "joe", "hostA"},
        {"joe@:hostA@x", 0, "joe", "hostA"},
        {"joe@hostA:third", 0, "joe", "hostA"},
        {"joe@", 0, "joe", "(null)"},
        {"joe", 1, "(null)", "(null)"},
        {"@joe", 1, "(null)", "(null)"},
        {"@joe@h", 0, "@joe", "h"},
    };
    for (const auto &c : cases) {
        // The pointers start at a non-null junk value, which shows that splitName sets both of
        // them even when it returns 1. A value left as it was would go on to own() and be freed.
        char *l = reinterpret_cast<char *>(1), *r = reinterpret_cast<char *>(1);
        EXPECT_EQ(splitName(c.name, &l, &r), c.rc) << c.name;
        EXPECT_EQ(own(l), c.left) << c.name;
        EXPECT_EQ(own(r), c.right) << c.name;
    }
}

TEST(Paths, MakePathCreatesMissingParentsOnly) {
    ScratchDir d;
    std::string deep = d / "a/b/c/";
    EXPECT_EQ(makePath(deep.c_str(), 0755), 0);
    EXPECT_TRUE(dirExists((d / "a/b/c").c_str()));
    EXPECT_EQ(makePath(deep.c_str(), 0755), 0);  // all there: nothing to do
    EXPECT_EQ(makePath(nullptr, 0755), 0);
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before makePath meets it. A regular file in the place of a parent directory makes
    // mkdir fail.
    std::ofstream(d / "file") << "x";
    clearErrors();
    EXPECT_EQ(makePath((d / "file/sub").c_str(), 0755), 1);
    EXPECT_NE(lastError().find("mkdir"), std::string::npos);
}

TEST(Paths, TempNameSitsBesideTheArchive) {
    ScratchDir d;
    std::string archive = d / "s.34";
    char out[4096];
    // The archive itself does not exist; only its directory is needed.
    ASSERT_EQ(getTempName(archive.c_str(), out), 0);
    std::string name = out;
    EXPECT_EQ(name.substr(0, d.path.size() + 2), d.path + "/b");
    // The eight characters behind the directory are the slash, the 'b' and six more that vary.
    EXPECT_EQ(name.size(), d.path.size() + 8);
    char second[4096];
    ASSERT_EQ(getTempName(archive.c_str(), second), 0);
    // The first file still exists at this point, as the stat below confirms, so the second call
    // has to find another name.
    EXPECT_STRNE(out, second);
    struct stat st;
    ASSERT_EQ(stat(out, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Files, WrappersLogTheFailingCall) {
    ScratchDir d;
    const std::string missing = d / "missing";
    // Lambdas without captures convert to plain function pointers, which lets wrappers with
    // different parameters share one table.
    const struct { const char *call; int (*run)(const std::string &); } cases[] = {
        {"open", [](const std::string &p) { int fd; return openFile(&fd, p.c_str(), O_RDONLY, 0); }},
        {"chmod", [](const std::string &p) { return changeMode(p.c_str(), 0600); }},
        {"rmdir", [](const std::string &p) { return removeDir(p.c_str()); }},
        {"access", [](const std::string &p) { return writeAccess(p.c_str()); }},
        {"rename", [](const std::string &p) { return reName(p.c_str(), (p + "x").c_str()); }},
    };
    for (const auto &c : cases) {
        // Without this, text logged by the previous case could satisfy the searches below.
        clearErrors();
        EXPECT_EQ(c.run(missing), 1) << c.call;
        std::string logged = lastError();
        EXPECT_NE(logged.find(std::string(c.call) + "()"), std::string::npos) << logged;
        EXPECT_NE(logged.find("No such file or directory"), std::string::npos) << logged;
    }
    EXPECT_STREQ(errnoText(0), "invalid errno");
    EXPECT_STREQ(errnoText(100000), "invalid errno");
}

TEST(Files, Predicates) {
    ScratchDir d;
    std::string f = d / "prog";
    // These are 10 bytes, the size expected further down. A stream creates the file without
    // execute permission, so the first executable check gives 0 until chmod.
    std::ofstream(f) << "#!/bin/sh\n";
    EXPECT_EQ(fileIsThere(f.c_str()), 1);
    EXPECT_EQ(isFileExecutable(f.c_str()), 0);
    chmod(f.c_str(), 0700);
    EXPECT_EQ(isFileExecutable(f.c_str()), 1);
    // The directory has its execute bit set too, but it is not a regular file.
    EXPECT_EQ(isFileExecutable(d.path.c_str()), 0);
    EXPECT_TRUE(dirExists(d.path.c_str()));
    EXPECT_FALSE(dirExists(f.c_str()));
    EXPECT_EQ(fileIsThere((d / "none").c_str()), 0);
    off_t size = 99;
    EXPECT_EQ(getFileSize(f.c_str(), &size), 0);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(getFileSize((d / "none").c_str(), &size), 1);
    // The failed call resets the size; the 10 from the call before must not survive.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(isDotNotation("1.2"), 1);
    EXPECT_EQ(isDotNotation("12"), 0);
    EXPECT_GT(strlen(hostName()), 0u);
}

// Free blocks that fakeStatvfs reports; the test sets it before each case.
unsigned long fakeAvail;
int fakeStatvfs(const char *, struct statvfs *buf) {
    memset(buf, 0, sizeof *buf);
    // Both block sizes are equal, so the result does not depend on which of them the code
    // multiplies by.
    buf->f_bsize = buf->f_frsize = 1024;
    buf->f_bavail = fakeAvail;
    return 0;
}
int failingStatvfs(const char *, struct statvfs *) { return -1; }

TEST(Files, FreeSpaceCountsFiveSpareBlocks) {
    // osEnv is shared by the whole process, so it is saved here and put back at the end; otherwise
    // later tests would see the fake file system.
    OsEnv saved = osEnv;
    osEnv.statvfs = fakeStatvfs;
    // 10240 bytes are 10 blocks of 1024, and with five spare blocks 15 are needed: 14 is too few,
    // 15 is enough. isBlocksAvail asks for the five spare blocks alone, so 14 passes there and 4
    // does not.
    const struct { unsigned long avail; unsigned long size; int sizeRc, blocksRc; } cases[] = {
        {14, 10240, 1, 0}, {15, 10240, 0, 0}, {4, 0, 1, 1}, {5, 0, 0, 0}};
    for (const auto &c : cases) {
        fakeAvail = c.avail;
        EXPECT_EQ(isFileSizeAvail("/", c.size), c.sizeRc) << c.avail;
        EXPECT_EQ(isBlocksAvail("/"), c.blocksRc) << c.avail;
    }
    osEnv.statvfs = failingStatvfs;
    // -1 means that the query itself failed, as opposed to 1 for too little space.
    EXPECT_EQ(isFileSizeAvail("/", 1), -1);
    EXPECT_EQ(isBlocksAvail("/"), -1);
    osEnv = saved;
}

// The first word that /bin/sum prints for path.
std::string binSum(const std::string &path) {
    std::string cmd = "/bin/sum < '" + path + "'";
    FILE *p = popen(cmd.c_str(), "r");
    char line[128] = "";
    if (!fgets(line, sizeof line, p)) line[0] = '\0';
    pclose(p);
    std::string s = line;
    return s.substr(0, s.find(' '));
}

TEST(Checksum, EqualsTheSystemSumCommand) {
    ScratchDir d;
    // A fixed seed gives the same data on each run.
    std::mt19937 rng(7);
    // The sizes cover an empty file, a single byte, both sides of 1024 and a large file.
    for (size_t size : {0u, 1u, 1023u, 1024u, 1025u, 200000u}) {
        std::string f = d / ("f" + std::to_string(size));
        std::string data(size, '\0');
        for (char &c : data) c = static_cast<char>(rng());
        std::ofstream(f, std::ios::binary) << data;
        char out[CHECKSUM_SIZE];
        ASSERT_EQ(getCheckSum(f.c_str(), out), 0);
        EXPECT_EQ(out, binSum(f)) << size;
    }
    char out[CHECKSUM_SIZE];
    EXPECT_EQ(getCheckSum((d / "none").c_str(), out), 1);
}

TEST(Checksum, PathsReachNoShell) {
    ScratchDir d;
    // Pasted into a shell command, this name would end the quoting and run touch in the current
    // directory.
    std::string f = d / "it's a \"file\"; touch pwned";
    // A twin with the same content under a simple name, because binSum does use a shell and the
    // apostrophe in the other name would break its quoting.
    std::string plain = d / "plain";
    std::ofstream(f) << "content\n";
    std::ofstream(plain) << "content\n";
    char out[CHECKSUM_SIZE];
    ASSERT_EQ(getCheckSum(f.c_str(), out), 0);
    EXPECT_EQ(out, binSum(plain));
    EXPECT_FALSE(fileIsThere("pwned"));
}

// Builds a fresh one-version archive for each test from a two-line work file. The members are
// filled by SetUp, and d removes everything when the fixture is destroyed.
class SccsChecksum : public ::testing::Test {
  protected:
    ScratchDir d;
    std::string archive;
    void SetUp() override {
        if (access((std::string(kCsscBin) + "/admin").c_str(), X_OK) != 0) TEST_CANNOT_RUN("cssc missing");
        setenv("TAVO_VCBIN", kCsscBin, 1);
        // A name that a shell would take apart: quotes, blanks and ';'.
        std::string sub = d / "a b;'c\"";
        mkdir(sub.c_str(), 0700);
        std::string work = sub + "/work";
        std::ofstream(work) << "line one\nline two\n";
        archive = sub + "/s.file";
        pid_t pid = fork();
        if (pid == 0) {
            // execl hands over each argument as it is, so the quotes and blanks in the paths need
            // no escaping.
            std::string init = "-i" + work;
            execl((std::string(kCsscBin) + "/admin").c_str(), "admin", init.c_str(), archive.c_str(),
                  static_cast<char *>(nullptr));
            // Reached only if execl fails. _exit keeps the child from running the test program's
            // own cleanup, and 127 fails the assertion below.
            _exit(127);
        }
        int status;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        workFile = work;
    }
    void TearDown() override { unsetenv("TAVO_VCBIN"); }
    std::string workFile;
};

TEST_F(SccsChecksum, VersionSumsLikeItsContent) {
    char fromArchive[CHECKSUM_SIZE], fromFile[CHECKSUM_SIZE];
    ASSERT_EQ(getSCCSCheckSum(archive.c_str(), "1.1", fromArchive), 0);
    ASSERT_EQ(getCheckSum(workFile.c_str(), fromFile), 0);
    // The text holds no SCCS keywords that get would expand, so version 1.1 comes out byte for
    // byte like the work file.
    EXPECT_STREQ(fromArchive, fromFile);
}

TEST_F(SccsChecksum, FailingGetIsAFailure) {
    char out[CHECKSUM_SIZE];
    clearErrors();
    EXPECT_EQ(getSCCSCheckSum(archive.c_str(), "9.9", out), 1);
    EXPECT_NE(lastError().find("get()"), std::string::npos);
    EXPECT_EQ(getSCCSCheckSum((d / "s.none").c_str(), "1.1", out), 1);
    // The archive and the version are valid here, so the missing setting alone causes the failure.
    unsetenv("TAVO_VCBIN");
    EXPECT_EQ(getSCCSCheckSum(archive.c_str(), "1.1", out), 1);
}

}  // namespace
