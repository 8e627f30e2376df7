// restore.h - the program-wide state of tavorestore and the operations of its
// steps.  The program is one interactive, single-threaded process run as the
// family account on a new family: a dialogue on standard input, then the
// steps of the restore in a fixed order (tavorestore.cpp), every failure
// ending through cleanUpRestoreAndExit with exit status 1.
//
// Signals: the handlers of the archive program (adminsig.h) only note the
// signal; restoreHaltPoint, called between steps and commands, then ends the
// run through the clean-up path.  A database error ends the run the same
// way, from the database layer's fatal-error path, except while the loader
// runs a statement of the archive: there the error comes back as the
// statement's failure so that the load is reported as failed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "loadcheck.h"
#include "medium.h"
#include "runner.h"

constexpr int RST_FS_MAX = 195;      // file-system name
constexpr int RST_DEVICE_MAX = 15;   // raw device name
constexpr int RST_LINE_MAX = 40000;  // lines of the list, information and clean-up files

// The files of an archive, in a fixed order.
enum RestoreFileIndex : int {
    RF_DBDATA,
    RF_INFO,
    RF_USERS,
    RF_VCCLEAN,
    RF_EXPORT,
    RF_NOTES,
    RF_VERSIONS,
    RF_CPIO,
    RF_COUNT
};

// One file of the archive file set: where the restore finds it, its stream
// while open, and whether this run extracted it from the device (only such
// copies are ever removed).
struct RestoreFile {
    char path[2048];
    FILE *fp;
    int extracted;
};

struct RestoreState {
    FILE *in;             // the operator's answers (stdin)
    FILE *out;            // prompts, progress and messages (stdout)
    const char *program;  // "tavorestore"

    char familyName[64];
    char familyHomeDir[512];
    char database[128];  // "sqlite", "oracle", "informix", "sybase", "morva" or ""
    char vctype[8];
    char tavoHome[1024];
    char vcBin[1024];

    char fileSystemName[RST_FS_MAX * 4 + 1];
    char deviceName[RST_DEVICE_MAX * 4 + 1];
    int workDirIsFamilyHome;
    RestoreFile files[RF_COUNT];
    char fromFamily[128];

    int semval;        // the restore semaphore, -1 when none
    int semaphoreSet;  // this run holds it and removes it at its end
    int connectedToDb;
    int loading;         // a database error is the statement's failure, not the run's end
    int databaseChanged; // the family's rows are being replaced: an end from here leaves a partial family
    int sayRecreate;     // the run ends on a signal or database error after that: 1467 closes the output
    int interruptedBefore;  // an earlier restore was ended part way: it left its copies in the home
    char loadError[128];  // the layer's text of the statement that failed
};
extern RestoreState rst;

// The archive file names, indexed by RestoreFileIndex.
extern const char *const restoreFileNames[RF_COUNT];

// Sets every field to its start value.
void restoreStateInit();
// Prints catalog message n with its arguments on rst.out and flushes.
void rsay(int n, ...);
// Ends the run through the clean-up path once a termination signal was noted.
void restoreHaltPoint();
// 1 for a PVCS family; 1 for a device restore.
int rstIsPvcs();
int rstIsDevice();
// Reads one blank-separated word of the operator's into word (empty at the
// end of the input).
void readWord(std::string *word);

// The dialogue and the archive file set (dialogue.cpp, openfiles.cpp).
int getRestoreOptionAndParms();
int validateRestoreFileSystem(const char *name);
int validateRestoreDevice(const char *name);
int openFiles();
// Asks whether the file at path, already there, is overwritten: 0 when the
// answer's first character is "1", 1 to keep it ("2", or after 1307).
int promptForOverWrite(const char *path);
// Asks the operator to insert the medium: 0 continue, 1 quit (the end of
// the input too), 2 an answer that is not valid (ask again).
int promptForReady();

