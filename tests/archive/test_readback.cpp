// test_readback.cpp - an archive with removal removes nothing that its
// restore would not bring back from the medium as written: cpio's own
// status and what it wrote decide, the device is read back as the restore
// reads it (or, where it cannot be read again, cpio's count of entries is
// the list's), the archive is on the disk before the removal's journal, and
// the work files of a killed run are no obstacle to the next.  The real
// programs run over the release fixture; stand-ins of the utilities lie in
// the family's bin directory, first on its PATH.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "archivetest.h"
#include "faultinject.h"
#include "medium.h"
#include "msg.h"
#include "needs.h"

namespace {

class ReadBack : public ArchiveFamilyTest {
  protected:
    void ready() override {
        releaseFixtureMake(f);
        familyDir(f, f.home + "/bin", 0755);
        for (const char *p : {"/usr/bin/cpio", "/bin/cpio"}) {
            if (access(p, X_OK) == 0 && realCpio.empty()) realCpio = p;
        }
        ASSERT_FALSE(realCpio.empty());
        device = deviceMake();
    }
    void TearDown() override {
        if (reader > 0) {
            kill(reader, SIGKILL);
            waitpid(reader, nullptr, 0);
        }
        unlink(device.c_str());
        if (!b.name.empty()) familyRemove(&b);
        ArchiveFamilyTest::TearDown();
    }
    // Puts a stand-in of utility name with script text into the family's
    // bin ("" removes it).
    void standIn(const std::string &name, const std::string &text) {
        std::string path = f.home + "/bin/" + name;
        unlink(path.c_str());
        if (text.empty()) return;
        std::ofstream(path) << text;
        chmod(path.c_str(), 0755);
    }
    // The answers of a device archive of release r1 with removal, the
    // family home as the working directory, continue after cpio.
    std::string deviceRemoval() { return "2\n2\nr1\n2\n2\n2\n" + device + "\n1\n1\n"; }
    // The rows and the file that a removal of r1 deletes, as a text.
    std::string r1State() {
        return sql(f, "SELECT COUNT(*) FROM RELEASES WHERE ID = 10; SELECT COUNT(*) FROM LEVELS WHERE RELEASEID = 10;"
                      "SELECT COUNT(*) FROM TRACKS WHERE RELEASEID = 10; SELECT COUNT(*) FROM VERSIONS WHERE SOURCEID = 70;") +
               fileText(f.home + "/vc/0/0/0/0/s.70") + fileText(f.home + "/maps/r1/l1");
    }
    // Makes the device a fifo that a reader drains into sink.
    void fifoDevice(const std::string &sink) {
        ASSERT_EQ(mkfifo(device.c_str(), 0666), 0);
        chmod(device.c_str(), 0666);
        reader = fork();
        if (reader == 0) {
            int in = open(device.c_str(), O_RDONLY), out = open(sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            char buf[65536];
            for (ssize_t n; in >= 0 && out >= 0 && (n = read(in, buf, sizeof buf)) > 0;) {
                if (write(out, buf, static_cast<size_t>(n)) != n) _exit(1);
            }
            _exit(0);
        }
    }
    // Restores the device archive into a fresh family b.
    ArchiveRun restoreIntoFresh() {
        std::string why;
        if (archiveFamilyMake(&b, &why) != 0) ADD_FAILURE() << why;
        chmod(device.c_str(), 0644);
        std::string input = "2\n" + device + "\n";
        for (int n = 0; n < 10; n++) input += "1\n";
        return runRestore(b, input);
    }
    // Starts a device archive with removal and kills it while cpio writes
    // (the stand-in cpio with it).
    void killWhileCpioWrites() {
        std::string marker = f.home + "/bin/cpio-runs";
        standIn("cpio", "#!/bin/sh\necho $$ > '" + marker + "'\nexec sleep 30\n");
        std::string outPath;
        pid_t pid = startArchive(f, deviceRemoval(), &outPath);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitFor(30000, [&] { return access(marker.c_str(), F_OK) == 0; })) << fileText(outPath);
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(familyWaitExit(pid, 15000, &status), 0);
        kill(atoi(fileText(marker).c_str()), SIGKILL);
        unlink(marker.c_str());
        unlink(outPath.c_str());
        standIn("cpio", "");
    }
    std::string realCpio, device;
    pid_t reader = -1;
    TestFamily b;
};

TEST_F(ReadBack, WhatCpioDidNotWriteWholeIsNeverRemoved) {
    const std::string kept = r1State();
    const std::string tenLines = "#!/bin/sh\nhead -n 10 | " + realCpio + " \"$@\"\n";
    const struct {
        const char *name;
        std::string cpio;  // the stand-in of cpio, "" the real one
        bool fifo;         // a device that cannot be read again
        std::string message;
    } cases[] = {
        {"only ten entries written, exit 0", tenLines, false, "0011-180"},
        {"nothing written, exit 0", "#!/bin/sh\nexit 0\n", false, msgText(1729, msgGet(1871))},
        {"cpio killed", "#!/bin/sh\nkill -9 $$\n", false, msgText(1719, -1, device.c_str())},
        {"cpio fails without a word", "#!/bin/sh\nexit 1\n", false, msgText(1719, 1, device.c_str())},
        {"ten entries to a device read once", tenLines, true, "0011-180"},
        {"one file of the list left out, exit 0", "#!/bin/sh\ngrep -v '^./maps/r1/l2$' | " + realCpio + " \"$@\"\n", false,
         msgText(1729, msgGet(1731, "./maps/r1/l2"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        standIn("cpio", c.cpio);
        std::string sink = f.scratch + "/sink";
        if (c.fifo) fifoDevice(sink);
        ArchiveRun run = runArchive(f, deviceRemoval());
        standIn("cpio", "");
        if (reader > 0) {
            kill(reader, SIGKILL);
            waitpid(reader, nullptr, 0);
            reader = -1;
        }
        unlink(device.c_str());
        unlink(sink.c_str());
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        if (c.fifo) {
            EXPECT_NE(run.out.find(std::string(msgGet(1876, 10L, 0L)).substr(0, 16)), std::string::npos) << run.out;
        }
        EXPECT_EQ(run.out.find(msgText(1343)), std::string::npos) << run.out;
        EXPECT_EQ(r1State(), kept);
        EXPECT_NE(access((f.home + "/TAVOarchive.CPIOlist").c_str(), F_OK), 0) << "the work files go";
    }
}

TEST_F(ReadBack, AnEntryOfTheRightNameButOtherBytesIsNeverRemoved) {
    // A cpio that writes every name of the list, each once, but one file
    // cut short or changed: only the bytes tell.
    const std::string kept = r1State();
    const std::string tree = f.home + "/bin/other";
    auto otherCpio = [&](const std::string &spoil) {
        return "#!/bin/sh\ncase \"$1\" in -o) ;; *) exec " + realCpio + " \"$@\" ;; esac\nt='" + tree +
               "'\nrm -rf \"$t\" && mkdir \"$t\" && cat >\"$t.list\" && " + realCpio + " -pdm --quiet \"$t\" <\"$t.list\" || exit 1\n" +
               spoil + "\ncd \"$t\" && " + realCpio + " \"$@\" <\"$t.list\"\nrc=$?\nrm -rf \"$t\" \"$t.list\"\nexit $rc\n";
    };
    const struct {
        const char *name;
        std::string spoil;  // what the stand-in does to its copy before it writes it
        const char *entry;  // the entry named in the refusal
    } cases[] = {
        {"a version file cut short", "head -c 20 \"$t/vc/0/0/0/0/s.70\" >\"$t/x\" && mv \"$t/x\" \"$t/vc/0/0/0/0/s.70\"",
         "vc/0/0/0/0/s.70"},
        {"a populate file of the same length, other bytes", "sed -i 's/1/2/g' \"$t/TAVOarchive.dbData\"",
         "TAVOarchive.dbData"},
        {"a map with a line more", "echo more >>\"$t/maps/r1/l1\"", "maps/r1/l1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        standIn("cpio", otherCpio(c.spoil));
        ArchiveRun run = runArchive(f, deviceRemoval());
        standIn("cpio", "");
        unlink(device.c_str());
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(msgText(1729, msgGet(1769, c.entry))), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(msgText(1343)), std::string::npos) << run.out;
        EXPECT_EQ(r1State(), kept);
        EXPECT_NE(access(tree.c_str(), F_OK), 0);
    }
}

TEST_F(ReadBack, NoUtilityStandsBetweenTheListAndCpio) {
    // A cat that fails without a word, or is killed after ten lines, no
    // longer decides what reaches the device: cpio reads the list itself.
    standIn("cat", "#!/bin/sh\nhead -n 10\nkill -9 $$\n");
    ArchiveRun run = runArchive(f, deviceRemoval());
    standIn("cat", "");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM RELEASES WHERE ID = 10;"), "0\n");
    std::string list = cpioMember(device, "TAVOarchive.CPIOlist");
    std::istringstream lines(list);
    int n = 0;
    std::string names = cpioNames(device);
    for (std::string l; std::getline(lines, l); n++)
        EXPECT_NE(("\n" + names).find("\n" + l.substr(2) + "\n"), std::string::npos) << l << "\n" << names;
    EXPECT_GT(n, 10);
    // And what was removed comes back.
    ArchiveRun restored = restoreIntoFresh();
    EXPECT_EQ(restored.status, 0) << restored.out;
    EXPECT_EQ(fileText(b.home + "/vc/0/0/0/0/s.70").empty(), false);
}

TEST_F(ReadBack, ALevelNamedLikeAnArchiveFileIsRestoredAsAMap) {
    sql(f, "UPDATE LEVELS SET NAME = 'TAVOarchive.VCcleanup' WHERE ID = 30;");
    ASSERT_EQ(rename((f.home + "/maps/r1/l1").c_str(), (f.home + "/maps/r1/TAVOarchive.VCcleanup").c_str()), 0);
    ArchiveRun run = runArchive(f, deviceRemoval());
    ASSERT_EQ(run.status, 0) << run.out;
    ArchiveRun restored = restoreIntoFresh();
    EXPECT_EQ(restored.status, 0) << restored.out;
    EXPECT_EQ(fileText(b.home + "/maps/r1/TAVOarchive.VCcleanup"), "map of l1\n");
    EXPECT_EQ(sql(b, "SELECT NAME FROM LEVELS WHERE ID = 30;"), "TAVOarchive.VCcleanup\n");
}

TEST_F(ReadBack, TheWorkFilesOfAKilledDeviceArchiveGoWithTheNextRun) {
    // The archive is killed while cpio writes; its work files stay.
    ASSERT_NO_FATAL_FAILURE(killWhileCpioWrites());
    ASSERT_EQ(access((f.home + "/TAVOarchive.dbData").c_str(), F_OK), 0);
    ASSERT_EQ(familySemaphore(f, 'm', 0), 0);  // the operator removes the killed run's set
    // A file of the same name that no run of the archive made stays in the
    // way: only the killed run's own go.
    std::string work = familyDir(f, f.home + "/work", 0755);
    std::ofstream(work + "/TAVOarchive.users") << "the operator's\n";
    ArchiveRun refused = runArchive(f, "2\n2\nr1\n2\n2\n2\n" + device + "\n2\n" + work + "\n1\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find(msgText(1433, (work + "/TAVOarchive.users").c_str())), std::string::npos) << refused.out;
    EXPECT_EQ(fileText(work + "/TAVOarchive.users"), "the operator's\n");

    unlink(device.c_str());
    ArchiveRun run = runArchive(f, deviceRemoval());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(msgText(1879, (f.home + "/TAVOarchive.work").c_str())), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("0010-977"), std::string::npos) << run.out;
    EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM RELEASES WHERE ID = 10;"), "0\n");
    for (const char *n : {"TAVOarchive.dbData", "TAVOarchive.CPIOlist", "TAVOarchive.work"})
        EXPECT_NE(access((f.home + "/" + n).c_str(), F_OK), 0) << n;
}

// The standard output of shell command cmd.
std::string commandOutputOf(const std::string &cmd) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// The points of kind sync in the fault log of a run, as (index, path).
std::vector<std::pair<long long, std::string>> syncPoints(const std::string &control) {
    FaultShot s = faultRead(control);
    std::vector<std::pair<long long, std::string>> out;
    std::istringstream log(faultLog(control, 1, s.total));
    for (std::string line; std::getline(log, line);) {
        std::istringstream w(line);
        long long n;
        std::string kind;
        w >> n >> kind;
        if (kind != "sync") continue;
        size_t at = line.find(" /");
        if (at != std::string::npos) out.push_back({n, line.substr(at + 1)});
    }
    return out;
}

TEST_F(ReadBack, TheArchiveIsOnTheDiskBeforeTheRemovalIsJournalled) {
    std::string control = f.home + "/fault.control";
    ASSERT_EQ(faultControlMake(control, f.uid, f.gid), 0);
    std::string dest = familyDir(f, f.scratch + "/dest");
    ArchiveOptions o;
    o.env = faultEnvironment(control);
    std::string before = r1State();
    std::string saved = saveDatabase(f), keep = f.scratch + "/keep";
    mkdir(keep.c_str(), 0700);
    ASSERT_EQ(system(("cp -a '" + f.home + "/maps' '" + f.home + "/vc' '" + keep + "'").c_str()), 0);
    // Counted: every file and directory of the destination is synced
    // before the journal of the removal is.
    ASSERT_EQ(faultArm(control, {FK_SYNC, 0, FA_COUNT}), 0);
    ArchiveRun run = runArchive(f, "2\n2\nr1\n2\n2\n1\n" + dest + "\n", o);
    std::vector<std::pair<long long, std::string>> points = syncPoints(control);
    faultDisarm(control);
    ASSERT_EQ(run.status, 0) << run.out;
    long long journal = 0;
    for (const auto &p : points)
        if (p.second.find("TAVOarchive.removal") != std::string::npos && journal == 0) journal = p.first;
    ASSERT_GT(journal, 0);
    std::string all = commandOutputOf("find '" + dest + "'");
    std::istringstream paths(all);
    long long firstOfDest = 0;
    int checked = 0;
    for (std::string p; std::getline(paths, p); checked++) {
        long long at = 0;
        for (const auto &q : points)
            if (q.second.rfind(p, 0) == 0 && q.second.size() == p.size() && at == 0) at = q.first;
        EXPECT_GT(at, 0) << p << " is never synced";
        EXPECT_LT(at, journal) << p << " is synced after the journal";
        if (at > 0 && (firstOfDest == 0 || at < firstOfDest)) firstOfDest = at;
    }
    EXPECT_GT(checked, 5);

    // A sync of the archive that fails removes nothing.
    restoreDatabase(f, saved);
    ASSERT_EQ(system(("rm -rf '" + f.home + "/maps' '" + f.home + "/vc' '" + dest + "'/* && cp -a '" + keep + "/maps' '" +
                      keep + "/vc' '" + f.home + "'").c_str()),
              0);
    ASSERT_EQ(r1State(), before);
    ASSERT_EQ(faultArm(control, {FK_SYNC, firstOfDest, FA_FAIL, EIO}), 0);
    run = runArchive(f, "2\n2\nr1\n2\n2\n1\n" + dest + "\n", o);
    FaultShot shot = faultRead(control);
    faultDisarm(control);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(shot.fired);
    EXPECT_NE(run.out.find("0011-254"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(msgText(1343)), std::string::npos) << run.out;
    EXPECT_EQ(r1State(), before);
    unlink(control.c_str());
}

}  // namespace

namespace {

TEST_F(ReadBack, AnArchiveReachedThroughASymbolicLinkIsSyncedWhereItLies) {
    // The operator names the destination or the device by a link: what the
    // archive wrote lies where the link leads, and is synced there.
    std::string control = f.home + "/fault.control";
    ASSERT_EQ(faultControlMake(control, f.uid, f.gid), 0);
    ArchiveOptions o;
    o.env = faultEnvironment(control);
    const std::string dest = familyDir(f, f.scratch + "/dest"), destLink = f.scratch + "/destlink";
    // The device's name is the link (a device name is short), the file
    // it leads to lies beside the family.
    const std::string tape = f.scratch + "/tape";
    ASSERT_EQ(symlink(dest.c_str(), destLink.c_str()), 0);
    {
        int fd = open(tape.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
        ASSERT_EQ(chown(tape.c_str(), f.uid, f.gid), 0);
    }
    unlink(device.c_str());
    ASSERT_EQ(symlink(tape.c_str(), device.c_str()), 0);
    const struct {
        const char *name;
        std::string input;  // the dialogue
        std::string where;  // what the archive wrote, as find lists it
    } cases[] = {
        {"a destination directory by a link", "2\n2\nr1\n2\n2\n1\n" + destLink + "\n", dest},
        {"a device file by a link", deviceRemoval(), tape},
    };
    std::string saved = saveDatabase(f), keep = f.scratch + "/keep";
    mkdir(keep.c_str(), 0700);
    ASSERT_EQ(system(("cp -a '" + f.home + "/maps' '" + f.home + "/vc' '" + keep + "'").c_str()), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restoreDatabase(f, saved);
        ASSERT_EQ(system(("rm -rf '" + f.home + "/maps' '" + f.home + "/vc' && cp -a '" + keep + "/maps' '" + keep +
                          "/vc' '" + f.home + "'").c_str()),
                  0);
        ASSERT_EQ(faultArm(control, {FK_SYNC, 0, FA_COUNT}), 0);
        ArchiveRun run = runArchive(f, c.input, o);
        std::vector<std::pair<long long, std::string>> points = syncPoints(control);
        faultDisarm(control);
        ASSERT_EQ(run.status, 0) << run.out;
        long long journal = 0;
        for (const auto &p : points)
            if (p.second.find("TAVOarchive.removal") != std::string::npos && journal == 0) journal = p.first;
        ASSERT_GT(journal, 0);
        std::istringstream paths(commandOutputOf("find '" + c.where + "'"));
        int checked = 0;
        for (std::string p; std::getline(paths, p); checked++) {
            long long at = 0;
            for (const auto &q : points)
                if (q.second == p && at == 0) at = q.first;
            EXPECT_GT(at, 0) << p << " is never synced";
            EXPECT_LT(at, journal) << p << " is synced after the journal";
        }
        EXPECT_GT(checked, 0);
    }
    unlink(tape.c_str());
    unlink(destLink.c_str());
    unlink(control.c_str());
}

}  // namespace

namespace {

TEST_F(ReadBack, ARecordOfWorkFilesRemovesNothingButTheWayOfTheNextRun) {
    // A record of a dead run that names files of archive names elsewhere:
    // in the family's own folders, beside the family.  Only the work files
    // that stand where this run writes its own go.
    const std::string inHome = familyDir(f, f.home + "/kept", 0755) + "/TAVOarchive.users";
    const std::string beside = familyDir(f, f.scratch + "/kept", 0755) + "/TAVOarchive.dbData";
    const std::string inTheWay = f.home + "/TAVOarchive.info";
    for (const std::string &p : {inHome, beside, inTheWay}) {
        std::ofstream(p) << "the family's\n";
        ASSERT_EQ(chown(p.c_str(), f.uid, f.gid), 0);
    }
    const std::string record = f.home + "/TAVOarchive.work";
    std::ofstream(record) << "pid 999999999\n" << inHome << "\n" << beside << "\n" << inTheWay << "\n";
    ASSERT_EQ(chown(record.c_str(), f.uid, f.gid), 0);
    ArchiveRun run = runArchive(f, deviceRemoval());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(msgText(1879, record.c_str())), std::string::npos) << run.out;
    EXPECT_EQ(fileText(inHome), "the family's\n");
    EXPECT_EQ(fileText(beside), "the family's\n");
    // The record goes only with its files: it still names the two that stay.
    EXPECT_EQ(fileText(record), "pid 0\n" + inHome + "\n" + beside + "\n");
    unlink(inHome.c_str());
    unlink(beside.c_str());
    unlink(record.c_str());

    // A record that is not the family's own names nothing: its files stay
    // in the way.
    std::ofstream(inTheWay) << "the family's\n";
    ASSERT_EQ(chown(inTheWay.c_str(), f.uid, f.gid), 0);
    std::ofstream(record) << "pid 999999999\n" << inTheWay << "\n";
    ASSERT_EQ(chown(record.c_str(), 0, 0), 0);
    unlink(device.c_str());
    run = runArchive(f, deviceRemoval());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(msgText(1433, inTheWay.c_str())), std::string::npos) << run.out;
    EXPECT_EQ(fileText(inTheWay), "the family's\n");
    unlink(record.c_str());
    unlink(inTheWay.c_str());
}

}  // namespace

namespace {

// The TAVO_VCBIN of the family's environment.
std::string vcBin(const TestFamily &f) {
    for (const std::string &e : tavodEnvironment(f)) {
        if (e.rfind("TAVO_VCBIN=", 0) == 0) return e.substr(11);
    }
    return "";
}

// The text of version sid of SCCS file path (keywords unexpanded), or the
// error text of get.
std::string versionOf(const TestFamily &f, const std::string &path, const std::string &sid) {
    return commandOutputOf(vcBin(f) + "/get -p -k -s -r" + sid + " '" + path + "' 2>&1");
}

TEST_F(ReadBack, ABranchVersionOfASharedFileComesBackFromADeviceAndADirectory) {
    // Source 70 brought into r1 as the branch version 1.1.1.1 and checked
    // in in r2, which shares it, as 1.1.1.2: the archive of r1 keeps the
    // branch version and leaves out r2's.
    std::string s70 = f.home + "/vc/0/0/0/0/s.70";
    std::string out;
    ASSERT_EQ(familyRun(f, {"/bin/sh", "-c",
                            "set -e; cd '" + f.home + "/vc/0/0/0/0'; b='" + vcBin(f) +
                                "'; $b/get -e -s -r1.1 s.70; echo branch one >> 70; $b/delta -s -ybranch s.70;"
                                " $b/get -e -s -r1.1.1.1 s.70; echo branch two >> 70; $b/delta -s -yr2 s.70"},
                        &out),
              0)
        << out;
    sql(f, "INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, USERID, CHANGEDATE, SID, VERSIZE) VALUES "
           "(93, 90, 70, 5, '96/03/05 10:00:00', '1.1.1.1', 1), (94, 93, 70, 5, '96/04/01 10:00:00', '1.1.1.2', 1);"
           "INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE, USERID) VALUES "
           "(81, 44, 60, 93, 32, 'delta', 1);"
           "INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE, "
           "LASTUPDATE, BASENAME, TYPE, RELEASEID, FMODE) VALUES (61, 20, 70, 81, 81, 94, 94, '96/04/01 10:00:00', "
           "'96/04/01 10:00:00', '96/04/01 10:00:00', 'g.c', 'text', 11, '644');");
    const std::vector<std::string> kept = {"1.1", "1.2", "1.3", "1.1.1.1"};
    std::map<std::string, std::string> texts;
    for (const std::string &sid : kept) texts[sid] = versionOf(f, s70, sid);
    ASSERT_EQ(texts["1.1.1.1"], "1\nbranch one\n");
    std::string saved = saveDatabase(f), keep = f.scratch + "/keep";
    mkdir(keep.c_str(), 0700);
    ASSERT_EQ(system(("cp -a '" + f.home + "/maps' '" + f.home + "/vc' '" + keep + "'").c_str()), 0);
    const std::string dest = f.scratch + "/dest";
    for (bool onDevice : {true, false}) {
        SCOPED_TRACE(onDevice ? "a device" : "a directory");
        restoreDatabase(f, saved);
        ASSERT_EQ(system(("rm -rf '" + f.home + "/maps' '" + f.home + "/vc' '" + dest + "' && cp -a '" + keep +
                          "/maps' '" + keep + "/vc' '" + f.home + "'").c_str()),
                  0);
        unlink(device.c_str());
        ArchiveRun run;
        if (onDevice) {
            run = runArchive(f, deviceRemoval());
        } else {
            familyDir(f, dest);
            run = runArchive(f, "2\n2\nr1\n2\n2\n1\n" + dest + "\n");
        }
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM RELEASES WHERE ID = 10;"), "0\n");
        if (onDevice) {
            EXPECT_NE(cpioMember(device, "TAVOarchive.VCcleanup").find("\n70 : 0 1.1.1.2\n"), std::string::npos);
        }
        ArchiveRun restored;
        if (onDevice) {
            restored = restoreIntoFresh();
        } else {
            std::string why;
            ASSERT_EQ(archiveFamilyMake(&b, &why), 0) << why;
            ASSERT_EQ(system(("chown -R " + std::to_string(b.uid) + ":" + std::to_string(b.gid) + " '" + dest + "'").c_str()), 0);
            restored = runRestore(b, "1\n" + dest + "\n");
        }
        ASSERT_EQ(restored.status, 0) << restored.out;
        std::string copy = b.home + "/vc/0/0/0/0/s.70";
        for (const std::string &sid : kept) EXPECT_EQ(versionOf(b, copy, sid), texts[sid]) << sid;
        EXPECT_EQ(commandOutputOf(vcBin(b) + "/prs -e -d:I: '" + copy + "'"), "1.1.1.1\n1.3\n1.2\n1.1\n");
        EXPECT_EQ(sql(b, "SELECT SID FROM VERSIONS WHERE SOURCEID = 70 ORDER BY ID;"), "1.1\n1.2\n1.3\n1.1.1.1\n");
        familyRemove(&b);
        b = TestFamily();
    }
}

}  // namespace

namespace {

// The output of shell command cmd with its status; "" when it failed.
std::string rootCommand(const std::string &cmd, int *status) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) return *status = -1, out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    *status = pclose(p);
    return out;
}

TEST_F(ReadBack, ADeviceIsReadBackFromTheMediumItself) {
    // A character device of /dev/null's numbers under a raw name: cpio
    // writes it without a word, and nothing can be read from it.
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << strerror(errno);
    chmod(device.c_str(), 0666);
    std::string kept = r1State();
    ArchiveRun run = runArchive(f, deviceRemoval());
    unlink(device.c_str());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(msgText(1729, msgGet(1871))), std::string::npos) << run.out;
    EXPECT_EQ(r1State(), kept);

    // A block device whose cache holds the archive but whose medium does
    // not: a loop device whose backing file is overwritten behind it once
    // cpio's writes reached it.  The loop device is held open across the
    // run, so that no last close drops its cache.
    int status = 0;
    std::string backing = f.scratch + "/medium";
    ASSERT_EQ(system(("dd if=/dev/zero of='" + backing + "' bs=1M count=8 2>/dev/null").c_str()), 0);
    ASSERT_EQ(chown(backing.c_str(), f.uid, f.gid), 0);
    std::string loop = rootCommand("losetup -f --show '" + backing + "'", &status);
    ASSERT_EQ(status, 0) << loop;
    loop.erase(loop.find_last_not_of("\n") + 1);
    struct stat st;
    ASSERT_EQ(stat(loop.c_str(), &st), 0);
    ASSERT_EQ(mknod(device.c_str(), S_IFBLK | 0660, st.st_rdev), 0) << strerror(errno);
    ASSERT_EQ(chown(device.c_str(), f.uid, f.gid), 0);
    standIn("cpio", "#!/bin/sh\n" + realCpio + " \"$@\" || exit 1\ncase \"$1\" in -o) sync; dd if=/dev/zero of='" + backing +
                        "' bs=1M count=8 conv=notrunc,fsync 2>/dev/null ;; esac\n");
    int held = open(loop.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(held, 0) << strerror(errno);
    run = runArchive(f, deviceRemoval());
    if (held >= 0) close(held);
    standIn("cpio", "");
    system(("losetup -d '" + loop + "'").c_str());
    unlink(device.c_str());
    unlink(backing.c_str());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(msgText(1729, msgGet(1871))), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(msgText(1343)), std::string::npos) << run.out;
    EXPECT_EQ(r1State(), kept);

    // A block device whose writes reach no medium: a loop device over a
    // file of a full file system.  What cpio wrote lies in the cache only
    // until the archive syncs the device before reading it back.
    std::string small = familyDir(f, f.scratch + "/small", 0755);
    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4k"), 0) << strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    backing = small + "/medium";
    std::ofstream(backing).close();
    ASSERT_EQ(truncate(backing.c_str(), 8 << 20), 0) << strerror(errno);
    loop = rootCommand("losetup -f --show '" + backing + "'", &status);
    ASSERT_EQ(status, 0) << loop;
    loop.erase(loop.find_last_not_of("\n") + 1);
    ASSERT_EQ(stat(loop.c_str(), &st), 0);
    ASSERT_EQ(mknod(device.c_str(), S_IFBLK | 0660, st.st_rdev), 0) << strerror(errno);
    ASSERT_EQ(chown(device.c_str(), f.uid, f.gid), 0);
    held = open(loop.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(held, 0) << strerror(errno);
    run = runArchive(f, deviceRemoval());
    if (held >= 0) close(held);
    system(("losetup -d '" + loop + "'").c_str());
    unlink(device.c_str());
    unlink(backing.c_str());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("0011-180"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(msgText(1343)), std::string::npos) << run.out;
    EXPECT_EQ(r1State(), kept);
}

TEST_F(ReadBack, ADeviceArchiveLargerThanTheHomesFreeRoomIsReadBackAsItIsRead) {
    // The home on a small file system of its own: the archive (a map of
    // 2.5 MB among its files) is larger than the room left there.
    std::string map;
    for (int i = 0; map.size() < 2500000; i++) map += "map line " + std::to_string(i) + "\n";
    std::ofstream(f.home + "/maps/r1/l2") << map;
    std::string saved = f.scratch + "/home";
    ASSERT_EQ(system(("cp -a '" + f.home + "' '" + saved + "'").c_str()), 0);
    int status = 0;
    long used = atol(rootCommand("du -sk '" + f.home + "' | cut -f1", &status).c_str());
    std::string size = "size=" + std::to_string(used + 1500) + "k";
    ASSERT_EQ(mount("tmpfs", f.home.c_str(), "tmpfs", 0, size.c_str()), 0) << strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{f.home};
    ASSERT_EQ(system(("cp -a '" + saved + "/.' '" + f.home + "'").c_str()), 0);
    ASSERT_EQ(chown(f.home.c_str(), f.uid, f.gid), 0);
    chmod(f.home.c_str(), 0755);
    ASSERT_LT(mediumRoom(f.home.c_str()) * 2, static_cast<long long>(map.size()));
    ArchiveRun run = runArchive(f, "2\n2\nr1\n1\n2\n" + device + "\n1\n1\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(cpioMember(device, "maps/r1/l2"), map);
    EXPECT_EQ(commandOutputOf("ls -a '" + f.home + "' | grep -c TAVOarchive"), "0\n");
}

TEST_F(ReadBack, ASignalDuringTheReadBackEndsTheRunAsTheSignals) {
    // The run is held at its open of the device that it reads back, and at
    // every file it opens after it, and is ended there.
    std::string control = f.home + "/fault.control";
    ASSERT_EQ(faultControlMake(control, f.uid, f.gid), 0);
    ArchiveOptions o;
    o.env = faultEnvironment(control);
    const std::string answers = "2\n2\nr1\n1\n2\n" + device + "\n1\n1\n";
    ASSERT_EQ(faultArm(control, {FK_OPEN, 0, FA_COUNT}), 0);
    ArchiveRun counted = runArchive(f, answers, o);
    FaultShot all = faultRead(control);
    ASSERT_EQ(counted.status, 0) << counted.out;
    std::istringstream log(faultLog(control, 1, all.total));
    long long readBack = 0;
    for (std::string line; std::getline(log, line);) {
        std::istringstream w(line);
        long long n;
        std::string kind, pidWord, pid, program, what;
        w >> n >> kind >> pidWord >> pid >> program >> what;
        if (program == "tavoarchive" && what == device) readBack = n;  // the last: the read-back's
    }
    ASSERT_GT(readBack, 0);
    for (long long at = readBack; at <= all.total; at++) {
        SCOPED_TRACE(faultLog(control, at, at));
        unlink(device.c_str());
        ASSERT_EQ(faultArm(control, {FK_OPEN, at, FA_HOLD}), 0);
        std::string outPath;
        pid_t pid = startArchive(f, answers, &outPath, o);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitFor(30000, [&] { return faultRead(control).fired; })) << fileText(outPath);
        kill(pid, SIGTERM);
        kill(faultRead(control).pid, SIGCONT);
        int exitStatus = 0;
        ASSERT_EQ(familyWaitExit(pid, 30000, &exitStatus), 0);
        std::string out = fileText(outPath);
        unlink(outPath.c_str());
        EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 1) << out;
        EXPECT_NE(out.find(msgText(1438, "tavoarchive")), std::string::npos) << out;
        EXPECT_EQ(out.find("0011-180"), std::string::npos) << out;
    }
    faultDisarm(control);
    unlink(control.c_str());
}

}  // namespace

