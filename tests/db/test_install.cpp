// test_install.cpp - the family-creation scripts: accounts, the home layout,
// the database and its seed rows, the services entry, values that are
// refused (line ends, characters a shell reads) and refusals that leave
// nothing behind, homes that keep what they held, and the removal of exactly
// the family's home.  Account tests need root (CI runs as root).
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <sstream>

#include "accounts.h"
#include "dbtest.h"
#include "faultinject.h"
#include "needs.h"
#include "testerror.h"

namespace {

// The text of the file at path, empty when it cannot be read.
std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// True when path names anything.
bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The owner of path, -1 when it cannot be read.
long ownerOf(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_uid) : -1;
}

// Every path below dir, relative to it and sorted; empty when dir is empty
// or missing.
std::vector<std::string> listing(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        names.push_back(std::filesystem::relative(it->path(), dir, ignored).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs argv (fork and exec, no shell) and returns its exit status, -1 when
// it did not exit normally; its standard output and error go to *output.
int runCapture(const std::vector<std::string> &argv, std::string *output) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    output->clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scratch directory under /tmp (mode 0755: a family reaches a home inside
// it), removed with everything in it when the test ends, also after a failed
// assertion.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char t[] = "/tmp/tavoinstXXXXXX";
        if (mkdtemp(t) != nullptr && chmod(t, 0755) == 0) path = t;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
};

// A scratch family that is removed when the test ends.
struct FamilyGuard {
    ScratchFamily &family;
    ~FamilyGuard() { removeScratchFamily(family); }
};

// An account name of this test process that is removed (with its home) when
// the test ends, whether or not a script made it.
struct ThrowAwayAccount {
    std::string name;
    explicit ThrowAwayAccount(char letter) : name("tavot" + std::to_string(getpid()) + letter) {}
    ~ThrowAwayAccount() {
        if (getpwnam(name.c_str()) != nullptr) accountTool({"/usr/sbin/userdel", "-r", "-f", name});
    }
};

// Writes text to path.
void writeFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

}  // namespace

TEST(DbInstall, AFamilyAccountIsMadeServedAndRemoved) {
    if (getuid() != 0) TEST_CANNOT_RUN("making accounts needs root");
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    ThrowAwayAccount account('a');
    std::string name = account.name;
    std::string home = dir.path + "/" + name, services = dir.path + "/services";
    std::string mkfamily = installScript("mkfamily"), rmfamily = installScript("rmfamily");

    // A refusal after the account was made takes the account and its home back.
    EXPECT_EQ(runProgram({mkfamily, "-account", "-home", home, "-services", services, "-superuser", "o'hara", name}), 1);
    EXPECT_EQ(getpwnam(name.c_str()), nullptr);
    EXPECT_EQ(listing(dir.path), std::vector<std::string>{});

    ASSERT_EQ(runProgram({mkfamily, "-account", "-home", home, "-services", services, "-port", "7345", "-host",
                          "host.example", name}),
              0);
    struct passwd *pw = getpwnam(name.c_str());
    ASSERT_NE(pw, nullptr);
    uid_t uid = pw->pw_uid;
    gid_t gid = pw->pw_gid;
    for (const char *sub : {"audit", "config", "configField", "queue/messages", "maps", "vc", "db"}) {
        struct stat st;
        ASSERT_EQ(stat((home + "/" + sub).c_str(), &st), 0) << sub;
        EXPECT_EQ(st.st_uid, uid) << sub;
    }
    struct stat st;
    ASSERT_EQ(stat((home + "/db/" + name + ".db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, uid);
    // A new family has no user exits: tavod reads an empty file.
    ASSERT_EQ(stat((home + "/config/userExits").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_NE(readFile(services).find(name + "\t\t7345/tcp"), std::string::npos);

    // The family logs in as itself: its login and home name the database.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(80);
        setenv("ORACLE_PASS", "x", 1);
        dbForgetPassword();
        if (dbInit() != 0) _exit(81);
        UserRecord u{};
        if (dbgUserGetById(&u, 1) != 0 || name != u.login) _exit(82);
        dbgUserAdd(&u);  // a duplicate: the fatal path, without a restart routine status 1
        _exit(83);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // logged in, read, then the fatal path of the duplicate

    // Only the family's home goes with the account: a directory without the
    // family's database, or with one that the account does not own, is
    // refused, and the account and its services line stay.
    std::string other = dir.path + "/other", forged = dir.path + "/forged";
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    writeFile(other + "/keep", "mine\n");
    ASSERT_EQ(mkdir(forged.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((forged + "/db").c_str(), 0755), 0);
    writeFile(forged + "/db/" + name + ".db", "");
    for (const std::string &wrong : {other, forged}) {
        EXPECT_EQ(runProgram({rmfamily, "-account", "-home", wrong, "-services", services, name}), 1) << wrong;
        EXPECT_TRUE(exists(wrong)) << wrong;
    }
    EXPECT_NE(getpwnam(name.c_str()), nullptr);
    EXPECT_NE(readFile(services).find(name + "\t\t7345/tcp"), std::string::npos);

    ASSERT_EQ(runProgram({rmfamily, "-account", "-home", home, "-services", services, name}), 0);
    EXPECT_EQ(getpwnam(name.c_str()), nullptr);
    EXPECT_FALSE(exists(home));
    EXPECT_EQ(readFile(services).find(name), std::string::npos);
}

TEST(DbInstall, AnExistingAccountKeepsWhatItsHomeHeld) {
    if (getuid() != 0) TEST_CANNOT_RUN("making accounts needs root");
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    ThrowAwayAccount account('e');
    std::string home = dir.path + "/home";
    ASSERT_EQ(accountTool({"/usr/sbin/useradd", "-m", "-d", home, "-s", "/bin/sh", account.name}), 0);
    struct passwd *pw = getpwnam(account.name.c_str());
    ASSERT_NE(pw, nullptr);
    long uid = static_cast<long>(pw->pw_uid);
    // The home and some of what it holds are root's.
    ASSERT_EQ(chown(home.c_str(), 0, 0), 0);
    writeFile(home + "/notes", "root's\n");
    ASSERT_EQ(mkdir((home + "/config").c_str(), 0755), 0);
    writeFile(home + "/config/keep", "root's\n");

    ASSERT_EQ(runProgram({installScript("mkfamily"), "-services", dir.path + "/services", "-host", "host.example",
                          account.name}),
              0);
    for (const char *kept : {"", "/notes", "/config", "/config/keep"}) EXPECT_EQ(ownerOf(home + kept), 0) << kept;
    for (const char *made : {"/audit", "/queue", "/queue/messages", "/db", "/config/userExits", "/config.ld"})
        EXPECT_EQ(ownerOf(home + made), uid) << made;
    EXPECT_EQ(ownerOf(home + "/db/" + account.name + ".db"), uid);
}

TEST(DbInstall, BadRequestsAreRefusedAndLeaveNothing) {
    ScratchFamily f;
    FamilyGuard guard{f};
    ASSERT_EQ(makeScratchFamily(&f, "good"), 0);
    std::string mkfamily = installScript("mkfamily"), mkdb = installScript("mkdb");
    std::string bad = f.dir + "/bad";
    std::string services = readFile(f.services);
    std::vector<std::string> before = listing(f.dir);

    // Each is refused before or after the layout is made; nothing of it
    // stays.  A value of several lines is refused even when one of its
    // lines would pass.
    const std::vector<std::vector<std::string>> refused = {
        {mkfamily, "-home", bad, "-services", f.services, "Bad Name"},
        {mkfamily, "-home", bad, "-services", f.services, "-port", "99999", "bad"},
        {mkfamily, "-home", bad, "-services", f.services, "-port", "7345\n7346", "bad"},
        {mkfamily, "-home", bad, "-services", f.services, "-superuser", "o'hara", "bad"},
        {mkfamily, "-home", bad, "-services", f.services, "bad\nevil"},
        {mkfamily, "-home", bad, "-services", f.services, "evil 7000/tcp\nbad"},
        {mkfamily, "-home", bad, "-services", f.services, "-superuser", "root\nx", "bad"},
        {mkfamily, "-home", bad, "-services", f.services, "-superuser", "ro\tot", "bad"},
        {mkfamily, "-home", bad, "-services", f.services, "-host", "host.example\nx", "bad"},
        {mkfamily, "-home", bad, "-services", f.services, "-host", "host\x01.example", "bad"},
        {mkfamily, "-home", f.dir + "/new/deeper/bad", "-services", f.services, "-superuser", "o'hara", "bad"},
        {mkfamily, "-home", bad, "-services", f.services + "/cannot", "bad"},  // after the database
        {mkdb, "-home", bad, "-superuser", "root\nx", "bad"},
        {mkdb, "-home", bad, "-host", "x\nhost.example", "bad"},
        {mkdb, "-home", bad, "bad\nx"},
        {mkdb, "-home", bad + "\x7f", "bad"},
    };
    for (const std::vector<std::string> &argv : refused) {
        std::string what = argv[0] + " ... " + argv.back();
        EXPECT_EQ(runProgram(argv), 1) << what;
        EXPECT_EQ(listing(f.dir), before) << what;
        EXPECT_EQ(readFile(f.services), services) << what;
        // Each case on its own: undo what a wrong answer left.
        std::error_code ignored;
        std::filesystem::remove_all(bad, ignored);
        std::filesystem::remove_all(bad + "\x7f", ignored);
        std::filesystem::remove_all(f.dir + "/new", ignored);
        writeFile(f.services, services);
    }
    // An existing home keeps what it held and gets nothing.
    std::string kept = f.dir + "/kept";
    ASSERT_EQ(mkdir(kept.c_str(), 0755), 0);
    writeFile(kept + "/mine", "x\n");
    EXPECT_EQ(runProgram({mkfamily, "-home", kept, "-services", f.services, "-superuser", "o'hara", "kept"}), 1);
    EXPECT_EQ(listing(kept), std::vector<std::string>{"mine"});

    EXPECT_EQ(runProgram({mkfamily, "-home", f.home, "-services", f.services, "good"}), 1);  // it has a database
    EXPECT_EQ(runProgram({mkfamily, "-bogus", "good"}), 2);
    EXPECT_EQ(runProgram({mkdb, "-home", f.home, "good"}), 1);  // never over an existing one
    EXPECT_EQ(readFile(f.services), "good\t\t7100/tcp\t\t# tavo family\n");
}

TEST(DbInstall, AHomeThatAShellReadsIsRefused) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string mkfamily = installScript("mkfamily"), services = dir.path + "/services";
    for (const char *name : {"it's", "say\"so", "back\\slash", "two words", "tab\there", "line\nend", "cost$HOME",
                             "semi;colon", "tick`id`", "star*", "query?", "brack[et]", "pipe|", "amp&", "less<",
                             "paren(", "brace{x}", "tilde~", "hash#", "bang!"}) {
        std::string home = dir.path + "/" + name, output;
        EXPECT_EQ(runCapture({mkfamily, "-home", home, "-services", services, "fam"}, &output), 1) << name;
        EXPECT_EQ(output.rfind("mkfamily: the home directory " + home + " holds a character that a shell reads", 0), 0u)
            << name << ": " << output;
        EXPECT_EQ(listing(dir.path), std::vector<std::string>{}) << name;
    }
    // The characters that are taken.
    std::string home = dir.path + "/a,b:c@d+e_f.g-h";
    EXPECT_EQ(runProgram({mkfamily, "-home", home, "-services", services, "-nodefaults", "fam"}), 0);
    EXPECT_TRUE(exists(home + "/db/fam.db"));
}

// Runs argv with the fault injector of control in its environment; the exit
// status, -1 when it did not exit normally.
int runInjected(const std::vector<std::string> &argv, const std::string &control) {
    std::vector<std::string> env = faultEnvironment(control);
    env.push_back("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
    std::vector<char *> args, envp;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    args.push_back(nullptr), envp.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1), dup2(null, 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DbInstall, EveryFailingOrKilledStepOfTheServicesFileLeavesItOldOrNewWhole) {
    // mkfamily adds the family's line (with and without the default load
    // files), rmfamily takes it out; each point of the run that touches the
    // services file or the first load file (its temporary, its rename, the
    // directory's sync; the other load files are written alike) fails in turn, or its process is killed just before
    // or just after it.  After every run: the services file old or new
    // whole, a load file absent or whole; a failed run leaves nothing it
    // made, a killed one no more than its own temporaries.
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string control = dir.path + "/fault", etc = dir.path + "/etc", services = etc + "/services",
                home = dir.path + "/fam";
    ASSERT_EQ(mkdir(etc.c_str(), 0755), 0);
    ASSERT_EQ(faultControlMake(control, 0, 0), 0);
    const std::string without = "# the machine's services\nother\t7100/tcp\n";
    const std::string with = without + "fam\t\t7101/tcp\t\t# tavo family\n";
    const std::vector<std::string> loadFiles = {"authority.ld", "cfgcomproc.ld", "cfgrelproc.ld", "config.ld",
                                                "interest.ld"};
    const struct {
        const char *what;
        std::vector<std::string> argv;
        const std::string &before, &after;
        bool makesHome;
    } programs[] = {
        {"mkfamily -nodefaults",
         {installScript("mkfamily"), "-home", home, "-services", services, "-nodefaults", "fam"}, without, with, true},
        {"mkfamily", {installScript("mkfamily"), "-home", home, "-services", services, "fam"}, without, with, true},
        {"rmfamily", {installScript("rmfamily"), "-services", services, "fam"}, with, without, false},
    };
    // The names in etc but the services file and its lock: temporaries.
    auto temporaries = [&] {
        std::vector<std::string> names;
        for (const std::string &name : listing(etc))
            if (name != "services" && name != ".services.lock") names.push_back(name);
        return names;
    };
    for (const auto &p : programs) {
        auto reset = [&] {
            std::filesystem::remove_all(home);
            for (const std::string &name : temporaries()) unlink((etc + "/" + name).c_str());
            std::ofstream(services) << p.before;
            chmod(services.c_str(), 0644);
        };
        reset();
        ASSERT_EQ(faultArm(control, {FK_ALL, 0, FA_COUNT}), 0);
        ASSERT_EQ(runInjected(p.argv, control), 0) << p.what;
        ASSERT_EQ(readFile(services), p.after) << p.what;
        std::map<std::string, std::string> whole;  // the load files of a clean run
        for (const std::string &ld : loadFiles)
            if (exists(home + "/" + ld)) whole[ld] = readFile(home + "/" + ld);
        long long total = faultRead(control).total;
        std::vector<long long> points;
        std::istringstream log(faultLog(control, 1, total));
        for (std::string line; std::getline(log, line);)
            if (line.find(etc) != std::string::npos || line.find("/config.ld") != std::string::npos ||
                line.find("/.config.ld.") != std::string::npos)
                points.push_back(std::stoll(line));
        ASSERT_GE(points.size(), 1u) << p.what << ":\n" << faultLog(control, 1, total);
        for (long long n : points) {
            for (FaultAction action : {FA_FAIL, FA_KILL_BEFORE, FA_KILL_AFTER}) {
                reset();
                ASSERT_EQ(faultArm(control, {FK_ALL, n, action, ENOSPC}), 0);
                int status = runInjected(p.argv, control);
                FaultShot shot = faultRead(control);
                std::string what = std::string(p.what) + " point " + std::to_string(n) + " (" +
                                   faultKindName(shot.kind) + " " + shot.program + " " + shot.what + ") action " +
                                   std::to_string(action);
                ASSERT_TRUE(shot.fired) << what;
                std::string text = readFile(services);
                EXPECT_TRUE(text == p.before || text == p.after) << what << ":\n" << text;
                if (status == 0) EXPECT_EQ(text, p.after) << what << ": status 0 with the old file";
                struct stat st {};
                EXPECT_EQ(stat(services.c_str(), &st), 0) << what;
                EXPECT_EQ(st.st_mode & 07777, 0644u) << what;
                for (const auto &[ld, good] : whole)
                    if (exists(home + "/" + ld)) EXPECT_EQ(readFile(home + "/" + ld), good) << what << ": " << ld;
                if (action == FA_FAIL) {
                    EXPECT_TRUE(status == 0 || status == 1) << what << ": " << status;
                    EXPECT_EQ(temporaries(), std::vector<std::string>{}) << what << ": left behind";
                    if (status == 1 && p.makesHome) EXPECT_FALSE(exists(home)) << what << ": the home was left";
                    if (status == 1) EXPECT_EQ(text, p.before) << what << ": status 1 with the new file";
                } else {
                    // A killed run leaves at most the temporary of its own
                    // process (a shell's subshell may write it).
                    for (const std::string &name : temporaries())
                        EXPECT_EQ(name.rfind(".services.", 0), 0u) << what << ": left " << name;
                    EXPECT_LE(temporaries().size(), 1u) << what;
                }
            }
        }
    }
    // A temporary that a killed run left goes with the next replacement.
    faultDisarm(control);
    std::filesystem::remove_all(home);
    std::ofstream(services) << without;
    std::ofstream(etc + "/.services.Dead01.tmp") << "part";  // no writer holds it
    ASSERT_EQ(runProgram({installScript("mkfamily"), "-home", home + "2", "-services", services, "-nodefaults", "fam"}), 0);
    // The lock file of the services file stays (see services_lock).
    EXPECT_EQ(listing(etc), (std::vector<std::string>{".services.lock", "services"}));
}

// Runs body in a child with a private mount namespace in which a tmpfs of
// kb kilobytes covers dir; returns what body said ("cannot" when the
// namespace or the mount could not be made).
std::string onSmallDisk(const std::string &dir, int kb, const std::function<std::string()> &body) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string said = "cannot";
        std::string size = "size=" + std::to_string(kb) + "k";
        if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) == 0)
            said = body();
        if (write(fds[1], said.data(), said.size()) < 0) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    std::string said;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return said;
}

// A disk too small for the database: sqlite3 exits 0 although the
// checkpoint of its close fails, so the rows are in the log alone.  mkfamily
// then fails and puts nothing in place, or the database it leaves is whole.
TEST(DbInstall, ADiskTooSmallForTheDatabaseLeavesNoneOrAWholeOne) {
    if (getuid() != 0) TEST_CANNOT_RUN("a tmpfs of its own needs root");
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    int failed = 0, made = 0;
    for (int kb = 520; kb <= 1600; kb += 60) {
        std::string said = onSmallDisk(dir.path, kb, [&] {
            std::string home = dir.path + "/fam", out;
            int status = runCapture({installScript("mkfamily"), "-home", home, "-services", dir.path + "/services",
                                     "-host", "host.example", "fam"},
                                    &out);
            if (status != 0) {
                if (exists(home)) return "failed and left " + home;
                return std::string("failed");
            }
            std::string check;
            runCapture({"/usr/bin/sqlite3", home + "/db/fam.db", "PRAGMA integrity_check"}, &check);
            if (check != "ok\n") return "status 0 with the database: " + check;
            std::vector<std::string> db = listing(home + "/db");
            if (db != std::vector<std::string>{"fam.db"}) return std::string("status 0 with more in db/");
            return std::string("made");
        });
        if (said == "cannot") TEST_CANNOT_RUN("no private mount namespace or tmpfs");
        EXPECT_TRUE(said == "failed" || said == "made") << kb << "k: " << said;
        failed += said == "failed", made += said == "made";
    }
    EXPECT_GT(failed, 0);  // the sizes reach both sides
    EXPECT_GT(made, 0);
}

// mkdb is done once its database is renamed into place: a failed sync of
// db/ after the rename (which cannot take the rename back) is no failure,
// and every step before it that fails (the engine's syncs, the rename)
// leaves no database and nothing else in db/.  So a run that says it
// failed never leaves a database that its caller believes absent.
TEST(DbInstall, EveryFailingSyncOrRenameOfMkdbLeavesADatabaseOnlyWhenItSucceeds) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string control = dir.path + "/fault", home = dir.path + "/fam", db = home + "/db/fam.db";
    ASSERT_EQ(faultControlMake(control, 0, 0), 0);
    const std::vector<std::string> argv = {installScript("mkdb"), "-home", home, "-host", "host.example", "fam"};
    auto reset = [&] {
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home + "/db");
    };
    reset();
    ASSERT_EQ(faultArm(control, {FK_SYNC | FK_RENAME, 0, FA_COUNT}), 0);
    ASSERT_EQ(runInjected(argv, control), 0);
    long long points = faultRead(control).total;
    ASSERT_GE(points, 2);
    for (long long n = 1; n <= points; n++) {
        reset();
        ASSERT_EQ(faultArm(control, {FK_SYNC | FK_RENAME, n, FA_FAIL, EIO}), 0);
        int status = runInjected(argv, control);
        FaultShot shot = faultRead(control);
        std::string what = "point " + std::to_string(n) + " (" + faultKindName(shot.kind) + " " + shot.program +
                           " " + shot.what + ")";
        ASSERT_TRUE(shot.fired) << what;
        EXPECT_TRUE(status == 0 || status == 1) << what << ": " << status;
        std::vector<std::string> left = listing(home + "/db");
        if (status == 0) {
            EXPECT_EQ(left, std::vector<std::string>{"fam.db"}) << what;
            std::string check;
            runCapture({"/usr/bin/sqlite3", db, "PRAGMA integrity_check"}, &check);
            EXPECT_EQ(check, "ok\n") << what;
        } else {
            EXPECT_EQ(left, std::vector<std::string>{}) << what << ": status 1 with files in db/";
        }
        if (n == points) EXPECT_EQ(status, 0) << what << ": the directory's sync after the rename";
    }
    faultDisarm(control);
}

// Starts argv (fork and exec, no shell, output to /dev/null); its pid.
pid_t startProgram(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1), dup2(null, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// The exit status of the started pid, -1 when it did not exit normally.
int waitProgram(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two mkdb at once for one family: exactly one makes the database, the
// other is refused, and the database is whole with nothing else in db/.
TEST(DbInstall, TwoMkdbAtOnceMakeOneWholeDatabase) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string home = dir.path + "/fam", db = home + "/db/fam.db";
    const std::vector<std::string> argv = {installScript("mkdb"), "-defaults", "-home", home, "-host", "host.example",
                                           "fam"};
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home + "/db");
        pid_t a = startProgram(argv), b = startProgram(argv);
        int sa = waitProgram(a), sb = waitProgram(b);
        EXPECT_EQ((sa == 0) + (sb == 0), 1) << sa << " " << sb;
        EXPECT_EQ(sa + sb, 1) << "the other is refused with status 1";
        EXPECT_EQ(listing(home + "/db"), std::vector<std::string>{"fam.db"});
        std::string check;
        runCapture({"/usr/bin/sqlite3", db, "PRAGMA integrity_check; SELECT LOGIN FROM USERS WHERE ID = 1;"}, &check);
        EXPECT_EQ(check, "ok\nfam\n");
    }
}

// Runs of mkfamily and rmfamily at the same time on one services file: each
// adds or takes out its own line, none loses another's, and no two families
// get one port.
TEST(DbInstall, RunsAtOnceKeepEveryServicesLine) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string services = dir.path + "/services";
    std::ofstream(services) << "# the machine's services\n";
    std::string mkfamily = installScript("mkfamily"), rmfamily = installScript("rmfamily");
    auto make = [&](const std::string &family) {
        return startProgram({mkfamily, "-home", dir.path + "/" + family, "-services", services, "-nodefaults", family});
    };
    std::vector<std::string> kept;
    for (int round = 0; round < 8; round++) {
        std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
        pid_t pa = make(a), pb = make(b);
        pid_t pr = round > 0 ? startProgram({rmfamily, "-services", services, "b" + std::to_string(round - 1)}) : -1;
        EXPECT_EQ(waitProgram(pa), 0) << a;
        EXPECT_EQ(waitProgram(pb), 0) << b;
        if (pr >= 0) {
            EXPECT_EQ(waitProgram(pr), 0) << round;
        }
        kept.push_back(a);
    }
    kept.push_back("b7");
    std::istringstream text(readFile(services));
    std::vector<std::string> families, ports;
    for (std::string line; std::getline(text, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string family, port;
        words >> family >> port;
        families.push_back(family), ports.push_back(port);
    }
    std::sort(families.begin(), families.end());
    EXPECT_EQ(families, kept) << readFile(services);
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(std::unique(ports.begin(), ports.end()), ports.end()) << readFile(services);
}

// A services path that is a symbolic link is written through to its file,
// as fileReplace writes a link: the link stays, the file it names takes the
// line, and its lock and temporaries are beside that file.  A link to
// nothing is refused, and the run leaves nothing.
TEST(DbInstall, AServicesLinkIsWrittenThroughToItsFile) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(mkdir((dir.path + "/etc").c_str(), 0755), 0);
    std::string real = dir.path + "/etc/services", link = dir.path + "/services";
    std::ofstream(real) << "other\t7100/tcp\n";
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink("etc/services", link.c_str()), 0);
    ASSERT_EQ(runProgram({installScript("mkfamily"), "-home", dir.path + "/fam", "-services", link, "-nodefaults", "fam"}),
              0);
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(readFile(real), "other\t7100/tcp\nfam\t\t7101/tcp\t\t# tavo family\n");
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(listing(dir.path + "/etc"), (std::vector<std::string>{".services.lock", "services"}));

    ASSERT_EQ(runProgram({installScript("rmfamily"), "-services", link, "fam"}), 0);
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(readFile(real), "other\t7100/tcp\n");

    std::string dangling = dir.path + "/dangling";
    ASSERT_EQ(symlink("etc/missing", dangling.c_str()), 0);
    EXPECT_EQ(runProgram({installScript("mkfamily"), "-home", dir.path + "/two", "-services", dangling, "-nodefaults",
                          "two"}),
              1);
    EXPECT_FALSE(exists(dir.path + "/etc/missing"));
    EXPECT_FALSE(exists(dir.path + "/two"));
}

