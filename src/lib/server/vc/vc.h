// vc.h - the version-control layer of the server: the front operations that
// the file transactions call, the runner of the SCCS and PVCS commands, the
// guarded check-in of archive files and the binary reverse-delta store.
//
// Every operation runs inside one daemon worker (or the archive and restore
// programs), single-threaded; every command is a child process that the
// caller waits for, its id kept in the worker's gc_pid meanwhile.  Results
// are 0 for success and non-zero for failure: the number of the message
// appended to the request's message buffer msg (MSG_BUFF_SIZE bytes), or 1
// or -1 where an operation says so.  Operating-system failures are also
// written to the operator's log through error().
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// File types (FileTypeCode): the archive form of a file source.

enum FileTypeCode : int {
    VC_TEXT = 0,        // "text": archive file
    VC_BINARY = 1,      // "binary" under SCCS: binary directory
    VC_PVCS_BINARY = 2, // "binary" under PVCS: archive file
    VC_NONE = 3,        // no archive form
    VC_COPIED = 4,      // an existing archive file copied in whole (migration)
    VC_LONG = 5,        // "long": binary directory
    VC_SPECIAL = 6,     // "special": archive file
    VC_LONGSP = 7,      // "longSp": binary directory
};

// One row of the file-type table, read by the front operations and the tests.
struct VcFileTypeInfo {
    int code;
    const char *word;    // the type word of the file records; "" for none
    const char *prefix;  // vcPrefix: "s." or "b."
    bool archiveFile;    // get/edit/put/unget/unput act on an archive file
    bool binaryDir;      // ... on a binary directory of the server's own store
};
// The location prefix of each file type (also in vcFileTypes).
inline constexpr const char *vcPrefix[8] = {"s.", "b.", "s.", "s.", "s.", "b.", "s.", "b."};

inline constexpr VcFileTypeInfo vcFileTypes[8] = {
    {VC_TEXT, "text", "s.", true, false},
    {VC_BINARY, "binary", "b.", false, true},
    {VC_PVCS_BINARY, "binary", "s.", true, false},
    {VC_NONE, "", "s.", false, false},
    {VC_COPIED, "", "s.", false, false},
    {VC_LONG, "long", "b.", false, true},
    {VC_SPECIAL, "special", "s.", true, false},
    {VC_LONGSP, "longSp", "b.", false, true},
};

// The kinds of version control that TAVO_VCTYPE selects.
enum VcKind { VC_KIND_OTHER = 0, VC_KIND_SCCS = 1, VC_KIND_PVCS = 2 };

// ---------------------------------------------------------------------------
// What the layer needs of the worker's session.  The daemon's request frame
// owns these values; the pointers below default to the layer's own small
// implementation (vcsession.cpp), which the tests and the test driver set
// with vcSessionSet...; the daemon points them at its own session instead.

struct VcSession {
    volatile pid_t *gc_pid;          // the worker's gc_pid: the child waited for, 0 when none
    const char *(*getTmpDirName)();  // the session's temporary transfer directory ("" when none)
    void (*clearTmpDirName)();       // forget that directory without removing it
    int (*removeTmpDir)();           // remove that directory and forget it; 0 or 1
    int (*isVerbose)();              // the session's verbose flag, 0 or 1
    const char *(*familyHome)();     // the family home, below which vc/ lies (passwdHome)
    // The checksum of the session's upload when path is still that file,
    // as the transfer summed it on arrival: 0 with the text in out
    // (CHECKSUM_SIZE bytes), else 1 and the check-in sums the file itself.
    // NULL: never known.
    int (*uploadSum)(const char *path, char *out);
};
extern VcSession vcSession;

// Setters of the layer's own session values (used when the pointers above
// keep their defaults).  The names are copied.
void vcSessionSetTmpDir(const char *dir);
void vcSessionSetVerbose(int verbose);
void vcSessionSetHome(const char *home);  // NULL: passwdHome()

// Kills the version-control command that the worker is waiting for (gc_pid)
// with SIGKILL, waits until it has died without reaping it, and removes the
// SCCS lock file ("z." file) that it left.  Only async-signal-safe calls: the
// worker's signal handlers call it before they act.  Returns the pid killed,
// 0 when none ran.
int vcKillChild();

