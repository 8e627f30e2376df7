// test_sweeparchive.cpp - the fault sweep of the archive with removal and of
// the restore (sweep.h's harness).  The archive program, and every command
// it runs (the copies, CSSC, rm), gets the injector through its environment.
//
// An archive run with the release's removal, into a directory or onto a
// device (a file, read back before anything is removed), with any of its points failed
// or killed, leaves the family either whole and unremoved (the checker finds
// nothing, every version extracts byte for byte, the check-out is there, and
// the archive run again goes through) or archived whole: then once the next
// archive has finished a removal stopped after its commit, the family holds
// nothing of the release, and the archive restored into a fresh family gives
// a family that the checker finds whole and that serves every version byte
// for byte.
//
// A restore run with any of its points failed or killed either restored the
// family whole, or leaves it so that the restore again goes through whole,
// or says that the family is to be made again (and the same archive then
// restores into a fresh family whole).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "archivetest.h"
#include "sweep.h"

namespace fs = std::filesystem;

namespace {

// One version of a file of an archive run.
struct Version {
    std::string path, sid, bytes;
};

class ArchiveSweep : public Sweep {
  protected:
    void SetUp() override {
        Sweep::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        std::string why;
        ASSERT_EQ(archiveInstallMake(family, &why), 0) << why;
        Shell s = sh("Release -create spare -component root -process none");
        ASSERT_EQ(s.status, 0) << s.err;
        ownAddress = address;
    }
    void TearDown() override {
        if (!b.name.empty()) familyRemove(&b);
        for (const std::string &d : devices) unlink(d.c_str());
        Sweep::TearDown();
    }

