// archivetest.h - what the archive tests share: a throw-away family whose
// TAVO_HOME holds the installation file install/mkdb, runs of the real
// tavoarchive program as the family with scripted answers on its standard
// input, and the expected texts of catalog messages.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family.h"
#include "needs.h"

// Makes the family (familyMake with options) and copies install/mkdb into
// its TAVO_HOME (archiveInstallMake).  Returns 0 or -1 with why.
int archiveFamilyMake(TestFamily *f, std::string *why, const FamilyOptions &options = FamilyOptions());
int archiveInstallMake(const TestFamily &f, std::string *why);

// The base of the fixtures that run the programs: a throw-away family made
// by archiveFamilyMake before each test (the test cannot run without it)
// and removed after it.  A fixture makes the rest of what it needs in
// ready(), once the family is there.
class ArchiveFamilyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (archiveFamilyMake(&f, &why) != 0) TEST_CANNOT_RUN(why);
        ready();
    }
    void TearDown() override { familyRemove(&f); }
    virtual void ready() {}
    TestFamily f;
};

// One run of tavoarchive.
struct ArchiveRun {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out;  // standard output and error
};

// How a run is made.
struct ArchiveOptions {
    std::vector<std::string> args;  // after the program name
    std::vector<std::string> env;   // changes: "NAME=value" sets, "NAME" unsets
    long fileSizeLimit = 0;         // RLIMIT_FSIZE in bytes (SIGXFSZ ignored), 0 for none
    std::string program = "tavoarchive";  // the program of the build that runs
};

// The environment of a run: the family's tavod environment with changes.
std::vector<std::string> archiveEnvironment(const TestFamily &f, const std::vector<std::string> &changes);
// Runs tavoarchive (or options.program) as the family with input on its standard input and
// waits for it (60 seconds at most).
ArchiveRun runArchive(const TestFamily &f, const std::string &input, const ArchiveOptions &options = {});
// Runs tavorestore as the family the same way (runArchive with the program
// and env changes).
ArchiveRun runRestore(const TestFamily &f, const std::string &input, const std::vector<std::string> &env = {});
// Starts tavoarchive without waiting; its output goes to *outPath.  Returns
// its pid (the test's child) or -1.
pid_t startArchive(const TestFamily &f, const std::string &input, std::string *outPath,
                   const ArchiveOptions &options = {});
// The text of a file, "" when it cannot be read.
std::string fileText(const std::string &path);

// The text of catalog message n formatted with its arguments (as the
// program prints it).
std::string msgText(int n, ...);

// The first seven lines of an archive's information file as the archive
// writes them: an archive of level (server level), database kind and
// version-control kind.
std::string archiveInfoText(const std::string &level = "2.1", const std::string &database = "sqlite",
                            const std::string &vc = "sccs");

// Runs SQL on the family's database (sqlite3 as the family); fails the test
// when sqlite3 fails.  Returns its output.
std::string sql(const TestFamily &f, const std::string &statements);
// Makes a directory owned by the family with mode; returns its path.
std::string familyDir(const TestFamily &f, const std::string &path, mode_t mode = 0700);

// The fixture of a family with one release r1 (id 10, component comp1 id
// 20, owner dev1 id 5): committed complete levels l1, l2, l3 (ids 30 to 32,
// committed in that order) holding tracks 40 (defect d100) and 41 (feature
// f101) in l1 and l2 and track 44 (defect d103) in l3, each with a change
// of file 60 (f.c, source 70, path 80 "src/f.c", versions 90 to 92); a
// second release r2 (id 11) with nothing in it.  The SQL that makes it.
extern const char *const releaseFixture;

// Makes the family's SCCS archive file vc/<location> (location as "0/0/0/0/s.70")
// with deltas 1.1 to 1.<deltas>, line i added by delta 1.i, as the family.
// Returns 0 or fails the test.
int sccsFileMake(const TestFamily &f, const std::string &location, int deltas);

// A device name for a device archive that the family can write: a new
// path "/tmp/dev/r<digits>" (15 characters at most, naming "/dev/r"), not
// yet there.  The caller removes it.
std::string deviceMake();
// The names in cpio archive device, one a line, as stored; and the text
// of member name.
std::string cpioNames(const std::string &device);
std::string cpioMember(const std::string &device, const std::string &name);

// Loads the release fixture into the family and writes its level maps
// (maps/r1/l1 to l3, each "map of <level>\n", owned by the family) and the
// SCCS file of source 70 (0/0/0/0/s.70, deltas 1.1 to 1.3).
void releaseFixtureMake(const TestFamily &f);

// Saves the family's database file, and writes it back.
std::string saveDatabase(const TestFamily &f);
void restoreDatabase(const TestFamily &f, const std::string &saved);
