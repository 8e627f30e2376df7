// test_heldsetters.cpp - the preference setters with their file writes held:
// the record and the in-memory database change, the file on disk does not
// until it is written once; every key lands under the name the client's
// reader looks for.  Each test runs in a fresh process (one preference
// record per process).
#include "guikit.h"  // gtest before the X headers
#include "prefsfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "stal.h"

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, the same
// as an empty file, so a caller that must tell them apart has to check that the file exists first.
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
    // The path goes in before the database is built below, so that the .tavorc in play is the
    // sandbox's. snprintf cuts a path longer than the field instead of running past its end.
    snprintf(xlumen.homeDir, sizeof xlumen.homeDir, "%s", box.home.c_str());
    setUserDefaultPreferences();
    createUserPreferencesDatabase();
    getUserPreferences();
}

// Gives a Boolean the spelling that the file uses, so that one string comparison serves the flag
// rows and the text rows alike.
std::string flag(Boolean b) { return b ? "True" : "False"; }

// One setter: the key and value it puts, and the record's value after it.
struct SetterCase {
    // Written without the leading "*", as prefEntries strips it. Numbers in keys count from 1
    // while the setters' slots count from 0: slot 9 is task10, slot 99 is release100.
    const char *key;
    // Kept apart from recordValue because a record field can be shorter than the text put: for
    // "0644" the file holds "0644" and the record "064".
    const char *fileValue;
    // Empty in the rows whose key is put by another row's call: putUdbTask and putUdbMapping each
    // set three keys at once, so the rows after them only check.
    std::function<void()> put;
    // Returns a std::string, so the checks compare characters and not addresses.
    std::function<std::string()> record;
    const char *recordValue;
};

// Each row must name a different key, because the first test takes the number of rows as the
// number of entries that the written file gains.
const SetterCase setterCases[] = {
    {"family", "fam2", [] { putUdbFamily("fam2"); }, [] { return std::string(getUdbFamily()); }, "fam2"},
    {"userID", "carol", [] { putUdbUserID("carol"); }, [] { return std::string(getUdbUserID()); }, "carol"},
    {"printCommand", "lpr -P x", [] { putUdbPrintCommand("lpr -P x"); },
     [] { return std::string(getUdbPrintCommand()); }, "lpr -P x"},
    {"directory", "/work", [] { putUdbDirectory("/work"); }, [] { return std::string(getUdbDirectory()); }, "/work"},
    {"compareCommand", "diff -b", [] { putUdbCompareCommand("diff -b"); },
     [] { return std::string(getUdbCompareCommand()); }, "diff -b"},
    {"logFileName", "my.log", [] { putUdbLogFileName("my.log"); }, [] { return std::string(getUdbLogFileName()); },
     "my.log"},
    {"extractHost", "node1", [] { putUdbExtractHost("node1"); }, [] { return std::string(getUdbExtractHost()); },
     "node1"},
    {"extractDirectory", "/x", [] { putUdbExtractDirectory("/x"); },
     [] { return std::string(getUdbExtractDirectory()); }, "/x"},
    // The record's field holds 10 characters; the file keeps the whole value.
    {"uid", "123456789012", [] { putUdbUID("123456789012"); }, [] { return std::string(getUdbUID()); }, "1234567890"},
    {"gid", "42", [] { putUdbGID("42"); }, [] { return std::string(getUdbGID()); }, "42"},
    {"filePermission", "0644", [] { putUdbFilePermission("0644"); },
     [] { return std::string(getUdbFilePermission()); }, "064"},
    {"directoryPermission", "755", [] { putUdbDirectoryPermission("755"); },
     [] { return std::string(getUdbDirectoryPermission()); }, "755"},
    {"initialComponent", "top", [] { putUdbInitialComponent("top"); },
     [] { return std::string(getUdbInitialComponent()); }, "top"},
    {"XprPrintDev", "lp0", [] { putUdbXprDevName("lp0"); }, [] { return std::string(getUdbXprDevName()); }, "lp0"},
    {"XprPrintReverse", "False", [] { putUdbXprReverse(False); }, [] { return flag(getUdbXprReverse()); }, "False"},
    {"XprPrintDate", "False", [] { putUdbPrintDate(False); }, [] { return flag(getUdbPrintDate()); }, "False"},
    {"displayCmdBox", "True", [] { putUdbDisplayCmdBox(True); }, [] { return flag(getUdbDisplayCmdBox()); }, "True"},
    {"multipleInfoWindows", "True", [] { putUdbMultipleInfoWindows(True); },
     [] { return flag(getUdbMultipleInfoWindows()); }, "True"},
    {"treeLayout", "1", [] { putUdbLayout(1); }, [] { return std::to_string(getUdbLayout()); }, "1"},
    {"defect.autoRefresh", "True", [] { putUdbAutoRefresh(True, 5); }, [] { return flag(getUdbAutoRefresh(5)); },
     "True"},
    {"inclusion.confirmation", "True", [] { putUdbConfirmation(True, 12); },
     [] { return flag(getUdbConfirmation(12)); }, "True"},
    {"CompTreeView.saveFileName", "tree.txt", [] { putUdbSaveFileName("tree.txt", 22); },
     [] { return std::string(getUdbSaveFileName(22)); }, "tree.txt"},
    {"verification_query", "name = '1'", [] { putUdbQuery("name = '1'", 19); },
     [] { return std::string(getUdbQuery(19)); }, "name = '1'"},
    {"task10_window", "track", [] { putUdbTask("Tracks", "state = 'x'", "track", 9); },
     [] { return std::string(getUdbTaskWindow(9)); }, "track"},
    {"task10_description", "Tracks", [] {}, [] { return std::string(getUdbTaskDesc(9)); }, "Tracks"},
    {"task10_query", "state = 'x'", [] {}, [] { return std::string(getUdbTaskQuery(9)); }, "state = 'x'"},
    {"directory_prefix100", "/src", [] { putUdbMapping("/src", "rel1", "comp1", 99); },
     [] { return std::string(getUdbMappingPrefix(99)); }, "/src"},
    {"release100", "rel1", [] {}, [] { return std::string(getUdbMappingRelease(99)); }, "rel1"},
    {"component100", "comp1", [] {}, [] { return std::string(getUdbMappingComponent(99)); }, "comp1"},
};