namespace {

TEST_F(ReadBack, TheWorkFilesOfAKilledRunStayRecordedUntilTheyGo) {
    // A device archive killed while cpio writes leaves its work files in
    // the home; a directory archive then makes none of them.
    ASSERT_NO_FATAL_FAILURE(killWhileCpioWrites());
    ASSERT_EQ(familySemaphore(f, 'm', 0), 0);
    const std::string record = f.home + "/TAVOarchive.work", users = f.home + "/TAVOarchive.users";
    ASSERT_EQ(access(users.c_str(), F_OK), 0);
    const std::string dest = familyDir(f, f.scratch + "/dest");
    ArchiveRun other = runArchive(f, "2\n2\nr1\n1\n1\n" + dest + "\n");
    ASSERT_EQ(other.status, 0) << other.out;
    EXPECT_EQ(access(users.c_str(), F_OK), 0) << "not the directory archive's own";
    EXPECT_NE(fileText(record).find("\n" + users + "\n"), std::string::npos) << fileText(record);
    // The next device archive removes them and runs.
    unlink(device.c_str());
    ArchiveRun run = runArchive(f, deviceRemoval());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("0010-977"), std::string::npos) << run.out;
    EXPECT_NE(access(record.c_str(), F_OK), 0);
    EXPECT_NE(access(users.c_str(), F_OK), 0);
}

}  // namespace

