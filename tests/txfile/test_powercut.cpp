// A power cut right after a file transaction that did not commit: the
// family's vc/ lives on an ext4 image of its own (diskimage.h), whose disk is
// copied without any sync the moment the command has answered, as a power
// cut leaves it; tavod then runs on that copy (its journal replayed).  Every
// committed version of every file must still be there, and the family must
// be whole (familycheck.h).  Also: a put-back whose directory sync fails
// keeps its keep and says so, and an undo of a binary version whose files
// cannot all be removed fails whole.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "diskimage.h"
#include "family.h"
#include "familycheck.h"
#include "faultinject.h"
#include "hostilerun.h"
#include "msg.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

using hostile::lines;

// The user exit of the check-out and the unlock: refuses while
// $HOME/cutctl/refuse is there; with $HOME/cutctl/hold, says its pid and
// waits (once), so that the test can kill the worker in the middle.
constexpr const char *CUT_EXIT =
    "#!/bin/sh\n"
    "d=$HOME/cutctl\n"
    "if [ -f $d/refuse ]; then exit 1; fi\n"
    "if [ -f $d/hold ]; then\n"
    "    rm -f $d/hold\n"
    "    echo $$ >$d/pid.new && mv $d/pid.new $d/pid\n"
    "    exec sleep 30\n"
    "fi\n"
    "exit 0\n";

// One point of the injector's log ("<n> <kind> pid <pid> <program> <what>").
struct Point {
    long long n = 0;
    std::string kind, program, what;
};

// The points of a log.
std::vector<Point> pointsOf(const std::string &log) {
    std::vector<Point> points;
    for (const std::string &l : lines(log)) {
        std::istringstream words(l);
        Point p;
        std::string pidWord, pid;
        words >> p.n >> p.kind >> pidWord >> pid >> p.program;
        std::getline(words >> std::ws, p.what);
        points.push_back(p);
    }
    return points;
}

// A family served by a tavod under the fault injector, with vc/ on a disk
// image of its own, release r1, and the user exit CUT_EXIT for the
// check-out and the unlock.
class PowerCut : public HostileShell {
  protected:
    void SetUp() override {
        HostileShell::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_EQ(sh("Release -create r1 -component root -process none").status, 0);
        for (const char *made : {"/bin", "/cutctl"}) {
            std::string d = family.home + made;
            ASSERT_TRUE(mkdir(d.c_str(), 0755) == 0 || errno == EEXIST) << d;
            ASSERT_EQ(chown(d.c_str(), family.uid, family.gid), 0);
        }
        std::string program = family.home + "/bin/cutexit";
        std::ofstream(program) << CUT_EXIT;
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
        ASSERT_EQ(chown(program.c_str(), family.uid, family.gid), 0);
        std::string exits = family.home + "/config/userExits";
        std::ofstream(exits) << "FileCheckOut 1 cutexit\nFileLock 1 cutexit\nFileUnlock 1 cutexit\n";
        ASSERT_EQ(chown(exits.c_str(), family.uid, family.gid), 0);
        ctl = family.scratch + "/fault.control";
        ASSERT_EQ(faultControlMake(ctl, family.uid, family.gid), 0);
        ASSERT_EQ(tavodStop(family), 0);
        int e = diskImageOver(image, family.home + "/vc", 64);
        ASSERT_EQ(e, 0) << strerror(e);
        startTavod(1, faultEnvironment(ctl));  // the injector disarmed
    }
    void TearDown() override {
        tavodStop(family);
        diskImageRemove(image);
        HostileShell::TearDown();
    }

    // Cuts the power now: the disk of vc/ is copied as it is, without a
    // sync; tavod stops (nothing it writes from here reaches that disk), and
    // the copy, its journal replayed, takes the live file system's place
    // over vc/ for everything that follows; tavod starts on it.
    void powerCut() {
        std::string copy = dir + "/cut" + std::to_string(++cuts);
        ASSERT_EQ(diskImageSnapshot(image, copy), 0);
        ASSERT_EQ(tavodStop(family), 0);
        diskImageRemove(image);
        int e = diskImageMountCopy(copy, family.home + "/vc", image);
        ASSERT_EQ(e, 0) << strerror(e);
        startTavod(1, faultEnvironment(ctl));  // the injector disarmed
    }
    // Makes the control file of the user exit (refuse, hold) or removes it.
    void exitControl(const std::string &name, bool there) {
        std::string path = family.home + "/cutctl/" + name;
        if (!there) {
            fs::remove(path);
            return;
        }
        std::ofstream(path) << "1\n";
        ASSERT_EQ(chown(path.c_str(), family.uid, family.gid), 0);
    }

