// A file replaced whole or not at all, and an input read whole within a
// bound: what a reader sees after every failure of the replacement, and
// which files the bounded reader refuses without waiting or buffering.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "etc.h"
#include "listing.h"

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

// The names in dir but the one given, sorted.
std::string others(const std::string &dir, const std::string &but) {
    std::string names;
    for (const std::string &n : listing::names(dir))
        if (n != but) names += n + " ";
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

// A file made at path and held locked as a live writer holds its
// temporary, until the object goes.
struct HeldTemp {
    int fd = -1;
    explicit HeldTemp(const std::string &path, mode_t mode = 0600) {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) fchmod(fd, mode);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) ADD_FAILURE() << path << ": " << strerror(errno);
    }
    ~HeldTemp() { close(fd); }
};

// The names in dir that begin with prefix.
std::vector<std::string> namesFrom(const std::string &dir, const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &n : listing::names(dir))
        if (n.rfind(prefix, 0) == 0) out.push_back(n);
    return out;
}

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

// A temporary that a killed writer left (no one holds its lock) goes at
// the next replacement; one that its writer holds locked stays, whatever
// its name says; one of another file stays; a directory in the file's
// place is refused.
TEST(FileReplace, TemporariesOfDeadWritersGoAndADirectoryIsRefused) {
    Scratch s;
    std::string p = s / "map";
    std::string stale = s / ".map.Dead01.tmp", other = s / ".other.Dead02.tmp";
    for (const std::string &t : {stale, other}) std::ofstream(t) << "part";
    HeldTemp live(s / ".map.Live01.tmp", 0644);
    ASSERT_EQ(fileReplace(p.c_str(), "m\n", 2, 0644), 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(s / ".map.Live01.tmp"));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(namesFrom(s.path, ".map."), std::vector<std::string>{".map.Live01.tmp"}) << "a temporary was left";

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

// A file that holds more than its size says (a kernel's file of size 0, a
// file that grows while it is read) is read up to the bound and no further.
TEST(FileReadBounded, AFileLargerThanItsSizeSaysStopsAtTheBound) {
    struct stat st{};
    if (stat("/proc/self/status", &st) != 0 || st.st_size != 0) GTEST_SKIP() << "no /proc";
    std::string text = "left over";
    errno = 0;
    EXPECT_EQ(fileReadBounded("/proc/self/status", 64, &text), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(text, "");
    EXPECT_EQ(fileReadBounded("/proc/self/status", 1 << 20, &text), 0);
    EXPECT_NE(text.find("Pid:"), std::string::npos);
}

namespace {

// What the seam saw of a replacement: the inodes synced, and whether the
// file renamed into place was among them when its rename came.
struct SyncWatch {
    std::vector<ino_t> synced;
    bool renamedSynced = false;
    int renames = 0;
    std::string renamedFrom;
} watch;
int watchingFsync(int fd) {
    struct stat st{};
    if (fstat(fd, &st) == 0) watch.synced.push_back(st.st_ino);
    return fsync(fd);
}
int watchingRename(const char *from, const char *to) {
    struct stat st{};
    watch.renames++;
    watch.renamedFrom = from;
    watch.renamedSynced = lstat(from, &st) == 0 &&
                          std::find(watch.synced.begin(), watch.synced.end(), st.st_ino) != watch.synced.end();
    return rename(from, to);
}

// Runs body in a child with the user and group ids uid and gid; its result
// (0 for true), 99 when the ids could not be taken.
int asAccount(uid_t uid, gid_t gid, const std::function<bool()> &body) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) _exit(99);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr uid_t otherUid = 65534;  // an account that is not the test's
constexpr gid_t otherGid = 65534;

}  // namespace

// Another user's live writer in a shared directory keeps its temporary,
// whether the clean-up of this user may open it (and finds it locked) or
// not.
TEST(FileReplace, ATemporaryOfAnotherUsersLiveWriterStays) {
    if (geteuid() != 0) GTEST_SKIP() << "another user's process needs root";
    Scratch s;
    ASSERT_EQ(chmod(s.path.c_str(), 0777), 0);
    std::string p = s / "shared";
    HeldTemp closed(s / ".shared.Live01.tmp", 0600), readable(s / ".shared.Live02.tmp", 0644);
    EXPECT_EQ(asAccount(otherUid, otherGid, [&] { return fileReplace(p.c_str(), "s\n", 2, 0644) == 0; }), 0);
    EXPECT_EQ(contents(p), "s\n");
    EXPECT_TRUE(fs::exists(s / ".shared.Live01.tmp")) << "a live writer's temporary was removed";
    EXPECT_TRUE(fs::exists(s / ".shared.Live02.tmp")) << "a live writer's temporary was removed";
}

// The new file is synced before its rename puts it in place, and its
// directory after; nothing else is renamed.
TEST(FileReplace, TheNewFileIsSyncedBeforeItsRename) {
    Scratch s;
    std::string p = s / "queue";
    for (bool had : {false, true}) {
        SCOPED_TRACE(had ? "replacing" : "new");
        watch = SyncWatch{};
        OsEnv saved = osEnv;
        osEnv.fsync = watchingFsync;
        osEnv.rename = watchingRename;
        int rc = fileReplace(p.c_str(), "q\n", 2, 0644);
        osEnv = saved;
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(watch.renames, 1);
        EXPECT_TRUE(watch.renamedSynced);
        struct stat dir{};
        ASSERT_EQ(stat(s.path.c_str(), &dir), 0);
        EXPECT_NE(std::find(watch.synced.begin(), watch.synced.end(), dir.st_ino), watch.synced.end());
    }
}

// A symbolic link that the caller means to follow (FILE_REPLACE_FOLLOW) is
// written through to the file that it names, with that file's mode, the
// temporary beside it; the link stays a link.  A link to nothing, a fifo
// and a device are not written.
TEST(FileReplace, ALinkIsWrittenThroughToItsFile) {
    Scratch s;
    ASSERT_EQ(mkdir((s / "real").c_str(), 0755), 0);
    std::string target = s / "real/prefs", link = s / "prefs", chain = s / "chain";
    std::ofstream(target) << "old\n";
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink("real/prefs", link.c_str()), 0);
    ASSERT_EQ(symlink("prefs", chain.c_str()), 0);
    for (const std::string &via : {link, chain}) {
        SCOPED_TRACE(via);
        watch = SyncWatch{};
        OsEnv saved = osEnv;
        osEnv.rename = watchingRename;
        std::string text = "new through " + via + "\n";
        int rc = fileReplace(via.c_str(), text.data(), text.size(), 0600, FILE_REPLACE_FOLLOW);
        osEnv = saved;
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(contents(target), text);
        EXPECT_EQ(modeOf(target), 0640u);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::is_symlink(chain));
        EXPECT_EQ(fs::path(watch.renamedFrom).parent_path(), fs::path(s / "real"));
        EXPECT_EQ(others(s / "real", "prefs"), "");
    }

    std::string fifo = s / "fifo", device = s / "zero";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    bool haveDevice = mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    ASSERT_EQ(symlink("missing", (s / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("fifo", (s / "tofifo").c_str()), 0);
    ASSERT_EQ(symlink("real", (s / "todir").c_str()), 0);
    struct Case {
        std::string path;
        int err;
    } refused[] = {
        {s / "dangling", ENOENT}, {fifo, EINVAL}, {s / "tofifo", EINVAL}, {s / "todir", EISDIR}, {s / "real", EISDIR},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_EQ(fileReplace(c.path.c_str(), "x", 1, 0644, FILE_REPLACE_FOLLOW), -1);
        EXPECT_EQ(errno, c.err);
    }
    if (haveDevice) {
        errno = 0;
        EXPECT_EQ(fileReplace(device.c_str(), "x", 1, 0644), -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_TRUE(fs::is_character_file(device));
    }
    EXPECT_FALSE(fs::exists(s / "missing"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(s.path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"chain", "dangling", "fifo", "prefs", "real", "todir", "tofifo"};
    if (haveDevice) expected.push_back("zero");
    EXPECT_EQ(names, expected);
}

// Unless the caller follows links, a link in the file's place, whatever it
// names, is replaced by a regular file of the new text (mode less the
// umask, as a new file); what it named is left as it was.  Without a flag
// as with FILE_REPLACE_NOFOLLOW.
TEST(FileReplace, ALinkIsReplacedItselfWhenItMayNotBeFollowed) {
    for (int flags : {0, FILE_REPLACE_NOFOLLOW}) {
        SCOPED_TRACE(flags);
        Scratch s;
        ASSERT_EQ(mkdir((s / "dir").c_str(), 0755), 0);
        std::string victim = s / "victim";
        std::ofstream(victim) << "victim\n";
        ASSERT_EQ(chmod(victim.c_str(), 0666), 0);
        ASSERT_EQ(mkfifo((s / "fifo").c_str(), 0600), 0);
        const char *targets[] = {"victim", "missing", "fifo", "dir"};
        for (const char *to : targets) {
            SCOPED_TRACE(to);
            std::string link = s / "map";
            fs::remove(link);
            ASSERT_EQ(symlink(to, link.c_str()), 0);
            mode_t mask = umask(022);
            int rc = fileReplace(link.c_str(), "new\n", 4, 0644, flags);
            umask(mask);
            ASSERT_EQ(rc, 0) << strerror(errno);
            struct stat st{};
            ASSERT_EQ(lstat(link.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0644u);
            EXPECT_EQ(contents(link), "new\n");
            EXPECT_EQ(contents(victim), "victim\n");
            EXPECT_EQ(modeOf(victim), 0666u);
            EXPECT_FALSE(fs::exists(s / "missing"));
            EXPECT_TRUE(fs::is_fifo(s / "fifo"));
            EXPECT_TRUE(fs::is_empty(s / "dir"));
        }
    }
}

// A file of another account keeps its owner when root replaces it; an
// account that cannot give a file its owner back does not replace it; with
// FILE_REPLACE_OWNED a file of someone else is not replaced at all.
TEST(FileReplace, TheOwnerStaysOrTheFileIsNotReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    Scratch s;
    ASSERT_EQ(chmod(s.path.c_str(), 01777), 0);
    std::string theirs = s / "theirs", roots = s / "roots";
    std::ofstream(theirs) << "old\n";
    ASSERT_EQ(chown(theirs.c_str(), otherUid, otherGid), 0);
    ASSERT_EQ(fileReplace(theirs.c_str(), "new\n", 4, 0644), 0);
    struct stat st{};
    ASSERT_EQ(stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, otherUid);
    EXPECT_EQ(st.st_gid, otherGid);
    EXPECT_EQ(contents(theirs), "new\n");

    errno = 0;
    EXPECT_EQ(fileReplace(theirs.c_str(), "root's\n", 7, 0644, FILE_REPLACE_OWNED), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(contents(theirs), "new\n");

    // A directory that the account may write (not sticky, so that the
    // rename itself would be let through) and a file of root in it.
    std::string open = s / "open";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    roots = open + "/roots";
    std::ofstream(roots) << "root's\n";
    ASSERT_EQ(chmod(roots.c_str(), 0644), 0);
    int rc = asAccount(otherUid, otherGid, [&] {
        errno = 0;
        return fileReplace(roots.c_str(), "theirs\n", 7, 0644) == -1 && errno == EPERM;
    });
    ASSERT_NE(rc, 99) << "cannot become uid " << otherUid;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(contents(roots), "root's\n");
    ASSERT_EQ(stat(roots.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(others(open, "roots"), "");
}

// The umask of the process is never changed: a thread that reads it while
// another replaces files sees it as it was throughout.
TEST(FileReplace, TheUmaskIsNeverChangedWhileItWorks) {
    Scratch s;
    mode_t mask = umask(022);
    std::atomic<bool> done{false};
    std::atomic<int> changed{0};
    std::thread reader([&] {
        while (!done) {
            std::ifstream status("/proc/thread-self/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("Umask:", 0) == 0 && line.find("0022") == std::string::npos) changed++;
        }
    });
    std::string p = s / "fresh";
    for (int i = 0; i < 3000 && changed == 0; i++) {
        unlink(p.c_str());
        ASSERT_EQ(fileReplace(p.c_str(), "a", 1, 0666), 0);
    }
    done = true;
    reader.join();
    umask(mask);
    EXPECT_EQ(modeOf(p), 0644u);
    EXPECT_EQ(changed, 0);
}

// A fifo or a device is never opened by the bounded reader (an open alone
// wakes a fifo's writer): it is refused from what it is before any open.
TEST(FileReadBounded, NeverOpensWhatIsNoRegularFile) {
    Scratch s;
    std::string fifo = s / "fifo", device = s / "zero", link = s / "link";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    bool haveDevice = mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    ASSERT_EQ(symlink("fifo", link.c_str()), 0);
    int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(inotify_add_watch(in, s.path.c_str(), IN_OPEN), 0);
    struct Case {
        std::string path;
        int flags;
        int err;
    } cases[] = {{fifo, 0, EINVAL}, {link, 0, EINVAL}, {link, FILE_READ_NOFOLLOW, ELOOP}, {device, 0, EINVAL}};
    for (const Case &c : cases) {
        if (c.path == device && !haveDevice) continue;
        SCOPED_TRACE(c.path);
        std::string text;
        errno = 0;
        EXPECT_EQ(fileReadBounded(c.path.c_str(), 1 << 20, &text, c.flags), -1);
        EXPECT_EQ(errno, c.err);
        char events[4096];
        EXPECT_LT(read(in, events, sizeof events), 0) << "it was opened";
    }
    close(in);
}

// The temporaries that writers who died left go where a death is seen:
// only those that no one holds locked, only regular files.
TEST(FileReplace, TheLeftoversOfOneWriterGoAndNothingElse) {
    Scratch s;
    std::string mine = s / ".L1.Dead42.tmp", other = s / ".L1.Live43.tmp", map = s / "L1";
    std::string dir = s / ".L2.Dead42.tmp";
    std::ofstream(mine) << "part";
    HeldTemp held(other);
    std::ofstream(map) << "whole";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    fileReplaceLeftovers(s.path.c_str(), 4242);
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(map));
    EXPECT_TRUE(fs::is_directory(dir));
}

// The look of tavod's start (writer 0), made by an account without
// privileges, takes the temporaries that no writer holds any more and
// nothing else: one held by a live process of another account (root's,
// or an account of its own) stays, and only a regular file named as a
// replacement's temporary goes; a link there goes nowhere.
TEST(FileReplace, TheStartsLookTakesOnlyWhatDeadWritersLeft) {
    Scratch s;
    const uid_t family = 65533, another = 65532;
    std::string maps = s / "r1", target = s / "target";
    ASSERT_EQ(mkdir(maps.c_str(), 0750), 0);
    std::ofstream(target) << "elsewhere";
    struct Case {
        std::string name;
        char kind;  // 'f' a file, 'h' one held by another account, 'H' held by root, 'l' a link, 'd' a directory
        bool goes;
    } cases[] = {
        {".L1.Dead01.tmp", 'f', true},
        {".L2.Held02.tmp", 'h', false},
        {".L3.Held03.tmp", 'H', false},
        {".L4.Dead04.tmp", 'l', false},
        {".L5.Dead05.tmp", 'd', false},
        {"L1", 'f', false},
        {".L1.tmp", 'f', false},
        {".L1.Dead0x1.tmp", 'f', false},
        {"L1.Dead01.tmp", 'f', false},
    };
    for (const Case &c : cases) {
        std::string p = maps + "/" + c.name;
        if (c.kind == 'f' || c.kind == 'h' || c.kind == 'H') std::ofstream(p) << "part";
        int made = c.kind == 'l' ? symlink(target.c_str(), p.c_str()) : c.kind == 'd' ? mkdir(p.c_str(), 0750) : 0;
        ASSERT_EQ(made, 0) << c.name;
        ASSERT_EQ(lchown(p.c_str(), family, family), 0);
    }
    int rootHolds = open((maps + "/.L3.Held03.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(rootHolds, LOCK_EX), 0);
    int hold[2], ready[2];
    ASSERT_EQ(pipe(hold), 0);
    ASSERT_EQ(pipe(ready), 0);
    pid_t other = fork();  // another account's live writer, until the pipe closes
    if (other == 0) {
        close(hold[1]);
        int fd = open((maps + "/.L2.Held02.tmp").c_str(), O_RDONLY);
        char c = 'r';
        if (fd >= 0 && flock(fd, LOCK_EX) == 0 && setresuid(another, another, another) == 0) {
            (void)!write(ready[1], &c, 1);
            (void)!read(hold[0], &c, 1);
        }
        _exit(0);
    }
    close(hold[0]);
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(chown(maps.c_str(), family, family), 0);
    ASSERT_EQ(chmod(s.path.c_str(), 0711), 0);
    pid_t look = fork();
    if (look == 0) {
        if (setresuid(family, family, family) != 0) _exit(1);
        fileReplaceLeftovers(maps.c_str(), 0);
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(look, &status, 0), look);
    EXPECT_EQ(status, 0);
    for (const Case &c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(maps + "/" + c.name)), !c.goes) << c.name;
    EXPECT_EQ(contents(target), "elsewhere");
    close(hold[1]);
    close(rootHolds);
    ASSERT_EQ(waitpid(other, nullptr, 0), other);
}

namespace {

// What a writer in a pid namespace of its own saw and did.
struct Writer {
    pid_t outer = -1;  // its pid here
    int done[2];       // it writes its result (0 or the errno) when it ends
};

// Holds every write of the seam until go is closed, after saying "in the
// write" on inWrite.
int inWrite = -1, goFd = -1;
ssize_t heldWrite(int fd, const void *buf, size_t n) {
    char c = 'w';
    (void)!::write(inWrite, &c, 1);
    (void)!::read(goFd, &c, 1);
    return ::write(fd, buf, n);
}

}  // namespace

// Two writers of one file whose pids are the same (pid 1 in two pid
// namespaces of their own, as two containers or two NFS clients) never
// share a temporary, and neither's clean-up removes the other's while it
// writes: both replacements end well with a whole text, and nothing stays.
TEST(FileReplace, WritersWithOnePidInTwoNamespacesNeverShareATemporary) {
    if (geteuid() != 0) GTEST_SKIP() << "a pid namespace needs root";
    Scratch s;
    std::string p = s / "tavorc";
    std::ofstream(p) << "old\n";
    int inWritePipe[2], go[2];
    ASSERT_EQ(pipe(inWritePipe), 0);
    ASSERT_EQ(pipe(go), 0);
    const std::string texts[2] = {std::string(100000, 'a'), std::string(50000, 'b')};
    Writer w[2];
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(pipe(w[i].done), 0);
        fflush(nullptr);
        w[i].outer = fork();
        if (w[i].outer == 0) {
            close(go[1]);
            if (unshare(CLONE_NEWPID) != 0) _exit(98);
            pid_t inner = fork();
            if (inner == 0) {
                if (getpid() != 1) _exit(97);
                inWrite = inWritePipe[1];
                goFd = go[0];
                osEnv.write = heldWrite;
                int rc = fileReplace(p.c_str(), texts[i].data(), texts[i].size(), 0644);
                int e = rc == 0 ? 0 : errno;
                (void)!::write(w[i].done[1], &e, sizeof e);
                _exit(0);
            }
            int status = 0;
            waitpid(inner, &status, 0);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 96);
        }
        close(w[i].done[1]);
    }
    close(go[0]);
    // Both are in their writes: two temporaries, and a clean-up from here
    // takes neither.
    char c;
    for (int i = 0; i < 2; i++) ASSERT_EQ(read(inWritePipe[0], &c, 1), 1);
    EXPECT_EQ(namesFrom(s.path, ".tavorc.").size(), 2u) << others(s.path, "tavorc");
    fileRemoveDeadTemps(p.c_str());
    EXPECT_EQ(namesFrom(s.path, ".tavorc.").size(), 2u) << "a live writer's temporary was removed";
    close(go[1]);
    for (int i = 0; i < 2; i++) {
        int e = -1;
        EXPECT_EQ(read(w[i].done[0], &e, sizeof e), static_cast<ssize_t>(sizeof e));
        EXPECT_EQ(e, 0) << "writer " << i << ": " << strerror(e);
        int status = -1;
        ASSERT_EQ(waitpid(w[i].outer, &status, 0), w[i].outer);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writer " << i;
        close(w[i].done[0]);
    }
    close(inWritePipe[0]);
    close(inWritePipe[1]);
    std::string now = contents(p);
    EXPECT_TRUE(now == texts[0] || now == texts[1]) << now.size() << " bytes";
    EXPECT_EQ(others(s.path, "tavorc"), "");
}

// A name as long as a directory allows still has a temporary beside it (a
// shorter name that carries the start of the file's), and it is replaced
// whole; its dead writers' temporaries go as any other's.
TEST(FileReplace, ANameTooLongForATemporaryGetsAShortOne) {
    Scratch s;
    for (size_t length : {243u, 245u, 255u}) {
        SCOPED_TRACE(length);
        std::string base(length, 'n');
        std::string p = s / base;
        std::ofstream(p) << "old\n";
        ASSERT_EQ(fileReplace(p.c_str(), "new\n", 4, 0644), 0) << strerror(errno);
        EXPECT_EQ(contents(p), "new\n");
        EXPECT_EQ(others(s.path, base), "");
        fs::remove(p);
    }
}

// Where the directory lets no temporary be made, FILE_REPLACE_INPLACE
// writes the user's own writable file in place and says so; without it, or
// for a new file or one that cannot be written either, the directory is
// named as what refuses; a failed write in place says that the file may
// hold a part.
TEST(FileReplace, WhereNoTemporaryMayBeMadeTheFileIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "an ordinary account's directory needs root";
    Scratch s;
    ASSERT_EQ(chmod(s.path.c_str(), 0755), 0);
    std::string dir = s / "ro";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    struct Case {
        const char *what;
        const char *name;  // nullptr: a new file
        mode_t fileMode;
        int flags;
        bool failWrite;
        int rc;
        bool inPlace;
        char refuser;  // 'd' the directory, 0 none
        const char *after;
    } cases[] = {
        {"in place", "mine", 0644, FILE_REPLACE_INPLACE, false, 0, true, 0, "new text\n"},
        {"not asked", "mine", 0644, 0, false, -1, false, 'd', "an older and longer text\n"},
        {"a new file", nullptr, 0, FILE_REPLACE_INPLACE, false, -1, false, 'd', nullptr},
        {"read-only file", "mine", 0444, FILE_REPLACE_INPLACE, false, -1, false, 'd', "an older and longer text\n"},
        {"a failed write", "mine", 0644, FILE_REPLACE_INPLACE, true, -1, true, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string p = dir + "/" + (c.name ? c.name : "fresh");
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        for (const std::string &n : listing::names(dir)) fs::remove(dir + "/" + n);
        if (c.name) {
            std::ofstream(p) << "an older and longer text\n";
            ASSERT_EQ(chown(p.c_str(), otherUid, otherGid), 0);
            ASSERT_EQ(chmod(p.c_str(), c.fileMode), 0);
        }
        ASSERT_EQ(chown(dir.c_str(), otherUid, otherGid), 0);
        ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
        int rc = asAccount(otherUid, otherGid, [&] {
            if (c.failWrite) {
                allowed = 3;
                osEnv.write = failingWrite;
            }
            FileReplaceOutcome how;
            int r = fileReplaceAs(p.c_str(), "new text\n", 9, 0644, c.flags, &how);
            std::string refuser = c.refuser == 'd' ? dir : "";
            return r == c.rc && how.inPlace == c.inPlace && how.refuser == refuser;
        });
        ASSERT_NE(rc, 99) << "cannot become uid " << otherUid;
        EXPECT_EQ(rc, 0);
        if (c.after) EXPECT_EQ(contents(p), c.after);
        else if (!c.name) EXPECT_FALSE(fs::exists(p));
        EXPECT_EQ(others(dir, c.name ? c.name : ""), "");
    }
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
}

// An output is one of its inputs when it is the same file, by any name
// (a hard link, a symbolic link); another file or a missing one is not.
TEST(FileOutputIsInput, TheSameFileByAnyNameIsAnInput) {
    Scratch s;
    std::string a = s / "a", b = s / "b", hard = s / "hard", soft = s / "soft";
    std::ofstream(a) << "a";
    std::ofstream(b) << "a";
    ASSERT_EQ(link(a.c_str(), hard.c_str()), 0);
    ASSERT_EQ(symlink("a", soft.c_str()), 0);
    const char *inputs[] = {b.c_str(), nullptr, a.c_str()};
    struct Case {
        std::string output;
        bool input;
    } cases[] = {{a, true}, {hard, true}, {soft, true}, {s / "./a", true}, {b, true}, {s / "c", false}};
    for (const Case &c : cases) EXPECT_EQ(fileOutputIsInput(c.output.c_str(), inputs, 3), c.input) << c.output;
    const char *other[] = {b.c_str()};
    EXPECT_FALSE(fileOutputIsInput(a.c_str(), other, 1));
}

namespace {

// The seam's flock that, at the first exclusive lock of a new temporary,
// first runs another writer's clean-up of dead writers' temporaries in
// gapDir: the gap between the temporary's making and its lock.
std::string gapDir;
int gapRuns = 0;
int flockWithCleanUpInGap(int fd, int operation) {
    if ((operation & LOCK_EX) && gapRuns == 0) {
        gapRuns++;
        fileReplaceLeftovers(gapDir.c_str(), 0);
    }
    return flock(fd, operation);
}

}  // namespace

// A clean-up that takes a new temporary for a dead writer's before its
// maker has locked it (it was not locked yet) costs the maker that name:
// the maker makes another, so the temporary handed back, by path and by
// the whole-file routine, is there and is the descriptor's file.
TEST(FileWhole, ATemporaryTakenBeforeItsLockIsMadeAgain) {
    Scratch s;
    std::string target = s / "prefs";
    std::ofstream(target) << "old";
    OsEnv saved = osEnv;
    osEnv.flock = flockWithCleanUpInGap;
    gapDir = s.path;
    gapRuns = 0;
    std::string temp;
    int fd = fileTempMake(target.c_str(), 0600, &temp);
    int e = errno;
    gapRuns = 0;
    int replaced = fileReplace(target.c_str(), "new", 3, 0600);
    int replaceErr = errno;
    osEnv = saved;
    ASSERT_GE(fd, 0) << strerror(e);
    EXPECT_EQ(gapRuns, 1) << "the clean-up never ran in the gap";
    struct stat st{}, named{};
    ASSERT_EQ(fstat(fd, &st), 0);
    ASSERT_EQ(lstat(temp.c_str(), &named), 0) << temp << " is not there";
    EXPECT_EQ(named.st_ino, st.st_ino) << temp << " is another file";
    unlink(temp.c_str());
    close(fd);
    EXPECT_EQ(replaced, 0) << strerror(replaceErr);
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(others(s.path, "prefs"), "");
}
