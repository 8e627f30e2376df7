// familycheck.h - the check that a family's database, archives, binary store
// and home are whole and agree with each other, for tests that run a change
// under a failure or a kill and then look at what it left.
//
//     std::string faults = familyCheck(family);            // "" when all is well
//     EXPECT_EQ(faults, "") << "after the check-in";
//     familyCheck(family, {.keepsAllowed = true});         // before a settle
//
// It checks, each fault one line of the result:
//   - the database's PRAGMA integrity_check (run as the family);
//   - every source of a FILES row has its archive (an "s." file, or a binary
//     directory with its "s.binary") whose deltas are exactly the SIDs of its
//     VERSIONS rows; no archive of no file;
//   - each archive's "p." file holds exactly the locks of its FILESOUT rows
//     (the new SID of each, and the SID checked out); no "p." file without
//     a FILESOUT row; an archive's "s." and "p." files have one link each
//     (CSSC refuses to change a file with a second one);
//   - every version of a binary file is rebuilt by the store's own reader
//     with the size of its VERSIONS row, and the store holds no full copy or
//     delta of a version that is not there;
//   - nothing in vc/.intent (no keep, dropped keep, intent record or record
//     written half), unless keepsAllowed (then only those kinds);
//   - no temporary file left in the home or the vc tree (x., z., names of
//     the server's temporary files, ".restore.", "*.tmp", "*.new*", the
//     level maps' and the queue's temporary names, the restore's staging
//     directory), nor a temporary file or directory of the family's account
//     in /tmp or /var/tmp (the transfer, extraction and report directories)
//     changed since the account was made (an older one there belongs to an
//     account of another run that had the uid before);
//     The flock guard files ".lock.*" beside archives are allowed.
// Run it while no command of the family runs (a worker between commands is
// fine).
#pragma once

#include <map>
#include <string>

#include "family.h"

// Every version of every file as the checker extracted it: the text of a
// text version (get -p without keywords), the bytes of a binary one (the
// store's reader), by source and SID; with a fingerprint of each source's
// archive, so that an archive that did not change is not extracted again.
struct FamilyVersions {
    std::map<long, std::map<std::string, std::string>> bytes;
    std::map<long, size_t> archive;
};

struct FamilyCheckOptions {
    // Keeps, dropped keeps and intent records in vc/.intent are allowed (a
    // change that a killed worker left before the next command settles it).
    bool keepsAllowed = false;
    // The transfer directories (/var/tmp/tavo<pid>.XXXXXX) of the family's
    // account are allowed (a check while a worker may still hold one).
    bool transferDirsAllowed = false;
    // Rebuild every version of every binary file (the slow part of a check).
    bool extractBinaries = true;
    // CSSC's "nfslck" files beside archives are allowed: those of CSSC
    // commands that ended with every process of the family (a crash), which
    // the next command in their directory clears.
    bool linkFilesAllowed = false;
    // When given: every version of every file is extracted and compared
    // with what *versions holds for it (taken by an earlier check, before
    // the run), a version that does not extract or whose bytes changed
    // being a fault; then *versions takes what the family holds now.
    FamilyVersions *versions = nullptr;
};

// What is wrong with the family, one line per fault; "" when nothing.
std::string familyCheck(const TestFamily &f, const FamilyCheckOptions &o = {});
