// The Defect and Feature commands run from a shell against a running tavod
// for a real family account in the test sandbox: open, comment, assign,
// modify and view in every form, as the user sees them (standard output,
// standard error, exit status), and the server's refusals that reach the
// user.  The test's own account (root) is the family's superuser with a
// host list entry at localhost, the name of the loopback address that the
// commands connect from.
#include <string>

#include "msg.h"
#include "shellfixture.h"

namespace {

using ItemShell = ShellFixture;

// True when text holds part.
bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST_F(ItemShell, OpenCommentAssignModifyAndViewADefectInEveryForm) {
    Shell r = sh("printf 'The printer jams\\non every second page\\n' | "
                 "Defect -open -component root -remarks - -severity 2 -reference REF-1 -verbose");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, msgGet(59, "1"));
    r = sh("Defect -view 1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\nprefix        d\nname          1\nreference     REF-1\nabstract      The printer jams\n", 0),
              0u)
        << r.out;
    EXPECT_TRUE(has(r.out, "state         open                     \nseverity      2                        \nage           0\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "compName      root                        answer")) << r.out;

    r = sh("Defect -note 1 -remarks 'seen again'");
    EXPECT_EQ(r.status, 0) << r.err;
    r = sh("Defect -modify 1 -severity 1 -level null -abstract 'Printer jams' -remarks 'worse' -verbose");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, msgGet(68, "1"));
    r = sh("Defect -assign 1 -owner root -remarks 'mine'");
    EXPECT_EQ(r.status, 0) << r.err;

    r = sh("Defect -view 1 -long");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "abstract      Printer jams\n")) << r.out;
    EXPECT_TRUE(has(r.out, "tracks: none.\n\nverify: none.\n\nhistory:\n")) << r.out;
    EXPECT_TRUE(has(r.out, "duplicate defects: none.\n\nduplicate features: none.\n\nsizing: none.\n\nnotes:\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, " open            root (")) << r.out;
    EXPECT_TRUE(has(r.out, ", action: open>\nThe printer jams\non every second page\n\n")) << r.out;
    EXPECT_TRUE(has(r.out, ", action: note>\nseen again\n\n")) << r.out;
    EXPECT_TRUE(has(r.out, ", action: modify>\nworse\nOld Severity: 2\nNew Severity: 1\n\n")) << r.out;
    EXPECT_TRUE(has(r.out, ", action: assign>\nmine\nOld Owner: root\nNew Owner: root\n\n")) << r.out;

    r = sh("Defect -view 1 -processInfo");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Defect Process Configurations\n-----------------------------\nDefect:        1\n"
                          "Component:     root\n",
                          0),
              0u)
        << r.out;

    r = sh("Defect -raw -configInfo");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "Prefix:|Prefix|prefix|prefix|yes|")) << r.out;
}

TEST_F(ItemShell, OpenViewAndChangeAFeature) {
    Shell r = sh("Feature -open -component root -remarks 'a new report' -name f1 -verbose");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, msgGet(260, "f1"));
    r = sh("Feature -modify f1 -name f2 -reference R9");
    EXPECT_EQ(r.status, 0) << r.err;
    r = sh("Feature -note f2 -remarks 'more'");
    EXPECT_EQ(r.status, 0) << r.err;
    r = sh("Feature -view f2");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\nprefix        f\nname          f2\nreference     R9\nabstract      a new report\n", 0), 0u)
        << r.out;
    EXPECT_TRUE(has(r.out, "component     root\n")) << r.out;
    r = sh("Feature -view f2 -long");
    EXPECT_TRUE(has(r.out, "duplicate features: none.\n\nduplicate defects: none.\n")) << r.out;
    r = sh("Feature -view f2 -processInfo");
    EXPECT_EQ(r.out.rfind("Feature Process Configurations\n", 0), 0u) << r.out;
    // A feature is no defect, and the defect's own fields are not the
    // feature's.
    r = sh("Defect -view f2");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(60, "f2"));
    r = sh("Feature -modify f2 -severity 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "-severity")) << r.err;
}

TEST_F(ItemShell, RefusalsReachStandardErrorAndCountInTheExitStatus) {
    Shell r = sh("Defect -open -component root -remarks x -name d1");
    EXPECT_EQ(r.status, 0) << r.err;
    // The command refuses the name itself (msgGet's text is overwritten by
    // the next call, so it is copied first).
    std::string badName = msgGet(218, "|b");
    struct {
        const char *command;
        std::string err;
    } cases[] = {
        {"Defect -open -component root -remarks x -name d1", msgGet(1182, "d1")},
        {"Feature -open -component root -remarks x -name d1", msgGet(1183, "d1")},
        {"Defect -open -component nowhere -remarks x", msgGet(53, "nowhere")},
        {"Defect -open -component root -remarks x -release nowhere", msgGet(475, "nowhere")},
        {"Defect -open -component root -remarks x -name 'a|b'", badName + msgGet(214, "a|b")},
        {"Defect -view nothing", msgGet(60, "nothing")},
        {"Defect -note nothing -remarks x", msgGet(1560, "nothing")},
        {"Feature -view nothing", msgGet(261, "nothing")},
        {"Defect -modify d1 -name d1", msgGet(1182, "d1")},
        {"Defect -modify d1 -severity 9", msgGet(352, "9", "severity")},
    };
    for (const auto &c : cases) {
        r = sh(c.command);
        EXPECT_EQ(r.status, 1) << c.command;
        EXPECT_EQ(r.err, c.err) << c.command;
        EXPECT_EQ(r.out, "") << c.command;
    }
    // An abstract longer than its column is refused before anything is
    // written; the failures of two items count two.
    r = sh("Defect -open -component root -remarks x -abstract \"$(printf '%0127d' 0)\"");
    EXPECT_EQ(r.status, 0) << r.err;
    r = sh("Defect -note nothing other -remarks x");
    EXPECT_EQ(r.status, 2);
    std::string first = msgGet(1560, "nothing");
    EXPECT_EQ(r.err, first + msgGet(1560, "other"));
}

}  // namespace