// A temporary beside the services file of a writer that is alive (it holds
// the temporary's lock) stays, also when that writer is another user's
// process; one that no writer holds is removed.
TEST(DbInstall, ATemporaryOfAnotherUsersLiveWriterStays) {
    if (getuid() != 0) TEST_CANNOT_RUN("running as another account needs root");
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string etc = dir.path + "/etc", services = etc + "/services";
    ASSERT_EQ(mkdir(etc.c_str(), 0755), 0);
    ASSERT_EQ(chown(etc.c_str(), 65534, 65534), 0);
    std::ofstream(services) << "other\t7100/tcp\n";
    ASSERT_EQ(chown(services.c_str(), 65534, 65534), 0);
    std::string live = etc + "/.services.Live01.tmp";  // root's: this test holds its lock
    std::string dead = etc + "/.services.Dead01.tmp";
    std::ofstream(live) << "part";
    std::ofstream(dead) << "part";
    int holding = open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holding, LOCK_EX), 0);
    struct Release {
        int fd;
        ~Release() { close(fd); }
    } release{holding};
    // The scripts where the account reaches them (the build may be closed
    // to it).
    std::string bin = dir.path + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    for (const char *name : {"rmfamily", "accounts.sh"}) {
        std::filesystem::copy_file(installScript(name), bin + "/" + name);
        ASSERT_EQ(chmod((bin + "/" + name).c_str(), 0755), 0);
    }
    std::string script = bin + "/rmfamily";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(99);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1), dup2(null, 2);
        execl(script.c_str(), script.c_str(), "-services", services.c_str(), "fam", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 99) << "cannot become uid 65534";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(exists(live)) << "the temporary of a live writer was removed";
    EXPECT_FALSE(exists(dead));
    EXPECT_EQ(readFile(services), "other\t7100/tcp\n");
}