    // The release of run i.
    static std::string release(int i) { return "a" + std::to_string(i); }
    // The versions of the files of release a<i>: a text file of three and
    // a binary file of two.
    static std::vector<Version> versions(int i) {
        std::string t = name("t", i), text = "one of " + t + "\n";
        return {{t, "1.1", text},
                {t, "1.2", text + "two\n"},
                {t, "1.3", text + "two\nthree\n"},
                {name("b", i, ".bin"), "1.1", bytes(i, 0)},
                {name("b", i, ".bin"), "1.2", bytes(i, 1)}};
    }
    // The text of file o<i>.c of release r1, which stays checked out (the
    // archive refuses a release with a check-out: it lies in the release
    // that is not archived, and must come through the removal unchanged).
    static std::string outText(int i) { return "out of " + name("o", i) + "\n"; }
    // Makes release a<i> with the files of versions(i), and o<i>.c of r1
    // checked out, and stops tavod, as an archive needs.  Returns "" or
    // what failed.
    std::string makeRelease(int i) {
        if (tavodWaitReady(family, 1, 2000) != 0) restartUnderInjector();
        if (HasFatalFailure()) return "tavod did not start";
        faultDisarm(control);
        std::string r = " -release " + release(i);
        std::vector<Version> v = versions(i);
        std::string why = steps({"Release -create " + release(i) + " -component root -process none"});
        auto put = [&](const Version &x) { write(x.path, x.bytes); };
        for (const Version &x : v) {
            if (!why.empty()) break;
            bool binary = x.path.size() > 4 && x.path.compare(x.path.size() - 4, 4, ".bin") == 0;
            put(x);
            if (x.sid == "1.1") {
                why = steps({"File -create " + x.path + r + " -component root" + (binary ? " -binary" : "")});
            } else {
                why = steps({"File -checkout " + x.path + r});
                put(x);
                if (why.empty()) why = steps({"File -checkin " + x.path + r + " -remarks " + x.sid});
            }
        }
        write(name("o", i), outText(i));
        if (why.empty())
            why = steps({"File -create " + name("o", i) + " -release r1 -component root",
                         "File -checkout " + name("o", i) + " -release r1"});
        if (why.empty()) why = killedCheckOut(v[0].path, r);  // last: every request settles it
        faultQuiet(control, 150, 10000);
        faultDisarm(control);
        // Ended as a crash ends it (a stop would settle the killed change),
        // and its daemon count cleared as the operator does after a crash.
        familyKillAll(family);
        if (!familyEnded(family, 10000)) why += "tavod did not end";
        familySemaphore(family, 'l', 0);
        std::error_code ec;
        if (why.empty() && fs::is_empty(family.home + "/vc/.intent", ec)) why = "the killed check-out's keep was settled before the archive";
        return why;
    }
    // Leaves a check-out of path (flags r) killed after it changed the
    // archive, just before its commit reaches the database's log: the
    // archive program finds its keep and record, and settles it before it
    // reads any version file.  The point is counted on a check-out first
    // (then unlocked).  Returns "" or what failed.
    std::string killedCheckOut(const std::string &path, const std::string &r) {
        faultQuiet(control, 150, 10000);
        faultArm(control, {FK_ALL, 0, FA_COUNT});
        std::string why = steps({"File -checkout " + path + r});
        if (tavodWaitReady(family, 1, 20000) != 0) why += "the slot was not ready after the check-out";
        std::istringstream log(faultLog(control, 1, faultRead(control).total));
        faultDisarm(control);
        long long lastArchive = 0, commit = 0;
        for (std::string line; std::getline(log, line) && commit == 0;) {
            long long n = atoll(line.c_str());
            if (line.find("/vc/0") != std::string::npos) lastArchive = n;
            else if (lastArchive > 0 && line.find("-wal") != std::string::npos) commit = n;
        }
        if (commit == 0) why += "no write of the log after the archive's change";
        if (!why.empty() || !(why = steps({"File -unlock " + path + r})).empty()) return why;
        faultQuiet(control, 150, 10000);
        faultArm(control, {FK_ALL, commit, FA_KILL_BEFORE});
        bounded("File -checkout " + path + r);
        FaultShot shot = faultRead(control);
        faultDisarm(control);
        if (!shot.fired) return "the check-out was not killed before its commit";
        if (tavodWaitReady(family, 1, 20000) != 0) return "the slot was not ready after the killed check-out";
        std::error_code ec;
        if (fs::is_empty(family.home + "/vc/.intent", ec)) return "the killed check-out left no keep";
        return "";
    }
    // A new destination directory of the family's.
    std::string destination(const std::string &tag) {
        std::string d = family.scratch + "/dest" + tag;
        fs::remove_all(d);
        return familyDir(family, d, 0755);
    }
    // Runs tavoarchive as the family with answers, under the injector; a
    // run that its 60 seconds ended has status 124.
    Shell archive(const std::string &answers) {
        ArchiveOptions o;
        o.env = faultEnvironment(control);
        o.env.push_back("TAVO_VCTIMEOUT=" + std::to_string(harness::kVcTimeout));
        auto started = std::chrono::steady_clock::now();
        ArchiveRun a = runArchive(family, answers, o);
        Shell s;
        s.status = a.status;
        s.err = a.out;
        if (std::chrono::steady_clock::now() - started >= std::chrono::seconds(59)) s.status = 124;
        return s;
    }
    // The answers of an archive of release rel into dest, with its removal
    // or without.
    static std::string answers(const std::string &rel, const std::string &dest, bool removal) {
        return "2\n2\n" + rel + (removal ? "\n2\n2\n1\n" : "\n1\n1\n") + dest + "\n";
    }
    // "" when every version of run i is served byte for byte by the family
    // at address (tavod running), and its check-out is there; else what
    // differs.
    std::string served(int i, const std::string &at, const std::string &what) {
        address = at;
        std::string faults;
        for (const Version &v : versions(i))
            faults += same(what + " " + v.path + " " + v.sid, extracted(v.path, release(i), v.sid), v.bytes);
        address = ownAddress;
        return faults;
    }
    // "" when o<i>.c of r1 is still checked out with its text (tavod
    // running), else what differs.
    std::string checkedOut(int i) {
        return same("the check-outs of " + name("o", i), outRows(name("o", i)), "1") +
               same("the text of " + name("o", i), extracted(name("o", i)), outText(i));
    }
    // The semaphore set of letter of family f after a run that ended with
    // status: a run that was killed leaves it (the operator removes it, as
    // here); any other run must have removed it.  Returns "" or the fault.
    static std::string semaphoreAfter(const TestFamily &f, char letter, int status, const char *program) {
        if (familySemaphoreExists(f, letter) != 1) return "";
        familySemaphore(f, letter, 0);
        return status == -1 ? "" : std::string(program) + " ended (" + std::to_string(status) + ") and left its semaphore set\n";
    }
    // The options of the family restored into: a name of its own, the
    // same for each of the many made one after another (the fixture's own
    // names run out after 26).
    static FamilyOptions restoredFamily() {
        FamilyOptions o;
        o.name = "tvf" + std::to_string(getpid()) + "rb";
        return o;
    }
    // Restores the archive in dest into a fresh family b and checks it:
    // the restore goes through, the checker finds b whole, b serves every
    // version of run i.  Adds what went wrong with the prefix what.
    void restoreFresh(int i, const std::string &dest, const std::string &what, const harness::Add &add) {
        if (!b.name.empty()) familyRemove(&b);
        std::string why;
        if (archiveFamilyMake(&b, &why, restoredFamily()) != 0)
            return add(what + ": the fresh family could not be made: " + why);
        watchExtra(b);
        std::string own = "chown -R " + std::to_string(b.uid) + ":" + std::to_string(b.gid) + " '" + dest + "'";
        if (system(own.c_str()) != 0) add(what + ": the archive could not be given to the fresh family");
        std::string input = "1\n" + dest + "\n";
        if (isDevice(dest)) {
            input = "2\n" + dest + "\n";
            for (int n = 0; n < 10; n++) input += "1\n";
        }
        ArchiveRun r = runRestore(b, input);
        if (r.status != 0) add(what + ": the restore failed (" + std::to_string(r.status) + "): " + harness::flat(r.out));
        else restoredWhole(i, what, add);
        familyRemove(&b);
        b = TestFamily();
        watchExtra(b);
    }
    // Checks the restored family b: the checker, and every version of run i
    // through b's own tavod.
    void restoredWhole(int i, const std::string &what, const harness::Add &add) {
        for (const std::string &l : hostile::lines(familyCheck(b))) add(what + ": " + l);
        TavodStart start;
        if (tavodStart(b, {b.name, "1"}, &start) != 0 || start.status != 0 || tavodWaitReady(b, 1, 20000) != 0)
            return add(what + ": the restored family's tavod did not start: " + harness::flat(start.err));
        add(served(i, b.name + "@127.0.0.1@" + std::to_string(b.port), what));
        tavodStop(b);
    }

