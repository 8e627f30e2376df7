// test_archivehostile.cpp - archives of the release fixture, with removal of
// the archived objects asked for, that end part way: the destination's file
// system fills at different steps, or a termination signal arrives.  Each
// must fail with its message and leave the family exactly as it was (its
// rows, maps and version-control tree) and no semaphore, so that a later
// archive runs.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "archivetest.h"
#include "msg.h"
#include "needs.h"
#include "sendsignal.h"

namespace {

// The answers of a release archive of r1 into dir, its objects removed
// afterwards.
std::string removingArchive(const std::string &dir) { return "2\n2\nr1\n2\n2\n1\n" + dir + "\n"; }

class ArchiveHostile : public ArchiveFamilyTest {
  protected:
    void ready() override {
        releaseFixtureMake(f);
        // A map far larger than the file-system metadata and the rows.
        std::string map = f.home + "/maps/r1/l2";
        std::ofstream(map) << std::string(200 * 1024, 'm');
        chown(map.c_str(), f.uid, f.gid);
    }
    void TearDown() override {
        for (const std::string &m : mounts) umount2(m.c_str(), MNT_DETACH);
        ArchiveFamilyTest::TearDown();
    }
    // A new destination directory of the family on a file system of size
    // bytes.
    std::string smallDestination(const std::string &name, long size) {
        std::string dir = familyDir(f, f.scratch + "/" + name);
        std::string options = "size=" + std::to_string(size) + ",mode=0700,uid=" + std::to_string(f.uid) +
                              ",gid=" + std::to_string(f.gid);
        EXPECT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()), 0) << strerror(errno);
        mounts.push_back(dir);
        return dir;
    }
    // What the family is: the dump of its rows and the checksums of every
    // file of its home outside the database directory.
    std::string familyState() {
        sql(f, "PRAGMA wal_checkpoint(TRUNCATE);");
        std::string cmd = "cd '" + f.home + "' && /usr/bin/sqlite3 db/'" + f.name +
                          "'.db .dump && find . -path ./db -prune -o -type f -print | sort | xargs -r sha256sum";
        FILE *p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        EXPECT_EQ(pclose(p), 0) << out;
        return out;
    }
    std::vector<std::string> mounts;
};

TEST_F(ArchiveHostile, AFullDestinationFailsWithItsMessageAndLeavesTheFamilyAsItWas) {
    const struct {
        const char *what;
        long size;
        std::string message;  // a text the failure prints
    } cases[] = {
        {"no room for the rows", 4096, msgText(1458, "")},
        {"no room for the level maps", 64 * 1024, "No space left on device"},
    };
    std::string before = familyState();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dest = smallDestination(std::string("full") + std::to_string(c.size), c.size);
        ArchiveRun run = runArchive(f, removingArchive(dest));
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.message.substr(0, 40)), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(msgText(1343)), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(msgText(1345)), std::string::npos) << run.out;
        EXPECT_EQ(familySemaphoreExists(f, 'm'), 0);
        EXPECT_EQ(familyState(), before);
        // The clean-up took back what the run wrote.
        EXPECT_EQ(fileText(dest + "/TAVOarchive.info"), "");
        EXPECT_NE(access((dest + "/maps").c_str(), F_OK), 0);
    }
    // A destination with room takes the archive afterwards.
    std::string dest = familyDir(f, f.scratch + "/roomy");
    ArchiveRun run = runArchive(f, "2\n2\nr1\n1\n1\n" + dest + "\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(fileText(dest + "/maps/r1/l2"), std::string(200 * 1024, 'm'));
}

TEST_F(ArchiveHostile, ATerminationSignalPartWayLeavesTheFamilyAsItWas) {
    std::string before = familyState();
    // A destination that fills slowly is not to be had; the write lock held
    // by the test keeps the archive at its first statement instead, after
    // the semaphore was taken and the files were made.
    std::string dest = familyDir(f, f.scratch + "/dest");
    std::string lockPath = f.home + "/db/" + f.name + ".db-lock";
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(fchown(lock, f.uid, f.gid), 0);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(lock, F_SETLK, &fl), 0);
    std::string outPath;
    pid_t pid = startArchive(f, removingArchive(dest), &outPath);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitFor(20000, [&] { return familySemaphoreExists(f, 'm') == 1; }));
    EXPECT_TRUE(waitFor(20000, [&] { return fileText(outPath).find(msgText(1330)) != std::string::npos; }));
    usleep(300 * 1000);
    ASSERT_EQ(signalOwned(pid, f.uid, SIGTERM), 0) << strerror(errno);
    int status = 0;
    ASSERT_EQ(familyWaitExit(pid, 10000, &status), 0);
    close(lock);
    std::string out = fileText(outPath);
    unlink(outPath.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
    EXPECT_NE(out.find(msgText(1438, "tavoarchive")), std::string::npos) << out;
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 0);
    EXPECT_EQ(familyState(), before);
    ArchiveRun run = runArchive(f, "2\n2\nr1\n1\n1\n" + dest + "\n");
    EXPECT_EQ(run.status, 0) << run.out;
}

}  // namespace
