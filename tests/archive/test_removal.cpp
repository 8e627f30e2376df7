// test_removal.cpp - what an archive with removal may never do: remove what
// its own restore would not take back, take a failed, silent or stopped
// command for a success, or leave a family that a second run cannot finish.
// The real program runs over the release fixture; stand-ins of the shell
// utilities lie in the family's bin directory, first on its PATH.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>

#include "archivetest.h"
#include "msg.h"
#include "needs.h"

namespace {

// A utility that fails without a word: its stand-in, the kind and objects
// of the archive ("" for a release archive of r1; always with removal), the catalog message whose
// code the run prints, and whether the rows were gone before it ran.
struct SilentFailure {
    const char *name;
    bool vc;  // a version-control command (TAVO_VCBIN)
    const char *input;
    int message;
    bool removed;
};

class Removal : public ArchiveFamilyTest {
  protected:
    void ready() override {
        releaseFixtureMake(f);
        dest = familyDir(f, f.scratch + "/dest");
        familyDir(f, f.home + "/bin", 0755);
    }
    void TearDown() override {
        if (!device.empty()) unlink(device.c_str());
        ArchiveFamilyTest::TearDown();
    }
    // Puts a stand-in of utility name with script text into the family's bin.
    void standIn(const std::string &dir, const std::string &name, const std::string &text) {
        std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        chmod(path.c_str(), 0755);
    }
    // A TAVO_VCBIN holding the real version-control commands but name,
    // which runs text instead.  Returns the "TAVO_VCBIN=..." change.
    std::string vcBinWith(const std::string &name, const std::string &text) {
        std::string real;
        for (const std::string &e : tavodEnvironment(f)) {
            if (e.rfind("TAVO_VCBIN=", 0) == 0) real = e.substr(11);
        }
        std::string bin = familyDir(f, f.scratch + "/vcbin", 0755);
        system(("for t in '" + real + "'/*; do ln -s \"$t\" '" + bin + "'/; done; rm -f '" + bin + "/" + name + "'").c_str());
        standIn(bin, name, text);
        return "TAVO_VCBIN=" + bin;
    }
    // The answers of a release archive of r1 with removal into dest.
    std::string releaseToDest() { return "2\n2\nr1\n2\n2\n1\n" + dest + "\n"; }
    // The rows of r1 that a removal deletes, as a text to compare.
    std::string r1Rows() {
        return sql(f, "SELECT COUNT(*) FROM RELEASES WHERE ID = 10; SELECT COUNT(*) FROM LEVELS WHERE RELEASEID = 10;"
                      "SELECT COUNT(*) FROM TRACKS WHERE RELEASEID = 10; SELECT COUNT(*) FROM FILES WHERE RELEASEID = 10;"
                      "SELECT COUNT(*) FROM VERSIONS WHERE SOURCEID = 70; SELECT COUNT(*) FROM PATH;"
                      "SELECT COUNT(*) FROM DEFECTS;");
    }
    void silentFailureRun(const SilentFailure &c);
    std::string dest, device;
};

TEST_F(Removal, ADeviceArchiveIsRefusedUnlessTheRestoreWouldTakeIt) {
    std::string kept = r1Rows();
    // A working directory outside the family home: its names could not be
    // restored, so nothing is written.
    std::string outside = familyDir(f, f.scratch + "/work", 0755);
    device = deviceMake();
    ArchiveRun run = runArchive(f, "2\n2\nr1\n2\n2\n2\n" + device + "\n2\n" + outside + "\n");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(msgText(1728, outside.c_str(), f.home.c_str())), std::string::npos) << run.out;
    EXPECT_NE(access(device.c_str(), F_OK), 0);
    EXPECT_EQ(access((outside + "/TAVOarchive.dbData").c_str(), F_OK), -1);

    // A level map that is a link: the restore refuses such an entry, so
    // the removal never starts.
    std::string map = f.home + "/maps/r1/l1", elsewhere = f.scratch + "/l1";
    rename(map.c_str(), elsewhere.c_str());
    symlink(elsewhere.c_str(), map.c_str());
    run = runArchive(f, "2\n2\nr1\n2\n2\n2\n" + device + "\n1\n");
    EXPECT_EQ(run.status, 1) << run.out;
    std::string why = msgGet(1730, "./maps/r1/l1");
    EXPECT_NE(run.out.find(msgText(1873, why.c_str(), device.c_str())), std::string::npos) << run.out;
    EXPECT_NE(access(device.c_str(), F_OK), 0) << "nothing is written";
    EXPECT_EQ(run.out.find(msgText(1343)), std::string::npos) << run.out;
    EXPECT_EQ(r1Rows(), kept);
    EXPECT_EQ(fileText(map), "map of l1\n");
    unlink(map.c_str());
    rename(elsewhere.c_str(), map.c_str());