TEST(HeldSetters, TheFileStaysUntilItIsWrittenOnce) {
    inChild([] {
        GuiSandbox box;
        // One entry that no setter knows, which must survive the write, and one that the table
        // also sets, which must be replaced and not added.
        const std::string before = "*unknownKey:\tkept\n*family:\told\n";
        box.tavorc(before);
        load(box);
        std::string path = box.home + "/.tavorc";
        struct stat st0 {};
        ASSERT_EQ(stat(path.c_str(), &st0), 0);

        holdUserPreferencesWrites(true);
        for (const SetterCase &c : setterCases) c.put();
        struct stat st1 {};
        ASSERT_EQ(stat(path.c_str(), &st1), 0);
        // The inode shows a replacement by rename even if the new text were the same; the text
        // comparison after it shows a write in place.
        EXPECT_EQ(st1.st_ino, st0.st_ino) << "a held setter replaced the file";
        EXPECT_EQ(box.readTavorc(), before) << "a held setter wrote the file";
        // Read only after the last put, so a setter that spoils another one's field shows up here
        // too.
        for (const SetterCase &c : setterCases) EXPECT_EQ(c.record(), c.recordValue) << c.key;

        writeUserPreferences();
        auto e = prefEntries(box.readTavorc());
        for (const SetterCase &c : setterCases) EXPECT_EQ(prefValue(e, c.key), c.fileValue) << c.key;
        EXPECT_EQ(prefValue(e, "unknownKey"), "kept");
        // The 29 rows and unknownKey make 30 entries. The old family line adds none, since its key
        // is in the table.
        EXPECT_EQ(e.size(), std::size(setterCases) + 1) << box.readTavorc();

        // The client's reader finds every key where the setter put it.
        setUserDefaultPreferences();
        createUserPreferencesDatabase();
        getUserPreferences();
        // For uid the file holds twelve digits and the record must again show "1234567890", so the
        // reader has to cut the value just as the setter does.
        for (const SetterCase &c : setterCases) EXPECT_EQ(c.record(), c.recordValue) << "read back: " << c.key;

        // Released, a setter writes at once again.
        holdUserPreferencesWrites(false);
        putUdbUserID("dave");
        // No writeUserPreferences call comes in between, so "dave" can only have reached the file
        // through the setter itself; the last value written was "carol".
        EXPECT_EQ(prefValue(prefEntries(box.readTavorc()), "userID"), "dave");
    });
}