    // The source id of a file of r1.
    std::string sourceOf(const std::string &file) {
        return one("SELECT f.SOURCEID FROM FILES f JOIN PATH p ON p.ID = f.PATHID WHERE p.NAME = '" + file + "';");
    }
    // The directory that holds the archive of a source.
    std::string archiveDir(const std::string &source) {
        std::string digits = std::string(source.size() < 6 ? 6 - source.size() : 0, '0') + source;
        return family.home + "/vc/" + digits.substr(0, 1) + "/" + digits.substr(1, 1) + "/" + digits.substr(2, 1) +
               "/" + digits.substr(3, 1);
    }

    // Creates file in r1 with the texts given as its versions 1.1, 1.2 ...,
    // each committed; they are remembered as its committed versions.
    void makeVersions(const std::string &file, const std::vector<std::string> &texts) {
        write(file, texts[0]);
        Shell s = run("File -create " + file + " -release r1 -component root");
        ASSERT_EQ(s.status, 0) << s.err;
        committed[file]["1.1"] = texts[0];
        for (size_t i = 1; i < texts.size(); i++) {
            ASSERT_EQ((s = run("File -checkout " + file + " -release r1")).status, 0) << s.err;
            write(file, texts[i]);
            ASSERT_EQ((s = run("File -checkin " + file + " -release r1 -remarks r")).status, 0) << s.err;
            committed[file]["1." + std::to_string(i + 1)] = texts[i];
        }
    }
    // Every committed version of every file, each read through tavod, and
    // the family whole.
    void expectEveryVersion(const std::string &when) {
        for (const auto &[file, versions] : committed) {
            std::vector<std::string> sids =
                rows("SELECT DISTINCT v.SID FROM VERSIONS v WHERE v.SOURCEID = " + sourceOf(file) + " ORDER BY v.SID;");
            std::vector<std::string> want;
            for (const auto &[sid, text] : versions) want.push_back(sid);
            EXPECT_EQ(sids, want) << when << ": " << file;
            for (const auto &[sid, text] : versions) {
                Shell s = run("File -extract " + file + " -release r1 -version " + sid + " -stdout");
                EXPECT_EQ(s.status, 0) << when << ": " << file << " " << sid << ": " << s.err;
                EXPECT_EQ(s.out, text) << when << ": " << file << " " << sid;
            }
        }
        FamilyCheckOptions o;
        o.transferDirsAllowed = true;  // a killed worker's transfer directory
        EXPECT_EQ(familyCheck(family, o), "") << when;
    }
    // True when the source has an intent record or a keep.
    bool kept(const std::string &source) {
        std::string intent = family.home + "/vc/.intent/" + source;
        return fs::exists(intent) || fs::exists(intent + ".keep");
    }
    // The first point of the log of kind whose program is program and
    // whose path lies below vc/; 0 when there is none.
    long long firstVcPoint(const std::string &log, const std::string &program, const std::string &kind) {
        for (const Point &p : pointsOf(log))
            if (p.kind == kind && p.program == program && p.what.find(family.home + "/vc/") != std::string::npos)
                return p.n;
        return 0;
    }

    // Runs command with the points of kinds counted (the injector
    // disarmed after); *log gets them.
    Shell counted(const std::string &command, int kinds, std::string *log) {
        EXPECT_EQ(faultQuiet(ctl), 0);
        EXPECT_EQ(faultArm(ctl, {kinds, 0, FA_COUNT}), 0);
        Shell s = run(command);
        *log = faultLog(ctl, 1, 4096);
        EXPECT_EQ(faultDisarm(ctl), 0);
        return s;
    }
    // The points of the log at which the worker synced directory dir.
    std::vector<long long> dirSyncs(const std::string &log, const std::string &dir) {
        std::vector<long long> syncs;
        for (const Point &p : pointsOf(log))
            if (p.kind == "sync" && p.program == "tavod" && p.what.size() > dir.size() &&
                p.what.compare(p.what.size() - dir.size() - 1, std::string::npos, " " + dir) == 0)
                syncs.push_back(p.n);
        return syncs;
    }

