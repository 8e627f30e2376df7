// The Release command run from a shell against a running tavod for a real
// family account in the test sandbox: create under the root component,
// view, modify, delete and re-create with the process configuration, as the
// user sees them (standard output, standard error, exit status), and the
// refusals of the server that reach the user.  The test's own account
// (root) is the family's superuser with a host list entry at localhost,
// the name of the loopback address that the command connects from.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "msg.h"
#include "shellfixture.h"

namespace {

using ReleaseShell = ShellFixture;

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
    EXPECT_NE(r.err.find("0011-241 "), std::string::npos) << r.err;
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

// A change whose notification finds the queue's disk full is made all the
// same, and the user who made it is told beside its success that nobody
// is mailed.
TEST_F(ReleaseShell, AChangeWhoseNotificationCannotBeQueuedIsMadeAndTheUserIsWarned) {
    std::string queue = family.home + "/queue", keep = family.home + "/queue.keep";
    ASSERT_EQ(system(("cp -a '" + queue + "' '" + keep + "'").c_str()), 0);
    struct stat st{};
    ASSERT_EQ(stat(queue.c_str(), &st), 0);
    std::string options = "size=256k,mode=" + std::to_string(0) + "700,uid=" + std::to_string(st.st_uid) +
                          ",gid=" + std::to_string(st.st_gid);
    ASSERT_EQ(mount("tmpfs", queue.c_str(), "tmpfs", 0, options.c_str()), 0) << strerror(errno);
    ASSERT_EQ(system(("cp -a '" + keep + "/.' '" + queue + "/' && rm -rf '" + keep + "'").c_str()), 0);
    (void)!system(("dd if=/dev/zero of='" + queue + "/fill' bs=4k 2>/dev/null").c_str());

    Shell r = sh("User -create u3 -address u3@localhost");
    Shell full = sh("Release -create r9 -component root -process none");
    umount2(queue.c_str(), MNT_DETACH);
    for (const Shell &s : {r, full}) {
        EXPECT_EQ(s.status, 0) << s.err;
        EXPECT_NE((s.out + s.err).find(msgGet(1928)), std::string::npos) << s.out << s.err;
    }
    EXPECT_EQ(sh("User -view u3").status, 0);
    EXPECT_EQ(sh("Release -view r9").status, 0);
    // With room in the queue no warning is given.
    r = sh("User -create u4 -address u4@localhost");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ((r.out + r.err).find(msgGet(1928)), std::string::npos) << r.out << r.err;
}

}  // namespace
