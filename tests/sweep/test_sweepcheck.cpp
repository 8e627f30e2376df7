// test_sweepcheck.cpp - the family checker as the sweep needs it: the
// system's temporary directories are the machine's, shared with every other
// test, and a uid is given again once its account is gone, so a file that
// an earlier account left there is not taken for the family's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <string>

#include "familycheck.h"
#include "shellfixture.h"

namespace {

class SweepCheck : public ShellFixture {};

TEST_F(SweepCheck, OnlyTheFamilysOwnTemporaryFilesAreItsLeftovers) {
    // Two files of the family's uid in /tmp: one last written an hour before
    // the family was made, one now.
    std::string tag = std::to_string(getpid());
    std::string old = "/tmp/tavoqOld" + tag, fresh = "/tmp/tavoqNew" + tag;
    for (const std::string &p : {old, fresh}) {
        std::ofstream(p) << "report\n";
        ASSERT_EQ(chown(p.c_str(), family.uid, family.gid), 0);
    }
    struct timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
    std::string faults = familyCheck(family);
    unlink(old.c_str());
    unlink(fresh.c_str());
    EXPECT_EQ(faults.find(old), std::string::npos) << faults;
    EXPECT_NE(faults.find("temporary file of the family left: " + fresh), std::string::npos) << faults;
}

}  // namespace
