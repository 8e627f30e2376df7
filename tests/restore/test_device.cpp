// test_device.cpp - the operator's questions of a device restore, driven on
// tavorestore's standard input: the medium question before each extraction
// (continue, quit, asked again after an answer that is not valid, the input
// ending) and the question whether a file already in the family home is
// overwritten.  What the operator keeps stays; what this run extracted goes
// again when the run ends early.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "archivetest.h"
#include "needs.h"

namespace {

// The files of the crafted archive, in the order the restore extracts them.
const char *const smallFiles[] = {"TAVOarchive.users", "TAVOarchive.dbData", "TAVOarchive.notesData",
                                  "TAVOarchive.versionsData", "TAVOarchive.info"};

// A new family and a device archive made with cpio from a work directory:
// the list file naming every archive file in the order of the restore, the
// small files (the populate file holds one path row) but no clean-up file,
// maps or version-control files.
class DeviceQuestions : public ArchiveFamilyTest {
  protected:
    void ready() override {
        work = f.scratch + "/medium";
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
        std::ofstream(work + "/TAVOarchive.CPIOlist")
            << "./TAVOarchive.users\n./TAVOarchive.dbData\n./TAVOarchive.notesData\n./TAVOarchive.versionsData\n"
               "./TAVOarchive.VCcleanup\n./TAVOarchive.info\n./TAVOarchive.CPIOlist\n";
        std::ofstream(work + "/TAVOarchive.users") << "dev1\n";
        std::ofstream(work + "/TAVOarchive.dbData") << "INSERT INTO PATH (ID, NAME) VALUES (80, 'src/f.c');\n";
        std::ofstream(work + "/TAVOarchive.notesData") << "";
        std::ofstream(work + "/TAVOarchive.versionsData") << "";
        std::ofstream(work + "/TAVOarchive.info") << archiveInfoText();
        device = deviceMake();
        std::string cmd = "cd '" + work + "' && printf '%s\\n' ./TAVOarchive.CPIOlist";
        for (const char *name : smallFiles) cmd += std::string(" ./") + name;
        cmd += " | cpio -o --quiet > '" + device + "' && chmod 644 '" + device + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void TearDown() override {
        if (!device.empty()) unlink(device.c_str());
        ArchiveFamilyTest::TearDown();
    }
    // The archive files that lie in the family home now.
    std::string archiveFilesInHome() {
        std::string names;
        for (const char *name : {"TAVOarchive.CPIOlist", "TAVOarchive.users", "TAVOarchive.dbData",
                                 "TAVOarchive.notesData", "TAVOarchive.versionsData", "TAVOarchive.info"}) {
            if (access((f.home + "/" + name).c_str(), F_OK) == 0) names += std::string(name) + " ";
        }
        return names;
    }
    // Writes a file of the operator's own into the family home.
    void operatorFile(const std::string &name) {
        std::string path = f.home + "/" + name;
        std::ofstream(path) << "the operator's own\n";
        chown(path.c_str(), f.uid, f.gid);
    }
    std::string work, device;
};

// The times text stands in out.
int count(const std::string &out, const std::string &text) {
    int n = 0;
    for (size_t at = 0; (at = out.find(text, at)) != std::string::npos; at += text.size()) n++;
    return n;
}

TEST_F(DeviceQuestions, TheMediumQuestionGoesOnQuitsOrAsksAgain) {
    std::string ten;
    for (int n = 0; n < 10; n++) ten += "1\n";
    const struct {
        const char *name;
        std::string answers;  // after the device's name
        int asked;            // medium questions printed
        int invalid;          // answers refused with 1307
        const char *left;     // the archive files in the home afterwards
        bool restored;        // the run ends complete
    } cases[] = {
        {"quit at the first file", "2\n", 1, 0, "", false},
        // The populate file stays where a failed device restore put it.
        {"quit after two files", "1\n1\n2\n", 3, 0, "TAVOarchive.dbData ", false},
        {"the input ends", "", 1, 1, "", false},
        {"the input ends after a file", "1\n", 2, 1, "", false},
        {"answers that are not valid", "x\n12\n3\n\n2\n", 4, 3, "", false},
        // Last: a complete restore makes the family one that is not new.
        {"an answer that is not valid on the way", "1\n1\nx\n" + ten.substr(4), 11, 1, "", true},
    };
    for (const auto &c : cases) {
        ArchiveRun run = runRestore(f, "2\n" + device + "\n" + c.answers);
        EXPECT_EQ(run.status, c.restored ? 0 : 1) << c.name << "\n" << run.out;
        EXPECT_EQ(count(run.out, msgText(1491)), c.asked) << c.name << "\n" << run.out;
        EXPECT_EQ(count(run.out, msgText(1307)), c.invalid) << c.name << "\n" << run.out;
        // Whether the run quits or ends complete, the other copies it
        // extracted are gone, and so is its semaphore.
        EXPECT_EQ(archiveFilesInHome(), c.left) << c.name;
        EXPECT_EQ(familySemaphoreExists(f, 'n'), 0) << c.name;
        if (c.restored) {
            EXPECT_EQ(run.out.substr(run.out.size() - msgText(1402).size()), msgText(1402)) << c.name;
            EXPECT_EQ(sql(f, "SELECT NAME FROM PATH WHERE ID = 80;"), "src/f.c\n") << c.name;
        } else {
            // A quit is the clean-up path's end, before anything was loaded.
            std::string end = msgText(1539) + msgText(1541) + msgText(1344);
            EXPECT_EQ(run.out.substr(run.out.size() - std::min(end.size(), run.out.size())), end) << c.name;
            EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM PATH WHERE ID = 80;"), "0\n") << c.name;
        }
        unlink((f.home + "/TAVOarchive.dbData").c_str());
    }
}

TEST_F(DeviceQuestions, AFileAlreadyInTheHomeIsOverwrittenOnlyWhenTheOperatorSaysSo) {
    const struct {
        const char *name;  // the file in the home
        const char *answer;
        bool overwritten;
        int invalid;  // answers refused with 1307
    } cases[] = {
        {"TAVOarchive.CPIOlist", "2\n", false, 0},  {"TAVOarchive.CPIOlist", "x\n", false, 1},
        {"TAVOarchive.CPIOlist", "", false, 1},     {"TAVOarchive.CPIOlist", "1\n", true, 0},
        {"TAVOarchive.CPIOlist", "12\n", true, 0},  {"TAVOarchive.users", "2\n", false, 0},
        {"TAVOarchive.users", "3\n", false, 1},     {"TAVOarchive.users", "1\n", true, 0},
        {"TAVOarchive.info", "2\n", false, 0},      {"TAVOarchive.info", "1\n", true, 0},
    };
    for (const auto &c : cases) {
        std::string path = f.home + "/" + c.name;
        operatorFile(c.name);
        // Continue at every medium question before the file's (the list
        // file is asked about in the dialogue, the information file after
        // five), answer, continue once more and quit at the next question;
        // an input that ends ends with the answer.
        bool list = std::string(c.name) == "TAVOarchive.CPIOlist", info = std::string(c.name) == "TAVOarchive.info";
        std::string input = "2\n" + device + "\n";
        for (int n = 0; n < (info ? 5 : 0); n++) input += "1\n";
        input += c.answer;
        if (c.answer[0] != '\0') input += "1\n2\n";
        ArchiveRun run = runRestore(f, input);
        EXPECT_EQ(run.status, 1) << c.name << " " << c.answer << "\n" << run.out;
        EXPECT_EQ(count(run.out, msgText(1417, path.c_str())), 1) << c.name << " " << c.answer << "\n" << run.out;
        EXPECT_EQ(count(run.out, msgText(1307)), c.invalid) << c.name << " " << c.answer << "\n" << run.out;
        // The populate file, extracted before the information file, stays.
        std::string left = info ? "TAVOarchive.dbData " : "";
        std::string extracted = list ? msgText(1414, device.c_str())
                                     : msgText(1418, ("./" + std::string(c.name)).c_str(), device.c_str());
        if (c.overwritten) {
            // The archive's copy replaced the operator's file, and went
            // with the run's other copies when it quit.
            EXPECT_EQ(count(run.out, extracted), 1) << c.name << " " << c.answer << "\n" << run.out;
            EXPECT_EQ(archiveFilesInHome(), left) << c.name << " " << c.answer;
            // The archive's list, not the operator's text, guided the run
            // to its first small file.
            if (list) {
                EXPECT_EQ(count(run.out, msgText(1418, "./TAVOarchive.users", device.c_str())), 1) << c.answer;
            }
        } else {
            // Nothing came from the medium in its place, and the file is
            // the operator's still.
            EXPECT_EQ(count(run.out, extracted), 0) << c.name << " " << c.answer << "\n" << run.out;
            EXPECT_EQ(fileText(path), "the operator's own\n") << c.name << " " << c.answer;
            EXPECT_EQ(archiveFilesInHome(), left + c.name + " ") << c.name << " " << c.answer;
        }
        unlink(path.c_str());
        unlink((f.home + "/TAVOarchive.dbData").c_str());
    }
}

}  // namespace