    // A working directory below the home is named relative to it, and the
    // device is the family's alone.
    std::string below = familyDir(f, f.home + "/work", 0755);
    unlink(device.c_str());
    run = runArchive(f, "2\n2\nr1\n1\n2\n" + device + "\n2\n" + below + "\n1\n");
    ASSERT_EQ(run.status, 0) << run.out;
    std::string names = cpioNames(device);
    EXPECT_NE(names.find("work/TAVOarchive.dbData\n"), std::string::npos) << names;
    EXPECT_EQ(names.find("/work/TAVOarchive.dbData"), std::string::npos) << names;
    struct stat st;
    ASSERT_EQ(stat(device.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Runs the archive with the silent stand-in of c.name in place and checks
// that the run failed with the utility's message.
void Removal::silentFailureRun(const SilentFailure &c) {
    const std::string silent = "#!/bin/sh\nexit 1\n";
    std::string kept = r1Rows();
    ArchiveOptions o;
    if (c.vc) o.env = {vcBinWith(c.name, silent)};
    else standIn(f.home + "/bin", c.name, silent);
    system(("rm -rf '" + dest + "'/*").c_str());
    ArchiveRun run = runArchive(f, c.input[0] ? "2\n" + std::string(c.input) + "2\n2\n1\n" + dest + "\n" : releaseToDest(), o);
    unlink((f.home + "/bin/" + c.name).c_str());
    system(("rm -rf '" + f.scratch + "/vcbin'").c_str());
    EXPECT_EQ(run.status, 1) << c.name << "\n" << run.out;
    std::string text = msgText(c.message, "", "", "", "", "");
    std::string code = text.substr(text.find("0010-"), 8);
    EXPECT_NE(run.out.find(code), std::string::npos) << c.name << "\n" << run.out;
    EXPECT_EQ(run.out.find(msgText(1345)), std::string::npos) << c.name << "\n" << run.out;
    if (c.removed) EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM RELEASES WHERE ID = 10;"), "0\n") << c.name;
    else EXPECT_EQ(r1Rows(), kept) << c.name;
    // Before the commit nothing was removed; after it files may be left.
    EXPECT_EQ(run.out.find(msgText(1376)) != std::string::npos, c.removed) << c.name << "\n" << run.out;
}

TEST_F(Removal, AUtilityThatFailsWithoutAWordFailsTheRun) {
    // The copies and the clean-up of the archive's copy come before the
    // removal; the version-control file's rm after its commit.
    const SilentFailure cases[] = {
        {"cp", false, "", 1368, false},
        {"prs", true, "", 1471, false},
        {"rmdel", true, "1\nl1\nr1\n", 1471, false},
        {"get", true, "", 1471, false},
        {"rm", false, "", 1464, true},
    };
    for (const auto &c : cases) silentFailureRun(c);
    // The family keeps the file whose rm failed.
    EXPECT_NE(fileText(f.home + "/vc/0/0/0/0/s.70"), "");
}

TEST_F(Removal, AUtilityThatSucceedsWithoutDoingItsWorkRefusesTheArchive) {
    std::string real;
    for (const std::string &e : tavodEnvironment(f)) {
        if (e.rfind("TAVO_VCBIN=", 0) == 0) real = e.substr(11);
    }
    device = deviceMake();
    const struct {
        const char *name;
        const char *utility;
        std::string script;
        std::string input;  // after the archive kind
        std::string refusal;
    } cases[] = {
        // Up to level l1 into a directory: the copy keeps 1.2 and 1.3.
        {"an rmdel that removes nothing", "rmdel", "#!/bin/sh\nexit 0\n", "1\nl1\nr1\n2\n2\n1\n" + dest + "\n",
         msgText(1729, std::string(msgGet(1771, "vc/0/0/0/0/s.70", "1.3")).c_str())},
        // Up to level l1 onto a device: the clean-up file would name a SID
        // that the restore refuses.
        {"a prs that prints a SID of five parts", "prs",
         "#!/bin/sh\n'" + real + "/prs' \"$@\" || exit 1\necho 1.2.3.4.5\n",
         "1\nl1\nr1\n2\n2\n2\n" + device + "\n1\n",
         msgText(1873, std::string(msgGet(1731, "TAVOarchive.VCcleanup")).c_str(), device.c_str())},
    };
    std::string kept = r1Rows();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveOptions o;
        o.env = {vcBinWith(c.utility, c.script)};
        ArchiveRun run = runArchive(f, "2\n" + c.input, o);
        system(("rm -rf '" + f.scratch + "/vcbin' '" + dest + "'/* '" + device + "'").c_str());
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.refusal), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(msgText(1343)), std::string::npos) << run.out;
        EXPECT_EQ(r1Rows(), kept);
    }
}

