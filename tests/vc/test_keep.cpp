// Archive changes kept until their commit: a worker that dies after it
// changed an archive (check-in, delta removal, the removal of a whole
// archive) leaves its intent record, and the next settling puts the archive
// back byte for byte unless the database says the change was committed; a
// live worker's change is never settled under it; a wait for a busy archive
// is bounded and holds up no other archive.  A settling cut short is done
// again safely, one that cannot put the archive back keeps what it needs,
// and neither a symbolic link for vc/.intent nor a record that is no regular
// file or does not parse holds anything up.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <fstream>
#include <functional>
#include <map>

#include "vcfixture.h"

using namespace vctest;

namespace {

// The bytes of every file below dir, by path relative to it.
std::map<std::string, std::string> snapshot(const std::string &dir) {
    std::map<std::string, std::string> files;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return files;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name.rfind(".lock.", 0) == 0) continue;
        std::string full = dir + "/" + name;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            for (auto &[k, v] : snapshot(full)) files[name + "/" + k] = v;
        } else {
            files[name] = readFile(full);
        }
    }
    closedir(d);
    return files;
}

// What the committed database says in a case: whether the version row is there.
int rowThere = 0;
int versionExists(const VcKeepEvidence *) { return rowThere; }

double seconds() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

class Keep : public VcHome {
  protected:
    std::string archiveDir() { return home + "/vc/0/0/0/0"; }
    std::string intents() { return home + "/vc/.intent"; }
    // Runs change in a child that begins the kept change and dies without
    // ending it, as a worker killed outright does.
    void dieAfter(int type, long id, int present, const std::function<void()> &change) {
        pid_t pid = fork();
        if (pid == 0) {
            if (vcKeepBegin(type, id, 700, present, 0, msg) != 0) _exit(3);
            change();
            kill(getpid(), SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the change could not begin: " << msg;
    }
};

// A check-in, a delta removal and a whole archive's removal by a worker that
// died: not committed, the archive is back as it was (byte for byte, its
// edit lock too); committed, the change stays.  Either way the record and
// the keep go.
TEST_F(Keep, AChangeOfAWorkerThatDiedIsPutBackUnlessTheDatabaseHasIt) {
    struct Case {
        const char *name;
        int type;
        int present;  // the change is committed when the row is (1) or is not (0) there
        bool committed;
    } cases[] = {
        {"check-in, not committed", VC_TEXT, 1, false}, {"check-in, committed", VC_TEXT, 1, true},
        {"delta removal, not committed", VC_TEXT, 0, false}, {"removal, not committed", VC_TEXT, 0, false},
        {"binary check-in, not committed", VC_BINARY, 1, false}, {"binary removal, not committed", VC_BINARY, 0, false},
    };
    long id = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        id++;
        std::string name = c.name;
        ASSERT_EQ(create(c.type, id, textVersion(50, 1)), 0) << msg;
        std::string sid;
        bool removal = name.find("removal") == 0 || name.find("binary removal") == 0;
        bool deltaRemoval = name.find("delta removal") == 0;
        if (deltaRemoval) {
            checkout(c.type, id, "1.1", &sid);
            ASSERT_EQ(checkin(c.type, id, "1.2", textVersion(50, 2)), 0) << msg;
        }
        if (!removal && !deltaRemoval) checkout(c.type, id, "1.1", &sid);
        auto before = snapshot(archiveDir());
        dieAfter(c.type, id, c.present, [&] {
            if (deltaRemoval)
                vcUnPut(c.type, id, "1.2", msg);
            else if (removal)
                vcKeepRemoveArchive();
            else
                checkin(c.type, id, sid, textVersion(50, 9));
        });
        auto changed = snapshot(archiveDir());
        EXPECT_NE(changed, before) << "the change was made";
        rowThere = (c.committed == (c.present == 1)) ? 1 : 0;
        EXPECT_EQ(vcKeepRecover(versionExists), 1);
        auto after = snapshot(archiveDir());
        if (c.committed)
            EXPECT_EQ(after, changed);
        else
            EXPECT_EQ(after, before);
        EXPECT_TRUE(snapshot(intents()).empty()) << "the record and the keep go";
        EXPECT_EQ(vcKeepRecover(versionExists), 0) << "settled once";
    }
    // The archive put back takes the check-in it lost.
    ASSERT_EQ(checkin(VC_TEXT, 41, "1.2", textVersion(50, 3)), 0) << msg;
    EXPECT_EQ(version(VC_TEXT, 41, "1.2"), textVersion(50, 3));
}

// The lock a command that died left, of whatever kind (here a directory
// with a file in it), does not stop the putting back of its archive.
TEST_F(Keep, ALockDirectoryOfTheCommandThatDiedGoesWithThePuttingBack) {
    ASSERT_EQ(create(VC_TEXT, 70, textVersion(20, 1)), 0) << msg;
    std::string sid;
    checkout(VC_TEXT, 70, "1.1", &sid);
    auto before = snapshot(archiveDir());
    std::string s = archive(70);
    std::string z = s.substr(0, s.rfind('/') + 1) + "z." + s.substr(s.rfind('/') + 3);
    dieAfter(VC_TEXT, 70, 1, [&] {
        checkin(VC_TEXT, 70, sid, textVersion(20, 2));
        mkdir(z.c_str(), 0755);
        std::ofstream(z + "/held") << "1234\n";
    });
    rowThere = 0;
    EXPECT_EQ(vcKeepRecover(versionExists), 1) << "settled";
    EXPECT_EQ(snapshot(archiveDir()), before);
    EXPECT_TRUE(snapshot(intents()).empty());
}

// What a worker that died left without a record (a keep whose record was
// never written, a keep being dropped, a record never renamed into place)
// goes at the next settling; what a live worker holds stays.
TEST_F(Keep, WhatADeadWorkerLeftWithoutARecordGoesAtTheNextSettling) {
    mkdir((home + "/vc").c_str(), 0755);
    ASSERT_EQ(mkdir(intents().c_str(), 0755), 0);
    for (const char *d : {"77.keep", "78.keep.drop", "80.keep"}) {
        ASSERT_EQ(mkdir((intents() + "/" + d).c_str(), 0700), 0) << d;
        std::ofstream(intents() + "/" + d + "/s.77") << "kept\n";
    }
    std::ofstream(intents() + "/79.new") << "0 700 1\n";
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t live = fork();
    if (live == 0) {
        int fd = open((intents() + "/80.keep").c_str(), O_RDONLY | O_DIRECTORY);
        flock(fd, LOCK_EX);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    vcKeepRecover(versionExists);
    auto left = snapshot(intents());
    std::string names;
    for (const auto &[name, bytes] : left) names += name + " ";
    EXPECT_EQ(names.find("77.keep"), std::string::npos) << names;
    EXPECT_EQ(names.find("78.keep.drop"), std::string::npos) << names;
    EXPECT_EQ(names.find("79.new"), std::string::npos) << names;
    EXPECT_NE(names.find("80.keep"), std::string::npos) << "a live worker's keep stays: " << names;
    (void)!write(release[1], &c, 1);
    waitpid(live, nullptr, 0);
    vcKeepRecover(versionExists);
    EXPECT_TRUE(snapshot(intents()).empty()) << "and goes once its worker is gone";
}

// A creation that died leaves no archive behind.
TEST_F(Keep, ACreationOfAWorkerThatDiedGoesWhole) {
    dieAfter(VC_TEXT, 51, 1, [&] { create(VC_TEXT, 51, "new\n"); });
    EXPECT_TRUE(exists(archive(51)));
    rowThere = 0;
    EXPECT_EQ(vcKeepRecover(versionExists), 1);
    EXPECT_FALSE(exists(archive(51)));
    EXPECT_EQ(create(VC_TEXT, 51, "again\n"), 0) << msg;
}

// The change of a live worker is its own: not settled under it, and its
// archive's lock is waited for at most the time given (with the message),
// while another archive is not held up at all.
TEST_F(Keep, ALiveChangeIsNotSettledAndItsArchiveIsWaitedForBounded) {
    ASSERT_EQ(create(VC_TEXT, 60, "one\n"), 0) << msg;
    ASSERT_EQ(create(VC_TEXT, 61, "other\n"), 0) << msg;
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int rc = vcKeepBegin(VC_TEXT, 60, 800, 1, 0, msg);
        char c = rc == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(2);
        if (read(release[0], &c, 1) != 1) _exit(2);
        (void)vcKeepEnd(1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    rowThere = 0;
    EXPECT_EQ(vcKeepRecover(versionExists), 0) << "a live change is left alone";

    double start = seconds();
    msg[0] = '\0';
    int rc = vcKeepBegin(VC_TEXT, 60, 801, 1, 1, msg);
    double took = seconds() - start;
    EXPECT_EQ(rc, 1740);
    EXPECT_TRUE(msgHas(1740, archive(60).c_str(), "1")) << msg;
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 5.0);

    start = seconds();
    EXPECT_EQ(vcKeepBegin(VC_TEXT, 61, 802, 1, 1, msg), 0) << msg;
    EXPECT_LT(seconds() - start, 0.9) << "another archive is not held up (the wait above lasts its bound)";
    (void)vcKeepEnd(0);

    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(snapshot(intents()).empty());
    EXPECT_EQ(vcKeepBegin(VC_TEXT, 60, 803, 1, 0, msg), 0) << msg;
    (void)vcKeepEnd(1);
}

// A live creation of a binary directory holds no archive lock (there was
// no directory to lock when it began): only its record's flock tells a
// settling, or a use of the archive, that its change still runs.
TEST_F(Keep, ALiveBinaryCreationIsNotSettledUnderIt) {
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int rc = vcKeepBegin(VC_BINARY, 62, 804, 1, 0, msg);
        if (rc == 0) rc = create(VC_BINARY, 62, textVersion(50, 1));
        char c = rc == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(2);
        if (read(release[0], &c, 1) != 1) _exit(2);
        (void)vcKeepEnd(1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    std::string dir = home + "/vc/" + vcLocation(62, VC_BINARY);
    auto made = snapshot(dir);
    ASSERT_FALSE(made.empty());
    rowThere = 0;
    vcKeepSetJudge(versionExists);
    EXPECT_EQ(vcKeepRecover(versionExists), 0) << "a live change is left alone";
    EXPECT_EQ(version(VC_BINARY, 62, "1.1"), textVersion(50, 1)) << msg;
    vcKeepSetJudge(nullptr);
    EXPECT_EQ(snapshot(dir), made) << "the live creation keeps what it made";
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(snapshot(dir), made);
    EXPECT_TRUE(snapshot(intents()).empty());
}

// A binary store below vc/ on another file system than vc/.intent: the
// keep copies what it cannot link, and puts it back by copies too.
TEST_F(Keep, ABinaryStoreOnAnotherFileSystemIsKeptByCopies) {
    std::string other = home + "/vc/0";
    ASSERT_EQ(makePath(other.c_str(), 0755), 0);
    ASSERT_EQ(makePath(intents().c_str(), 0755), 0);
    ASSERT_EQ(mount("tmpfs", other.c_str(), "tmpfs", 0, "size=8m"), 0) << strerror(errno);
    ASSERT_EQ(create(VC_BINARY, 45, textVersion(50, 1)), 0) << msg;
    std::string sid;
    checkout(VC_BINARY, 45, "1.1", &sid);
    auto before = snapshot(archiveDir());
    msg[0] = '\0';
    EXPECT_EQ(vcKeepBegin(VC_BINARY, 45, 700, 1, 0, msg), 0) << msg;
    EXPECT_EQ(checkin(VC_BINARY, 45, sid, textVersion(50, 2)), 0) << msg;
    EXPECT_EQ(version(VC_BINARY, 45, "1.2"), textVersion(50, 2)) << msg;
    (void)vcKeepEnd(0);
    EXPECT_EQ(snapshot(archiveDir()), before) << "put back as it was";
    EXPECT_TRUE(snapshot(intents()).empty());
    EXPECT_EQ(vcKeepBegin(VC_BINARY, 45, 701, 1, 0, msg), 0) << msg;
    EXPECT_EQ(checkin(VC_BINARY, 45, sid, textVersion(50, 3)), 0) << msg;
    (void)vcKeepEnd(1);
    EXPECT_EQ(version(VC_BINARY, 45, "1.2"), textVersion(50, 3)) << msg;
    EXPECT_TRUE(snapshot(intents()).empty());
    umount2(other.c_str(), MNT_DETACH);
}

// A keep that cannot be made for want of room says so, naming the
// archive, the keep and the system's reason; nothing is changed.
TEST_F(Keep, AKeepWithoutRoomSaysWhy) {
    std::string big;
    for (int i = 0; big.size() < 200000; i++) big += "line " + std::to_string(i) + " of a large text\n";
    ASSERT_EQ(create(VC_TEXT, 46, big), 0) << msg;
    ASSERT_EQ(makePath(intents().c_str(), 0755), 0);
    ASSERT_EQ(mount("tmpfs", intents().c_str(), "tmpfs", 0, "size=64k"), 0) << strerror(errno);
    auto before = snapshot(archiveDir());
    msg[0] = '\0';
    clearErrors();
    EXPECT_EQ(vcKeepBegin(VC_TEXT, 46, 700, 1, 0, msg), 1761);
    std::string keep = intents() + "/46.keep";
    EXPECT_TRUE(msgHas(1761, archive(46).c_str(), keep.c_str(), errnoText(ENOSPC))) << msg;
    EXPECT_TRUE(logged(1761, archive(46).c_str(), keep.c_str(), errnoText(ENOSPC)));
    EXPECT_EQ(vcKeepActive(), 0);
    EXPECT_EQ(snapshot(archiveDir()), before);
    EXPECT_FALSE(exists(keep)) << "nothing half kept";
    umount2(intents().c_str(), MNT_DETACH);
    EXPECT_EQ(vcKeepBegin(VC_TEXT, 46, 701, 1, 0, msg), 0) << msg;
    (void)vcKeepEnd(1);
}

namespace {

// The rename of the settling below: the real one, then the process dies
// right after the rename numbered killAt.
int killAt = 0, renames = 0;
int renameThenDie(const char *from, const char *to) {
    int rc = ::rename(from, to);
    if (++renames == killAt) kill(getpid(), SIGKILL);
    return rc;
}

// Runs a settling in a child that dies right after its rename numbered at.
// True when it died so.
bool settlingKilledAfterRename(int at) {
    pid_t pid = fork();
    if (pid == 0) {
        killAt = at;
        osEnv.rename = renameThenDie;
        vcKeepRecover(versionExists);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

}  // namespace

// A settling that is itself killed after any of its renames leaves a state
// that the next settling still puts back whole: no file that the first one
// already put back counts as new, the kept files are never consumed.
TEST_F(Keep, ASettlingKilledAfterAnyOfItsStepsIsRepeatedSafely) {
    long id = 70;
    for (int type : {VC_TEXT, VC_BINARY}) {
        for (int at = 1; at <= 5; at++) {
            SCOPED_TRACE((type == VC_TEXT ? "text, killed after rename " : "binary, killed after rename ") +
                         std::to_string(at));
            id++;
            ASSERT_EQ(create(type, id, textVersion(50, 1)), 0) << msg;
            std::string sid;
            checkout(type, id, "1.1", &sid);
            ASSERT_EQ(checkin(type, id, sid, textVersion(50, 2)), 0) << msg;
            checkout(type, id, "1.2", &sid);
            auto before = snapshot(archiveDir());
            dieAfter(type, id, 1, [&] { checkin(type, id, sid, textVersion(50, 9)); });
            ASSERT_NE(snapshot(archiveDir()), before);
            rowThere = 0;
            (void)settlingKilledAfterRename(at);  // or not killed: fewer renames than at
            vcKeepRecover(versionExists);
            EXPECT_EQ(snapshot(archiveDir()), before) << "put back whole";
            EXPECT_TRUE(snapshot(intents()).empty()) << "the record and the keep go";
        }
    }
}

// A failed restore keeps what it needs: the keep and the record stay, the
// archive takes no change meanwhile, and a later settling puts it back.
TEST_F(Keep, ARestoreThatFailsKeepsTheKeepAndTheRecordUntilItSucceeds) {
    ASSERT_EQ(create(VC_TEXT, 93, textVersion(50, 1)), 0) << msg;
    std::string sid;
    checkout(VC_TEXT, 93, "1.1", &sid);
    auto before = snapshot(archiveDir());
    dieAfter(VC_TEXT, 93, 1, [&] { checkin(VC_TEXT, 93, sid, textVersion(50, 9)); });
    // The archive's name taken by a directory: nothing can be renamed over it.
    std::string a = archive(93);
    ASSERT_EQ(unlink(a.c_str()), 0);
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    writeFile(a + "/x", "x\n");
    rowThere = 0;
    EXPECT_EQ(vcKeepRecover(versionExists), 0) << "not settled";
    EXPECT_TRUE(exists(intents() + "/93")) << "the record stays";
    EXPECT_TRUE(exists(intents() + "/93.keep")) << "the keep stays";
    std::string keep = intents() + "/93.keep", record = intents() + "/93";
    EXPECT_TRUE(logged(1754, a.c_str(), errnoText(EISDIR), keep.c_str(), a.c_str(), record.c_str()));
    msg[0] = '\0';
    EXPECT_EQ(vcKeepBegin(VC_TEXT, 93, 901, 1, 0, msg), 1759) << "no change before it is put back";
    EXPECT_TRUE(msgHas(1759, a.c_str(), keep.c_str(), record.c_str())) << "the user is told why: " << msg;
    EXPECT_EQ(vcKeepActive(), 0);
    removeTree(a);
    EXPECT_EQ(vcKeepRecover(versionExists), 1);
    EXPECT_EQ(snapshot(archiveDir()), before);
    EXPECT_TRUE(snapshot(intents()).empty());
}

// vc/.intent must be a directory of its own: a symbolic link to somewhere
// else is neither written through nor read through.
TEST_F(Keep, AnIntentDirectoryThatIsASymbolicLinkIsRefused) {
    ASSERT_EQ(create(VC_TEXT, 91, textVersion(50, 1)), 0) << msg;
    char t[] = "/dev/shm/keepXXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    std::string target = t;
    ASSERT_EQ(symlink(t, intents().c_str()), 0);
    writeFile(target + "/91", "0 700 1\n");
    auto before = snapshot(archiveDir());
    msg[0] = '\0';
    EXPECT_EQ(vcKeepBegin(VC_TEXT, 91, 700, 1, 0, msg), 1);
    EXPECT_TRUE(msgHas(1752, intents().c_str())) << msg;
    EXPECT_EQ(vcKeepActive(), 0);
    rowThere = 0;
    EXPECT_EQ(vcKeepRecover(versionExists), 0);
    EXPECT_EQ(snapshot(archiveDir()), before);
    auto left = snapshot(target);
    EXPECT_EQ(left.size(), 1u) << "nothing written there";
    EXPECT_TRUE(left.count("91")) << "nothing read there";
    removeTree(target);
}

// A record that is no regular file or does not parse: the settling neither
// hangs nor leaves it blocking its source; it is moved aside with its
// message, and the source's archive can be changed again.
TEST_F(Keep, ARecordThatCannotBeUsedIsMovedAside) {
    struct Case {
        const char *name;
        std::function<void(const std::string &)> make;
    } cases[] = {
        {"fifo", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"directory", [](const std::string &p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
        {"symbolic link", [](const std::string &p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
        {"garbage", [](const std::string &p) { writeFile(p, "junk\n"); }},
        {"no file type", [](const std::string &p) { writeFile(p, "9 700 1\n"); }},
        {"trailing text", [](const std::string &p) { writeFile(p, "0 700 1 x\n"); }},
    };
    long id = 120;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        id++;
        ASSERT_EQ(create(VC_TEXT, id, textVersion(50, 1)), 0) << msg;
        ASSERT_EQ(makePath(intents().c_str(), 0755), 0);
        std::string record = intents() + "/" + std::to_string(id);
        c.make(record);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(5);
            vcKeepRecover(versionExists);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the settling hung";
        struct stat st;
        EXPECT_NE(lstat(record.c_str(), &st), 0) << "moved from its name";
        EXPECT_EQ(lstat((record + ".bad.1").c_str(), &st), 0) << "kept for the administrator";
        msg[0] = '\0';
        EXPECT_EQ(vcKeepBegin(VC_TEXT, id, 900, 1, 0, msg), 0) << msg;
        (void)vcKeepEnd(0);
        EXPECT_EQ(vcKeepRecover(versionExists), 0);
    }
    // Logged where the settling runs.
    writeFile(intents() + "/121", "junk\n");
    vcKeepRecover(versionExists);
    std::string reason = msgGet(1756);
    EXPECT_TRUE(logged(1753, (intents() + "/121").c_str(), reason.c_str(), (intents() + "/121.bad.2").c_str(),
                       (intents() + "/121.keep.bad.2").c_str()))
        << "an earlier one is not replaced";
    EXPECT_TRUE(exists(intents() + "/121.bad.1"));
}

// A failed put back at the end of a live change (not committed) keeps the
// keep and the record just as the settling does: the next settling puts
// the archive back.
TEST_F(Keep, APutBackThatFailsAtTheEndOfAChangeKeepsTheKeepAndTheRecord) {
    ASSERT_EQ(create(VC_TEXT, 94, textVersion(50, 1)), 0) << msg;
    std::string sid;
    checkout(VC_TEXT, 94, "1.1", &sid);
    auto before = snapshot(archiveDir());
    ASSERT_EQ(vcKeepBegin(VC_TEXT, 94, 902, 1, 0, msg), 0) << msg;
    ASSERT_EQ(checkin(VC_TEXT, 94, sid, textVersion(50, 9)), 0) << msg;
    std::string a = archive(94);
    ASSERT_EQ(unlink(a.c_str()), 0);
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    (void)vcKeepEnd(0);
    EXPECT_EQ(vcKeepActive(), 0);
    std::string keep = intents() + "/94.keep", record = intents() + "/94";
    EXPECT_TRUE(exists(record)) << "the record stays";
    EXPECT_TRUE(exists(keep + "/" + a.substr(a.rfind('/') + 1))) << "the keep stays";
    EXPECT_TRUE(logged(1754, a.c_str(), errnoText(EISDIR), keep.c_str(), a.c_str(), record.c_str()));
    removeTree(a);
    rowThere = 0;
    EXPECT_EQ(vcKeepRecover(versionExists), 1);
    EXPECT_EQ(snapshot(archiveDir()), before);
    EXPECT_TRUE(snapshot(intents()).empty());
}

// A keep whose list of files is missing or damaged cannot be put back: it
// goes aside with its record (the archive as it is, for the family
// administrator, who is told what to do), and the source can be changed
// again.  So it does when the list is found damaged at a change's end.
TEST_F(Keep, AKeepWithoutAListThatCanBeReadGoesAsideWithItsRecord) {
    struct Case {
        const char *name;
        std::function<void(const std::string &)> spoil;  // the list's path
        bool atEnd = false;  // found by vcKeepEnd(0), else by a settling
    } cases[] = {
        {"missing", [](const std::string &p) { ASSERT_EQ(unlink(p.c_str()), 0); }},
        {"cut short", [](const std::string &p) { writeFile(p, "present\ns.0001"); }},
        {"garbage", [](const std::string &p) { writeFile(p, "maybe\n"); }},
        {"missing at the end", [](const std::string &p) { ASSERT_EQ(unlink(p.c_str()), 0); }, true},
    };
    long id = 140;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        id++;
        ASSERT_EQ(create(VC_TEXT, id, textVersion(50, 1)), 0) << msg;
        std::string sid;
        checkout(VC_TEXT, id, "1.1", &sid);
        std::string record = intents() + "/" + std::to_string(id), keep = record + ".keep";
        if (c.atEnd) {
            ASSERT_EQ(vcKeepBegin(VC_TEXT, id, 700, 1, 0, msg), 0) << msg;
            ASSERT_EQ(checkin(VC_TEXT, id, sid, textVersion(50, 9)), 0) << msg;
        } else {
            dieAfter(VC_TEXT, id, 1, [&] { checkin(VC_TEXT, id, sid, textVersion(50, 9)); });
        }
        auto keptFiles = snapshot(keep);
        c.spoil(keep + "/.manifest");
        auto changed = snapshot(archiveDir());
        rowThere = 0;
        msg[0] = '\0';
        if (c.atEnd) {
            EXPECT_EQ(vcKeepEnd(0, msg), 1753) << "the change is answered as failed";
        } else {
            EXPECT_EQ(vcKeepRecover(versionExists), 0);
        }
        EXPECT_EQ(snapshot(archiveDir()), changed) << "the archive is left as it is";
        EXPECT_FALSE(exists(record));
        EXPECT_FALSE(exists(keep));
        auto aside = snapshot(keep + ".bad.1");
        for (const auto &[name, bytes] : keptFiles) {
            if (name != ".manifest") {
                EXPECT_EQ(aside[name], bytes) << name << " is kept aside";
            }
        }
        std::string reason = msgGet(1760);
        EXPECT_TRUE(logged(1753, record.c_str(), reason.c_str(), (record + ".bad.1").c_str(),
                           (keep + ".bad.1").c_str()));
        if (c.atEnd) {
            EXPECT_TRUE(msgHas(1753, record.c_str(), reason.c_str(), (record + ".bad.1").c_str(),
                               (keep + ".bad.1").c_str()))
                << "the answer says so: " << msg;
        }
        msg[0] = '\0';
        EXPECT_EQ(vcKeepBegin(VC_TEXT, id, 900, 1, 0, msg), 0) << msg;
        (void)vcKeepEnd(1);
    }
}

// A record that cannot be used, found while its keep still shares the
// archive's SCCS files (a worker killed after it kept them and before the
// archive got its copies), goes aside with a keep of its own bytes: the
// archive, left as it is, has one link again and SCCS takes it.
TEST_F(Keep, AKeepMovedAsideLeavesTheArchiveWithOneLink) {
    const long id = 170;
    ASSERT_EQ(create(VC_TEXT, id, textVersion(50, 1)), 0) << msg;
    std::string sid;
    checkout(VC_TEXT, id, "1.1", &sid);
    dieAfter(VC_TEXT, id, 1, [] {});
    char dir[VC_PATH_SIZE], archive[VC_PATH_SIZE];
    vcTextOrPvcsBinaryPath(VC_TEXT, id, dir, archive);
    std::string record = intents() + "/" + std::to_string(id), keep = record + ".keep";
    std::string base = strrchr(archive, '/') + 1, lock = std::string(dir) + "/p." + base.substr(2);
    // The keep as it stood before the copies were swapped in: links.
    for (const std::string &file : {std::string(archive), lock}) {
        std::string kept = keep + "/" + file.substr(file.rfind('/') + 1);
        ASSERT_EQ(unlink(kept.c_str()), 0) << kept;
        ASSERT_EQ(link(file.c_str(), kept.c_str()), 0) << kept;
    }
    auto kept = snapshot(keep);
    auto before = snapshot(dir);
    writeFile(record, "junk\n");
    vcKeepRecover(versionExists);
    EXPECT_FALSE(exists(record));
    EXPECT_EQ(snapshot(keep + ".bad.1"), kept) << "the keep aside holds the same bytes";
    EXPECT_EQ(snapshot(dir), before) << "the archive is left as it is";
    for (const std::string &file : {std::string(archive), lock}) {
        struct stat st;
        ASSERT_EQ(lstat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_nlink, 1u) << file;
    }
    EXPECT_EQ(checkin(VC_TEXT, id, sid, textVersion(50, 9)), 0) << "SCCS takes the archive: " << msg;
}

namespace {

// The write of the settlings below: ENOSPC for every write while noRoom.
bool noRoom = false;
ssize_t writeWithoutRoom(int fd, const void *buf, size_t n) {
    if (noRoom) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, buf, n);
}

}  // namespace

// A keep that still shares the archive's SCCS files and goes aside with a
// record that cannot be used leaves the archive with one link in the end,
// whatever cut the moving aside short: a kill after any of its renames, or
// no room for the copies; the next look finishes it.  The keep aside holds
// the bytes, modes and times kept, and nothing else.
TEST_F(Keep, AKeepMovedAsideIsGivenItsOwnCopiesWhateverCutTheMoveShort) {
    struct Case {
        const char *name;
        int killAt;   // the rename after which the first settling dies (0: none)
        bool noRoom;  // the first settling has no room to write
    } cases[] = {
        {"killed after the keep's rename", 1, false},
        {"killed after the second rename", 2, false},
        {"killed after the third rename", 3, false},
        {"killed after the fourth rename", 4, false},
        {"no room for the copies", 0, true},
    };
    long id = 180;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        id++;
        ASSERT_EQ(create(VC_TEXT, id, textVersion(50, 1)), 0) << msg;
        std::string sid;
        checkout(VC_TEXT, id, "1.1", &sid);
        dieAfter(VC_TEXT, id, 1, [] {});
        char dir[VC_PATH_SIZE], archive[VC_PATH_SIZE];
        vcTextOrPvcsBinaryPath(VC_TEXT, id, dir, archive);
        std::string record = intents() + "/" + std::to_string(id), keep = record + ".keep";
        std::string base = strrchr(archive, '/') + 1, lock = std::string(dir) + "/p." + base.substr(2);
        // Old times, so that a copy made now shows it did not keep them.
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        std::map<std::string, struct stat> keptStat;
        for (const std::string &file : {std::string(archive), lock}) {
            std::string name = file.substr(file.rfind('/') + 1), kept = keep + "/" + name;
            ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0) << file;
            ASSERT_EQ(unlink(kept.c_str()), 0) << kept;
            ASSERT_EQ(link(file.c_str(), kept.c_str()), 0) << kept;
            ASSERT_EQ(lstat(kept.c_str(), &keptStat[name]), 0);
        }
        auto kept = snapshot(keep);
        auto before = snapshot(dir);
        writeFile(record, "junk\n");
        pid_t pid = fork();
        if (pid == 0) {
            renames = 0;
            killAt = c.killAt;
            noRoom = c.noRoom;
            osEnv.rename = renameThenDie;
            osEnv.write = writeWithoutRoom;
            vcKeepRecover(versionExists);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(c.killAt == 0 ? WIFEXITED(status) : WIFSIGNALED(status)) << "the first settling ran as planned";
        vcKeepRecover(versionExists);
        EXPECT_FALSE(exists(record));
        EXPECT_EQ(readFile(record + ".bad.1"), "junk\n");
        EXPECT_EQ(snapshot(keep + ".bad.1"), kept) << "the keep aside holds the same files and bytes";
        EXPECT_EQ(snapshot(dir), before) << "the archive is left as it is";
        for (const auto &[name, was] : keptStat) {
            struct stat st;
            ASSERT_EQ(lstat((keep + ".bad.1/" + name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode, was.st_mode) << name;
            EXPECT_EQ(st.st_mtim.tv_sec, was.st_mtim.tv_sec) << name << " keeps its time";
        }
        for (const std::string &file : {std::string(archive), lock}) {
            struct stat st;
            ASSERT_EQ(lstat(file.c_str(), &st), 0) << file;
            EXPECT_EQ(st.st_nlink, 1u) << file;
        }
        EXPECT_EQ(checkin(VC_TEXT, id, sid, textVersion(50, 9)), 0) << "SCCS takes the archive: " << msg;
    }
}

// A moving aside killed between its renames loses nothing: the keep of a
// record that cannot be used is moved first, the next settling moves the
// record to it, and no later change removes the keep.
TEST_F(Keep, AMoveAsideKilledBetweenItsRenamesLosesNoKeep) {
    ASSERT_EQ(create(VC_TEXT, 160, textVersion(50, 1)), 0) << msg;
    std::string sid;
    checkout(VC_TEXT, 160, "1.1", &sid);
    dieAfter(VC_TEXT, 160, 1, [&] { checkin(VC_TEXT, 160, sid, textVersion(50, 9)); });
    std::string record = intents() + "/160", keep = record + ".keep";
    auto kept = snapshot(keep);
    ASSERT_FALSE(kept.empty());
    writeFile(record, "junk\n");
    ASSERT_TRUE(settlingKilledAfterRename(1));
    EXPECT_NE(vcKeepBegin(VC_TEXT, 160, 901, 1, 0, msg), 0) << "the record still holds its source";
    rowThere = 0;
    vcKeepRecover(versionExists);
    EXPECT_FALSE(exists(record));
    EXPECT_EQ(readFile(record + ".bad.1"), "junk\n");
    EXPECT_EQ(snapshot(keep + ".bad.1"), kept) << "the keep is whole beside its record";
    ASSERT_EQ(vcKeepBegin(VC_TEXT, 160, 902, 1, 0, msg), 0) << msg;
    (void)vcKeepEnd(0);
    EXPECT_EQ(snapshot(keep + ".bad.1"), kept) << "a later change leaves it alone";
}

namespace {

// A point where one process of a test holds while the other acts: arrive()
// says "here" and waits for letGo(); the other side waits for the "here"
// with a bound, so that a process that died never hangs the test.
struct Turn {
    int here[2] = {-1, -1}, go[2] = {-1, -1};
    Turn() {
        if (pipe(here) != 0 || pipe(go) != 0) abort();
    }
    void arrive() {
        char c = 1;
        (void)!write(here[1], &c, 1);
        (void)!read(go[0], &c, 1);
    }
    bool arrived() {
        struct pollfd p = {here[0], POLLIN, 0};
        char c;
        return poll(&p, 1, 20000) == 1 && read(here[0], &c, 1) == 1;
    }
    void letGo() {
        char c = 1;
        (void)!write(go[1], &c, 1);
    }
};

// The path that descriptor fd names.
std::string fdPath(int fd) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

// The seam's hooks of the races below.  A write hook holds its process at
// the first write to a file whose path ends with holdSuffix ("" for any).
Turn *writeTurn = nullptr;
std::string holdSuffix;
ssize_t writeThatHolds(int fd, const void *buf, size_t n) {
    std::string p = fdPath(fd);
    if (writeTurn != nullptr && p.size() >= holdSuffix.size() &&
        p.compare(p.size() - holdSuffix.size(), holdSuffix.size(), holdSuffix) == 0) {
        Turn *t = writeTurn;
        writeTurn = nullptr;
        t->arrive();
    }
    return ::write(fd, buf, n);
}

// A flock hook: at the first flock with operation flockOp (on a directory
// when flockOnDir), before it is taken, the other process is let go at
// flockLet and waited for at flockWait; then the flock is taken.
Turn *flockLet = nullptr, *flockWait = nullptr;
int flockOp = 0;
bool flockOnDir = false;
int flockThatWaits(int fd, int op) {
    struct stat st;
    if (flockLet != nullptr && op == flockOp && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) == flockOnDir) {
        Turn *let = flockLet, *wait = flockWait;
        flockLet = flockWait = nullptr;
        let->letGo();
        if (!wait->arrived()) ADD_FAILURE() << "the other process never came";
    }
    return ::flock(fd, op);
}

}  // namespace

// A keep being made is its worker's until the record is written: a
// settling that meets it then (its flock held) leaves it, and the change
// goes on to be put back whole when its worker dies.
TEST_F(Keep, AKeepBeingMadeIsNotTakenForADeadWorkersLeftover) {
    ASSERT_EQ(create(VC_TEXT, 110, textVersion(50, 1)), 0) << msg;
    std::string sid;
    checkout(VC_TEXT, 110, "1.1", &sid);
    auto before = snapshot(archiveDir());
    Turn copying, began;
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    pid_t pid = fork();
    if (pid == 0) {
        writeTurn = &copying;  // the first write: the copy of the "s." file into the keep
        holdSuffix = "";
        osEnv.write = writeThatHolds;
        char rc = static_cast<char>(vcKeepBegin(VC_TEXT, 110, 910, 1, 0, msg) == 0 ? 'y' : 'n');
        (void)!write(result[1], &rc, 1);
        if (rc == 'y') checkin(VC_TEXT, 110, sid, textVersion(50, 9));
        began.arrive();
        kill(getpid(), SIGKILL);
    }
    ASSERT_TRUE(copying.arrived());
    rowThere = 0;
    vcKeepRecover(versionExists);
    EXPECT_TRUE(exists(intents() + "/110.keep")) << "the keep being made stays";
    copying.letGo();
    char rc = 0;
    ASSERT_EQ(read(result[0], &rc, 1), 1);
    EXPECT_EQ(rc, 'y') << "the change began with its keep whole";
    ASSERT_TRUE(began.arrived());
    began.letGo();
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(vcKeepRecover(versionExists), 1);
    EXPECT_EQ(snapshot(archiveDir()), before) << "put back whole";
    EXPECT_TRUE(snapshot(intents()).empty());
}

// A settling that found a keep without its record, and takes the keep's
// flock just after the worker wrote the record and let the keep's flock go,
// leaves the keep: the change it belongs to is put back whole when its
// worker dies.
TEST_F(Keep, AKeepWhoseRecordCameWhileItWasLookedAtStays) {
    ASSERT_EQ(create(VC_TEXT, 111, textVersion(50, 1)), 0) << msg;
    std::string sid;
    checkout(VC_TEXT, 111, "1.1", &sid);
    auto before = snapshot(archiveDir());
    Turn recording, began, changed;
    pid_t pid = fork();
    if (pid == 0) {
        writeTurn = &recording;  // the record's text, before its rename into place
        holdSuffix = "/111.new";
        osEnv.write = writeThatHolds;
        if (vcKeepBegin(VC_TEXT, 111, 911, 1, 0, msg) != 0) _exit(3);
        began.arrive();
        checkin(VC_TEXT, 111, sid, textVersion(50, 9));
        changed.arrive();
        kill(getpid(), SIGKILL);
    }
    ASSERT_TRUE(recording.arrived());
    // The settling sees no record, then the keep's flock: the worker ends
    // its beginning in between.
    flockLet = &recording;
    flockWait = &began;
    flockOp = LOCK_EX | LOCK_NB;
    flockOnDir = true;
    osEnv.flock = flockThatWaits;
    rowThere = 0;
    vcKeepRecover(versionExists);
    osEnv.flock = ::flock;
    EXPECT_EQ(flockLet, nullptr) << "the settling took the keep's flock";
    EXPECT_TRUE(exists(intents() + "/111.keep")) << "the live change's keep stays";
    began.letGo();
    ASSERT_TRUE(changed.arrived());
    changed.letGo();
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(vcKeepRecover(versionExists), 1);
    EXPECT_EQ(snapshot(archiveDir()), before) << "put back whole";
    EXPECT_TRUE(snapshot(intents()).empty());
}

// A settling holds the record it opened; when, before it takes its flock,
// that change ends and another of the same source begins (a binary
// creation whose source number came back with a rollback, which holds no
// archive lock), the settling leaves the new change alone.
TEST_F(Keep, ASettlingOfARecordReplacedMeanwhileLeavesTheNewChange) {
    std::string dir = home + "/vc/" + vcLocation(112, VC_BINARY);
    Turn first, second;
    pid_t pid = fork();
    if (pid == 0) {
        if (vcKeepBegin(VC_BINARY, 112, 912, 1, 0, msg) != 0 || create(VC_BINARY, 112, textVersion(50, 1)) != 0)
            _exit(3);
        first.arrive();
        (void)vcKeepEnd(0);
        if (vcKeepBegin(VC_BINARY, 112, 913, 1, 0, msg) != 0 || create(VC_BINARY, 112, textVersion(50, 2)) != 0)
            _exit(4);
        second.arrive();
        (void)vcKeepEnd(1);
        _exit(0);
    }
    ASSERT_TRUE(first.arrived());
    flockLet = &first;
    flockWait = &second;
    flockOp = LOCK_EX | LOCK_NB;
    flockOnDir = false;
    osEnv.flock = flockThatWaits;
    rowThere = 0;
    EXPECT_EQ(vcKeepRecover(versionExists), 0) << "nothing settled";
    osEnv.flock = ::flock;
    EXPECT_EQ(flockLet, nullptr) << "the settling took the record's flock";
    EXPECT_TRUE(exists(dir)) << "the second creation keeps its directory";
    EXPECT_TRUE(exists(intents() + "/112")) << "and its record";
    second.letGo();
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(version(VC_BINARY, 112, "1.1"), textVersion(50, 2)) << msg;
    EXPECT_TRUE(snapshot(intents()).empty());
}

// A reader that meets a live check-out just as it names its new SID (its
// record replaced by a new one, the old one's flock let go) reads; it is
// not refused as if the change had been left by a dead worker.
TEST_F(Keep, AReaderMeetingALiveChangeThatRenewsItsRecordReads) {
    ASSERT_EQ(create(VC_TEXT, 113, textVersion(50, 1)), 0) << msg;
    Turn out, noted;
    pid_t pid = fork();
    if (pid == 0) {
        if (vcKeepBeginOut(VC_TEXT, 113, 7, "", 1, 0, msg) != 0) _exit(3);
        std::string sid;
        checkout(VC_TEXT, 113, "1.1", &sid);
        out.arrive();
        if (vcKeepNoteSid(sid.c_str(), msg) != 0) _exit(4);
        noted.arrive();
        (void)vcKeepEnd(1);
        _exit(0);
    }
    ASSERT_TRUE(out.arrived());
    flockLet = &out;
    flockWait = &noted;
    flockOp = LOCK_SH | LOCK_NB;
    flockOnDir = false;
    osEnv.flock = flockThatWaits;
    vcKeepSetJudge(versionExists);
    rowThere = 0;
    int rc = -1;
    std::string text = version(VC_TEXT, 113, "1.1", &rc);
    osEnv.flock = ::flock;
    vcKeepSetJudge(nullptr);
    EXPECT_EQ(flockLet, nullptr) << "the reader took the record's flock";
    EXPECT_EQ(rc, 0) << msg;
    EXPECT_EQ(text, textVersion(50, 1));
    EXPECT_FALSE(msgHasStart(1762)) << msg;
    noted.letGo();
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(snapshot(intents()).empty());
}

namespace {

// A flock hook that holds its process at its first flock of a directory
// (flockOnDir) or of a file, before the flock is taken.
Turn *flockHold = nullptr;
int flockThatHolds(int fd, int op) {
    struct stat st;
    if (flockHold != nullptr && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) == flockOnDir) {
        Turn *t = flockHold;
        flockHold = nullptr;
        t->arrive();
    }
    return ::flock(fd, op);
}

}  // namespace

// A settling that meets a keep or a record just made, before its worker
// flocked it, removes it for a dead worker's leftover; the worker then makes
// it again and its change goes on, to be put back whole when it dies.
TEST_F(Keep, AKeepOrRecordRemovedBeforeItsFlockIsMadeAgain) {
    struct Case {
        const char *what;
        bool directory;  // the keep (a directory) or the record being written
    } cases[] = {{"the keep", true}, {"the record", false}};
    long id = 114;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        id++;
        ASSERT_EQ(create(VC_TEXT, id, textVersion(50, 1)), 0) << msg;
        std::string sid;
        checkout(VC_TEXT, id, "1.1", &sid);
        auto before = snapshot(archiveDir());
        Turn made, changed;
        int result[2];
        ASSERT_EQ(pipe(result), 0);
        pid_t pid = fork();
        if (pid == 0) {
            flockHold = &made;
            flockOnDir = c.directory;
            osEnv.flock = flockThatHolds;
            char rc = static_cast<char>(vcKeepBegin(VC_TEXT, id, 920, 1, 0, msg) == 0 ? 'y' : 'n');
            (void)!write(result[1], &rc, 1);
            if (rc == 'y') checkin(VC_TEXT, id, sid, textVersion(50, 9));
            changed.arrive();
            kill(getpid(), SIGKILL);
        }
        ASSERT_TRUE(made.arrived());
        rowThere = 0;
        vcKeepRecover(versionExists);  // takes what it finds for a dead worker's
        made.letGo();
        char rc = 0;
        ASSERT_EQ(read(result[0], &rc, 1), 1);
        EXPECT_EQ(rc, 'y') << "the change began";
        ASSERT_TRUE(changed.arrived());
        changed.letGo();
        waitpid(pid, nullptr, 0);
        EXPECT_EQ(vcKeepRecover(versionExists), 1);
        EXPECT_EQ(snapshot(archiveDir()), before) << "put back whole";
        EXPECT_TRUE(snapshot(intents()).empty());
        close(result[0]);
        close(result[1]);
    }
}


// A settling that opened what a dead worker left (a keep whose copy was cut
// short, a record never renamed into place) and takes its flock only after
// a new change of the same source has put its own in that place leaves the
// new change's own: the change begins, and is put back whole when its
// worker dies.
TEST_F(Keep, ALeftoverReplacedBeforeItsSettlingFlocksItIsNotRemoved) {
    struct Case {
        const char *what;
        bool directory;  // the keep (a directory) or the record (a file)
    } cases[] = {{"a keep", true}, {"a record", false}};
    long id = 140;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        id++;
        ASSERT_EQ(create(VC_TEXT, id, textVersion(50, 1)), 0) << msg;
        std::string sid;
        checkout(VC_TEXT, id, "1.1", &sid);
        auto before = snapshot(archiveDir());
        const std::string held = c.directory ? "" : "/" + std::to_string(id) + ".new";
        // A worker dies as it copies into the keep, or before its record
        // bears its name: its leftover has no record and a free flock.
        Turn dying;
        pid_t dead = fork();
        if (dead == 0) {
            writeTurn = &dying;
            holdSuffix = held;
            osEnv.write = writeThatHolds;
            vcKeepBegin(VC_TEXT, id, 940, 1, 0, msg);
            _exit(3);
        }
        ASSERT_TRUE(dying.arrived());
        kill(dead, SIGKILL);
        waitpid(dead, nullptr, 0);
        ASSERT_TRUE(exists(intents() + "/" + std::to_string(id) + (c.directory ? ".keep" : ".new")));
        // The next change starts once the settling has opened the leftover,
        // and holds with its own in place until the settling took the flock.
        Turn start, making, changed;
        int result[2];
        ASSERT_EQ(pipe(result), 0);
        pid_t pid = fork();
        if (pid == 0) {
            start.arrive();
            writeTurn = &making;
            holdSuffix = held;
            osEnv.write = writeThatHolds;
            char rc = static_cast<char>(vcKeepBegin(VC_TEXT, id, 941, 1, 0, msg) == 0 ? 'y' : 'n');
            (void)!write(result[1], &rc, 1);
            if (rc == 'y') checkin(VC_TEXT, id, sid, textVersion(50, 9));
            changed.arrive();
            kill(getpid(), SIGKILL);
        }
        flockLet = &start;
        flockWait = &making;
        flockOp = LOCK_EX | LOCK_NB;
        flockOnDir = c.directory;
        osEnv.flock = flockThatWaits;
        rowThere = 0;
        vcKeepRecover(versionExists);
        osEnv.flock = ::flock;
        EXPECT_EQ(flockLet, nullptr) << "the settling took the leftover's flock";
        making.letGo();
        char rc = 0;
        ASSERT_EQ(read(result[0], &rc, 1), 1);
        EXPECT_EQ(rc, 'y') << "the change began";
        ASSERT_TRUE(changed.arrived());
        changed.letGo();
        waitpid(pid, nullptr, 0);
        EXPECT_EQ(vcKeepRecover(versionExists), 1);
        EXPECT_EQ(snapshot(archiveDir()), before) << "put back whole";
        EXPECT_TRUE(snapshot(intents()).empty());
        close(result[0]);
        close(result[1]);
    }
}
namespace {

// A judge that cannot answer (its database is out of reach).
int undecided(const VcKeepEvidence *) { return -1; }

}  // namespace

// The archive of a dead worker's change that cannot be settled yet (the
// database gives no answer) is not read: the reader is refused with 1762
// until a settling can decide, and then reads the archive put back.
TEST_F(Keep, AnArchiveWhoseDeadChangeCannotBeSettledIsNotRead) {
    ASSERT_EQ(create(VC_TEXT, 131, textVersion(50, 1)), 0) << msg;
    std::string sid;
    checkout(VC_TEXT, 131, "1.1", &sid);
    auto before = snapshot(archiveDir());
    dieAfter(VC_TEXT, 131, 1, [&] { checkin(VC_TEXT, 131, sid, textVersion(50, 9)); });
    vcKeepSetJudge(undecided);
    msg[0] = '\0';
    int rc = 0;
    version(VC_TEXT, 131, "1.1", &rc);
    EXPECT_EQ(rc, 1762);
    EXPECT_TRUE(msgHas(1762, archive(131).c_str(), (intents() + "/131").c_str())) << msg;
    rowThere = 0;
    vcKeepSetJudge(versionExists);
    msg[0] = '\0';
    EXPECT_EQ(version(VC_TEXT, 131, "1.1", &rc), textVersion(50, 1)) << msg;
    EXPECT_EQ(rc, 0) << msg;
    vcKeepSetJudge(nullptr);
    EXPECT_EQ(snapshot(archiveDir()), before);
    EXPECT_TRUE(snapshot(intents()).empty());
}

// A dead worker's change of a binary directory that a reader holds (its
// shared lock on the directory) is left until the reader is done: the
// reader never sees the directory being put back.
TEST_F(Keep, ASettlingLeavesABinaryDirectoryThatAReaderHolds) {
    ASSERT_EQ(create(VC_BINARY, 132, textVersion(50, 1)), 0) << msg;
    std::string sid;
    checkout(VC_BINARY, 132, "1.1", &sid);
    std::string dir = archive(132, VC_BINARY);
    auto before = snapshot(dir);
    dieAfter(VC_BINARY, 132, 1, [&] { checkin(VC_BINARY, 132, sid, textVersion(50, 9)); });
    auto changed = snapshot(dir);
    ASSERT_NE(changed, before);
    Turn reading;
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || flock(fd, LOCK_SH) != 0) _exit(3);
        reading.arrive();
        _exit(0);
    }
    ASSERT_TRUE(reading.arrived());
    rowThere = 0;
    EXPECT_EQ(vcKeepRecover(versionExists), 0) << "left while the reader holds it";
    EXPECT_EQ(snapshot(dir), changed);
    EXPECT_TRUE(exists(intents() + "/132"));
    reading.letGo();
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(vcKeepRecover(versionExists), 1);
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_TRUE(snapshot(intents()).empty());
}

// A dead worker's change that left an SCCS file's bytes as they were but
// not its mode (changed in place, or the same bytes written anew with
// another mode) is put back with the kept mode: a file is left as it is
// only when both are the kept ones.
TEST_F(Keep, AChangeOfOnlyTheModeOfAnSccsFileIsPutBack) {
    const struct {
        const char *what;
        bool anew;  // the same bytes as a new file renamed over it
    } cases[] = {{"the mode changed in place", false}, {"the same bytes anew with another mode", true}};
    long id = 150;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        id++;
        ASSERT_EQ(create(VC_TEXT, id, textVersion(50, 1)), 0) << msg;
        std::string path = archive(id);
        struct stat was;
        ASSERT_EQ(stat(path.c_str(), &was), 0);
        mode_t other = (was.st_mode & 07777) == 0640 ? 0600 : 0640;
        dieAfter(VC_TEXT, id, 1, [&] {
            if (c.anew) {
                std::string temp = path + ".anew";
                std::ofstream(temp, std::ios::binary) << readFile(path);
                if (chmod(temp.c_str(), other) != 0 || rename(temp.c_str(), path.c_str()) != 0) _exit(5);
            } else if (chmod(path.c_str(), other) != 0) {
                _exit(5);
            }
        });
        rowThere = 0;
        EXPECT_EQ(vcKeepRecover(versionExists), 1);
        struct stat now;
        ASSERT_EQ(stat(path.c_str(), &now), 0);
        EXPECT_EQ(now.st_mode & 07777, was.st_mode & 07777) << "the kept mode";
        EXPECT_EQ(version(VC_TEXT, id, "1.1"), textVersion(50, 1)) << msg;
        EXPECT_TRUE(snapshot(intents()).empty());
    }
}

