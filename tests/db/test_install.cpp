// test_install.cpp - the family-creation script: accounts, the home layout,
// the database and its seed rows, the services entry, and refusals that
// leave nothing behind.  Account tests need root (CI runs as root).
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "dbtest.h"
#include "needs.h"
#include "testerror.h"

static std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

static bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

TEST(DbInstall, AFamilyAccountIsMadeServedAndRemoved) {
    if (getuid() != 0) TEST_CANNOT_RUN("making accounts needs root");
    char dir[] = "/tmp/tavoinstXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chmod(dir, 0755), 0);  // the family reaches its home through it
    std::string name = "tavot" + std::to_string(getpid());
    std::string home = std::string(dir) + "/" + name, services = std::string(dir) + "/services";
    ASSERT_EQ(runProgram({installScript("mkfamily"), "-account", "-home", home, "-services", services, "-port", "7345",
                          "-host", "host.example", name}),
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

    ASSERT_EQ(runProgram({installScript("rmfamily"), "-account", "-services", services, name}), 0);
    EXPECT_EQ(getpwnam(name.c_str()), nullptr);
    EXPECT_FALSE(exists(home));
    EXPECT_EQ(readFile(services).find(name), std::string::npos);
    rmdir(dir);
}

TEST(DbInstall, BadRequestsAreRefusedAndLeaveNothing) {
    ScratchFamily f;
    ASSERT_EQ(makeScratchFamily(&f, "good"), 0);
    std::string mkfamily = installScript("mkfamily");
    EXPECT_EQ(runProgram({mkfamily, "-home", f.dir + "/bad", "-services", f.services, "Bad Name"}), 1);
    EXPECT_EQ(runProgram({mkfamily, "-home", f.dir + "/bad", "-services", f.services, "-port", "99999", "bad"}), 1);
    EXPECT_EQ(runProgram({mkfamily, "-home", f.dir + "/bad", "-services", f.services, "-superuser", "o'hara", "bad"}), 1);
    EXPECT_FALSE(exists(f.dir + "/bad/db/bad.db"));
    EXPECT_EQ(runProgram({mkfamily, "-home", f.home, "-services", f.services, "good"}), 1);  // it has a database
    EXPECT_EQ(runProgram({mkfamily, "-bogus", "good"}), 2);
    EXPECT_EQ(runProgram({installScript("mkdb"), "-home", f.home, "good"}), 1);  // never over an existing one
    EXPECT_EQ(readFile(f.services), "good\t\t7100/tcp\t\t# tavo family\n");
    removeScratchFamily(f);
}

TEST(DbInstall, ServicesEntriesTakeAFreePortOnce) {
    ScratchFamily a;
    char dir[] = "/tmp/tavosvcXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string services = std::string(dir) + "/services";
    std::ofstream(services) << "# comment 7101/tcp\nother\t7100/tcp\nfam\t7200/tcp\n";
    std::string mkfamily = installScript("mkfamily");
    ASSERT_EQ(runProgram({mkfamily, "-home", std::string(dir) + "/one", "-services", services, "one"}), 0);
    ASSERT_EQ(runProgram({mkfamily, "-home", std::string(dir) + "/fam", "-services", services, "-nodefaults", "fam"}), 0);
    std::string text = readFile(services);
    EXPECT_NE(text.find("one\t\t7101/tcp"), std::string::npos) << text;
    EXPECT_EQ(text.find("fam\t\t"), std::string::npos) << text;  // its entry was there already
    ASSERT_EQ(runProgram({installScript("rmfamily"), "-home", std::string(dir) + "/one", "-services", services, "one"}), 0);
    EXPECT_EQ(readFile(services).find("one"), std::string::npos);

    setenv("ORACLE_PASS", "x", 1);
    dbForgetPassword();
    ASSERT_EQ(dbInitAt((std::string(dir) + "/fam").c_str(), "fam"), 0);
    static DbStatement config = {"SELECT COUNT(*) FROM CONFIG"};
    EXPECT_EQ(dbCount(config, {}), 0);  // no defaults for a family that a restore fills
    static DbStatement users = {"SELECT COUNT(*) FROM USERS"};
    EXPECT_EQ(dbCount(users, {}), 2);
    dbExit();
    a.dir = dir;
    removeScratchFamily(a);
}
