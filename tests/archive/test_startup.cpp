// test_startup.cpp - tavoarchive as a program, run as a throw-away family:
// the exit from the dialogue, the exclusion of the daemons and of a second
// archive through the semaphore sets, the environment and database-kind
// checks, and a termination signal that the ordinary code turns into the
// clean-up.
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <fstream>
#include <thread>

#include "archivetest.h"
#include "needs.h"

namespace {

class Startup : public ArchiveFamilyTest {
  protected:
    void ready() override {
        sql(f, "INSERT INTO RELEASES (ID, NAME, COMPID, USERID, ADDDATE, "
               "LASTUPDATE, PROCESS) "
               "VALUES (10, 'r1', 2, 1, '96/06/24 14:05:09', '96/06/24 14:05:09', "
               "'none');");
    }
};

// The clean-up's texts after a refusal before the database was reached.
std::string cleanupTexts() { return msgText(1538) + msgText(1540); }

TEST_F(Startup, ExitFromTheFirstMenuChangesNothing) {
    ArchiveRun run = runArchive(f, "3\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, msgText(1304) + cleanupTexts());
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 0);
}

TEST_F(Startup, TheSemaphoreSetsKeepDaemonsAndASecondArchiveOut) {
    std::string dest = familyDir(f, f.scratch + "/dest");
    std::string answers = "2\n2\nr1\n1\n1\n" + dest + "\n";
    std::string dialogue =
        msgText(1304) + msgText(1306) + msgText(1310) + msgText(1311) + msgText(1312) + msgText(1313, f.home.c_str());

    // Daemons in regular mode: refused, the archive set is not left behind.
    ASSERT_EQ(familySemaphore(f, 'l', 1), 0);
    ArchiveRun run = runArchive(f, answers);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, dialogue + msgText(1348, f.name.c_str()) + msgText(1393) + cleanupTexts());
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 0);
    ASSERT_EQ(familySemaphore(f, 'l', 0), 0);

    // Another archive holds its set: refused, and the set stays its.
    ASSERT_EQ(familySemaphore(f, 'm', 1), 0);
    run = runArchive(f, answers);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, dialogue + msgText(1391) + msgText(1393) + cleanupTexts());
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 1);

    // -F takes the set over without any test and removes it at the end;
    // an estimate ignores -F and takes no set.
    run = runArchive(f, answers, {{"-F"}, {}});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(msgText(1394)), std::string::npos);
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 0);
    run = runArchive(f, "1\n2\nr1\n", {{"-F"}, {}});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find(msgText(1394)), std::string::npos);
}

// A daemon-count set that another account made first counts no daemon of
// the family: the archive runs.
TEST_F(Startup, ADaemonCountSetOfAnotherAccountDoesNotKeepTheArchiveOut) {
    std::string dest = familyDir(f, f.scratch + "/dest");
    key_t key = ftok(f.home.c_str(), 'l');
    ASSERT_NE(key, -1);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        _exit(semget(key, 2, IPC_CREAT | IPC_EXCL | 0666) < 0 ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(status, 0) << "nobody makes the set";
    int id = semget(key, 0, 0);
    ArchiveRun run = runArchive(f, "2\n2\nr1\n1\n1\n" + dest + "\n");
    semctl(id, 0, IPC_RMID);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find(msgText(1348, f.name.c_str())), std::string::npos) << run.out;
}