TEST_F(Removal, AMapDirectoryThatCannotBeRemovedFailsTheRun) {
    silentFailureRun({"rmdir", false, "", 1474, true});
    EXPECT_EQ(access((f.home + "/maps/r1").c_str(), F_OK), 0);
}

TEST_F(Removal, ATerminationSignalDuringTheRemovalEndsTheRunWithItsMessages) {
    // The removal's rm waits; the signal comes while it runs.
    std::string marker = f.home + "/bin/rm-runs";
    standIn(f.home + "/bin", "rm", "#!/bin/sh\n: > '" + marker + "'\nsleep 20\n");
    std::string outPath;
    pid_t pid = startArchive(f, releaseToDest(), &outPath);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor(30000, [&] { return access(marker.c_str(), F_OK) == 0; })) << fileText(outPath);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(familyWaitExit(pid, 15000, &status), 0);
    std::string out = fileText(outPath);
    unlink(outPath.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
    EXPECT_NE(out.find(msgText(1438, "tavoarchive")), std::string::npos) << out;
    EXPECT_NE(out.find(msgText(1376)), std::string::npos) << out;
    EXPECT_EQ(out.find(msgText(1345)), std::string::npos) << out;
    // The archive stays: it is the only copy of the removed rows.
    EXPECT_NE(fileText(dest + "/TAVOarchive.dbData"), "");
    EXPECT_EQ(fileText(dest + "/vc/0/0/0/0/s.70"), fileText(f.home + "/vc/0/0/0/0/s.70"));
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 0);
}

TEST_F(Removal, ARemovalStoppedBeforeItsEndLeavesTheFamilyForASecondRun) {
    // The database refuses the deletion of the tracks, which comes after the
    // levels' and before the releases'.
    std::string kept = r1Rows();
    sql(f, "CREATE TRIGGER keep BEFORE DELETE ON TRACKS BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    ArchiveRun run = runArchive(f, releaseToDest());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(r1Rows(), kept) << run.out;
    // Nothing was removed, and the run says so rather than send the
    // operator to the backup tapes.
    EXPECT_NE(run.out.find(msgText(1749)), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(msgText(1376)), std::string::npos) << run.out;
    for (const char *level : {"l1", "l2", "l3"})
        EXPECT_EQ(fileText(f.home + "/maps/r1/" + level), std::string("map of ") + level + "\n") << level;
    EXPECT_NE(fileText(f.home + "/vc/0/0/0/0/s.70"), "");

    // A second run into a new destination finishes it.
    sql(f, "DROP TRIGGER keep;");
    dest = familyDir(f, f.scratch + "/dest2");
    run = runArchive(f, releaseToDest());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM RELEASES WHERE ID = 10; SELECT COUNT(*) FROM TRACKS WHERE RELEASEID = 10;"
                     "SELECT COUNT(*) FROM LEVELS WHERE RELEASEID = 10; SELECT COUNT(*) FROM VERSIONS WHERE SOURCEID = 70;"),
              "0\n0\n0\n0\n");
    EXPECT_NE(access((f.home + "/vc/0/0/0/0/s.70").c_str(), F_OK), 0);
    EXPECT_NE(access((f.home + "/maps/r1").c_str(), F_OK), 0);
}

