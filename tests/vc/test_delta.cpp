// The guarded check-in of archive files: free space, the checksum of the
// version as stored, the restore of the archive and its lock file, the error
// directory kept when the restore fails, and the layer's file copy.  The
// last test runs the layer as an unprivileged family account.
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "accounts.h"
#include "needs.h"
#include "vcfixture.h"

using namespace vctest;

namespace {

// A fork that fails from a given call on, or at single calls.
int forkNumber = 0;
int failFrom = INT_MAX;
std::set<int> failAt;
pid_t selectiveFork() {
    int n = ++forkNumber;
    if (n >= failFrom || failAt.count(n)) {
        errno = EAGAIN;
        return -1;
    }
    return fork();
}

// A free-space probe that records the paths asked and grants budget bytes
// (or less for the n-th probe).
std::vector<std::string> probed;
unsigned long budget = 0;
int shortProbe = 0;
int fakeStatvfs(const char *path, struct statvfs *buf) {
    probed.push_back(path);
    memset(buf, 0, sizeof *buf);
    buf->f_bsize = buf->f_frsize = 1;
    buf->f_bavail = budget + 5;
    if (static_cast<int>(probed.size()) == shortProbe) buf->f_bavail = budget + 4;
    return 0;
}

// A checked-out text source 42 with its archive and lock bytes kept.
class CheckIn : public VcHome {
  protected:
    OsEnv saved;
    std::string archivePath, lockPath, archiveBytes, lockBytes;

    void SetUp() override {
        VcHome::SetUp();
        saved = osEnv;
        ASSERT_EQ(create(VC_TEXT, 42, "one\ntwo\n"), 0) << msg;
        std::string sid;
        checkout(VC_TEXT, 42, "1.1", &sid);
        ASSERT_EQ(sid, "1.2");
        archivePath = archive(42);
        lockPath = home + "/vc/0/0/0/0/p.42";
        archiveBytes = readFile(archivePath);
        lockBytes = readFile(lockPath);
        forkNumber = 0;
        failFrom = INT_MAX;
        failAt.clear();
        probed.clear();
        shortProbe = 0;
    }
    void TearDown() override {
        osEnv = saved;
        VcHome::TearDown();
    }

    void failForks(int from, std::set<int> at = {}) {
        osEnv.fork = selectiveFork;
        forkNumber = 0;
        failFrom = from;
        failAt = at;
    }

    // The archive and its lock are as before the check-in.
    void expectUntouched() {
        EXPECT_EQ(readFile(archivePath), archiveBytes);
        EXPECT_EQ(readFile(lockPath), lockBytes);
        EXPECT_EQ(modeOf(archivePath), 0444u);
        EXPECT_FALSE(exists(home + "/vc/0/0/0/0/z.42"));
        EXPECT_FALSE(exists(home + "/vc/0/0/0/0/x.42"));
    }

    // Where the session directory T of the last upload is kept on failure.
    std::string errorDirOf(const std::string &t) {
        return "/var/tmp/error." + t.substr(t.rfind('/') + 1);
    }

    // Makes the pending delta 1.3, checked out with 1.2 excluded: its stored
    // version is one that only get reads back (the layer's own reader leaves
    // histories with exclusions to get), so a failed fork makes the
    // read-back fail.
    void pendingWithExclusion() {
        ASSERT_EQ(checkin(VC_TEXT, 42, "1.2", "one\ntwo\nthree\n"), 0) << msg;
        std::string get = std::string(kCssc) + "/get", cmd = "cd '" + home + "/vc/0/0/0/0' && '" + get +
                                                             "' -e -g -x1.2 -r1.2 s.42 >/dev/null 2>&1";
        ASSERT_EQ(system(cmd.c_str()), 0);
        archiveBytes = readFile(archivePath);
        lockBytes = readFile(lockPath);
        msg[0] = '\0';
        clearErrors();
    }

