// The Release command run from a shell against a running tavod for a real
// family account in the test sandbox: create under the root component,
// view, modify, delete and re-create with the process configuration, as the
// user sees them (standard output, standard error, exit status), and the
// refusals of the server that reach the user.  The test's own account
// (root) is the family's superuser with a host list entry at localhost,
// the name of the loopback address that the command connects from.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "family.h"
#include "msg.h"
#include "needs.h"
#include "sandbox.h"

namespace {

// What a command line did.
struct Shell {
    int status = -1;
    std::string out, err;
};

// Reads fd to its end.
std::string drain(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    return text;
}

class ReleaseShell : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        SandboxFiles files;
        files.hosts = "127.0.0.1 localhost\n";
        if (sandboxEnter(&why, files) != 0) TEST_CANNOT_RUN(why);
        FamilyOptions options;
        options.mkfamilyArgs = {"-host", "localhost", "-superuser", "root"};
        ASSERT_EQ(familyMake(&family, &why, options), 0) << why;
        TavodStart run;
        ASSERT_EQ(tavodStart(family, {family.name, "1"}, &run), 0);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        address = family.name + "@127.0.0.1@" + std::to_string(family.port);
    }
    void TearDown() override { familyRemove(&family); }

    // Runs the command line through /bin/sh -c with TAVO_FAMILY set to the
    // family's address (the test's own constant texts only).
    Shell sh(const std::string &command, const std::vector<std::string> &env = {}) {
        int out[2], err[2];
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        std::string path = std::string("PATH=") + RELEASE_DIR + ":/usr/bin:/bin";
        std::string family = "TAVO_FAMILY=" + address;
        std::vector<const char *> envp = {path.c_str(), family.c_str()};
        for (const std::string &e : env) envp.push_back(e.c_str());
        envp.push_back(nullptr);
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
            execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr), envp.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        Shell r;
        r.err = drain(err[0]);
        r.out = drain(out[0]);
        close(out[0]);
        close(err[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    TestFamily family;
    std::string address;
};

TEST_F(ReleaseShell, CreateViewModifyDeleteAndRecreateAReleaseOfTheRootComponent) {
    Shell r = sh("Release -create r1 -component root -process track -description 'the first' -verbose");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, msgGet(465, "r1"));

    r = sh("Release -view r1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out.rfind("\nreleaseName      r1\ncompName         root\nrelProcess       track\ntrack            yes\n", 0),
        0u)
        << r.out;
    EXPECT_NE(r.out.find("description      the first\n"), std::string::npos) << r.out;
    r = sh("Release -view r1 -processInfo");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Release Process Configuration\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("     track                yes\n     approval             no\n"), std::string::npos);

    r = sh("Release -modify r1 -description 'changed' -verbose");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, msgGet(467, "r1"));
    EXPECT_NE(sh("Release -view r1").out.find("description      changed\n"), std::string::npos);
    r = sh("Release -modify r1 -process full -verbose");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(1230, "r1"));
    r = sh("Release -modify r1 -process full -approver root -environment linux -tester root -verbose");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(sh("Release -view r1").out.find("test             yes\n"), std::string::npos);

    r = sh("Release -delete r1 -verbose");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, msgGet(466, "r1"));
    r = sh("Release -delete r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("0010-388 Release r1 is not active.  It was deleted on ", 0), 0u) << r.err;
    r = sh("Release -create r1 -component root -process none");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(526, "r1"));
    // Deleting emptied the approver and environment lists that the full
    // process needs.
    r = sh("Release -recreate r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(1230, "r1"));
    r = sh("Release -recreate r1 -approver root");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(1231, "r1"));
    r = sh("Release -recreate r1 -approver root -environment linux -tester root -verbose");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, msgGet(468, "r1"));
    EXPECT_NE(sh("Release -view r1").out.find("dropDate         \n"), std::string::npos);
}

TEST_F(ReleaseShell, RefusalsReachStandardErrorAndCountInTheExitStatus) {
    // A name no directory may have is refused by the command itself; the
    // next name goes on.  Each failure counts.
    Shell r = sh("Release -create 'a/b' r2 -component root -process track -verbose");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("0010-153 "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, msgGet(465, "r2"));
    r = sh("Release -create r3 r4 -process track", {"TAVO_COMPONENT=nowhere"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string(msgGet(53, "nowhere")) + msgGet(53, "nowhere"));
    r = sh("Release -create r3 -process track", {"TAVO_COMPONENT=root"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A user the family does not know cannot start a session.
    r = sh("Release -view r2 -become nobody");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(154, "nobody"));
    EXPECT_EQ(r.out, "");
}

}  // namespace
