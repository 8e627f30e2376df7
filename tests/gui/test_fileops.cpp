// test_fileops.cpp - the File operations of a list window: Save As and Save
// of the list as shown and of a fresh report, Find and Find Next, Print
// through the print command with and without pr's header, and their
// refusals (a bad file name, no current query, no temporary directory, a
// print command that complains).
#include "guikit.h"  // gtest before the X headers

#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>

#include "etc.h"
#include "stal.h"

namespace {

// 30 host-list lines: login, host, user, name, area.
std::string hostLines(int n) {
    std::string raw;
    for (int i = 1; i <= n; i++)
        raw += "login" + std::to_string(i) + "|host" + std::to_string(i) + ".example|user" + std::to_string(i) +
               "|Name " + std::to_string(i) + "|Lab\n";
    return raw;
}

std::string readAll(const std::string &path) {
    std::ifstream f(path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The one open dialog "prompt" under the window's shell, or none.
Widget openDialog(int w) {
    for (Widget d : findWidgets(xlumen.window[w], "prompt"))
        if (XtIsManaged(d)) return d;
    return nullptr;
}

// Types text into the dialog's first text field.
void typeInto(Widget dialog, const std::string &text) {
    XmTextFieldSetString(findWidgets(dialog, "text")[0], const_cast<char *>(text.c_str()));
}

bool hasBox(Widget root, const std::string &prefix) {
    for (const std::string &t : boxTexts(root))
        if (t.rfind(prefix, 0) == 0) return true;
    return false;
}

// The selected positions of a window's list.
std::vector<int> selected(int w) {
    int *pos = nullptr, n = 0;
    std::vector<int> out;
    if (XmListGetSelectedPos(xlumen.list[w], &pos, &n))
        for (int i = 0; i < n; i++) out.push_back(pos[i]);
    XtFree((char *)pos);
    return out;
}

TEST(GuiFileOps, SaveAsWritesTheListAsShownOrAReport) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", hostLines(30));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(10, "1=1");
        pump();
        // Save with no remembered file opens Save As.
        save_to_file(nullptr, (XtPointer)10L, nullptr);
        Widget d = openDialog(10);
        ASSERT_NE(d, nullptr);
        screenshot(XtParent(d), "save-list-dialog");
        typeInto(d, "");
        pressDialog(d, XmNokCallback);
        EXPECT_TRUE(hasBox(XtParent(d), "2059-057"));
        typeInto(d, "two words");
        pressDialog(d, XmNokCallback);
        EXPECT_TRUE(hasBox(XtParent(d), "2059-006 The entry \"two words\""));
        EXPECT_EQ(access("two", F_OK), -1);
        typeInto(d, box.root + "/no/such/dir/list.txt");
        pressDialog(d, XmNokCallback);
        EXPECT_TRUE(hasBox(XtParent(d), "2059-039"));
        std::string path = box.work + "/hosts.txt";
        typeInto(d, path);
        pressDialog(d, XmNokCallback);
        pump();
        EXPECT_EQ(openDialog(10), nullptr) << "the dialog closed";
        std::string saved = readAll(path);
        std::istringstream lines(saved);
        std::string title, hyphens, line;
        std::getline(lines, title), std::getline(lines, hyphens);
        EXPECT_EQ(title.rfind("Login", 0), 0u) << title;
        EXPECT_EQ(hyphens, std::string(title.size(), '-'));
        int count = 0;
        while (std::getline(lines, line)) {
            count++;
            EXPECT_EQ(line.rfind("login", 0), 0u) << line;
        }
        EXPECT_EQ(count, 30);
        EXPECT_NE(box.readTavorc().find("*host.saveFileName:\t" + path), std::string::npos) << box.readTavorc();
        // Save writes the remembered file again without a dialog.
        remove(path.c_str());
        save_to_file(nullptr, (XtPointer)10L, nullptr);
        EXPECT_EQ(readAll(path), saved);
        EXPECT_EQ(openDialog(10), nullptr);
        // Report Table: a fresh report of the current query.
        box.can("Report", "report text");
        save_as_to_file(nullptr, (XtPointer)10L, nullptr);
        d = openDialog(10);
        std::vector<Widget> toggles = findWidgets(d, "toggle");
        ASSERT_EQ(toggles.size(), 2u) << "no Report Long in the Host Lists window";
        XmToggleButtonGadgetSetState(toggles[0], False, False);
        XmToggleButtonGadgetSetState(toggles[1], True, False);
        size_t before = box.calls().size();
        pressDialog(d, XmNokCallback);
        ASSERT_EQ(box.calls().size(), before + 1);
        EXPECT_EQ(box.calls().back().argv,
                  (std::vector<std::string>{"Report", "-view", "HostView", "-where", "1=1"}));
        EXPECT_EQ(readAll(path), "report text\n");
        // With no current query Report Table is refused, nothing written.
        xlumen.whereClause[10][0] = '\0';
        remove(path.c_str());
        save_as_to_file(nullptr, (XtPointer)10L, nullptr);
        d = openDialog(10);
        toggles = findWidgets(d, "toggle");
        XmToggleButtonGadgetSetState(toggles[0], False, False);
        XmToggleButtonGadgetSetState(toggles[1], True, False);
        before = box.calls().size();
        pressDialog(d, XmNokCallback);
        EXPECT_EQ(box.calls().size(), before);
        EXPECT_TRUE(hasBox(XtParent(d), "2059-018"));
        EXPECT_NE(openDialog(10), nullptr) << "the dialog stays";
        EXPECT_EQ(access(path.c_str(), F_OK), -1);
    });
}

