// test_dialogue.cpp - the options dialogue of tavoarchive, driven in process
// with scripted answers: every refusal with its message, the names and the
// destination it sets, and the paths of the archive files it builds.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "archive.h"
#include "archivetest.h"
#include "msg.h"
#include "namelimits.h"

namespace {

// A scratch directory with a family home, an empty and a non-empty
// directory.
class Dialogue : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so the template must be a writable array; a pointer
        // to a string literal would not do. If it fails, the ASSERT leaves SetUp and the test body
        // does not run.
        char t[] = "/tmp/archdlgXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        home = dir + "/home";
        empty = dir + "/empty";
        full = dir + "/full";
        for (const std::string &d : {home, empty, full}) mkdir(d.c_str(), 0700);
        // The temporary stream is destroyed, and so closed, at the end of this statement: x is on
        // disk before the test body runs. It is what makes this directory non-empty.
        std::ofstream(full + "/x") << "x";
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // Runs the dialogue on input; returns its result, the output in *out.
    int run(const std::string &input, std::string *out) {
        // arch is global state that outlives a run, and several tests call run more than once. The
        // initialisation comes before the two family fields are set, as it could overwrite them
        // otherwise.
        archiveStateInit();
        snprintf(arch.familyHomeDir, sizeof arch.familyHomeDir, "%s", home.c_str());
        snprintf(arch.familyName, sizeof arch.familyName, "fam");
        std::string in = input;
        // The stream reads straight from the buffer of in, so in must live until arch.in is
        // closed; that is why the input is copied into a local. A size of 0 is not portable for
        // fmemopen, so an empty input is opened over one byte, the string's terminating null.
        arch.in = fmemopen(in.data(), in.size() ? in.size() : 1, "r");
        if (input.empty()) getc(arch.in);  // an empty input: at its end at once
        char *text = nullptr;
        size_t size = 0;
        // open_memstream stores the address and length of its buffer in text and size, and these
        // are dependable only after a flush or a close. The output is therefore copied to *out
        // after the fclose below, not before.
        arch.out = open_memstream(&text, &size);
        int rc = getArchiveOptionAndParms();
        fclose(arch.in);
        fclose(arch.out);
        *out = text ? text : "";
        // The buffer of open_memstream belongs to the caller and is released here; fclose does not
        // do it.
        free(text);
        // The closed streams must not stay in the global state. The rest of arch is left as the
        // dialogue set it, since the tests read the names, flags and paths from it after run
        // returns.
        arch.in = stdin;
        arch.out = stdout;
        return rc;
    }
    // home becomes the family home directory in run, empty serves as an acceptable destination,
    // and full is refused as one with message 1316.
    std::string dir, home, empty, full;
};

// The texts of the menus up to the destination of an archive of releases.
std::string toDestination() { return msgText(1304) + msgText(1306) + msgText(1310) + msgText(1311) + msgText(1312); }