// A kept change of a version-control file that cannot be settled (its
// command still runs, its record was set aside, the records' directory is
// a link) refuses the archive before anything is archived or removed; once
// it is gone the same archive goes through.  A record whose command is gone
// is settled first and goes.
TEST_F(Removal, AKeptChangeThatCannotBeSettledRefusesTheArchive) {
    std::string intent = f.home + "/vc/.intent";
    std::string record = intent + "/70";
    auto writeRecord = [&](const std::string &path) {
        familyDir(f, intent, 0755);
        std::ofstream(path) << "0 92 0\n";
        chown(path.c_str(), f.uid, f.gid);
    };
    pid_t holder = -1;
    struct Case {
        const char *name;
        std::function<void()> make;
        std::string entry;
        int why;
    } cases[] = {
        {"its command still runs",
         [&] {
             writeRecord(record);
             int ready[2];
             ASSERT_EQ(pipe(ready), 0);
             holder = fork();
             if (holder == 0) {
                 int fd = open(record.c_str(), O_RDONLY);
                 if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
                 if (write(ready[1], "x", 1) != 1) _exit(1);
                 pause();
                 _exit(0);
             }
             char c;
             close(ready[1]);
             ASSERT_EQ(read(ready[0], &c, 1), 1);
             close(ready[0]);
         },
         record, 1781},
        {"set aside",
         [&] {
             writeRecord(record + ".bad.1");
             familyDir(f, intent + "/70.keep.bad.1", 0700);
         },
         record + ".bad.1", 1782},
        {"a link for the directory",
         [&] {
             std::string elsewhere = familyDir(f, f.scratch + "/elsewhere", 0755);
             ASSERT_EQ(symlink(elsewhere.c_str(), intent.c_str()), 0);
         },
         intent, 1784},
    };
    std::string rows = r1Rows(), history = fileText(f.home + "/vc/0/0/0/0/s.70");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        ArchiveRun run = runArchive(f, releaseToDest());
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(msgText(1780, c.entry.c_str(), msgText(c.why).c_str())), std::string::npos) << run.out;
        EXPECT_EQ(r1Rows(), rows);
        EXPECT_EQ(fileText(f.home + "/vc/0/0/0/0/s.70"), history);
        EXPECT_EQ(system(("test -z \"$(ls -A '" + dest + "')\"").c_str()), 0) << "nothing was archived";
        if (holder > 0) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
            holder = -1;
        }
        system(("rm -rf '" + intent + "'").c_str());
    }
    // A record whose command is gone, of a change that never touched the
    // archive (no keep), is settled and goes.
    writeRecord(record);
    ArchiveRun run = runArchive(f, releaseToDest());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(access(record.c_str(), F_OK), 0);
    EXPECT_EQ(fileText(dest + "/vc/0/0/0/0/s.70"), history);
    EXPECT_NE(access((f.home + "/vc/0/0/0/0/s.70").c_str(), F_OK), 0) << "removed after the archive";
}

// A change of a version-control file that begins while the archive copies
// them (a forced archive beside a running server) refuses the archive: the
// copy may hold it half made.  Nothing is removed and the copies go.
TEST_F(Removal, AKeptChangeBegunWhileTheFilesAreCopiedRefusesTheArchive) {
    std::string intent = f.home + "/vc/.intent", record = intent + "/70";
    // The copy of the history file is where a worker begins its change.
    standIn(f.home + "/bin", "cp",
            "#!/bin/sh\ncase \"$1\" in */s.70) mkdir -p '" + intent + "' && echo '0 92 0' > '" + record +
                "';; esac\nexec /bin/cp \"$@\"\n");
    std::string rows = r1Rows(), history = fileText(f.home + "/vc/0/0/0/0/s.70");
    ArchiveRun run = runArchive(f, releaseToDest());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(msgText(1780, record.c_str(), msgText(1787).c_str())), std::string::npos) << run.out;
    EXPECT_EQ(r1Rows(), rows);
    EXPECT_EQ(fileText(f.home + "/vc/0/0/0/0/s.70"), history);
    EXPECT_NE(access((dest + "/vc").c_str(), F_OK), 0) << "the copies went with the clean-up";
    EXPECT_EQ(access(record.c_str(), F_OK), 0) << "left for its worker or the next settling";
}

TEST_F(Removal, AKillAfterTheCommitLeavesTheFilesForTheNextArchiveToRemove) {
    // A journal that names files whose rows are still there changes nothing.
    std::string journal = f.home + "/TAVOarchive.removal";
    std::ofstream(journal) << "vc 70 0\nmap r1 l1\ndir r1\nmap r1 ../../x\n";
    ArchiveRun run = runArchive(f, "2\n2\nr1\n1\n1\n" + dest + "\n");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(msgText(1734, journal.c_str())), std::string::npos) << run.out;
    EXPECT_NE(fileText(f.home + "/vc/0/0/0/0/s.70"), "");
    EXPECT_EQ(fileText(f.home + "/maps/r1/l1"), "map of l1\n");
    EXPECT_NE(access(journal.c_str(), F_OK), 0);

    // The removal's rm is killed outright, after the rows were committed.
    std::string marker = f.home + "/bin/rm-runs";
    standIn(f.home + "/bin", "rm", "#!/bin/sh\n: > '" + marker + "'\nsleep 20\n");
    dest = familyDir(f, f.scratch + "/dest2");
    std::string outPath;
    pid_t pid = startArchive(f, releaseToDest(), &outPath);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor(30000, [&] { return access(marker.c_str(), F_OK) == 0; })) << fileText(outPath);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(familyWaitExit(pid, 15000, &status), 0);
    unlink(outPath.c_str());
    unlink((f.home + "/bin/rm").c_str());
    EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM RELEASES WHERE ID = 10; SELECT COUNT(*) FROM VERSIONS WHERE SOURCEID = 70;"),
              "0\n0\n");
    EXPECT_NE(fileText(f.home + "/vc/0/0/0/0/s.70"), "");
    EXPECT_EQ(access(journal.c_str(), F_OK), 0);
    ASSERT_EQ(familySemaphore(f, 'm', 0), 0);  // the killed run's set stays behind

    // The next archive (of what is left: r1 is gone) finishes it first.
    dest = familyDir(f, f.scratch + "/dest3");
    run = runArchive(f, "2\n2\nr1\n1\n1\n" + dest + "\n");
    EXPECT_NE(run.out.find(msgText(1734, journal.c_str())), std::string::npos) << run.out;
    EXPECT_NE(access((f.home + "/vc/0/0/0/0/s.70").c_str(), F_OK), 0) << run.out;
    EXPECT_NE(access((f.home + "/maps/r1").c_str(), F_OK), 0) << run.out;
    EXPECT_NE(access(journal.c_str(), F_OK), 0) << run.out;
}