// Save As onto a name that is no regular file: a fifo without a reader (the
// client never waits on it), a fifo with one (nothing is written into it)
// and a directory are refused with the error box, the dialog stays and the
// entry is left as it was.
TEST(GuiFileOps, SaveAsOntoAFifoOrADirectoryNeverWaitsAndWritesNothing) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", hostLines(3));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(10, "1=1");
        pump();
        std::string fifo = box.work + "/fifo", dir = box.work + "/dir";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        // A reader that keeps the fifo open without reading from it.
        int reader = -1;
        const struct {
            const char *what;
            std::string path;
            bool withReader;
        } cases[] = {{"a fifo without a reader", fifo, false},
                     {"a fifo with a reader", fifo, true},
                     {"a directory", dir, false}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            if (c.withReader) reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            save_as_to_file(nullptr, (XtPointer)10L, nullptr);
            Widget d = openDialog(10);
            ASSERT_NE(d, nullptr);
            typeInto(d, c.path);
            size_t boxes = boxTexts(XtParent(d)).size();
            alarm(20);  // a client that waits on the fifo ends here
            pressDialog(d, XmNokCallback);
            alarm(0);
            EXPECT_EQ(boxTexts(XtParent(d)).size(), boxes + 1) << "no error box";
            std::vector<std::string> texts = boxTexts(XtParent(d));
            ASSERT_FALSE(texts.empty());
            const std::string said = "2059-039 Cannot open \"" + c.path + "\" to write the results.\n" +
                                     "0011-243 The file " + c.path + " is no regular file (a fifo, a device or a\n" +
                                     "         directory): nothing is written to it.\n";
            EXPECT_EQ(texts.back(), said);
            EXPECT_NE(openDialog(10), nullptr) << "the dialog stays";
            pressDialog(d, XmNcancelCallback);
            pump(100);
            // Save of the same name (remembered) says the same.
            boxes = boxTexts(xlumen.window[10]).size();
            EXPECT_EQ(write_list_to_file(nullptr, 10, c.path.c_str()), 0);
            texts = boxTexts(xlumen.window[10]);
            ASSERT_EQ(texts.size(), boxes + 1);
            EXPECT_EQ(texts.back(), said);
        }
        char got[16];
        EXPECT_EQ(read(reader, got, sizeof got), 0) << "something was written into the fifo";
        close(reader);
        struct stat st{};
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        ASSERT_EQ(lstat(dir.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
    });
}

