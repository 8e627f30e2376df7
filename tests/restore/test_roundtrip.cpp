// test_roundtrip.cpp - the round trip: a release of family A archived with
// tavoarchive, restored with tavorestore into a fresh family B, and B served
// by its own tavod.  The command-line programs then read the same rows from
// B as from A (ids kept, but for the two first superusers, which swap), the
// same file versions byte for byte, and B's home holds the same maps and
// version-control files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "archivetest.h"
#include "msg.h"
#include "shellfixture.h"

namespace {

// The family A of ShellFixture (root is its superuser at localhost) with the
// release fixture, and a fresh family B.
class RoundTrip : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        std::string why;
        ASSERT_EQ(archiveInstallMake(family, &why), 0) << why;
        releaseFixtureMake(family);
    }
    void TearDown() override {
        if (!b.name.empty()) familyRemove(&b);
        if (!archive.empty()) system(("rm -rf '" + archive + "'").c_str());
        ShellFixture::TearDown();
    }
    // The answers of a restore of the device archive: the device, then
    // continue for each of the six small files, the two groups of
    // configuration files, the maps and the version-control files (a
    // medium to insert each time).
    std::string deviceAnswers() {
        std::string input = "2\n" + archive + "\n";
        for (int n = 0; n < 10; n++) input += "1\n";
        return input;
    }
    // Archives family A, with the dialogue's answers what (the kind, the
    // objects and the removal answer), onto a new device or into a new
    // directory that A owns; archive names it.  Fails the test when the
    // archive fails.
    void archiveA(const std::string &what, bool device) {
        if (device) {
            archive = deviceMake();
            ArchiveRun arch = runArchive(family, what + "2\n" + archive + "\n1\n1\n");
            ASSERT_EQ(arch.status, 0) << arch.out;
            chmod(archive.c_str(), 0644);
            return;
        }
        char dir[] = "/tmp/rstXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        archive = dir;
        chown(dir, family.uid, family.gid);
        ArchiveRun arch = runArchive(family, what + "1\n" + archive + "\n");
        ASSERT_EQ(arch.status, 0) << arch.out;
    }
    // Makes family B and hands a directory archive to it.
    void makeB(bool device) {
        std::string why;
        ASSERT_EQ(archiveFamilyMake(&b, &why), 0) << why;
        if (device) return;
        ASSERT_EQ(system(("chown -R " + std::to_string(b.uid) + ":" + std::to_string(b.gid) + " '" + archive + "'").c_str()),
                  0);
    }
    // What the command-line programs show of the archived objects.
    std::vector<std::string> served() {
        // Texts with quotes, backquotes, ampersands and semicolons among
        // them (user names, descriptions, abstracts, sizings) come back as
        // they are.
        static const char *const lines[] = {
            "Report -raw -view releaseview -where \"name = 'r1'\"",
            "Report -raw -view compview -where \"name = 'comp1'\"",
            "Report -raw -view levelview",
            "Report -raw -view trackview",
            "Report -raw -view defectview",
            "Report -raw -view featureview",
            "Report -raw -view changeview",
            "Report -raw -view fileview",
            "Report -raw -view noteview",
            "Report -raw -view verifyview",
            "Report -raw -view inclusionview",
            "Report -raw -view approvalview",
            "Report -raw -view fixview",
            "Report -raw -view testview",
            "Report -raw -view sizeview",
            "Report -raw -view envview",
            "Report -raw -view approverview",
            "Report -raw -view users -where \"id in (1, 5) order by id\"",
            "Report -raw -view hostview -where \"login in ('root', 'dev1') order by login\"",
            "File -extract src/g.c -release r1 -version 1.1 -stdout",
            "File -extract src/g.c -release r1 -version 1.2 -stdout",
            "File -extract src/g.c -release r1 -stdout",
        };
        std::vector<std::string> out;
        for (const char *line : lines) {
            Shell r = sh(line);
            EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
            EXPECT_NE(r.out, "") << line;
            out.push_back(std::string(line) + "\n" + r.out);
        }
        return out;
    }
    void roundTrip(bool device);
    TestFamily b;
    std::string archive;
};

