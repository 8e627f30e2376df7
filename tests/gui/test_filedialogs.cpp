// test_filedialogs.cpp - Create Files with its Choices List (the walk of
// the working directory: sorted relative names, hidden names, symbolic
// links, a link cycle and a dangling link) and Show File Differences (two
// server versions or one and a workstation file, compared by the user's
// compare command to the screen, the printer or a file, with temporary
// files in /var/tmp that never outlive OK).
//
// The differences tests give the client's process a /var/tmp of its own
// (a private mount namespace with a tmpfs), so that what is left there is
// known exactly, and a read-only one to make it unwritable even for root.
#include "guikit.h"  // gtest before the X headers

#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "actions.h"
#include "dialog.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Writes a file, making its directories.
void put(const std::string &path, const std::string &text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// The whole text of a file ("" when there is none).
std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of field k of a dialog record.
std::string fieldOf(DialogRec *r, int k) {
    char *t = XmTextFieldGetString(r->texts[k]);
    std::string s = t;
    XtFree(t);
    return s;
}

// Takes the message boxes under w away.
void hideBoxes(Widget w) {
    for (Widget b : messageBoxes(w)) XtUnmanageChild(b);
}

// The record of the dialog that holds w.
DialogRec *promptOf(Widget w) {
    while (w && strcmp(XtName(w), "prompt") != 0) w = XtParent(w);
    return w ? dialogRecord(w) : nullptr;
}

// The shown Choices List, or none.
Widget choicesDialog(Widget root) {
    for (Widget l : findWidgets(root, "choicesList"))
        if (shown(XtParent(XtParent(l))) || XtIsManaged(l)) return l;
    return nullptr;
}

TEST(GuiFileCreate, ChoicesListTheSortedRelativeNamesOfTheTree) {
    NEED_XVFB();
    GuiSandbox box;
    const std::string w = box.root + "/tree";
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*directory:\t" + w + "\n*logFileName:\t" + box.root + "/tavo.log\n");
    for (const char *f : {"src/b.c", "src/a.c", "lib/x.c", "top.c", ".hidden", ".hdir/secret.c", "sub/deep/deeper/f.txt"})
        put(w + "/" + f, "text\n");
    symlink(".", (w + "/loop").c_str());               // a cycle at the top
    symlink("../..", (w + "/sub/deep/back").c_str());  // and one further down
    symlink("/nonexistent/target", (w + "/dangling").c_str());
    symlink("top.c", (w + "/link.c").c_str());
    std::string empty = box.root + "/empty";
    mkdir(empty.c_str(), 0700);
    put(empty + "/.only-hidden", "x\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(8, "1=1");
        char *none[KEY_SLOTS] = {};
        Widget d = file_create(xlumen.window[8], none);
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        XmTextFieldSetString(r->texts[0], const_cast<char *>("typed.c"));
        press(r->buttons[0]);
        Widget list = choicesDialog(d);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(listItems(list), (Names{"lib/x.c", "link.c", "src/a.c", "src/b.c", "sub/deep/deeper/f.txt", "top.c"}));
        screenshot(XtParent(d), "dialog-create-files");
        // OK with two picked: each name followed by a blank, in list order.
        XtVaSetValues(list, XmNselectionPolicy, XmMULTIPLE_SELECT, nullptr);
        XmListSelectPos(list, 3, False);
        XmListSelectPos(list, 1, False);
        XtVaSetValues(list, XmNselectionPolicy, XmEXTENDED_SELECT, nullptr);
        DialogRec *cr = promptOf(list);
        ASSERT_NE(cr, nullptr);
        screenshot(XtParent(cr->dialog), "dialog-choices-list");
        pressOk(cr->dialog);
        EXPECT_EQ(fieldOf(r, 0), "lib/x.c src/a.c ");
        EXPECT_FALSE(shown(cr->dialog));
        // A double click: that name alone.
        press(r->buttons[0]);
        std::vector<Widget> lists = findWidgets(d, "choicesList");
        ASSERT_EQ(lists.size(), 2u);
        XmListCallbackStruct cb = {};
        cb.reason = XmCR_DEFAULT_ACTION;
        cb.item = XmStringCreateLocalized(const_cast<char *>("top.c"));
        cb.item_position = 6;
        XtCallCallbacks(lists[1], XmNdefaultActionCallback, &cb);
        XmStringFree(cb.item);
        EXPECT_EQ(fieldOf(r, 0), "top.c");
        // Only hidden names: an empty list, and OK leaves the field.
        putUdbDirectory(empty.c_str());
        press(r->buttons[0]);
        lists = findWidgets(d, "choicesList");
        ASSERT_EQ(lists.size(), 3u);
        EXPECT_TRUE(listItems(lists[2]).empty());
        pressOk(promptOf(lists[2])->dialog);
        EXPECT_EQ(fieldOf(r, 0), "top.c");
        // No such directory: no names.
        EXPECT_EQ(buildFileList((box.root + "/none").c_str(), lists[2]), 0);
    });
}

