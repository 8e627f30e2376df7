// test_pvcs.cpp - archives of a PVCS family over stand-ins of vlog and vdel
// (PVCS is not on this machine): the revisions that the scan of vlog's text
// selects and removes from the copy, the PVCS clean-up list that a removing
// archive leaves for the operator, and its removal after an archive that
// removes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "archivetest.h"
#include "needs.h"
#include "vc.h"

namespace {

// vlog's text: revisions 1.3 to 1.1 and a branch 1.1.1 off 1.1.
const char *const vlogText = "Archive: the copy\nRev 1.3\nRev 1.2\nRev 1.1\nBranches:  1.1.1\nRev 1.1.1.1\n";

class ArchivePvcs : public ArchiveFamilyTest {
  protected:
    void ready() override {
        releaseFixtureMake(f);
        dest = familyDir(f, f.scratch + "/dest");
        bin = familyDir(f, f.scratch + "/pvcs", 0755);
        script("vlog", "#!/bin/sh\ncat \"$(dirname \"$0\")/vlog.out\"\n");
        script("vdel", "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/vdel.log\"\n");
        std::ofstream(bin + "/vlog.out") << vlogText;
        // The family's archive file of source 70 where a PVCS family keeps it.
        archive = f.home + "/vc/" + vcLocation(70, VC_TEXT);
        std::ofstream(archive) << "pvcs archive of 70\n";
        chown(archive.c_str(), f.uid, f.gid);
        env = {"TAVO_VCTYPE=pvcs", "TAVO_VCBIN=" + bin};
    }
    void script(const std::string &name, const std::string &text) {
        std::string path = bin + "/" + name;
        std::ofstream(path) << text;
        chmod(path.c_str(), 0755);
    }
    std::string dest, bin, archive;
    std::vector<std::string> env;
};

TEST_F(ArchivePvcs, TheCopyLosesTheSelectedRevisionsOfNoArchivedVersion) {
    ArchiveRun run = runArchive(f, "2\n1\nl2\nr1\n1\n1\n" + dest + "\n", {{}, env});
    ASSERT_EQ(run.status, 0) << run.out;
    std::string copy = dest + "/vc/" + vcLocation(70, VC_TEXT);
    // In scan order 1.3, 1.2, 1.1.1.1 (behind the branch line of 1.1), 1.1;
    // 1.1 and 1.2 are archived.
    EXPECT_EQ(fileText(bin + "/vdel.log"), "-q -y -r1.3 " + copy + "\n-q -y -r1.1.1.1 " + copy + "\n");
    EXPECT_EQ(fileText(copy), "pvcs archive of 70\n");
    struct stat st;
    ASSERT_EQ(stat(copy.substr(0, copy.rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);  // never 0777
    // Nothing was removed, so no PVCS clean-up list stays.
    EXPECT_NE(access((f.home + "/TAVOarchive.PVCS_clean").c_str(), F_OK), 0);
}

TEST_F(ArchivePvcs, ARemovingArchiveListsTheFilesItCannotDeleteForTheOperator) {
    ArchiveRun run = runArchive(f, "2\n2\nr1\n2\n2\n1\n" + dest + "\n", {{}, env});
    ASSERT_EQ(run.status, 0) << run.out;
    std::string list = f.home + "/TAVOarchive.PVCS_clean";
    EXPECT_NE(run.out.find(msgText(1485, list.c_str())), std::string::npos) << run.out;
    EXPECT_EQ(fileText(list), "\n" + msgText(1486) + "\n" + archive + "\n");
    EXPECT_EQ(fileText(archive), "pvcs archive of 70\n");  // the PVCS login's file stays
    EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM VERSIONS WHERE SOURCEID = 70; SELECT COUNT(*) FROM FILES;"), "0\n0\n");
}

}  // namespace