// Archives release r1 of A into a directory, or onto a device with the
// removal of what it archived (its work files in A's home), restores it into
// a fresh B and compares what the programs read from both.
void RoundTrip::roundTrip(bool device) {
    sql(family, "UPDATE DEFECTS SET ABSTRACT = 'can''t start; crash & burn `now`' WHERE ID = 103;");
    std::vector<std::string> before = served();
    ASSERT_NE(before[4].find("can't start; crash & burn `now`"), std::string::npos) << before[4];
    const std::string ids = "SELECT 'releases', group_concat(ID) FROM RELEASES WHERE ID = 10;"
                            "SELECT 'levels', group_concat(ID) FROM (SELECT ID FROM LEVELS ORDER BY ID);"
                            "SELECT 'tracks', group_concat(ID) FROM (SELECT ID FROM TRACKS ORDER BY ID);"
                            "SELECT 'defects', group_concat(ID) FROM (SELECT ID FROM DEFECTS ORDER BY ID);"
                            "SELECT 'files', group_concat(ID) FROM (SELECT ID FROM FILES ORDER BY ID);"
                            "SELECT 'versions', group_concat(ID) FROM (SELECT ID FROM VERSIONS WHERE ID > 0 ORDER BY ID);"
                            "SELECT 'changes', group_concat(VERSIONID) FROM (SELECT VERSIONID FROM CHANGES ORDER BY 1);";
    std::string idsBefore = sql(family, ids);
    std::string history = fileText(family.home + "/vc/0/0/0/0/s.70");
    ASSERT_EQ(tavodStop(family), 0);

    // The device archive removes what it archived: the restore brings it
    // all back.
    ASSERT_NO_FATAL_FAILURE(archiveA(device ? "2\n2\nr1\n2\n2\n" : "2\n2\nr1\n1\n", device));
    if (device) {
        EXPECT_EQ(sql(family, "SELECT COUNT(*) FROM RELEASES WHERE ID = 10; SELECT COUNT(*) FROM TRACKS;"), "0\n0\n");
        EXPECT_NE(access((family.home + "/vc/0/0/0/0/s.70").c_str(), F_OK), 0);
    }
    ASSERT_NO_FATAL_FAILURE(makeB(device));
    ArchiveRun run = runRestore(b, device ? deviceAnswers() : "1\n" + archive + "\n");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - msgText(1402).size()), msgText(1402));
    // No copy of an archive file stays in the home.
    for (const char *name : {"dbData", "info", "users", "VCcleanup", "notesData", "versionsData", "CPIOlist"})
        EXPECT_NE(access((b.home + "/TAVOarchive." + name).c_str(), F_OK), 0) << name;

    // The files of the home: maps and history file byte for byte.
    for (const char *level : {"l1", "l2", "l3"})
        EXPECT_EQ(fileText(b.home + "/maps/r1/" + level), std::string("map of ") + level + "\n") << level;
    EXPECT_EQ(fileText(b.home + "/vc/0/0/0/0/s.70"), history);

    // The swap: A's superuser holds id 1 in B, B's own first superuser the
    // id after the archived "general", which stands there now.
    EXPECT_EQ(sql(b, "SELECT ID FROM USERS WHERE LOGIN = '" + b.name + "';"), "202\n");
    EXPECT_EQ(sql(b, "SELECT LASTSERIAL FROM SEQUENCE WHERE NAME = 'general';"), "202\n");
    EXPECT_EQ(sql(b, "SELECT COUNT(*) FROM HOSTS WHERE USERID = 202;"), "1\n");

    EXPECT_EQ(sql(b, ids), idsBefore);

    TavodStart start;
    ASSERT_EQ(tavodStart(b, {b.name, "1"}, &start), 0);
    ASSERT_EQ(start.status, 0) << start.err;
    ASSERT_EQ(tavodWaitReady(b, 1, 20000), 0);
    address = b.name + "@127.0.0.1@" + std::to_string(b.port);
    std::vector<std::string> after = served();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(after[i], before[i]);
}

TEST_F(RoundTrip, AFamilyRestoredFromADirectoryServesTheSameRowsAndVersions) { roundTrip(false); }

TEST_F(RoundTrip, AFamilyRestoredFromADeviceServesTheSameRowsAndVersions) { roundTrip(true); }

}  // namespace

