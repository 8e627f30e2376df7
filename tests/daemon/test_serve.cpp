// Slots and workers of a running tavod for a real family: serving, the
// restart and halt signals, the read watchdog, maintenance mode, the archive
// and restore semaphores, a database or accept semaphore that fails, and
// single-process mode.
#include <fcntl.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "daemontest.h"
#include "etc.h"
#include "msg.h"

namespace {

class Serve : public TavodTest {
  protected:
    // The exit status of pid, which the test can wait for once its parent
    // has ended; -1 when it does not end within timeoutMs.
    int exitStatus(pid_t pid, int timeoutMs = 10000) {
        int status;
        if (familyWaitExit(pid, timeoutMs, &status) != 0) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The board record of slot (0-based).
    BoardRecord record(int slot) {
        int n;
        std::vector<BoardRecord> records;
        if (boardRead(family, &n, &records) != 0 || slot >= static_cast<int>(records.size())) return {};
        return records[static_cast<size_t>(slot)];
    }

    // Serves one session to its end: connect, end of session.
    void oneSession() {
        RawClient c;
        ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
        ASSERT_EQ(rawKill(&c), 0);
        EXPECT_EQ(rawPeerClosed(&c), 1);
    }

    // Whether pid waits for its slot's release: a spare worker, logged in
    // (or failed to), in poll on its pipe.
    static bool waitsForRelease(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
        long call = -1;
        if (!(in >> call)) return false;
        return call == SYS_poll || call == SYS_ppoll;
    }

    // When process pid started (clock ticks since boot), 0 when unknown.
    static long long startTime(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = text.rfind(')');
        if (at == std::string::npos) return 0;
        std::istringstream fields(text.substr(at + 2));
        std::string field;
        for (int i = 3; i < 22 && fields >> field; i++) {
        }
        long long start = 0;
        fields >> start;
        return start;
    }

    // The spares of slot: its children other than worker that wait for their
    // release, oldest first, once there are n of them; empty when there are
    // not n within 5 seconds.
    std::vector<pid_t> waitSpares(pid_t slot, pid_t worker, size_t n = 2) {
        std::vector<pid_t> found;
        bool ready = waitFor(5000, [&] {
            found.clear();
            for (const FamilyProcess &p : familyProcesses(family)) {
                if (p.ppid == slot && p.pid != worker && p.state != 'Z') found.push_back(p.pid);
            }
            return found.size() == n && std::all_of(found.begin(), found.end(), waitsForRelease);
        });
        if (!ready) return {};
        std::stable_sort(found.begin(), found.end(), [](pid_t a, pid_t b) { return startTime(a) < startTime(b); });
        return found;
    }

    // The log entries that arrived since the last look, of process pid.
    static std::vector<std::string> linesOf(const std::vector<std::string> &lines, pid_t pid) {
        std::string tag = "[" + std::to_string(pid) + "]:";
        std::vector<std::string> of;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(of),
                     [&](const std::string &l) { return l.find(tag) != std::string::npos; });
        return of;
    }

    // Whether err is the refusal of a second start (message 1880) naming a
    // process of the running daemon as the holder of the family's lock.
    bool namesAHolder(const std::string &err) {
        std::string want = msgGet(1880, family.name.c_str(), (family.home + "/tavod.lock").c_str(), 0);
        size_t at = want.find("process ") + 8;
        if (err.compare(0, at, want, 0, at) != 0) return false;
        pid_t holder = static_cast<pid_t>(atol(err.c_str() + at));
        for (const FamilyProcess &p : familyProcesses(family))
            if (p.pid == holder) return true;
        return false;
    }

