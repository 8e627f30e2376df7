// family.h - a throw-away family with a real tavod, for end-to-end tests
// and benchmarks (root only).
//
// familyMake enters the sandbox (sandbox.h: private mount, network and IPC
// namespaces, /etc/services and /dev/log of its own) and makes a family
// account with the family-creation script (mkfamily -account: useradd, the
// home layout, the database, the services entry in the sandbox's services
// file).  tavodStart runs tavod as that account with the environment a
// family has (TAVO_HOME, TAVO_VCTYPE=sccs, TAVO_VCBIN of GNU CSSC, ...);
// tavodWaitReady waits until every slot's worker waits for a client.  The
// process becomes a subreaper, so every process of the family that loses its
// parent (the daemon parent, the slots once it has ended) is the test's to
// wait for.  familyRemove ends every process of the account that the test
// started (nothing of another account with the same uid), removes its
// semaphores and shared memory, the services entry, the account and its home.
// Accounts that a crashed test left behind are removed by the next familyMake.
//
//     TestFamily f;
//     std::string why;
//     if (familyMake(&f, &why) != 0) TEST_CANNOT_RUN(why);   // needs.h
//     TavodStart run;
//     tavodStart(f, {f.name, "2"}, &run);        // run.status: the start's
//     tavodWaitReady(f, 2, 10000);
//     RawClient c; rawConnect(&c, "127.0.0.1", f.port); ...
//     sandboxWaitLog(logText(f, 598), 5000);
//     familyRemove(&f);
//
// Functions return 0 for success and -1 for failure (the reason in *why
// where there is one), except where said otherwise.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <functional>
#include <string>
#include <vector>

#include "sendsignal.h"  // signalOwned: every signal to a family's process

struct TestFamily {
    std::string name;      // login and family name
    std::string home;      // its home directory (in the sandbox)
    uid_t uid = 0;
    gid_t gid = 0;
    int port = 0;          // its TCP port (the services entry)
    std::string tavoHome;  // the TAVO_HOME that tavod gets
    std::string tavod;     // the tavod program that tavodStart runs
    std::string testBin;   // where the family reaches the test build's programs (tavod-test)
    std::string install;   // the directory of mkfamily and rmfamily
    std::string scratch;   // the fixture's own files (in the sandbox)
    // The time just before the account was made: /tmp and
    // /var/tmp are the machine's, and a file there of the account's uid
    // that is older is one of an account that had the uid before.
    struct timespec made = {0, 0};
};

struct FamilyOptions {
    // An install tree to run (its bin/tavod and install/mkfamily; it must
    // hold bin/sclean).  Empty: the build tree's programs with a scratch
    // TAVO_HOME whose bin/sclean runs the build's.  The build tree's program
    // directories are bound into the sandbox, so the family reaches them
    // wherever the checkout lies (a 0700 home too).
    std::string tavoHome;
    // Arguments for mkfamily before the family name (-nodefaults, -host ...).
    std::vector<std::string> mkfamilyArgs;
    // The family's name; empty for a name of the fixture's own.  A named
    // family that an earlier run of the fixture left behind is removed
    // first.
    std::string name;
};

// The path by which another account (the family, any test account) reaches
// path of the build tree: a program of its bin or testbin directory, a file
// of its install directory, or the build tree itself as a TAVO_HOME (holding
// those three).  The build may lie where no other account can enter, so
// every test that runs a built program as another account runs it through
// this path.  Enters the sandbox (sandbox.h) when the test has not yet.
// Returns "" for anything else of the build tree, or when there is no
// sandbox.
std::string reachable(const std::string &path);

// Makes the family.  Returns 0, or -1 with why (not root, no namespaces, the
// script failed); tests then skip or fail.
int familyMake(TestFamily *f, std::string *why, const FamilyOptions &options = FamilyOptions());
// Removes everything familyMake and the family's processes made.
void familyRemove(TestFamily *f);

// Runs argv as the family (fork and exec, no shell) with the standard
// environment and waits for it.  Returns its exit status, -1 when it did not
// exit normally; its standard output and error go to *output when given.
int familyRun(const TestFamily &f, const std::vector<std::string> &argv, std::string *output = nullptr);
// Runs SQL statements on the family's database as the family (sqlite3).
// Returns sqlite3's exit status; its output goes to *output when given.
int familySql(const TestFamily &f, const std::string &sql, std::string *output = nullptr);

