// dbtest.h - what the database tests share: throw-away families made by the
// family-creation script, a session on them, and a restart routine that
// counts the fatal-error paths instead of ending the process.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db.h"
#include "dbcore.h"

// A family made by mkfamily in a scratch directory (no account).
struct ScratchFamily {
    std::string dir;       // the scratch directory (removed at the end)
    std::string home;      // <dir>/home
    std::string name;      // the family name
    std::string services;  // <dir>/services
};

// Runs program with its arguments (fork and exec, no shell); returns its exit
// status, or -1 when it did not exit normally.  Its output goes to the
// test's standard error.
int runProgram(const std::vector<std::string> &argv);

// The path of an installed script of the build tree (build/install/<name>).
std::string installScript(const char *name);

// Makes a family in a new scratch directory; extra arguments go to mkfamily.
// Returns 0 or the script's exit status.
int makeScratchFamily(ScratchFamily *family, const char *name = "fam", const std::vector<std::string> &extra = {});
// Removes the scratch directory with everything in it.
void removeScratchFamily(const ScratchFamily &family);

// The fatal-error paths taken since the last resetRestarts().
int restarts();
void resetRestarts();

// A test with a fresh family and an open session on it.  The program's
// restart routine counts and returns, so a fatal-error path shows as
// restarts() and the failing call returns 1.
class DbTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Makes a user row (id, login, superuser "yes" or "no") and returns it.
    UserRecord addUser(int id, const char *login, const char *superUser = "no");
    ScratchFamily family;
};