namespace {

// A level archive on a device leaves the deltas of later levels in the
// family's history file and lists them; the restore removes them there.
TEST_F(RoundTrip, TheDeltasOfVersionsNotArchivedAreRemovedAfterADeviceRestore) {
    ASSERT_EQ(tavodStop(family), 0);
    ASSERT_NO_FATAL_FAILURE(archiveA("2\n1\nl2\nr1\n1\n", true));
    ASSERT_NO_FATAL_FAILURE(makeB(true));
    ArchiveRun run = runRestore(b, deviceAnswers());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(msgText(1537)), std::string::npos) << run.out;
    std::string bin;
    for (const std::string &e : tavodEnvironment(b)) {
        if (e.rfind("TAVO_VCBIN=", 0) == 0) bin = e.substr(11);
    }
    std::string out;
    EXPECT_EQ(familyRun(b, {bin + "/prs", "-d:I:", "-e", b.home + "/vc/0/0/0/0/s.70"}, &out), 0) << out;
    EXPECT_EQ(out.find("1.3"), std::string::npos) << out;
    EXPECT_NE(out.find("1.2"), std::string::npos) << out;
    // The family's own history file still holds every delta.
    EXPECT_EQ(familyRun(family, {bin + "/prs", "-d:I:", "-e", family.home + "/vc/0/0/0/0/s.70"}, &out), 0);
    EXPECT_NE(out.find("1.3"), std::string::npos) << out;
}

}  // namespace

namespace {

// The archived family's configurable fields come back: fieldtool (the
// build's, in B's installation) adds the column before the load, and the
// archived values land in it.
TEST_F(RoundTrip, ConfigurableFieldsAreConfiguredBeforeTheirValuesAreLoaded) {
    ASSERT_EQ(tavodStop(family), 0);
    // A's field, made as an administrator makes it, through the tool's menu;
    // both installations get the build's field templates.
    std::string tool = family.tavod.substr(0, family.tavod.rfind('/')) + "/fieldtool";
    auto templates = [](const TestFamily &f) {
        return system(("cp -r '" + std::string(BUILD_TAVO_HOME) + "/install/.' '" + f.tavoHome + "/install/' && chmod -R a+rX '" +
                       f.tavoHome + "'").c_str());
    };
    ASSERT_EQ(templates(family), 0);
    std::string out;
    // The editor of the report formats keeps the template as it is.
    std::string editor = family.home + "/editor";
    std::ofstream(editor) << "#!/bin/sh\necho '# the template as it is' >> \"$1\"\n";
    chmod(editor.c_str(), 0755);
    ASSERT_EQ(familyRun(family, {"/bin/sh", "-c", "printf '1\\nteam\\n\\nTeam\\nTeam\\ny\\nn\\n\\ny\\n5\\n' | TAVO_HOME='" +
                                                  family.tavoHome + "' '" + tool + "' -object User && printf '3\\n5\\n' | "
                                                  "EDITOR=\"$HOME/editor\" TAVO_HOME='" + family.tavoHome + "' '" + tool +
                                                  "' -object User"},
                        &out),
              0)
        << out;
    ASSERT_EQ(access((family.home + "/configField/UserConfigFormat").c_str(), F_OK), 0) << out;
    sql(family, "UPDATE USERS SET TEAM = 'blue' WHERE ID = 5;");
    ASSERT_NO_FATAL_FAILURE(archiveA("2\n2\nr1\n1\n", false));
    ASSERT_NO_FATAL_FAILURE(makeB(false));
    ASSERT_EQ(templates(b), 0);
    mkdir((b.tavoHome + "/bin").c_str(), 0755);
    ASSERT_EQ(symlink(tool.c_str(), (b.tavoHome + "/bin/fieldtool").c_str()), 0);
    ArchiveRun run = runRestore(b, "1\n" + archive + "\n");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(msgText(1511, "Users")), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(msgText(1511, "Defects")), std::string::npos) << run.out;
    EXPECT_EQ(sql(b, "SELECT LOGIN, TEAM FROM USERS WHERE ID IN (1, 5) ORDER BY ID;"), "root|\ndev1|blue\n");
    for (const char *name : {"/configField/UserConfigTbl", "/configField/UserConfigFormat"})
        EXPECT_EQ(fileText(b.home + name), fileText(family.home + name)) << name;
}

}  // namespace