// cpio extraction from the device (extract.cpp).  The first extraction
// reads the medium once into a private copy in the family home and checks
// every entry of it; each extraction then takes, from that copy, the entries
// that what selects (how): EXTRACT_NAME the entry named what, EXTRACT_TREE
// that entry and every entry below it, EXTRACT_LOAD_FILES the load files
// (restoreLoadFiles) at the top of the archive; a leading "./" does not
// count, and a named entry or load file is taken only as a plain file.  The files it
// writes are noted as restored (noteRestoredFile) and, when wrote is given,
// added to *wrote, also when the extraction then fails.  Returns 0, or 1
// after its message (the medium cannot be read, the archive holds an unsafe
// entry, cpio failed).
enum ExtractSelection : int { EXTRACT_NAME, EXTRACT_TREE, EXTRACT_LOAD_FILES };
// The configuration load files of an archive, at the top of the home.
inline constexpr const char *restoreLoadFiles[] = {"config.ld", "authority.ld", "interest.ld", "cfgcomproc.ld",
                                                   "cfgrelproc.ld"};
int extractFromDevice(const char *what, int how, std::vector<std::string> *wrote = nullptr);
// 1 when archive entry entry is one that what and how select.
int entrySelected(const std::string &entry, const char *what, int how);
// Removes the private copy of the medium, when there is one.
void removeMediumCopy();
// Removes what a device restore that was killed left in the family home:
// its private copy of the medium and its private extraction directories,
// found by their name prefixes, each only when it is a plain file or a
// directory (not followed when a link) owned by the family.  Called while
// the run holds the restore's semaphore, so no other restore uses them.
// Returns 1 when it found any, else 0.
int removeLeftoverCopies();
// Notes that this run wrote the family file at path (tavorestore.cpp): the
// clean-up removes the noted files below maps, vc and configField, and no
// other file of the family.
void noteRestoredFile(const std::string &path);
// safeEntryName (runner.h) is the test of an entry's name.

// The prerequisite checks (prereq.cpp).
int checkPrelimRestorePrereqs();
int checkDbConfig();
int checkFamilyDirs();
int checkRestorePrereqs();
int checkDBAndVCAndTAVO();
int checkFirstSuperUser();

// Maps, configuration and version-control files (files.cpp).
int restoreMaps();
int restoreConfigFiles();
int restoreVCFiles();

// Empties the family tables whose rows the archive brings again (the
// access groups, the lists, the processes and the sequences) and commits.
// Returns 0, or 1 when the commit failed.
int emptyFamilyTables();

// The database load (load.cpp).
int loadDatabase();
int import_Notes_Versions();
// Loads the statements of an archive data file into the database through the
// layer, accepting only INSERT statements into the tables in allowed (upper
// case names); an empty line commits.  Returns 0, or 1 with the reason in
// *why (a catalog text) and the number of the failing line in *line.
int loadStatements(FILE *fp, const std::vector<std::string> &allowed, std::string *why, long *line);
// The acceptance test, the length bound and the tables of a populate file
// are the archive's too (loadcheck.h).

// Version-control clean-up (vccleanup.cpp).  readCleanupVCfile reads the
// clean-up file whole, before anything is loaded, and refuses a line that
// names a version of the versions data file (0, or 1 after 1469);
// checkCleanupKeepsNoVersion, once the versions are loaded, refuses a line
// that names a version that the restored rows hold (0, or 1 after 1469);
// cleanupVCfiles then removes the deltas (0, or 1 after its message).  The
// parser of a line is the archive's too (medium.h).
int readCleanupVCfile();
int checkCleanupKeepsNoVersion();
int cleanupVCfiles();

// Reconfiguration and final adjustment (adjust.cpp).
int reconfigureFamily();
int run_fieldtool(const char *object);
int finalRestoreAdjustment();

// The clean-up path (tavorestore.cpp): message 1539, the files that this
// run wrote below the family's maps, vc and configField directories removed,
// the archive files closed, this run's device copies but the populate file
// removed, 1541, the semaphore and the database released, status 1.  The
// NoMem form leaves the directories as they are.
[[noreturn]] void cleanUpRestoreAndExit();
[[noreturn]] void cleanUpRestoreAndExitNoMem();
[[noreturn]] void serverRestart();

// The whole program after its arguments; never returns.
[[noreturn]] void restoreMain(int argc, char **argv);
