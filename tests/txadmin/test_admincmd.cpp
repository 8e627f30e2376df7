// The Access, Component, Host and User commands run from a shell against a
// running tavod: the family's superuser makes users with host lists, a
// component tree three levels deep where one component has two parents,
// and access grants and restrictions; then one of the users does what the
// grants allow and is refused the rest.  Wrong command lines are refused by
// the commands themselves before anything reaches the server.
#include <initializer_list>
#include <string>

#include "msg.h"
#include "shellfixture.h"

namespace {

using AdminShell = ShellFixture;

// Joins message texts.  msgGet's buffer is overwritten by its next call;
// the elements of a braced list are copied in order, each before the next
// call.
std::string cat(std::initializer_list<std::string> texts) {
    std::string all;
    for (const std::string &t : texts) all += t;
    return all;
}

// Expects the line to succeed with exactly out on standard output.
#define EXPECT_RUNS(line, expected)                         \
    do {                                                    \
        Shell r_ = sh(line);                                \
        EXPECT_EQ(r_.status, 0) << (line) << "\n" << r_.err; \
        EXPECT_EQ(r_.err, "") << (line);                    \
        EXPECT_EQ(r_.out, expected) << (line);              \
    } while (0)

TEST_F(AdminShell, TheSuperuserMakesUsersHostListsATreeAndAccess) {
    // Users, one of them in the graphical client's create form.
    EXPECT_RUNS("User -create alice -address alice@Example.COM -name 'Alice A' -area dev", "");
    EXPECT_RUNS("User -create  -login bob -address bob@example.com +super", "");
    Shell r = sh("User -view alice bob");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\nlogin         alice\nname          Alice A\narea          dev\n"
                          "address       alice@example.com\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("\nlogin         bob\nname          \narea          \naddress       bob@example.com\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("superUser     yes\n"), std::string::npos);
    EXPECT_RUNS("User -modify bob -super -name 'B. B.'", "");
    EXPECT_NE(sh("User -view bob").out.find("name          B. B.\n"), std::string::npos);
    EXPECT_NE(sh("User -view bob").out.find("superUser     no\n"), std::string::npos);

    // Host lists.
    EXPECT_RUNS("Host -create root@localhost -login alice -verbose",
                msgGet(103, "root@localhost"));
    EXPECT_RUNS("Host -create bob@LOCALHOST -login bob", "");
    r = sh("User -long -view alice");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("hosts: none."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("localhost"), std::string::npos) << r.out;
    r = sh("Host -create root@localhost -login alice");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("0010-"), std::string::npos) << r.err;
    EXPECT_RUNS("Host -delete bob@localhost -login bob -verbose", msgGet(104, "bob@localhost"));

    // root - net - tcp - ip, and tcp under ui as well.
    EXPECT_RUNS("Component  -create net ui -parent root -process none -verbose",
                cat({msgGet(54, "net"), msgGet(54, "ui")}));
    EXPECT_RUNS("Component -create tcp -parent net -process dsr -description 'the stack'", "");
    EXPECT_RUNS("Component -create ip -parent tcp -process none -owner bob", "");
    EXPECT_RUNS("Component -link tcp -parent ui -verbose", msgGet(385, "tcp", "ui"));
    r = sh("Component -long -view tcp");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("description      the stack\n\nchildren:\n    ip\n\nparent:\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    net\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    ui\n"), std::string::npos) << r.out;
    r = sh("Component -processInfo -view tcp");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Process:       dsr\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("     dsrDefect                 yes\n"), std::string::npos) << r.out;
    EXPECT_NE(sh("Component -view ip").out.find("userLogin        bob\n"), std::string::npos);
    EXPECT_RUNS("Component -unlink tcp -parent ui -verbose", msgGet(386, "tcp", "ui"));
    EXPECT_RUNS("Component -link tcp -parent ui", "");
    EXPECT_RUNS("Component -modify ip -name ipv4 -verbose", msgGet(56, "ip"));
    EXPECT_RUNS("Component -delete ipv4 -verbose", msgGet(55, "ipv4"));
    EXPECT_RUNS("Component -recreate ipv4 -parent tcp -verbose", msgGet(57, "ipv4"));

    // Access: a grant, a restriction of what tcp inherits, a removal.
    EXPECT_RUNS("Access -create  -component net -login alice bob -authority all -verbose",
                cat({msgGet(8, "alice"), msgGet(8, "bob")}));
    EXPECT_RUNS("Access -restrict -component tcp -authority all -inherited", "");
    EXPECT_RUNS("Access -delete -component net -login bob -authority all -verbose", msgGet(9));
    r = sh("Access -delete -component net -login bob -authority all");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(6, "all", "bob", "net"));
}