    // 1 when the archive at where is a device archive (a name of
    // deviceName's).
    static bool isDevice(const std::string &where) { return where.rfind("/tmp/dev/r", 0) == 0; }
    // A device name of run tag for a device archive that the family writes:
    // "/tmp/dev/r<5 digits>" (the dialogue takes 15 characters), not yet
    // there; noted for removal at the end.
    std::string deviceName(const std::string &tag) {
        mkdir("/tmp/dev", 01777);
        chmod("/tmp/dev", 01777);
        unsigned n = static_cast<unsigned>(std::hash<std::string>()(tag + std::to_string(getpid()))) % 100000;
        for (;; n = (n + 1) % 100000) {
            char name[32];
            snprintf(name, sizeof name, "/tmp/dev/r%05u", n);
            if (access(name, F_OK) != 0 && std::find(devices.begin(), devices.end(), name) == devices.end()) {
                devices.push_back(name);
                return name;
            }
        }
    }
    // The answers of a device archive of release rel onto device, with its
    // removal, the family home as the working directory, continue after
    // cpio.
    static std::string deviceAnswers(const std::string &rel, const std::string &device) {
        return "2\n2\n" + rel + "\n2\n2\n2\n" + device + "\n1\n1\n";
    }
    // The archive with removal of run i, swept (see the head of the file):
    // into a directory, or onto a device.
    void archiveWithRemoval(bool device);

