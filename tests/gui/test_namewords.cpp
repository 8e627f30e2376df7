// test_namewords.cpp - a name reaches the program as the one argument it
// is: the words of a field of names read back what the client wrote into
// it, the Files window's actions on a line whose path holds a blank name
// that path whole with the dialogs' presets as the user leaves them, and
// the Options logins take the 31 bytes that the server takes.
#include "guikit.h"  // gtest before the X headers

#include <Xm/TextF.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions.h"
#include "dialog.h"
#include "stal.h"

namespace {

using Words = std::vector<std::string>;

// What field_words reads from a typed text, and whether field_word writes
// each name so that it reads back as itself.
TEST(GuiNameWords, AFieldOfNamesReadsBackTheNamesWrittenIntoIt) {
    struct Case {
        const char *text;
        int status;
        Words words;
    };
    const Case cases[] = {
        {"a.c  b.c\tc.c", 0, {"a.c", "b.c", "c.c"}},
        {"'src/a b.c' r1", 0, {"src/a b.c", "r1"}},
        {"o'k it's", 0, {"o'k", "it's"}},                       // a quote inside a word is the name's
        {"'it'\\''s here'", 0, {"it's here"}},                  // as field_word writes it
        {"\"say \\\"hi\\\"\" x", 0, {"say \"hi\"", "x"}},
        {"a\\b $(x) `id`", 0, {"a\\b", "$(x)", "`id`"}},        // taken as typed, never run
        {"'src/a b.c", 1285, {}},
        {"ok \"open", 1285, {"ok"}},
        {"", 0, {}},
    };
    for (const Case &c : cases) {
        Words got;
        EXPECT_EQ(field_words(c.text, got), c.status) << c.text;
        EXPECT_EQ(got, c.words) << c.text;
    }
    for (const char *name : {"src/a b.c", "plain.c", "it's", "'lead", "\"lead", "tab\there", "a''b c", "x\\'y z"}) {
        std::string text;
        field_append(text, name);
        field_append(text, "next");
        Words got;
        EXPECT_EQ(field_words(text.c_str(), got), 0) << text;
        EXPECT_EQ(got, (Words{name, "next"})) << text;
    }
    EXPECT_EQ(field_word("plain.c"), "plain.c") << "a plain name shows as it is";
    EXPECT_EQ(field_word(""), "");
}

// The sandbox: recording File and Report programs, the Files window's
// report giving the lines of paths (raw field 11) in release r1 (field 1).
struct FilesBox : GuiSandbox {
    explicit FilesBox(const Words &paths) {
        for (const char *p : {"File", "Report"}) {
            unlink((bin + "/" + p).c_str());
            symlink(RECORDER_BIN, (bin + "/" + p).c_str());
        }
        tavorc("*family:\tfam1\n*userID:\tbob\n*directory:\t" + work + "\n");
        std::string out;
        for (const std::string &path : paths) {
            for (int i = 0; i < 37; i++) {
                out += i == 11 ? path : i == 1 ? "r1" : "v" + std::to_string(i);
                out += i < 36 ? "|" : "\n";
            }
        }
        can("Report", out);
    }
};

// The shown field dialogs of the Files window.
std::vector<Widget> shownDialogs() {
    std::vector<Widget> out;
    for (Widget w : findWidgets(xlumen.window[8], "prompt"))
        if (shown(w)) out.push_back(w);
    return out;
}

// Selects lines of the Files window, presses the menu item of action as its
// dispatcher calls it, and OK in the one dialog it opened, fields as
// preset.  The argument vector of the File program it ran.
Words runAction(GuiSandbox &box, DispatchAction action, const std::vector<int> &lines) {
    selectLines(8, lines);
    type_2(menuItem(8), (XtPointer)action, nullptr);
    pump(50);
    std::vector<Widget> dialogs = shownDialogs();
    EXPECT_EQ(dialogs.size(), 1u);
    if (dialogs.size() != 1) return {};
    size_t ran = box.calls().size();
    pressOk(dialogs[0]);
    pump(50);
    EXPECT_EQ(errorTexts(xlumen.appShell), Words{});
    clearBoxes(xlumen.appShell);
    for (Widget d : shownDialogs()) pressDialog(d, XmNcancelCallback);
    std::vector<RecordedCall> calls = box.calls();
    EXPECT_EQ(calls.size(), ran + 1) << "one command line";
    return calls.size() == ran + 1 ? calls.back().argv : Words{};
}

// Every action of the Files window on the line of "src/a b.c" beside the
// line of "src/a" names the selected path whole, with the selected
// release, through the dialog's presets as a user leaves them.
TEST(GuiNameWords, FilesWindowActionsNameTheSelectedPathWhole) {
    NEED_XVFB();
    FilesBox box({"src/a b.c", "src/a", "it's.c"});
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(8, "1=1");
        pump(100);
        ASSERT_EQ(xlumen.itemTable[8].count, 3);
        selectLines(8, {1});
        ASSERT_EQ(anySelection(8), 1);
        EXPECT_STREQ(xlumen.selection[8].head->key[0], "src/a b.c");
        EXPECT_STREQ(xlumen.selection[8].head->key[1], "r1");
        screenshot(xlumen.window[8], "namewords-files");
        struct Action {
            DispatchAction action;
            const char *flag;
        };
        const Action actions[] = {
            {file_in, "-checkin"},   {file_out, "-checkout"}, {file_extract, "-extract"},
            {file_lock, "-lock"},    {file_unlock, "-unlock"}, {file_undo, "-undo"},
            {file_delete, "-delete"}, {file_destroy, "-destroy"}, {file_recreate, "-recreate"},
            {file_show_content, "-extract"},
        };
        for (const Action &a : actions) {
            Words argv = runAction(box, a.action, {1});
            SCOPED_TRACE(a.flag);
            auto flag = std::find(argv.begin(), argv.end(), a.flag);
            ASSERT_NE(flag, argv.end());
            ASSERT_NE(flag + 1, argv.end());
            EXPECT_EQ(flag[1], "src/a b.c");
            EXPECT_EQ(std::count(argv.begin(), argv.end(), "src/a"), 0) << "never the file beside it";
            EXPECT_EQ(std::count(argv.begin(), argv.end(), "b.c"), 0);
            auto release = std::find(argv.begin(), argv.end(), "-release");
            ASSERT_NE(release, argv.end());
            EXPECT_EQ(release[1], "r1");
        }
        // Two lines, one name each: the destroy names exactly the two.
        Words argv = runAction(box, file_destroy, {1, 3});
        EXPECT_EQ(argv, (Words{"File", "-destroy", "src/a b.c", "it's.c", "-release", "r1"}));
        // A directory with a blank, as the Check In dialog presets it.
        std::string dir = box.work + "/my dir";
        mkdir(dir.c_str(), 0700);
        putUdbDirectory(dir.c_str());
        argv = runAction(box, file_in, {2});
        auto relative = std::find(argv.begin(), argv.end(), "-relative");
        ASSERT_NE(relative, argv.end());
        EXPECT_EQ(relative[1], dir);
        EXPECT_EQ(argv[2], "src/a");
    });
}

