// test_prefs.cpp - the preference database over a real .tavorc: reading the
// keys (first words, whole values, cuts, Booleans), a damaged file, the
// first start, and setters that replace the file whole through a rename.
#include "guikit.h"  // gtest before the X headers

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "stal.h"

namespace {

// Loads the preferences of a sandbox home as start-up does.
void load(const GuiSandbox &box) {
    // The order matters: the sandbox path goes into homeDir before the database is created, so the
    // .tavorc consulted is the one in the test's own home. Running it again in one process must
    // drop earlier values, which the table test and the task test both depend on.
    initialize();
    xlumen.appShell = nullptr;
    snprintf(xlumen.homeDir, sizeof xlumen.homeDir, "%s", box.home.c_str());
    setUserDefaultPreferences();
    createUserPreferencesDatabase();
    getUserPreferences();
}

// One row of the key table: the text written to .tavorc, the accessor to call after loading, and
// the string it must return. An empty line stands for a file that sets nothing, so the row checks
// a default.
struct ReadCase {
    const char *line;           // one line of .tavorc
    const char *(*getter)();
    const char *expected;
};

const char *printCommand() { return getUdbPrintCommand(); }
const char *family() { return getUdbFamily(); }
const char *userID() { return getUdbUserID(); }
const char *logFile() { return getUdbLogFileName(); }
const char *directory() { return getUdbDirectory(); }
const char *extractDirectory() { return getUdbExtractDirectory(); }

TEST(GuiPrefs, KeysReadAsTheirTableSays) {
    // Some keys stop at the first blank and others take the whole value: "fam  second" gives
    // "fam", while "/tmp/my dir" comes back intact. The blanks after the colon are skipped in both
    // kinds, and shell characters are plain text, so "$(rm -rf x);'q'" is merely cut to "$(rm".
    const ReadCase cases[] = {
        {"*family:\t  fam  second\n", family, "fam"},
        {"*printCommand:\tlpr -P laser -h\n", printCommand, "lpr -P laser -h"},
        {"*userID:\tabcdefghijklmnopqrstuvwxyz0123456789\n", userID, "abcdefghijklmnopqrstuvwxyz01234"},  // a login: 31 bytes
        {"", logFile, "tavo.log"},
        {"", printCommand, "lpr"},
        {"*family:\t$(rm -rf x);'q'\n", family, "$(rm"},
        {"*directory:\t/tmp/my dir\n", directory, "/tmp/my dir"},
        {"*extractDirectory:\t/tmp/my dir\n", extractDirectory, "/tmp/my dir"},
        {"*logFileName:\tmy log\n", logFile, "my log"},
    };
    // A fresh home and reload per row keeps rows independent; the later empty file must give "lpr"
    // again, not the "lpr -P laser -h" of an earlier row.
    for (const ReadCase &c : cases) {
        GuiSandbox box;
        box.tavorc(c.line);
        load(box);
        EXPECT_STREQ(c.getter(), c.expected) << c.line;
    }
}

TEST(GuiPrefs, BooleansAndPerWindowKeys) {
    GuiSandbox box;
    box.tavorc("*defect.autoRefresh:\ton\n*defect.confirmation:\tYES\n*track.autoRefresh:\tmaybe\n"
               "*inclusion.confirmation:\tTrue\n*multipleInfoWindows:\t1\n*level_query:\tname like 'a%'\n");
    load(box);
    EXPECT_TRUE(getUdbAutoRefresh(5));
    EXPECT_TRUE(getUdbConfirmation(5));
    EXPECT_FALSE(getUdbAutoRefresh(17)) << "a word the conversion does not know keeps the default";
    EXPECT_TRUE(getUdbConfirmation(12)) << "the Level Members window's stem is inclusion";
    EXPECT_TRUE(getUdbMultipleInfoWindows());
    EXPECT_STREQ(getUdbQuery(11), "name like 'a%'");
    EXPECT_STREQ(getUdbQuery(5), "");
}

TEST(GuiPrefs, DamagedFileKeepsTheEntriesThatParse) {
    GuiSandbox box;
    // The explicit length cuts the text in mid-key: the first four lines take 60 bytes, so 64
    // leaves "*tas" as an unfinished last entry without colon or newline.
    box.tavorc(std::string("*family:\tgood\nno colon on this line\n\x01\x02garbage\xff\n*userID:\tbob\n*task1_descr", 64));
    load(box);
    EXPECT_STREQ(getUdbFamily(), "good");
    EXPECT_STREQ(getUdbUserID(), "bob");
    EXPECT_STREQ(getUdbTaskDesc(0), "");
}

TEST(GuiPrefs, FirstStartWritesAnEmptyFile) {
    GuiSandbox box;
    load(box);
    struct stat st;
    // ASSERT rather than EXPECT, since st holds nothing usable if stat fails.
    ASSERT_EQ(stat((box.home + "/.tavorc").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_STREQ(getUdbLogFileName(), "tavo.log");
}

TEST(GuiPrefs, SetterReplacesTheWholeFileThroughARename) {
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*unknownKey:\tkept\n");
    load(box);
    std::string old = box.home + "/old";
    // The hard link keeps a second name on the original inode. A rename over .tavorc leaves that
    // inode untouched, whereas writing in place would change what is read through "old".
    ASSERT_EQ(link((box.home + "/.tavorc").c_str(), old.c_str()), 0);
    putUdbFamily("fam2");
    std::string now = box.readTavorc();
    EXPECT_NE(now.find("*family:\tfam2\n"), std::string::npos) << now;
    EXPECT_NE(now.find("*userID:\tbob\n"), std::string::npos) << now;
    EXPECT_NE(now.find("*unknownKey:\tkept\n"), std::string::npos) << now;
    std::ifstream f(old);
    std::string before((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(before, "*userID:\tbob\n*unknownKey:\tkept\n") << "the old file was written over, not replaced";
    int entries = 0;
    for (auto &e : std::filesystem::directory_iterator(box.home)) entries += e.is_regular_file();
    // The two regular files are .tavorc and the link "old"; directory_iterator lists dot files
    // too.
    EXPECT_EQ(entries, 2) << "a temporary file was left behind";
    EXPECT_STREQ(getUdbFamily(), "fam2");
}

TEST(GuiPrefs, UnwritableFileKeepsTheValueForTheRun) {
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n");
    load(box);
    std::filesystem::remove_all(box.home);  // nowhere to write
    putUdbUserID("carol");
    EXPECT_STREQ(getUdbUserID(), "carol");
}

TEST(GuiPrefs, TasksMoveWhenOneIsDeletedOrInserted) {
    GuiSandbox box;
    load(box);
    for (int s = 0; s < 5; s++) putUdbTask(("t" + std::to_string(s)).c_str(), "q", "defect", s);
    // Slots count from 0 and the last argument is the number of tasks in use: removing slot 3 of 5
    // moves t4 down from 4 to 3 and empties slot 4.
    delUdbTask(3, 5);
    EXPECT_STREQ(getUdbTaskDesc(3), "t4");
    EXPECT_STREQ(getUdbTaskDesc(4), "");
    // With four tasks left, inserting at slot 2 pushes t2 to 3 and t4 to 4.
    insertUdbTask("new", "name = '1'", "track", 2, 4);
    const char *expected[] = {"t0", "t1", "new", "t2", "t4", ""};
    for (int s = 0; s < 6; s++) EXPECT_STREQ(getUdbTaskDesc(s), expected[s]) << s;
    EXPECT_STREQ(getUdbTaskWindow(2), "track");
    EXPECT_STREQ(getUdbTaskQuery(2), "name = '1'");
    // The file holds them: a second load sees the same slots.
    load(box);
    EXPECT_STREQ(getUdbTaskDesc(2), "new");
    EXPECT_STREQ(getUdbTaskDesc(4), "t4");
}

}  // namespace
