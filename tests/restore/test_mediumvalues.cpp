// test_mediumvalues.cpp - every value that the restore reads from a medium
// is checked before it is used: the copy of a device ends at cpio's trailer
// and within its room, an entry of more than one link is refused, the
// clean-up file's lines reach no path unless they are of the archive's own
// form; and the restore's commands are judged by their own status (an ls
// that fails is no empty directory, a cp stopped by a signal is the signal's
// end, reported once).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "archivetest.h"
#include "medium.h"
#include "msg.h"
#include "needs.h"
#include "restore.h"

namespace {

TEST(CleanupLines, OnlyALineOfTheArchivesOwnFormNamesADelta) {
    const struct {
        const char *line;
        int pvcs, accepted;
    } cases[] = {
        {"70 : 0 1.2", 0, 1},
        {"70 : 1 1.10", 0, 1},
        {"70 : 2 1.0", 1, 1},
        {"70 : 2 1.2", 0, 0},  // a PVCS kind in an SCCS family
        {"70 : 1 1.2", 1, 0},  // and the other way round
        {"70 : 1 ../../../../../../../c.1", 0, 0},
        {"70 : 1 1.2/../../x", 0, 0},
        {"70 : 1 /etc/passwd", 0, 0},
        {"70 : 9 1.2", 0, 0},
        {"70 : 3 1.2", 0, 0},
        {"70 : 0 1.2.1.1", 0, 1},  // a branch delta, by the version layer's rule
        {"70 : 0 1.2.1.1.1", 0, 0},
        {"70 : 0 1..1", 0, 0},
        {"70 : 0 1.", 0, 0},
        {"70 : 0 .1", 0, 0},
        {"70 : 0 1.2 3", 0, 0},
        {"70 : 0 1.2\r", 0, 0},
        {"70:0 1.2", 0, 0},
        {"0 : 0 1.1", 0, 0},
        {"-5 : 0 1.1", 0, 0},
        {"1234567890 : 0 1.1", 0, 0},
        {"70 : 0 1234567890.1", 0, 0},
        {"", 0, 0},
    };
    for (const auto &c : cases) {
        CleanupDelta d;
        EXPECT_EQ(parseCleanupLine(c.line, c.pvcs, &d) == 0, c.accepted == 1) << c.line;
    }
    CleanupDelta d;
    ASSERT_EQ(parseCleanupLine("70 : 5 1.3", 0, &d), 0);
    EXPECT_EQ(d.sourceId, 70);
    EXPECT_EQ(d.kind, 5);
    EXPECT_EQ(d.sid, "1.3");
}

TEST(ListScan, AWorkFileIsFoundByItsWholeNameAsTheArchiveWritesIt) {
    const std::vector<std::string> home = {"./TAVOarchive.users", "./maps/r1/TAVOarchive.VCcleanup",
                                           "./maps/r1/TAVOarchive.dbData", "./TAVOarchive.dbData",
                                           "./vc/0/0/0/0/TAVOarchive.CPIOlist", "./TAVOarchive.VCcleanup",
                                           "./TAVOarchive.info", "./TAVOarchive.CPIOlist"};
    const std::vector<std::string> below = {"./maps/r1/TAVOarchive.users", "./work/TAVOarchive.users",
                                            "./TAVOarchive.dbData", "./work/TAVOarchive.dbData",
                                            "./work/TAVOarchive.info", "./TAVOarchive.CPIOlist"};
    const std::vector<std::string> mapsOnly = {"./maps/r1/TAVOarchive.VCcleanup", "./maps/r1/TAVOarchive.CPIOlist",
                                               "./TAVOarchive.info"};
    const struct {
        const std::vector<std::string> *lines;
        const char *name, *found;  // found "" when none
    } cases[] = {
        {&home, "TAVOarchive.VCcleanup", "./TAVOarchive.VCcleanup"},
        {&home, "TAVOarchive.dbData", "./TAVOarchive.dbData"},
        {&home, "TAVOarchive.CPIOlist", "./TAVOarchive.CPIOlist"},
        {&home, "TAVOarchive.info", "./TAVOarchive.info"},
        {&below, "TAVOarchive.users", "./work/TAVOarchive.users"},
        {&below, "TAVOarchive.dbData", "./work/TAVOarchive.dbData"},
        {&mapsOnly, "TAVOarchive.VCcleanup", ""},
        {&mapsOnly, "TAVOarchive.CPIOlist", ""},
    };
    for (const auto &c : cases) {
        std::string entry;
        int rc = findListEntry(*c.lines, c.name, &entry);
        EXPECT_EQ(rc == 0 ? entry : "", c.found) << c.name;
    }
}

// Runs a shell command; fails the test when it fails.
void shell(const std::string &cmd) { ASSERT_EQ(system(cmd.c_str()), 0) << cmd; }

TEST(MediumCopy, TheCopyEndsAtTheTrailerAndWithinItsRoom) {
    char dir[] = "/tmp/tavomcXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d = dir;
    shell("cd '" + d + "' && mkdir w && head -c 5000 /dev/urandom > w/a && echo b > w/b && head -c 70000 /dev/urandom > junk");
    const struct {
        const char *name;
        const char *format;  // cpio -H, "" its default
        const char *after;   // what follows the archive on the device
        long long limit;
        int copied;          // 1 the copy is made, 0 refused
        int message;         // the reason's message when refused
    } cases[] = {
        {"old binary, junk after", "", "junk", 1 << 20, 1, 0},
        {"portable ASCII, junk after", "odc", "junk", 1 << 20, 1, 0},
        {"new ASCII, junk after", "newc", "junk", 1 << 20, 1, 0},
        {"new ASCII with checksums", "crc", "", 1 << 20, 1, 0},
        {"larger than its room", "newc", "", 1000, 0, 1872},
        {"no archive at all", nullptr, "junk", 1 << 20, 0, 1871},
        {"cut before its trailer", "newc", "", -1, 0, 1871},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string archive = d + "/archive", device = d + "/device", copy = d + "/copy";
        shell("cd '" + d + "/w' && printf '%s\\n' a b | cpio -o --quiet" +
              (c.format && *c.format ? std::string(" -H ") + c.format : "") + " > '" + archive + "'");
        std::string whole = fileText(archive);
        std::string bytes = c.format ? whole : "";
        if (c.limit == -1) bytes = whole.substr(0, 5200);
        std::ofstream(device) << bytes << (*c.after ? fileText(d + "/" + c.after) : "");
        std::ofstream(copy) << "";
        std::string why;
        int rc = copyMediumToTrailer(device.c_str(), copy.c_str(), c.limit == -1 ? 1 << 20 : c.limit, &why);
        EXPECT_EQ(rc == 0, c.copied == 1) << why;
        if (c.copied) {
            std::string got = fileText(copy);
            // The copy is the archive up to its trailer: a prefix of what
            // cpio wrote (which pads to its block), and cpio reads it whole.
            EXPECT_EQ(whole.compare(0, got.size(), got), 0);
            EXPECT_LT(got.size(), whole.size() + 1);
            shell("cd '" + d + "' && rm -rf x && mkdir x && cd x && cpio -id --quiet < '" + copy + "' && cmp a ../w/a");
        } else {
            EXPECT_EQ(why, std::string(c.message == 1872 ? msgGet(1872, c.limit) : msgGet(c.message)));
        }
    }
    shell("rm -rf '" + d + "'");
}

TEST(MediumCopy, EveryFileOnTheMediumIsComparedByItsBytesInEachForm) {
    char dir[] = "/tmp/tavomcXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d = dir;
    shell("cd '" + d + "' && mkdir -p w/s && head -c 5001 /dev/urandom > w/s/a && echo b > w/b && : > w/e");
    for (const char *format : {"bin", "odc", "newc", "crc"}) {
        SCOPED_TRACE(format);
        std::string archive = d + "/archive";
        shell("cd '" + d + "/w' && printf '%s\\n' s s/a ./b e | cpio -o --quiet -H " + std::string(format) + " > '" +
              archive + "'");
        const struct {
            const char *name;
            const char *change;  // a command in the tree after cpio wrote it
            const char *entry;   // the entry that differs, "" none
        } cases[] = {
            {"the same bytes", ":", ""},
            {"a file one byte shorter", "head -c 5000 s/a > x && mv x s/a", "s/a"},
            {"a file one byte longer", "echo >> b", "b"},
            {"an empty file that is not", "echo e > e", "e"},
            {"a file gone", "rm b", "b"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            shell("rm -rf '" + d + "/t' && cp -a '" + d + "/w' '" + d + "/t' && cd '" + d + "/t' && " + c.change);
            std::string entry, why;
            int rc = compareMediumWithTree(archive.c_str(), d + "/t", &entry, &why);
            EXPECT_EQ(rc, *c.entry ? 1 : 0) << why;
            EXPECT_EQ(entry, c.entry);
        }
    }
    shell("rm -rf '" + d + "'");
}

// A new family and crafted device archives made with cpio from a work
// directory: the small files of an archive (the populate file holds one
// path row) and what a test adds.
class MediumValues : public ArchiveFamilyTest {
  protected:
    void ready() override {
        work = f.scratch + "/medium";
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
        std::ofstream(work + "/TAVOarchive.users") << "dev1\n";
        std::ofstream(work + "/TAVOarchive.dbData") << "INSERT INTO PATH (ID, NAME) VALUES (80, 'src/f.c');\n";
        std::ofstream(work + "/TAVOarchive.notesData") << "";
        std::ofstream(work + "/TAVOarchive.versionsData") << "";
        std::ofstream(work + "/TAVOarchive.info") << archiveInfoText();
        device = deviceMake();
    }
    void TearDown() override {
        unlink(device.c_str());
        ArchiveFamilyTest::TearDown();
    }
    // Writes the medium: the list naming the small files, then the names of
    // extra (relative to work, each with its leading "./"), the info file
    // and the list itself; every one of them is on the medium.
    void medium(const std::string &extra) {
        std::string list = "./TAVOarchive.users\n./TAVOarchive.dbData\n./TAVOarchive.notesData\n"
                           "./TAVOarchive.versionsData\n" + extra + "./TAVOarchive.info\n./TAVOarchive.CPIOlist\n";
        std::ofstream(work + "/TAVOarchive.CPIOlist") << list;
        shell("cd '" + work + "' && cpio -o --quiet < TAVOarchive.CPIOlist > '" + device + "' && chmod 644 '" + device + "'");
    }
    // The answers of a complete device restore.
    std::string answers() {
        std::string input = "2\n" + device + "\n";
        for (int n = 0; n < 10; n++) input += "1\n";
        return input;
    }
    std::string work, device;
};

TEST_F(MediumValues, AFileOfMoreThanOneLinkIsRefused) {
    shell("mkdir -p '" + work + "/vc/0/0/0/0' && echo history > '" + work + "/vc/0/0/0/0/s.70' && ln '" + work +
          "/vc/0/0/0/0/s.70' '" + work + "/vc/0/0/0/0/s.71'");
    medium("./vc\n./vc/0\n./vc/0/0\n./vc/0/0/0\n./vc/0/0/0/0\n./vc/0/0/0/0/s.70\n./vc/0/0/0/0/s.71\n");
    ArchiveRun run = runRestore(f, answers());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("0011-251"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("vc/0/0/0/0/s.7"), std::string::npos) << run.out;
    EXPECT_NE(access((f.home + "/vc/0/0/0/0/s.70").c_str(), F_OK), 0);
    EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM PATH WHERE ID = 80;"), "0\n");
}

TEST_F(MediumValues, ACleanUpLineThatNamesAPathRemovesNothing) {
    // The delta's SID climbs out of the binary directory of source 70 to a
    // file beside the family home.
    std::string canary = f.home.substr(0, f.home.rfind('/')) + "/c.1";
    std::ofstream(canary) << "beside the home\n";
    shell("mkdir -p '" + work + "/vc/0/0/0/0/b.70' && echo binary > '" + work + "/vc/0/0/0/0/b.70/s.binary'");
    std::ofstream(work + "/TAVOarchive.VCcleanup")
        << msgText(1465) << "70 : 1 ../../../../../../../c.1\n";
    medium("./vc\n./vc/0\n./vc/0/0\n./vc/0/0/0\n./vc/0/0/0/0\n./vc/0/0/0/0/b.70\n./vc/0/0/0/0/b.70/s.binary\n"
           "./TAVOarchive.VCcleanup\n");
    ArchiveRun run = runRestore(f, answers());
    std::string left = fileText(canary);
    unlink(canary.c_str());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(msgText(1469, (f.home + "/TAVOarchive.VCcleanup").c_str())), std::string::npos) << run.out;
    EXPECT_EQ(left, "beside the home\n");
}

TEST_F(MediumValues, ADeviceThatHoldsNoArchiveIsRefusedAtItsFirstBytes) {
    // An endless stream of random bytes: nothing of it is kept.
    ArchiveRun run = runRestore(f, "2\n/dev/random\n");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(msgText(1415, "/dev/random")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(msgGet(1871)), std::string::npos) << run.out;
    EXPECT_EQ(system(("ls -A '" + f.home + "' | grep -q TAVOrestore").c_str()) == 0, false);
}

// A directory archive of the small files and one level map, owned by the
// family.
class DirectoryRestore : public ArchiveFamilyTest {
  protected:
    void ready() override {
        archive = familyDir(f, f.scratch + "/archive", 0700);
        for (const char *n : {"TAVOarchive.notesData", "TAVOarchive.versionsData"}) put(n, "");
        put("TAVOarchive.users", "dev1\n");
        put("TAVOarchive.dbData", "INSERT INTO PATH (ID, NAME) VALUES (80, 'src/f.c');\n");
        put("TAVOarchive.info", archiveInfoText());
        familyDir(f, archive + "/maps", 0700);
        familyDir(f, archive + "/maps/r1", 0700);
        put("maps/r1/l1", "map\n");
        familyDir(f, f.home + "/bin", 0755);
    }
    void put(const std::string &name, const std::string &text) {
        std::string path = archive + "/" + name;
        std::ofstream(path) << text;
        chown(path.c_str(), f.uid, f.gid);
    }
    void standIn(const std::string &name, const std::string &text) {
        std::string path = f.home + "/bin/" + name;
        std::ofstream(path) << text;
        chmod(path.c_str(), 0755);
    }
    std::string archive;
};

// The times text stands in out.
int occurrences(const std::string &out, const std::string &text) {
    int n = 0;
    for (size_t at = 0; (at = out.find(text, at)) != std::string::npos; at += text.size()) n++;
    return n;
}

TEST_F(DirectoryRestore, ACpStoppedByATerminationSignalIsReportedOnce) {
    std::string marker = f.home + "/bin/cp-runs";
    // The copy of a configuration file waits; the signal comes while it runs.
    put("config.ld", "");
    standIn("cp", "#!/bin/sh\ncase \"$1\" in */config.ld) : > '" + marker + "'; sleep 30;; esac\nexec /bin/cp \"$@\"\n");
    std::string own = fileText(f.home + "/config.ld");
    std::string outPath;
    ArchiveOptions o;
    o.program = "tavorestore";
    pid_t pid = startArchive(f, "1\n" + archive + "\n", &outPath, o);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor(30000, [&] { return access(marker.c_str(), F_OK) == 0; })) << fileText(outPath);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(familyWaitExit(pid, 15000, &status), 0);
    std::string out = fileText(outPath);
    unlink(outPath.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
    EXPECT_EQ(occurrences(out, "0010-981"), 1) << out;
    for (const char *copyFailed : {"0010-941", "0010-945"}) EXPECT_EQ(occurrences(out, copyFailed), 0) << out;
    EXPECT_EQ(fileText(f.home + "/config.ld"), own);
}

TEST_F(DirectoryRestore, AnLsThatFailsIsNoEmptyDirectory) {
    standIn("ls", "#!/bin/sh\nexit 2\n");
    ArchiveRun run = runRestore(f, "1\n" + archive + "\n");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(msgText(1404, "ls", (f.home + "/maps").c_str())), std::string::npos) << run.out;
    EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM PATH WHERE ID = 80;"), "0\n");
}

}  // namespace