TEST(GuiFileCreate, TheWalkKeepsItsPathsWithinBounds) {
    GuiSandbox box;
    // Directories of 200 characters: a file at the sixth level has a path
    // below 2048 characters, one at the eleventh passes it.
    std::string top = box.root + "/deep", dir = top;
    Names expected, rel;
    for (int level = 1; level <= 11; level++) {
        std::string part(200, (char)('a' + level));
        dir += "/" + part;
        rel.push_back(part);
        std::string name;
        for (const std::string &p : rel) name += p + "/";
        name += "f.c";
        put(dir + "/f.c", "x\n");
        if ((top + "/" + name).size() <= 2048 && name.size() <= 1024) expected.push_back(name);
    }
    ASSERT_LT(expected.size(), 11u) << "some paths pass the bounds";
    ASSERT_GE(expected.size(), 4u);
    int count = 0, size = 1;
    char **table = (char **)XtMalloc(sizeof(char *));
    table = dirwalk(top.c_str(), &count, table, &size);
    Names got(table, table + count);
    for (int i = 0; i < count; i++) XtFree(table[i]);
    XtFree((char *)table);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_GE(size, count + 1) << "the table grew as it filled";
}

TEST(GuiFileCreate, TheDialogIsKeptAndApplyRunsAgain) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*directory:\t" + box.work + "\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(8, "1=1");
        char *none[KEY_SLOTS] = {};
        Widget d = file_create(xlumen.window[8], none);
        DialogRec *r = dialogRecord(d);
        const char *texts[] = {"a.c b.c", "2.1", "parser"};
        for (int k = 0; k < 3; k++) XmTextFieldSetString(r->texts[k], const_cast<char *>(texts[k]));
        size_t before = box.calls().size();
        pressOk(d, true);
        pressOk(d, true);
        auto calls = box.calls();
        ASSERT_EQ(calls.size(), before + 2);
        std::vector<std::string> argv = {"File", "-relative", box.work, "-create", "a.c", "b.c", "-release", "2.1",
                                         "-component", "parser"};
        EXPECT_EQ(calls[before].argv, argv);
        EXPECT_EQ(calls[before + 1].argv, argv) << "Apply keeps the dialog and its fields";
        EXPECT_EQ(calls[before].input, "") << "no remarks, no standard input";
        EXPECT_TRUE(shown(d));
        pressDialog(d, XmNcancelCallback);
        EXPECT_FALSE(shown(d));
        EXPECT_EQ(file_create(xlumen.window[8], none), d);
        EXPECT_EQ(fieldOf(r, 0), "a.c b.c");
        // A failing command keeps it open with the error over it.
        box.can("File", "", "0010-222 component parser does not exist\n");
        pressOk(d);
        EXPECT_TRUE(shown(d));
        EXPECT_EQ(boxTexts(d), (Names{"0010-222 component parser does not exist\n"}));
    });
}