TEST(HeldSetters, ATaskSlotPutTwiceKeepsTheSecondTexts) {
    inChild([] {
        GuiSandbox box;
        load(box);
        holdUserPreferencesWrites(true);
        putUdbTask("first", "name = 'a'", "defect", 4);
        // The empty query is a value like any other: it must clear "name = 'a'", not leave it
        // standing.
        putUdbTask("second", "", "track", 4);
        EXPECT_STREQ(getUdbTaskDesc(4), "second");
        EXPECT_STREQ(getUdbTaskQuery(4), "");
        EXPECT_STREQ(getUdbTaskWindow(4), "track");
        // Slots 0 to 3 were never put, yet 5 is expected: the count is the last used slot plus
        // one, not the number of filled slots.
        EXPECT_EQ(numOfTasks(), 5);
        EXPECT_EQ(box.readTavorc(), "");
        writeUserPreferences();
        std::string text = box.readTavorc();
        auto e = prefEntries(text);
        EXPECT_EQ(prefValue(e, "task5_description"), "second");
        // An empty value still has its line in the file; without one, prefValue would return
        // "(absent)".
        EXPECT_EQ(prefValue(e, "task5_query"), "");
        EXPECT_EQ(prefValue(e, "task5_window"), "track");
        // Searches the raw text because prefEntries keeps only the last line of a repeated key and
        // would hide a stale one.
        EXPECT_EQ(text.find("first"), std::string::npos) << text;
        EXPECT_EQ(e.size(), 3u) << text;
    });
}

TEST(HeldSetters, AllTasksReorderedTakeTheirOwnStrings) {
    inChild([] {
        GuiSandbox box;
        load(box);
        // Writes are not held here, so these calls create the .tavorc that is linked below.
        putUdbTask("a", "qa", "defect", 0);
        putUdbTask("b", "qb", "feature", 1);
        putUdbTask("c", "qc", "track", 2);
        TaskRec tasks[TASK_SLOTS];
        getUdbAllTasks(tasks);
        const char *cDesc = tasks[2].description;
        // Whole records change places, so description, query and window move together and the
        // order becomes c, b, a.
        std::swap(tasks[0], tasks[2]);
        std::string old = box.root + "/old";
        // A second hard link to the present file. If the setter puts a new file in its place, this
        // name still reaches the old text; a write in place would show through both names.
        ASSERT_EQ(link((box.home + "/.tavorc").c_str(), old.c_str()), 0);
        putUdbAllTasks(tasks);
        // Compares addresses, unlike EXPECT_STREQ below. The slot keeps the very string it was
        // given, so a caller must not free or reuse it after the call.
        EXPECT_EQ(getUdbTaskDesc(0), cDesc) << "the slot took a copy, not the given string";
        const char *expected[] = {"c", "b", "a", ""};
        for (int s = 0; s < 4; s++) EXPECT_STREQ(getUdbTaskDesc(s), expected[s]) << s;
        EXPECT_STREQ(getUdbTaskWindow(2), "defect");
        auto e = prefEntries(box.readTavorc());
        EXPECT_EQ(prefValue(e, "task1_description"), "c");
        EXPECT_EQ(prefValue(e, "task1_query"), "qc");
        EXPECT_EQ(prefValue(e, "task3_window"), "defect");
        // An empty string and not "(absent)": writing the tasks together also puts lines for
        // unused slots, up to the hundredth.
        EXPECT_EQ(prefValue(e, "task100_description"), "");
        // The three single puts wrote only the keys of their own slots, so this key in the old
        // file could only come from the later write.
        EXPECT_EQ(prefEntries(readFile(old)).count("task100_description"), 0u) << "the file was written in place";
    });
}

}  // namespace