// Each input is a whole conversation, one answer a line, and the expected text is each prompt up
// to the refused answer followed by the refusal. Answer 3 in the first or second menu after an
// archive was chosen ends the dialogue without message 1307: "2\n3\n" prints 1304 and 1306 and
// nothing more. Other unusable answers, the end of the input included, do print 1307.
TEST_F(Dialogue, EveryRefusalPrintsItsMessageAndEndsTheDialogue) {
    // One character past the longest release and level name (namelimits.h).
    std::string long16(RELEASE_NAME_LIMIT, 'p');
    // long16 is typed as a release name in some cases and as a level name in another, and each
    // expects the same maximum in message 1346. Should the two limits ever differ, the test stops
    // compiling until it gets a name for each.
    static_assert(RELEASE_NAME_LIMIT == LEVEL_NAME_LIMIT, "one name past both limits");
    // With its leading slash this makes a path of 197 bytes, past the 195 that message 1363
    // reports. The long device name works the same way: /dev/rmt/0123456789 has 19 characters
    // against a limit of 15.
    std::string name196(196, 'd');
    struct Case {
        std::string input;
        std::string expected;  // the whole output
    } cases[] = {
        {"3\n", msgText(1304)},
        {"12\n", msgText(1304) + msgText(1307)},
        {"a\n", msgText(1304) + msgText(1307)},
        {"", msgText(1304) + msgText(1307)},
        {"2\n3\n", msgText(1304) + msgText(1306)},
        {"1\n4\n", msgText(1304) + msgText(1305) + msgText(1307)},
        {"2\n2\n   \n", msgText(1304) + msgText(1306) + msgText(1310) + msgText(1382)},
        {"2\n2\nr1 " + long16 + "\n",
         msgText(1304) + msgText(1306) + msgText(1310) + msgText(1346, long16.c_str(), RELEASE_NAME_LIMIT - 1)},
        {"2\n1\n" + long16 + "\n", msgText(1304) + msgText(1306) + msgText(1308) + msgText(1346, long16.c_str(), RELEASE_NAME_LIMIT - 1)},
        {"2\n1\nl1\n" + long16 + "\n",
         msgText(1304) + msgText(1306) + msgText(1308) + msgText(1309) + msgText(1346, long16.c_str(), RELEASE_NAME_LIMIT - 1)},
        {"2\n2\nr1\n3\n", msgText(1304) + msgText(1306) + msgText(1310) + msgText(1311) + msgText(1307)},
        {"2\n2\nr1\n2\n3\n",
         msgText(1304) + msgText(1306) + msgText(1310) + msgText(1311) + msgText(1520) + msgText(1307)},
        {"2\n2\nr1\n1\n3\n", toDestination() + msgText(1307)},
        {"2\n2\nr1\n1\n1\n/u/arch.1\n",
         toDestination() + msgText(1313, home.c_str()) + msgText(1473, "/u/arch.1", "tavoarchive")},
        {"2\n2\nr1\n1\n1\n/" + name196 + "\n",
         toDestination() + msgText(1313, home.c_str()) + msgText(1363, ("/" + name196).c_str(), 195)},
        {"2\n2\nr1\n1\n1\n" + dir + "/none\n",
         toDestination() + msgText(1313, home.c_str()) + msgText(1315, (dir + "/none").c_str())},
        {"2\n2\nr1\n1\n1\n" + full + "\n", toDestination() + msgText(1313, home.c_str()) + msgText(1316, full.c_str())},
        {"2\n2\nr1\n1\n2\n/dev/mt0\n", toDestination() + msgText(1314) + msgText(1475, "/dev/mt0")},
        {"2\n2\nr1\n1\n2\n/dev/rmt/0123456789\n",
         toDestination() + msgText(1314) + msgText(1364, "/dev/rmt/0123456789", 15)},
        {"2\n2\nr1\n1\n2\n/dev/rmt/0m\n5\n", toDestination() + msgText(1314) + msgText(1383) + msgText(1307)},
        {"2\n2\nr1\n1\n2\n/dev/rmt/0m\n2\n" + dir + "/none\n",
         toDestination() + msgText(1314) + msgText(1383) + msgText(1384) + msgText(1315, (dir + "/none").c_str())},
        {"2\n2\nr1\n1\n3\n", toDestination() + msgText(1307)},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(run(c.input, &out), 1) << c.input;
        // The comparison covers the complete output, so a prompt printed after the refusal fails
        // the case just as a wrong message does.
        EXPECT_EQ(out, c.expected) << c.input;
    }
}

// The limits count bytes. longDir has 101 characters but 1 + 100 * 2 = 201 bytes, over 195;
// longDevice has 11 characters but 6 + 5 * 2 = 16 bytes, over 15. A check that counted characters
// in the UTF-8 locale would let both through.
TEST_F(Dialogue, ANameThatTheRestoreWouldRefuseIsRefusedHere) {
    // Names of multibyte characters: fewer characters than the limits,
    // more bytes than tavorestore takes.
    std::string e100, e5;
    for (int n = 0; n < 100; n++) e100 += "\u00e9";
    for (int n = 0; n < 5; n++) e5 += "\u00e9";
    std::string longDir = "/" + e100, longDevice = "/dev/r" + e5;
    // A relative name whose full name holds a '.'.
    std::string dotted = dir + "/a.b";
    mkdir(dotted.c_str(), 0700);
    mkdir((dotted + "/dest").c_str(), 0700);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The third case types only "dest", which has no dot itself. The dialogue has to complete it
    // from the working directory, and message 1473 must then show the full name. cwd keeps the old
    // directory for the way back.
    ASSERT_EQ(chdir(dotted.c_str()), 0);
    // The string that setlocale returns may be overwritten by a later call, so it is copied before
    // the locale is changed.
    std::string saved = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"2\n2\nr1\n1\n1\n" + longDir + "\n",
         toDestination() + msgText(1313, home.c_str()) + msgText(1363, longDir.c_str(), 195)},
        {"2\n2\nr1\n1\n2\n" + longDevice + "\n", toDestination() + msgText(1314) + msgText(1364, longDevice.c_str(), 15)},
        {"2\n2\nr1\n1\n1\ndest\n",
         toDestination() + msgText(1313, home.c_str()) + msgText(1473, (dotted + "/dest").c_str(), "tavoarchive")},
    };
    for (const auto &c : cases) {
        std::string out;
        EXPECT_EQ(run(c.input, &out), 1) << c.input;
        EXPECT_EQ(out, c.expected) << c.input;
    }
    // Locale and working directory belong to the whole process, so later tests would inherit them.
    // The chdir also leaves the scratch directory before TearDown deletes it.
    setlocale(LC_ALL, saved.c_str());
    ASSERT_EQ(chdir(cwd), 0);
}