TEST(DbInstall, ServicesEntriesTakeAFreePortOnce) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string services = dir.path + "/services";
    std::ofstream(services) << "# comment 7101/tcp\nother\t7100/tcp\nfam\t7200/tcp\n";
    std::string mkfamily = installScript("mkfamily");
    ASSERT_EQ(runProgram({mkfamily, "-home", dir.path + "/one", "-services", services, "one"}), 0);
    ASSERT_EQ(runProgram({mkfamily, "-home", dir.path + "/fam", "-services", services, "-nodefaults", "fam"}), 0);
    std::string text = readFile(services);
    EXPECT_NE(text.find("one\t\t7101/tcp"), std::string::npos) << text;
    EXPECT_EQ(text.find("fam\t\t"), std::string::npos) << text;  // its entry was there already
    ASSERT_EQ(runProgram({installScript("rmfamily"), "-home", dir.path + "/one", "-services", services, "one"}), 0);
    EXPECT_EQ(readFile(services).find("one"), std::string::npos);

    setenv("ORACLE_PASS", "x", 1);
    dbForgetPassword();
    ASSERT_EQ(dbInitAt((dir.path + "/fam").c_str(), "fam"), 0);
    static DbStatement config = {"SELECT COUNT(*) FROM CONFIG"};
    EXPECT_EQ(dbCount(config, {}), 0);  // no defaults for a family that a restore fills
    static DbStatement users = {"SELECT COUNT(*) FROM USERS"};
    EXPECT_EQ(dbCount(users, {}), 2);
    dbExit();
}