// Save As onto a symbolic link to nothing (one left in a shared directory
// by someone else): no file is made where it points, the link stays, and
// the error box says why, as Save says for the same name.
TEST(GuiFileOps, SaveAsOntoALinkToNothingMakesNoFileWhereItPoints) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", hostLines(3));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(10, "1=1");
        pump();
        std::string target = box.work + "/elsewhere", link = box.work + "/saved.txt";
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        const std::string said = "2059-039 Cannot open \"" + link + "\" to write the results.\n" +
                                 "0011-227 It could not be written whole: " + strerror(ENOENT) + ".  The file " +
                                 link + " is\n         left as it was.\n";
        save_as_to_file(nullptr, (XtPointer)10L, nullptr);
        Widget d = openDialog(10);
        ASSERT_NE(d, nullptr);
        typeInto(d, link);
        pressDialog(d, XmNokCallback);
        EXPECT_EQ(access(target.c_str(), F_OK), -1) << "a file was made where the link points";
        ASSERT_EQ(openDialog(10), d) << "the dialog closed: the list was saved through the link";
        std::vector<std::string> texts = boxTexts(XtParent(d));
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), said);
        struct stat st{};
        ASSERT_EQ(lstat(link.c_str(), &st), 0) << "the link was removed";
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        // Save of the same name says the same.
        pressDialog(d, XmNcancelCallback);
        pump(100);
        size_t boxes = boxTexts(xlumen.window[10]).size();
        EXPECT_EQ(write_list_to_file(nullptr, 10, link.c_str()), 0);
        texts = boxTexts(xlumen.window[10]);
        ASSERT_EQ(texts.size(), boxes + 1);
        EXPECT_EQ(texts.back(), said);
        EXPECT_EQ(access(target.c_str(), F_OK), -1);
    });
}

// The seam's write that lets a few bytes through and then finds the disk
// full, as a nearly full file system does.
size_t passing = 0;
ssize_t nearlyFull(int fd, const void *buf, size_t n) {
    if (passing == 0) return errno = ENOSPC, -1;
    size_t k = n < passing ? n : passing;
    passing -= k;
    return write(fd, buf, k);
}

// Save of a list, of a report and of the Information window's text on a
// disk that fills while it writes: the user's file keeps its old text, the
// error box says why, and no temporary stays; once there is room, Save
// writes the new text.
TEST(GuiFileOps, ASaveThatCannotBeWrittenWholeLeavesTheFile) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", hostLines(30));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(10, "1=1");
        information(nullptr, (XtPointer) "information text\n", nullptr);
        pump();
        std::string dir = box.work + "/saved", path = dir + "/kept.txt";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        const std::string old = "the user's old text\n";
        const struct {
            const char *what;
            std::function<int()> save;
            Widget shell;
        } saves[] = {
            {"a list", [&] { return write_list_to_file(nullptr, 10, path.c_str()); }, xlumen.window[10]},
            {"a report", [&] { return write_report_to_file(xlumen.window[10], 10, path.c_str(), 0); },
             xlumen.window[10]},
            {"the Information window",
             [&] { return write_text_to_file(nullptr, WIN_INFORMATION, path.c_str()); },
             xlumen.window[WIN_INFORMATION]},
        };
        for (const auto &c : saves) {
            SCOPED_TRACE(c.what);
            ASSERT_NE(c.shell, nullptr);
            std::ofstream(path) << old;
            size_t boxes = boxTexts(c.shell).size();
            passing = 7;
            auto realWrite = osEnv.write;
            osEnv.write = nearlyFull;
            int rc = c.save();
            osEnv.write = realWrite;
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(readAll(path), old) << "the file was cut";
            std::vector<std::string> texts = boxTexts(c.shell);
            ASSERT_EQ(texts.size(), boxes + 1);
            EXPECT_EQ(texts.back(), "2059-039 Cannot open \"" + path + "\" to write the results.\n" +
                                        "0011-227 It could not be written whole: " + strerror(ENOSPC) +
                                        ".  The file " + path + " is\n         left as it was.\n");
            DIR *d = opendir(dir.c_str());
            ASSERT_NE(d, nullptr);
            while (struct dirent *e = readdir(d)) {
                std::string name = e->d_name;
                EXPECT_TRUE(name == "." || name == ".." || name == "kept.txt") << "left behind: " << name;
            }
            closedir(d);
            EXPECT_EQ(c.save(), 1);
            EXPECT_NE(readAll(path), old);
        }
        EXPECT_EQ(readAll(path), "information text\n\n");
    });
}

