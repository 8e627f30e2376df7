// test_processes.cpp - sessions of several processes on one family: a
// locking read waits for the other's commit, reservations never overlap, and
// a process killed in the middle of a transaction leaves nothing half done.
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "dbtest.h"
#include "sendsignal.h"

static double seconds() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Forks a child that opens its own session, runs body and ends with its
// result; the parent's session is closed first (a session never crosses a
// fork).  Returns the child's pid.
template <typename Body>
static pid_t child(const ScratchFamily &family, Body body) {
    dbExit();
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (dbInitAt(family.home.c_str(), family.name.c_str()) != 0) _exit(90);
        _exit(body());
    }
    return pid;
}

static int exitStatus(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

static int lockUser1() {
    static DbStatement s = {USERS_SELECT " WHERE ID=?1"};
    UserRecord u{};
    return dbReadLock(s, tableUsers, &u, {1});
}

TEST_F(DbTest, ALockingReadWaitsForTheOtherCommit) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = child(family, [&] {
        if (lockUser1() != 0) return 1;
        if (write(ready[1], "x", 1) != 1) return 1;
        usleep(400000);
        return dbCommit();
    });
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(dbInitAt(family.home.c_str(), family.name.c_str()), 0);
    double start = seconds();
    EXPECT_EQ(lockUser1(), 0);  // waits, then reads
    double waited = seconds() - start;
    EXPECT_GE(waited, 0.25);
    EXPECT_EQ(restarts(), 0);
    EXPECT_EQ(exitStatus(holder), 0);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(DbTest, ConcurrentReservationsAreDisjointAndContiguous) {
    constexpr int workers = 4, rounds = 40, count = 3;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::vector<pid_t> pids;
    for (int w = 0; w < workers; w++) {
        pids.push_back(child(family, [&] {
            for (int i = 0; i < rounds; i++) {
                dbLock(TBL_SEQUENCE);
                int id = getNextId("general", count);
                if (id < 0 || dbCommit() != 0) return 1;
                if (write(out[1], &id, sizeof id) != sizeof id) return 1;
            }
            return 0;
        }));
    }
    close(out[1]);
    for (pid_t pid : pids) EXPECT_EQ(exitStatus(pid), 0);
    std::set<int> ids;
    int id;
    while (read(out[0], &id, sizeof id) == sizeof id)
        for (int k = 0; k < count; k++) EXPECT_TRUE(ids.insert(id + k).second) << id + k;
    close(out[0]);
    ASSERT_EQ(ids.size(), static_cast<size_t>(workers * rounds * count));
    EXPECT_EQ(*ids.begin(), 3);  // the seed rows use 0 to 2
    EXPECT_EQ(*ids.rbegin(), 2 + workers * rounds * count);
}

TEST_F(DbTest, AKilledTransactionLeavesNothingBehind) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t victim = child(family, [&] {
        for (int i = 0; i < 50; i++) addUser(100 + i, ("victim" + std::to_string(i)).c_str());
        dbLock(TBL_SEQUENCE);
        getNextId("general", 10);
        if (write(ready[1], "x", 1) != 1) return 1;
        pause();
        return 0;
    });
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(signalOwned(victim, geteuid(), SIGKILL), 0);
    EXPECT_EQ(exitStatus(victim), 100 + SIGKILL);
    ASSERT_EQ(dbInitAt(family.home.c_str(), family.name.c_str()), 0);
    static DbStatement victims = {"SELECT COUNT(*) FROM USERS WHERE LOGIN LIKE 'victim%'"};
    EXPECT_EQ(dbCount(victims, {}), 0);
    double start = seconds();
    ASSERT_EQ(dbLock(TBL_SEQUENCE), 0);  // the lock died with the process
    EXPECT_EQ(getNextId("general", 1), 3);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_LT(seconds() - start, 10.0) << "the lock is free at once, not after a wait";
    close(ready[0]);
    close(ready[1]);
}

static void breakWait(int) { dbBreak(); }

// The holder keeps the lock until the test has seen the wait end (it
// reads its release pipe, which the test never writes): the wait can only
// have ended by the break, however slow the machine.
TEST_F(DbTest, ABreakEndsALockWait) {
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = child(family, [&] {
        if (lockUser1() != 0) return 1;
        if (write(ready[1], "x", 1) != 1) return 1;
        char r;
        if (read(release[0], &r, 1) < 0) return 1;
        return dbCommit();
    });
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(dbInitAt(family.home.c_str(), family.name.c_str()), 0);
    struct sigaction action = {}, old;
    action.sa_handler = breakWait;  // no SA_RESTART: the wait sees the signal
    sigaction(SIGALRM, &action, &old);
    struct itimerval timer = {{0, 0}, {0, 200000}};
    setitimer(ITIMER_REAL, &timer, nullptr);
    EXPECT_EQ(lockUser1(), 1);  // the wait ends in the fatal-error path
    EXPECT_EQ(restarts(), 1);
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_EQ(dbRollback(), 0);
    EXPECT_EQ(signalOwned(holder, geteuid(), SIGKILL), 0);
    exitStatus(holder);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(DbTest, AForkedChildNeverUsesItsParentsSession) {
    addUser(10, "ann");
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dbProgram.serverRestart = nullptr;
        if (dbCommit() != 0 || dbRollback() != 0) _exit(2);  // nothing of the parent's to end
        if (dbExit() != 0) _exit(3);                        // dropped, not closed
        if (dbInitAt(family.home.c_str(), family.name.c_str()) != 0) _exit(4);
        dbTransactionMode(DB_TX_READ);  // the parent holds the write lock
        _exit(dbgUserExists("ann") == 0 ? 0 : 5);  // its own session: the parent's row is not committed
    }
    EXPECT_EQ(exitStatus(pid), 0);
    EXPECT_EQ(dbgUserExists("ann"), 1);  // the parent's transaction is whole
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(restarts(), 0);
}
