// test_sweepcheck.cpp - the family checker as the sweep needs it: the
// system's temporary directories are the machine's, shared with every other
// test, and a uid is given again once its account is gone, so a file that
// an earlier account left there is not taken for the family's.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <string>

#include "familycheck.h"
#include "shellfixture.h"

namespace {

class SweepCheck : public ShellFixture {};

TEST_F(SweepCheck, OnlyTheFamilysOwnTemporaryFilesAreItsLeftovers) {
    // Two files of the family's uid in /tmp: one changed before the family
    // was made (here: before the time the check is given as its making), one
    // after.
    std::string tag = std::to_string(getpid());
    std::string old = "/tmp/tavoqOld" + tag, fresh = "/tmp/tavoqNew" + tag;
    std::ofstream(old) << "report\n";
    ASSERT_EQ(chown(old.c_str(), family.uid, family.gid), 0);
    usleep(20000);
    TestFamily made = family;
    clock_gettime(CLOCK_REALTIME, &made.made);
    usleep(20000);
    std::ofstream(fresh) << "report\n";
    ASSERT_EQ(chown(fresh.c_str(), family.uid, family.gid), 0);
    std::string faults = familyCheck(made);
    unlink(old.c_str());
    unlink(fresh.c_str());
    EXPECT_EQ(faults.find(old), std::string::npos) << faults;
    EXPECT_NE(faults.find("temporary file of the family left: " + fresh), std::string::npos) << faults;
}

}  // namespace
