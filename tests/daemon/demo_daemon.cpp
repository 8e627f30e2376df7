// demo_daemon - the main job's run of tavod: makes a demo family with the
// family-creation script in private namespaces (its own services file,
// /dev/log and IPC objects; root only), starts tavod for it with two slots,
// serves a session, restarts a worker with SIGHUP, runs the commands from a
// shell (a release, and a file created, checked out, checked in and
// extracted), stops every process with
// SIGTERM, shows what the family's log and status board said, and removes the
// family again.
// Usage: demo_daemon [familyName]   (default tavodemo)
// With TAVO_HOME set it runs that install tree (bin/tavod, install/mkfamily).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "family.h"
#include "rawclient.h"
#include "sandbox.h"

namespace {

// Prints the board's slot records.
void showBoard(const TestFamily &f) {
    int n;
    std::vector<BoardRecord> records;
    if (boardRead(f, &n, &records) != 0) {
        printf("  status board: none\n");
        return;
    }
    printf("  status board: %d slots\n", n);
    for (const BoardRecord &r : records) {
        printf("    slot %s  pid %s  transactions %d  %s\n", r.number.c_str(), r.pidText.c_str(), r.counter,
               waitsForClient(r.pid) ? "waiting for a client" : "busy");
    }
}

// Prints the log entries that arrived since the last call.
void showLog() {
    for (const std::string &line : sandboxLogLines()) printf("    %s\n", line.c_str());
}


// The commands from a shell, as the users of the family would run them:
// the superuser root at localhost makes a user with a host list, a small
// component tree and an access grant, then creates, views, modifies,
// deletes and re-creates a release, and the new user acts under its grant.  Returns 0 when every command ended as expected.
int releaseDemo(const TestFamily &f) {
    std::string bin = f.tavoHome + "/bin";
    std::string path = bin + ":/usr/bin:/bin";
    setenv("PATH", path.c_str(), 1);
    setenv("TAVO_FAMILY", (f.name + "@127.0.0.1@" + std::to_string(f.port)).c_str(), 1);
    const struct { const char *command; int status; } commands[] = {
        {"User -create ann -address ann@localhost -name 'Ann Demo' -area demo", 0},
        {"Host -create root@localhost -login ann -verbose", 0},
        {"Component -create net ui -parent root -process none -description 'a demo component' -verbose", 0},
        {"Component -create tcp -parent net -process dsr -owner ann -verbose", 0},
        {"Component -link tcp -parent ui -verbose", 0},
        {"Access -create -component net -login ann -authority all -verbose", 0},
        {"Component -long -view net", 0},
        {"Component -create gui -parent ui -process none -become ann", 1},
        {"Release -create demo1 -component net -process track -description 'the first release' -verbose", 0},
        {"Release -view demo1", 0},
        {"Release -modify demo1 -description 'changed by the demo' -verbose", 0},
        {"Release -view demo1 -processInfo", 0},
        {"Release -create demo1 -component net -process track", 1},
        {"Release -delete demo1 -verbose", 0},
        {"Release -recreate demo1 -verbose", 0},
        {"Release -create demo2 -component net -process none -verbose", 0},
        {"printf 'hello, demo\\n' >hello.c && File -create hello.c -release demo2 -component net -verbose", 0},
        {"rm hello.c && File -checkout hello.c -release demo2 -verbose && cat hello.c", 0},
        {"echo 'a second line' >>hello.c && File -checkin hello.c -release demo2 -remarks 'version two' -verbose",
         0},
        {"File -checkin hello.c -release demo2", 1},
        {"rm hello.c && File -extract hello.c -release demo2 -version 1.1 -verbose && cat hello.c", 0},
        {"File -extract hello.c -release demo2 -stdout", 0},
        {"printf 'The demo prints twice\\n' | Defect -open -component net -abstract 'double print' -remarks - "
         "-severity 2 -become ann -verbose", 0},
        {"Defect -note 1 -remarks 'seen again' -verbose", 0},
        {"Defect -view 1 -long", 0},
        {"Report -view defectView -where \"compName = 'net'\" -table", 0},
        {"Defect -cancel 1 -remarks 'not a fault' -verbose", 0},
        {"Report -raw -view defectView -where \"name = '1'\"", 0},
    };
    // A defect through a release with the level subprocess: accepted, its
    // track created, a file created and checked in under it, the track
    // integrated into a level that is checked, committed (with its map) and
    // completed, the defect verified and closed; ann subscribed to the
    // component's level notifications.
    const struct { const char *command; int status; } levelCommands[] = {
        {"Component -create core -parent root -process verify -verbose", 0},
        {"Release -create demo3 -component core -process trackLevel -verbose", 0},
        {"Notify -create -login ann -component core -interest level -verbose", 0},
        {"Defect -open -component core -remarks 'it fails' -name d1", 0},
        {"Defect -accept d1 -answer prog", 0},
        {"Track -create -defect d1 -release demo3 -verbose", 0},
        {"printf 'int core;\\n' >core.c && File -create core.c -release demo3 -component core -defect d1 -verbose", 0},
        {"File -checkout core.c -release demo3 -defect d1 && echo 'int more;' >>core.c && "
         "File -checkin core.c -release demo3 -defect d1 -remarks 'version two' -verbose", 0},
        {"Track -integrate -defect d1 -release demo3", 0},
        {"Level -create L1 -release demo3 -verbose", 0},
        {"Level -check L1 -release demo3", 1},
        {"Inclusion -create -level L1 -release demo3 -defect d1 -verbose", 0},
        {"Level -check L1 -release demo3 -long -verbose", 0},
        {"Level -view L1 -release demo3 -long", 0},
        {"Level -commit L1 -release demo3 -verbose", 0},
        {"cat \"$MAPS/demo3/L1\"", 0},
        {"Level -complete L1 -release demo3", 0},
        {"Verify -accept -defect d1", 0},
        {"Defect -view d1", 0},
        {"Level -delete L1 -release demo3", 1},
    };
    setenv("MAPS", (f.home + "/maps").c_str(), 1);
    // The files of the demo live in a scratch directory of their own.
    char scratch[] = "/tmp/tavodemoXXXXXX";
    if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0) return 1;
    printf("the commands from a shell (TAVO_FAMILY=%s):\n", getenv("TAVO_FAMILY"));
    int rc = 0;
    auto runCommand = [&](const char *command, int expected) {
        printf("  $ %s\n", command);
        fflush(stdout);
        FILE *out = popen((std::string(command) + " 2>&1").c_str(), "r");
        if (out == nullptr) return 1;
        char line[4096];
        while (fgets(line, sizeof line, out)) printf("    %s", line);
        int status = pclose(out);
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        printf("    (exit status %d)\n", code);
        return (code == 0) != (expected == 0) ? 1 : 0;
    };
    for (const auto &c : commands) rc |= runCommand(c.command, c.status);
    for (const auto &c : levelCommands) rc |= runCommand(c.command, c.status);
    if (chdir("/") != 0) rc = 1;
    std::filesystem::remove_all(scratch);
    return rc;
}