    DiskImage image;  // vc/'s file system: the live one, after a cut its copy
    int cuts = 0;
    std::string ctl;
    std::map<std::string, std::map<std::string, std::string>> committed;  // file -> SID -> text
};

// A check-out whose CSSC command fails, an unlock and a binary check-out
// that their user exit refuses, and a check-out whose worker is killed and
// which the next request settles: after each, a power cut loses no
// committed version, and the archive's files that were put back (the
// SCCS file, its lock file, the binary store's) are what reached the disk.
TEST_F(PowerCut, NoChangeThatFailsLosesACommittedVersion) {
    // A file of its own for each case, so that each shows its own loss.
    for (const char *file : {"a.c", "u.c", "k.c"}) makeVersions(file, {"one\n", "two\n", "three\n"});
    makeVersions("b.bin", {std::string("bin\0one\n", 8), std::string("bin\0two\n\x01more", 14)});
    if (HasFatalFailure()) return;
    const std::string killedSource = sourceOf("k.c");
    Shell s;

    struct Case {
        const char *name;
        std::function<void()> prepare;  // before the change
        std::function<Shell()> change;  // the change that fails
        std::function<void()> after;    // once the copy runs
    } cases[] = {
        {"a check-out whose get fails",
         [&] {
             // The points of the same check-out, counted, then get's
             // rename of its new lock file fails.
             std::string log;
             ASSERT_EQ((s = counted("File -checkout a.c -release r1", FK_ALL, &log)).status, 0) << s.err;
             long long n = firstVcPoint(log, "get", "rename");
             ASSERT_GT(n, 0) << log;
             ASSERT_EQ((s = run("File -unlock a.c -release r1")).status, 0) << s.err;
             ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
             ASSERT_EQ(faultQuiet(ctl), 0);
             ASSERT_EQ(faultArm(ctl, {FK_ALL, n, FA_FAIL, ENOSPC}), 0);
         },
         [&] { return run("File -checkout a.c -release r1"); },
         [&] {
             EXPECT_TRUE(faultRead(ctl).fired);
         }},
        {"an unlock that its user exit refuses",
         [&] {
             ASSERT_EQ(faultDisarm(ctl), 0);
             ASSERT_EQ((s = run("File -checkout u.c -release r1")).status, 0) << s.err;
             exitControl("refuse", true);
         },
         [&] { return run("File -unlock u.c -release r1"); },
         [&] {
             exitControl("refuse", false);
             EXPECT_EQ(one("SELECT COUNT(*) FROM FILESOUT;"), "1") << "the check-out stays";
             EXPECT_EQ((s = run("File -unlock u.c -release r1")).status, 0) << s.err;
         }},
        {"a binary check-out that its user exit refuses", [&] { exitControl("refuse", true); },
         [&] { return run("File -checkout b.bin -release r1"); }, [&] { exitControl("refuse", false); }},
        {"a killed check-out settled by the next request",
         [&] {
             fs::remove(family.home + "/cutctl/pid");
             exitControl("hold", true);
         },
         [&] {
             start("co", "File -checkout k.c -release r1");
             pid_t held = 0;
             EXPECT_TRUE(waitFor(20000, [&] {
                 std::ifstream in(family.home + "/cutctl/pid");
                 return static_cast<bool>(in >> held);
             })) << "the exit never ran";
             std::vector<BoardRecord> board;
             int slots = 0;
             EXPECT_EQ(boardRead(family, &slots, &board), 0);
             if (held > 0 && !board.empty() && board[0].pid > 1) {
                 EXPECT_EQ(signalOwned(board[0].pid, family.uid, SIGKILL), 0);
             }
             Shell killed = finish("co", 20000);
             EXPECT_NE(killed.status, 0) << "a killed check-out is no success";
             if (held > 0) signalOwned(held, family.uid, SIGKILL);
             EXPECT_TRUE(kept(killedSource)) << "the killed worker left its record";
             EXPECT_EQ(tavodWaitReady(family, 1, 20000), 0);
             // The next request settles the change as not committed.
             Shell next = run("File -extract k.c -release r1 -stdout");
             EXPECT_EQ(next.status, 0) << next.err;
             EXPECT_FALSE(kept(killedSource)) << "the next request settled it";
             return killed;
         },
         [&] { EXPECT_EQ(one("SELECT COUNT(*) FROM FILESOUT;"), "0"); }},
    };
    // A file written on vc/'s disk just before each change and never
    // synced (diskImageCanaryWrite): its bytes on the copy would say that
    // the copy holds unsynced data, so that no missing sync could show.
    const std::string canary = family.home + "/vc/canary";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        if (HasFatalFailure()) return;
        ASSERT_EQ(diskImageCanaryWrite(canary), 0);
        s = c.change();
        EXPECT_NE(s.status, 0) << "the change was to fail: " << s.out;
        powerCut();
        if (HasFatalFailure()) return;
        EXPECT_FALSE(diskImageCanaryHeld(canary)) << "the cut held unsynced data: the copy proves nothing";
        ASSERT_EQ(faultDisarm(ctl), 0);
        expectEveryVersion(std::string("after ") + c.name);
        c.after();
        if (HasFatalFailure()) return;
    }
    // The archives take the next change.
    for (const char *file : {"a.c", "u.c", "k.c"}) {
        ASSERT_EQ((s = run(std::string("File -checkout ") + file + " -release r1")).status, 0) << s.err;
        write(file, "four\n");
        ASSERT_EQ((s = run(std::string("File -checkin ") + file + " -release r1 -remarks r")).status, 0) << s.err;
        committed[file]["1.4"] = "four\n";
    }
    expectEveryVersion("after the next check-ins");
}

