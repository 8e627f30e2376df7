// test_vcfiles.cpp - the version-control files of archives of the release
// fixture, made by the real program over real CSSC files: the copy of a
// release archive is the family's file byte for byte; a level archive's
// copy loses the deltas of the versions it does not archive while the
// family's file stays as it was; a device archive lists those deltas in its
// clean-up file instead.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "archivetest.h"
#include "needs.h"

namespace {

class VcFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (archiveFamilyMake(&f, &why) != 0) TEST_CANNOT_RUN(why);
        releaseFixtureMake(f);
        dest = familyDir(f, f.scratch + "/dest");
    }
    void TearDown() override { familyRemove(&f); }

    // The SIDs of SCCS file path, newest first, one per line.
    std::string sids(const std::string &path) {
        std::string bin;
        for (const std::string &e : tavodEnvironment(f)) {
            if (e.rfind("TAVO_VCBIN=", 0) == 0) bin = e.substr(11);
        }
        std::string cmd = bin + "/prs -e -d:I: '" + path + "' 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
        return out;
    }
    TestFamily f;
    std::string dest;
};

TEST_F(VcFiles, EachArchiveKeepsTheDeltasOfItsVersionsAndLeavesTheFamilysFileAlone) {
    std::string family = f.home + "/vc/0/0/0/0/s.70";
    std::string before = fileText(family);
    ASSERT_EQ(sids(family), "1.3\n1.2\n1.1\n");
    struct Case {
        const char *answers;  // after the destination's menu choice
        const char *copySids;
    } cases[] = {
        {"2\n2\nr1\n1\n1\n", "1.3\n1.2\n1.1\n"},  // release r1: every delta archived
        {"2\n1\nl2\nr1\n1\n1\n", "1.2\n1.1\n"},   // up to level l2: 1.3 is not
        {"2\n1\nl1\nr1\n1\n1\n", "1.1\n"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string to = familyDir(f, dest + std::to_string(n++));
        ArchiveRun run = runArchive(f, c.answers + to + "\n");
        ASSERT_EQ(run.status, 0) << run.out;
        std::string copy = to + "/vc/0/0/0/0/s.70";
        EXPECT_EQ(sids(copy), c.copySids) << c.answers;
        struct stat st;
        ASSERT_EQ(stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        ASSERT_EQ(stat((to + "/vc/0/0/0/0").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_NE(fileText(to + "/TAVOarchive.info").find("\n" + family + "\n"), std::string::npos);
        EXPECT_EQ(fileText(family), before) << c.answers;
    }
    EXPECT_EQ(fileText(dest + "0/vc/0/0/0/0/s.70"), before);
}

TEST_F(VcFiles, ADeviceArchiveListsTheDeltasToRemoveInItsCleanUpFile) {
    std::string work = familyDir(f, f.home + "/tmp");
    std::string device = deviceMake();
    ArchiveRun run = runArchive(f, "2\n1\nl1\nr1\n1\n2\n" + device + "\n2\n" + work + "\n1\n");
    std::string clean = cpioMember(device, "tmp/TAVOarchive.VCcleanup"), names = cpioNames(device);
    std::string copy = cpioMember(device, "vc/0/0/0/0/s.70");
    unlink(device.c_str());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(clean, "Version Control Files To Be Cleaned\n-----------------------------------\n70 : 0 1.3\n70 : 0 1.2\n");
    EXPECT_NE(names.find("\nvc/0/0/0/0/s.70\ntmp/TAVOarchive.VCcleanup\n"), std::string::npos) << names;
    // The device holds the family's file whole; the family's stays as it was.
    EXPECT_EQ(copy, fileText(f.home + "/vc/0/0/0/0/s.70"));
    EXPECT_EQ(sids(f.home + "/vc/0/0/0/0/s.70"), "1.3\n1.2\n1.1\n");
}

TEST_F(VcFiles, AMissingVersionControlFileEndsTheRunAndTheCopiesGo) {
    unlink((f.home + "/vc/0/0/0/0/s.70").c_str());
    ArchiveRun run = runArchive(f, "2\n2\nr1\n1\n1\n" + dest + "\n");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("0010-952"), std::string::npos) << run.out;
    struct stat st;
    for (const char *n : {"/vc", "/maps", "/configField", "/TAVOarchive.info"})
        EXPECT_NE(stat((dest + n).c_str(), &st), 0) << n;
}

}  // namespace