// One session: connect, end of session.  Returns 0 when the server closed.
int session(const TestFamily &f) {
    RawClient c;
    if (rawConnect(&c, "127.0.0.1", f.port) != 0) return -1;
    int rc = rawKill(&c) == 0 && rawPeerClosed(&c) == 1 ? 0 : -1;
    rawClose(&c);
    return rc;
}

// The pid on the board of slot (0-based).
pid_t worker(const TestFamily &f, int slot) {
    int n;
    std::vector<BoardRecord> records;
    if (boardRead(f, &n, &records) != 0 || slot >= static_cast<int>(records.size())) return 0;
    return records[static_cast<size_t>(slot)].pid;
}

// Waits until slot shows a worker other than old waiting for a client.
pid_t nextWorker(const TestFamily &f, int slot, pid_t old) {
    pid_t now = 0;
    waitFor(10000, [&] {
        now = worker(f, slot);
        return now != old && now > 0 && waitsForClient(now);
    });
    return now;
}

int run(const TestFamily &f) {
    printf("tavod %s 2\n", f.name.c_str());
    TavodStart start;
    if (tavodStart(f, {f.name, "2"}, &start) != 0 || start.status != 0) {
        printf("  the start failed with status %d\n%s", start.status, start.err.c_str());
        return 1;
    }
    printf("  the starting process ended with %d; the slots start 2 seconds apart\n", start.status);
    if (tavodWaitReady(f, 2, 20000) != 0) {
        printf("  the workers did not come up\n");
        return 1;
    }
    showBoard(f);
    printf("  daemon count: %d\n", familyDaemonCount(f));

    pid_t first = worker(f, 0), second = worker(f, 1);
    printf("a session (connect, end of session)\n");
    if (session(f) != 0) return printf("  the session failed\n"), 1;
    // Whichever worker took the client ends; its slot forks the next one.
    waitFor(10000, [&] {
        pid_t a = worker(f, 0), b = worker(f, 1);
        return (a != first || b != second) && waitsForClient(a) && waitsForClient(b);
    });
    printf("  workers before: %d and %d; after: %d and %d\n", first, second, worker(f, 0), worker(f, 1));

    pid_t victim = worker(f, 0);
    printf("SIGHUP to worker %d\n", victim);
    if (signalOwned(victim, f.uid, SIGHUP) != 0) return printf("  no worker of the family to signal\n"), 1;
    printf("  slot 01 now has worker %d\n", nextWorker(f, 0, victim));

    if (releaseDemo(f) != 0) return 1;

    pid_t group = 0;
    for (const FamilyProcess &p : familyProcesses(f)) group = p.pgid;
    printf("SIGTERM to the process group %d\n", group);
    std::vector<pid_t> slots = {parentOf(worker(f, 0)), parentOf(worker(f, 1))};
    if (signalGroupOwned(group, f.uid, SIGTERM) != 0) return printf("  no process group of the family to signal\n"), 1;
    for (pid_t slot : slots) {
        int status;
        if (familyWaitExit(slot, 10000, &status) == 0 && WIFEXITED(status))
            printf("  slot process %d ended with %d\n", slot, WEXITSTATUS(status));
    }
    familyEnded(f, 10000);
    printf("  processes left: %zu; daemon count: %s\n", familyProcesses(f).size(),
           familySemaphoreExists(f, 'l') ? "still there" : "removed");
    showBoard(f);
    printf("the family's system log:\n");
    showLog();
    return 0;
}

}  // namespace

// The error routine of this program: standard error.
int error(const char *text) {
    fputs(text, stderr);
    return 1;
}

int main(int argc, char **argv) {
    std::string why;
    SandboxFiles files;
    files.hosts = "127.0.0.1 localhost\n";
    if (sandboxEnter(&why, files) != 0) {
        fprintf(stderr, "demo_daemon: %s\n", why.c_str());
        return 1;
    }
    FamilyOptions options;
    options.mkfamilyArgs = {"-host", "localhost", "-superuser", "root"};
    options.name = argc > 1 ? argv[1] : "tavodemo";
    const char *home = getenv("TAVO_HOME");
    if (home && *home) options.tavoHome = home;
    TestFamily f;
    if (familyMake(&f, &why, options) != 0) {
        fprintf(stderr, "demo_daemon: the demo family cannot be made: %s\n", why.c_str());
        return 1;
    }
    printf("family %s: account uid %d, home %s, service port %d, TAVO_HOME %s\n", f.name.c_str(),
           static_cast<int>(f.uid), f.home.c_str(), f.port, f.tavoHome.c_str());
    sandboxLogLines();
    int rc = run(f);
    familyRemove(&f);
    printf("family removed: account, home, services entry, semaphores and shared memory\n");
    return rc;
}