// Save as an ordinary user where no temporary can be made beside the file:
// the user's own writable file in a directory the user may not write is
// written in place (a write that is not whole says so); a new name there,
// or a file the user may not write, is refused with the directory named.
// A name whose last part is too long for a temporary's name of its own is
// saved whole all the same.
TEST(GuiFileOps, ASaveWhereNoTemporaryMayBeMadeGoesInPlaceOrNamesTheDirectory) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", hostLines(3));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(10, "1=1");
        pump();
        const uid_t user = 65534;
        for (const std::string &d : {box.root, box.work}) ASSERT_EQ(chmod(d.c_str(), 0755), 0);
        std::string ro = box.work + "/ro", rw = box.work + "/rw";
        std::string mine = ro + "/mine.txt", theirs = ro + "/readonly.txt", fresh = ro + "/fresh.txt";
        std::string longName = rw + "/" + std::string(245, 'l');
        ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(rw.c_str(), 0755), 0);
        const std::string old = "the user's old and rather longer text\n";
        for (const std::string &f : {mine, theirs}) {
            std::ofstream(f) << old;
            ASSERT_EQ(chown(f.c_str(), user, user), 0);
        }
        ASSERT_EQ(chmod(theirs.c_str(), 0444), 0);
        for (const std::string &d : {ro, rw}) ASSERT_EQ(chown(d.c_str(), user, user), 0);
        ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
        ASSERT_EQ(setresgid(user, user, user), 0);
        ASSERT_EQ(setresuid(user, user, user), 0);
        auto said = [&](const std::string &path, int n) {
            std::vector<std::string> texts = boxTexts(xlumen.window[10]);
            std::string id = "0011-" + std::to_string(n - 1619);
            return !texts.empty() && texts.back().find(id) != std::string::npos &&
                   texts.back().find(path) != std::string::npos;
        };
        // In place, whole.
        EXPECT_EQ(write_list_to_file(nullptr, 10, mine.c_str()), 1);
        std::string list = readAll(mine);
        EXPECT_NE(list, old);
        EXPECT_NE(list.find('\n'), std::string::npos);
        // In place, not whole: said so.
        std::ofstream(mine) << old;
        passing = 7;
        auto realWrite = osEnv.write;
        osEnv.write = nearlyFull;
        EXPECT_EQ(write_list_to_file(nullptr, 10, mine.c_str()), 0);
        osEnv.write = realWrite;
        EXPECT_TRUE(said(mine, 1926)) << boxTexts(xlumen.window[10]).back();
        // Nothing to write in place: the directory is named.
        for (const std::string &f : {fresh, theirs}) {
            SCOPED_TRACE(f);
            EXPECT_EQ(write_list_to_file(nullptr, 10, f.c_str()), 0);
            EXPECT_TRUE(said(ro, 1925)) << boxTexts(xlumen.window[10]).back();
        }
        EXPECT_NE(access(fresh.c_str(), F_OK), 0) << "a new file was made";
        EXPECT_EQ(readAll(theirs), old);
        // A name of 245 bytes is saved whole, with nothing left beside it.
        EXPECT_EQ(write_list_to_file(nullptr, 10, longName.c_str()), 1);
        EXPECT_EQ(readAll(longName), list);
        for (const std::string &d : {ro, rw}) {
            DIR *dir = opendir(d.c_str());
            ASSERT_NE(dir, nullptr);
            while (struct dirent *e = readdir(dir)) {
                std::string name = e->d_name;
                EXPECT_TRUE(name[0] != '.' || name == "." || name == "..") << "left behind: " << name;
            }
            closedir(dir);
        }
    });
}