TEST(GuiFileCreate, ADialogOfTheToolIntegrationTakesItsRequestsDirectory) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*directory:\t" + box.work + "\n");
    // The request context: pending flag, request directory, request file
    // name, marker; the names typed; the base the command gets.
    struct Case {
        int pending;
        const char *directory, *file;
        int marker;
        const char *names;
        const char *base;  // "WORK": the working directory
        int markerAfter;
    };
    const Case cases[] = {
        {1, "/req/dir", "a.c", 0, "  a.c ", "/req/dir", 101},
        {1, "/req/dir", "a.c", 0, "b.c", "WORK", 0},
        {1, "/req/dir", "a.c", 0, "a.c b.c", "WORK", 0},
        {0, "/req/dir", "", 101, "x.c", "/req/dir", 101},
        {0, "/req/dir", "", 7, "x.c", "WORK", 7},
        {0, "/req dir", "", 101, "x.c", "WORK", 101},
    };
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(8, "1=1");
        char *none[KEY_SLOTS] = {};
        Widget own = file_create(xlumen.window[8], none);
        fileCreateW = nullptr;  // the dialog now stands for one of the tool integration's
        Widget other = file_create(xlumen.window[8], none);
        fileCreateW = own;
        for (Widget d : {own, other}) {
            DialogRec *r = dialogRecord(d);
            XmTextFieldSetString(r->texts[1], const_cast<char *>("2.1"));
            XmTextFieldSetString(r->texts[2], const_cast<char *>("c"));
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(c.names);
            for (Widget d : {own, other}) {
                DialogRec *r = dialogRecord(d);
                r->workFlag = c.pending;
                snprintf(r->workText[0], WORK_TEXT_BYTES, "%s", c.directory);
                snprintf(r->workText[1], WORK_TEXT_BYTES, "%s", c.file);
                r->workCount = c.marker;
                XmTextFieldSetString(r->texts[0], const_cast<char *>(c.names));
                pressOk(d, true);
                ASSERT_GE(box.calls().back().argv.size(), 3u);
                std::string expected = d == own || std::string(c.base) == "WORK" ? box.work : c.base;
                EXPECT_EQ(box.calls().back().argv[2], expected) << (d == own ? "the Files window's own" : "other");
                if (d == other) EXPECT_EQ(r->workCount, c.markerAfter);
            }
        }
    });
}

// ---- differences ----

// The stand-in File program of the differences: prints the version file
// named by -version ("current" without one) from $TAVO_REC_DIR/versions,
// or an error; logs its words and where its standard output goes.
const char FILE_SCRIPT[] = R"SH(#!/bin/sh
v=current
for a in "$@"; do [ "$prev" = -version ] && v=$a; prev=$a; done
out=$(readlink /proc/$$/fd/1)
echo "$* > $out $(stat -c '%a %F' "$out" 2>/dev/null)" >> "$TAVO_REC_DIR/file.log"
f="$TAVO_REC_DIR/versions/$v"
if [ -f "$f" ]; then cat "$f"; else echo "0010-301 Version $v of the file does not exist." >&2; exit 1; fi
)SH";

// Gives this process a /var/tmp of its own; "" or why not.
std::string privateVarTmp() {
    if (unshare(CLONE_NEWNS) != 0) return "unshare(CLONE_NEWNS) failed";
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "cannot make / private";
    if (mount("tmpfs", "/var/tmp", "tmpfs", 0, "mode=1777") != 0) return "cannot mount a tmpfs on /var/tmp";
    return "";
}

// The names in /var/tmp.
Names varTmp() {
    Names out;
    for (auto &e : fs::directory_iterator("/var/tmp")) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// The lines that the stand-in logged since line from.
Names fileLog(const GuiSandbox &box, size_t from = 0) {
    std::istringstream in(slurp(box.rec + "/file.log"));
    Names out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("-stdout ", 0) == 0) out.push_back(line);  // not the start-up's configuration query
    return Names(out.begin() + (long)std::min(from, out.size()), out.end());
}

enum { PATH1, RELEASE1, VERSION1, PATH2, RELEASE2, VERSION2, WORKFILE, COMPARE, OUTFILE };
enum { SERVER, WORKSTATION, KEYWORDS, SCREEN, PRINTER, TOFILE };

struct DiffBox : GuiSandbox {
    DiffBox() {
        std::string f = bin + "/File";
        unlink(f.c_str());
        put(f, FILE_SCRIPT);
        chmod(f.c_str(), 0755);
        put(rec + "/versions/current", "one\ntwo\n");
        put(rec + "/versions/1.1", "one\nold line\n");
        put(rec + "/versions/1.2", "one\nnew line\n");
        put(work + "/src/a.c", "one\nmine\n");
        mkdir((work + "/adir").c_str(), 0700);
        tavorc("*family:\tfam1\n*userID:\tbob\n*directory:\t" + work + "\n");
    }
};

// Opens the Files window and the dialog for the line (src/a.c, 2.1)
// through the dispatcher of the menu item.
Widget openDifferences() {
    open_list_window(8, "1=1");
    kill_list(&xlumen.selection[8]);
    add_link(&xlumen.selection[8], 1, "src/a.c", "2.1", "", "");
    xlumen.selection[8].count = 1;
    Widget item = XtVaCreateWidget("item", xmToggleButtonWidgetClass, xlumen.appShell, XmNuserData, (XtPointer)8L,
                                   nullptr);
    type_1(item, (XtPointer)file_show_differences, nullptr);
    for (Widget w : findWidgets(xlumen.window[8], "prompt"))
        if (shown(w)) return w;
    return nullptr;
}

