// The Defect and Feature commands run from a shell against a running tavod
// for a real family account in the test sandbox: open, comment, assign,
// modify and view in every form, as the user sees them (standard output,
// standard error, exit status), and the server's refusals that reach the
// user.  The test's own account (root) is the family's superuser with a
// host list entry at localhost, the name of the loopback address that the
// commands connect from.
#include <string>
#include <vector>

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

// The fixture's tavod runs in the C locale, the restarted ones in locales
// that are not installed (for the character class or another category) or
// in C.UTF-8: its texts are UTF-8 all the same, in every transaction that
// takes remarks.
TEST_F(ItemShell, TextsAreUtf8WhateverLocaleTheServerRunsIn) {
    const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
    const std::vector<std::vector<std::string>> servers = {
        {},
        {"LC_ALL", "LANG=xx_XX.UTF-8"},
        {"LC_ALL=xx_XX.UTF-8"},
        {"LC_ALL", "LANG=C.UTF-8", "LC_TIME=xx_XX.UTF-8"},
        {"LC_ALL", "LANG=C", "LC_CTYPE=C.UTF-8", "LC_MESSAGES=xx_XX"},
    };
    int n = 0;
    for (const std::vector<std::string> &env : servers) {
        std::string seen;
        for (const std::string &e : env) seen += e + " ";
        SCOPED_TRACE("tavod started with " + seen);
        if (!env.empty()) {
            ASSERT_EQ(tavodStop(family), 0);
            TavodOptions options;
            options.env = env;
            TavodStart run;
            ASSERT_EQ(tavodStart(family, {family.name, "1"}, &run, options), 0);
            ASSERT_EQ(run.status, 0) << run.err;
            ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        }
        std::string c = "c" + std::to_string(++n), f = "f" + std::to_string(n);
        for (const std::string &line : {"Defect -open -component root -name " + c + " -remarks 'caf\xc3\xa9 au lait'",
                                        "Defect -note " + c + " -remarks 'caf\xc3\xa9'",
                                        "Defect -modify " + c + " -severity 1 -remarks 'caf\xc3\xa9'",
                                        "Defect -assign " + c + " -owner root -remarks 'caf\xc3\xa9'",
                                        "Feature -open -component root -name " + f + " -remarks 'caf\xc3\xa9'"}) {
            Shell r = sh(line, utf8);
            EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
        }
        Shell v = sh("Report -raw -view defectview -where \"name = '" + c + "'\"", utf8);
        EXPECT_TRUE(has(v.out, "|caf\xc3\xa9 au lait|")) << v.out;
    }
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
    std::string badName = msgGet(1851, "|b");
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

// Expects the line to succeed with exactly expected on standard output.
#define EXPECT_RUNS(line, expected)                          \
    do {                                                     \
        Shell r_ = sh(line);                                 \
        EXPECT_EQ(r_.status, 0) << (line) << "\n" << r_.err; \
        EXPECT_EQ(r_.err, "") << (line);                     \
        EXPECT_EQ(r_.out, expected) << (line);               \
    } while (0)

// Expects the line to fail on one item with exactly expected on standard
// error.
#define EXPECT_REFUSED(line, expected)             \
    do {                                           \
        Shell r_ = sh(line);                       \
        EXPECT_EQ(r_.status, 1) << (line);         \
        EXPECT_EQ(r_.err, expected) << (line);     \
        EXPECT_EQ(r_.out, "") << (line);           \
    } while (0)

// With every subprocess of the component on, a defect goes through design,
// size (a sizing record accepted with Size), review, accept, verify and a
// verification marked with Verify, and closes.
TEST_F(ItemShell, ADefectGoesFromOpenToClosedWithEverySubprocessOn) {
    EXPECT_RUNS("Component -create dsr -parent root -process full", "");
    EXPECT_RUNS("Release -create r1 -component root -process none", "");
    EXPECT_RUNS("Defect -open -component dsr -remarks 'it fails' -name d1", "");
    EXPECT_REFUSED("Defect -size d1", msgGet(1205, "d1", "open"));
    EXPECT_RUNS("Defect -design d1 -remarks 'the design' -verbose", msgGet(1193, "d1"));
    EXPECT_RUNS("Defect -size d1 -verbose", msgGet(1194, "d1"));
    EXPECT_RUNS("Size -create -feature d1 -component root -release r1 -verbose", msgGet(233));
    EXPECT_REFUSED("Size -create -feature d1 -component root -release r1", msgGet(237, "d1", "root", "r1"));
    EXPECT_REFUSED("Defect -review d1", msgGet(1213, "d1"));
    EXPECT_RUNS("Size -accept -feature d1 -component root -release r1 -sizing \"it's two days\"", "");
    EXPECT_RUNS("Defect -review d1 -verbose", msgGet(1195, "d1"));
    EXPECT_RUNS("Defect -accept d1 -answer doc -verbose", msgGet(67, "d1", "working"));
    EXPECT_RUNS("Defect -verify d1", "");
    EXPECT_TRUE(has(sh("Defect -view d1").out, "state         verify")) << sh("Defect -view d1").out;
    EXPECT_REFUSED("Verify -accept -defect d1 -tester nobody", msgGet(154, "nobody"));
    EXPECT_RUNS("Verify -accept -defect d1", "");
    EXPECT_TRUE(has(sh("Defect -view d1").out, "state         closed")) << sh("Defect -view d1").out;
    EXPECT_REFUSED("Verify -accept -defect d1", msgGet(490, "defect", "d1"));
}

// With every subprocess off, accept and verify close a defect at once; the
// DSR steps are refused; return, reopen and cancel take their turns, and a
// feature closes the same way.
TEST_F(ItemShell, ADefectGoesFromOpenToClosedWithEverySubprocessOff) {
    EXPECT_RUNS("Component -create plain -parent root -process none", "");
    EXPECT_RUNS("Defect -open -component plain -remarks x -name d1", "");
    EXPECT_REFUSED("Defect -design d1 -remarks y", msgGet(1273));
    EXPECT_REFUSED("Defect -accept d1 -answer nothing", msgGet(352, "nothing", "answerAccept"));
    EXPECT_RUNS("Defect -accept d1 -answer prog", "");
    EXPECT_REFUSED("Defect -accept d1 -answer prog", msgGet(61, "d1", "working"));
    EXPECT_RUNS("Defect -verify d1 -remarks done", "");
    EXPECT_TRUE(has(sh("Defect -view d1").out, "state         closed"));

    EXPECT_RUNS("Defect -open -component plain -remarks x -name d2", "");
    EXPECT_RUNS("Defect -open -component plain -remarks x -name d3", "");
    EXPECT_REFUSED("Defect -return d2 -duplicate d1", msgGet(559, "d2", "defect", "d1", "defect", "d1", "closed"));
    EXPECT_REFUSED("Defect -return d2 -duplicate d2", msgGet(560));
    EXPECT_RUNS("Defect -return d2 -duplicate d3 -remarks same", "");
    EXPECT_RUNS("Defect -open -component plain -remarks x -name d4", "");
    EXPECT_REFUSED("Defect -return d3 -duplicate d4", msgGet(955, "d3", "defect", "d4", "d3"));
    EXPECT_RUNS("Defect -reopen d2 -verbose", msgGet(67, "d2", "open"));
    EXPECT_RUNS("Defect -cancel d2 -remarks gone", "");
    EXPECT_TRUE(has(sh("Defect -view d2").out, "state         canceled"));

    EXPECT_RUNS("Feature -open -component plain -remarks x -name f1", "");
    EXPECT_REFUSED("Feature -accept f1 -answer doc", msgGet(118, "-answer"));
    EXPECT_RUNS("Feature -accept f1", "");
    EXPECT_RUNS("Feature -verify f1", "");
    EXPECT_TRUE(has(sh("Feature -view f1").out, "closed"));
}

// The report views of defects, features, their duplicates, notes, sizing
// and verification records, in the forms the report table names.
TEST_F(ItemShell, TheReportViewsOfTheWorkflowRecords) {
    EXPECT_RUNS("Component -create dsr -parent root -process full", "");
    EXPECT_RUNS("Release -create r1 -component root -process none", "");
    EXPECT_RUNS("Defect -open -component dsr -remarks 'it fails' -name d1", "");
    EXPECT_RUNS("Defect -open -component dsr -remarks 'it fails too' -name d2", "");
    EXPECT_RUNS("Feature -open -component dsr -remarks 'a wish' -name f1", "");
    EXPECT_RUNS("Defect -return d2 -duplicate d1", "");
    EXPECT_RUNS("Defect -design d1 -remarks 'the design'", "");
    EXPECT_RUNS("Defect -size d1", "");
    EXPECT_RUNS("Size -create -feature d1 -component root -release r1", "");
    EXPECT_RUNS("Size -accept -feature d1 -component root -release r1 -sizing \"it's two days\"", "");
    // The dates vary; each case names a part of the output that does not.
    struct {
        const char *line, *part;
    } cases[] = {
        {"Report -view sizeView -raw", "d1||root|r1|it's two days|"},
        {"Report -view sizeView -raw", "|accept||root||"},
        {"Report -view sizeView -table", "d    d1              root            r1              it's two days       "},
        {"Report -view sizeView", "\ncompName           root\nreleaseName        r1\nsizing             it's two days\n"},
        {"Report -view sizeView", "\n\n1 records selected\n"},
        {"Report -view verifyView -raw", "d1|notReady|"},
        {"Report -view verifyView -raw", "|root||duplicate||it fails|"},
        {"Report -view verifyView -table", "d    d1              dsr             notReady  "},
        {"Report -view verifyView", "\nprefix             d\nname               d1\ncompName           dsr\n"},
        {"Report -view defectView -raw", "d|d2|dsr||root|returned|duplicate|3|it fails too|0|||d1|"},
        {"Report -view defectView", "name          d2\nreference     \nabstract      it fails too\nduplicate     d1\n"},
        {"Report -view defectView -table", "d    d2              dsr             returned root     root     3 "},
        {"Report -view featureView -raw", "f|f1|dsr|root||open|a wish|0|"},
        {"Report -view noteView -raw", "d1||design|"},
        {"Report -view defectDownView -raw", "d|d2|dsr||root|returned|duplicate|"},
        {"Report -view featureDownView -raw", "f|f1|dsr|root||open|a wish|"},
        {"Report -view defectView -long -where \"name='d1'\"", "sizing:\n"},
    };
    for (const auto &c : cases) {
        Shell r = sh(c.line);
        EXPECT_EQ(r.status, 0) << c.line << "\n" << r.err;
        EXPECT_TRUE(has(r.out, c.part)) << c.line << "\n" << r.out;
    }
}

// Size makes a record for a named owner, hands it on and deletes it; the
// wrong command lines of Size and Verify are refused before anything is
// sent.
TEST_F(ItemShell, SizeRecordsForAnOwnerAndTheCommandLineRules) {
    EXPECT_RUNS("User -create alice -address alice@example.com", "");
    EXPECT_RUNS("Host -create root@localhost -login alice", "");
    EXPECT_RUNS("Component -create dsr -parent root -process full", "");
    EXPECT_RUNS("Release -create r1 -component root -process none", "");
    EXPECT_RUNS("Defect -open -component dsr -remarks x -name d1", "");
    EXPECT_RUNS("Defect -design d1 -remarks y", "");
    EXPECT_RUNS("Defect -size d1", "");
    EXPECT_RUNS("Size -create -feature d1 -component root -release r1 -owner alice -verbose", msgGet(233));
    EXPECT_TRUE(has(sh("Report -view sizeView -raw").out, "|ready||alice|"));
    EXPECT_REFUSED("Size -accept -feature d1 -component root -release r1 -sizing x -become nobody",
                   msgGet(154, "nobody"));
    EXPECT_RUNS("Size -assign -feature d1 -component root -release r1 -to root", "");
    EXPECT_TRUE(has(sh("Report -view sizeView -raw").out, "|ready||root|"));
    EXPECT_RUNS("Size -delete -feature d1 -component root -release r1 -verbose", msgGet(234));
    EXPECT_EQ(sh("Report -view sizeView -raw").out, "");
    EXPECT_REFUSED("Size -delete -feature d1 -component root -release r1", msgGet(236, "d1", "root", "r1"));
    Shell r = sh("Size -assign -feature d1 -component root -release r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(117, "-owner"));
    r = sh("Verify -assign -defect d1");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, msgGet(117, "-to"))) << r.err;
}

}  // namespace