TEST_F(AdminShell, AUserDoesWhatItsGrantsAllowAndIsRefusedTheRest) {
    EXPECT_RUNS("User -create alice -address alice@example.com", "");
    EXPECT_RUNS("Host -create root@localhost -login alice", "");
    EXPECT_RUNS("Component -create net ui -parent root -process none", "");
    EXPECT_RUNS("Component -create tcp -parent net -process none", "");
    EXPECT_RUNS("Component -create ip -parent tcp -process none", "");
    EXPECT_RUNS("Access -create -component net -login alice -authority all", "");
    const std::string as = " -become alice";

    // The grant on net reaches tcp and ip below it.
    EXPECT_RUNS("Component -create eth -parent ip -process none" + as, "");
    EXPECT_RUNS("Component -modify tcp -description 'by alice'" + as, "");
    EXPECT_RUNS("Access -create -component net -login alice -authority viewer" + as, "");

    // Not on ui, and not on what tcp no longer inherits once restricted.
    Shell r = sh("Component -create gui -parent ui -process none" + as);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(51, "CompCreate", "ui"));
    EXPECT_RUNS("Access -restrict -component tcp -authority all -inherited", "");
    r = sh("Component -create udp -parent tcp -process none" + as);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(51, "CompCreate", "tcp"));
    // Only a superuser makes users; nobody gives what it lacks.
    r = sh("User -create carol -address carol@example.com" + as);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(150));
    // The refusals changed nothing.
    for (const char *name : {"gui", "udp"}) {
        r = sh(std::string("Component -view ") + name);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, msgGet(53, name));
    }
    EXPECT_EQ(sh("User -view carol").err, msgGet(154, "carol"));
    EXPECT_NE(sh("Component -view tcp").out.find("description      by alice\n"), std::string::npos);
}

TEST_F(AdminShell, WrongCommandLinesAreRefusedBeforeAnythingIsSent) {
    // No server listens at this address: a command that connected would
    // say so instead of the expected refusal.
    address = "nobody@127.0.0.1@1";
    std::string tooLong(70, 'c');
    struct Case {
        std::string line;
        std::string err;
    } cases[] = {
        {"Access -create -component net -authority all", msgGet(117, "-login")},
        {"Access -create -component net -login a -authority all -inherited", msgGet(118, "-inherited")},
        {"Access -view", msgGet(117, "-component")},
        {"Access -create -delete -component net -login a -authority all", msgGet(119)},
        {"Component -create a -parent root", msgGet(117, "-process")},
        {"Component -modify net", msgGet(219)},
        {"Component -view net -long -processInfo", msgGet(118, "-processInfo")},
        {"Component -p root -create a", msgGet(116, "-p")},
        {"Component -create a -frob 1", msgGet(115, "-frob")},
        {"Component -create " + tooLong + " -parent root -process none",
         cat({msgGet(216, 70, 63), msgGet(214, tooLong.c_str())})},
        {"Host -create", msgGet(202)},
        {"User -view a -raw", msgGet(118, "-raw")},
        {"User -view a -colour red", msgGet(115, "-colour")},
        {"User -modify a", msgGet(161)},
        {"User -create a -address x -superuser maybe", msgGet(214, "maybe")},
        {"User -create a -address x +super -super", msgGet(118, "-superuser")},
        {"User -create a -address x -colour 'light red'", msgGet(214, "light red")},
        {"User -create a -address x -colour", msgGet(201)},
    };
    for (const Case &c : cases) {
        Shell r = sh(c.line);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, c.err) << c.line;
        EXPECT_EQ(r.out, "") << c.line;
    }
}

}  // namespace