    std::string cwd() {
        char buf[PATH_MAX];
        return getcwd(buf, sizeof buf) ? buf : "";
    }
};

TEST_F(CheckIn, SucceedsVerifiedAndLeavesVarTmpAsWorkingDirectory) {
    ASSERT_EQ(checkin(VC_TEXT, 42, "1.2", "one\ntwo\nthree\n"), 0) << msg;
    EXPECT_STREQ(msg, "");
    EXPECT_EQ(cwd(), "/var/tmp");
    EXPECT_FALSE(exists(lockPath));
    EXPECT_EQ(version(VC_TEXT, 42, "1.2"), "one\ntwo\nthree\n");
}

TEST_F(CheckIn, AsksFreeSpaceForTheCommandsWorstCaseOnBothFileSystems) {
    std::string content(500, 'x');
    content += "\n";
    budget = static_cast<unsigned long>(1.1 * static_cast<double>(archiveBytes.size())) + content.size();
    osEnv.statvfs = fakeStatvfs;
    std::string work = upload(content);
    std::string t = vcSession.getTmpDirName();
    ASSERT_EQ(vcPut(VC_TEXT, 42, "1.2", work.c_str(), msg), 0) << msg;
    ASSERT_EQ(probed.size(), 2u);
    EXPECT_EQ(probed[0], t + "/42") << "the work file's file system first";
    EXPECT_EQ(probed[1], archivePath);
}

TEST_F(CheckIn, TooLittleSpaceRefusesBeforeTheCommand) {
    char program[VC_PATH_SIZE];
    vcProgram("delta", program);
    std::string content = "one\n";
    budget = static_cast<unsigned long>(1.1 * static_cast<double>(archiveBytes.size())) + content.size();
    osEnv.statvfs = fakeStatvfs;
    for (int which : {1, 2}) {
        probed.clear();
        shortProbe = which;
        msg[0] = '\0';
        std::string upload_ = upload(content);
        std::string t = vcSession.getTmpDirName();
        EXPECT_EQ(vcPut(VC_TEXT, 42, "1.2", upload_.c_str(), msg), 1);
        const char *where = which == 1 ? "/tmp" : archivePath.c_str();
        EXPECT_EQ(std::string(msg), msgGet(1130, where, program));
        EXPECT_TRUE(logged(1130, where, program));
        EXPECT_FALSE(exists(t)) << "the upload goes with T";
        expectUntouched();
    }
}

TEST_F(CheckIn, AFailedCommandIsUndoneAndItsOutputComesFirst) {
    std::string t;
    ASSERT_EQ(vcPut(VC_TEXT, 42, "1.5", (t = upload("new\n")).c_str(), msg), 1);  // 1.5 is not locked
    std::string reply = msg;
    std::string restored = msgGet(162);
    ASSERT_TRUE(msgEndsWith(162));
    EXPECT_GT(reply.size(), restored.size()) << "delta's own explanation precedes 162";
    EXPECT_NE(reply.find(archivePath), std::string::npos) << reply;
    EXPECT_TRUE(logged(162));
    EXPECT_FALSE(exists(t.substr(0, t.rfind('/'))));
    EXPECT_EQ(cwd(), "/var/tmp");
    expectUntouched();
}

TEST_F(CheckIn, SilentChangesOfTheContentsAreCaughtByTheChecksum) {
    const struct {
        const char *name;
        std::string content;
        std::set<int> messages;  // what the guard may answer
    } cases[] = {
        {"NUL byte (delta crashes)", std::string("one\nt\0wo\n", 9), {162}},
        {"no final newline", "one\ntwo", {163}},
        {"line beginning with 0x01", "one\n\001two\nthree\n", {163, 164}},
    };
    for (const auto &c : cases) {
        msg[0] = '\0';
        clearErrors();
        EXPECT_EQ(checkin(VC_TEXT, 42, "1.2", c.content), 1) << c.name;
        int seen = 0;
        for (int n : c.messages)
            if (msgEndsWith(n)) seen = n;
        EXPECT_NE(seen, 0) << c.name << ": " << msg;
        EXPECT_TRUE(logged(seen)) << c.name;
        expectUntouched();
    }
    // The lock is intact: the right contents go in.
    msg[0] = '\0';
    EXPECT_EQ(checkin(VC_TEXT, 42, "1.2", "one\ntwo\n2\n"), 0) << msg;
    EXPECT_EQ(version(VC_TEXT, 42, "1.2"), "one\ntwo\n2\n");
}

// Where the transfer summed the upload as it arrived, that sum stands for
// the work file's and is what the stored version must match: a sum that
// differs undoes the check-in; where the transfer does not know it (1),
// the work file is summed, so a silent change is still caught.
struct {
    int answer;          // what the transfer's lookup returns
    const char *sum;     // and the sum it gives
    std::string asked;   // the path it was asked about
} transferSum;

int transferSumOf(const char *path, char *out) {
    transferSum.asked = path;
    if (transferSum.answer == 0) snprintf(out, CHECKSUM_SIZE, "%s", transferSum.sum);
    return transferSum.answer;
}

TEST_F(CheckIn, TheUploadsSumFromTheTransferIsTheOneTheStoredVersionMustMatch) {
    char right[CHECKSUM_SIZE];
    std::string sample = upload("one\ntwo\n2\n");
    ASSERT_EQ(getCheckSum(sample.c_str(), right), 0);
    std::string wrong = std::to_string((atoi(right) + 1) % 65536);
    const struct {
        const char *what;
        int answer;
        std::string sum, content;
        int rc, message;  // the result and, on failure, the message it ends with
    } cases[] = {
        {"the transfer's sum differs from the stored version's", 0, wrong, "one\ntwo\n2\n", 1, 163},
        {"not known: the file is summed", 1, "", "one\ntwo", 1, 163},
        {"the transfer's right sum", 0, right, "one\ntwo\n2\n", 0, 0},
    };
    auto saved = vcSession.uploadSum;
    vcSession.uploadSum = transferSumOf;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        msg[0] = '\0';
        transferSum = {c.answer, c.sum.c_str(), ""};
        std::string t = upload(c.content);
        EXPECT_EQ(vcPut(VC_TEXT, 42, "1.2", t.c_str(), msg), c.rc) << msg;
        EXPECT_EQ(transferSum.asked, t.substr(0, t.rfind('/')) + "/42") << "asked about the work file";
        if (c.rc == 0) {
            EXPECT_EQ(version(VC_TEXT, 42, "1.2"), c.content);
        } else {
            EXPECT_TRUE(msgEndsWith(c.message)) << msg;
            expectUntouched();
        }
    }
    vcSession.uploadSum = saved;
}