// In a child just forked by the worker whose pid is parent: the child gets
// SIGKILL when that worker ends, however it ends, and leads a process group
// of its own (which vcKillChild kills whole).  Call it after any change of
// the child's ids (which clears the signal).  Returns 0, or 1 when the
// worker has already gone (the child must then end at once).
int vcChildOfWorker(pid_t parent);

// ---------------------------------------------------------------------------
// Front layer: archive locations and the operations of the file transactions.

constexpr size_t VC_PATH_SIZE = 2048;  // every path buffer of the layer
constexpr size_t VC_SID_SIZE = 49;     // a SID buffer: 48 characters and the terminator

// The location of a source's archive relative to <home>/vc/; static text that
// the next call overwrites.
const char *vcLocation(long sourceId, int fileType);
// pathOut = <home>/vc/<location>; dirOut = pathOut cut at its last "/".
// Either may be NULL.  Both buffers VC_PATH_SIZE bytes.
void vcTextOrPvcsBinaryPath(int fileType, long sourceId, char *dirOut, char *pathOut);
// dirOut = the binary directory, sfileOut = dirOut/s.binary, sidPathOut =
// dirOut/<sid>.  Any may be NULL.
void vcSccsBinaryPath(long sourceId, const char *sid, char *dirOut, char *sfileOut,
                      char *sidPathOut);
// 1 when sid is SID syntax (numbers joined by "."; two to four of them), else 0.
int vcSidIsValid(const char *sid);

int vcGet(int fileType, long sourceId, const char *sid, int noKeywords, const char *keywordText,
          const char *outFile, const char *clientHost, const char *clientDir, char *msg);
// Puts version sid of the source into *out when the layer reads it in the
// process (a plain SCCS archive file; keywords expanded unless noKeywords,
// and only where the version holds none).  Returns 0, or 1 when vcGet must
// write it.
int vcGetText(int fileType, long sourceId, const char *sid, int noKeywords, std::string *out);
int vcGetEdit(int fileType, long sourceId, const char *sid, const char *outFile, char *newSidOut,
              int lockOnly, char *msg);
int vcPut(int fileType, long sourceId, const char *newSid, const char *newFile, char *msg);
int vcCreate(int fileType, long sourceId, const char *inputFile, char *msg);
int vcUnGet(int fileType, long sourceId, const char *newSid, char *msg);
int vcUnPut(int fileType, long sourceId, const char *sid, char *msg);
int vcLockIsThere(int fileType, long sourceId, const char *newSid, const char *vcKind, char *msg);
int vcType(long sourceId);
int vcFileType(const char *path, int *fileTypeOut, const char *name, char *msg);

// ---------------------------------------------------------------------------
// Tool runner and the SCCS/PVCS commands.

constexpr size_t VC_TOOL_OUTPUT_SIZE = 4000;  // captured output: at most 3999 characters

// The kind of version control that TAVO_VCTYPE names; the value itself (or
// "" when unset) goes to *value when value is not NULL, a new copy.
VcKind vcKind(char **value);

int vcRun(int outFd, const char *programPath, const char *const argv[], char *output);
int vcExtractFile(const char *archivePath, const char *sid, int noKeywords, const char *keywordText,
                  const char *outFile, const char *clientHost, const char *clientDir, char *msg);
int vcGetFileForEdit(const char *archivePath, const char *sid, const char *outFile, char *newSidOut,
                     char *msg);
int vcInitializeFile(const char *archivePath, const char *inputFile, int fileType, char *msg);
int vcCreateFile(const char *archivePath, const char *inputFile, char *msg);
int vcReleaseFileLock(const char *archivePath, const char *sid, char *msg);
int vcRemoveFileDelta(const char *archivePath, const char *sid, char *msg);
int pvcsVerifyLock(const char *archivePath, const char *sid, char *lockSidInOut, char *msg);
int replaceWString(const char *sourceFile, const char *copyFile, const char *text, char *msg);
void vcCalcPreviousVer(char *sid);
void vcCalcNextVer(char *sid);
int vcLink(const char *from, const char *to);

// Option builders; each keeps its own static text, overwritten by its next call.
const char *vcSID(const char *sid);
const char *vcUnlockSid(const char *sid);
const char *vcKWFlag(const char *text);
const char *vcWFlag(const char *text);

// The program path of command word ("get", "delta", ...) in TAVO_VCBIN into
// out (VC_PATH_SIZE bytes).  Returns 0, or 1 after logging message 1038 when
// TAVO_VCBIN is unset.
int vcProgram(const char *word, char *out);

