// etc.h - small services of every program: login lookup, zero-filled memory,
// strings, environment settings, paths, file-system wrappers, free space and
// file checksums.
//
// Conventions: functions return 0 for success and 1 for failure unless said
// otherwise; failures of system calls are logged through the program's error
// routine error() with message 110 or 426 and the caller adds its own message
// for the user.  Every text handed back as "a new copy" comes from space() and
// is released with free().
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

// The error routine.  Each program supplies its own: the server programs
// write to the system log, the command-line clients to standard error.  It
// logs text and returns 1, so that "return error(msgGet(...));" reports a
// failure.
int error(const char *text);

// Operating-system calls that tests must be able to make fail.  The defaults
// are the real calls; a test replaces a pointer and puts it back.
struct OsEnv {
    int (*statvfs)(const char *path, struct statvfs *buf);
    pid_t (*fork)();
    ssize_t (*write)(int fd, const void *buf, size_t count);
    int (*rename)(const char *from, const char *to);
    int (*fsync)(int fd);
    int (*flock)(int fd, int operation);
};
extern OsEnv osEnv;

// Makes a pipe (pipe2 with flags) and forks through the seam.  Returns the
// child's pid in the parent and 0 in the child, both with the pipe in fds;
// or -1 after logging message 110 with "pipe" or "fork" (no pipe is left).
pid_t forkWithPipe(int fds[2], int flags);

// Waits up to limitMs milliseconds for child pid to end.  The wait wakes
// when it ends (a pidfd polled with the time left; where the kernel has
// none, short sleeps that grow up to 50 ms).  Returns 0 with its wait status
// in *status when it ended, 1 when the time passed first (the child is left
// running and unreaped), -1 with errno when it cannot be waited for.
int childWaitFor(pid_t pid, long limitMs, int *status);

// The system's message for error number e, or "invalid errno" when e is not
// a known error number.
const char *errnoText(int e);

// The start and the end of every program (stdstreams.cpp).  stdStart is
// the first call of main: it puts /dev/null on a closed descriptor 0 to 2
// (opened the other way round, so that a use of it still fails) and
// registers the end's judgement for every exit.  stdEnd(status) is main's
// last: it flushes and closes standard output and standard error and
// returns status, or 1 for a status of 0 when a write or the close of
// either failed (told on standard error with message 1913 or 1914).
void stdStart();
int stdEnd(int status);
// Notes errno e of a write or flush of stream that failed, where the
// program writes and flushes at once: stdEnd then names the reason of a
// standard output that failed long before the end.
void stdWriteFailed(FILE *stream, int e);
// Notes that the program has told a failure of standard output in its own
// words: stdEnd still fails the run but does not tell it again.
void stdOutputTold();

// Login lookup: the account of the real user id, looked up once.
int passwdInit();
const char *passwdName();
const char *passwdHome();
void passwdSet(const char *name, const char *home);

// Memory and strings.
void *space(size_t n);
char *strsave(const char *text);
char *itoa(int n);
int tavo_token(char *buf, const char *token, const char *separator);
char *cleanText(char *text);
void changeLower(char *text, int size);

// Environment: the trimmed value of a setting as a new copy, NULL when unset,
// empty or blank.
char *env(const char *name);

// Paths.
char *dirPath(const char *path);
char *basePath(const char *path);
int makePath(const char *path, mode_t mode);
int splitName(const char *name, char **left, char **right);
int getTempName(const char *path, char *out);

