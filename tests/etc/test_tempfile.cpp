// The temporaries named by their maker's pid (tempfile.cpp): their names,
// modes, and the sweep that removes a dead process's without touching what
// another process or account holds or where a link leads.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "etc.h"

namespace fs = std::filesystem;

namespace {

// The id of a process that has ended and been reaped.
pid_t deadPid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// A scratch directory of the test, removed at its end.
class TempFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char t[] = "/tmp/temptestXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override {
        tempOwnerSet(0);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string touch(const std::string &name, uid_t owner = getuid()) {
        std::string p = dir + "/" + name;
        std::ofstream(p) << "x\n";
        EXPECT_EQ(lchown(p.c_str(), owner, owner), 0);
        return p;
    }
    std::string dir;
};

TEST(TempNames, TheOwnerIsReadBackOnlyFromTheNamesTempMakeGives) {
    struct Case {
        const char *name;
        const char *start;
        pid_t owner;
    } cases[] = {
        {"tavo1234.aB3xY9", "tavo", 1234},   {"tavoq77.abcdef", "tavo", 77},     {"tavokw5.ZZZZZZ", "tavo", 5},
        {"t.42.a1b2c3", "t.", 42},           {".tavo9.qwerty", ".tavo", 9},      {"tavoXXXXXX", "tavo", 0},
        {"tavoAb12cd", "tavo", 0},           {"tavo1234.abcde", "tavo", 0},      {"tavo1234.abcdefg", "tavo", 0},
        {"tavo1234abcdef", "tavo", 0},       {"tavo0.abcdef", "tavo", 0},        {"tavo12.ab-def", "tavo", 0},
        {"other1234.abcdef", "tavo", 0},     {"tavodb1234.ab/def", "tavo", 0},   {"tavo99999999999.abcdef", "tavo", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(tempNameOwner(c.name, c.start), c.owner) << c.name;
}

TEST_F(TempFiles, AFileOrDirectoryIsNewPrivateAndCarriesItsOwnersPid) {
    char path[256];
    int fd = tempMake(path, sizeof path, dir.c_str(), "tavoq", TEMP_FILE);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
    EXPECT_EQ(tempNameOwner(fs::path(path).filename().c_str(), "tavo"), getpid());
    tempOwnerSet(4321);  // a child of worker 4321 names its temporaries after it
    ASSERT_EQ(tempMake(path, sizeof path, (dir + "/").c_str(), "tavo", TEMP_DIR), 0);
    ASSERT_EQ(lstat(path, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(std::string(path).rfind(dir + "/tavo4321.", 0), 0u) << path;
    char small[16];
    EXPECT_EQ(tempMake(small, sizeof small, dir.c_str(), "tavo", TEMP_FILE), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

// The sweep of one pid takes its files and directories (what they hold,
// and a link itself, not where it leads), nothing of another pid, of
// another account or of another name.
TEST_F(TempFiles, TheSweepOfAPidTakesItsOwnAndNothingElse) {
    pid_t dead = deadPid();
    std::string d = std::to_string(dead);
    std::string target = dir + "/target";
    fs::create_directories(target);
    touch("target/precious");
    std::string gone[] = {touch("tavo" + d + ".aaaaaa"), dir + "/tavoq" + d + ".bbbbbb", dir + "/tavo" + d + ".cccccc"};
    fs::create_directories(gone[1] + "/deep/er");
    touch("tavoq" + d + ".bbbbbb/deep/er/file");
    ASSERT_EQ(symlink(target.c_str(), gone[2].c_str()), 0);
    std::string kept[] = {touch("tavo" + std::to_string(getpid()) + ".dddddd"), touch("tavo" + d + ".eeeeee", 65534),
                          touch("tavox" + d), touch("other" + d + ".ffffff"), target + "/precious"};
    EXPECT_EQ(tempSweepDir(dir.c_str(), "tavo", dead, getuid()), 3);
    for (const std::string &p : gone) EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
    for (const std::string &p : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(p))) << p;
}

// The sweep of start (owner 0) takes what carries the pid of a process
// that no longer lives, and leaves what a live process of the account made.
TEST_F(TempFiles, TheSweepOfTheStartTakesOnlyTheDeadsOwn) {
    std::string dead = touch("t." + std::to_string(deadPid()) + ".aaaaaa");
    std::string live = touch("t." + std::to_string(getpid()) + ".bbbbbb");
    EXPECT_EQ(tempSweepDir(dir.c_str(), "t.", 0, getuid()), 1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
}

}  // namespace