// The old archive is kept by its inode and read back in the process: a
// verified check-in runs the delta and nothing else.
TEST_F(CheckIn, AVerifiedCheckInRunsOnlyTheDelta) {
    failForks(INT_MAX);
    EXPECT_EQ(checkin(VC_TEXT, 42, "1.2", "one\ntwo\n2\n"), 0) << msg;
    EXPECT_EQ(forkNumber, 1);
    EXPECT_EQ(version(VC_TEXT, 42, "1.2"), "one\ntwo\n2\n");
}

// What the keeping of the old archive rests on: CSSC writes the new archive
// and lock file as new files and renames them into place, so descriptors
// opened before go on reading the old ones (and it refuses an archive with
// a second hard link, which is why no link is made).
TEST_F(CheckIn, TheCommandLeavesTheOldInodesAsTheyWere) {
    auto readAll = [](int fd) {
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = pread(fd, buf, sizeof buf, static_cast<off_t>(text.size()))) > 0) text.append(buf, n);
        return text;
    };
    int oldArchive = open(archivePath.c_str(), O_RDONLY), oldLock = open(lockPath.c_str(), O_RDONLY);
    ASSERT_GE(oldArchive, 0);
    ASSERT_GE(oldLock, 0);
    EXPECT_EQ(checkin(VC_TEXT, 42, "1.2", "one\ntwo\n2\n"), 0) << msg;
    EXPECT_NE(readFile(archivePath), archiveBytes);
    EXPECT_EQ(readAll(oldArchive), archiveBytes);
    EXPECT_EQ(readAll(oldLock), lockBytes);
    close(oldArchive);
    close(oldLock);

    std::string sid;
    checkout(VC_TEXT, 42, "1.2", &sid);
    std::string link = path("second-link");
    ASSERT_EQ(::link(archivePath.c_str(), link.c_str()), 0);
    EXPECT_EQ(checkin(VC_TEXT, 42, sid, "three\n"), 1) << "CSSC refuses a linked archive";
    unlink(link.c_str());
}

