// The option framework in process: flag matching on the Release table, the
// action lists drawn from it, the name and text checks in a multibyte
// locale, list and text values from standard input, the environment's
// defaults and the exit-status rule.  The paths that end the process are run
// through the Release program (test_release.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "clienttest.h"
#include "cmd.h"
#include "etc.h"
#include "msg.h"
#include "releaseflags.h"
#include "testerror.h"

namespace {

using namespace releaseflags;
using Strings = std::vector<std::string>;

// An argument vector that lives as long as the object.
struct Argv {
    // The object owns the characters and ptrs points into them, so words must not change once ptrs
    // is filled. A copy of an Argv would still point into the strings of the one it was copied
    // from.
    Strings words;
    std::vector<char *> ptrs;
    // The pointers are taken from words, after the move, and not from w: a short string keeps its
    // characters inside the string object itself, so a pointer into w would not lead to the moved
    // text.
    explicit Argv(Strings w) : words(std::move(w)) {
        for (std::string &s : words) ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
    }
    // The closing null pointer is not counted: {"Release", "-del"} gives argc 2 and three
    // pointers.
    int argc() const { return static_cast<int>(words.size()); }
    char **argv() { return ptrs.data(); }
};

// Makes text the process's standard input.
void setStdin(const std::string &text, const ScratchDir &dir) {
    std::string path = dir.path() + "/stdin";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before freopen opens it for reading.
    std::ofstream(path) << text;
    // A failed ASSERT leaves only this helper, not the test that called it. Standard input stays
    // on this file until another call redirects it.
    ASSERT_NE(freopen(path.c_str(), "r", stdin), nullptr);
}

// The items of a list as strings.
Strings items(List *list) {
    Strings out;
    // Rewinding makes the result independent of how far the list was read before; afterwards the
    // list stands at its end.
    listRewind(list);
    while (!listEnd(list)) out.push_back(static_cast<const char *>(listGet(list)));
    return out;
}

class Framework : public ::testing::Test {
protected:
    void SetUp() override {
        // The error log outlives a test, so it is emptied here; otherwise checks of the whole log
        // would also see messages of an earlier test.
        clearErrors();
        // A C++ program starts in the "C" locale. The tests that count é or € as one character
        // need a UTF-8 one.
        ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    }
};

// An exact match wins over a longer flag with the same beginning: "-process" gives PROCESS
// although PROCESSINFO's flag starts with it too, while "-processI" fits only the latter.
TEST_F(Framework, FlagsMatchWholeOrByAUniqueBeginning) {
    struct Case {
        const char *arg;
        int flag;
    } cases[] = {
        {"-del", DELETE},      {"-defect", DEFECT},       {"-delete", DELETE},  {"-desc", DESCRIPTION},
        {"-process", PROCESS}, {"-processI", PROCESSINFO}, {"-verb", VERBOSE},  {"-to", TO},
        {"-crea", CREATE},      {"-crlf", CRLF},            {"-fa", FAMILY},     {"-fe", FEATURE},
    };
    for (const Case &c : cases) {
        Argv a({"Release", c.arg});
        // Each case starts the reader anew on its own two words, so cmdEnd must be 1 after the
        // single flag has been read.
        cmdNew(a.argc(), a.argv());
        EXPECT_EQ(cmdGetFlag(NUM_FLAGS, releaseFlags), c.flag) << c.arg;
        EXPECT_EQ(hadFlag(c.flag), 1);
        EXPECT_EQ(cmdEnd(), 1);
    }
    EXPECT_TRUE(loggedErrors().empty());
}

// ldstring goes by the flag read last. After the whole "-verbose" it adds nothing; after "-del" it
// appends the names it is given, with a blank between them.
TEST_F(Framework, LdstringNamesAFlagOnlyWhenItWasAbbreviated) {
    Argv a({"Release", "-verbose", "-del"});
    cmdNew(a.argc(), a.argv());
    // The buffer has to start as an empty string because ldstring appends to what is there.
    char text[64] = "";
    cmdGetFlag(NUM_FLAGS, releaseFlags);
    ldstring(text, "-verbose");
    EXPECT_STREQ(text, "");
    cmdGetFlag(NUM_FLAGS, releaseFlags);
    ldstring(text, "-delete");
    // The name passed is not compared with the flag read: "-more" is appended too, because the
    // last flag read is still the abbreviated "-del".
    ldstring(text, "-more");
    EXPECT_STREQ(text, "-delete -more");
}

// Turns a list ended by -1 into a vector.
std::vector<int> upToEnd(const int *list) {
    std::vector<int> out;
    // Any negative number ends the list, so flag number 0 is an ordinary entry. A list without its
    // end mark would be read past its array.
    for (; *list >= 0; list++) out.push_back(*list);
    return out;
}

TEST_F(Framework, TheActionListsOfReleaseComeFromItsFlagTable) {
    // Each action's required and refused flags, listed action by action.
    struct Case {
        int action;
        // The vectors are compared in order as well as in content. A flag in neither list is
        // optional: action 0 needs PROCESS, refuses NODE and leaves COMPONENT to the user.
        std::vector<int> need, bad;
    } cases[] = {
        {0, {PROCESS},
         {COMMITTED, DATE, DEFECT, FEATURE, NAME, NODE, NOKEYS, ROOT, TO, FMASK, DMASK, UID, GID, PROCESSINFO}},
        {1, {},
         {COMMITTED, COMPONENT, DATE, DEFECT, DESCRIPTION, FEATURE, NAME, NODE, NOKEYS, OWNER, ROOT, TO, FMASK,
          DMASK, UID, GID, PROCESS, ENVIRONMENT, TESTER, APPROVER, PROCESSINFO}},
        {2, {NODE, ROOT},
         {COMPONENT, DEFECT, DESCRIPTION, FEATURE, NAME, OWNER, TO, PROCESS, ENVIRONMENT, TESTER, APPROVER,
          PROCESSINFO}},
        {3, {TO},
         {COMPONENT, DESCRIPTION, NAME, NODE, NOKEYS, OWNER, ROOT, FMASK, DMASK, UID, GID, PROCESS, ENVIRONMENT,
          TESTER, APPROVER, PROCESSINFO}},
        {4, {}, {COMMITTED, DATE, DEFECT, FEATURE, NODE, NOKEYS, ROOT, TO, FMASK, DMASK, UID, GID, PROCESSINFO}},
        {5, {},
         {COMMITTED, COMPONENT, DATE, DEFECT, DESCRIPTION, FEATURE, NAME, NODE, NOKEYS, OWNER, ROOT, TO, FMASK,
          DMASK, UID, GID, PROCESS, PROCESSINFO}},
        {6, {},
         {COMMITTED, COMPONENT, DATE, DEFECT, DESCRIPTION, FEATURE, NAME, NODE, NOKEYS, OWNER, ROOT, TO, FMASK,
          DMASK, UID, GID, PROCESS, ENVIRONMENT, TESTER, APPROVER}},
    };
    // The action array is null although seven actions are declared: the lists have to come from
    // releaseFlags alone.
    CmdCommand command = {"Release", 470, releaseFlags, NUM_FLAGS, nullptr, 7, false};
    for (const Case &c : cases) {
        // The extra element leaves room for the closing -1 even when a list names CMD_MAX_FLAGS
        // flags.
        int bad[CMD_MAX_FLAGS + 1], need[CMD_MAX_FLAGS + 1];
        cmdActionLists(command, c.action, bad, need);
        EXPECT_EQ(upToEnd(need), c.need) << "action " << c.action;
        EXPECT_EQ(upToEnd(bad), c.bad) << "action " << c.action;
    }
}

TEST_F(Framework, TheFlagRulesWriteEveryBrokenRule) {
    // With the command line below, -root meets half of need and -node is missing, while both flags
    // of bad are given: one message 117 and two of 118 make the result 3.
    static const int need[] = {NODE, ROOT, -1}, bad[] = {COMPONENT, DEFECT, -1};
    Argv a({"Release", "-component", "c", "-root", "/", "-defect", "5"});
    cmdNew(a.argc(), a.argv());
    // No action has been set yet, which is an error of its own and counts as one.
    EXPECT_EQ(actionCheckFlags(releaseFlags), 1);
    EXPECT_EQ(lastError(), std::string(msgGet(120)));
    // The log is compared as a whole at the end, so message 120 must be gone by then.
    clearErrors();
    actionSet([] { return 0; }, bad, need);
    while (!cmdEnd()) {
        int f = cmdGetFlag(NUM_FLAGS, releaseFlags);
        // Each flag's values have to be consumed before the next cmdGetFlag, or the reader would
        // stand on "c" or "5" instead of a flag.
        if (f == DEFECT) cmdGetOptionList(16);
        else cmdGetOptionMBS(196);
    }
    EXPECT_EQ(actionCheckFlags(releaseFlags), 3);
    EXPECT_EQ(loggedErrors(), (Strings{msgGet(117, "-node"), msgGet(118, "-component"), msgGet(118, "-defect")}));
}

// The name checks as one signature for the tables below.
int keyName(const char *text, int limit) { return checkName(text, limit); }
// CmdChars::name asks for the strict check of a name about to be stored. keyName leaves the
// argument out and gets the looser check of a name that finds an object.
int newName(const char *text, int limit) { return checkName(text, limit, CmdChars::name); }
// The MBS checks hold the limit against bytes: fifteen é are 30 bytes and fail a limit of 16 here,
// though they pass keyName.
int keyBytes(const char *text, int limit) { return checkNameMBS(text, limit); }
int newBytes(const char *text, int limit) { return checkNameMBS(text, limit, CmdChars::name); }
int columnName(const char *text, int limit) { return checkColumnName(text, limit); }

// The limit includes the terminator, so 16 admits 15 characters. checkName also caps the bytes at
// twice the limit less one: eleven € are few enough characters, but their 33 bytes exceed 31.
// checkColumnName holds both characters and bytes to the limit less one, so sixteen é (32 bytes)
// fail a limit of 32.
TEST_F(Framework, NamesAreMeasuredInCharactersAndInBytes) {
    std::string twoByte15, twoByte16, threeByte11;
    for (int i = 0; i < 15; i++) twoByte15 += "\xc3\xa9";  // é
    twoByte16 = twoByte15 + "\xc3\xa9";
    for (int i = 0; i < 11; i++) threeByte11 += "\xe2\x82\xac";  // €, 33 bytes
    struct Case {
        std::string text;
        // A plain function pointer lets one table mix the wrappers with checkRelLvlName. That
        // check reports a character refused in general before a slash: "a/b|c" is answered with
        // "|c", not "/b".
        int (*check)(const char *, int);
        int limit;
        std::string message;  // "" for a valid name
    } cases[] = {
        {"r1", keyName, 16, ""},
        {std::string(15, 'a'), keyName, 16, ""},
        {std::string(16, 'a'), keyName, 16, msgGet(216, 16, 15)},
        {twoByte15, keyName, 16, ""},
        {twoByte16, keyName, 16, msgGet(216, 16, 15)},
        {threeByte11, keyName, 16, msgGet(1153, 33, 31)},
        {"ab|cd", keyName, 16, msgGet(1851, "|cd")},
        {"ab\tcd", keyName, 16, ""},
        {twoByte15.substr(0, 4) + "\x7f" + "z", keyName, 16, ""},
        {"-x y", keyName, 16, ""},
        {"a/b", keyName, 16, ""},
        {"a/b", checkRelLvlName, 16, msgGet(1851, "/b")},
        {"a/b|c", checkRelLvlName, 16, msgGet(1851, "|c")},
        {"a/b\xe2\x80\x8b", checkRelLvlName, 16, msgGet(1851, "\\u200b")},
        {"r1", checkRelLvlName, 16, ""},
        {".x", checkRelLvlName, 16, msgGet(1851, ".x")},
        {"..", checkRelLvlName, 16, msgGet(1851, "..")},
        {twoByte15, keyBytes, 16, msgGet(216, 30, 15)},
        {std::string(15, 'a'), keyBytes, 16, ""},
        {"/tmp/a|b", keyBytes, 196, msgGet(1851, "|b")},
        {"/tmp/a\xff" "b", keyBytes, 196, ""},
        {"/tmp/a\xff" "b", newBytes, 196, msgGet(1851, "\\xffb")},
        {"", keyName, 16, ""},
        // A name of the name table is held to its column's bytes as well.
        {std::string(31, 'a'), columnName, 32, ""},
        {std::string(32, 'a'), columnName, 32, msgGet(216, 32, 31)},
        {twoByte15, columnName, 32, ""},
        {twoByte16, columnName, 32, msgGet(1153, 32, 31)},
        {threeByte11, columnName, 32, msgGet(1153, 33, 31)},
        {"ab|cd", columnName, 32, msgGet(1851, "|cd")},
    };
    for (const Case &c : cases) {
        // A valid name is expected to leave lastError empty, which holds only if the previous
        // case's message is gone.
        clearErrors();
        EXPECT_EQ(c.check(c.text.c_str(), c.limit), c.message.empty() ? 0 : 1) << c.text;
        EXPECT_EQ(lastError(), c.message) << c.text;
    }
}

TEST_F(Framework, ANameThatIsStoredHoldsLessThanANameThatFindsAnObject) {
    // What the server refuses in a new name is refused here too, with the
    // server's message and excerpt; a name that only finds an object may
    // hold it, as names stored under an older rule do, controls included.
    // Only '|' no stored name holds.
    struct Case {
        const char *what;
        std::string text;
        // The excerpt starts at the refused character, written as an escape where it is not '|',
        // and runs on into the text after it.
        std::string excerpt;  // of message 1851 for a new name
        bool keyRefused;      // refused as a name that finds an object too
    } cases[] = {
        {"line separator", "k\xe2\x80\xa8m", "\\u2028m", false},
        {"paragraph separator", "k\xe2\x80\xa9m", "\\u2029m", false},
        {"no-break space", "k\xc2\xa0m", "\\u00a0m", false},
        {"ideographic space", "k\xe3\x80\x80m", "\\u3000m", false},
        {"zero-width space", "k\xe2\x80\x8bm", "\\u200bm", false},
        {"right-to-left override", "k\xe2\x80\xaem", "\\u202em", false},
        {"byte-order mark", "k\xef\xbb\xbfm", "\\ufeffm", false},
        {"soft hyphen", "k\xc2\xadm", "\\u00adm", false},
        {"carriage return", "k\rm", "\\u000dm", false},
        {"delete", "k\x7fm", "\\u007fm", false},
        {"escape", "k\x1b[2Jm", "\\u001b[2Jm", false},
        {"C1 next line", "k\xc2\x85m", "\\u0085m", false},
        {"field separator", "k|m", "|m", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (auto check : {newName, newBytes}) {
            clearErrors();
            // The limit of 32 is far above the length of these texts, so only their characters can
            // be the reason for a refusal.
            EXPECT_EQ(check(c.text.c_str(), 32), 1);
            EXPECT_EQ(lastError(), msgGet(1851, c.excerpt.c_str()));
        }
        for (auto check : {keyName, keyBytes}) {
            clearErrors();
            EXPECT_EQ(check(c.text.c_str(), 32), c.keyRefused ? 1 : 0);
            EXPECT_EQ(lastError(), c.keyRefused ? std::string(msgGet(1851, c.excerpt.c_str())) : "");
        }
    }
    // The good names of both: a blank, letters of other scripts.
    for (const char *good : {"k m", "\xc3\xa9l\xc3\xa8ve", "\xe4\xb8\xad\xe6\x96\x87"}) {
        for (auto check : {newName, newBytes, keyName, keyBytes}) EXPECT_EQ(check(good, 32), 0) << good;
    }
}

// line refuses '|' and line breaks, lines takes both and the tab but still refuses a form feed or
// a C1 control, and any lets even a carriage return through.
TEST_F(Framework, TextsHoldNoControlButTheLinesOfRemarks) {
    struct Case {
        std::string text;
        CmdChars chars;
        std::string message;  // "" when taken
    } cases[] = {
        {"one two|three", CmdChars::line, msgGet(1850, "|three")},  // one field of a raw line
        {"one|two\nthree", CmdChars::lines, ""},
        {"one\xc2\xa0two", CmdChars::line, ""},
        {"one\ntwo", CmdChars::line, msgGet(1850, "\\u000atwo")},
        {"one\rtwo", CmdChars::line, msgGet(1850, "\\u000dtwo")},
        {"one\xe2\x80\xa8two", CmdChars::line, msgGet(1850, "\\u2028two")},
        {"one\x1b]0;x\x07two", CmdChars::line, msgGet(1850, "\\u001b]0;x")},
        {"line one\n\tline two", CmdChars::lines, ""},
        {"one\ftwo", CmdChars::lines, msgGet(1850, "\\u000ctwo")},
        {"one\xc2\x9ctwo", CmdChars::lines, msgGet(1850, "\\u009ctwo")},
        {"name = 'a\nb'\r", CmdChars::any, ""},
    };
    for (const Case &c : cases) {
        clearErrors();
        // The third argument is the character count as the caller states it, not a limit. At 20
        // against a size of 64 it never causes a refusal here, so only the characters decide.
        EXPECT_EQ(checkText(c.text.c_str(), 64, 20, c.chars), c.message.empty() ? 0 : 1) << c.text;
        EXPECT_EQ(lastError(), c.message) << c.text;
    }
}

TEST_F(Framework, ARefusedValueIsShownEscapedWhole) {
    char out[CMD_SHOWN_SIZE];
    EXPECT_STREQ(cmdEscape("a\rb\xe2\x80\xa8" "c d|e\xff\xc3\xa9", out, sizeof out), "a\\u000db\\u2028c d|e\\xff\xc3\xa9");
    std::string longName(5000, 'c');
    EXPECT_EQ(cmdEscape(longName.c_str(), out, sizeof out), longName);
    // Cut before the piece that would not fit, never inside it.
    char small[11];
    EXPECT_STREQ(cmdEscape("abcdefg\x1bz", small, sizeof small), "abcdefg");
    clearErrors();
    EXPECT_EQ(cmdValueError(214, "k\x1b[2Jm"), 1);
    EXPECT_EQ(lastError(), msgGet(214, "k\\u001b[2Jm"));
    EXPECT_EQ(cmdValueError(215, "one\rtwo three four"), 1);
    EXPECT_EQ(lastError(), msgGet(215, "one\\u000dt"));
}

TEST_F(Framework, TextsAreMeasuredByTheirCountAndTheirBytes) {
    EXPECT_EQ(checkText("short", 64, 63), 0);
    // The same five letters now fail, because the count handed in is 64 and a size of 64 leaves
    // room for 63.
    EXPECT_EQ(checkText("short", 64, 64), 1);
    EXPECT_EQ(lastError(), std::string(msgGet(217, 64, 63)));
    std::string wide;
    for (int i = 0; i < 43; i++) wide += "\xe2\x82\xac";  // 43 characters, 129 bytes
    // The count of 43 passes, but the bytes are measured from the text itself: 43 times 3 is 129,
    // above twice 64 less one, 127.
    EXPECT_EQ(checkText(wide.c_str(), 64, 43), 1);
    EXPECT_EQ(lastError(), std::string(msgGet(1154, 129, 127)));
    // An empty string holds no character that is not a digit and so counts as a number; a caller
    // that needs a digit must test for that separately. A sign is not a digit, so "-1" fails.
    EXPECT_EQ(isNumberString(""), 1);
    EXPECT_EQ(isNumberString("0123"), 1);
    EXPECT_EQ(isNumberString("12a"), 0);
    EXPECT_EQ(isNumberString("-1"), 0);
}

TEST_F(Framework, ListsTakeValuesUpToTheNextFlagAndTheWordsOfStandardInput) {
    ScratchDir dir;
    setStdin("  7\n\t9  \n", dir);
    Argv a({"Release", "12", "-", "14", "-x y", "-name"});
    cmdNew(a.argc(), a.argv());
    // The words of standard input take the place of "-" between 12 and 14. "-x y" starts with a
    // dash but holds a blank, so it is a value, while "-name" ends the list.
    EXPECT_EQ(items(cmdGetOptionList(16)), (Strings{"12", "7", "9", "14", "-x y"}));
    EXPECT_EQ(cmdEnd(), 0);  // -name stays for the flag reader
    EXPECT_EQ(cmdGetFlag(NUM_FLAGS, releaseFlags), static_cast<int>(NAME));
}

TEST_F(Framework, ATextFromStandardInputLosesItsFinalNewlines) {
    ScratchDir dir;
    setStdin("a remark\nwith two lines\n\n\n", dir);
    Argv a({"Release", "-", "plain\n"});
    cmdNew(a.argc(), a.argv());
    // Only the newlines at the end go; the one between the two lines is part of the remark.
    EXPECT_STREQ(cmdGetOptionText(64, CmdChars::lines), "a remark\nwith two lines");
    // The second call takes the next argument, "plain\n", and shows that a text from the command
    // line loses its final newline as well.
    EXPECT_STREQ(cmdGetOptionText(64, CmdChars::lines), "plain");
}

TEST_F(Framework, LoneDashesAndValuesWithBlanksAreValues) {
    Argv a({"Release", "-", "-x y", "+"});
    cmdNew(a.argc(), a.argv());
    // A single value takes "-" literally. Only the list and text readers replace it with standard
    // input, so this test does not set any up.
    EXPECT_STREQ(cmdGetOption(16), "-");
    EXPECT_STREQ(cmdGetOption(16), "-x y");
    EXPECT_STREQ(cmdGetOptionMBS(16), "+");
}

TEST_F(Framework, TheRunTakesItsDefaultsFromTheEnvironment) {
    static const CmdFlag flags[] = {
        {"-become", CmdValue::name, 16, 0, 0},
        {"-family", CmdValue::name, 64, 0, 0},
        {"-show", CmdValue::none, 0, 0, 0},
        {"-verbose", CmdValue::none, 0, 0, 0},
    };
    // The 2 is the position of -show in flags, so moving an entry of that table means changing
    // this number too.
    static const CmdActionFlag actions[] = {{2, [] { return 0; }}};
    static const CmdCommand command = {"Probe", 470, flags, 4, actions, 1, true};
    // The blanks and the tab around these values are there to be trimmed.
    setenv("TAVO_FAMILY", " fam@host ", 1);
    setenv("TAVO_BECOME", "\tbob", 1);
    setenv("TAVO_RELEASE", " r9 ", 1);
    Argv a({"Probe", "-show"});
    cmdStart(command, a.argc(), a.argv());
    EXPECT_STREQ(cmdRun.family, "fam@host");
    EXPECT_STREQ(cmdRun.effectiveLogin, "bob");
    EXPECT_STREQ(cmdRun.defaultRelease, "r9");
    EXPECT_EQ(cmdRun.verbose, 0);
    EXPECT_EQ(cmdCheckFamily(), 0);

    setenv("TAVO_RELEASE", "   ", 1);  // only blanks: unset
    // The command line wins over the environment, which still holds fam@host and bob, also when
    // the flags are abbreviated.
    Argv b({"Probe", "-fam", "other", "-bec", "ann", "-verbose", "-show"});
    cmdStart(command, b.argc(), b.argv());
    EXPECT_STREQ(cmdRun.family, "other");
    EXPECT_STREQ(cmdRun.effectiveLogin, "ann");
    // cmdRun is shared by all runs in the process, so the null shows that cmdStart replaced the
    // "r9" of the run before.
    EXPECT_EQ(cmdRun.defaultRelease, nullptr);
    EXPECT_EQ(cmdRun.verbose, 1);

    // With the variables gone, the third run must also drop "other" and "ann" from the second.
    // Unsetting them keeps them from later tests in this process too.
    unsetenv("TAVO_FAMILY");
    unsetenv("TAVO_BECOME");
    unsetenv("TAVO_RELEASE");
    Argv c({"Probe", "-show"});
    cmdStart(command, c.argc(), c.argv());
    EXPECT_EQ(cmdRun.family, nullptr);
    EXPECT_EQ(cmdRun.effectiveLogin, nullptr);
    EXPECT_EQ(cmdCheckFamily(), 1);
    EXPECT_EQ(lastError(), std::string(msgGet(121)));
}

TEST_F(Framework, ByteListsTakeTheWordsOfStandardInputAsBytes) {
    ScratchDir dir;
    setStdin("/tmp/a \xc3\xa9t\xc3\xa9\n", dir);
    Argv a({"Release", "/root", "-"});
    cmdNew(a.argc(), a.argv());
    // Standard input is split at blanks and newlines, so its one line gives two items, and the é
    // bytes arrive unchanged.
    EXPECT_EQ(items(cmdGetOptionListMBS(196)), (Strings{"/root", "/tmp/a", "\xc3\xa9t\xc3\xa9"}));
    EXPECT_EQ(cmdEnd(), 1);
}

TEST_F(Framework, AModeThatCannotBeChangedIsReportedOnStandardOutput) {
    ScratchDir dir;
    std::string missing = dir.path() + "/missing";
    CapturedStdout captured;
    // The failure is both returned as -1 and written to standard output, hence the capture set up
    // before the call.
    EXPECT_EQ(changeFileMode(missing.c_str(), 0644), -1);
    EXPECT_EQ(captured.text(), std::string(msgGet(1140, errnoText(ENOENT), "chmod", missing.c_str())));
    std::string there = dir.path() + "/there";
    std::ofstream(there) << "x";
    // A mode that can be changed is the file's afterwards, exactly, and
    // nothing more is written.
    for (mode_t mode : {0600, 0640, 0755, 04711, 0}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(changeFileMode(there.c_str(), mode), 0);
        struct stat st {};
        ASSERT_EQ(stat(there.c_str(), &st), 0);
        // The mask removes the file type but keeps the set-user-ID bit that 04711 sets. Mode 0 can
        // be read back too, since stat needs no permission on the file itself.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    // The captured text runs from the start of the test, so it must still be just the first
    // message.
    EXPECT_EQ(captured.text(), std::string(msgGet(1140, errnoText(ENOENT), "chmod", missing.c_str())));
}

TEST_F(Framework, TheExitStatusCountsFailuresWithoutWrapping) {
    EXPECT_EQ(cmdExitStatus(0), 0);
    EXPECT_EQ(cmdExitStatus(3), 3);
    EXPECT_EQ(cmdExitStatus(255), 255);
    // A process status keeps only eight bits: 256 would arrive as 0 and look like success, and
    // 100000 as 160. Capping at 255 keeps every failure nonzero.
    EXPECT_EQ(cmdExitStatus(256), 255);
    EXPECT_EQ(cmdExitStatus(100000), 255);
}

TEST_F(Framework, OutWritesFlushesAndEmpties) {
    CapturedStdout captured;
    // out empties the text it has written, so it needs a writable array and not a string literal.
    char text[32] = "shown\n";
    EXPECT_EQ(out(text, stdout), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(captured.text(), "shown\n");
}

}  // namespace
