// dbtest.cpp - throw-away families and the session fixture of the database
// tests (see dbtest.h).
#include "dbtest.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "etc.h"
#include "testerror.h"

// Kept outside DbTest because countRestart takes no argument through which it could reach the
// fixture; SetUp zeroes it for each test.
static struct {
    int restarts;
} fixture;

static int countRestart() {
    fixture.restarts++;
    return 0;
}

int restarts() { return fixture.restarts; }
void resetRestarts() { fixture.restarts = 0; }

int runProgram(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // Writes out the test's buffered output first, so that it appears before the program's.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(2, 1);
        execv(args[0], args.data());
        // Reached only when execv fails; _exit skips the exit handlers copied from the test
        // process.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string installScript(const char *name) { return std::string(TAVO_INSTALL_DIR) + "/" + name; }

int makeScratchFamily(ScratchFamily *family, const char *name, const std::vector<std::string> &extra) {
    char dir[] = "/tmp/tavodbXXXXXX";
    if (mkdtemp(dir) == nullptr) return -1;
    // Set before the script runs, so removeScratchFamily can also clear up after a failed
    // mkfamily.
    family->dir = dir;
    family->home = family->dir + "/home";
    family->name = name;
    family->services = family->dir + "/services";
    std::vector<std::string> argv = {installScript("mkfamily"), "-home", family->home, "-services", family->services,
                                     "-host", "host.example"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(name);
    return runProgram(argv);
}

void removeScratchFamily(const ScratchFamily &family) {
    if (family.dir.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(family.dir, ignored);
}

void DbTest::SetUp() {
    ASSERT_EQ(makeScratchFamily(&family), 0);
    setenv("ORACLE_PASS", "secret", 1);
    dbForgetPassword();
    dbProgram = DbProgram{};
    // Must follow the reset above, which would wipe the routine.
    dbProgram.serverRestart = countRestart;
    dbTransactionMode(DB_TX_WRITE);
    resetRestarts();
    clearErrors();
    ASSERT_EQ(dbInitAt(family.home.c_str(), family.name.c_str()), 0) << lastError();
}

void DbTest::TearDown() {
    // TearDown runs even when an assertion in SetUp failed, so the family may be only partly made
    // here.
    EXPECT_EQ(dbRollback(), 0);
    dbExit();
    dbProgram = DbProgram{};
    removeScratchFamily(family);
}

UserRecord DbTest::addUser(int id, const char *login, const char *superUser) {
    UserRecord u{};
    u.id = id;
    snprintf(u.login, sizeof u.login, "%s", login);
    snprintf(u.superUser, sizeof u.superUser, "%s", superUser);
    snprintf(u.address, sizeof u.address, "%s@host.example", login);
    snprintf(u.addDate, sizeof u.addDate, "%s", now());
    // Copied rather than taken from a second now(), so both dates agree even if the clock moves
    // on.
    snprintf(u.lastUpdate, sizeof u.lastUpdate, "%s", u.addDate);
    // An id already in the table, such as mkfamily's own user 1, fails here; ASSERT_EQ would not
    // compile in a function that returns a value.
    EXPECT_EQ(dbgUserAdd(&u), 0);
    return u;
}