TEST(GuiFileOps, FindAndFindNextWalkDownTheList) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    std::string raw;
    for (int i = 1; i <= 10000; i++)
        raw += "l" + std::to_string(i) + "|h|u|" + (i == 3 || i == 7 || i == 9990 ? "Needle" : "hay") + "|a\n";
    box.can("Report", raw);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(10, "1=1");
        pump();
        // Find Next before any Find: an empty string is never found.
        find_next(nullptr, (XtPointer)10L, nullptr);
        EXPECT_TRUE(hasBox(xlumen.window[10], "Input text \"\" not found"));
        find_text(nullptr, (XtPointer)10L, nullptr);
        Widget d = openDialog(10);
        ASSERT_NE(d, nullptr);
        typeInto(d, "");
        pressDialog(d, XmNokCallback);
        EXPECT_TRUE(hasBox(XtParent(d), "2059-057"));
        typeInto(d, "Needle");
        pressDialog(d, XmNokCallback);
        EXPECT_EQ(openDialog(10), nullptr);
        EXPECT_EQ(selected(10), std::vector<int>{3});
        EXPECT_EQ(anySelection(10), 1) << "the window's selection follows";
        find_next(nullptr, (XtPointer)10L, nullptr);
        EXPECT_EQ(selected(10), std::vector<int>{7});
        find_next(nullptr, (XtPointer)10L, nullptr);
        EXPECT_EQ(selected(10), std::vector<int>{9990});
        EXPECT_TRUE(visible_item(xlumen.list[10], 9990)) << "scrolled into view";
        int boxes = (int)messageBoxes(xlumen.window[10]).size();
        find_next(nullptr, (XtPointer)10L, nullptr);
        EXPECT_EQ(selected(10), std::vector<int>{9990});
        EXPECT_EQ((int)messageBoxes(xlumen.window[10]).size(), boxes + 1);
        // Case-sensitive.
        snprintf(xlumen.findText, sizeof xlumen.findText, "NEEDLE");
        XmListDeselectAllItems(xlumen.list[10]);
        process_find_text(nullptr, 10, 1);
        EXPECT_TRUE(selected(10).empty());
    });
}

// The files in a directory.
int filesIn(const std::string &dir) {
    int n = 0;
    DIR *d = opendir(dir.c_str());
    if (!d) return -1;
    while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

TEST(GuiFileOps, PrintGoesThroughPrIntoThePrintCommand) {
    NEED_XVFB();
    GuiSandbox box;
    std::string printed = box.root + "/printed", tmp = box.root + "/tmp/";
    mkdir(tmp.c_str(), 0700);
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*printCommand:\tcat > " + printed + "\n");
    box.can("Report", hostLines(3));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        set_print_directory(tmp.c_str());
        open_list_window(10, "1=1");
        pump();
        print_list(nullptr, (XtPointer)10L, nullptr);
        Widget d = openDialog(10);
        ASSERT_NE(d, nullptr);
        Widget title = findWidgets(d, "text")[0], header = findWidgets(d, "header")[0];
        EXPECT_FALSE(XtIsSensitive(title));
        screenshot(XtParent(d), "print-list-dialog");
        pressDialog(d, XmNokCallback);
        pump();
        std::string out = readAll(printed);
        EXPECT_EQ(out.rfind("Login", 0), 0u) << "no pr header: " << out;
        EXPECT_NE(out.find("login3"), std::string::npos);
        EXPECT_EQ(filesIn(tmp), 0) << "the temporary file is removed";
        EXPECT_EQ(openDialog(10), nullptr);
        // Header on with a title of shell characters: one literal argument.
        print_list(nullptr, (XtPointer)10L, nullptr);
        d = openDialog(10);
        title = findWidgets(d, "text")[0], header = findWidgets(d, "header")[0];
        XmToggleButtonGadgetSetState(header, True, True);
        EXPECT_TRUE(XtIsSensitive(title));
        XmTextFieldSetString(title, const_cast<char *>("Hosts 'of' $(today)"));
        pressDialog(d, XmNokCallback);
        out = readAll(printed);
        EXPECT_NE(out.find("Hosts 'of' $(today)"), std::string::npos) << out;
        // A print command that complains: its error, the file removed, the
        // dialog stays.
        putUdbPrintCommand("cat >/dev/null; echo printer on fire >&2");
        print_list(nullptr, (XtPointer)10L, nullptr);
        d = openDialog(10);
        pressDialog(d, XmNokCallback);
        EXPECT_TRUE(hasBox(XtParent(d), "printer on fire"));
        EXPECT_EQ(filesIn(tmp), 0);
        EXPECT_NE(openDialog(10), nullptr);
        // No temporary directory: message 1010, the dialog stays.
        set_print_directory((box.root + "/none/").c_str());
        pressDialog(d, XmNokCallback);
        EXPECT_TRUE(hasBox(XtParent(d), "2059-017 Cannot open a temporary file in the \"" + box.root + "/none/\""));
    });
}

}  // namespace