// A release or level that Release -create and Level -create make, at the
// name table's limit in characters and in bytes, can be archived: the
// dialogue takes its name whole.
TEST_F(Dialogue, TheLongestReleaseAndLevelNamesAreTaken) {
    std::string saved = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    // rel2 is as long as rel and differs in its last byte only. If the dialogue cut a name by one
    // byte, the two would become equal and the comparison of the list would fail.
    std::string rel(RELEASE_NAME_LIMIT - 1, 'r'), rel2 = rel.substr(1) + "2";
    std::string lev(LEVEL_NAME_LIMIT - 1, 'l');
    std::string multi = "x";  // 31 bytes of which 15 are two-byte characters
    for (int n = 0; n < (RELEASE_NAME_LIMIT - 2) / 2; n++) multi += "\u00e9";
    // The loop adds two bytes a turn to the one-byte "x", so it reaches the limit exactly only
    // when RELEASE_NAME_LIMIT is even. This assertion catches an odd limit, for which the name
    // would come out one byte short.
    ASSERT_EQ(multi.size(), static_cast<size_t>(RELEASE_NAME_LIMIT - 1));
    // The inputs choose the estimate, which ends after the release names, so no destination is
    // needed. With the second answer 1 a level name is asked for before the releases; with 2 the
    // level name stays empty.
    const struct {
        std::string input, level;
        std::vector<std::string> releases;
    } cases[] = {
        {"1\n2\n" + rel + " " + rel2 + "\n", "", {rel, rel2}},
        {"1\n2\n" + multi + "\n", "", {multi}},
        {"1\n1\n" + lev + "\n" + rel + "\n", lev, {rel}},
        {"1\n1\n" + multi + "\n" + multi + "\n", multi, {multi}},
    };
    for (const auto &c : cases) {
        std::string out;
        EXPECT_EQ(run(c.input, &out), 0) << c.input << out;
        EXPECT_EQ(std::string(arch.levelName), c.level) << c.input;
        std::vector<std::string> names;
        // The list keeps its own position, so it is rewound before the walk. The loop has no other
        // step: listGet both returns a name and moves on.
        listRewind(arch.relNameList);
        while (!listEnd(arch.relNameList)) names.push_back(static_cast<char *>(listGet(arch.relNameList)));
        EXPECT_EQ(names, c.releases) << c.input;
    }
    setlocale(LC_ALL, saved.c_str());
}

// The input has a double blank, a repeated rel1 and a trailing blank. None of them may produce an
// empty or second entry, and the names keep the order of their first appearance.
TEST_F(Dialogue, ReleaseNamesAreSplitAtBlanksOnceEach) {
    std::string out;
    ASSERT_EQ(run("1\n2\nrel1  rel2 rel1 \n", &out), 0) << out;
    EXPECT_EQ(arch.archiving, 0);
    std::vector<std::string> names;
    listRewind(arch.relNameList);
    while (!listEnd(arch.relNameList)) names.push_back(static_cast<char *>(listGet(arch.relNameList)));
    EXPECT_EQ(names, (std::vector<std::string>{"rel1", "rel2"}));
    EXPECT_EQ(arch.files[AF_DBDATA].path[0],
              '\0');  // an estimate has no destination
    EXPECT_EQ(out, msgText(1304) + msgText(1305) + msgText(1310));
}