TEST(GuiFileDifferences, TwoServerVersionsAreComparedAndTheirFilesRemoved) {
    NEED_XVFB();
    DiffBox box;
    inChild([&] {
        std::string why = privateVarTmp();
        if (!why.empty()) TEST_CANNOT_RUN(why);
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // A link planted at the template's own name points at a victim.
        put("/var/tmp/victim", "keep me\n");
        symlink("/var/tmp/victim", "/var/tmp/ShowDifferences1XXXXXX");
        Widget d = openDifferences();
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        EXPECT_EQ(fieldOf(r, PATH1), "src/a.c");
        EXPECT_EQ(fieldOf(r, RELEASE2), "2.1");
        EXPECT_EQ(fieldOf(r, VERSION1) + fieldOf(r, VERSION2), "");
        EXPECT_EQ(fieldOf(r, COMPARE), "diff");
        EXPECT_TRUE(XmToggleButtonGetState(r->toggles[SERVER]));
        EXPECT_TRUE(XmToggleButtonGetState(r->toggles[SCREEN]));
        EXPECT_FALSE(XmToggleButtonGetState(r->toggles[KEYWORDS]));
        EXPECT_FALSE(XtIsSensitive(r->texts[WORKFILE]));
        screenshot(XtParent(d), "dialog-file-differences");
        XmTextFieldSetString(r->texts[VERSION1], const_cast<char *>("1.1"));
        XmTextFieldSetString(r->texts[VERSION2], const_cast<char *>("1.2"));
        pressOk(d, true);
        EXPECT_EQ(boxTexts(d), Names{});
        EXPECT_EQ(infoText(), "2c2\n< old line\n---\n> new line\n");
        Names log = fileLog(box);
        ASSERT_EQ(log.size(), 2u);
        for (int side = 0; side < 2; side++) {
            std::string head = "-stdout -extract src/a.c -release 2.1 -version 1." + std::to_string(side + 1) +
                               " -nokeys > /var/tmp/ShowDifferences" + std::to_string(side + 1);
            EXPECT_EQ(log[side].substr(0, head.size()), head) << log[side];
            EXPECT_EQ(log[side].substr(head.size() + 6), " 600 regular empty file") << "a new file of mode 0600";
        }
        EXPECT_EQ(varTmp(), (Names{"ShowDifferences1XXXXXX", "victim"}));
        EXPECT_EQ(slurp("/var/tmp/victim"), "keep me\n");
        EXPECT_TRUE(shown(d)) << "Apply keeps the dialog";
        // Both versions empty, keywords on: the same file twice.
        XmTextFieldSetString(r->texts[VERSION1], const_cast<char *>(""));
        XmTextFieldSetString(r->texts[VERSION2], const_cast<char *>(""));
        XmToggleButtonSetState(r->toggles[KEYWORDS], True, True);
        XmTextFieldSetString(r->texts[COMPARE], const_cast<char *>("diff -u"));
        pressOk(d);
        EXPECT_EQ(boxTexts(xlumen.window[8]).back(), std::string(msgGet(1098)));
        EXPECT_FALSE(shown(d)) << "OK closes it";
        EXPECT_EQ(fileLog(box, 2)[0].find("-nokeys"), std::string::npos);
        EXPECT_STREQ(getUdbCompareCommand(), "diff -u");
        EXPECT_EQ(varTmp(), (Names{"ShowDifferences1XXXXXX", "victim"}));
    });
}