// True when text is whole UTF-8 (no character cut in two).
bool wholeUtf8(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; k++)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Names and abstracts of two- and three-byte characters, longer than their
// columns in the views: every form cuts them between characters and pads
// its columns by characters, so that no line holds half a character and the
// table's columns line up with the ASCII rows around them.
TEST_F(ItemShell, ViewsCutMultibyteTextsBetweenCharacters) {
    const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
    struct Case {
        std::string letter;  // one character of the case's width in bytes
    };
    int n = 0;
    for (const Case &c : {Case{"\xc3\xa9"}, Case{"\xe2\x82\xac"}}) {
        SCOPED_TRACE(std::to_string(c.letter.size()) + "-byte characters");
        std::string comp, abstract;
        while (comp.size() + c.letter.size() <= 31) comp += c.letter;
        while (abstract.size() + c.letter.size() <= 62) abstract += c.letter;
        std::string name = "m" + std::to_string(++n);
        Shell r = sh("Component -create '" + comp + "' -parent root -process none", utf8);
        ASSERT_EQ(r.status, 0) << r.err;
        r = sh("Defect -open -component '" + comp + "' -name " + name + " -abstract '" + abstract + "' -remarks x",
               utf8);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string &line : {"Defect -view " + name, "Defect -view " + name + " -long",
                                        "Report -table -view defectView -where \"name = '" + name + "'\"",
                                        "Report -view defectView -where \"name = '" + name + "'\""}) {
            SCOPED_TRACE(line);
            r = sh(line, utf8);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(wholeUtf8(r.out)) << r.out;
        }
        // The table's rows: the header's dashes and the row have the same
        // number of characters up to the row's last column.
        r = sh("Report -table -view defectView -where \"name = '" + name + "'\"", utf8);
        std::vector<std::string> lines;
        for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(r.out.substr(at, nl - at));
        size_t dashes = lines.size();
        for (size_t i = 0; i < lines.size(); i++)
            if (!lines[i].empty() && lines[i].find_first_not_of("- ") == std::string::npos) dashes = i;
        ASSERT_LT(dashes + 1, lines.size()) << r.out;
        const std::string &rule = lines[dashes], &row = lines[dashes + 1];
        for (size_t at = 0; (at = rule.find(' ', at)) != std::string::npos; at = rule.find('-', at)) {
            // Between two columns the row holds a blank at the same character.
            size_t chars = 0, i = 0;
            for (; i < row.size() && chars < at; i++) chars += (static_cast<unsigned char>(row[i]) & 0xc0) != 0x80;
            while (i < row.size() && (static_cast<unsigned char>(row[i]) & 0xc0) == 0x80) i++;
            if (i < row.size()) {
                EXPECT_EQ(row[i], ' ') << "column break at " << at << "\n" << rule << "\n" << row;
            }
            if (at >= rule.size()) break;
        }
    }
}