// Where no recovery copy can be written, the archive and its lock file are
// still put back, straight from their old inodes.
TEST_F(CheckIn, WithoutRoomForTheCopiesTheOldInodesAreWrittenBack) {
    changeMode(archivePath.c_str(), 0444);
    changeMode(lockPath.c_str(), 0640);
    lockBytes = readFile(lockPath);
    std::string work = upload("no newline");
    std::string t = vcSession.getTmpDirName();
    ASSERT_EQ(mkdir((t + "/42.recovery").c_str(), 0700), 0);
    EXPECT_EQ(vcPut(VC_TEXT, 42, "1.2", work.c_str(), msg), 1);
    EXPECT_TRUE(msgEndsWith(163)) << msg;
    expectUntouched();
    EXPECT_EQ(modeOf(lockPath), 0640u);
    EXPECT_FALSE(exists(t));
}

TEST_F(CheckIn, AnUnverifiableCheckInIsUndone) {
    pendingWithExclusion();
    failForks(INT_MAX, {2});  // delta, then the checksum's get
    EXPECT_EQ(checkin(VC_TEXT, 42, "1.3", "one\n"), 1);
    EXPECT_TRUE(msgEndsWith(164)) << msg;
    EXPECT_TRUE(logged(164));
    expectUntouched();
}

// The three outcomes when the archive cannot be put back.
TEST_F(CheckIn, WhatCannotBeUndoneIsKeptInTheErrorDirectory) {
    const struct {
        const char *name;
        const char *sid;
        std::string content;
        int failFromFork;
        std::set<int> failAtFork;
        int message;
        bool workFileKept;  // a successful delta removes the work file
    } cases[] = {
        // Forks: delta, the checksum's get (the pending delta excludes one,
        // see pendingWithExclusion), then the restore's two copies.
        {"the command failed", "1.5", "new\n", 2, {}, 1126, true},
        {"the checksum differs", "1.3", "no newline", 3, {}, 1127, false},
        {"the checksum cannot be taken", "1.3", "new\n", 3, {2}, 1128, false},
    };
    pendingWithExclusion();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the checked-out archive.
        osEnv = saved;
        changeMode(archivePath.c_str(), 0644);
        writeFile(archivePath, archiveBytes);
        changeMode(archivePath.c_str(), 0444);
        writeFile(lockPath, lockBytes);
        msg[0] = '\0';
        clearErrors();
        std::string work = upload(c.content);
        std::string t = vcSession.getTmpDirName();
        failForks(c.failFromFork, c.failAtFork);
        EXPECT_EQ(vcPut(VC_TEXT, 42, c.sid, work.c_str(), msg), 1);
        osEnv = saved;

        std::string errorDir = errorDirOf(t);
        std::string archiveCopy = errorDir + "/42.recovery", lockCopy = errorDir + "/p.42.recovery";
        EXPECT_STREQ(vcSession.getTmpDirName(), "") << "the session forgets T";
        EXPECT_FALSE(exists(t));
        EXPECT_EQ(cwd(), errorDir);
        EXPECT_EQ(readFile(archiveCopy), archiveBytes);
        EXPECT_EQ(readFile(lockCopy), lockBytes);
        EXPECT_EQ(exists(errorDir + "/42"), c.workFileKept);
        std::string what = archivePath + " \n         and " + lockPath;
        std::string copies = archiveCopy + " \n         and " + lockCopy + " respectively";
        EXPECT_TRUE(msgEndsWith(c.message, what.c_str(), copies.c_str())) << msg;
        EXPECT_TRUE(logged(c.message, archivePath.c_str(), archiveCopy.c_str()));
        EXPECT_EQ(readFile(archiveCopy + ".error"), std::string(msg) + "\n");
        removeTree(errorDir);
    }
}

