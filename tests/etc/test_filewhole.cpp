// A file replaced whole or not at all, and an input read whole within a
// bound: what a reader sees after every failure of the replacement, and
// which files the bounded reader refuses without waiting or buffering.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "etc.h"

namespace fs = std::filesystem;

namespace {

// A scratch directory removed with everything in it.
struct Scratch {
    std::string path;
    Scratch() {
        char t[] = "/tmp/filewholeXXXXXX";
        path = mkdtemp(t);
    }
    ~Scratch() { fs::remove_all(path); }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The names in dir but the one given.
std::string others(const std::string &dir, const std::string &but) {
    std::string names;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().filename() != but) names += e.path().filename().string() + " ";
    return names;
}

mode_t modeOf(const std::string &path) {
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The seam's write that fails after `allowed` bytes have gone through.
size_t allowed = 0;
ssize_t failingWrite(int fd, const void *buf, size_t n) {
    if (allowed == 0) return errno = ENOSPC, -1;
    size_t k = n < allowed ? n : allowed;
    allowed -= k;
    return write(fd, buf, k);
}
int failingRename(const char *, const char *) { return errno = EXDEV, -1; }

}  // namespace

TEST(FileReplace, TheNewTextTakesTheOldFilesModeAndLeavesNoTemporary) {
    Scratch s;
    std::string p = s / "table";
    std::ofstream(p) << "old\n";
    ASSERT_EQ(chmod(p.c_str(), 0640), 0);
    std::string text(100000, 'x');
    ASSERT_EQ(fileReplace(p.c_str(), text.data(), text.size(), 0666), 0);
    EXPECT_EQ(contents(p), text);
    EXPECT_EQ(modeOf(p), 0640u);
    EXPECT_EQ(others(s.path, "table"), "");

    mode_t mask = umask(022);
    std::string fresh = s / "fresh";
    EXPECT_EQ(fileReplace(fresh.c_str(), "a", 1, 0666), 0);
    umask(mask);
    EXPECT_EQ(modeOf(fresh), 0644u);
    EXPECT_EQ(contents(fresh), "a");
}

// Whatever step fails, the file holds its old text (or is still absent),
// the call says so with the errno, and no temporary stays.
TEST(FileReplace, AFailingStepLeavesTheOldTextAndSaysWhy) {
    struct Case {
        const char *what;
        size_t passing;  // bytes the write lets through before ENOSPC
        bool renameFails;
        int err;
    } cases[] = {
        {"nothing written", 0, false, ENOSPC},
        {"a part written", 5000, false, ENOSPC},
        {"the rename", 1u << 30, true, EXDEV},
    };
    for (const Case &c : cases) {
        for (bool had : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (had ? ", replacing" : ", new"));
            Scratch s;
            std::string p = s / "f";
            if (had) std::ofstream(p) << "old text\n";
            allowed = c.passing;
            OsEnv saved = osEnv;
            osEnv.write = failingWrite;
            if (c.renameFails) osEnv.rename = failingRename;
            std::string text(20000, 'n');
            errno = 0;
            int rc = fileReplace(p.c_str(), text.data(), text.size(), 0644);
            int e = errno;
            osEnv = saved;
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(e, c.err);
            if (had) EXPECT_EQ(contents(p), "old text\n");
            else EXPECT_FALSE(fs::exists(p));
            EXPECT_EQ(others(s.path, "f"), "");
        }
    }
}

// A temporary that a killed writer left goes at the next replacement; one
// of a live writer stays; a directory in the file's place is refused.
TEST(FileReplace, TemporariesOfDeadWritersGoAndADirectoryIsRefused) {
    Scratch s;
    std::string p = s / "map";
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    std::string stale = s / (".map." + std::to_string(dead) + ".tmp");
    std::string live = s / (".map." + std::to_string(getppid()) + ".tmp");
    std::string other = s / ".other.1.tmp";
    for (const std::string &t : {stale, live, other}) std::ofstream(t) << "part";
    ASSERT_EQ(fileReplace(p.c_str(), "m\n", 2, 0644), 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));

    std::string d = s / "dir";
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    errno = 0;
    EXPECT_EQ(fileReplace(d.c_str(), "x", 1, 0644), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(fs::is_directory(d));
}

// The bounded reader never waits on a fifo or a device, refuses what is no
// regular file or larger than its bound (a sparse file of 3 GB without
// reading it), and reads a regular file whole.
TEST(FileReadBounded, RefusesWhatIsNoRegularFileOrTooLargeWithoutWaiting) {
    Scratch s;
    std::string fifo = s / "fifo", big = s / "sparse", ok = s / "ok", link = s / "link";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 3LL << 30), 0);
        close(fd);
    }
    std::ofstream(ok) << "a\nb\n";
    ASSERT_EQ(symlink(ok.c_str(), link.c_str()), 0);
    struct Case {
        std::string path;
        int flags;
        int err;  // 0: read
    } cases[] = {
        {fifo, 0, EINVAL},          {"/dev/zero", 0, EINVAL}, {s.path, 0, EISDIR},
        {big, 0, EFBIG},            {ok, 0, 0},               {link, 0, 0},
        {link, FILE_READ_NOFOLLOW, ELOOP}, {s / "missing", 0, ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string text = "left over";
        errno = 0;
        int rc = fileReadBounded(c.path.c_str(), 1 << 20, &text, c.flags);
        if (c.err == 0) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(text, "a\nb\n");
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(errno, c.err);
            EXPECT_EQ(text, "");
        }
    }
    std::string text;
    errno = 0;
    EXPECT_EQ(fileReadBounded(ok.c_str(), 3, &text), -1);
    EXPECT_EQ(errno, EFBIG);
}

// The temporaries a writer that died left go where its death is seen:
// only that writer's, only regular files.
TEST(FileReplace, TheLeftoversOfOneWriterGoAndNothingElse) {
    Scratch s;
    std::string mine = s / ".L1.4242.tmp", other = s / ".L1.4243.tmp", map = s / "L1";
    std::string dir = s / ".L2.4242.tmp";
    std::ofstream(mine) << "part";
    std::ofstream(other) << "part";
    std::ofstream(map) << "whole";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    fileReplaceLeftovers(s.path.c_str(), 4242);
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(map));
    EXPECT_TRUE(fs::is_directory(dir));
}