// The other tests of this file run again with a /tmp of their own (a private
// mount namespace in which an empty directory is bound over /tmp); when they
// end it must be empty again.  A build that lies below /tmp (a checkout in
// /tmp) is bound back at its own path inside, so that the tests find their
// programs; that path is not counted as left behind.
TEST(DbInstall, TheTestsLeaveNothingInTmp) {
    if (getuid() != 0) TEST_CANNOT_RUN("a private /tmp needs root");
    char dir[] = "/tmp/tavotmpXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chmod(dir, 01777), 0);
    std::string build = std::filesystem::path(TAVO_INSTALL_DIR).parent_path().string();
    std::string kept;  // the first name below /tmp of a build inside it
    if (build.rfind("/tmp/", 0) == 0) kept = build.substr(5, build.find('/', 5) - 5);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0) _exit(90);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(90);
        // Opened in the new namespace, before /tmp is covered.
        int buildFd = open(build.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (buildFd < 0) _exit(92);
        if (mount(dir, "/tmp", nullptr, MS_BIND, nullptr) != 0) _exit(90);
        if (!kept.empty()) {
            std::error_code failed;
            std::filesystem::create_directories(build, failed);
            std::string from = "/proc/self/fd/" + std::to_string(buildFd);
            if (failed || mount(from.c_str(), build.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(93);
        }
        execl("/proc/self/exe", "test_db", "--gtest_filter=DbInstall.*:-DbInstall.TheTestsLeaveNothingInTmp",
              static_cast<char *>(nullptr));
        _exit(91);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<std::string> left;
    for (const std::string &name : listing(dir)) {
        if (name.find('/') == std::string::npos && name != kept) left.push_back(name);
    }
    // The build's path was bound only inside the child's namespace, which
    // ended with it: what is left of that path here is empty directories.
    if (!kept.empty()) {
        std::string path = build.substr(5);
        for (std::string d = path; !d.empty(); d = d.substr(0, d.rfind('/') == std::string::npos ? 0 : d.rfind('/')))
            rmdir((std::string(dir) + "/" + d).c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 90) TEST_CANNOT_RUN("no private mount namespace");
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(left, std::vector<std::string>{});
}