// Options > Set User ID and Set Family's User ID take a login of 31
// characters and store it whole; one of 32 bytes is refused.
TEST(GuiNameWords, TheOptionsLoginsTakeThirtyOneCharacters) {
    NEED_XVFB();
    FilesBox box({});
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        const std::string login = "abcdefghijklmnopqrstuvwxyz01234";  // 31
        ASSERT_EQ(login.size(), 31u);
        lumen_set_become(nullptr, xlumen.appShell, nullptr);
        pump(50);
        Widget d = nullptr;
        for (Widget w : findWidgets(xlumen.appShell, "prompt"))
            if (shown(w)) d = w;
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        int most = 0;
        XtVaGetValues(r->texts[0], XmNmaxLength, &most, nullptr);
        EXPECT_EQ(most, 31);
        screenshot(XtParent(d), "namewords-set-user");
        XmTextFieldSetString(r->texts[0], const_cast<char *>((login + "5").c_str()));
        pressOk(d);
        pump(20);
        EXPECT_EQ(errorTexts(xlumen.appShell), Words{tavoMessageNumbers(1153, 32, 31)});
        clearBoxes(xlumen.appShell);
        XmTextFieldSetString(r->texts[0], const_cast<char *>(login.c_str()));
        pressOk(d);
        pump(20);
        EXPECT_EQ(errorTexts(xlumen.appShell), Words{});
        EXPECT_EQ(std::string(getUdbUserID()), login);
        EXPECT_EQ(std::string(getenv("TAVO_BECOME") ? getenv("TAVO_BECOME") : ""), login);
        EXPECT_NE(box.readTavorc().find(login), std::string::npos) << "kept whole in the preferences";

        lumen_set_family(nullptr, xlumen.appShell, nullptr);
        pump(50);
        Widget family = setFamilyDialog();
        ASSERT_NE(family, nullptr);
        Widget user = nullptr;
        for (Widget t : findWidgets(family, "text")) {
            char *v = XmTextFieldGetString(t);
            if (login == v) user = t;
            XtFree(v);
        }
        ASSERT_NE(user, nullptr) << "Set Family shows the whole login";
        XtVaGetValues(user, XmNmaxLength, &most, nullptr);
        EXPECT_EQ(most, 31);
        screenshot(XtParent(family), "namewords-set-family");
        const std::string other = "zyxwvutsrqponmlkjihgfedcba98765";
        XmTextFieldSetString(user, const_cast<char *>(other.c_str()));
        pressOk(family);
        pump(20);
        EXPECT_EQ(errorTexts(xlumen.appShell), Words{});
        EXPECT_EQ(std::string(getUdbUserID()), other);
        const Words check = {"Report", "-help", "-family", "fam1", "-become", other};
        std::vector<RecordedCall> calls = box.calls();
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const RecordedCall &c) { return c.argv == check; }))
            << "the family's server is asked about the whole login";
    });
}

}  // namespace