// The answers are: archive, by level, lev1, rel1, removal, removal confirmed, file system,
// destination. Removal needs both answers to be 2, as the second run below shows by confirming
// with 1 and getting deleteAfterArchive 0.
TEST_F(Dialogue, FileSystemArchiveBuildsThePathsInTheDestination) {
    std::string out;
    ASSERT_EQ(run("2\n1\nlev1\nrel1\n2\n2\n1\n" + empty + "\n", &out), 0) << out;
    EXPECT_EQ(std::string(arch.levelName), "lev1");
    EXPECT_EQ(arch.deleteAfterArchive, 1);
    EXPECT_EQ(std::string(arch.fileSystemName), empty);
    EXPECT_EQ(std::string(arch.files[AF_DBDATA].path), empty + "/TAVOarchive.dbData");
    EXPECT_EQ(std::string(arch.files[AF_INFO].path), empty + "/TAVOarchive.info");
    EXPECT_EQ(std::string(arch.files[AF_NOTES].path), empty + "/TAVOarchive.notesData");
    // The PVCS clean-up list is placed in the family home even though the destination is
    // elsewhere. The two paths checked next stay empty for a file system archive; the device test
    // expects them set.
    EXPECT_EQ(std::string(arch.files[AF_PVCS].path), home + "/TAVOarchive.PVCS_clean");
    EXPECT_EQ(arch.files[AF_CPIO].path[0], '\0');
    EXPECT_EQ(arch.files[AF_VCCLEAN].path[0], '\0');

    // Removal chosen, then not confirmed.
    ASSERT_EQ(run("2\n2\nrel1\n2\n1\n1\n" + empty + "\n", &out), 0) << out;
    EXPECT_EQ(arch.deleteAfterArchive, 0);

    // A leftover PVCS clean-up list in the home refuses any family.
    std::ofstream(home + "/TAVOarchive.PVCS_clean") << "";
    // The leftover file is empty, so its existence alone is enough for the refusal. No removal is
    // asked for here either: the check does not depend on that answer.
    EXPECT_EQ(run("2\n2\nrel1\n1\n1\n" + empty + "\n", &out), 1);
    EXPECT_EQ(out, toDestination() + msgText(1313, home.c_str()) +
                       msgText(1433, (home + "/TAVOarchive.PVCS_clean").c_str()));
}

TEST_F(Dialogue, DeviceArchiveNamesEveryLeftoverFile) {
    std::string out;
    ASSERT_EQ(run("2\n2\nrel1\n1\n2\n/dev/rmt/0m\n1\n", &out), 0) << out;
    // The last answer, 1, takes the family home itself as the working directory, and the work
    // files are then placed directly in it.
    EXPECT_EQ(arch.workDirIsFamilyHome, 1);
    EXPECT_EQ(std::string(arch.files[AF_VCCLEAN].path), home + "/TAVOarchive.VCcleanup");
    EXPECT_EQ(std::string(arch.files[AF_CPIO].path), home + "/TAVOarchive.CPIOlist");

    // A working directory outside the family home is refused: the restore
    // takes no names but those relative to the home.
    EXPECT_EQ(run("2\n2\nrel1\n1\n2\n/dev/nrmt0\n2\n" + full + "\n", &out), 1);
    EXPECT_EQ(out, toDestination() + msgText(1314) + msgText(1383) + msgText(1384) +
                       msgText(1728, full.c_str(), home.c_str()));

    std::string work = home + "/work";
    mkdir(work.c_str(), 0700);
    std::ofstream(work + "/TAVOarchive.users") << "";
    std::ofstream(work + "/TAVOarchive.export") << "";
    // Two leftovers are present and both must be reported in one run, users before export: the
    // check goes through the whole set of files before it refuses.
    EXPECT_EQ(run("2\n2\nrel1\n1\n2\n/dev/nrmt0\n2\n" + work + "\n", &out), 1);
    EXPECT_EQ(out, toDestination() + msgText(1314) + msgText(1383) + msgText(1384) +
                       msgText(1433, (work + "/TAVOarchive.users").c_str()) +
                       msgText(1433, (work + "/TAVOarchive.export").c_str()));
}

}  // namespace