// A put-back whose sync of the archive's directory fails (EIO) must not
// drop the keep, the only copy on disk of what was put back: the change
// fails with the put-back's message, the log says so, and the next request
// puts the archive back again and drops the keep.
TEST_F(PowerCut, APutBackWhoseDirectorySyncFailsKeepsItsKeep) {
    makeVersions("a.c", {"one\n", "two\n"});
    if (HasFatalFailure()) return;
    const std::string source = sourceOf("a.c"), archive = archiveDir(source);
    exitControl("refuse", true);
    // The points of the refused check-out, counted; the sync of the
    // archive's directory comes only with the put-back.
    std::string log;
    Shell s = counted("File -checkout a.c -release r1", FK_ALL, &log);
    ASSERT_NE(s.status, 0);
    std::vector<long long> syncs = dirSyncs(log, archive);
    ASSERT_FALSE(syncs.empty()) << archive << "\n" << log;
    long long n = syncs[0];
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    ASSERT_EQ(faultQuiet(ctl), 0);
    sandboxLogLines();
    ASSERT_EQ(faultArm(ctl, {FK_ALL, n, FA_FAIL, EIO}), 0);
    s = run("File -checkout a.c -release r1");
    FaultShot shot = faultRead(ctl);
    ASSERT_TRUE(shot.fired);
    EXPECT_EQ(shot.kind, FK_SYNC);
    ASSERT_EQ(faultDisarm(ctl), 0);
    EXPECT_NE(s.status, 0);
    std::string keep = family.home + "/vc/.intent/" + source + ".keep";
    std::string record = family.home + "/vc/.intent/" + source;
    // The first words of message 1754, which name the directory.
    std::string head = msgGet(1754, archive.c_str(), "", "", "", "");
    head = head.substr(0, head.find(" of the archive "));
    EXPECT_NE(s.err.find(head), std::string::npos) << s.err;
    EXPECT_NE(sandboxWaitLog(head, 5000), "") << "the log says that the put-back failed";
    EXPECT_TRUE(fs::exists(keep)) << "the keep stays";
    EXPECT_TRUE(fs::exists(record)) << "the record stays";
    FamilyCheckOptions whileKept;
    whileKept.keepsAllowed = true;
    EXPECT_EQ(familyCheck(family, whileKept), "");

    exitControl("refuse", false);
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    s = run("File -extract a.c -release r1 -stdout");
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out, "two\n");
    EXPECT_FALSE(kept(source)) << "the next request settled it";
    expectEveryVersion("after the settling");
}