// How tavodStart runs tavod.
struct TavodOptions {
    // Changes to the standard environment: "NAME=value" sets, "NAME" unsets.
    std::vector<std::string> env;
    // Run tavod-test (the build with test settings, e.g. TAVO_TEST_WATCHDOG).
    bool testBuild = false;
    // Run as root instead of the family.
    bool asRoot = false;
    // Wait for the starting process to end (not in single-process mode).
    bool wait = true;
    // The limit of processes of the account (RLIMIT_NPROC), 0 for none.
    int maxProcesses = 0;
};

// What a start of tavod did.
struct TavodStart {
    pid_t pid = -1;      // the starting process (in single-process mode the server)
    int status = -1;     // its exit status; -1 when not waited for or not exited
    std::string out;     // what it wrote on standard output before detaching
    std::string err;     // what it wrote on standard error before detaching
};

// The standard environment of the family's tavod.
std::vector<std::string> tavodEnvironment(const TestFamily &f);
// Starts tavod with args (without the program name).  Returns 0 when the
// program ran (whatever its status), -1 when it could not be started or
// did not end within 20 seconds.
int tavodStart(const TestFamily &f, const std::vector<std::string> &args, TavodStart *run,
               const TavodOptions &options = TavodOptions());
// Waits until the board shows slots slots whose workers wait for a client.
int tavodWaitReady(const TestFamily &f, int slots, int timeoutMs);
// Sends SIGTERM to every process of the family and waits until none is
// left (SIGKILL after timeoutMs).  Returns 0 when all ended on SIGTERM.
int tavodStop(const TestFamily &f, int timeoutMs = 10000);

// A process of the family's account that the test started (sendsignal.h
// startedByUs): the account's uid may be another family's too.
struct FamilyProcess {
    pid_t pid;
    pid_t ppid;
    pid_t pgid;
    char state;  // as /proc shows it; 'Z' for an ended process not waited for
};
std::vector<FamilyProcess> familyProcesses(const TestFamily &f);
// Waits up to timeoutMs until no process of the family is left, reaping the
// ended ones that are the test's (their statuses are lost).  Returns true
// when none is left.
bool familyEnded(const TestFamily &f, int timeoutMs = 5000);
// Kills every process of the family at once, as a crash of the machine
// would end them: each is stopped first, until a look finds none that is
// not, so that none forks a process the kill misses or sees another end
// and acts on it; then all are killed.
void familyKillAll(const TestFamily &f);
// Stops every process of the family (SIGSTOP), until a look finds none that
// is not, as familyKillAll does first: nothing of it runs until the test
// sends each SIGCONT or SIGKILL.  Returns the stopped processes.
std::vector<pid_t> familyStopAll(const TestFamily &f);
// True when process pid is stopped by a signal (state T or t).
bool processStopped(pid_t pid);
// The parent of pid, or -1 when it is gone.
pid_t parentOf(pid_t pid);
// Returns 1 when pid (of any account) waits in accept or for the accept
// semaphore, i.e. a worker that waits for a client.
int waitsForClient(pid_t pid);

// Waits up to timeoutMs for pid to end.  Returns 0 with its wait status in
// *status when the test could wait for it (it is the test's child or was
// handed to the test), 1 when it is gone but was another process's child,
// -1 when it still runs.
int familyWaitExit(pid_t pid, int timeoutMs, int *status);
// Waits up to timeoutMs until condition() holds, checking every 20 ms.
// Returns true when it held.
bool waitFor(int timeoutMs, const std::function<bool()> &condition);

// One record of the status board.
struct BoardRecord {
    int counter = 0;       // transactions started, or -999
    std::string number;    // the slot number field ("01", "--")
    pid_t pid = 0;         // the pid field as a number
    std::string pidText;   // the pid field as written
    std::string activity;  // the activity text up to its terminator
};
// Reads the family's board (key: its uid).  Returns 0 with the slot count and
// the records 1 to n, -1 when there is no board.
int boardRead(const TestFamily &f, int *slots, std::vector<BoardRecord> *records);

// A system-log line of the family for message n formatted with its
// arguments, as the error routine writes it (line breaks and tabs as
// blanks): search for it with sandboxWaitLog.
std::string logText(const TestFamily &f, int n, ...);
// The same text without the family prefix.
std::string flatText(const char *text);

// The daemon-count semaphore's value, -1 when it does not exist.
int familyDaemonCount(const TestFamily &f);
// Makes (1) or removes (0) the family's semaphore set of letter ('m'
// archive, 'n' restore, 'o' accept), owned by the family as its programs
// make it.
int familySemaphore(const TestFamily &f, char letter, int present);
// Returns 1 when the family's semaphore set of letter exists.
int familySemaphoreExists(const TestFamily &f, char letter);