namespace {

TEST_F(ReadBack, ACleanUpFileIsCheckedWholeBeforeTheRestoreLoadsAnything) {
    // An archive of r1 up to l1 lists the deltas 1.3 and 1.2 of source 70;
    // the medium is then made again with a clean-up file of other lines.
    ArchiveRun run = runArchive(f, "2\n1\nl1\nr1\n1\n2\n" + device + "\n1\n1\n");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string tree = f.scratch + "/tree";
    ASSERT_EQ(system(("mkdir '" + tree + "' && cd '" + tree + "' && " + realCpio + " -idm --quiet <'" + device + "'").c_str()), 0);
    const std::string header = "Version Control Files To Be Cleaned\n-----------------------------------\n";
    ASSERT_EQ(fileText(tree + "/TAVOarchive.VCcleanup"), header + "70 : 0 1.3\n70 : 0 1.2\n");
    const struct {
        const char *name;
        std::string lines;  // after the header
    } cases[] = {
        {"a line that is not the archive's, last", "70 : 0 1.3\n70 : 0 1.2\n70 : 0 1.2/../x\n"},
        {"a line without its line end", "70 : 0 1.3\n70 : 0 1.2"},
        {"a delta of a version that the archive keeps", "70 : 0 1.3\n70 : 0 1.2\n70 : 0 1.1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(tree + "/TAVOarchive.VCcleanup", std::ios::trunc) << header + c.lines;
        unlink(device.c_str());
        ASSERT_EQ(system(("cd '" + tree + "' && " + realCpio + " -o --quiet <TAVOarchive.CPIOlist >'" + device + "'").c_str()), 0);
        ArchiveRun restored = restoreIntoFresh();
        EXPECT_EQ(restored.status, 1) << restored.out;
        EXPECT_NE(restored.out.find(msgText(1469, (b.home + "/TAVOarchive.VCcleanup").c_str())), std::string::npos)
            << restored.out;
        EXPECT_EQ(restored.out.find(msgText(1537)), std::string::npos) << restored.out;
        // Refused before anything was loaded.
        EXPECT_EQ(restored.out.find(msgText(1431)), std::string::npos) << restored.out;
        EXPECT_EQ(restored.out.find(msgText(1551)), std::string::npos) << restored.out;
        EXPECT_EQ(sql(b, "SELECT COUNT(*) FROM VERSIONS;"), "0\n");
        familyRemove(&b);
        b = TestFamily();
    }
    system(("rm -rf '" + tree + "'").c_str());
}

TEST_F(ReadBack, ADeviceRestoreKilledWhileCpioExtractsLeavesNothingOutsideTheHome) {
    ArchiveRun run = runArchive(f, "2\n2\nr1\n1\n2\n" + device + "\n1\n1\n");
    ASSERT_EQ(run.status, 0) << run.out;
    std::string why;
    ASSERT_EQ(archiveFamilyMake(&b, &why), 0) << why;
    chmod(device.c_str(), 0644);
    // A cpio that notes the file of names it is given and waits.
    familyDir(b, b.home + "/bin", 0755);
    std::string marker = b.home + "/bin/names", pidFile = b.home + "/bin/pid", cpio = b.home + "/bin/cpio";
    std::ofstream(cpio) << "#!/bin/sh\nfor a; do [ -n \"$e\" ] && echo $$ >'" << pidFile << "' && echo \"$a\" >'" << marker
                        << "' && exec sleep 30; [ \"$a\" = -E ] && e=1; done\nexec " << realCpio << " \"$@\"\n";
    chmod(cpio.c_str(), 0755);
    std::string input = "2\n" + device + "\n";
    for (int n = 0; n < 10; n++) input += "1\n";
    std::string outPath;
    ArchiveOptions o;
    o.program = "tavorestore";
    pid_t pid = startArchive(b, input, &outPath, o);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor(30000, [&] { return !fileText(marker).empty(); })) << fileText(outPath);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(familyWaitExit(pid, 15000, &status), 0);
    std::string names = fileText(marker);
    names.erase(names.find_last_not_of("\n") + 1);
    kill(atoi(fileText(pidFile).c_str()), SIGKILL);
    unlink(pidFile.c_str());
    unlink(outPath.c_str());
    unlink(cpio.c_str());
    unlink(marker.c_str());
    EXPECT_EQ(names.substr(0, b.home.size() + 1), b.home + "/") << names;
    EXPECT_EQ(access(names.c_str(), F_OK), 0) << names;
    // The next restore removes it with the rest of what the killed one left.
    ASSERT_EQ(familySemaphore(b, 'n', 0), 0);
    ArchiveRun again = runRestore(b, input);
    EXPECT_NE(access(names.c_str(), F_OK), 0) << names;
}

}  // namespace

namespace {

TEST_F(ReadBack, APopulateFileThatTheRestoreWouldNotLoadRemovesNothing) {
    // The populate file of a directory archive cut short after it was
    // written (a cp that also cuts it): the restore would refuse it.
    const std::string kept = r1State(), dest = familyDir(f, f.scratch + "/dest");
    const std::string populate = dest + "/TAVOarchive.dbData";
    standIn("cp", "#!/bin/sh\n/bin/cp \"$@\" || exit 1\nhead -c 100 '" + populate + "' >'" + populate + ".cut' && /bin/mv '" +
                      populate + ".cut' '" + populate + "'\n");
    ArchiveRun run = runArchive(f, "2\n2\nr1\n2\n2\n1\n" + dest + "\n");
    standIn("cp", "");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(msgGet(1772, "TAVOarchive.dbData", "")), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(msgText(1343)), std::string::npos) << run.out;
    EXPECT_EQ(r1State(), kept);
}

}  // namespace