TEST_F(CheckIn, WithoutALockFileNoRecoveryCopyCanBeMade) {
    vcUnGet(VC_TEXT, 42, "1.2", msg);
    lockBytes = "";
    std::string work = upload("new\n");
    std::string t = vcSession.getTmpDirName();
    EXPECT_EQ(vcPut(VC_TEXT, 42, "1.2", work.c_str(), msg), 1);
    EXPECT_TRUE(msgEndsWith(1131));
    EXPECT_TRUE(logged(1131));
    EXPECT_FALSE(exists(t));
    EXPECT_EQ(readFile(archivePath), archiveBytes);
}

TEST_F(CheckIn, RecoverPutsArchiveAndLockBack) {
    std::string a = path("a.recovery"), l = path("l.recovery");
    writeFile(a, archiveBytes);
    writeFile(l, lockBytes);
    changeMode(archivePath.c_str(), 0644);
    writeFile(archivePath, "damaged");
    changeMode(archivePath.c_str(), 0444);
    writeFile(lockPath, "damaged");
    EXPECT_EQ(recoverSCCSfile(archivePath.c_str(), a.c_str(), l.c_str()), 1);
    expectUntouched();
    EXPECT_EQ(recoverSCCSfile(archivePath.c_str(), path("missing").c_str(), l.c_str()), 0);
}

// Fails every write.
ssize_t failingWrite(int, const void *, size_t) {
    errno = ENOSPC;
    return -1;
}

TEST_F(VcHome, CopyMakesMode0644AndRemovesAFailedCopy) {
    std::string from = path("from"), to = path("to");
    writeFile(from, "");
    umask(077);
    EXPECT_EQ(vcCopy(from.c_str(), to.c_str()), 0);
    umask(022);
    EXPECT_EQ(readFile(to), "");
    EXPECT_EQ(modeOf(to), 0644u);

    std::string big = randomBytes(200000, 3);
    writeFile(from, big);
    EXPECT_EQ(vcCopy(from.c_str(), to.c_str()), 0);
    EXPECT_EQ(readFile(to), big);

    OsEnv saved = osEnv;
    osEnv.write = failingWrite;
    EXPECT_EQ(vcCopy(from.c_str(), to.c_str()), 1);
    osEnv = saved;
    EXPECT_TRUE(logged(419, from.c_str(), to.c_str()));
    EXPECT_FALSE(exists(to));
    EXPECT_EQ(vcCopy(path("missing").c_str(), to.c_str()), 1);
    EXPECT_TRUE(logged(426, "No such file or directory", "open", path("missing").c_str()));
}

// --- As an unprivileged family account ----------------------------------

// A throw-away account that owns a scratch family home.
class FamilyAccount {
  public:
    std::string name, home;
    std::string driver;  // the test driver where the account can run it
    uid_t uid = 0;
    gid_t gid = 0;
    bool ok = false;
    FamilyAccount() {
        driver = reachableCopy(VCDRIVER);
        if (driver.empty()) return;
        name = "tavovc" + std::to_string(getpid() % 100000);
        char t[] = "/tmp/vcfamXXXXXX";
        home = mkdtemp(t);
        if (accountTool({"useradd", "-M", "-d", home, "-s", "/usr/sbin/nologin", name}) != 0) return;
        struct passwd *pw = getpwnam(name.c_str());
        if (pw == nullptr) return;
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        ok = chown(home.c_str(), uid, gid) == 0;
    }
    ~FamilyAccount() {
        // Session and error directories that the account left in /var/tmp.
        if (DIR *d = opendir("/var/tmp")) {
            while (struct dirent *e = readdir(d)) {
                std::string p = std::string("/var/tmp/") + e->d_name;
                struct stat st;
                if (e->d_name[0] != '.' && lstat(p.c_str(), &st) == 0 && st.st_uid == uid && uid != 0)
                    removeTree(p);
            }
            closedir(d);
        }
        if (!home.empty()) removeTree(home);
        if (!name.empty()) accountTool({"userdel", name});
        if (!driver.empty()) removeCopy(driver);
    }

