// test_refusals.cpp - tavorestore run as a new family with scripted answers:
// the options dialogue, every refusal of a family or an archive that does not
// fit (each with its message and exit status 1), a failing field tool, a
// populate file holding something other than an INSERT, and a crafted device
// archive whose entries would leave the family home.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "archivetest.h"
#include "msg.h"
#include "needs.h"
#include "restore.h"

namespace {

class RestoreRefusals : public ArchiveFamilyTest {
  protected:
    void ready() override {
        char dir[] = "/tmp/rstXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        archive = dir;
        writeArchive(archiveInfoText(), "dev1\n", "");
    }
    void TearDown() override {
        if (!archive.empty()) system(("rm -rf '" + archive + "'").c_str());
        ArchiveFamilyTest::TearDown();
    }
    // Writes a file of the archive (owned by the family, 0600).
    void put(const std::string &name, const std::string &text) {
        std::string path = archive + "/" + name;
        std::ofstream(path) << text;
        chown(path.c_str(), f.uid, f.gid);
        chmod(path.c_str(), 0600);
    }
    void writeArchive(const std::string &info, const std::string &users, const std::string &dbData) {
        chown(archive.c_str(), f.uid, f.gid);
        put("TAVOarchive.info", info);
        put("TAVOarchive.users", users);
        put("TAVOarchive.dbData", dbData);
        put("TAVOarchive.notesData", "");
        put("TAVOarchive.versionsData", "");
    }
    ArchiveRun restore(const std::string &input, const std::vector<std::string> &env = {}) {
        return runRestore(f, input, env);
    }
    std::string archive;
};

TEST_F(RestoreRefusals, TheDialogueRefusesWhatItCannotUse) {
    const struct {
        std::string input;
        std::string expected;  // the text after the menu
    } cases[] = {
        {"3\n", ""},
        {"12\n", msgText(1307)},
        {"x\n", msgText(1307)},
        {"1\n/tmp/a.b\n", msgText(1313, f.home.c_str()) + msgText(1473, "/tmp/a.b", "tavorestore")},
        {"1\nrelative\n", msgText(1313, f.home.c_str()) + msgText(1473, "relative", "tavorestore")},
        {"1\n/" + std::string(195, 'a') + "\n",
         msgText(1313, f.home.c_str()) + msgText(1363, ("/" + std::string(195, 'a')).c_str(), 195)},
        {"1\n/nonexistent\n", msgText(1313, f.home.c_str()) + msgText(1315, "/nonexistent")},
        {"2\n/dev/sda\n", msgText(1314) + msgText(1475, "/dev/sda")},
        {"2\n/dev/r0123456789ab\n", msgText(1314) + msgText(1364, "/dev/r0123456789ab", 15)},
    };
    for (const auto &c : cases) {
        ArchiveRun run = restore(c.input);
        EXPECT_EQ(run.status, 1) << c.input;
        // Nothing was opened: the clean-up removes nothing and says so.
        EXPECT_EQ(run.out, msgText(1403) + c.expected + msgText(1539) + msgText(1541)) << c.input;
    }
    // A directory without the user file is named with that file.
    unlink((archive + "/TAVOarchive.users").c_str());
    ArchiveRun run = restore("1\n" + archive + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(msgText(1405, archive.c_str(), (archive + "/TAVOarchive.users").c_str())), std::string::npos)
        << run.out;
}

TEST_F(RestoreRefusals, RegularDaemonsAndASecondRestoreKeepARestoreOut) {
    const struct {
        char letter;       // the semaphore that another process holds
        std::string text;  // the refusal
    } cases[] = {
        {'l', msgText(1399, f.name.c_str()) + msgText(1395)},
        {'n', msgText(1398) + msgText(1395)},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(familySemaphore(f, c.letter, 1), 0);
        ArchiveRun run = restore("3\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.text + msgText(1539) + msgText(1541)) << c.letter;
        // The other process's semaphore stays.
        EXPECT_EQ(familySemaphoreExists(f, c.letter), 1) << c.letter;
        ASSERT_EQ(familySemaphore(f, c.letter, 0), 0);
    }
    // With the force option neither is looked at, and the restore
    // semaphore is gone at the end, whoever made it.
    ASSERT_EQ(familySemaphore(f, 'n', 1), 0);
    ASSERT_EQ(familySemaphore(f, 'l', 1), 0);
    ArchiveOptions o;
    o.program = "tavorestore";
    o.args = {"-F"};
    ArchiveRun run = runArchive(f, "3\n", o);
    EXPECT_EQ(run.out, msgText(1396) + msgText(1403) + msgText(1539) + msgText(1541));
    EXPECT_EQ(familySemaphoreExists(f, 'n'), 0);
    familySemaphore(f, 'l', 0);
    // A run of its own leaves no semaphore either.
    restore("3\n");
    EXPECT_EQ(familySemaphoreExists(f, 'n'), 0);
}

TEST_F(RestoreRefusals, AFamilyOrAnArchiveThatDoesNotFitIsRefusedWithItsMessage) {
    std::string mapFile = f.home + "/maps/r9";
    std::string intent = f.home + "/vc/.intent";
    auto intentRecord = [&](const std::string &name) {
        familyDir(f, intent, 0755);
        std::ofstream(intent + "/" + name) << "0 92 0\n";
        chown((intent + "/" + name).c_str(), f.uid, f.gid);
    };
    // What a family that settled every change keeps: the directory, and
    // the keep of a change whose worker died before it wrote its record.
    auto intentClear = [&] {
        system(("rm -rf '" + intent + "'").c_str());
        familyDir(f, intent, 0755);
        familyDir(f, intent + "/71.keep", 0700);
    };
    const struct {
        const char *name;
        std::function<void()> make, undo;
        std::string expected;
    } cases[] = {
        {"not new", [&] { sql(f, "UPDATE SEQUENCE SET LASTSERIAL = 4 WHERE NAME = 'general';"); },
         [&] { sql(f, "UPDATE SEQUENCE SET LASTSERIAL = 3 WHERE NAME = 'general';"); },
         msgText(1410, f.name.c_str())},
        {"maps not empty", [&] { familyDir(f, mapFile, 0755); }, [&] { rmdir(mapFile.c_str()); },
         msgText(1463, f.home.c_str(), "/maps")},
        {"fields of its own",
         [&] {
             sql(f, "ALTER TABLE USERS ADD COLUMN TEAM VARCHAR2(31);");
             std::ofstream(f.home + "/configField/UserConfigTbl") << "yes|TEAM|team|Team:|Team|yes|no|\n";
         },
         [&] {
             unlink((f.home + "/configField/UserConfigTbl").c_str());
             sql(f, "ALTER TABLE USERS DROP COLUMN TEAM;");
         },
         msgText(1476, "user")},
        {"truncated information", [&] { put("TAVOarchive.info", archiveInfoText().substr(0, archiveInfoText().find(msgText(1442)))); },
         [&] { put("TAVOarchive.info", archiveInfoText()); }, msgText(1411, (archive + "/TAVOarchive.info").c_str())},
        {"foreign level", [&] { put("TAVOarchive.info", archiveInfoText("2.2")); }, [&] { put("TAVOarchive.info", archiveInfoText()); },
         msgText(1466, "2.2")},
        {"foreign database", [&] { put("TAVOarchive.info", archiveInfoText("2.1", "oracle")); },
         [&] { put("TAVOarchive.info", archiveInfoText()); }, msgText(1412, "oracle")},
        {"foreign version control", [&] { put("TAVOarchive.info", archiveInfoText("2.1", "sqlite", "PVCS")); },
         [&] { put("TAVOarchive.info", archiveInfoText()); }, msgText(1413, "PVCS")},
        // A record of an unsettled archive change, which ls does not show:
        // one left as it was, and one set aside.
        {"record of a kept change", [&] { intentRecord("70"); }, [&] { intentClear(); },
         msgText(1785, (intent + "/70").c_str(), msgText(1783).c_str(), intent.c_str())},
        {"record set aside", [&] { intentRecord("70.bad.1"); }, [&] { intentClear(); },
         msgText(1785, (intent + "/70.bad.1").c_str(), msgText(1782).c_str(), intent.c_str())},
        {"first superuser archived", [&] { put("TAVOarchive.users", "dev1\n" + f.name + "\n"); },
         [&] { put("TAVOarchive.users", "dev1\n" + f.name + " \n"); }, msgText(1434)},
    };
    for (const auto &c : cases) {
        c.make();
        std::string canary = f.home + "/configField/canary";
        std::ofstream(canary) << "x";
        ArchiveRun run = restore("1\n" + archive + "\n");
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.name << "\n" << run.out;
        if (std::string(c.name) == "not new")
            EXPECT_NE(run.out.find(msgText(1467)), std::string::npos) << "the advice to make it again\n" << run.out;
        EXPECT_EQ(run.out.find(msgText(1402)), std::string::npos) << c.name;
        // The clean-up removes only what the run restored: the family's
        // own files stay, also once the archive was open.
        EXPECT_EQ(access(canary.c_str(), F_OK), 0) << c.name;
        unlink(canary.c_str());
        c.undo();
    }
    // With the last undo (a login with a trailing blank is another login)
    // the archive fits, and an empty archive restores.
    ArchiveRun run = restore("1\n" + archive + "\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - msgText(1402).size()), msgText(1402));
}

TEST_F(RestoreRefusals, AFieldToolThatFailsEndsTheRestoreBeforeTheLoad) {
    // A TAVO_HOME whose field tool fails: once with text on its error
    // stream, once silently with its failure status.
    std::string home = f.scratch + "/toolhome";
    mkdir(home.c_str(), 0755);
    mkdir((home + "/bin").c_str(), 0755);
    mkdir((home + "/install").c_str(), 0755);
    std::ofstream(home + "/install/mkdb") << fileText(f.tavoHome + "/install/mkdb");
    mkdir((archive + "/configField").c_str(), 0700);
    chown((archive + "/configField").c_str(), f.uid, f.gid);
    put("configField/DefectConfigTbl", "yes|SIZE|size|Size:|Size|no|no|\n");
    put("configField/UserConfigTbl", "yes|TEAM|team|Team:|Team|no|no|\n");
    put("TAVOarchive.dbData", "INSERT INTO PATH (ID, NAME) VALUES (80, 'src/f.c');\n");
    const struct {
        const char *script;
        std::string expected;
    } cases[] = {
        {"#!/bin/sh\necho broken >&2\nexit 1\n", msgText(1468, "Defect", "broken\n")},
        {"#!/bin/sh\necho 'not done'\nexit 99\n", msgText(1468, "Defect", "not done\n")},
        {"#!/bin/sh\nexit 0\n", ""},
    };
    for (const auto &c : cases) {
        std::string tool = home + "/bin/fieldtool";
        std::ofstream(tool) << c.script;
        chmod(tool.c_str(), 0755);
        ArchiveRun run = restore("1\n" + archive + "\n", {"TAVO_HOME=" + home});
        if (c.expected.empty()) {
            // A tool that succeeds runs for both tables, in order.
            EXPECT_EQ(run.status, 0) << run.out;
            size_t defects = run.out.find(msgText(1511, "Defects")), users = run.out.find(msgText(1511, "Users"));
            EXPECT_NE(defects, std::string::npos) << run.out;
            EXPECT_NE(users, std::string::npos) << run.out;
            EXPECT_LT(defects, users);
            EXPECT_EQ(sql(f, "SELECT NAME FROM PATH WHERE ID = 80;"), "src/f.c\n");
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(msgText(1511, "Users")), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(msgText(1431)), std::string::npos) << run.out;
        // The restored field tables went again with the clean-up.
        EXPECT_NE(access((f.home + "/configField/UserConfigTbl").c_str(), F_OK), 0);
    }
}

TEST_F(RestoreRefusals, ACopyThatFailsLeavesTheFamilysOwnFile) {
    // The family has a field table of its own without fields; the archive's
    // is one that the family cannot read.
    std::string own = f.home + "/configField/UserConfigTbl";
    std::ofstream(own) << "";
    chown(own.c_str(), f.uid, f.gid);
    familyDir(f, archive + "/configField", 0700);
    put("configField/UserConfigTbl", "yes|TEAM|team|Team:|Team|no|no|\n");
    std::string theirs = archive + "/configField/UserConfigTbl";
    chown(theirs.c_str(), 0, 0);
    ArchiveRun run = restore("1\n" + archive + "\n");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("Permission denied"), std::string::npos) << run.out;
    EXPECT_EQ(access(own.c_str(), F_OK), 0) << run.out;
}

TEST_F(RestoreRefusals, ACopiedFileIsPrivateWhateverTheArchivesMode) {
    familyDir(f, archive + "/maps", 0700);
    familyDir(f, archive + "/maps/r1", 0700);
    put("maps/r1/l1", "map\n");
    chmod((archive + "/maps/r1/l1").c_str(), 0777);
    ArchiveRun run = restore("1\n" + archive + "\n");
    EXPECT_EQ(run.status, 0) << run.out;
    struct stat st{};
    ASSERT_EQ(stat((f.home + "/maps/r1/l1").c_str(), &st), 0) << run.out;
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(fileText(f.home + "/maps/r1/l1"), "map\n");
}

TEST_F(RestoreRefusals, APopulateFileHoldingAnythingButAnInsertIsNotRun) {
    const struct {
        const char *name;
        std::string dbData;
        long line;  // the line of the refused statement
    } cases[] = {
        {"a delete", "INSERT INTO PATH (ID, NAME) VALUES (80, 'a;\n\nb');\n\nDELETE FROM USERS;\n", 5},
        {"a second statement on the line", "INSERT INTO PATH (ID, NAME) VALUES (81, 'x'); UPDATE USERS SET ID = 9;\n", 1},
        {"a table of no archive", "INSERT INTO NOTIFICATION (ID) VALUES (1);\n", 1},
        {"a truncated file", "INSERT INTO PATH (ID, NAME)\n  VALUES (82, 'y'", 1},
    };
    for (const auto &c : cases) {
        std::string families = sql(f, "SELECT ID, LOGIN FROM USERS ORDER BY ID;");
        put("TAVOarchive.dbData", c.dbData);
        ArchiveRun run = restore("1\n" + archive + "\n");
        EXPECT_EQ(run.status, 1) << c.name;
        std::string why = msgGet(1725, c.line);
        EXPECT_NE(run.out.find(msgText(1429, (archive + "/TAVOarchive.dbData").c_str(), why.c_str()) + msgText(1467)),
                  std::string::npos)
            << c.name << "\n" << run.out;
        EXPECT_EQ(sql(f, "SELECT ID, LOGIN FROM USERS ORDER BY ID;"), families) << c.name;
    }
    // A statement that the database refuses (a duplicate id) fails the load
    // the same way, with the database's text.
    put("TAVOarchive.dbData", "INSERT INTO USERS (ID, LOGIN) VALUES (1, 'other');\n");
    ArchiveRun run = restore("1\n" + archive + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(msgText(1467)), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(msgText(1438, "tavorestore")), std::string::npos) << run.out;
    EXPECT_EQ(sql(f, "SELECT LOGIN FROM USERS WHERE ID = 1;"), f.name + "\n");
}

TEST_F(RestoreRefusals, AStatementLongerThanAnyArchivedRowIsRefusedBeforeItFillsTheMemory) {
    long limit = statementMax();
    put("TAVOarchive.dbData", "INSERT INTO PATH (ID, NAME) VALUES (80, 'src/f.c');\n\nINSERT INTO PATH (ID, NAME) VALUES (81, '" +
                                  std::string(static_cast<size_t>(limit), 'a') + "');\n");
    ArchiveRun run = restore("1\n" + archive + "\n");
    EXPECT_EQ(run.status, 1);
    std::string why = msgGet(1733, 3L, limit);
    EXPECT_NE(run.out.find(msgText(1429, (archive + "/TAVOarchive.dbData").c_str(), why.c_str()) + msgText(1467)),
              std::string::npos)
        << run.out.substr(run.out.size() > 3000 ? run.out.size() - 3000 : 0);
    EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM PATH WHERE ID = 81;"), "0\n");
}

TEST_F(RestoreRefusals, AFailedNotesOrVersionsLoadKeepsTheFamilysOwnRowsAndSaysToRecreateIt) {
    const std::string own = "SELECT COUNT(*) FROM AUTHORITY; SELECT COUNT(*) FROM CONFIG; SELECT * FROM SEQUENCE ORDER BY NAME;";
    std::string before = sql(f, own);
    ASSERT_NE(before.substr(0, 2), "0\n");
    for (const char *file : {"TAVOarchive.notesData", "TAVOarchive.versionsData"}) {
        put(file, "DELETE FROM NOTES;\n");
        ArchiveRun run = restore("1\n" + archive + "\n");
        put(file, "");
        EXPECT_EQ(run.status, 1) << file;
        std::string why = msgGet(1725, 1L);
        EXPECT_NE(run.out.find(msgText(1429, (archive + "/" + file).c_str(), why.c_str())), std::string::npos)
            << file << "\n" << run.out;
        EXPECT_NE(run.out.find(msgText(1467)), std::string::npos) << file << "\n" << run.out;
        EXPECT_EQ(sql(f, own), before) << file;
    }
}

TEST_F(RestoreRefusals, ATerminationSignalDuringTheLoadEndsThroughTheCleanUp) {
    std::string rows;
    for (int id = 1000; id < 400000; id++) {
        rows += "INSERT INTO PATH (ID, NAME) VALUES (" + std::to_string(id) + ", 'src/f" + std::to_string(id) + ".c');\n";
        if (id % 1000 == 0) rows += "\n";
    }
    put("TAVOarchive.dbData", rows);
    familyDir(f, archive + "/maps", 0700);
    familyDir(f, archive + "/maps/r1", 0700);
    put("maps/r1/l1", "map\n");
    std::string outPath;
    ArchiveOptions o;
    o.program = "tavorestore";
    pid_t pid = startArchive(f, "1\n" + archive + "\n", &outPath, o);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor(20000, [&] { return fileText(outPath).find(msgText(1431)) != std::string::npos; }))
        << fileText(outPath);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(familyWaitExit(pid, 10000, &status), 0);
    std::string out = fileText(outPath);
    unlink(outPath.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
    EXPECT_NE(out.find(msgText(1438, "tavorestore") + msgText(1539)), std::string::npos) << out;
    EXPECT_EQ(out.find(msgText(1462)), std::string::npos) << out;
    EXPECT_EQ(familySemaphoreExists(f, 'n'), 0);
    // The load stopped short of the end, and no map was put in place.
    EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM PATH WHERE ID = 399999;"), "0\n");
    EXPECT_NE(access((f.home + "/maps/r1/l1").c_str(), F_OK), 0);
}

TEST_F(RestoreRefusals, ACraftedDeviceArchiveWritesNothingOutsideTheFamilyHome) {
    // The crafted entries, each beside a list file.
    const char *const cases[] = {"../evil", "./maps/../../evil", "/tmp/rstevil"};
    std::string work = archive + "/work";
    mkdir(work.c_str(), 0755);
    mkdir((work + "/maps").c_str(), 0755);
    std::ofstream(work + "/TAVOarchive.CPIOlist") << "./TAVOarchive.users\n";
    std::ofstream(archive + "/evil") << "evil\n";
    std::ofstream("/tmp/rstevil") << "evil\n";
    for (const char *entry : cases) {
        std::string device = deviceMake();
        std::string cmd = "cd '" + work + "' && printf '%s\\n' './TAVOarchive.CPIOlist' '" + entry +
                          "' | cpio -o --quiet > '" + device + "' && chmod 644 '" + device + "' && rm -f /tmp/rstevil";
        ASSERT_EQ(system(cmd.c_str()), 0) << entry;
        std::string home = f.home.substr(0, f.home.rfind('/'));
        ArchiveRun run = restore("2\n" + device + "\n");
        EXPECT_EQ(run.status, 1) << entry;
        // cpio names an entry without its leading "./".
        std::string listed = strncmp(entry, "./", 2) == 0 ? entry + 2 : entry;
        EXPECT_NE(run.out.find(msgText(1724, device.c_str(), listed.c_str())), std::string::npos) << run.out;
        EXPECT_NE(access((home + "/evil").c_str(), F_OK), 0) << entry;
        EXPECT_NE(access("/tmp/rstevil", F_OK), 0) << entry;
        // Not even the list file was taken from such an archive.
        EXPECT_NE(access((f.home + "/TAVOarchive.CPIOlist").c_str(), F_OK), 0) << entry;
        unlink(device.c_str());
        std::ofstream("/tmp/rstevil") << "evil\n";
    }
    unlink("/tmp/rstevil");
}

}  // namespace
