// archive.h - the program-wide state of tavoarchive and the operations of
// its steps.  The program is one interactive, single-threaded process run as
// the family account: a dialogue on standard input, then the steps of the
// archive (or of the estimate) in a fixed order, every failure ending
// through cleanUpAndExit with exit status 1.
//
// Signals: the handlers only note the signal (and interrupt the database
// call in progress and the running command); the ordinary code notices the
// note at its next progress dot, step or command (archiveHaltPoint) and
// runs the same clean-up as every other failure.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "db.h"
#include "list.h"
#include "namelimits.h"  // RELEASE_NAME_LIMIT, LEVEL_NAME_LIMIT
#include "runner.h"  // shellWord, runShell
#include "vcwords.h"  // isBinaryDirKind

constexpr int ARCH_PATH_MAX = 195;   // destination and working directory
constexpr int ARCH_DEVICE_MAX = 15;  // raw device name

// Row counters of the populate walk, read by the estimate and the
// information file (in the order of the information file's count lines).
struct ArchiveCounts {
    int numReleases, numApprovers, numEnvironments, numLevels, numInclusions, numTracks, numApprovals, numFixes,
        numTests, numLinkages, numFiles, numChanges, numPaths, numVersions, numDefectsFeatures, numHistory, numNotes,
        numVerify, numSizes, numComponents, numCompMbrs, numUsers, numHosts, numAuthority, numInterest, numConfig,
        numCfgRelProc, numCfgComProc, numSequence;
    int allNotes, allVersions;  // every row of NOTES and VERSIONS
};

// An archive file: its path, descriptor and stream (fd -1 / fp NULL when
// not open), and whether this run made it (the clean-up deletes only those).
struct ArchiveFile {
    char path[1024];
    int fd;
    FILE *fp;
    int made;
};

// The archive files, in the order createFiles makes them.
enum ArchiveFileIndex : int {
    AF_DBDATA,
    AF_NOTES,
    AF_VERSIONS,
    AF_EXPORT,
    AF_INFO,
    AF_USERS,
    AF_PVCS,
    AF_VCCLEAN,
    AF_CPIO,
    AF_COUNT
};

struct ArchiveState {
    FILE *in;             // the operator's answers (stdin)
    FILE *out;            // menus, prompts, progress and messages (stdout)
    const char *program;  // "tavoarchive"

    char familyName[64];
    char familyHomeDir[512];
    char database[16];  // "sqlite", "oracle", "informix", "sybase", "morva" or ""
    char vctype[8];     // "sccs", "SCCS", "pvcs" or "PVCS"
    int force;          // "-F" given

    int archiving;           // 1 archive, 0 estimate
    int deleteAfterArchive;  // remove the archived objects afterwards
    int deleteStarted;       // the removal runs
    int removalCommitted;    // the removal's rows are committed: a failure now leaves files to remove
    int connectedToDb;
    int createdFiles;
    int archiveComplete;    // every archive step has ended: the clean-up keeps the archive
    int semval;             // the archive semaphore set
    int semaphoreSet;       // 1 when this run made it and must remove it
    float fileSystemStore;  // bytes the archive needs

    char levelName[LEVEL_NAME_LIMIT * 4];  // as many characters as Level -create takes
    List *relNameList;  // char * names
    char deviceName[ARCH_DEVICE_MAX * 4 + 1];
    char fileSystemName[ARCH_PATH_MAX * 4 + 1];
    char workDirName[ARCH_PATH_MAX * 4 + 1];
    int workDirIsFamilyHome;

    ArchiveFile files[AF_COUNT];

    List *releaseIdList, *levelIdList, *trackIdList, *trackIdHoldList;
    List *fileIdList, *pathIdList, *sourceIdList, *defectFeatureIdList, *destroyedSourceIdList;

    ArchiveCounts counts;
    int incrGenSequence;  // user 1 was given a new id
};
extern ArchiveState arch;

// The archive file names, indexed by ArchiveFileIndex.
extern const char *const archiveFileNames[AF_COUNT];

// Sets every field to its start value (names empty, lists absent, files
// closed, in/out the standard streams).
void archiveStateInit();