    bool boardGone() {
        int n;
        std::vector<BoardRecord> records;
        return boardRead(family, &n, &records) != 0;
    }
};

TEST_F(Serve, AWorkerServesOneSessionAndItsSlotForksTheNext) {
    startServing({family.name}, 1);
    pid_t first = boardPid(0);
    pid_t slot = parentOf(first);
    BoardRecord r = record(0);
    EXPECT_EQ(r.number, "01");
    char pid[8];
    snprintf(pid, sizeof pid, "%5.5d", first % 100000);
    EXPECT_EQ(r.pidText, pid);

    oneSession();
    pid_t second = waitNewWorker(0, first);
    ASSERT_NE(second, 0);
    EXPECT_EQ(parentOf(second), slot);
    EXPECT_EQ(record(0).activity, std::string(256, ' ')) << "the session's end blanks the activity";

    // The slot opened the audit log, private to the family.
    struct stat st;
    ASSERT_EQ(stat((family.home + "/audit/log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, family.uid);
    EXPECT_EQ(familyDaemonCount(family), 1);
    EXPECT_EQ(tavodStop(family), 0);
    EXPECT_EQ(familySemaphoreExists(family, 'l'), 0) << "the last slot removes the daemon count";
    EXPECT_TRUE(boardGone()) << "the last process removes the board";
}

TEST_F(Serve, TheNextSessionIsServedByAWorkerForkedBeforeTheLastOneEnded) {
    startServing({family.name}, 1);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        pid_t current = boardPid(0), slot = parentOf(current);
        RawClient c;
        ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
        ASSERT_TRUE(waitFor(5000, [&] { return !waitsForClient(current); })) << "the worker took the client";
        std::vector<pid_t> spares = waitSpares(slot, current);
        ASSERT_EQ(spares.size(), 2u) << "the slot keeps two next workers ready during the session";
        for (pid_t spare : spares) EXPECT_FALSE(waitsForClient(spare)) << "only one worker of a slot waits for clients";
        EXPECT_EQ(boardPid(0), current) << "the board shows the worker that serves";
        ASSERT_EQ(rawKill(&c), 0);
        EXPECT_EQ(rawPeerClosed(&c), 1);
        EXPECT_EQ(waitNewWorker(0, current), spares[0]) << "the oldest spare serves next";
    }
    // Ended workers are reaped: besides the current one and its spares at
    // most one that has just ended waits for its slot.
    pid_t current = boardPid(0), slot = parentOf(current);
    for (int i = 0; i < 10; i++) {
        oneSession();
        current = waitNewWorker(0, current);
        ASSERT_NE(current, 0);
    }
    ASSERT_EQ(waitSpares(slot, current).size(), 2u);
    int zombies = 0;
    for (const FamilyProcess &p : familyProcesses(family)) zombies += p.ppid == slot && p.state == 'Z';
    EXPECT_LE(zombies, 1);

    // A spare that dies before its release is replaced, and the other
    // serves next.
    std::vector<pid_t> spares = waitSpares(slot, current);
    ASSERT_EQ(spares.size(), 2u);
    ASSERT_EQ(signalOwned(spares[0], family.uid, SIGKILL), 0);
    std::vector<pid_t> now;
    ASSERT_TRUE(waitFor(5000, [&] {
        now = waitSpares(slot, current);
        return now.size() == 2 && std::find(now.begin(), now.end(), spares[0]) == now.end();
    }));
    EXPECT_EQ(parentOf(spares[0]), -1) << "the slot reaped the dead spare";
    EXPECT_EQ(now[0], spares[1]);
    oneSession();
    EXPECT_EQ(waitNewWorker(0, current), spares[1]);
    EXPECT_EQ(familyDaemonCount(family), 1);
}

TEST_F(Serve, AHaltOfTheGroupEndsTheSpareQuietly) {
    for (bool inSession : {false, true}) {
        SCOPED_TRACE(inSession);
        startServing({family.name}, 1);
        pid_t worker = boardPid(0), slot = parentOf(worker);
        RawClient c;
        if (inSession) {
            ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
            ASSERT_TRUE(waitFor(5000, [&] { return !waitsForClient(worker); }));
        }
        std::vector<pid_t> spares = waitSpares(slot, worker);
        ASSERT_EQ(spares.size(), 2u);
        pid_t group = 0;
        for (const FamilyProcess &p : familyProcesses(family)) {
            if (p.pid == slot) group = p.pgid;
        }
        ASSERT_GT(group, 0);
        sandboxLogLines();
        ASSERT_EQ(signalGroupOwned(group, family.uid, SIGTERM), 0);
        EXPECT_TRUE(familyEnded(family)) << "no process of the family is left";
        EXPECT_EQ(familySemaphoreExists(family, 'l'), 0);
        EXPECT_TRUE(boardGone());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<std::string> lines = sandboxLogLines();
        std::string halted = flatText(msgGet(354, SIGTERM));
        for (pid_t p : {slot, worker}) {
            std::vector<std::string> of = linesOf(lines, p);
            EXPECT_TRUE(std::any_of(of.begin(), of.end(),
                                    [&](const std::string &l) { return l.find(halted) != std::string::npos; }))
                << p << " halted";
        }
        for (pid_t spare : spares)
            EXPECT_TRUE(linesOf(lines, spare).empty()) << "a spare ends without a word: " << linesOf(lines, spare)[0];
    }
}

// Whether process pid has the family's database db open and that file is
// the one that bears its name now (not one replaced since it was opened).
static bool opensTheCurrentDatabase(pid_t pid, const std::string &db) {
    struct stat now, open;
    if (stat(db.c_str(), &now) != 0) return false;
    std::error_code ignored;
    for (const auto &e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        std::string target = std::filesystem::read_symlink(e.path(), ignored).string();
        if (target.rfind(db, 0) != 0 || (target != db && target != db + " (deleted)")) continue;
        return stat(e.path().c_str(), &open) == 0 && open.st_dev == now.st_dev && open.st_ino == now.st_ino;
    }
    return false;
}

TEST_F(Serve, ASpareLogsInAgainWhenTheDatabaseFileWasReplacedWhileItWaited) {
    startServing({family.name}, 1);
    pid_t current = boardPid(0), slot = parentOf(current);
    std::vector<pid_t> spares = waitSpares(slot, current);
    ASSERT_EQ(spares.size(), 2u);
    std::string db = family.home + "/db/" + family.name + ".db";
    for (pid_t spare : spares) ASSERT_TRUE(opensTheCurrentDatabase(spare, db));
    // A new file under the old name, as a restore makes one.
    ASSERT_EQ(familySql(family, "PRAGMA wal_checkpoint(TRUNCATE);"), 0);
    ASSERT_EQ(system(("cp -a " + db + " " + db + ".new && mv " + db + ".new " + db).c_str()), 0);
    for (pid_t spare : spares) ASSERT_FALSE(opensTheCurrentDatabase(spare, db));
    for (pid_t spare : spares) {
        oneSession();
        current = waitNewWorker(0, current);
        ASSERT_EQ(current, spare);
        EXPECT_TRUE(waitFor(5000, [&] { return opensTheCurrentDatabase(current, db); }))
            << "the released spare works on the database that bears the name";
    }
}

TEST_F(Serve, ASpareWithoutDatabaseStopsTheSlotOnlyWhenReleased) {
    startServing({family.name}, 1);
    pid_t first = boardPid(0), slot = parentOf(first);
    std::vector<pid_t> ready = waitSpares(slot, first);
    ASSERT_EQ(ready.size(), 2u);
    // The database file stays, but no later login can open it.
    std::string db = family.home + "/db/" + family.name + ".db";
    struct stat st;
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    ASSERT_EQ(chmod(db.c_str(), 0), 0);
    oneSession();
    EXPECT_EQ(waitNewWorker(0, first), ready[0]) << "the spares logged in before serve";
    oneSession();
    EXPECT_EQ(waitNewWorker(0, ready[0]), ready[1]);
    std::vector<pid_t> after = waitSpares(slot, ready[1]);
    ASSERT_EQ(after.size(), 2u);
    pid_t failed = after[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<std::string> lines = sandboxLogLines();
    EXPECT_TRUE(linesOf(lines, failed).empty()) << "nothing reported before the release: " << linesOf(lines, failed)[0];
    EXPECT_NE(record(0).counter, -999);
    EXPECT_EQ(parentOf(failed), slot);
    EXPECT_EQ(familyDaemonCount(family), 1);

    // The test holds the board, so that it outlives the slot for a look.
    int board = shmget(static_cast<key_t>(family.uid), 0, 0);
    void *held = shmat(board, nullptr, SHM_RDONLY);
    ASSERT_NE(held, reinterpret_cast<void *>(-1));
    oneSession();
    EXPECT_TRUE(logged(logText(family, 109)));
    EXPECT_EQ(exitStatus(slot), 1);
    EXPECT_EQ(record(0).counter, -999);
    EXPECT_EQ(record(0).number, "--");
    shmdt(held);
    shmctl(board, IPC_RMID, nullptr);
    EXPECT_EQ(familySemaphoreExists(family, 'l'), 0);
    EXPECT_TRUE(familyEnded(family));
    ASSERT_EQ(chmod(db.c_str(), st.st_mode & 07777), 0);
}

TEST_F(Serve, SlotsStartTwoSecondsApartOnOneBoard) {
    auto begin = std::chrono::steady_clock::now();
    TavodOptions trace;
    trace.env = {"TAVO_TRACE=YES"};
    startServing({family.name, "2"}, 2, trace);
    EXPECT_TRUE(logged(logText(family, 1643, 2)));
    // The daemon parent, our child now, ends with 0 after the last pause.
    pid_t leader = 0;
    for (const FamilyProcess &p : familyProcesses(family)) {
        if (p.pid == p.pgid) leader = p.pid;
    }
    ASSERT_NE(leader, 0);
    EXPECT_EQ(exitStatus(leader), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_GE(seconds, 4.0) << "two slots, two pauses of 2 seconds";

    int n;
    std::vector<BoardRecord> records;
    ASSERT_EQ(boardRead(family, &n, &records), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(records[0].number, "01");
    EXPECT_EQ(records[1].number, "02");
    int id = shmget(static_cast<key_t>(family.uid), 0, 0);
    struct shmid_ds ds;
    ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_perm.mode & 0022, 0u) << "only the family writes the board";
    EXPECT_EQ(ds.shm_perm.uid, family.uid);
    EXPECT_EQ(familyDaemonCount(family), 2);

    // Both slots share the session and process group of the daemon parent:
    // SIGTERM to the group stops every slot and worker.
    pid_t slot0 = parentOf(records[0].pid), slot1 = parentOf(records[1].pid);
    ASSERT_EQ(signalGroupOwned(leader, family.uid, SIGTERM), 0);
    EXPECT_EQ(exitStatus(slot0), 99);
    EXPECT_EQ(exitStatus(slot1), 99);
    EXPECT_TRUE(familyEnded(family));
    EXPECT_EQ(familySemaphoreExists(family, 'l'), 0);
    EXPECT_TRUE(boardGone());
}

TEST_F(Serve, RestartSignalsAbandonTheSessionAndAFreshWorkerFollows) {
    startServing({family.name}, 1);
    for (int s : {SIGHUP, SIGURG}) {
        SCOPED_TRACE(s);
        pid_t worker = boardPid(0), slot = parentOf(worker);
        // Within a session: the connection ends, the worker restarts.
        RawClient c;
        ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
        ASSERT_TRUE(waitFor(5000, [&] { return !waitsForClient(worker); })) << "the worker took the client";
        ASSERT_EQ(signalOwned(worker, family.uid, s), 0);
        EXPECT_TRUE(logged(logText(family, 598)));
        EXPECT_EQ(rawPeerClosed(&c), 1);
        pid_t next = waitNewWorker(0, worker);
        ASSERT_NE(next, 0);
        EXPECT_EQ(parentOf(next), slot);
        // Waiting for a client: the worker leaves the wait and restarts.
        ASSERT_EQ(signalOwned(next, family.uid, s), 0);
        EXPECT_TRUE(logged(logText(family, 598)));
        pid_t third = waitNewWorker(0, next);
        ASSERT_NE(third, 0);
        EXPECT_EQ(parentOf(third), slot);
    }
    // A slot has no session to abandon: it keeps serving.
    pid_t worker = boardPid(0), slot = parentOf(worker);
    ASSERT_EQ(signalOwned(slot, family.uid, SIGHUP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(parentOf(worker), slot);
    oneSession();
    EXPECT_EQ(parentOf(waitNewWorker(0, worker)), slot);
    EXPECT_EQ(familyDaemonCount(family), 1);
}

TEST_F(Serve, HaltOfAWorkerStopsItsSlot) {
    startServing({family.name}, 1);
    pid_t worker = boardPid(0), slot = parentOf(worker);
    ASSERT_EQ(signalOwned(worker, family.uid, SIGTERM), 0);
    EXPECT_TRUE(logged(logText(family, 354, SIGTERM)));
    EXPECT_EQ(exitStatus(slot), 1);
    EXPECT_EQ(familySemaphoreExists(family, 'l'), 0);
    EXPECT_TRUE(familyEnded(family));
}

TEST_F(Serve, HaltOfASlotLeavesItsWorkerOneSession) {
    startServing({family.name}, 1);
    pid_t worker = boardPid(0), slot = parentOf(worker);
    ASSERT_EQ(signalOwned(slot, family.uid, SIGTERM), 0);
    EXPECT_EQ(exitStatus(slot), 99);
    EXPECT_TRUE(logged(logText(family, 354, SIGTERM)));
    EXPECT_EQ(familySemaphoreExists(family, 'l'), 0) << "the slot was the last one counted";
    // The worker, now the test's, serves its one session and ends with 0;
    // no worker follows.
    EXPECT_TRUE(waitsForClient(worker));
    oneSession();
    EXPECT_EQ(exitStatus(worker), 0);
    EXPECT_TRUE(familyEnded(family));
}

TEST_F(Serve, ASlotKilledOutrightLeavesNoProcessBehind) {
    startServing({family.name}, 1);
    pid_t worker = boardPid(0), slot = parentOf(worker);
    std::vector<pid_t> spares = waitSpares(slot, worker);
    ASSERT_EQ(spares.size(), 2u);
    sandboxLogLines();
    ASSERT_EQ(signalOwned(slot, family.uid, SIGKILL), 0);
    // The spares see their pipes close and end without a word; the worker
    // that waited for a client halts, and the slot's record goes with it.
    for (pid_t spare : spares) EXPECT_EQ(exitStatus(spare), 0);
    EXPECT_EQ(exitStatus(worker), 99);
    EXPECT_TRUE(familyEnded(family));
    EXPECT_TRUE(boardGone() || record(0).number == "--");
    std::vector<std::string> lines = sandboxLogLines();
    for (pid_t spare : spares)
        EXPECT_TRUE(linesOf(lines, spare).empty()) << "a spare ends without a word: " << linesOf(lines, spare)[0];
    // The worker says that its slot ended, not that a signal halted it.
    std::vector<std::string> said = linesOf(lines, worker);
    EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                            [&](const std::string &l) { return l.find(logText(family, 1757)) != std::string::npos; }));
    EXPECT_TRUE(std::none_of(said.begin(), said.end(),
                             [](const std::string &l) { return l.find("0010-283") != std::string::npos; }));
    // Nothing holds the port: the next start serves.
    startServing({family.name}, 1);
    oneSession();
    EXPECT_EQ(tavodStop(family), 0);
}

// Temporaries as a worker of pid names them, made as the family (or as
// root: another account's), and removed again by the test whatever the
// daemon did.
class Leftovers {
  public:
    explicit Leftovers(const TestFamily &f) : family(f) {}
    ~Leftovers() {
        for (int fd : held) close(fd);
        std::error_code ec;
        for (const std::string &p : made) std::filesystem::remove_all(p, ec);
    }
    // The transfer directory of pid (with a file in it), its report file,
    // its unsent notification control file and the temporary of a level map
    // it was replacing (held locked, as its writer holds it, when live);
    // their paths.
    std::vector<std::string> ofWorker(pid_t pid, bool live = false) {
        std::string n = std::to_string(pid);
        std::string dir = entry("/var/tmp/tavo" + n + ".Tr4nsf", true);
        file(dir + "/upload", family.uid);
        return {dir, entry("/tmp/tavoq" + n + ".R3port", false), entry(family.home + "/queue/t." + n + ".N0tice", false),
                mapTemp(live)};
    }
    // A temporary that a replacement of level L1's map in release r1 makes
    // (maps/r1 made when missing), of a writer that is gone or, when live,
    // of one that holds its lock (this test, until the object goes); its
    // path.
    std::string mapTemp(bool live = false) {
        std::string maps = family.home + "/maps", release = maps + "/r1";
        for (const std::string &d : {maps, release}) {
            struct stat st;
            if (lstat(d.c_str(), &st) != 0) entry(d, true);
        }
        char name[32];
        snprintf(name, sizeof name, "/.L1.Map%03d.tmp", static_cast<int>(made.size() % 1000));
        std::string path = entry(release + name, false);
        if (live) {
            int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || flock(fd, LOCK_EX) != 0) ADD_FAILURE() << path;
            held.push_back(fd);
        }
        return path;
    }
    // A directory or file at path owned by owner (the family by default).
    std::string entry(const std::string &path, bool dir, uid_t owner = ~0u) {
        if (dir)
            mkdir(path.c_str(), 0700);
        else
            file(path, owner == ~0u ? family.uid : owner);
        if (lchown(path.c_str(), owner == ~0u ? family.uid : owner, owner == ~0u ? family.gid : 0) != 0) ADD_FAILURE();
        made.push_back(path);
        return path;
    }
    // A symbolic link at path to target, owned by the family.
    std::string link(const std::string &path, const std::string &target) {
        if (symlink(target.c_str(), path.c_str()) != 0 || lchown(path.c_str(), family.uid, family.gid) != 0)
            ADD_FAILURE() << path;
        made.push_back(path);
        return path;
    }
    static void file(const std::string &path, uid_t owner) {
        std::ofstream(path) << "left\n";
        if (chown(path.c_str(), owner, 0) != 0) ADD_FAILURE() << path;
    }
    static bool there(const std::string &path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

  private:
    const TestFamily &family;
    std::vector<std::string> made;
    std::vector<int> held;  // the locks of live writers' temporaries
};

// A worker killed outright (the current one, or a spare) leaves its
// transfer directory, report file and unsent notification: its slot, which
// reaps it, removes them.  What carries another pid, what another account
// owns and where a link leads stay.
TEST_F(Serve, AWorkerKilledOutrightLeavesNoTemporaryBehind) {
    startServing({family.name}, 1);
    pid_t worker = boardPid(0), slot = parentOf(worker);
    std::vector<pid_t> spares = waitSpares(slot, worker);
    ASSERT_EQ(spares.size(), 2u);
    Leftovers l(family);
    std::vector<std::string> gone = l.ofWorker(worker);
    for (const std::string &p : l.ofWorker(spares[0])) gone.push_back(p);
    std::vector<std::string> kept = l.ofWorker(spares[1], true);  // a live worker's
    kept.push_back(l.entry("/var/tmp/tavo" + std::to_string(worker) + ".R00tOw", false, 0));
    std::string elsewhere = l.entry("/tmp/leftovers-target." + std::to_string(getpid()), true);
    Leftovers::file(elsewhere + "/precious", family.uid);
    gone.push_back(l.link("/var/tmp/tavo" + std::to_string(worker) + ".L1nked", elsewhere));
    kept.push_back(elsewhere + "/precious");

    ASSERT_EQ(signalOwned(worker, family.uid, SIGKILL), 0);
    ASSERT_EQ(signalOwned(spares[0], family.uid, SIGKILL), 0);
    ASSERT_NE(waitNewWorker(0, worker), 0);
    EXPECT_TRUE(waitFor(5000, [&] { return std::none_of(gone.begin(), gone.end(), Leftovers::there); }));
    for (const std::string &p : gone) EXPECT_FALSE(Leftovers::there(p)) << p;
    for (const std::string &p : kept) EXPECT_TRUE(Leftovers::there(p)) << p;
    oneSession();
    EXPECT_EQ(tavodStop(family), 0);
}

// An ordinary end of a session removes its temporaries by the names its
// processes recorded, without reading the temporary directories or the
// level maps' directories whole: a name of the worker's pid that no
// process of it made stays until tavod's next start, which sweeps for the
// dead as ever.
TEST_F(Serve, AnOrdinaryEndRemovesTheSessionsTemporariesByName) {
    startServing({family.name}, 1);
    pid_t worker = boardPid(0);
    Leftovers l(family);
    std::string unseen = l.entry("/var/tmp/tavo" + std::to_string(worker) + ".Unseen", false);
    std::string unseenMap = l.mapTemp();
    oneSession();
    ASSERT_NE(waitNewWorker(0, worker), 0);  // the old worker said it had cleaned up
    EXPECT_TRUE(Leftovers::there(unseen)) << "the end read /var/tmp whole";
    EXPECT_TRUE(Leftovers::there(unseenMap)) << "the end read the level maps' directories";
    EXPECT_EQ(tavodStop(family), 0);
    startServing({family.name}, 1);
    EXPECT_FALSE(Leftovers::there(unseen));
    EXPECT_FALSE(Leftovers::there(unseenMap));
    EXPECT_EQ(tavodStop(family), 0);
}

// What dead processes of the family's account left goes as tavod starts;
// what another account owns stays.
TEST_F(Serve, TheStartRemovesWhatDeadWorkersLeft) {
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    Leftovers l(family);
    std::vector<std::string> gone = l.ofWorker(dead);
    std::string foreign = l.entry("/var/tmp/tavo" + std::to_string(dead) + ".F0reig", true, 0);
    startServing({family.name}, 1);
    for (const std::string &p : gone) EXPECT_FALSE(Leftovers::there(p)) << p;
    EXPECT_TRUE(Leftovers::there(foreign));
    EXPECT_EQ(tavodStop(family), 0);
}

TEST_F(Serve, KillingEveryProcessLeavesNothingInTheWayOfTheNextStart) {
    startServing({family.name}, 1);
    familyKillAll(family);
    ASSERT_TRUE(familyEnded(family));
    ASSERT_FALSE(boardGone()) << "a board of one slot stays behind";
    ASSERT_EQ(familySemaphoreExists(family, 'l'), 1) << "a daemon count of nobody stays behind";
    // A maintenance start counts nobody: the count the killed start left
    // is gone once it holds the port.
    startServing({"-m", family.name}, 1);
    EXPECT_EQ(familySemaphoreExists(family, 'l'), 0);
    EXPECT_EQ(tavodStop(family), 0);
    // A start with more slots than the old board had room for.
    startServing({family.name, "2"}, 2);
    int n = 0;
    std::vector<BoardRecord> records;
    ASSERT_EQ(boardRead(family, &n, &records), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(familyDaemonCount(family), 2);
    EXPECT_EQ(tavodStop(family), 0);
    EXPECT_EQ(familySemaphoreExists(family, 'l'), 0);
    EXPECT_TRUE(boardGone());
}

// A daemon parent stopped while it forks its slots, killed or halted, fails
// the start on the terminal (the starting process waits for its report) and
// ends the slots it forked: nothing of the failed start serves on, and the
// next start serves.
TEST_F(Serve, AParentStoppedWhileForkingEndsTheSlotsItForked) {
    for (int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        TavodStart run;
        int started = -1;
        std::thread starter([&] { started = tavodStart(family, {family.name, "4"}, &run); });
        pid_t worker = 0;
        bool up = waitFor(10000, [&] { return (worker = boardPid(0)) > 0 && waitsForClient(worker); });
        pid_t parent = up ? parentOf(parentOf(worker)) : 0;
        if (parent > 1) signalOwned(parent, family.uid, signal);
        starter.join();
        ASSERT_TRUE(up);
        ASSERT_GT(parent, 1);
        ASSERT_EQ(started, 0);
        EXPECT_EQ(run.status, 149);
        EXPECT_EQ(run.err, std::string(msgGet(1882)));
        EXPECT_TRUE(familyEnded(family, 10000)) << "the slots of the failed start end";
        tavodStop(family);
        startServing({family.name}, 1);
        oneSession();
        EXPECT_EQ(tavodStop(family), 0);
    }
}

// A worker whose session is over is reaped as soon as it ends, not when
// its slot next wakes for another reason.
TEST_F(Serve, AWorkerThatEndedIsReapedAtOnce) {
    startServing({family.name}, 1);
    pid_t worker = boardPid(0);
    ASSERT_GT(worker, 0);
    oneSession();
    EXPECT_TRUE(waitFor(5000, [&] { return access(("/proc/" + std::to_string(worker)).c_str(), F_OK) != 0; }))
        << "the worker stays a zombie";
    EXPECT_EQ(tavodStop(family), 0);
}

// The "Max open files" soft and hard limits of pid from /proc.
static std::pair<std::string, std::string> openFileLimits(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Max open files", 0) != 0) continue;
        std::istringstream words(line.substr(14));
        std::string soft, hard;
        words >> soft >> hard;
        return {soft, hard};
    }
    return {};
}

TEST_F(Serve, TheDaemonTakesAllTheDescriptorsItMayHave) {
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max <= 256) GTEST_SKIP() << "the hard limit leaves nothing to raise";
    struct rlimit low = {256, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    TavodStart run;
    int rc = tavodStart(family, {family.name, "1"}, &run);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    pid_t worker = boardPid(0);
    auto [soft, hard] = openFileLimits(worker);
    EXPECT_FALSE(soft.empty());
    EXPECT_EQ(soft, hard) << "the worker's soft limit of open files";
    EXPECT_EQ(tavodStop(family), 0);
}

TEST_F(Serve, ASecondStartBesideARunningDaemonFailsAndTouchesNothing) {
    startServing({family.name, "2"}, 2);
    int accept = semget(ftok(family.home.c_str(), 'o'), 1, 0);
    ASSERT_GE(accept, 0);
    for (std::vector<std::string> args : {std::vector<std::string>{family.name, "2"},
                                          std::vector<std::string>{"-m", family.name, "2"}}) {
        SCOPED_TRACE(args[0]);
        TavodStart run;
        ASSERT_EQ(tavodStart(family, args, &run), 0);
        EXPECT_EQ(run.status, 145);
        EXPECT_TRUE(namesAHolder(run.err)) << run.err;
        // One worker waits in accept, the other for the semaphore: still.
        EXPECT_EQ(semctl(accept, 0, GETVAL), 0);
        EXPECT_EQ(semctl(accept, 0, GETNCNT), 1);
    }
    EXPECT_EQ(familyDaemonCount(family), 2);
    oneSession();
    EXPECT_NE(waitNewWorker(0, 0), 0);
    EXPECT_EQ(tavodStop(family), 0);
}

// Points the family's entry of the sandbox's /etc/services at port.
static void moveService(const TestFamily &f, int port) {
    std::ifstream in("/etc/services");
    std::string line, text;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string service;
        if (words >> service && service == f.name) line = f.name + " " + std::to_string(port) + "/tcp";
        text += line + "\n";
    }
    in.close();
    std::ofstream("/etc/services", std::ios::trunc) << text;
}

// A free TCP port of the loopback address.
static int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    socklen_t size = sizeof a;
    int port = bind(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) == 0 &&
                       getsockname(fd, reinterpret_cast<struct sockaddr *>(&a), &size) == 0
                   ? ntohs(a.sin_port)
                   : 0;
    close(fd);
    return port;
}

// A daemon serves its family whatever port the services entry names later:
// a start after the entry was moved (and a lock file removed) is refused at
// once by the family's lock,
// touches neither the board nor a semaphore, and the first daemon serves on.
TEST_F(Serve, ASecondStartOnAnotherPortIsRefusedAndTheFirstServesOn) {
    startServing({family.name, "2"}, 2);
    pid_t first = boardPid(0), second = boardPid(1);
    int accept = semget(ftok(family.home.c_str(), 'o'), 1, 0);
    ASSERT_GE(accept, 0);
    int port = freePort();
    ASSERT_NE(port, 0);
    moveService(family, port);
    // What an operator may remove after the refusal defeats nothing.
    std::remove((family.home + "/tavod.lock").c_str());
    TavodStart run;
    ASSERT_EQ(tavodStart(family, {family.name, "2"}, &run), 0);
    moveService(family, family.port);
    EXPECT_EQ(run.status, 145);
    EXPECT_TRUE(namesAHolder(run.err)) << run.err;
    EXPECT_TRUE(logged(logText(family, 1880, family.name.c_str(), (family.home + "/tavod.lock").c_str(), 0).substr(0, 60)));
    EXPECT_EQ(boardPid(0), first);
    EXPECT_EQ(boardPid(1), second);
    EXPECT_EQ(semctl(accept, 0, GETVAL), 0);
    EXPECT_EQ(semctl(accept, 0, GETNCNT), 1);
    EXPECT_EQ(familyDaemonCount(family), 2);
    RawClient other;
    EXPECT_NE(rawConnect(&other, "127.0.0.1", port), 0) << "nothing listens on the new port";
    rawClose(&other);
    for (int i = 0; i < 3; i++) oneSession();
    EXPECT_EQ(tavodStop(family), 0);
}

// Another account's flock on the family home, which anybody may open,
// keeps no start from serving: the family's lock is a file only the family
// can open.
TEST_F(Serve, AnotherAccountsLockOnTheHomeDoesNotStopTheStart) {
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        close(release[1]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        int fd = open(family.home.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(1);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        char c;
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    close(ready[1]);
    close(release[0]);
    char c = 0;
    EXPECT_EQ(read(ready[0], &c, 1), 1) << "nobody holds a lock on the home";
    close(ready[0]);
    startServing({family.name, "2"}, 2);
    oneSession();
    EXPECT_EQ(tavodStop(family), 0);
    close(release[1]);
    int status = 0;
    EXPECT_EQ(waitpid(holder, &status, 0), holder);
}

TEST_F(Serve, AClientThatSendsNothingIsDroppedByTheWatchdog) {
    TavodOptions quick;
    quick.testBuild = true;
    quick.env = {"TAVO_TEST_WATCHDOG=1"};
    startServing({family.name}, 1, quick);
    // Between calls: nothing after the connect.  Within a call: half a
    // header.
    for (const std::string &sent : {std::string(), std::string("\x01" "C00", 4)}) {
        pid_t worker = boardPid(0);
        RawClient c;
        ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
        if (!sent.empty()) {
            ASSERT_EQ(rawSendBytes(&c, sent.data(), sent.size()), 0);
        }
        std::string line = sandboxWaitLog("0010-681", 5000);
        EXPECT_TRUE(line.find(flatText(msgGet(957, "localhost", "pkRead()"))) != std::string::npos ||
                    line.find(flatText(msgGet(957, "127.0.0.1", "pkRead()"))) != std::string::npos)
            << line;
        EXPECT_TRUE(logged(logText(family, 598)));
        EXPECT_EQ(rawPeerClosed(&c), 1);
        EXPECT_NE(waitNewWorker(0, worker), 0);
    }
}

// A family whose superuser root works from client.example (127.0.0.2).
class ServeSessions : public Serve {
  protected:
    void SetUp() override {
        std::string why;
        SandboxFiles files;
        files.hosts = "127.0.0.1 localhost\n127.0.0.2 client.example client\n";
        if (sandboxEnter(&why, files) != 0) TEST_CANNOT_RUN(why);
        FamilyOptions options;
        options.mkfamilyArgs = {"-host", "client.example", "-superuser", "root"};
        if (familyMake(&family, &why, options) != 0) FAIL() << why;
        sandboxLogLines();
    }
    // Connects c from client.example.
    int connectFromClient(RawClient *c) { return rawConnect(c, "127.0.0.1", family.port, "127.0.0.2"); }
};

// A session start of root on c; its return code.
static long sessionOn(RawClient *c) {
    RawReply r;
    if (rawCall(c, 14, 2100) != 'A') return -1;
    if (rawSendString(c, "root") || rawSendString(c, "root") || rawSendLong(c, 0)) return -1;
    if (rawReadReply(c, 0, &r) != 0) return -1;
    return r.rc;
}

TEST_F(ServeSessions, ConnectionsWithoutASessionHoldNoSlotPastTheLoginTime) {
    TavodOptions quick;
    quick.env = {"TAVO_LOGIN_TIMEOUT=2"};
    startServing({family.name, "2"}, 2, quick);
    sandboxLogLines();
    // Two slots, three connections that never start a session: silent, one
    // header byte, a byte a second.
    RawClient idle, oneByte, trickle, real;
    for (RawClient *c : {&idle, &oneByte, &trickle}) ASSERT_EQ(connectFromClient(c), 0);
    ASSERT_EQ(rawSendBytes(&oneByte, "\x01", 1), 0);
    std::thread drip([&] {
        for (char b : std::string("\x01" "C0005")) {
            if (rawSendBytes(&trickle, &b, 1) != 0) break;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(connectFromClient(&real), 0);
    EXPECT_EQ(sessionOn(&real), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 3.0);
    // The started session keeps its connection between calls well past the
    // login time.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(sessionOn(&real), 0);
    for (RawClient *c : {&idle, &oneByte, &trickle}) EXPECT_EQ(rawPeerClosed(c), 1);
    drip.join();
    ASSERT_EQ(rawKill(&real), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> lines = sandboxLogLines();
    auto count = [&](const std::string &what) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string &l) { return l.find(what) != std::string::npos; });
    };
    EXPECT_EQ(count("0011-189"), 3) << "one line per dropped connection";
    EXPECT_EQ(count(flatText(msgGet(598))), 0);
    EXPECT_EQ(count("0010-623"), 0) << "no chain of failed readers";
    EXPECT_EQ(tavodStop(family), 0);
}

// Runs the real Component program as root (the family's superuser at
// localhost) with args against the family; returns its exit status, -1 when
// it could not be run or did not end within 60 seconds.
static int runComponent(const TestFamily &f, const std::vector<std::string> &args) {
    std::string program = f.tavod.substr(0, f.tavod.rfind('/')) + "/Component";
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                    "TAVO_FAMILY=" + f.name + "@127.0.0.1@" + std::to_string(f.port)};
    std::vector<char *> argv = {const_cast<char *>(program.c_str())}, envp;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (!waitFor(60000, [&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A family whose superuser root works from localhost, where the real
// command-line programs of the test run.
class ServeLocalRoot : public Serve {
  protected:
    void SetUp() override {
        std::string why;
        if (sandboxEnter(&why) != 0) TEST_CANNOT_RUN(why);
        FamilyOptions options;
        options.mkfamilyArgs = {"-host", "localhost", "-superuser", "root"};
        if (familyMake(&family, &why, options) != 0) FAIL() << why;
        sandboxLogLines();
    }
};

// Runs the real "Component -view root" in a thread of its own: served says
// once it ended, rc with what status.
struct RealClient {
    std::atomic<bool> served = false;
    std::atomic<int> rc = -2;
    std::thread run;
    RealClient(const TestFamily &f) : run([this, &f] {
        rc = runComponent(f, {"-view", "root"});
        served = true;
    }) {}
    ~RealClient() { run.join(); }
};

// Runs the real client while meanwhile runs and expects it served by due:
// the bound is the failure condition; its status is looked at when it ends.
static void expectServedBy(const TestFamily &f, std::chrono::steady_clock::time_point due,
                           const std::function<void()> &meanwhile = [] {}) {
    RealClient real(f);
    meanwhile();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    EXPECT_TRUE(waitFor(static_cast<int>(std::max<long long>(left.count(), 0)), [&] { return real.served.load(); }))
        << "the real client was kept out past the login time and a second";
    waitFor(120000, [&] { return real.served.load(); });
    EXPECT_EQ(real.rc, 0);
}

// One packet of type with payload as the wire carries it.
static std::string wirePacket(char type, const std::string &payload) {
    char header[8];
    snprintf(header, sizeof header, "%c%c%.4d", 1, type, static_cast<int>(payload.size()));
    return header + payload;
}

// However many silent connections wait in the listen queue ahead of it, a
// real client is served within the login time and a second: the time of a
// queued connection counts from its arrival, so those that waited past it
// are closed as they are taken instead of each holding a slot anew.
TEST_F(ServeLocalRoot, ARealClientBehindSilentConnectionsIsServedWithinTheLoginTime) {
    TavodOptions quick;
    quick.env = {"TAVO_LOGIN_TIMEOUT=3"};
    startServing({family.name, "2"}, 2, quick);
    for (int silent : {4, 16, 200}) {
        SCOPED_TRACE(std::to_string(silent) + " silent connections");
        std::vector<RawClient> idle(static_cast<size_t>(silent));
        for (RawClient &c : idle) ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(runComponent(family, {"-view", "root"}), 0);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 3.0 + 1.0);
        for (RawClient &c : idle) rawClose(&c);
        ASSERT_EQ(tavodWaitReady(family, 2, 20000), 0);
    }
    EXPECT_EQ(tavodStop(family), 0);
}

// Connections that send the start of a packet and stall are no better than
// silent ones: a connection that has not sent a whole packet keeps the time
// of its arrival, however many bytes wait, and however recently the last of
// them came.  Each kind queues ahead of a real client on 2 slots.
TEST_F(ServeLocalRoot, ARealClientBehindConnectionsStalledMidPacketIsServedWithinTheLoginTime) {
    TavodOptions quick;
    quick.env = {"TAVO_LOGIN_TIMEOUT=3"};
    startServing({family.name, "2"}, 2, quick);
    struct Stall {
        const char *what;
        std::string bytes;  // sent at once after the connect
        int againMs;        // the last byte sent once more this much later (0: not)
    };
    const std::string soh(1, '\x01');  // the first byte of every header
    const std::vector<Stall> stalls = {
        {"one byte", soh, 0},
        {"a header short of a digit", soh + "C000", 0},
        {"a header without its payload", soh + "C0005", 0},
        {"a byte, another one later", soh, 1000},
        // Timed from its last byte, each would hold a slot 2.5 s past its
        // arrival's limit.
        {"a byte, another one just before the limit", soh, 2500},
    };
    for (const Stall &s : stalls) {
        SCOPED_TRACE(s.what);
        std::vector<RawClient> idle(16);
        for (RawClient &c : idle) {
            ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
            ASSERT_EQ(rawSendBytes(&c, s.bytes.data(), s.bytes.size()), 0);
        }
        expectServedBy(family, std::chrono::steady_clock::now() + std::chrono::seconds(3 + 1), [&] {
            if (s.againMs == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(s.againMs));
            for (RawClient &c : idle) EXPECT_EQ(rawSendBytes(&c, "0", 1), 0);
        });
        for (RawClient &c : idle) rawClose(&c);
        ASSERT_EQ(tavodWaitReady(family, 2, 20000), 0);
    }
    EXPECT_EQ(tavodStop(family), 0);
}

// A connection holds a worker only while it goes on towards a session:
// connections that sent a whole session-start call and stall, however many
// queue, and session starts that are refused end in time (the call's from
// its arrival, the refused start at once), so a real client queued behind
// them on 2 slots is served within the login time and a second.
TEST_F(ServeLocalRoot, ARealClientBehindStalledCallsAndRefusedStartsIsServedWithinTheLoginTime) {
    constexpr int kLimit = 3;
    TavodOptions quick;
    quick.env = {"TAVO_LOGIN_TIMEOUT=" + std::to_string(kLimit)};
    startServing({family.name, "2"}, 2, quick);
    const std::string call = wirePacket('C', "14,2100");
    const std::string refused = call + wirePacket('S', "nosuchuser") + wirePacket('S', "x") + wirePacket('L', "0");
    struct Crowd {
        const char *what;
        int count;
        std::string bytes;  // sent by each after its connect; then it stalls
    };
    for (const Crowd &crowd : std::vector<Crowd>{{"10 stalled calls", 10, call},
                                                 {"200 stalled calls", 200, call},
                                                 {"300 refused session starts", 300, refused}}) {
        SCOPED_TRACE(crowd.what);
        std::vector<RawClient> crowded(static_cast<size_t>(crowd.count));
        for (RawClient &c : crowded) {
            ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
            ASSERT_EQ(rawSendBytes(&c, crowd.bytes.data(), crowd.bytes.size()), 0);
        }
        expectServedBy(family, std::chrono::steady_clock::now() + std::chrono::seconds(kLimit + 1));
        for (RawClient &c : crowded) rawClose(&c);
        ASSERT_EQ(tavodWaitReady(family, 2, 20000), 0);
    }
    EXPECT_EQ(tavodStop(family), 0);
}

// A family whose superuser root works from localhost, on a machine whose
// name server takes every query and never answers: addresses other than
// 127.0.0.1 have no name in the hosts file, so their lookups go to it.
class ServeSilentNameServer : public Serve {
  protected:
    void SetUp() override {
        std::string why;
        SandboxFiles files;
        files.hosts = "127.0.0.1 localhost\n";
        files.resolver = "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n";
        if (sandboxEnter(&why, files) != 0) TEST_CANNOT_RUN(why);
        nameServer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(nameServer, 0);
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        ASSERT_EQ(bind(nameServer, reinterpret_cast<struct sockaddr *>(&a), sizeof a), 0);
        FamilyOptions options;
        options.mkfamilyArgs = {"-host", "localhost", "-superuser", "root"};
        if (familyMake(&family, &why, options) != 0) FAIL() << why;
        sandboxLogLines();
    }
    void TearDown() override {
        Serve::TearDown();
        if (nameServer >= 0) close(nameServer);
        // The later tests of the process look names up in the files alone.
        std::string why;
        SandboxFiles files;
        files.hosts = "127.0.0.1 localhost\n";
        sandboxEnter(&why, files);
    }
    int nameServer = -1;
};

// No connection waits on a name lookup before it has a session: the drops
// of silent and of closing connections from such an address log its
// number, and the lookup that the host list needs is bounded by what is left
// of the login time and refuses the client when it runs out.
TEST_F(ServeSilentNameServer, AnAddressWhoseLookupNeverAnswersKeepsNoClientOut) {
    constexpr int kLimit = 3;
    TavodOptions quick;
    quick.env = {"TAVO_LOGIN_TIMEOUT=" + std::to_string(kLimit)};
    startServing({family.name, "2"}, 2, quick);
    RawClient stranger;
    ASSERT_EQ(rawConnect(&stranger, "127.0.0.1", family.port, "127.0.0.3"), 0);
    stranger.timeoutMs = (kLimit + 1) * 1000;  // the bound of each answer
    EXPECT_GT(sessionOn(&stranger), 0) << "refused with its message within the login time";
    std::string line = sandboxWaitLog(flatText(msgGet(1887, "127.0.0.3", 0)).substr(0, 50), 5000);
    EXPECT_NE(line, "") << "the lookup that ran out is logged";
    rawClose(&stranger);
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing connections" : "silent connections");
        std::vector<RawClient> crowd(10);
        for (RawClient &c : crowd) {
            ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port, "127.0.0.3"), 0);
            if (closing) rawClose(&c);
        }
        expectServedBy(family, std::chrono::steady_clock::now() + std::chrono::seconds(kLimit + 1));
        for (RawClient &c : crowd) rawClose(&c);
        ASSERT_EQ(tavodWaitReady(family, 2, 20000), 0);
    }
    EXPECT_EQ(tavodStop(family), 0);
}

// A client from client.example that floods failed session starts and reads
// none of the answers keeps its slot no longer than the login time: its
// first refused session start ends its connection.
TEST_F(ServeSessions, AClientThatReadsNoAnswerHoldsNoSlotPastTheLoginTime) {
    TavodOptions quick;
    quick.env = {"TAVO_LOGIN_TIMEOUT=2"};
    startServing({family.name}, 1, quick);
    sandboxLogLines();
    RawClient flood;
    flood.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(flood.fd, 0);
    int small = 1024;
    ASSERT_EQ(setsockopt(flood.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    struct timeval beat = {0, 200000};
    ASSERT_EQ(setsockopt(flood.fd, SOL_SOCKET, SO_SNDTIMEO, &beat, sizeof beat), 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    ASSERT_EQ(bind(flood.fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a), 0);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    a.sin_port = htons(static_cast<uint16_t>(family.port));
    ASSERT_EQ(connect(flood.fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a), 0);
    std::string start;
    for (const auto &[type, payload] : std::vector<std::pair<char, std::string>>{
             {'C', "14,2100"}, {'S', "nosuchuser"}, {'S', "x"}, {'L', "0"}}) {
        char header[8];
        snprintf(header, sizeof header, "%c%c%.4d", 1, type, static_cast<int>(payload.size()));
        start += header + payload;
    }
    std::string burst;
    while (burst.size() < 65536) burst += start;
    std::atomic<bool> stop = false, ended = false;
    std::thread send([&] {
        while (!stop) {
            ssize_t n = ::send(flood.fd, burst.data(), burst.size(), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        }
        ended = !stop;
    });
    auto t0 = std::chrono::steady_clock::now();
    RawClient real;
    ASSERT_EQ(connectFromClient(&real), 0);
    real.timeoutMs = 6000;
    EXPECT_EQ(sessionOn(&real), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 3.5);
    // The first refused session start ended the flood's connection.
    EXPECT_TRUE(waitFor(3000, [&] { return ended.load(); }));
    stop = true;
    send.join();
    EXPECT_EQ(rawKill(&real), 0);
    EXPECT_EQ(tavodStop(family), 0);
}

// Makes, as account uid, the IPC object of key: shared memory of a page
// (shm) or a semaphore set of count semaphores at value, with mode.
// Returns its id, or -1.
static int makeIpcAs(uid_t uid, bool shm, key_t key, int count, int mode, int value = 1) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(uid == 65534 ? 65534 : getgid()) != 0 || setuid(uid) != 0) _exit(1);
        int id = shm ? shmget(key, 4096, IPC_CREAT | IPC_EXCL | mode) : semget(key, count, IPC_CREAT | IPC_EXCL | mode);
        if (id < 0) _exit(1);
        for (int i = 0; !shm && i < count; i++) {
            if (semctl(id, i, SETVAL, value) != 0) _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return shm ? shmget(key, 0, 0) : semget(key, 0, 0);
}

// Removes the IPC object id (as root).
static void removeIpc(bool shm, int id) {
    if (shm) shmctl(id, IPC_RMID, nullptr);
    else semctl(id, 0, IPC_RMID);
}

// Every IPC object of the family's keys that another account made first,
// closed to others or open to all, ends the start with its message and
// status, and leaves nothing running; one of the family's own that a
// killed daemon left (the accept set at 0, open to all) is made anew.
TEST_F(Serve, AnIpcObjectOfAnotherAccountEndsTheStart) {
    struct Object {
        const char *what;
        bool shm;
        char letter;  // of the semaphore's key
        int count;
    };
    const uid_t nobody = 65534;
    for (const Object &o : std::vector<Object>{{"status board", true, 0, 0},
                                               {"accept semaphore", false, 'o', 1},
                                               {"daemon-count semaphore", false, 'l', 2},
                                               {"archive semaphore", false, 'm', 1},
                                               {"restore semaphore", false, 'n', 1}}) {
        for (int mode : {0600, 0666}) {
            SCOPED_TRACE(std::string(o.what) + (mode == 0600 ? " 0600" : " 0666"));
            key_t key = o.shm ? static_cast<key_t>(family.uid) : ftok(family.home.c_str(), o.letter);
            int id = makeIpcAs(nobody, o.shm, key, o.count, mode);
            ASSERT_GE(id, 0);
            TavodStart run;
            ASSERT_EQ(tavodStart(family, {family.name, "2"}, &run), 0);
            EXPECT_EQ(run.status, 151) << run.err;
            EXPECT_NE(run.err.find("0011-269"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(o.what), std::string::npos) << run.err;
            EXPECT_TRUE(familyEnded(family));
            removeIpc(o.shm, id);
        }
    }
    int stale = makeIpcAs(family.uid, false, ftok(family.home.c_str(), 'o'), 1, 0666, 0);
    ASSERT_GE(stale, 0);
    startServing({family.name, "2"}, 2);
    oneSession();
    EXPECT_EQ(tavodStop(family), 0);
}

TEST_F(Serve, MaintenanceModeIgnoresTheArchiveAndRestoreSemaphores) {
    ASSERT_EQ(familySemaphore(family, 'm', 1), 0);
    ASSERT_EQ(familySemaphore(family, 'n', 1), 0);
    startServing({"-m", family.name}, 1);
    EXPECT_EQ(familySemaphoreExists(family, 'l'), 0) << "maintenance slots are not counted";
    oneSession();
    EXPECT_NE(waitNewWorker(0, 0), 0);
    EXPECT_EQ(tavodStop(family), 0);
    EXPECT_EQ(familySemaphoreExists(family, 'm'), 1) << "the archive program's semaphore stays";
}

TEST_F(Serve, ArchiveOrRestoreKeepsRegularSlotsOut) {
    const struct {
        char letter;
        int status;
    } cases[] = {{'m', 106}, {'n', 105}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.letter);
        ASSERT_EQ(familySemaphore(family, c.letter, 1), 0);
        sandboxLogLines();
        // The start cannot serve: it says so on the terminal with the
        // status, and logs it.
        TavodStart run;
        ASSERT_EQ(tavodStart(family, {family.name}, &run), 0);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, std::string(msgGet(1265)));
        EXPECT_TRUE(logged(logText(family, 1265)));
        EXPECT_EQ(familySemaphoreExists(family, 'l'), 0);
        EXPECT_TRUE(familyEnded(family));
        ASSERT_EQ(familySemaphore(family, c.letter, 0), 0);
    }
}

TEST_F(Serve, AWorkerWithoutDatabaseStopsItsSlotWithTheMark) {
    startServing({family.name, "2"}, 2);
    pid_t worker = boardPid(0), slot = parentOf(worker);
    std::string db = family.home + "/db/" + family.name + ".db";
    ASSERT_EQ(rename(db.c_str(), (db + ".away").c_str()), 0);
    ASSERT_EQ(signalOwned(worker, family.uid, SIGHUP), 0);
    EXPECT_TRUE(logged(logText(family, 109)));
    EXPECT_EQ(exitStatus(slot), 1);
    EXPECT_EQ(record(0).counter, -999);
    EXPECT_EQ(record(0).number, "--");
    EXPECT_EQ(familyDaemonCount(family), 1) << "the other slot is still counted";
    ASSERT_EQ(rename((db + ".away").c_str(), db.c_str()), 0);
    EXPECT_EQ(tavodStop(family), 0);
    EXPECT_EQ(familySemaphoreExists(family, 'l'), 0);
}

TEST_F(Serve, ALostAcceptSemaphoreStopsTheSlotsNotReportedAsSuccess) {
    startServing({family.name, "2"}, 2);
    pid_t slots[2] = {parentOf(boardPid(0)), parentOf(boardPid(1))};
    ASSERT_EQ(familySemaphore(family, 'o', 0), 0);
    // The worker waiting for the semaphore fails at once; the one in accept
    // serves its client and then fails.  Each ends with 99 and so stops its
    // slot, which ends with 1.
    EXPECT_TRUE(logged(logText(family, 1134)));
    oneSession();
    for (pid_t slot : slots) EXPECT_EQ(exitStatus(slot), 1);
    EXPECT_TRUE(familyEnded(family));
    EXPECT_EQ(familySemaphoreExists(family, 'l'), 0);
}

TEST_F(Serve, TheFatalMarkShowsOnTheBoardOfASlotThatStopped) {
    startServing({family.name, "2"}, 2);
    ASSERT_EQ(familySemaphore(family, 'o', 0), 0);
    EXPECT_TRUE(logged(logText(family, 1134)));
    // One slot stopped, the other still holds the board.
    EXPECT_TRUE(waitFor(5000, [&] { return record(0).counter == -999 || record(1).counter == -999; }));
    EXPECT_TRUE(waitFor(5000, [&] { return familyDaemonCount(family) == 1; })) << "the stopped slot left the count";
}

TEST_F(Serve, SingleProcessModeServesSessionAfterSession) {
    for (const char *n : {"0", "00"}) {
        SCOPED_TRACE(n);
        TavodOptions stay;
        stay.wait = false;
        startServing({family.name, n}, 1, stay);
        EXPECT_EQ(boardPid(0), started.pid);
        oneSession();
        oneSession();
        EXPECT_TRUE(waitFor(5000, [&] { return waitsForClient(started.pid); }));
        EXPECT_EQ(familyProcesses(family).size(), 1u) << "one process, never a fork";
        EXPECT_EQ(familyDaemonCount(family), 1);
        ASSERT_EQ(signalOwned(started.pid, family.uid, SIGTERM), 0);
        EXPECT_EQ(exitStatus(started.pid), 99);
        EXPECT_TRUE(logged(logText(family, 354, SIGTERM)));
        EXPECT_EQ(familySemaphoreExists(family, 'l'), 0);
    }
    // Without its accept semaphore the single process halts with signal 0.
    TavodOptions stay;
    stay.wait = false;
    startServing({family.name, "0"}, 1, stay);
    ASSERT_EQ(familySemaphore(family, 'o', 0), 0);
    oneSession();
    EXPECT_EQ(exitStatus(started.pid), 99);
    EXPECT_TRUE(logged(logText(family, 354, 0)));
}

TEST_F(Serve, SingleProcessModeDropsAConnectionWithoutASessionAndServesOn) {
    TavodOptions stay;
    stay.wait = false;
    stay.env = {"TAVO_LOGIN_TIMEOUT=1"};
    startServing({family.name, "0"}, 1, stay);
    sandboxLogLines();
    RawClient idle;
    ASSERT_EQ(rawConnect(&idle, "127.0.0.1", family.port), 0);
    EXPECT_EQ(rawPeerClosed(&idle), 1);
    oneSession();
    EXPECT_TRUE(waitFor(5000, [&] { return waitsForClient(started.pid); }));
    std::vector<std::string> lines = sandboxLogLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.find("0011-189") != std::string::npos; }),
              1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.find("0010-623") != std::string::npos; }),
              0)
        << "no chain of failed readers";
    ASSERT_EQ(signalOwned(started.pid, family.uid, SIGTERM), 0);
    EXPECT_EQ(exitStatus(started.pid), 99);
}

}  // namespace