namespace {

// Counters shared with the children of a test, as the status board shares
// them between the workers of a daemon.
unsigned *sharedWords = nullptr;
unsigned *sharedCounters() { return sharedWords; }

// A flock hook that kills its process: a change killed after it counted
// its beginning and before its record stands.
int flockThatDies(int, int) {
    kill(getpid(), SIGKILL);
    return -1;
}

}  // namespace

// With counters shared between the processes, a look for dead changes is
// skipped only while no change began since a look that met nothing to
// settle.  A record put into the directory by hand (no change counted it)
// shows each look: a look made in full moves it aside, a skipped one leaves
// it.  A change whose worker died is found at the next look; a change
// killed between its two counts leaves every later look made in full.
TEST_F(Keep, ALookForDeadChangesIsSkippedOnlyWhileNoChangeBeganSinceAnEmptyOne) {
    enum Event { NOTHING, DIED_AFTER_ITS_RECORD, KILLED_BETWEEN_ITS_COUNTS, CHANGE_ENDED };
    struct Case {
        const char *name;
        Event event;
        bool looks[3];  // whether each of the next three looks is made in full
    } cases[] = {
        {"nothing began", NOTHING, {false, false, false}},
        {"a change died after its record", DIED_AFTER_ITS_RECORD, {true, false, false}},
        {"a change killed between its counts", KILLED_BETWEEN_ITS_COUNTS, {true, true, true}},
        {"a change that ended", CHANGE_ENDED, {true, false, false}},
    };
    void *words = mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(words, MAP_FAILED);
    sharedWords = static_cast<unsigned *>(words);
    long id = 130;
    rowThere = 0;
    ASSERT_EQ(mkdir((home + "/vc").c_str(), 0755) == 0 || errno == EEXIST, true);
    ASSERT_EQ(mkdir(intents().c_str(), 0755), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        id++;
        ASSERT_EQ(create(VC_TEXT, id, textVersion(50, 1)), 0) << msg;
        sharedWords[0] = sharedWords[1] = 0;  // a new board, as at a daemon's start
        vcKeepSetCounters(nullptr);
        vcKeepSetCounters(sharedCounters);
        vcKeepRecover(versionExists);  // the look that meets nothing
        auto before = snapshot(archiveDir());
        if (c.event == DIED_AFTER_ITS_RECORD) {
            dieAfter(VC_TEXT, id, 1, [&] { vcKeepRemoveArchive(); });
        } else if (c.event == KILLED_BETWEEN_ITS_COUNTS) {
            pid_t pid = fork();
            if (pid == 0) {
                osEnv.flock = flockThatDies;
                vcKeepBegin(VC_TEXT, id, 700, 1, 0, msg);
                _exit(3);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_TRUE(exists(intents() + "/" + std::to_string(id) + ".keep")) << "it left its keep";
        } else if (c.event == CHANGE_ENDED) {
            ASSERT_EQ(vcKeepBegin(VC_TEXT, id, 700, 1, 0, msg), 0) << msg;
            (void)vcKeepEnd(1);
        }
        for (int look = 0; look < 3; look++) {
            std::string junk = intents() + "/77";
            std::ofstream(junk) << "no record\n";
            vcKeepRecover(versionExists);
            EXPECT_EQ(!exists(junk), c.looks[look]) << "look " << look;
            unlink(junk.c_str());
        }
        EXPECT_EQ(snapshot(archiveDir()), before) << "the dead change was put back";
    }
    vcKeepSetCounters(nullptr);
    munmap(words, 8);
    sharedWords = nullptr;
}

namespace {

// The counters of a process that has none now (not attached to the board).
unsigned *noCounters() { return nullptr; }

}  // namespace

// A change that no counter saw (its worker had no status board) and whose
// worker died is settled before the archives go to a child that cannot
// ask the database, even where a look made by requests is skipped: the
// child would refuse the archive (1762) otherwise.
TEST_F(Keep, AnUncountedChangeOfAWorkerThatDiedIsSettledBeforeAChildThatCannotAsk) {
    void *words = mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(words, MAP_FAILED);
    sharedWords = static_cast<unsigned *>(words);
    sharedWords[0] = sharedWords[1] = 0;
    ASSERT_EQ(mkdir((home + "/vc").c_str(), 0755) == 0 || errno == EEXIST, true);
    ASSERT_EQ(mkdir(intents().c_str(), 0755), 0);
    long id = 301;
    rowThere = 0;
    ASSERT_EQ(create(VC_TEXT, id, textVersion(50, 1)), 0) << msg;
    vcKeepSetCounters(sharedCounters);
    vcKeepSetJudge(versionExists);
    vcKeepRecover(versionExists);  // the look that meets nothing
    auto before = snapshot(archiveDir());
    pid_t pid = fork();
    if (pid == 0) {
        vcKeepSetCounters(noCounters);
        if (vcKeepBegin(VC_TEXT, id, 700, 1, 0, msg) != 0) _exit(3);
        vcKeepRemoveArchive();
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << msg;
    EXPECT_EQ(vcKeepSettleAll(), 1);
    EXPECT_FALSE(exists(intents() + "/" + std::to_string(id))) << "its record is left";
    EXPECT_EQ(snapshot(archiveDir()), before) << "the archive was put back";
    vcKeepSetJudge(nullptr);
    vcKeepSetCounters(nullptr);
    munmap(words, 8);
    sharedWords = nullptr;
}

// The keep holds an SCCS archive by a link while its place gets a copy:
// from the change's beginning the archive and its lock file have one link
// each (SCCS refuses to change a file of two) and their bytes, mode and
// times, and so they stay when the change ends without changing them,
// settled or put back (one put back after a check-in is a new copy, of
// the bytes and mode); a change begun on them goes through.
TEST_F(Keep, AnSccsArchiveKeepsOneLinkItsBytesModeAndTimesThroughAKeptChange) {
    const struct {
        const char *what;
        int end;  // 1 committed, 0 put back, -1 died and settled as not committed
        bool checkIn;
    } cases[] = {
        {"ended as committed", 1, false}, {"put back", 0, false}, {"died, settled", -1, false},
        {"checked in, committed", 1, true}, {"checked in, put back", 0, true},
    };
    long id = 170;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        id++;
        ASSERT_EQ(create(VC_TEXT, id, textVersion(50, 1)), 0) << msg;
        std::string sid;
        checkout(VC_TEXT, id, "1.1", &sid);
        const std::string path = archive(id), lock = path.substr(0, path.rfind("/s.")) + "/p." + path.substr(path.rfind("/s.") + 3);
        ASSERT_EQ(chmod(path.c_str(), 0440), 0);
        const struct timespec old[2] = {{1000000, 0}, {2000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        struct stat was[2];
        ASSERT_EQ(stat(path.c_str(), &was[0]), 0);
        ASSERT_EQ(stat(lock.c_str(), &was[1]), 0);
        const std::string bytes[2] = {readFile(path), readFile(lock)};
        auto same = [&](const char *when, bool times = true) {
            const std::string names[2] = {path, lock};
            for (int i = 0; i < 2; i++) {
                struct stat now;
                ASSERT_EQ(stat(names[i].c_str(), &now), 0) << when;
                EXPECT_EQ(now.st_nlink, 1u) << names[i] << " " << when;
                EXPECT_EQ(now.st_mode & 07777, was[i].st_mode & 07777) << names[i] << " " << when;
                if (times) EXPECT_EQ(now.st_mtim.tv_sec, was[i].st_mtim.tv_sec) << names[i] << " " << when;
                EXPECT_EQ(now.st_uid, was[i].st_uid) << names[i] << " " << when;
                EXPECT_EQ(readFile(names[i]), bytes[i]) << names[i] << " " << when;
            }
        };
        if (c.end < 0) {
            dieAfter(VC_TEXT, id, 1, [] {});
            rowThere = 0;
            EXPECT_EQ(vcKeepRecover(versionExists), 1);
            same("after the settling");
        } else {
            ASSERT_EQ(vcKeepBegin(VC_TEXT, id, 700, 1, 0, msg), 0) << msg;
            same("once the change began");
            if (c.checkIn) ASSERT_EQ(checkin(VC_TEXT, id, sid, textVersion(50, 2)), 0) << msg;
            (void)vcKeepEnd(c.end);
            if (!c.checkIn || c.end == 0) same("after its end", !c.checkIn);  // a copy put back is new
            if (c.checkIn && c.end == 1) EXPECT_EQ(version(VC_TEXT, id, sid), textVersion(50, 2)) << msg;
        }
        EXPECT_TRUE(snapshot(intents()).empty()) << "the record and the keep go";
    }
}

namespace {

// The fsync of the settling below: fails (EIO) at the first sync of the
// directory syncFailsAt while it is set, then works.
std::string syncFailsAt;
int fsyncFailingOnce(int fd) {
    if (!syncFailsAt.empty() && fdPath(fd) == syncFailsAt) {
        syncFailsAt.clear();
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

}  // namespace

// A keep without a list that can be read goes aside with its record even
// when its moving aside is cut short after the keep's rename: by a sync of
// vc/.intent that fails, or by a kill.  The next settling finds the record
// without its keep and moves it beside the keep (never taking the record
// for one put back and removing it); the administrator is told.
TEST_F(Keep, ARecordWhoseKeepWentAsideWithoutItFollowsIt) {
    struct Case {
        const char *name;
        bool killed;  // the first settling dies after the keep's rename, else its sync fails
    } cases[] = {{"the sync after the keep's rename fails", false}, {"killed after the keep's rename", true}};
    long id = 200;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        id++;
        ASSERT_EQ(create(VC_TEXT, id, textVersion(50, 1)), 0) << msg;
        std::string sid;
        checkout(VC_TEXT, id, "1.1", &sid);
        dieAfter(VC_TEXT, id, 1, [&] { checkin(VC_TEXT, id, sid, textVersion(50, 9)); });
        std::string record = intents() + "/" + std::to_string(id), keep = record + ".keep";
        std::string line = readFile(record);
        ASSERT_EQ(unlink((keep + "/.manifest").c_str()), 0);
        auto kept = snapshot(keep);
        auto changed = snapshot(archiveDir());
        rowThere = 0;
        clearErrors();
        if (c.killed) {
            ASSERT_TRUE(settlingKilledAfterRename(1));
        } else {
            syncFailsAt = intents();
            osEnv.fsync = fsyncFailingOnce;
            vcKeepRecover(versionExists);
            osEnv.fsync = ::fsync;
            EXPECT_TRUE(syncFailsAt.empty()) << "the sync failed";
        }
        // The next settling (the same request's look at the source).
        EXPECT_EQ(vcKeepRecover(versionExists), 0);
        EXPECT_FALSE(exists(record));
        EXPECT_EQ(readFile(record + ".bad.1"), line) << "the record is kept for the administrator";
        EXPECT_EQ(snapshot(keep + ".bad.1"), kept) << "beside its keep";
        EXPECT_EQ(snapshot(archiveDir()), changed) << "the archive is left as it is";
        std::string reason = msgGet(1760);
        EXPECT_TRUE(logged(1753, record.c_str(), reason.c_str(), (record + ".bad.1").c_str(),
                           (keep + ".bad.1").c_str()));
        msg[0] = '\0';
        EXPECT_EQ(vcKeepBegin(VC_TEXT, id, 900, 1, 0, msg), 0) << msg;
        (void)vcKeepEnd(1);
    }
}

namespace {

// The rename of the drops below: while set, a rename of "<keep>.drop" back
// to its keep fails (EIO).
bool renameBackFails = false;
int renameNotBack(const char *from, const char *to) {
    const std::string f = from, drop = ".keep.drop";
    if (renameBackFails && f.size() > drop.size() && f.compare(f.size() - drop.size(), drop.size(), drop) == 0) {
        errno = EIO;
        return -1;
    }
    return ::rename(from, to);
}

}  // namespace

// A put back whose keep cannot be dropped yet (the sync of vc/.intent after
// the keep's rename fails) says that the archive is put back and where its
// keep is now: under its name, or as "<keep>.drop" when it cannot be renamed
// back; never that the archive cannot be put back.  So it does at a
// change's end and at a settling.  The record stays, and the next settling
// drops the keep.
TEST_F(Keep, APutBackWhoseKeepCannotBeDroppedSaysSo) {
    struct Case {
        const char *name;
        bool atEnd;       // vcKeepEnd(0), else a settling of a dead worker's change
        bool renameBack;  // the keep's rename back from "<keep>.drop" fails too
    } cases[] = {
        {"at a change's end", true, false},
        {"at a change's end, not renamed back", true, true},
        {"at a settling", false, false},
    };
    long id = 210;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        id++;
        ASSERT_EQ(create(VC_TEXT, id, textVersion(50, 1)), 0) << msg;
        std::string sid;
        checkout(VC_TEXT, id, "1.1", &sid);
        auto before = snapshot(archiveDir());
        std::string record = intents() + "/" + std::to_string(id), keep = record + ".keep";
        if (c.atEnd) {
            ASSERT_EQ(vcKeepBegin(VC_TEXT, id, 700, 1, 0, msg), 0) << msg;
            ASSERT_EQ(checkin(VC_TEXT, id, sid, textVersion(50, 9)), 0) << msg;
        } else {
            dieAfter(VC_TEXT, id, 1, [&] { checkin(VC_TEXT, id, sid, textVersion(50, 9)); });
        }
        clearErrors();
        msg[0] = '\0';
        rowThere = 0;
        syncFailsAt = intents();
        renameBackFails = c.renameBack;
        osEnv.fsync = fsyncFailingOnce;
        osEnv.rename = renameNotBack;
        int rc = c.atEnd ? vcKeepEnd(0, msg) : vcKeepRecover(versionExists);
        osEnv.fsync = ::fsync;
        osEnv.rename = ::rename;
        EXPECT_TRUE(syncFailsAt.empty()) << "the sync failed";
        EXPECT_EQ(rc, c.atEnd ? 1912 : 0) << msg;
        EXPECT_EQ(snapshot(archiveDir()), before) << "put back";
        std::string where = c.renameBack ? keep + ".drop" : keep, unit = archive(id);
        EXPECT_TRUE(exists(where));
        EXPECT_TRUE(exists(record)) << "the record stays";
        EXPECT_TRUE(logged(1912, unit.c_str(), where.c_str(), errnoText(EIO), record.c_str()));
        if (c.atEnd) {
            EXPECT_TRUE(msgHas(1912, unit.c_str(), where.c_str(), errnoText(EIO), record.c_str())) << msg;
        }
        const std::string notPutBack = std::string(msgFormat(1754)).substr(0, 8);  // its number
        for (const auto &e : loggedErrors()) EXPECT_EQ(e.find(notPutBack), std::string::npos) << e;
        EXPECT_EQ(std::string(msg).find(notPutBack), std::string::npos) << msg;
        EXPECT_EQ(vcKeepRecover(versionExists), 1);
        EXPECT_EQ(snapshot(archiveDir()), before);
        EXPECT_TRUE(snapshot(intents()).empty()) << "the keep went";
    }
}
