// extract.h - extraction of file versions into a user's directory tree: the
// target (a local directory, or a client directory mounted over NFS), the
// writing child, one file with its modes, CR-LF conversion and pauses, the
// date argument of the release operations and the removal of a file.
//
// A release or level extraction runs in this order:
//   1. extractInit in the worker: for a remote target the node is checked, a
//      mount point is made in a directory of the worker's own (mode 0700, on
//      a path no other account can change) and the client directory is
//      mounted on it; the caller's directory buffer then names the
//      server-side directory to write under.
//   2. extractRun: a forked child opens the directory once, takes the
//      identity under which the files are written (extractIdentityChoose),
//      checks the opened directory, runs the caller's body, which calls
//      extractFile per file (everything relative to that one descriptor) and
//      stops at the first failure; the child's messages come back through a
//      pipe.  No program the child runs inherits a descriptor of the server.
//   3. extractEnd, also after a failure: unmounts (lazily when a process
//      still holds the mount) and removes the mount point.
// The acting user is the session's effective login, gEffectiveUserLogin
// (svlog.h).  Every result is 0 or non-zero; msg is the request's message buffer
// (MSG_BUFF_SIZE bytes) to which user messages are appended.  Operator
// messages go to error().
#pragma once

#include <sys/types.h>

constexpr size_t EXTRACT_NODE_SIZE = 128;   // a node name: 127 characters and the terminator
constexpr size_t EXTRACT_PATH_SIZE = 2048;  // every path buffer, terminator included

// ---------------------------------------------------------------------------
// The extraction state, one per process.  extractInit fills it in the worker;
// the writing child inherits it.

struct ExtractState {
    char host[EXTRACT_NODE_SIZE];       // the client node as the caller gave it
    char remoteDir[EXTRACT_PATH_SIZE];  // the directory as the caller gave it (on the node)
    char stub[EXTRACT_PATH_SIZE];       // the mount point, or the local directory itself
    char parent[EXTRACT_PATH_SIZE];     // the private directory holding the mount point, "" when local
    char root[EXTRACT_PATH_SIZE];       // the directory extractFile writes under (= stub)
    int rootFd = -1;                    // root opened once (O_PATH), -1 until the first file or extractRun
    int mountActive;                    // 1 from a successful extractInit to the unmount or extractEnd
    mode_t fmaskExtract;                // requested file mode, 0 for each file's stored mode
    mode_t dMode;                       // mode of the directories made (0750 when 0 was asked)
    mode_t fMode;                       // mode given to the file last extracted (initially 0440)
    int asFamily;                       // 1 while the files are written as the family's own account
};
extern ExtractState extractState;

// Programs run for a remote target, with the Linux command syntax:
//   <mount> -t nfs -o <options> node:directory <mount point>
//   <umount> <mount point>, and when that fails <umount> -l <mount point>
// Their paths come from TAVO_MOUNT_PROGRAM and TAVO_UMOUNT_PROGRAM (absolute
// paths) and default to these.
inline constexpr const char *EXTRACT_MOUNT_DEFAULT = "/bin/mount";
inline constexpr const char *EXTRACT_UMOUNT_DEFAULT = "/bin/umount";
inline constexpr const char *EXTRACT_MOUNT_OPTIONS = "hard,intr,rw,retry=4,timeo=14,retrans=6";
inline constexpr const char *EXTRACT_SMALL_BLOCKS = ",rsize=4096,wsize=4096";

// ---------------------------------------------------------------------------
// Target kinds that the transactions decide before extractInit.

// 1 when node is "NOMOUNT" or "nomount" or TAVO_NFS_DISABLE is "YES" or
// "yes": the directory is written on the server as it is.
int extractIsLocal(const char *node);
// 1 when directory begins with a letter and ':' or with two backslashes.
int extractIsDosTarget(const char *directory);

// ---------------------------------------------------------------------------
// Target: mount point, mount and unmount (worker).

// Resets the state, records node and modes; for a remote target checks the
// node (948) and makes and mounts the mount point.  directory (in and out,
// EXTRACT_PATH_SIZE bytes) then names the server-side directory.  userId and
// groupId are the client's texts and are not used here.  Returns 0 or the
// failure's message number (948, 401, 402, 595), or 1 or 111 after an
// operator message.
int extractInit(const char *node, char *directory, mode_t fileMode, mode_t dirMode, const char *userId,
                const char *groupId, int dosTarget, char *msg, int local);
// The part of extractInit after the node check.  Returns 0 or the result of
// extractMountDir.
int extractRemoteInit(const char *node, char *directory, int dosTarget, char *msg, int local);
// Makes the mount point, "mnt" in a new directory of the worker's own (mode
// 0700) in TAVO_EXTRACT_MOUNT_NAME or the temporary directory, and mounts
// node:directory on it.  A directory whose path another account could change
// is refused (595).  Returns 0, 595, 401 or 111.
int extractMountDir(const char *node, const char *directory, int dosTarget, char *msg);
// Runs the mount program for the state's stub.  Returns 0 when mounted, else
// the program's exit status (or 1 when it could not run).
int mountStub(const char *node, const char *directory, int smallBlocks);
// Runs the unmount program for the stub, and again with "-l" (a lazy detach)
// when a process still holds the mount; 0 (mountActive cleared) or non-zero.
int umountStub();
// Unmounts (596 logged on failure) and removes (415) a remote mount point and
// its private directory; for a local target only clears mountActive.  Also
// closes the opened target and removes the process's private scratch
// directory.
void extractEnd(int local);