TEST(GuiFileDifferences, FailuresShowTheirMessageAndLeaveNoTemporaryFile) {
    NEED_XVFB();
    DiffBox box;
    inChild([&] {
        std::string why = privateVarTmp();
        if (!why.empty()) TEST_CANNOT_RUN(why);
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget d = openDifferences();
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        // A second version that does not exist: the program's error.
        XmTextFieldSetString(r->texts[VERSION2], const_cast<char *>("9.9"));
        pressOk(d);
        EXPECT_EQ(boxTexts(d), (Names{"0010-301 Version 9.9 of the file does not exist.\n"}));
        EXPECT_TRUE(shown(d));
        EXPECT_EQ(varTmp(), Names{});
        EXPECT_EQ(fileLog(box).size(), 2u) << slurp(box.rec + "/file.log");
        hideBoxes(d);
        // The first one: the second is never extracted.
        XmTextFieldSetString(r->texts[VERSION1], const_cast<char *>("8.8"));
        pressOk(d);
        EXPECT_EQ(fileLog(box).size(), 3u);
        EXPECT_EQ(varTmp(), Names{});
        hideBoxes(d);
        XmTextFieldSetString(r->texts[VERSION1], const_cast<char *>(""));
        XmTextFieldSetString(r->texts[VERSION2], const_cast<char *>(""));
        // Two entries in a one-entry field.
        XmTextFieldSetString(r->texts[RELEASE2], const_cast<char *>("2.1 2.2"));
        pressOk(d);
        EXPECT_EQ(boxTexts(d), (Names{msgGet(999, "2.1 2.2")}));
        EXPECT_EQ(varTmp(), Names{});
        hideBoxes(d);
        XmTextFieldSetString(r->texts[RELEASE2], const_cast<char *>("2.1"));
        // An unwritable /var/tmp: message 1010, nothing extracted.
        ASSERT_EQ(mount(nullptr, "/var/tmp", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        size_t before = fileLog(box).size();
        pressOk(d);
        EXPECT_EQ(boxTexts(d), (Names{msgGet(1010, "/var/tmp/")}));
        EXPECT_EQ(fileLog(box).size(), before);
        ASSERT_EQ(mount(nullptr, "/var/tmp", nullptr, MS_REMOUNT, nullptr), 0);
        hideBoxes(d);
        // Output to a file: a name is required, and one that cannot be
        // written is refused before the comparison.
        XmToggleButtonSetState(r->toggles[TOFILE], True, True);
        EXPECT_TRUE(XtIsSensitive(r->texts[OUTFILE]));
        before = fileLog(box).size();
        pressOk(d);
        EXPECT_EQ(boxTexts(d), (Names{msgGet(1050)}));
        EXPECT_EQ(fileLog(box).size(), before);
        hideBoxes(d);
        XmTextFieldSetString(r->texts[OUTFILE], const_cast<char *>((box.work + "/adir").c_str()));
        pressOk(d);
        EXPECT_EQ(boxTexts(d), (Names{msgGet(1010, "/var/tmp/")}));
        EXPECT_EQ(varTmp(), Names{});
        hideBoxes(d);
    });
}

TEST(GuiFileDifferences, WorkstationFilePrinterAndFileOutputs) {
    NEED_XVFB();
    DiffBox box;
    inChild([&] {
        std::string why = privateVarTmp();
        if (!why.empty()) TEST_CANNOT_RUN(why);
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        std::string printed = box.work + "/printed";
        putUdbPrintCommand(("cat > " + printed).c_str());
        Widget d = openDifferences();
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        XmTextFieldSetString(r->texts[VERSION2], const_cast<char *>("1.2"));
        XmToggleButtonSetState(r->toggles[WORKSTATION], True, True);
        EXPECT_EQ(fieldOf(r, WORKFILE), box.work + "/src/a.c");
        EXPECT_EQ(fieldOf(r, PATH2) + fieldOf(r, RELEASE2) + fieldOf(r, VERSION2), "");
        EXPECT_FALSE(XtIsSensitive(r->texts[PATH2]));
        EXPECT_TRUE(XtIsSensitive(r->texts[WORKFILE]));
        // To the printer: the print command takes the output.
        XmToggleButtonSetState(r->toggles[PRINTER], True, True);
        pressOk(d, true);
        EXPECT_EQ(boxTexts(d), Names{});
        EXPECT_EQ(slurp(printed), "2c2\n< two\n---\n> mine\n");
        // To a file.
        XmToggleButtonSetState(r->toggles[TOFILE], True, True);
        std::string out = box.work + "/diff out";
        XmTextFieldSetString(r->texts[OUTFILE], const_cast<char *>(out.c_str()));
        pressOk(d, true);
        EXPECT_EQ(boxTexts(d), (Names{msgGet(999, out.c_str())})) << "one entry only";
        hideBoxes(d);
        // A fifo that nobody reads as the output file: refused at once, the
        // client never waits on it.
        out = box.work + "/diff.fifo";
        ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
        XmTextFieldSetString(r->texts[OUTFILE], const_cast<char *>(out.c_str()));
        alarm(20);  // a client that waits on the fifo ends here
        pressOk(d, true);
        alarm(0);
        EXPECT_EQ(boxTexts(d), (Names{msgGet(1010, "/var/tmp/")}));
        hideBoxes(d);
        out = box.work + "/diff.out";
        XmTextFieldSetString(r->texts[OUTFILE], const_cast<char *>(out.c_str()));
        pressOk(d, true);
        EXPECT_EQ(slurp(out), "2c2\n< two\n---\n> mine\n");
        EXPECT_EQ(boxTexts(xlumen.window[8]), Names{}) << "no identical box but for the screen";
        // A directory as the workstation file.
        XmTextFieldSetString(r->texts[WORKFILE], const_cast<char *>((box.work + "/adir").c_str()));
        pressOk(d, true);
        EXPECT_EQ(boxTexts(d), (Names{msgGet(1047, (box.work + "/adir").c_str())}));
        EXPECT_EQ(varTmp(), Names{});
        hideBoxes(d);
        // Back to the server: the first side copied, the rest emptied.
        XmTextFieldSetString(r->texts[PATH1], const_cast<char *>("src/b.c"));
        XmToggleButtonSetState(r->toggles[SERVER], True, True);
        EXPECT_EQ(fieldOf(r, PATH2), "src/b.c");
        EXPECT_EQ(fieldOf(r, RELEASE2), "2.1");
        EXPECT_EQ(fieldOf(r, WORKFILE), "");
        EXPECT_TRUE(XtIsSensitive(r->texts[PATH2]));
    });
}

// The output file named as the workstation file that is compared (by its
// name or through a link): refused before the compare runs, the file as it
// was.  An output that exists is not emptied before the compare.
TEST(GuiFileDifferences, AnOutputThatIsTheWorkstationFileIsRefused) {
    NEED_XVFB();
    DiffBox box;
    inChild([&] {
        std::string why = privateVarTmp();
        if (!why.empty()) TEST_CANNOT_RUN(why);
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget d = openDifferences();
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        XmToggleButtonSetState(r->toggles[WORKSTATION], True, True);
        XmToggleButtonSetState(r->toggles[TOFILE], True, True);
        std::string local = box.work + "/src/a.c", link = box.work + "/a-link";
        ASSERT_EQ(symlink(local.c_str(), link.c_str()), 0);
        for (const std::string &out : {local, link}) {
            SCOPED_TRACE(out);
            XmTextFieldSetString(r->texts[OUTFILE], const_cast<char *>(out.c_str()));
            pressOk(d, true);
            EXPECT_EQ(boxTexts(d), (Names{tavoMessage(1927, out.c_str(), "")}));
            EXPECT_EQ(slurp(local), "one\nmine\n") << "the workstation file was written";
            hideBoxes(d);
        }
        // Another existing file takes the output (the client empties
        // nothing itself before the compare).
        std::string out = box.work + "/diff.out";
        put(out, "an earlier output\n");
        XmTextFieldSetString(r->texts[OUTFILE], const_cast<char *>(out.c_str()));
        pressOk(d, true);
        EXPECT_EQ(boxTexts(d), Names{});
        EXPECT_EQ(slurp(out), "2c2\n< two\n---\n> mine\n");
        EXPECT_EQ(varTmp(), Names{});
    });
}

// openDifferences with the workstation file compared and the output to
// a file.
Widget openDifferencesToFile() {
    Widget d = openDifferences();
    if (d == nullptr) return nullptr;
    DialogRec *r = dialogRecord(d);
    XmToggleButtonSetState(r->toggles[WORKSTATION], True, True);
    XmToggleButtonSetState(r->toggles[TOFILE], True, True);
    return d;
}

// An output name that is a link to nothing is refused before the compare
// runs: nothing is made where the link points.
TEST(GuiFileDifferences, AnOutputThatIsADanglingLinkIsRefused) {
    NEED_XVFB();
    DiffBox box;
    inChild([&] {
        std::string why = privateVarTmp();
        if (!why.empty()) TEST_CANNOT_RUN(why);
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget d = openDifferencesToFile();
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        std::string elsewhere = box.work + "/elsewhere", link = box.work + "/out-link";
        ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
        XmTextFieldSetString(r->texts[OUTFILE], const_cast<char *>(link.c_str()));
        pressOk(d, true);
        EXPECT_EQ(boxTexts(d).size(), 1u);
        EXPECT_NE(access(elsewhere.c_str(), F_OK), 0) << "a file was made where the link points";
        EXPECT_EQ(varTmp(), Names{});
    });
}

}  // namespace