// The tool output of the last command operation (for the check-in guards).
char *vcToolOutput();

// ---------------------------------------------------------------------------
// Check-in of archive files with its guards, and the layer's file copy.

int vcDeltaFile(const char *archivePath, const char *sid, const char *newFile, char *msg);
int recoverSCCSfile(const char *archivePath, const char *archiveRecovery, const char *lockRecovery);
int createVcRecoveryMsgFile(char *msg, int messageNumber, const char *archivePath,
                            char *archiveRecovery, const char *workFile, VcKind kind,
                            char *lockRecovery);
int vcCopy(const char *from, const char *to);
// "cp -p from to" as a waited-for child with an argument vector, onto a new
// file renamed over to (a to that is not a regular file is refused).
// Returns 0, or 1 after logging message 426.
int vcCpFile(const char *from, const char *to);

// ---------------------------------------------------------------------------
// Archive changes kept undoable until their database commit (vckeep.cpp).
//
// A transaction that changes a source's archive calls vcKeepBegin (or
// vcKeepBeginOut) before the change, naming the row whose presence (present
// 1) or absence (present 0) in the committed database means that the change
// was committed, then vcKeepEnd(1) after its commit, or vcKeepEnd(0) on
// every path that does not commit (the archive is put back as it was).  A
// change whose worker died in between is settled by vcKeepRecover, which
// every changing transaction and tavod's start-up call before they write,
// and by vcKeepSettle, which every front operation on an archive calls
// first.

constexpr int VC_KEEP_BUSY = -2;  // vcKeepBegin with no wait: another holds the archive

// What says whether a kept change was committed: a version row (fileId 0)
// of the source, or the check-out row of file fileId with the new SID sid
// (check-out, lock and unlock).
struct VcKeepEvidence {
    int fileType;
    long sourceId;
    int versionId;
    int present;            // committed when the row is there (1) or gone (0)
    int fileId;             // > 0: the check-out row of that file is the evidence
    char sid[VC_SID_SIZE];  // its new SID; "" while a check-out does not know it yet
};
// Answers from the committed database whether the row of evidence is there:
// 1 yes, 0 no, -1 unknown (nothing is settled).  The answer must be final:
// no commit that the answer did not see may appear later (after a crash
// recovery of the database either).
typedef int (*VcKeepJudge)(const VcKeepEvidence *evidence);

// Takes the archive's lock (waiting at most waitSeconds for another holder;
// 0: not at all; -1: the time limit of a command, TAVO_VCTIMEOUT), keeps the
// archive's files and writes the intent record.  Returns 0 (also for a file
// type without an archive); VC_KEEP_BUSY when waitSeconds is 0 and the lock
// is held; 1740 (appended) when the wait ran out; 1759 (logged, appended)
// when an earlier change of the archive is not settled yet; 1761 (logged,
// appended) when the keep or the record cannot be made (the system's reason
// named); 1 (logged) when vc/.intent is no directory (1752 appended) or the
// lock cannot be taken: the change must not go ahead.
int vcKeepBegin(int fileType, long sourceId, int versionId, int present, int waitSeconds, char *msg);
// The same for a change of the edit locks (the "p." file) whose evidence is
// the check-out row of fileId with the new SID sid ("" when not known yet:
// vcKeepNoteSid names it once it is, before the commit).
int vcKeepBeginOut(int fileType, long sourceId, int fileId, const char *sid, int present, int waitSeconds,
                   char *msg);