TEST_F(Removal, AFailureAfterTheCommitKeepsTheJournalAndTheNextArchiveFinishesIt) {
    // A level whose name holds blanks and a '%'; its release's map
    // directory refuses the removal of its maps after the commit.
    sql(f, "UPDATE LEVELS SET NAME = 'lev one %41' WHERE ID = 30;");
    std::string maps = f.home + "/maps/r1";
    ASSERT_EQ(rename((maps + "/l1").c_str(), (maps + "/lev one %41").c_str()), 0);
    chmod(maps.c_str(), 0500);
    ArchiveRun run = runArchive(f, releaseToDest());
    chmod(maps.c_str(), 0700);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM RELEASES WHERE ID = 10; SELECT COUNT(*) FROM LEVELS WHERE RELEASEID = 10;"),
              "0\n0\n");
    EXPECT_EQ(fileText(maps + "/lev one %41"), "map of l1\n");
    // The failure after the commit says that the removal is not complete.
    EXPECT_NE(run.out.find(msgText(1376)), std::string::npos) << run.out;
    std::string journal = f.home + "/TAVOarchive.removal";
    ASSERT_EQ(access(journal.c_str(), F_OK), 0) << run.out;

    // The next archive removes every map and the directory by the journal.
    dest = familyDir(f, f.scratch + "/dest2");
    run = runArchive(f, "2\n2\nr2\n1\n1\n" + dest + "\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(msgText(1734, journal.c_str())), std::string::npos) << run.out;
    EXPECT_NE(access(maps.c_str(), F_OK), 0) << run.out;
    EXPECT_NE(access(journal.c_str(), F_OK), 0) << run.out;
}

TEST_F(Removal, ALinkPlantedAtTheJournalsNameIsNotFollowed) {
    // A link to nothing where the journal goes: writing through it would
    // make a file wherever it points.
    std::string journal = f.home + "/TAVOarchive.removal", elsewhere = f.scratch + "/elsewhere";
    ASSERT_EQ(symlink(elsewhere.c_str(), journal.c_str()), 0);
    ArchiveRun run = runArchive(f, releaseToDest());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(r1Rows().substr(0, 4), "0\n0\n") << run.out;
    EXPECT_NE(access(elsewhere.c_str(), F_OK), 0) << "the journal was written where the link points";
    struct stat st;
    EXPECT_NE(lstat(journal.c_str(), &st), 0) << "the journal (or the link) is left";
}

TEST_F(Removal, BothProgramsSayWhyTheDatabaseCannotBeInitialized) {
    std::ofstream(dest + "/TAVOarchive.dbData") << "";
    std::ofstream(dest + "/TAVOarchive.info") << archiveInfoText();
    std::ofstream(dest + "/TAVOarchive.users") << "";
    const struct {
        const char *program, *input;
    } cases[] = {{"tavoarchive", "1\n2\nr1\n"}, {"tavorestore", "1\n"}};
    for (const auto &c : cases) {
        ArchiveOptions o;
        o.program = c.program;
        o.env = {"ORACLE_PASS"};
        ArchiveRun run = runArchive(f, c.input + (std::string(c.program) == "tavorestore" ? dest + "\n" : ""), o);
        EXPECT_EQ(run.status, 1) << c.program;
        EXPECT_NE(run.out.find(msgText(109) + msgText(1035)), std::string::npos) << c.program << "\n" << run.out;
    }
}

}  // namespace