// The syncs of the intent directory in a check-out, each failed (EIO) in
// turn: the one that makes the record stand and the one that renews it with
// the new SID fail the check-out before it commits (message 1761; nothing
// is checked out, nothing kept), the one after the commit only logs (the
// check-out is done, and a record that a crash brings back is settled as
// committed).
TEST_F(PowerCut, AFailedSyncOfTheIntentRecordFailsTheChangeBeforeItsCommit) {
    makeVersions("a.c", {"one\n", "two\n"});
    if (HasFatalFailure()) return;
    const std::string intent = family.home + "/vc/.intent";
    std::string log;
    Shell s = counted("File -checkout a.c -release r1", FK_ALL, &log);
    ASSERT_EQ(s.status, 0) << s.err;
    ASSERT_EQ((s = run("File -unlock a.c -release r1")).status, 0) << s.err;
    std::vector<long long> syncs = dirSyncs(log, intent);
    ASSERT_EQ(syncs.size(), 3u) << log;

    struct Case {
        const char *name;
        bool committed;  // the check-out goes through
    } cases[] = {{"the record's", false}, {"the record's with the new SID", false}, {"the record's removal", true}};
    for (size_t i = 0; i < 3; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        ASSERT_EQ(faultQuiet(ctl), 0);
        sandboxLogLines();
        ASSERT_EQ(faultArm(ctl, {FK_ALL, syncs[i], FA_FAIL, EIO}), 0);
        s = run("File -checkout a.c -release r1");
        FaultShot shot = faultRead(ctl);
        ASSERT_EQ(faultDisarm(ctl), 0);
        ASSERT_TRUE(shot.fired);
        EXPECT_EQ(shot.what.substr(shot.what.find(' ') + 1), intent);
        EXPECT_NE(sandboxWaitLog(flatText(msgGet(426, strerror(EIO), "fsync", intent.c_str())), 5000), "")
            << "the log names the failed sync";
        EXPECT_EQ(s.status, c.committed ? 0 : 1) << s.err;
        const std::string refused = std::string(msgGet(1761, "", "", "")).substr(0, 8);  // its number
        if (!c.committed) EXPECT_NE(s.err.find(refused), std::string::npos) << s.err;
        EXPECT_EQ(one("SELECT COUNT(*) FROM FILESOUT;"), c.committed ? "1" : "0");
        EXPECT_FALSE(kept(sourceOf("a.c")));
        expectEveryVersion(std::string("after the failed sync of ") + c.name);
        if (c.committed) ASSERT_EQ((s = run("File -unlock a.c -release r1")).status, 0) << s.err;
    }
}

// An undo of a binary version whose full copy or delta cannot be removed
// fails whole: the version stays in the database and the store, and the
// store holds no file of a version that is not there.
TEST_F(PowerCut, ABinaryUndoThatCannotRemoveTheVersionsFilesFails) {
    makeVersions("b.bin", {std::string("bin\0one\n", 8), std::string("bin\0two\n", 8)});
    if (HasFatalFailure()) return;
    const std::string store = archiveDir(sourceOf("b.bin")) + "/b.";
    // The removals of an undo, counted on a copy of the state: the same
    // undo, then the version checked in again with the same bytes.
    std::string log;
    Shell s = counted("File -undo b.bin -release r1", FK_UNLINK, &log);
    ASSERT_EQ(s.status, 0) << s.err;
    std::vector<long long> removals;  // the version's full copy and delta
    for (const Point &p : pointsOf(log)) {
        std::string base = p.what.substr(p.what.rfind('/') + 1);
        if (p.what.find(store) != std::string::npos && (base == "1.2" || base == "1.2d")) removals.push_back(p.n);
    }
    ASSERT_FALSE(removals.empty()) << log;
    for (long long n : removals) {
        SCOPED_TRACE("removal " + std::to_string(n));
        ASSERT_EQ((s = run("File -checkout b.bin -release r1")).status, 0) << s.err;
        write("b.bin", std::string("bin\0two\n", 8));
        ASSERT_EQ((s = run("File -checkin b.bin -release r1 -remarks r")).status, 0) << s.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        ASSERT_EQ(faultQuiet(ctl), 0);
        ASSERT_EQ(faultArm(ctl, {FK_UNLINK, n, FA_FAIL, EIO}), 0);
        s = run("File -undo b.bin -release r1");
        FaultShot shot = faultRead(ctl);
        ASSERT_EQ(faultDisarm(ctl), 0);
        ASSERT_TRUE(shot.fired);
        EXPECT_NE(shot.what.find(store), std::string::npos) << shot.what;
        EXPECT_NE(s.status, 0) << "an undo that leaves the version's file is no success";
        expectEveryVersion("after the failed undo");
        // Undone for real, for the next round.
        ASSERT_EQ((s = run("File -undo b.bin -release r1")).status, 0) << s.err;
    }
}

}  // namespace
