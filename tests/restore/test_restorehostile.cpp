// test_restorehostile.cpp - tavorestore ended part way: by SIGTERM or by
// SIGKILL while it loads the populate file, and by a full file system in
// the family home.  The load commits as it goes, so what an end leaves is
// a partly restored family: the operator must be told so, and a later run
// must fail with that advice rather than report a complete restore.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "archivetest.h"
#include "msg.h"
#include "sendsignal.h"

namespace {

class RestoreHostile : public ArchiveFamilyTest {
  protected:
    void ready() override {
        char dir[] = "/tmp/rshXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        archive = dir;
        chown(archive.c_str(), f.uid, f.gid);
        put("TAVOarchive.info", archiveInfoText());
        put("TAVOarchive.users", "dev1\n");
        put("TAVOarchive.notesData", "");
        put("TAVOarchive.versionsData", "");
        // Many commit points, so that an end part way leaves rows behind.
        std::string rows;
        for (int id = 1000; id < 300000; id++) {
            rows += "INSERT INTO PATH (ID, NAME) VALUES (" + std::to_string(id) + ", 'src/f" + std::to_string(id) +
                    ".c');\n";
            if (id % 1000 == 0) rows += "\n";
        }
        put("TAVOarchive.dbData", rows);
        manyRows = rows;
    }
    void TearDown() override {
        if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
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
    // Starts a restore of the archive, waits until its load has committed
    // rows and sends it sig.  Returns its output.
    std::string interruptLoad(int sig) {
        std::string outPath;
        ArchiveOptions o;
        o.program = "tavorestore";
        pid_t pid = startArchive(f, "1\n" + archive + "\n", &outPath, o);
        EXPECT_GT(pid, 0);
        if (pid <= 0) return "";
        EXPECT_TRUE(waitFor(20000, [&] { return sql(f, "SELECT COUNT(*) FROM PATH WHERE ID >= 1000;") != "0\n"; }));
        EXPECT_EQ(signalOwned(pid, f.uid, sig), 0) << strerror(errno);
        int status = 0;
        EXPECT_EQ(familyWaitExit(pid, 10000, &status), 0);
        if (sig == SIGKILL) EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        else EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        std::string out = fileText(outPath);
        unlink(outPath.c_str());
        return out;
    }
    ArchiveRun restore(const std::vector<std::string> &args = {}) {
        ArchiveOptions o;
        o.program = "tavorestore";
        o.args = args;
        return runArchive(f, "1\n" + archive + "\n", o);
    }
    std::string archive, mounted, manyRows;
};

TEST_F(RestoreHostile, AnEndDuringTheLoadSaysTheFamilyMustBeMadeAgain) {
    const struct {
        int sig;
        bool semaphoreLeft;  // nothing cleans up after SIGKILL
    } cases[] = {{SIGTERM, false}, {SIGKILL, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        std::string out = interruptLoad(c.sig);
        if (c.sig == SIGTERM) {
            // The clean-up ends by saying that the family must be made again.
            std::string tail = msgText(1541) + msgText(1344) + msgText(1467);
            EXPECT_NE(out.find(msgText(1438, "tavorestore")), std::string::npos) << out;
            EXPECT_TRUE(out.size() >= tail.size() && out.substr(out.size() - tail.size()) == tail) << out;
        }
        EXPECT_EQ(out.find(msgText(1462)), std::string::npos) << out;
        std::string partial = sql(f, "SELECT COUNT(*) FROM PATH;");
        // A semaphore left behind keeps the regular-mode daemons and a
        // second restore out, with the advice to look for it.
        EXPECT_EQ(familySemaphoreExists(f, 'n'), c.semaphoreLeft ? 1 : 0);
        std::vector<std::string> force;
        if (c.semaphoreLeft) {
            ArchiveRun held = restore();
            EXPECT_EQ(held.status, 1);
            EXPECT_NE(held.out.find(msgText(1398) + msgText(1395)), std::string::npos) << held.out;
            force = {"-F"};
        }
        // A second run over what is left fails its load on the rows already
        // there and says again that the family must be made anew; it never
        // reports a complete restore.
        ArchiveRun again = restore(force);
        EXPECT_EQ(again.status, 1) << again.out;
        EXPECT_NE(again.out.find(msgText(1467)), std::string::npos) << again.out;
        EXPECT_EQ(again.out.find(msgText(1462)), std::string::npos) << again.out;
        EXPECT_EQ(again.out.find(msgText(1402)), std::string::npos) << again.out;
        EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM PATH;"), partial);
        EXPECT_EQ(familySemaphoreExists(f, 'n'), 0);
        // The next case starts from a new family again.
        familyRemove(&f);
        std::string why;
        ASSERT_EQ(archiveFamilyMake(&f, &why), 0) << why;
        chown(archive.c_str(), f.uid, f.gid);
        system(("chown -R " + std::to_string(f.uid) + ":" + std::to_string(f.gid) + " '" + archive + "'").c_str());
    }
}

TEST_F(RestoreHostile, AFullFileSystemInTheFamilyHomeFailsTheRestoreWithItsMessage) {
    const struct {
        const char *dir;      // the directory of the home on a small file system
        long spare;           // the bytes it has to spare
        bool bigMap;          // the archive's level map is larger than that
        std::string message;  // a text of the failure
        bool recreate;        // the database was changed: the operator is told to make the family again
    } cases[] = {
        {"maps", 65536, true, "No space left on device", true},
        // The rows of the populate file fill the database's file system:
        // the load fails with the database's text.
        {"db", 1 << 20, false, "database or disk is full", true},
        // Too full for the database to open at all: nothing was changed.
        {"db", 16384, false, msgText(109), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        if (c.bigMap) {
            mkdir((archive + "/maps").c_str(), 0700);
            mkdir((archive + "/maps/r1").c_str(), 0700);
            system(("chown -R " + std::to_string(f.uid) + ":" + std::to_string(f.gid) + " '" + archive + "/maps'")
                       .c_str());
            put("TAVOarchive.dbData", "INSERT INTO PATH (ID, NAME) VALUES (80, 'src/f.c');\n");
            put("maps/r1/l1", std::string(256 * 1024, 'm'));
        } else {
            system(("rm -rf '" + archive + "/maps'").c_str());
            put("TAVOarchive.dbData", manyRows);
        }
        SCOPED_TRACE(c.spare);
        // The directory's files move onto a file system with little to spare.
        std::string target = f.home + "/" + c.dir, keep = archive + "/keep";
        sql(f, "PRAGMA wal_checkpoint(TRUNCATE);");
        ASSERT_EQ(system(("cp -a '" + target + "' '" + keep + "'").c_str()), 0);
        long used = 0;
        for (const auto &e : std::filesystem::directory_iterator(keep))
            if (e.is_regular_file()) used += static_cast<long>(e.file_size());
        struct stat st{};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        char options[160];
        snprintf(options, sizeof options, "size=%ld,mode=%o,uid=%u,gid=%u", used + c.spare, st.st_mode & 07777,
                 st.st_uid, st.st_gid);
        ASSERT_EQ(mount("tmpfs", target.c_str(), "tmpfs", 0, options), 0) << strerror(errno);
        mounted = target;
        ASSERT_EQ(system(("cp -a '" + keep + "'/. '" + target + "'/ && rm -rf '" + keep + "'").c_str()), 0);

        ArchiveRun run = restore();
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(msgText(1467)) != std::string::npos, c.recreate) << run.out;
        EXPECT_EQ(run.out.find(msgText(1402)), std::string::npos) << run.out;
        // The clean-up emptied the maps again; nothing half-written stays.
        EXPECT_NE(access((f.home + "/maps/r1/l1").c_str(), F_OK), 0);
        EXPECT_EQ(familySemaphoreExists(f, 'n'), 0);
        umount2(mounted.c_str(), MNT_DETACH);
        mounted.clear();
        // The next case starts from a new family again.
        familyRemove(&f);
        std::string why;
        ASSERT_EQ(archiveFamilyMake(&f, &why), 0) << why;
        system(("chown -R " + std::to_string(f.uid) + ":" + std::to_string(f.gid) + " '" + archive + "'").c_str());
    }
}

}  // namespace