// ---------------------------------------------------------------------------
// The writing child and its identity.

// The account under which the files of an extraction are written.
struct ExtractIdentity {
    uid_t uid;
    gid_t gid;
    int change;    // 1: the child must take uid and gid (and the account's groups)
    int asFamily;  // 1: the family's own account (the acting user's could not be taken)
    char login[64];  // the account's login, for its groups ("" for the family)
};

// Chooses the identity for the acting user's login: the user's own account
// when the process may take it (it runs with root's effective id, or already
// as that account); else the family's own (real) ids.  An account with user
// id 0, or a family running as root, is refused.  Returns 0, or 1 when
// refused (operator message logged).
int extractIdentityChoose(const char *login, ExtractIdentity *identity);
// Takes the identity in a child: groups, then group and user ids, real,
// effective and saved alike.  Returns 0, or 1 when any step failed.
int extractIdentityTake(const ExtractIdentity *identity);

// The work of the writing child: returns 0, or the number of the message
// that ended it (already appended to msg).
using ExtractBody = int (*)(void *context, char *msg);

// Forks the writing child, which opens the directory once (a mount point
// before, a local directory after it takes the identity), takes the acting
// user's identity (595 when that fails or is refused), marks every inherited
// descriptor above 2 close-on-exec, refuses a directory it may not write or
// that lies in the family's home (by device and inode) when it writes as the
// family (593), runs body and passes its messages and result back through a
// pipe.  The worker appends
// them to msg (at most MSG_BUFF_SIZE - 1 characters in all) and returns the
// body's result, 595 or 593, or 1 when the child failed otherwise.  While the
// child runs its pid is in gc_pid.
int extractRun(ExtractBody body, void *context, char *msg);

// One file of an extraction list, for extractFiles.
struct ExtractItem {
    const void *row;          // the FileRecord or FileViewRecord (id -1: no file row)
    long sourceId;
    const char *sid;
    const char *path;         // the path below the target
    const char *keywordText;  // what the identification keyword expands to
};
// Calls extractFile for each item in order and stops at the first failure.
// Returns 0 or that failure's result.
int extractFiles(const ExtractItem *items, int count, int noKeywords, int crlf, char *msg, int local,
                 int dosTarget);

// ---------------------------------------------------------------------------
// One file.

// Writes version sid of the file into root/relativePath with its final mode,
// every directory and the file made relative to the opened root (rootFd,
// opened on the first call when not yet open) without following a link; a
// mode is only ever given to a file or directory that this call created.
// row is a FileRecord or FileViewRecord (only id, type and fmode are read).
// relativePath must not begin with '/' nor hold an empty or ".." component.
// Returns 0; 402 or 603 (their message loaded); else 1 with the messages
// appended.
int extractFile(const void *row, long sourceId, const char *sid, int noKeywords, const char *relativePath,
                const char *keywordText, int crlf, char *msg, int local, int dosTarget);
// Writes a CR-LF converted copy of inPath as outPath (through a new "b......
// .tmp" file beside outPath) and removes inPath; type 6 and 7 end with 0x1A.
// Returns 0; 1 after a read or write error; -1 when inPath cannot be opened
// or no temporary file can be made (427).
int crlfConversion(const char *outPath, const char *inPath, int fileType, char *msg);
// The pause in milliseconds before and after each copy in reliability mode.
int nfsSleepSet(int local, int dosTarget);
// Waits milliseconds (none for 0); returns 0.
int nfsSleep(int milliseconds);
// Pause between the attempts of crlfConversion to make its temporary file,
// in milliseconds (3000 unless changed; for tests).
void extractSetRetryPause(int milliseconds);
// Whether a file going to a name not yet in the target is written as an
// unnamed file and then linked there (1, the default), or, as where the file
// system has no unnamed files, through a temporary name and a rename (0; for
// tests).
void extractSetUnnamedFiles(int on);

// ---------------------------------------------------------------------------
// Dates and file removal.

// Checks a date argument "yy/mm/dd".  Returns 0, or 404 after 405 or 406
// where they apply.
int dateInvalid(const char *date, char *msg);
// 0 when part is exactly two decimal digits, else 1.
int dateBadFormat(const char *part);
// 0, or 405 (month) or 406 (day) with the message loaded.
int yearMonthDayInvalid(const char *month, const char *day, char *msg);
// The year of a two-digit date argument as years since 1900, read with a
// century window: 69 to 99 are 1969 to 1999, 00 to 68 are 2000 to 2068.
int dateYearSince1900(int twoDigitYear);
// A valid date argument "yy/mm/dd" as a key that orders like the stored dates
// (see dateKey): "yyy/mm/dd", the year since 1900 in three digits.  out holds
// at least 12 bytes.  Returns 0, or 1 for an invalid date.
int dateArgumentKey(const char *date, char *out);
// A stored date text (now(): "%02d/..." with years since 1900) as a key that
// orders as text the way the dates order in time: the year in three digits.
// out holds at least 32 bytes; returns out.
char *dateKey(const char *stored, char *out);
// The SQL expression that gives the same key for a stored date column,
// printf-formatted with the column's name.
inline constexpr const char *DATE_KEY_SQL = "substr('0'||%s,-18)";
// Removes path.  Returns 0, or 1 after logging message 426 with "remove".
int deleteFile(const char *path);