// Writes the new SID into the record of the kept change (vcKeepBeginOut).
// Returns 0, or 1761 (logged, appended) when the record cannot be written:
// the change must not be committed.
int vcKeepNoteSid(const char *sid, char *msg);
// Takes and holds the archive's lock for a change to come (waiting as
// vcKeepBegin does), so that a transaction that found it busy can wait
// without the database's lock and run again.  Returns 0, VC_KEEP_BUSY
// (waitSeconds 0 and another holds it), 1740 (appended) or 1.
// vcReleaseArchive lets it go.
int vcHoldArchive(int fileType, long sourceId, int waitSeconds, char *msg);
void vcReleaseArchive();
// 1 while a change is kept, else 0.
int vcKeepActive();
// Removes the archive of the kept change (it stays in the keep until the
// end).  Returns 0, or 1.
int vcKeepRemoveArchive();
// Puts what the kept change made of the archive on disk, with the names of
// its directory; every transaction calls it before the commit of a kept
// change (nothing when nothing changed since the last call).  Returns 0, or
// 1846 (logged, appended): the change must not be committed.
int vcKeepDurable(char *msg);
// Ends the kept change: committed 1 drops the keep, 0 puts the archive back;
// then the record and the archive's lock go.  What is put back is on disk
// (files and names) before the keep goes.  A put back that fails, or that
// cannot be made durable, keeps both: returns 1754 (logged and, with msg,
// appended), and the change must be answered as failed; the next settling
// tries again.  A put back whose keep cannot be dropped yet keeps the
// record too: 1912 (the same; the next settling drops the keep).  A keep
// whose list cannot be read goes aside with its record (1753).  After a
// commit, and without a change, returns 0 (a failed sync of the record's
// removal is logged: a record that a crash brings back is settled as
// committed).
[[nodiscard]] int vcKeepEnd(int committed, char *msg = nullptr);
// Settles every intent record that no live worker holds, by judge.  A
// record that cannot be used, or whose keep has no list that can be read,
// is moved aside with its keep (message 1753); an archive that cannot be
// put back keeps its keep and record (1754).  Call it with no transaction
// open.  Returns how many were settled.
int vcKeepRecover(VcKeepJudge judge);
// The counters that every process of a daemon shares so that a look for
// dead workers' records (vcKeepRecover) costs nothing while no change began
// since the last one that met nothing to settle: a function that gives the
// two words {begun, done}, or NULL when this process has none now (NULL as
// counters: none at all; every look is made in full).  Every process that
// may change archives of the family while others look must count its
// changes on the same words (vcKeepBegin does, through the function).
typedef unsigned *(*VcKeepCounters)();
void vcKeepSetCounters(VcKeepCounters counters);
// The judge of this process for vcKeepSettle (NULL: none); it serves only
// the process that set it, never a forked child.
void vcKeepSetJudge(VcKeepJudge judge);
// Settles the source's record, if any, before its archive is used: none
// costs one lstat; the record of this process's own change, or of a live
// worker's, is left.  Returns 0, or 1762 (appended) when a record of a
// worker that ended cannot be settled now (no judge in this process, the
// judge cannot answer, the archive cannot be put back): the archive must
// not be used.
int vcKeepSettle(int fileType, long sourceId, char *msg);
// Settles every record of a worker that ended with this process's judge
// (vcKeepRecover's look, never skipped), before a child that cannot ask the
// database uses the archives.  Returns how many were settled.
int vcKeepSettleAll();

// ---------------------------------------------------------------------------
// Binary reverse-delta store.

constexpr int VC_BINARY_THRESHOLD_DEFAULT = 15360;
constexpr int Resync_len = 4;  // bytes that prove two positions correspond again

// The threshold of TAVO_BINARY_THRESHOLD: the default when unset; a value
// that is not a number of 0 or more is logged (message 1664) and the default
// used.
int vcBinaryThreshold();

// One record of a reverse delta as it is stored: position, length and op
// (newerCount for op 2 only), most significant byte first; then length bytes
// of data for ops 1 and 2.
struct BinaryDeltaRecord {
    int32_t position;
    int32_t length;
    uint8_t op;  // 0 drop, 1 insert, 2 replace
    int32_t newerCount;
};

int bindiff(const char *newerFile, const char *olderFile, const char *deltaPath, char *msg);
int binmerge(const char *newerFile, const char *outputPath, const char *deltaPath);
int halfsearch(const unsigned char *window, const unsigned char *buffer, int lastOffset);
int vcGetSCCSBinaryFile(const char *sidPath, const char *outFile, char *msg);
int vcSCCSBinaryDeltaFile(const char *sfile, const char *sidPath, const char *sid,
                          const char *newFile, char *msg);

// The figures of the last bindiff (for the tests and the benchmark).
struct BinDiffStats {
    long records;  // records written
    long dsize;    // their stored size
    int fatal;     // the end state: 1 finished, 2 write failure, 3 threshold, 4 seek failure
};
BinDiffStats bindiffLastStats();
// Selects the plain search of the delta computation (1) in place of its
// indexed search (0, the default); both find the same places.
void bindiffUsePlainSearch(int plain);
// The least stored size of a delta between two files that stays within
// band bytes of their diagonals (for the benchmark); -1 on failure.
long bindiffBandOptimum(const char *newerFile, const char *olderFile, long band);
