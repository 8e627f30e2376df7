// test_prefswrite.cpp - the preference file's text and its writes in
// process: the text is the resource manager's own file text for hostile
// values and reads back as the same entries; a setter whose write fails
// leaves the file and says so once; a .tavorc larger than the bound (or
// that cannot be read) is said at the load and never written over.  Each
// test runs in a fresh process (one preference record per process).
#include "guikit.h"  // gtest before the X headers

#include <X11/Xresource.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "etc.h"
#include "prefsfile.h"
#include "stal.h"

namespace {

std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Loads the preferences of a sandbox home as the client's start-up does.
void load(const GuiSandbox &box) {
    initialize();
    xlumen.appShell = nullptr;
    snprintf(xlumen.homeDir, sizeof xlumen.homeDir, "%s", box.home.c_str());
    setUserDefaultPreferences();
    createUserPreferencesDatabase();
    getUserPreferences();
}

// Standard error of this process into a file while it lives; text() is
// what was written since.
struct StderrCapture {
    std::string path;
    int saved = -1;
    explicit StderrCapture(const std::string &dir) : path(dir + "/stderr") {
        fflush(stderr);
        saved = dup(2);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() {
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
    std::string text() {
        fflush(stderr);
        return readFile(path);
    }
};

// The entries of a resource file's text, sorted: a line that ends in an
// odd number of backslashes goes on with the next one.  (Two databases of
// the same entries enumerate them in the order they were put.)
std::vector<std::string> entriesOf(const std::string &text) {
    std::vector<std::string> out;
    std::string entry;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        entry += line + "\n";
        size_t backslashes = line.size() - (line.find_last_not_of('\\') + 1);
        if (line.find_last_not_of('\\') == std::string::npos) backslashes = line.size();
        if (backslashes % 2 == 1) continue;
        out.push_back(entry);
        entry.clear();
    }
    if (!entry.empty()) out.push_back(entry);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(PrefsWrite, TheTextIsTheResourceManagersOwnAndReadsBackTheSameEntries) {
    inChild([] {
        GuiSandbox box;
        load(box);
        holdUserPreferencesWrites(true);
        // 400 entries, then the hostile values, through the setters' own
        // put (a window's query keeps its value whole).
        for (int i = 0; i < 400; i++) putUdbTask(("task " + std::to_string(i)).c_str(), "q", "defect", i % TASK_SLOTS);
        for (int w = 0; w < (int)hostileValues().size(); w++) putUdbQuery(hostileValues()[w].second.c_str(), w);
        std::string text;
        ASSERT_EQ(preferencesText(&text), 0);
        // The resource manager writes the same database to a file.
        ASSERT_EQ(writeUserPreferences(), 0);
        std::string written = box.readTavorc();
        EXPECT_EQ(text, written);
        std::string viaXrm = box.root + "/viaXrm";
        XrmDatabase copy = XrmGetStringDatabase(text.c_str());
        XrmPutFileDatabase(copy, viaXrm.c_str());
        XrmDestroyDatabase(copy);
        EXPECT_EQ(entriesOf(readFile(viaXrm)), entriesOf(text)) << "the text differs from the resource manager's file";
        EXPECT_EQ(entriesOf(text).size(), 300u + hostileValues().size()) << text;
        for (int w = 0; w < (int)hostileValues().size(); w++) {
            std::string key = std::string(xlumen.windowName[w]) + "_query";
            EXPECT_EQ(prefXrmValue(text, key), hostileValues()[w].second) << hostileValues()[w].first;
        }
        EXPECT_EQ(prefXrmValue(text, "task100_description"), "task 399");
    });
}

TEST(PrefsWrite, AnEntryOfEveryBindingAndTypeIsWrittenAsTheResourceManagerDoes) {
    // Entries that a hand-edited file may hold: tight and loose bindings,
    // several levels, a name without a binding.
    inChild([] {
        XrmInitialize();
        XrmDatabase db = XrmGetStringDatabase("tavo.defect.autoRefresh:\tTrue\n*a*b.c:\tx\nfirst:\tone\n");
        for (const auto &[key, value] : hostileValues()) XrmPutStringResource(&db, ("*" + key).c_str(), value.c_str());
        GuiSandbox box;
        std::string viaXrm = box.root + "/viaXrm";
        XrmPutFileDatabase(db, viaXrm.c_str());
        box.tavorc(readFile(viaXrm));
        load(box);
        std::string text;
        ASSERT_EQ(preferencesText(&text), 0);
        EXPECT_EQ(entriesOf(text), entriesOf(readFile(viaXrm)));
        EXPECT_EQ(entriesOf(text).size(), 3 + hostileValues().size()) << text;
        XrmDestroyDatabase(db);
    });
}

// A write function that always fails with "no space".
ssize_t noSpace(int, const void *, size_t) { return errno = ENOSPC, -1; }

TEST(PrefsWrite, ASetterWhoseWriteFailsLeavesTheFileAndSaysSoOnce) {
    inChild([] {
        GuiSandbox box;
        std::string before;
        for (int i = 0; i < 400; i++) before += "*entry" + std::to_string(i) + ":\tvalue " + std::to_string(i) + "\n";
        box.tavorc(before);
        load(box);
        StderrCapture err(box.root);
        const std::string said = "0011-220 The preference file " + box.home + "/.tavorc cannot be written: " +
                                 strerror(ENOSPC) + ".\n";
        auto realWrite = osEnv.write;
        osEnv.write = noSpace;
        putUdbFamily("fam1");
        putUdbTask("t", "q", "defect", 3);
        delUdbTask(0, 10);  // ten slots moved, one write more
        osEnv.write = realWrite;
        EXPECT_EQ(box.readTavorc(), before) << "entries were lost";
        EXPECT_STREQ(getUdbFamily(), "fam1") << "the value holds for the run";
        std::string text = err.text();
        EXPECT_EQ(text.find(said), 0u) << text;
        EXPECT_EQ(text.find("0011-220", 1), std::string::npos) << "said more than once: " << text;
        for (auto &e : std::filesystem::directory_iterator(box.home))
            EXPECT_EQ(e.path().filename(), ".tavorc") << "left behind";
        // A write that succeeds takes every value; a later failure is said again.
        putUdbUserID("carol");
        EXPECT_EQ(prefXrmValue(box.readTavorc(), "family"), "fam1");
        EXPECT_EQ(prefXrmValue(box.readTavorc(), "entry399"), "value 399");
        osEnv.write = noSpace;
        putUdbUserID("dave");
        osEnv.write = realWrite;
        text = err.text();
        EXPECT_NE(text.find("0011-220", 1), std::string::npos) << text;
        EXPECT_EQ(prefXrmValue(box.readTavorc(), "userID"), "carol");
    });
}

// The seam's rename that lets `renamesLeft` renames through and then fails,
// as a disk that fills or a client killed between two writes would stop.
int renamesLeft = 0, renamesDone = 0;
int countedRename(const char *from, const char *to) {
    renamesDone++;
    if (renamesLeft-- <= 0) return errno = ENOSPC, -1;
    return rename(from, to);
}

// The descriptions of the file's first count task slots, joined by blanks.
std::string fileTasks(const std::string &text, int count) {
    auto e = prefEntries(text);
    std::string out;
    for (int s = 1; s <= count; s++) out += prefValue(e, "task" + std::to_string(s) + "_description") + " ";
    return out;
}

// A task deleted or inserted moves every later slot: the file holds the
// old list or the new one whole, whichever write of it fails, never a list
// half moved (a task twice, another lost).
TEST(PrefsWrite, ADeletedOrInsertedTaskLeavesTheOldListOrTheNewOneWhole) {
    const struct {
        const char *what;
        std::function<void()> change;
        const char *after;
    } cases[] = {
        {"a delete", [] { delUdbTask(0, 5); }, "b c d e  (absent) "},
        {"an insert", [] { insertUdbTask("n", "qn", "defect", 0, 5); }, "n a b c d e "},
    };
    for (const auto &c : cases) {
        for (int passing = 0; passing < 6; passing++) {
            SCOPED_TRACE(std::string(c.what) + ", renames passing: " + std::to_string(passing));
            inChild([&] {
                GuiSandbox box;
                std::string before;
                for (int s = 1; s <= 5; s++) {
                    std::string n = std::to_string(s), d(1, static_cast<char>('a' + s - 1));
                    before += "*task" + n + "_description:\t" + d + "\n*task" + n + "_window:\tdefect\n*task" + n +
                              "_query:\tq" + d + "\n";
                }
                box.tavorc(before);
                load(box);
                const std::string old = "a b c d e (absent) ";
                ASSERT_EQ(fileTasks(box.readTavorc(), 6), old);
                StderrCapture err(box.root);
                auto realRename = osEnv.rename;
                renamesLeft = passing;
                renamesDone = 0;
                osEnv.rename = countedRename;
                c.change();
                osEnv.rename = realRename;
                std::string tasks = fileTasks(box.readTavorc(), 6);
                EXPECT_TRUE(tasks == old || tasks == c.after) << "the file's tasks: " << tasks;
                EXPECT_EQ(tasks == c.after, passing > 0);
                EXPECT_EQ(renamesDone, 1) << "the file was written for every slot moved";
            });
        }
    }
}

TEST(PrefsWrite, AFileTooLargeOrUnreadableIsSaidAndNeverWrittenOver) {
    const struct {
        const char *what;
        off_t size;       // a sparse file of NUL bytes of this size, or
        bool directory;   // a directory in its place
        const char *said;
    } cases[] = {
        {"3 GB of NUL bytes", off_t(3) << 30, false, "0011-222"},
        {"one byte past the bound", off_t(PREFS_FILE_LIMIT) + 1, false, "0011-222"},
        {"a directory", 0, true, "0011-221"},
    };
    for (const auto &c : cases) {
        inChild([&] {
            GuiSandbox box;
            std::string path = box.home + "/.tavorc";
            if (c.directory) {
                ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            } else {
                int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
                ASSERT_EQ(ftruncate(fd, c.size), 0);
                close(fd);
            }
            struct stat st0 {};
            ASSERT_EQ(stat(path.c_str(), &st0), 0);
            StderrCapture err(box.root);
            load(box);
            EXPECT_STREQ(getUdbPrintCommand(), "lpr") << c.what << ": the defaults hold";
            putUdbFamily("fam");
            putUdbUserID("carol");
            std::string text = err.text();
            EXPECT_EQ(text.find(std::string(c.said) + " The preference file " + path), 0u) << c.what << ": " << text;
            EXPECT_EQ(text.find("0011-22", 1), std::string::npos) << c.what << ": said more than once: " << text;
            struct stat st1 {};
            ASSERT_EQ(stat(path.c_str(), &st1), 0);
            EXPECT_EQ(st1.st_ino, st0.st_ino) << c.what << ": replaced";
            EXPECT_EQ(st1.st_size, st0.st_size) << c.what << ": changed";
        });
    }
}

// A .tavorc of another user than the effective one, itself or the file
// that its link names, is never written (root would otherwise rewrite
// another user's file through a link that user left): the setter says so
// once with the owner, and the value holds for the run.
TEST(PrefsWrite, AFileOfAnotherUserIsNeverWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    for (bool viaLink : {true, false}) {
        inChild([&] {
            GuiSandbox box;
            std::string path = box.home + "/.tavorc", theirs = box.root + "/theirs";
            ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
            std::string file = viaLink ? theirs + "/tavorc" : path;
            std::ofstream(file) << "*family:\ttheirs\n";
            ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
            if (viaLink) {
                ASSERT_EQ(symlink(file.c_str(), path.c_str()), 0);
            }
            load(box);
            StderrCapture err(box.root);
            putUdbFamily("mine");
            putUdbUserID("carol");
            EXPECT_EQ(readFile(file), "*family:\ttheirs\n") << viaLink;
            EXPECT_STREQ(getUdbFamily(), "mine");
            struct passwd *pw = getpwuid(65534);
            std::string owner = pw ? pw->pw_name : "65534";
            std::string text = err.text();
            EXPECT_EQ(text.find("0011-224 The preference file " + path + " belongs to " + owner + ", not to the user"),
                      0u)
                << text;
            EXPECT_EQ(text.find("0011-22", 1), std::string::npos) << "said more than once: " << text;
            struct stat st {};
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 65534u);
            for (auto &e : std::filesystem::directory_iterator(theirs)) EXPECT_EQ(e.path(), file) << "left behind";
        });
    }
}

// The path that the seam's sync gives to another user (uid 65534) before
// it syncs: a file that changes hands while its new text is written.
std::string handedOver;
int syncAfterHandingOver(int fd) {
    if (!handedOver.empty() && chown(handedOver.c_str(), 65534, 65534) != 0) return errno = EIO, -1;
    return fsync(fd);
}

// A .tavorc that is the user's at the writer's first look and changes hands
// while the new text is written (through the sync of its temporary) is not
// replaced: the writer looks again just before the rename, and the setter
// says whose the file now is.
TEST(PrefsWrite, AFileThatChangesHandsWhileItIsWrittenIsNotReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    inChild([] {
        GuiSandbox box;
        const std::string before = "*family:\tmine\n";
        box.tavorc(before);
        std::string path = box.home + "/.tavorc";
        ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
        load(box);
        StderrCapture err(box.root);
        handedOver = path;
        auto realSync = osEnv.fsync;
        osEnv.fsync = syncAfterHandingOver;
        putUdbFamily("other");
        osEnv.fsync = realSync;
        handedOver.clear();
        EXPECT_EQ(readFile(path), before) << "replaced after it changed hands";
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        struct passwd *pw = getpwuid(65534);
        std::string owner = pw ? pw->pw_name : "65534";
        std::string text = err.text();
        EXPECT_EQ(text.find("0011-224 The preference file " + path + " belongs to " + owner), 0u) << text;
        for (auto &e : std::filesystem::directory_iterator(box.home))
            EXPECT_EQ(e.path(), path) << "left behind";
    });
}

}  // namespace

// Values that the file's syntax must escape, each as a key of its own.
const std::vector<std::pair<std::string, std::string>> &hostileValues() {
    static const std::vector<std::pair<std::string, std::string>> values = {
        {"plain", "lpr -P laser"},
        {"empty", ""},
        {"backslashes", "C:\\dir\\n\\\\x\\"},
        {"newlines", "line one\nline two\n"},
        {"onlyNewline", "\n"},
        {"leadingBlanks", "   three blanks"},
        {"leadingTab", "\ttab first"},
        {"trailingBlanks", "blanks after   "},
        {"nonAscii", "caf\xc3\xa9 \xc4\x80 \xe2\x82\xac \xf0\x9f\x98\x80"},  // bytes 0x80 to 0x9f among them
        {"controls", "bell\a esc\x1b del\x7f c1\xc2\x85 cr\r"},
        {"colon", "a: b :c"},
        {"hash", "#not a comment"},
        {"bang", "!not a comment"},
        {"quote", "name = 'x' and \"y\""},
    };
    return values;
}

// The value of key (loose binding) in the database the text gives, or
// "(absent)".
std::string prefXrmValue(const std::string &text, const std::string &key) {
    XrmDatabase db = XrmGetStringDatabase(text.c_str());
    char *type = nullptr;
    XrmValue v;
    std::string out = "(absent)";
    if (db && XrmGetResource(db, key.c_str(), key.c_str(), &type, &v)) out = std::string(v.addr, v.size - 1);
    XrmDestroyDatabase(db);
    return out;
}