    std::vector<std::string> devices;  // the device files of the runs
    TestFamily b;            // the family restored into
    std::string ownAddress;  // the address of the sweep's family
};

// Looks at what an archive with removal of run i left (see the head of the
// file).
void ArchiveSweep::archiveWithRemoval(bool device) {
    // Where run i (tag) archives to, made anew: a directory or a device
    // name.
    std::map<std::string, std::string> where;
    auto target = [&](const std::string &tag) {
        if (device) return where[tag] = deviceName(tag);
        return where[tag] = destination(tag);
    };
    auto archiveTo = [&](int i, const std::string &to) {
        return archive(device ? deviceAnswers(release(i), to) : answers(release(i), to, true));
    };
    // "" when the family holds release a<i> whole: the checker, every
    // version through tavod, the check-out.
    // A run that ended before the archive program settled the killed
    // check-out leaves it to the next start of tavod, which settles it: the
    // checker looks once tavod has started and stopped.
    auto whole = [&](int i) {
        startUnderInjector();
        std::string faults = served(i, ownAddress, "the kept version of");
        faults += checkedOut(i);
        tavodStop(family);
        return familyCheck(family) + faults;
    };
    // Checks a family whose release a<i> was archived into dest: a removal
    // stopped after its commit is finished by the next archive (of the
    // spare release, without removal), the family is whole without the
    // release, and the archive restores whole.
    auto archived = [&](int i, const std::string &dest, const harness::Add &add) {
        std::string journal = family.home + "/TAVOarchive.removal";
        if (access(journal.c_str(), F_OK) == 0) {
            Shell next = archive(answers("spare", destination(std::to_string(i) + "s"), false));
            if (next.status != 0)
                add("the next archive, which finishes the removal, failed (" + std::to_string(next.status) +
                    "): " + harness::flat(next.err));
            add(semaphoreAfter(family, 'm', next.status, "the next archive"));
            if (access(journal.c_str(), F_OK) == 0) add("the next archive left the removal's journal");
        }
        add(familyCheck(family));
        startUnderInjector();
        add(checkedOut(i));
        tavodStop(family);
        add(same("the file rows of the removed release",
                 count("FROM FILES f JOIN RELEASES r ON r.ID = f.RELEASEID WHERE r.NAME = '" + release(i) + "'"),
                 "0"));
        restoreFresh(i, dest, "restored", add);
    };
    sweep({device ? "archive to a device with removal" : "archive with removal",
           [&](int i) { return makeRelease(i); },
           [&](int i) {
               return "tavoarchive: " + (device ? deviceAnswers(release(i), "device" + std::to_string(i))
                                                : answers(release(i), "dest" + std::to_string(i), true));
           },
           [&](int) { return std::string(); },
           4,
           [&](int i) { return archiveTo(i, target(std::to_string(i))); },
           [&](int i, const FaultPlan &, const Shell &r, const harness::Add &add) {
               faultDisarm(control);
               add(semaphoreAfter(family, 'm', r.status, "the archive"));
               std::string dest = where[std::to_string(i)];
               if (count("FROM RELEASES WHERE NAME = '" + release(i) + "'") == "0") return archived(i, dest, add);
               if (r.status == 0) add("the archive said it went through, but the release is still there");
               add(whole(i));
               // The same archive again goes through: what the run left
               // (its work files in the home) is no obstacle.
               std::string again = target(std::to_string(i) + "a");
               Shell second = archiveTo(i, again);
               add(semaphoreAfter(family, 'm', second.status, "the archive again"));
               if (second.status != 0)
                   return add("the archive again failed (" + std::to_string(second.status) +
                              "): " + harness::flat(second.err));
               if (count("FROM RELEASES WHERE NAME = '" + release(i) + "'") != "0")
                   return add("the archive again went through, but the release is still there");
               archived(i, again, add);
           }});
}

TEST_F(ArchiveSweep, ArchiveWithRemoval) { archiveWithRemoval(false); }

TEST_F(ArchiveSweep, ArchiveToDeviceWithRemoval) { archiveWithRemoval(true); }

// The restore of one archive, swept: each run restores it into a fresh
// family under the injector.
TEST_F(ArchiveSweep, Restore) {
    ASSERT_EQ(makeRelease(0), "");
    std::string pristine = destination("0");
    Shell made = archive(answers(release(0), pristine, true));
    ASSERT_EQ(made.status, 0) << made.err;
    // The control file of the restore's families: root's, which every
    // account maps, in the fixture's directory.
    control = family.scratch + "/restore.control";
    ASSERT_EQ(faultControlMake(control, 0, 0), 0);
    std::string copy = family.scratch + "/restored";
    // Makes the fresh family b and a copy of the archive that it owns.
    auto fresh = [&]() -> std::string {
        if (!b.name.empty()) familyRemove(&b);
        b = TestFamily();
        std::string why;
        if (archiveFamilyMake(&b, &why, restoredFamily()) != 0) return "the fresh family could not be made: " + why;
        watchExtra(b);
        fs::remove_all(copy);
        std::error_code ec;
        fs::copy(pristine, copy, fs::copy_options::recursive, ec);
        if (ec) return "the archive could not be copied: " + ec.message();
        std::string own = "chown -R " + std::to_string(b.uid) + ":" + std::to_string(b.gid) + " '" + copy + "'";
        return system(own.c_str()) == 0 ? "" : "the copy could not be given to the family";
    };
    sweep({"restore",
           [&](int) { return fresh(); },
           [&](int) { return "tavorestore: 1 " + copy; },
           [&](int) { return std::string(); },
           16,
           [&](int) {
               auto started = std::chrono::steady_clock::now();
               ArchiveRun a = runRestore(b, "1\n" + copy + "\n", faultEnvironment(control));
               Shell s;
               s.status = a.status;
               s.err = a.out;
               if (std::chrono::steady_clock::now() - started >= std::chrono::seconds(59)) s.status = 124;
               return s;
           },
           [&](int, const FaultPlan &, const Shell &r, const harness::Add &add) {
               faultDisarm(control);
               add(semaphoreAfter(b, 'n', r.status, "the restore"));
               if (r.status == 0) return restoredWhole(0, "restored", add);
               // The restore again, into the same family.
               ArchiveRun again = runRestore(b, "1\n" + copy + "\n");
               add(semaphoreAfter(b, 'n', again.status, "the restore again"));
               if (again.status == 0) return restoredWhole(0, "restored again", add);
               // The advice may come from the failed run or from the one again.
               if ((r.err + again.out).find(msgText(1467)) == std::string::npos)
                   return add("the restore again failed (" + std::to_string(again.status) +
                              ") without the advice to make the family again: " + harness::flat(again.out));
               // The family made again takes the same archive whole.
               restoreFresh(0, copy, "restored into a family made again", add);
           }});
}

}  // namespace