// Prints catalog message n with its arguments on arch.out and flushes.
void say(int n, ...);
// The progress dot (message 1331), after which a noted signal ends the run.
void dot();
// Ends the run through the clean-up path when a termination signal was
// noted since the last call.
void archiveHaltPoint();
// 1 for a PVCS family.
int isPvcs();
// 1 when the run is a device archive.
int isDeviceArchive();

// The dialogue (dialogue.cpp).
int getArchiveOptionAndParms();
int checkLen(const char *name, int size);
int validateFileSystem(const char *dir);
int validateDevice(const char *device);

// The prerequisite checks (prereq.cpp).
int checkArchivePrereqs();
int checkLevelArchivePrereqs();
int checkReleaseArchivePrereqs();

// The archive file set and the information file (files.cpp).
void createFiles();
int writeToArchiveInfoFile();
int calculateStorage();
int addToCpioList(const char *path);

// The check that tavorestore would take the archive this run wrote: for a
// device archive its cpio list, before cpio runs (1873); for a file-system
// archive its destination, read back (1729).  Returns 0, or 1 after the
// message (restorable.cpp).
int checkArchiveRestorable();
// The check of a device archive after cpio wrote it (cpioReport: what cpio
// reported): the device read back from the medium where it can be read
// again, else cpio's count of entries against the list's; a termination
// signal during the read ends the run as the signal's.  Returns 0,
// or 1 after message 1729.
int checkDeviceWritten(const std::string &cpioReport);
// The check after every copy into a file-system archive's destination: the
// copy to exists and holds the bytes of from.  Returns 0, or 1 after message
// 1729 (a cp that leaves a file out or cuts it and reports nothing).
int checkCopied(const std::string &from, const std::string &to);
// The name prefix of the private files at the top of the destination in
// which the check of a file-system archive extracts versions (removed at
// once, and with the copies when the run fails; those that an earlier
// release's killed runs left in the family home go at the next start).
inline constexpr const char *READBACK_PREFIX = ".TAVOarchive.readback.";
// Syncs every file of the archive, its directories and the device to the
// disk.  Returns 0, or 1 after message 1878 (restorable.cpp).
int syncArchive();

// The record of the work files (workfiles.cpp).  writeWorkRecord writes it
// with the paths this run makes (0, or 1 after 1458); dropWorkRecord removes
// it when this run wrote it; leftoverWorkFile is 1 when path is named by the
// record of a run whose process is gone; removeLeftoverWork, run while the
// archive semaphore is held, removes what such a run left (message 1879) and
// returns 1 when it found anything.
int writeWorkRecord(const std::vector<std::string> &paths);
void dropWorkRecord();
int leftoverWorkFile(const char *path);
int removeLeftoverWork();

// The populate file (populate.cpp, statements.cpp).
int generateDbPopulateFile();

// Clean-up and exit (cleanup.cpp).
// Says how a failed removal left the family: 1749 (nothing was removed)
// before the removal's commit, 1376 after it.
void removalFailed();
[[noreturn]] void cleanUpAndExit();
[[noreturn]] void cleanUpAndExitNoMem();
void freeArchiveLists();
// The restart routine of the database's fatal-error path and of a noted
// signal: message 1438, then cleanUpAndExit.
[[noreturn]] void serverRestartArchive();

// Id lists: append id unless the list holds it.
void appendUniqueIdToList(List *list, int id);
int idListHas(List *list, int id);
// Frees a list of allocated items (NULL does nothing) and sets it NULL; an
// id list is freed only so, never by listFree (its search index goes too).
void freeList(List **list);
void forgetIdIndex(const List *list);

// Calls f with every item of list in order (a NULL list has none); items
// appended meanwhile are not visited.
template <typename F> void eachItem(List *list, F f) {
    if (list == nullptr || list->tail == nullptr) return;
    ListLink *k = list->tail->next, *last = list->tail;
    for (;;) {
        ListLink *next = k->next;
        f(k->item);
        if (k == last) break;
        k = next;
    }
}