TEST_F(Startup, TheEnvironmentMustAgreeWithTheDatabaseKind) {
    // TAVO_HOME directories whose install/mkdb names other kinds.
    auto kindHome = [&](const std::string &name, const std::string &text) {
        std::string dir = f.scratch + "/" + name;
        mkdir(dir.c_str(), 0755);
        mkdir((dir + "/install").c_str(), 0755);
        std::ofstream(dir + "/install/mkdb") << text;
        return "TAVO_HOME=" + dir;
    };
    std::string comment = kindHome("comment", "# DATABASE=SQLITE\n");
    std::string oracle = kindHome("oracle", "DATABASE=SYBASE\nDATABASE=ORACLE\n");
    std::string both = kindHome("both", "ORACLE and SYBASE\n");
    std::string missing = f.scratch + "/missing";
    std::string estimate = "1\n2\nr1\n";
    std::string dialogue = msgText(1304) + msgText(1305) + msgText(1310);
    struct Case {
        std::vector<std::string> env;
        std::string expected;  // after the dialogue
    } cases[] = {
        {{"TAVO_HOME"}, msgText(1523, "tavoarchive")},
        {{"TAVO_HOME= \t"}, msgText(1523, "tavoarchive")},
        {{"TAVO_HOME=" + missing}, msgText(1524, "tavoarchive", (missing + "/install/mkdb").c_str())},
        {{comment}, msgText(1327, "tavoarchive")},
        {{comment, "ORACLE_HOME=/opt/oracle"}, msgText(1327, "tavoarchive")},
        {{"ORACLE_HOME=/opt/oracle"}, msgText(1327, "tavoarchive")},  // the family's kind is SQLITE
        {{"INFORMIXDIR=/opt/informix"}, msgText(1327, "tavoarchive")},
        {{oracle, "ORACLE_HOME=/opt/oracle", "ORACLE_PASS"}, msgText(1522, "tavoarchive")},
        {{oracle, "ORACLE_HOME=/opt/oracle", "ORACLE_PASS=x", "SYBASE=/opt/sybase"}, msgText(1327, "tavoarchive")},
        {{oracle, "ORACLE_HOME=/opt/oracle", "ORACLE_PASS=x"}, msgText(1047)},  // no Oracle here
        {{both, "ORACLE_HOME=/opt/oracle", "ORACLE_PASS=x"}, msgText(1047)},
        {{"TAVO_VCTYPE=Sccs"}, msgText(1078)},
        {{"TAVO_VCTYPE"}, msgText(1078)},
    };
    for (const Case &c : cases) {
        ArchiveRun run = runArchive(f, estimate, {{}, c.env});
        EXPECT_EQ(run.status, 1) << c.env[0];
        EXPECT_EQ(run.out, dialogue + c.expected + cleanupTexts()) << c.env[0];
    }
}

// Holds the family's database write lock while it lives, so that an archive
// that passed its start-up waits at its first statement.
struct WriteLock {
    int fd;
    explicit WriteLock(const TestFamily &f) {
        fd = open((f.home + "/db/" + f.name + ".db-lock").c_str(), O_RDWR | O_CREAT, 0600);
        if (fd >= 0 && fchown(fd, f.uid, f.gid) != 0) fd = -1;
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (fd >= 0 && fcntl(fd, F_SETLK, &fl) != 0) fd = -1;
    }
    ~WriteLock() {
        if (fd >= 0) close(fd);
    }
};

TEST_F(Startup, OfArchivesStartedTogetherOnlyOnePasses) {
    std::vector<std::string> dests;
    for (int i = 0; i < 4; i++) dests.push_back(familyDir(f, f.scratch + "/dest" + std::to_string(i)));
    auto lock = std::make_unique<WriteLock>(f);
    ASSERT_GE(lock->fd, 0);
    std::vector<pid_t> pids;
    std::vector<std::string> outs(dests.size());
    for (size_t i = 0; i < dests.size(); i++) {
        pids.push_back(startArchive(f, "2\n2\nr1\n1\n1\n" + dests[i] + "\n", &outs[i]));
        ASSERT_GT(pids.back(), 0);
    }
    // Three are refused; the one that made the set waits for the lock.
    int refused = 0;
    size_t passed = dests.size();
    for (size_t i = 0; i < pids.size(); i++) {
        int status = 0;
        if (familyWaitExit(pids[i], 3000, &status) == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
            EXPECT_NE(fileText(outs[i]).find(msgText(1391) + msgText(1393)), std::string::npos) << fileText(outs[i]);
            refused++;
        } else {
            passed = i;
        }
    }
    EXPECT_EQ(refused, 3);
    ASSERT_LT(passed, dests.size());
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 1);
    lock.reset();
    int status = 0;
    ASSERT_EQ(familyWaitExit(pids[passed], 20000, &status), 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fileText(outs[passed]);
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 0);
}

TEST_F(Startup, ATerminationSignalEndsThroughTheCleanUp) {
    std::string dest = familyDir(f, f.scratch + "/dest");
    // The family's write lock, held by the test: the archive's first
    // statement waits for it.
    std::string lockPath = f.home + "/db/" + f.name + ".db-lock";
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(fchown(lock, f.uid, f.gid), 0);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(lock, F_SETLK, &fl), 0);

    std::string outPath;
    pid_t pid = startArchive(f, "2\n2\nr1\n1\n1\n" + dest + "\n", &outPath);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor(20000, [&] { return fileText(outPath).find(msgText(1330)) != std::string::npos; }))
        << fileText(outPath);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(familyWaitExit(pid, 10000, &status), 0);
    close(lock);
    std::string out = fileText(outPath);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
    std::string tail = msgText(1438, "tavoarchive") + msgText(1538) + msgText(1540) + msgText(1344);
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 0);
    EXPECT_EQ(fileText(dest + "/TAVOarchive.dbData"), "");
    EXPECT_EQ(access((dest + "/TAVOarchive.info").c_str(), F_OK), -1);
}

}  // namespace