// Temporary files and directories (tempfile.cpp).  Each is named
// "<dir>/<prefix><pid>.XXXXXX" with the pid of tempOwner(), so that the
// leftovers of a process that died are known as its own.
constexpr int TEMP_FILE = 0;  // a file of mode 0600, opened for reading and writing, close-on-exec
constexpr int TEMP_DIR = 1;   // a directory of mode 0700
// Names pid as the process whose temporaries this one makes (a worker as
// its session begins; its children inherit it).
void tempOwnerSet(pid_t pid);
// The pid that the temporaries carry: the one named, else ownPid().
pid_t tempOwner();
// Makes a new temporary of kind below dir (prefix: letters or dots) and
// puts its path into out (size bytes).  Returns the file's descriptor or,
// for a directory, 0; -1 with errno (out then holds the template, or "" when
// it does not fit: ENAMETOOLONG).
int tempMake(char *out, size_t size, const char *dir, const char *prefix, int kind);
// Removes entry name of the directory open as dirFd, whatever its kind: all
// but a directory by unlinkat (a symbolic link itself: nothing is ever
// followed), a directory opened below dirFd with O_NOFOLLOW, emptied the
// same way (what it can, the rest still goes) and removed; a directory on
// another file system than dev (a mount point) is left.  Returns 0 (also
// when it is not there), or the errno of what could not be removed (ELOOP
// for a tree deeper than 64, EXDEV for another file system).
int removeEntryAt(int dirFd, const char *name, dev_t dev, int depth = 0);
// The pid that the file name carries when tempMake gave it with a prefix
// that begins with start, else 0.
pid_t tempNameOwner(const char *name, const char *start);
// Removes the entries directly in dir that tempMake named with a prefix
// beginning with start for process owner (owner 0: for any process that no
// longer lives as uid) and that uid owns; a directory goes with what it
// holds, never following a symbolic link nor entering another file system.
// Returns the number of entries removed.
int tempSweepDir(const char *dir, const char *start, pid_t owner, uid_t uid);
// tempSweepDir with start "tavo" over the system's temporary directories:
// /tmp, /var/tmp and TMPDIR.  Returns the number removed.
int tempSweep(pid_t owner, uid_t uid);
// The register of a session's temporaries: a shared mapping that a
// process makes before it forks the session's worker, so that the worker
// and every child it forks (not what they exec) record there each
// temporary that tempMake made under a name a sweep takes ("tavo", "t."),
// and whoever sees the session end removes those by name instead of
// reading the temporary directories whole.  An
// entry whose making a kill interrupted, a path too long for it, or more
// temporaries alive at once than it holds make the register unable to
// vouch for the session: then the whole directories are swept as before.
struct TempRegister;
// A new empty register, or NULL when no mapping could be made (the owner
// frees it with tempRegisterFree).
TempRegister *tempRegisterMake();
void tempRegisterFree(TempRegister *r);
// Makes tempMake of this process record in r (NULL: in none); the register
// it records in.
void tempRegisterUse(TempRegister *r);
TempRegister *tempRegisterInUse();
// Removes owner's temporaries that r recorded, by the rules and in the
// directories of tempSweep, and those in queueDir (NULL: none) under start
// "t.", as tempSweepDir would: the same owner, uid, no link followed and no
// other file system entered.  Returns the number removed, or -1 without
// touching anything when r cannot vouch for the session (NULL, an entry
// in making, an overflow): the caller then sweeps whole.
int tempSweepRegistered(const TempRegister *r, pid_t owner, uid_t uid, const char *queueDir);
// Counts in the register in use a replacement of fileReplace begun (step
// 1, before its temporary is made) or ended (-1, once the temporary is
// renamed or removed); nothing without a register.  A process killed in
// between leaves the count raised for good.
void tempRegisterReplacing(int step);
// 1 when r (not NULL) counted no replacement that did not end: no
// temporary of fileReplace of the session's processes can be left beside
// a replaced file.  0 when one may be (or r is NULL).
int tempRegisterNoReplacementLeft(const TempRegister *r);