// The helpers of the copying steps (maps.cpp): a line of the information
// file or the cpio list (0, or 1 after 1458), the storage total, one command
// into the runner's buffers (both emptied first; returns its status), a
// directory of the destination (0700; 0 or 1) and a copied file's mode.
int infoLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
int cpioLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
void addToStore(off_t bytes);
int archiveMkdir(const std::string &dir);
void archiveFileMode(const std::string &path);

// Level maps and configuration files (maps.cpp).
int getLevelMaps();
int getFamilyConfigFiles();
int copyFileToDest(const char *path, int configField);

// Version-control files (vcfiles.cpp): the step, the kind of a FILES row
// (FileTypeCode), 1 for the kinds kept in a directory, "/vc/" and the
// source's location, a zero-filled block (ends the run when memory is out),
// and the copy, size or cpio naming of one source.
int getVCFiles();
int fileType(const FileRecord *f);
std::string vcLocationPath(int sourceId, int kind);
void *initMem(size_t size);
int findSourceIdInList(List *list, int sourceId);
int getTextOrPVCSBinaryFiles(int sourceId, int kind);
int getSCCSBinaryFiles(int sourceId, int kind);
int writeTextOrPVCSBinaryFilesToCPIO(int sourceId, int kind);
int writeSCCSBinaryFilesToCPIO(int sourceId, int kind);

// The deltas of no archived version (vccleanup.cpp): listed in the clean-up
// file of a device archive, or removed from a file-system archive's copy.
// Each returns 0, or 1 after its message.
int genSCCSvcCleanUPfile(const FileRecord *f, int kind);
int genPVCSvcCleanUPfile(const FileRecord *f, int kind);
int parseSCCSvcFiles(const FileRecord *f, int kind);
int parsePVCSvcFiles(const FileRecord *f, int kind);
// Reads the clean-up file of a device archive as the restore reads it
// (readCleanupFile) and refuses a line that names a delta of a version that
// the archive keeps.  Returns 0, or 1 with the reason (a catalog text) in
// *reason.
int checkCleanupFile(std::string *reason);
// Checks the copy of SCCS history file family in a file-system archive
// (entry its name there): it holds exactly the versions that the archive
// keeps, each extracted (and, for a binary directory, rebuilt) to the bytes
// of the family's.  Returns 0, or 1 with the reason (a catalog text) in
// *reason, or 1 with *reason empty after message 1471 when get failed.
int checkSccsCopy(const std::string &copy, const std::string &family, const std::string &entry, std::string *reason);

// Removal of the archived objects (remove.cpp).  Each returns 0, or 1 after
// its message.
int removeArchivedObjects();
int removeVCfilesAndVersions();
int countFilesWithSourceIdInFileList(int sourceId);
int deleteVCFile(int sourceId, int kind);
int findMaxVersionIdInVersionList(List *versions);
void deleteForSourceIdFromVersionList(List *versions);
void deleteForSourceIdFromVersionListExceptId(List *versions, int keep);
// Finishes the file removal of an earlier removal whose rows were committed
// (its journal TAVOarchive.removal in the family home): only the files whose
// rows are gone are removed, and the journal goes when all are.  Returns 0,
// or 1 after the message of a file that could not be removed (the journal
// stays).
int finishInterruptedRemoval();
// Closes and deletes the PVCS clean-up list when this run made it.
void removePvcsCleanupFile();

// The archive changes kept until their commit (keeps.cpp).  The first
// settles every change whose worker is gone and, when archiving, refuses a
// family that still holds one; the second, after the version-control files
// were copied, refuses when a change was begun meanwhile.  Each returns 0,
// or 1 after message 1780.
int settleKeptChanges();
int checkNoKeptChangeBegan();

// The device archive through cpio (cpio.cpp): 0 to go on, 1 to quit or
// after a failure; the operator's answer: 0 continue, 1 quit, 2 not valid
// (asked again), 3 standard input has ended.
int runCPIO();
int getUserInput();

// Notes and versions (export.cpp).
int export_Notes_Versions();
int analyzeErrors(const char *text);

// The whole program after its arguments (tavoarchive.cpp); never returns.
[[noreturn]] void archiveMain(int argc, char **argv);