    // Runs the test driver as this account (uid 0 runs it as root); returns
    // its standard output, the status in *status.
    std::string drive(const std::vector<std::string> &args, int *status, bool asRoot = false) {
        int fds[2];
        if (pipe(fds) != 0) return "";
        pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            if (!asRoot && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(99);
            std::vector<const char *> argv = {driver.c_str(), home.c_str()};
            for (const auto &a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execv(driver.c_str(), const_cast<char *const *>(argv.data()));
            _exit(98);
        }
        close(fds[1]);
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        waitpid(pid, status, 0);
        return out;
    }
};

TEST(VcUnprivileged, CheckInAndItsRecoveryWorkForTheFamilyAccount) {
    if (getuid() != 0) TEST_CANNOT_RUN("needs root to make a throw-away family account");
    FamilyAccount family;
    ASSERT_TRUE(family.ok) << "no copy of the driver or useradd failed";
    setenv("TAVO_VCTYPE", "SCCS", 1);
    setenv("TAVO_VCBIN", kCssc, 1);
    auto own = [&](const std::string &name, const std::string &content) {
        std::string p = family.home + "/" + name;
        writeFile(p, content);
        if (chown(p.c_str(), family.uid, family.gid) != 0) ADD_FAILURE();
        return p;
    };
    std::string first = own("first", "one\ntwo\n");
    std::string broken = own("broken", std::string("one\n\0\n", 6));
    std::string second = own("second", "one\ntwo\nthree\n");
    std::string out = family.home + "/out";
    std::string a = family.home + "/vc/0/0/0/0/s.42", lock = family.home + "/vc/0/0/0/0/p.42";
    int status = 0;

    EXPECT_EQ(family.drive({"create", "0", "42", first}, &status), "rc=0\n");
    EXPECT_EQ(family.drive({"edit", "0", "42", "1.1", out}, &status), "sid=1.2\nrc=0\n");
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, family.uid);
    EXPECT_EQ(st.st_mode & 0777, 0444u) << "the archive is read-only for its owner too";
    EXPECT_NE(readFile(lock).find(family.name), std::string::npos) << "the lock is the family's";

    // The failed delta is undone although the archive is read-only.
    std::string before = readFile(a), lockBefore = readFile(lock);
    std::string said = family.drive({"put", "0", "42", "1.2", broken}, &status);
    EXPECT_EQ(said.substr(0, 5), "rc=1\n") << said;
    EXPECT_NE(said.find(msgGet(162)), std::string::npos) << said;
    EXPECT_EQ(readFile(a), before);
    EXPECT_EQ(readFile(lock), lockBefore);

    EXPECT_EQ(family.drive({"put", "0", "42", "1.2", second}, &status), "rc=0\n");
    EXPECT_EQ(family.drive({"get", "0", "42", "1.2", out}, &status), "rc=0\n");
    EXPECT_EQ(readFile(out), "one\ntwo\nthree\n");

    // A lock that another account holds is refused by SCCS itself, and the
    // archive stays as it was.
    EXPECT_EQ(family.drive({"edit", "0", "42", "1.2", "-lock"}, &status, true), "sid=1.3\nrc=0\n");
    before = readFile(a);
    said = family.drive({"put", "0", "42", "1.3", second}, &status);
    EXPECT_EQ(said.substr(0, 5), "rc=1\n") << said;
    EXPECT_EQ(readFile(a), before);
}

}  // namespace