// File system.
int openFile(int *fd, const char *path, int flags, mode_t mode);
int makeDir(const char *path, mode_t mode);
int changeMode(const char *path, mode_t mode);
int reName(const char *oldPath, const char *newPath);
// Writes the n bytes of data whole to fd, again after a short write or an
// interruption.  Returns 0, or -1 with errno (ENOSPC for a write of nothing).
int writeWhole(int fd, const char *data, size_t n);
// Replaces the file path with the n bytes of data, whole or not at all: a
// new temporary file beside it (".<name>.XXXXXX.tmp", six random letters
// or digits, made with O_CREAT|O_EXCL and locked with an flock while its
// writer works; a name too long for that carries only the start of the
// file's name), the data written in full and checked, the replaced file's
// mode, owner and group or, for a new file, mode less the umask, fsync, a
// rename over path and an fsync of the directory.  No symbolic link is
// followed: a link at path is itself replaced by the new file (what it
// names is never written), unless the caller names a file that is meant to
// be reached through a link (FILE_REPLACE_FOLLOW): the file it names is
// then written (its temporary beside that file; the link stays), and a
// link to nothing is not written (ENOENT).  With FILE_REPLACE_OWNED a file
// that does not belong to the effective user is not replaced (EPERM);
// without it, a replaced file that belongs to someone else keeps its owner,
// or is not replaced when the owner cannot be given (root gives it).  A
// temporary that no writer holds locked any more (its writer was killed,
// in whatever process, pid namespace or machine) is removed by the next
// replacement of the same file; a live writer's never is.  Returns 0 once
// the rename is done (the directory's fsync after it is asked for, but its
// failure cannot undo the rename and is not reported), or -1 with errno:
// path then holds its old contents (or is still absent).  A directory in
// the file's place is refused with EISDIR, another kind of file (a fifo, a
// device, a socket) with EINVAL.  FILE_REPLACE_NOFOLLOW is what happens
// without FILE_REPLACE_FOLLOW, kept for the callers that name it.
//
// With FILE_REPLACE_INPLACE, where the directory refuses a temporary
// (EACCES, EPERM) but the file is there and this user may write it, the
// file is written in place instead (from its start, cut to n bytes,
// synced): no longer whole or not at all, and said so in the outcome.
constexpr int FILE_REPLACE_OWNED = 1;
constexpr int FILE_REPLACE_NOFOLLOW = 2;
constexpr int FILE_REPLACE_FOLLOW = 4;
constexpr int FILE_REPLACE_INPLACE = 8;
int fileReplace(const char *path, const char *data, size_t n, mode_t mode, int flags = 0);
// Makes sure that the names of directory dir (its creations, renames and
// removals) are on disk: an fsync of the directory, through the seam
// (osEnv.fsync).  Returns 0 (also where the file system cannot sync a
// directory, EINVAL), or the errno: the caller must not count on the names.
[[nodiscard]] int syncDirectory(const std::string &dir);
// How fileReplaceAs went: written in place rather than renamed (inPlace;
// a failure then may have left a part of the new text in the file), and,
// for a failure of permission, the directory where no temporary could be
// made (refuser; the file there was not written in place either: not
// asked for, missing, or not writable; empty for any other failure).
struct FileReplaceOutcome {
    bool inPlace = false;
    std::string refuser;
};
// fileReplace with its outcome in *out (NULL: not wanted).
int fileReplaceAs(const char *path, const char *data, size_t n, mode_t mode, int flags, FileReplaceOutcome *out);
// Removes from directory dir the temporaries of fileReplace and
// fileTempMake that no writer holds locked any more (regular files named
// as temporaries only): called where a writer's death is seen, for files
// that may not be replaced again soon.  The writer's pid is no longer
// needed (the lock tells) and is ignored.
void fileReplaceLeftovers(const char *dir, long writer);
// Makes a scratch file beside path as fileReplace makes its temporary
// (random name, O_CREAT|O_EXCL, mode less the umask, locked while the
// descriptor is open), after removing those that dead writers left.
// Returns the descriptor (read and write) with the path in *temp, or -1
// with errno.  The caller removes the file before it closes the
// descriptor; one left behind goes at the next clean-up.
int fileTempMake(const char *path, mode_t mode, std::string *temp);
// fileTempMake for the file named base (one name, no '/') of the open
// directory dir: the temporary's name in dir in *name.
int fileTempMakeAt(int dir, const char *base, mode_t mode, std::string *name);
// A fresh random temporary name beside path, not held by anyone (prefer
// fileTempMake, which holds its file), and the removal of the
// temporaries that dead writers left beside path, which fileReplace does
// before it writes.
std::string fileTempName(const char *path);
void fileRemoveDeadTemps(const char *path);
// Whether the file output names (through links) is one of the count
// files inputs names (same device and inode; a NULL input is skipped): an
// output that would empty or replace one of its own inputs is refused by
// its caller before anything is opened.  False when output is not there.
bool fileOutputIsInput(const char *output, const char *const *inputs, size_t count);
// Reads the whole of the regular file path into *text, at most limit bytes:
// looked at first and opened only when it is a regular file (a fifo or a
// device is never opened), without waiting; with FILE_READ_NOFOLLOW not
// through a symbolic link.  Returns 0, or -1 with errno: EINVAL for a file
// that is no regular file, EISDIR for a directory, ELOOP for a link with
// FILE_READ_NOFOLLOW, EFBIG for one larger than limit, EAGAIN for a file
// replaced between the look and the open; *text is then empty.
constexpr int FILE_READ_NOFOLLOW = 1;
int fileReadBounded(const char *path, size_t limit, std::string *text, int flags = 0);
// Opens path for reading without waiting (a fifo or a device in its place
// holds up nothing), with the extra open flags (O_NOFOLLOW; O_CREAT makes
// a missing file with mode), and keeps it only when it is a regular file;
// its status in *st when st is given.  Returns the descriptor (still
// O_NONBLOCK, which a regular file ignores), or -1 with errno: EINVAL for
// a file of another kind.
int fileOpenRegular(const char *path, int flags, struct stat *st = nullptr, mode_t mode = 0);
// The reason (messages 1796 to 1800) that fileReadBounded's errno e gives
// for an input refused as what it is rather than unreadable: a directory
// (EISDIR), no regular file (EINVAL), larger than limit (EFBIG), replaced
// while read (EAGAIN).  Returns true with the text in *why; false for any
// other errno (the file is missing or cannot be read).
bool fileReadRefusal(int e, size_t limit, std::string *why);
// This process's id, kept between calls and asked again after a fork.
pid_t ownPid();
int removeDir(const char *path);
int writeAccess(const char *path);
int changeGroup(const char *path, gid_t gid);
int fileIsThere(const char *path);
int dirExists(const char *path);
int isFileExecutable(const char *path);
int isDotNotation(const char *text);
int getFileSize(const char *path, off_t *size);
int statFile(const char *path, struct stat *buf);
int statFileSystem(const char *path, struct statvfs *buf);
int isBlocksAvail(const char *path);
int isFileSizeAvail(const char *path, unsigned long size);
char *hostName();

// Checksums as the system's sum command prints them (first word).
constexpr size_t CHECKSUM_SIZE = 32;  // enough for any checksum text
int getCheckSum(const char *path, char *out);
int getSCCSCheckSum(const char *sfile, const char *sid, char *out);
// Where getSCCSCheckSum records the get it waits for (NULL: nowhere); a
// server points it at its gc_pid, so that its signal handlers can kill it.
extern volatile pid_t *checksumChildPid;

// The checksum of a byte stream, fed in pieces: the BSD algorithm of sum.
struct SumState {
    unsigned checksum;
    unsigned long long bytes;
};
void sumInit(SumState *state);
void sumUpdate(SumState *state, const unsigned char *data, size_t length);
void sumText(const SumState *state, char *out);

// The checksums an SCCS archive's header may state for the bytes after its
// first line: their sum as unsigned and as signed characters, modulo 65536
// (CSSC writes the signed one).
struct SccsSums {
    unsigned asUnsigned;
    unsigned asSigned;
};
SccsSums sccsSums(const char *from, const char *end);
int sccsSumStated(long stated, const SccsSums &sums);
