// vcrun.cpp - the tool runner and the SCCS and PVCS commands: every change to
// an archive file and every retrieval from one is a command of TAVO_VCBIN run
// here as a child process with an argument vector.
//
// Runs in a daemon worker.  Blocks in reading the command's captured output
// and in waiting for it; the child's id is in gc_pid meanwhile, so the
// worker's signal handlers can kill it (vcKillChild).  A command that may
// change its archive runs under the archive's lock (vcLockArchive); every
// command is killed when it outlives TAVO_VCTIMEOUT.  A command that fails
// has its own output appended to the request's message buffer before the
// operation's message; the runner's own failures go to the operator's log
// only (error()) and count as a failed command.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "etc.h"
#include "msg.h"
#include "vcint.h"

static struct {
    char output[VC_TOOL_OUTPUT_SIZE];  // the tool output of the current command operation
    char sidOpt[VC_SID_SIZE + 8];      // vcSID
    char unlockOpt[VC_SID_SIZE + 8];   // vcUnlockSid
    char kwOpt[VC_PATH_SIZE];          // vcKWFlag
    char wOpt[VC_PATH_SIZE];           // vcWFlag
} tool;

char *vcToolOutput() { return tool.output; }

// "-r" followed by sid.
const char *vcSID(const char *sid) {
    snprintf(tool.sidOpt, sizeof tool.sidOpt, "-r%s", sid);
    return tool.sidOpt;
}

// "-u" followed by sid.
const char *vcUnlockSid(const char *sid) {
    snprintf(tool.unlockOpt, sizeof tool.unlockOpt, "-u%s", sid);
    return tool.unlockOpt;
}

// "-KW" followed by text.
const char *vcKWFlag(const char *text) {
    snprintf(tool.kwOpt, sizeof tool.kwOpt, "-KW%s", text ? text : "");
    return tool.kwOpt;
}

// "-w" followed by text.
const char *vcWFlag(const char *text) {
    snprintf(tool.wOpt, sizeof tool.wOpt, "-w%s", text ? text : "");
    return tool.wOpt;
}

// The kind that TAVO_VCTYPE names; its value (or "") as a new copy in *value.
VcKind vcKind(char **value) {
    char *v = env("TAVO_VCTYPE");
    VcKind kind = VC_KIND_OTHER;
    if (v && (strcmp(v, "sccs") == 0 || strcmp(v, "SCCS") == 0)) kind = VC_KIND_SCCS;
    if (v && (strcmp(v, "pvcs") == 0 || strcmp(v, "PVCS") == 0)) kind = VC_KIND_PVCS;
    if (value)
        *value = v ? v : strsave("");
    else
        free(v);
    return kind;
}

// The path of command word in TAVO_VCBIN.  Returns 0, or 1 after logging 1038.
int vcProgram(const char *word, char *out) {
    char *bin = env("TAVO_VCBIN");
    if (bin == nullptr) {
        out[0] = '\0';
        return error(msgGet(1038));
    }
    snprintf(out, VC_PATH_SIZE, "%s/%s", bin, word);
    free(bin);
    return 0;
}

// Removes, from the text this run appended, the warning block that begins at
// the first "WARNING:" and ends with the last "(ge18)\n" after it.
static void dropWarningBlock(char *text) {
    static const char kEnd[] = "(ge18)\n";
    char *warning = strstr(text, "WARNING:");
    if (warning == nullptr) return;
    char *last = nullptr;
    for (char *p = strstr(text, kEnd); p; p = strstr(p + 1, kEnd)) last = p;
    if (last == nullptr || last <= warning) return;
    char *after = last + sizeof kEnd - 1;
    memmove(warning, after, strlen(after) + 1);
}

// Milliseconds left until deadline (CLOCK_MONOTONIC), at least 0.
static int millisecondsLeft(const struct timespec &deadline) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long left = (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000;
    if (left < 0) return 0;
    return left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
}

// Waits until descriptor fd is readable or the deadline passes.  Returns 1
// readable, 0 at the deadline, -1 when poll fails.
static int waitReadable(int fd, const struct timespec &deadline) {
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int n = poll(&p, 1, millisecondsLeft(deadline));
        if (n > 0) return 1;
        if (n == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

// Runs programPath with argv as a child: standard error into a pipe that is
// read into output (after what it holds, at most 3999 characters in all;
// the rest is read and dropped so the command never blocks), standard output
// to outFd or the pipe, standard input from /dev/null.  A command that may
// change its archive runs under the archive's lock and its directory's
// shared lock, after a "z." lock left by a dead command is removed, and
// after it what it left (vcClearStaleLock).  A command that has not ended
// within the time limit (TAVO_VCTIMEOUT) is killed, its lock removed and
// message 1687 added to output.  A command whose archive (or, for one that changes it, whose
// lock file) is there but no regular file does not run: 1842 is added to
// output.  Returns the exit code (0 success); 1 when the archive or lock file
// is refused, or the lock, the pipe, the fork or the wait fails; 128 plus the
// signal number when a signal ended the command.
int vcRun(int outFd, const char *programPath, const char *const argv[], char *output) {
    char operand[VC_PATH_SIZE];
    const char *archive = vcCommandArchive(argv, operand);
    VcArchiveNames names;
    bool sccsArchive = vcArchiveNames(archive, &names) == 0;
    bool guarded = sccsArchive && vcCommandChanges(argv);
    // A fifo, a device or a directory where the archive or its lock file
    // is expected would hold the command until its time limit: refused.
    for (const char *file : {sccsArchive ? names.archive : "", guarded ? names.lockFile : ""}) {
        struct stat st;
        if (file[0] == '\0' || stat(file, &st) != 0 || S_ISREG(st.st_mode)) continue;
        std::string said = msgGet(1842, file);
        error(said.c_str());
        size_t used = strnlen(output, VC_TOOL_OUTPUT_SIZE - 1);
        snprintf(output + used, VC_TOOL_OUTPUT_SIZE - used, "%s", said.c_str());
        return 1;
    }
    if (guarded) {
        if (vcLockArchive(&names) != 0) return 1;
        vcClearStaleLock(&names);
        // A lock that stays (it could not be removed) would make SCCS wait
        // the whole time limit, and the caller's database transaction with
        // it: the command is refused at once.
        struct stat st;
        if (lstat(names.zLock, &st) == 0) {
            error(msgGet(1763, archive, names.zLock));
            vcUnlockArchive();
            return 1;
        }
        // Shared with the commands on the directory's other archives: no
        // clearing of theirs takes the nfslck file of this one.
        if (vcShareArchiveDir(&names) != 0) {
            vcUnlockArchive();
            return 1;
        }
    }
    int limit = vcTimeLimit();
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += limit;

    vcNoteArchive(sccsArchive ? &names : nullptr);  // before the fork: the child may lock at once
    int fds[2];
    pid_t parent = getpid();
    pid_t pid = forkWithPipe(fds, O_CLOEXEC);
    if (pid < 0) {
        vcNoteArchive(nullptr);
        if (guarded) {
            vcUnshareArchiveDir();
            vcUnlockArchive();
        }
        return 1;
    }
    if (pid == 0) {
        if (vcChildOfWorker(parent) != 0) _exit(1);
        if (dup2(fds[1], 2) < 0 || dup2(outFd >= 0 ? outFd : fds[1], 1) < 0) {
            error(msgGet(110, errnoText(errno), "dup2"));
            _exit(1);
        }
        close(0);
        if (open("/dev/null", O_RDONLY) != 0) _exit(1);
        execv(programPath, const_cast<char *const *>(argv));
        _exit(1);
    }
    setpgid(pid, pid);  // also here: the group exists before anyone kills it
    vcNoteChild(pid);  // before gc_pid: a handler may act at once
    *vcSession.gc_pid = pid;
    close(fds[1]);

    bool timedOut = false;
    size_t start = strnlen(output, VC_TOOL_OUTPUT_SIZE - 1);
    size_t length = start;
    char chunk[4096];
    for (;;) {
        int ready = waitReadable(fds[0], deadline);
        if (ready == 0) {
            timedOut = true;
            break;
        }
        ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size_t room = VC_TOOL_OUTPUT_SIZE - 1 - length;
        size_t take = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
        memcpy(output + length, chunk, take);
        length += take;
    }
    output[length] = '\0';
    dropWarningBlock(output + start);
    close(fds[0]);

    // A command that closed its output without ending is given what is left
    // of its time too.
    if (!timedOut) {
        int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidFd >= 0) {
            if (waitReadable(pidFd, deadline) == 0) timedOut = true;
            close(pidFd);
        }
    }
    if (timedOut) vcKillGroup(pid);

    int status = 0;
    int waited = vcWaitChild(pid, &status);
    int waitErrno = errno;
    *vcSession.gc_pid = 0;
    // A wait that failed (SIGCHLD ignored, the child reaped elsewhere) says
    // nothing about the command: after a kill it still died of the signal.
    if (waited != 0 && timedOut) status = SIGKILL;
    vcRunEnded(pid, status);
    // Whatever the command left beside its archive goes while the lock is
    // still held: a killed or failing command may leave temporaries that
    // would fail every later command on the archive.
    if (guarded) {
        vcUnshareArchiveDir();
        vcClearStaleLock(&names);
        vcUnlockArchive();
    }
    if (timedOut) {
        const char *shown = archive ? archive : "";
        std::string seconds = std::to_string(limit);
        std::string said = msgGet(1687, argv[0], shown, seconds.c_str());
        error(said.c_str());
        // The message goes at the end of the captured text, cutting it to make room.
        size_t used = strnlen(output, VC_TOOL_OUTPUT_SIZE - 1);
        if (used + said.size() >= VC_TOOL_OUTPUT_SIZE)
            used = said.size() < VC_TOOL_OUTPUT_SIZE ? VC_TOOL_OUTPUT_SIZE - 1 - said.size() : 0;
        snprintf(output + used, VC_TOOL_OUTPUT_SIZE - used, "%s", said.c_str());
        return 128 + SIGKILL;
    }
    if (waited != 0) return error(msgGet(110, errnoText(waitErrno), "waitpid"));
    if (WIFSIGNALED(status)) {
        error(msgGet(110, vcStatusText(status), argv[0]));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

// Runs command word of TAVO_VCBIN with argv into the tool output.
static int runTool(const char *word, const char *const argv[], int outFd) {
    char program[VC_PATH_SIZE];
    if (vcProgram(word, program) != 0) return 1;
    return vcRun(outFd, program, argv, tool.output);
}

// The PVCS archive argument that names a work file: archive(file).
static std::string pvcsArchive(const char *archivePath, const char *file) {
    return std::string(archivePath) + "(" + (file ? file : "") + ")";
}

// Appends message 912 naming the kind's value; returns 912.
static int badKind(char *msg, const char *value) { return msgLoad(msg, 912, value); }

// Puts the family's kind of version control into *kind.  Returns 0, or 912
// (loaded into msg) when TAVO_VCTYPE names neither SCCS nor PVCS.
static int commandKind(char *msg, VcKind *kind) {
    char *kindValue;
    *kind = vcKind(&kindValue);
    int rc = *kind == VC_KIND_OTHER ? badKind(msg, kindValue) : 0;
    free(kindValue);
    return rc;
}

// The file as the client sees it: clientDir, "/", then the part of outFile
// after the first "/" from its eleventh character on (outFile lies below the
// mount point of the client's directory).  Without a client directory the
// server's name itself.
static std::string clientPath(const char *outFile, const char *clientDir) {
    if (clientDir == nullptr || clientDir[0] == '\0') return outFile;
    const char *rest = "";
    if (strlen(outFile) > 10) {
        const char *slash = strchr(outFile + 10, '/');
        if (slash) rest = slash + 1;
    }
    std::string path = clientDir;
    if (path.back() != '/' && rest[0] != '/' && rest[0] != '\0') path += "/";
    return path + rest;
}

// Copies sourceFile to copyFile with every SCCS keyword %W% replaced by text.
// An empty text makes no copy.  Returns 0; 612 when a file cannot be opened;
// 1842 when sourceFile is no regular file (opened without waiting, so that a
// fifo holds up nothing); 1 on a read or write error (the copy is then
// incomplete).
int replaceWString(const char *sourceFile, const char *copyFile, const char *text, char *msg) {
    if (text == nullptr || text[0] == '\0') return 0;
    int inFd = fileOpenRegular(sourceFile, 0);
    if (inFd < 0 && errno == EINVAL) {
        error(msgGet(1842, sourceFile));
        return msgLoad(msg, 1842, sourceFile);
    }
    if (inFd < 0) return msgLoad(msg, 612, sourceFile);
    FILE *in = fdopen(inFd, "r");
    if (in == nullptr) {
        close(inFd);
        return msgLoad(msg, 612, sourceFile);
    }
    // A new file only: the copy lies in a directory made for it.
    int fd = open(copyFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE *out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        if (fd >= 0) close(fd);
        fclose(in);
        return msgLoad(msg, 612, copyFile);
    }
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t n;
    bool failed = false;
    while (!failed && (n = getline(&line, &capacity, in)) >= 0 && line != nullptr) {
        const char *p = line;
        const char *end = line + n;
        while (p < end) {
            const char *mark = static_cast<const char *>(memmem(p, static_cast<size_t>(end - p), "%W%", 3));
            size_t plain = mark ? static_cast<size_t>(mark - p) : static_cast<size_t>(end - p);
            if (fwrite(p, 1, plain, out) != plain) failed = true;
            if (mark == nullptr) break;
            if (fputs(text, out) < 0) failed = true;
            p = mark + 3;
        }
    }
    if (ferror(in)) failed = true;
    free(line);
    fclose(in);
    if (fclose(out) != 0) failed = true;
    return failed ? 1 : 0;
}

// The mode a new output file gets: that of the file it replaces, made
// writable by its owner, or 0666 less the umask.
static mode_t outputMode(const char *path) {
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISREG(st.st_mode)) return (st.st_mode & 0777) | 0600;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Opens the output of an extraction or a check-out (vcOutputOpen).  Returns
// 0, or 1 after logging 426.
static int openOutput(VcOutput *out, const char *path) {
    if (int e = vcOutputOpen(out, path, outputMode(path))) return error(msgGet(426, errnoText(e), "open", path));
    return 0;
}

// Puts the finished output in place (vcOutputCommit).  Returns 0, or 1
// after logging 426.
static int commitOutput(VcOutput *out) {
    if (int e = vcOutputCommit(out)) return error(msgGet(426, errnoText(e), "rename", out->path));
    return 0;
}

// ---------------------------------------------------------------------------
// A version of an SCCS archive read in the process.
//
// An extraction reads thousands of small archives, and a get costs a fork
// and an exec each.  The plain case is read here as get reads it: the
// archive's checksum is checked, the delta table gives the version's history
// (the delta the SID names and its predecessors), and a line of the body
// belongs to the version when its innermost insertion is in that history and
// no deletion of that history encloses it.  Whatever this reader does not
// handle makes it answer 1, and the caller runs get as before: a SID that
// names no delta exactly, a history holding a delta made with included,
// excluded or ignored deltas or a removed delta, an encoded archive, an
// unknown control line, a wrong checksum, a body that does not nest; and
// with keywords expanded, an archive with the "i" flag or a version holding
// anything that may be a keyword ("%" letter "%"), so that get's expansion
// is the only one.

// One delta of the table: its serial number and its predecessor's.
struct WeaveDelta {
    long serial;
    long pred;
    bool removed;  // an "R" delta (rmdel)
    bool lists;    // made with included, excluded or ignored deltas
};

// An archive's bytes for reading: small ones read into a buffer, large ones
// mapped.
struct ArchiveText {
    std::string small;
    void *mapped = MAP_FAILED;
    size_t size = 0;
    const char *data = nullptr;
    ~ArchiveText() {
        if (mapped != MAP_FAILED) munmap(mapped, size);
    }
};

// Opens the regular file path into *text.  Returns 0, or 1.
static int readWhole(const char *path, ArchiveText *text) {
    struct stat st;
    int fd = fileOpenRegular(path, O_NOFOLLOW, &st);  // a fifo holds up nothing
    if (fd < 0) return 1;
    if (st.st_size > (1L << 30) || st.st_size == 0) {
        close(fd);
        return 1;
    }
    text->size = static_cast<size_t>(st.st_size);
    if (text->size >= (256 << 10)) {
        text->mapped = mmap(nullptr, text->size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        close(fd);
        if (text->mapped == MAP_FAILED) return 1;
        text->data = static_cast<const char *>(text->mapped);
        return 0;
    }
    // One byte more than the file holds: a read that fills it all says the
    // file grew meanwhile.
    text->small.resize(text->size + 1);
    size_t got = 0;
    for (;;) {
        ssize_t n = read(fd, &text->small[got], text->size + 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (got >= text->size) break;
    }
    close(fd);
    text->data = text->small.data();
    return got == text->size ? 0 : 1;
}

// Reads a decimal number at *p (advancing it); -1 when there is none.
static long weaveNumber(const char **p, const char *end) {
    const char *q = *p;
    long n = 0;
    int digits = 0;
    while (q < end && *q >= '0' && *q <= '9' && digits < 9) n = n * 10 + (*q++ - '0'), digits++;
    if (digits == 0 || (q < end && *q >= '0' && *q <= '9')) return -1;
    *p = q;
    return n;
}

// 1 when text holds "%", a capital letter, "%".
static int mayHoldKeyword(const std::string &text) {
    for (size_t at = text.find('%'); at != std::string::npos && at + 2 < text.size(); at = text.find('%', at + 1))
        if (text[at + 1] >= 'A' && text[at + 1] <= 'Z' && text[at + 2] == '%') return 1;
    return 0;
}

// Reads version sid of the SCCS archive as get -p writes it (with keywords
// expanded unless noKeywords) into out, or into the checksum sum when out is
// NULL.  Returns 0, or 1 when get must read it instead (see above).
static int readVersion(const char *archivePath, const char *sid, int noKeywords, std::string *out, SumState *sum) {
    ArchiveText text;
    if (readWhole(archivePath, &text) != 0) return 1;
    const char *p = text.data, *end = p + text.size;
    if (text.size < 8 || p[0] != '\001' || p[1] != 'h') return 1;
    const char *q = p + 2;
    long stated = weaveNumber(&q, end);
    if (stated < 0 || q >= end || *q != '\n') return 1;
    if (!sccsSumStated(stated, sccsSums(q + 1, end))) return 1;
    p = q + 1;
    if (end[-1] != '\n') return 1;

    // The lines of the table, the users, the flags and the description.
    std::vector<WeaveDelta> deltas;
    long target = -1, highest = 0;
    bool keywordsRequired = false;
    size_t sidLength = strlen(sid);
    enum { TABLE, USERS, FLAGS, TEXT } part = TABLE;
    while (p < end) {
        const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char *lineEnd = nl;  // the table's lines all end with a newline (checked above)
        const char c = lineEnd - p >= 2 && p[0] == '\001' ? p[1] : '\0';
        const char *next = nl + 1;
        if (part == TEXT) {
            if (c == 'T' && lineEnd - p == 2) {
                p = next;
                break;
            }
        } else if (part == USERS) {
            if (c == 'U' && lineEnd - p == 2) part = FLAGS;
        } else if (part == FLAGS) {
            if (c == 't' && lineEnd - p == 2) {
                part = TEXT;
            } else if (c == 'f' && lineEnd - p >= 4 && p[2] == ' ') {
                // "e 1", encoded: get decodes it.  CSSC writes "e 0" itself.
                if (p[3] == 'e' && !(lineEnd - p == 6 && p[4] == ' ' && p[5] == '0')) return 1;
                if (p[3] == 'i') keywordsRequired = true;
            } else {
                return 1;
            }
        } else if (c == 's') {
            // "\001s counts", then "\001d T sid date time user serial pred".
            p = next;
            nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
            if (end - p < 6 || p[0] != '\001' || p[1] != 'd' || p[2] != ' ' || p[4] != ' ') return 1;
            WeaveDelta d{};
            d.removed = p[3] == 'R';
            if (p[3] != 'D' && p[3] != 'R') return 1;
            const char *field = p + 5;
            const char *sidEnd = static_cast<const char *>(memchr(field, ' ', static_cast<size_t>(nl - field)));
            if (sidEnd == nullptr) return 1;
            bool named = static_cast<size_t>(sidEnd - field) == sidLength && memcmp(field, sid, sidLength) == 0;
            // date, time and user, then the two numbers.
            const char *f = sidEnd;
            for (int skip = 0; skip < 3 && f; skip++) {
                f = static_cast<const char *>(memchr(f + 1, ' ', static_cast<size_t>(nl - f - 1)));
            }
            if (f == nullptr) return 1;
            f++;
            d.serial = weaveNumber(&f, nl);
            if (d.serial <= 0 || f >= nl || *f++ != ' ') return 1;
            d.pred = weaveNumber(&f, nl);
            if (d.pred < 0 || f != nl || d.pred >= d.serial) return 1;
            if (named) {
                if (d.removed || target >= 0) return 1;
                target = d.serial;
            }
            if (d.serial > highest) highest = d.serial;
            // Its other lines up to "\001e": MRs, comments and the lists.
            for (p = nl + 1; p < end; p = nl + 1) {
                nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
                if (nl - p < 2 || p[0] != '\001') return 1;
                if (p[1] == 'e' && nl - p == 2) break;
                if (p[1] == 'i' || p[1] == 'x' || p[1] == 'g')
                    d.lists = true;  // get works them out
                else if (p[1] != 'm' && p[1] != 'c')
                    return 1;
            }
            deltas.push_back(d);
            if (p >= end) return 1;
            next = nl + 1;
        } else if (c == 'u' && lineEnd - p == 2) {
            part = USERS;
        } else {
            return 1;
        }
        p = next;
    }
    if (part != TEXT || target < 0 || highest > 1000000) return 1;
    if (!noKeywords && keywordsRequired) return 1;

    // The version's history: the delta and its predecessors.
    std::vector<long> predOf(static_cast<size_t>(highest) + 1, -1);
    std::vector<char> plain(static_cast<size_t>(highest) + 1, 0);
    for (const WeaveDelta &d : deltas) {
        if (predOf[static_cast<size_t>(d.serial)] != -1) return 1;
        predOf[static_cast<size_t>(d.serial)] = d.pred;
        plain[static_cast<size_t>(d.serial)] = !d.removed && !d.lists;
    }
    std::vector<char> applied(static_cast<size_t>(highest) + 1, 0);
    for (long s = target; s > 0; s = predOf[static_cast<size_t>(s)]) {
        if (predOf[static_cast<size_t>(s)] < 0 || !plain[static_cast<size_t>(s)]) return 1;
        applied[static_cast<size_t>(s)] = 1;
    }

    // The body.
    struct Block {
        bool insert;
        long serial;
    };
    std::vector<Block> open;
    int hidingDeletes = 0;  // open deletions of the history
    if (out) {
        out->clear();
        out->reserve(text.size - static_cast<size_t>(p - text.data));
    }
    while (p < end) {
        const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (p[0] == '\001') {
            if (nl - p < 4 || p[2] != ' ') return 1;
            const char *n = p + 3;
            long serial = weaveNumber(&n, nl);
            if (serial <= 0 || n != nl || serial > highest) return 1;
            bool history = applied[static_cast<size_t>(serial)] != 0;
            if (p[1] == 'I' || p[1] == 'D') {
                open.push_back({p[1] == 'I', serial});
                if (p[1] == 'D' && history) hidingDeletes++;
            } else if (p[1] == 'E') {
                size_t k = open.size();
                while (k > 0 && open[k - 1].serial != serial) k--;
                if (k == 0) return 1;
                if (!open[k - 1].insert && history) hidingDeletes--;
                open.erase(open.begin() + static_cast<long>(k - 1));
            } else {
                return 1;
            }
        } else {
            size_t k = open.size();
            while (k > 0 && !open[k - 1].insert) k--;
            if (k == 0) return 1;
            if (hidingDeletes == 0 && applied[static_cast<size_t>(open[k - 1].serial)]) {
                if (out)
                    out->append(p, static_cast<size_t>(nl + 1 - p));
                else
                    sumUpdate(sum, reinterpret_cast<const unsigned char *>(p), static_cast<size_t>(nl + 1 - p));
            }
        }
        p = nl + 1;
    }
    if (!open.empty()) return 1;
    if (!noKeywords && (out == nullptr || mayHoldKeyword(*out))) return 1;
    return 0;
}

int vcReadVersion(const char *archivePath, const char *sid, int noKeywords, std::string *out) {
    return readVersion(archivePath, sid, noKeywords, out, nullptr);
}

int vcStoredCheckSum(const char *archivePath, const char *sid, char *out) {
    SumState sum;
    sumInit(&sum);
    if (readVersion(archivePath, sid, 1, nullptr, &sum) != 0) return getSCCSCheckSum(archivePath, sid, out);
    sumText(&sum, out);
    return 0;
}

// Writes the whole of text to fd.  Returns 0, or the errno of the failure.
static int writeText(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = osEnv.write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Writes version sid of the archive into outFile, a new file renamed over
// what the name held (never a device or a link, which are refused), with
// keywords unexpanded when noKeywords is set, else expanded with %W%
// standing for keywordText.  clientHost and clientDir only name the file in
// messages.  Returns 0, or 867, 877, 612, 912 or 613 (appended).
int vcExtractFile(const char *archivePath, const char *sid, int noKeywords, const char *keywordText,
                  const char *outFile, const char *clientHost, const char *clientDir, char *msg) {
    tool.output[0] = '\0';
    if (dirExists(outFile)) return msgLoad(msg, 867, outFile);
    auto cannotWrite = [&]() {
        if (clientHost && clientHost[0])
            return msgLoad(msg, 877, clientPath(outFile, clientDir).c_str(), clientHost,
                           clientDir ? clientDir : "");
        return msgLoad(msg, 612, outFile);
    };
    VcOutput out;
    if (openOutput(&out, outFile) != 0) return cannotWrite();
    int fd = out.fd;
    VcKind kind;
    if (int rc = commandKind(msg, &kind)) {
        vcOutputAbandon(&out);
        return rc;
    }
    std::string version;
    if (kind == VC_KIND_SCCS && vcReadVersion(archivePath, sid, noKeywords, &version) == 0) {
        if (int e = writeText(fd, version)) {
            error(msgGet(426, errnoText(e), "write", outFile));
            vcOutputAbandon(&out);
            return msgLoad(msg, 613, archivePath);
        }
        if (commitOutput(&out) != 0) return cannotWrite();
        return 0;
    }

    // The keyword copy: "s." and the archive's own name in a private
    // directory, so that admin -z accepts it and get names the module alike.
    char copyDir[VC_PATH_SIZE] = "/var/tmp/tavokw";
    std::string copy;
    const char *source = archivePath;
    if (kind == VC_KIND_SCCS && !noKeywords) {
        if (tempMake(copyDir, sizeof copyDir, "/var/tmp", "tavokw", TEMP_DIR) != 0) {
            error(msgGet(110, errnoText(errno), "mkdtemp"));
            vcOutputAbandon(&out);
            return msgLoad(msg, 612, copyDir);
        }
        const char *base = strrchr(archivePath, '/');
        base = base ? base + 1 : archivePath;
        copy = std::string(copyDir) + "/" + (strncmp(base, "s.", 2) == 0 ? base : "s.archive");
        if (replaceWString(archivePath, copy.c_str(), keywordText, msg) != 0) {
            vcOutputAbandon(&out);
            vcRemoveTree(copyDir);
            return msgLoad(msg, 613, copy.c_str());
        }
        char admin[VC_PATH_SIZE];
        char scratch[VC_TOOL_OUTPUT_SIZE] = "";
        int rc = 1;
        if (vcProgram("admin", admin) == 0) {
            const char *const argv[] = {"admin", "-z", copy.c_str(), nullptr};
            rc = vcRun(-1, admin, argv, scratch);
        }
        if (rc != 0) {
            std::string line = std::string(admin) + " -z " + copy;
            char why[48];
            if (rc > 128)
                snprintf(why, sizeof why, "signal %d", rc - 128);
            else
                snprintf(why, sizeof why, "exit status %d", rc);
            msgLoad(msg, 110, why, line.c_str());
        } else {
            source = copy.c_str();
        }
    }

    int rc;
    if (kind == VC_KIND_SCCS) {
        if (noKeywords) {
            const char *const argv[] = {"get", "-p", "-s", vcSID(sid), "-k", source, nullptr};
            rc = runTool("get", argv, fd);
        } else {
            const char *const argv[] = {"get", "-p", "-s", vcSID(sid), source, nullptr};
            rc = runTool("get", argv, fd);
        }
    } else if (noKeywords) {
        const char *const argv[] = {"get", "-p", "-q", vcSID(sid), "-K", archivePath, nullptr};
        rc = runTool("get", argv, fd);
    } else {
        const char *const argv[] = {"get", "-p", "-q", vcSID(sid), vcKWFlag(keywordText), archivePath,
                                    nullptr};
        rc = runTool("get", argv, fd);
    }
    if (!copy.empty()) vcRemoveTree(copyDir);
    if (rc != 0) {
        vcOutputAbandon(&out);
        vcAppend(msg, tool.output);
        return msgLoad(msg, 613, archivePath);
    }
    if (commitOutput(&out) != 0) return cannotWrite();
    return 0;
}

// Finds, in the captured output of "get -e", the SID of the new delta: the
// first word of digits and dots after the line that names sid.  Returns 0
// with newSidOut set, or 1 when there is none.
static int parseNewSid(const char *output, const char *sid, char *newSidOut) {
    size_t n = strlen(sid);
    const char *at = nullptr;
    for (const char *p = strstr(output, sid); p; p = strstr(p + 1, sid)) {
        if (p == output || p[-1] == '\n') {  // prefer sid at the start of a line
            at = p;
            break;
        }
    }
    if (at == nullptr) at = n ? strstr(output, sid) : nullptr;
    if (at == nullptr) return 1;
    const char *p = strchr(at, '\n');
    if (p == nullptr) return 1;
    while (*p && !(*p >= '0' && *p <= '9') && *p != '.') p++;
    size_t k = 0;
    while (p[k] && p[k] != ' ' && p[k] != '\t' && p[k] != '\n' && k < VC_SID_SIZE - 1) {
        newSidOut[k] = p[k];
        k++;
    }
    newSidOut[k] = '\0';
    return k == 0 ? 1 : 0;
}

// Takes the edit lock on version sid, writes that version to outFile (as
// vcExtractFile writes its output) and puts the SID of the delta to come in
// newSidOut (VC_SID_SIZE bytes).  With outFile NULL or "/dev/null" only the
// lock is taken: SCCS retrieves nothing (get -g), PVCS writes the version to
// the null device itself.  Returns 0, or 612, 912, 613 or 965.
int vcGetFileForEdit(const char *archivePath, const char *sid, const char *outFile, char *newSidOut,
                     char *msg) {
    tool.output[0] = '\0';
    bool lockOnly = outFile == nullptr || strcmp(outFile, "/dev/null") == 0;
    VcOutput out;
    out.fd = -1;
    out.temp[0] = '\0';
    if (!lockOnly && openOutput(&out, outFile) != 0) return msgLoad(msg, 612, outFile);
    VcKind kind;
    if (int rc = commandKind(msg, &kind)) {
        vcOutputAbandon(&out);
        return rc;
    }
    int fd = out.fd;
    if (lockOnly && kind == VC_KIND_PVCS) {
        // The null device, opened as it is: never created, truncated or changed.
        fd = open("/dev/null", O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))) {
            close(fd);
            fd = -1;
        }
        if (fd < 0) return msgLoad(msg, 612, "/dev/null");
        out.fd = fd;
    }
    int rc;
    if (kind == VC_KIND_SCCS && lockOnly) {
        const char *const argv[] = {"get", "-e", "-g", vcSID(sid), archivePath, nullptr};
        rc = runTool("get", argv, -1);
    } else if (kind == VC_KIND_SCCS) {
        const char *const argv[] = {"get", "-e", "-p", vcSID(sid), archivePath, nullptr};
        rc = runTool("get", argv, fd);
    } else {
        const char *const argv[] = {"get", "-l", "-p", "-k", "-y", vcSID(sid), archivePath, nullptr};
        rc = runTool("get", argv, fd);
    }
    // Ends the output: put in place after a check-out that succeeded, else
    // dropped.  Returns 0, or 612 (appended) when it cannot be put in place.
    auto finish = [&](bool keep) {
        if (lockOnly) {
            if (out.fd >= 0) close(out.fd);
            out.fd = -1;
            return 0;
        }
        if (!keep) {
            vcOutputAbandon(&out);
            return 0;
        }
        return commitOutput(&out) == 0 ? 0 : msgLoad(msg, 612, outFile);
    };
    if (rc != 0) {
        vcAppend(msg, tool.output);
        finish(false);
        return msgLoad(msg, 613, archivePath);
    }
    if (vcSession.isVerbose()) vcAppend(msg, tool.output);
    if (kind == VC_KIND_SCCS) {
        if (parseNewSid(tool.output, sid, newSidOut) != 0) {
            // No new SID in what get said: the lock cannot be used.
            finish(false);
            if (!vcSession.isVerbose()) vcAppend(msg, tool.output);
            return msgLoad(msg, 613, archivePath);
        }
        return finish(true);
    }
    newSidOut[0] = '\0';
    rc = pvcsVerifyLock(archivePath, sid, newSidOut, msg);
    if (rc == 0) {
        finish(false);
        return msgLoad(msg, 613, archivePath);
    }
    if (rc != 1) {  // the lock query itself failed (612 or 613 appended)
        finish(false);
        return rc;
    }
    if (strlen(newSidOut) > 47) {
        finish(false);
        char lockSid[VC_SID_SIZE];
        vcCopyText(lockSid, newSidOut, sizeof lockSid);
        vcReleaseFileLock(archivePath, lockSid, msg);
        return msgReLoad(msg, 965);
    }
    return finish(true);
}

// Runs the lock query of a PVCS archive and looks for a lock row: with sid,
// one whose second value begins with sid (its third value goes to
// lockSidInOut); without, one whose third value begins with lockSidInOut.
// Returns 1 on a match, 0 without; 612 or 613 when the query cannot run.
int pvcsVerifyLock(const char *archivePath, const char *sid, char *lockSidInOut, char *msg) {
    tool.output[0] = '\0';
    char name[VC_PATH_SIZE];
    int fd = tempMake(name, sizeof name, "/var/tmp", "tavovsql", TEMP_FILE);
    if (fd < 0) return msgLoad(msg, 612, name);
    const char *const argv[] = {"vsql", "-k250", archivePath, nullptr};
    int rc = runTool("vsql", argv, fd);
    close(fd);
    if (rc != 0) {
        vcAppend(msg, tool.output);
        unlink(name);
        return msgLoad(msg, 613, archivePath);
    }
    FILE *in = fopen(name, "r");
    if (in == nullptr) {
        unlink(name);
        return msgLoad(msg, 612, name);
    }
    int found = 0;
    char line[1700];
    while (!found && fgets(line, sizeof line, in)) {
        char table[1700];
        if (sscanf(line, "INSERT INTO %1699s VALUES", table) != 1 || strcmp(table, "SolvCVLoks") != 0)
            continue;
        for (char *p = line; *p; p++)
            if (*p == ',' || *p == '\'') *p = ' ';
        char first[1700], second[VC_SID_SIZE], third[VC_SID_SIZE];
        if (sscanf(line, "INSERT INTO SolvCVLoks VALUES (%1699s %48s %48s", first, second, third) != 3)
            continue;
        if (sid && sid[0]) {
            if (strncmp(second, sid, strlen(sid)) == 0) {
                vcCopyText(lockSidInOut, third, VC_SID_SIZE);
                found = 1;
            }
        } else if (strncmp(third, lockSidInOut, strlen(lockSidInOut)) == 0) {
            found = 1;
        }
    }
    fclose(in);
    unlink(name);
    return found;
}

// The shared pattern of the four plain commands: runs argv of word with the
// output captured; on failure appends the tool output and returns 1.
static int plainCommand(const char *word, const char *const argv[], char *msg, bool verboseOutput) {
    int rc = runTool(word, argv, -1);
    if (rc != 0) {
        vcAppend(msg, tool.output);
        return 1;
    }
    if (verboseOutput && vcSession.isVerbose()) vcAppend(msg, tool.output);
    return 0;
}

// Creates an empty archive (SCCS) or one from the PVCS template of the file
// type with inputFile as version 1.1.  Returns 0, 1 or 912.
int vcInitializeFile(const char *archivePath, const char *inputFile, int fileType, char *msg) {
    tool.output[0] = '\0';
    VcKind kind;
    if (int rc = commandKind(msg, &kind)) return rc;
    if (kind == VC_KIND_SCCS) {
        const char *const argv[] = {"admin", "-n", "-fj", archivePath, nullptr};
        return plainCommand("admin", argv, msg, true);
    }
    char *home = env("TAVO_HOME");
    if (home == nullptr) return error(msgGet(1032));
    std::string templ = std::string("-c") + home + "/bin/" +
                        (fileType == VC_PVCS_BINARY ? "PVCS.binary" : "PVCS.text");
    free(home);
    std::string archive = inputFile ? pvcsArchive(archivePath, inputFile) : archivePath;
    const char *const argv[] = {"put", "-t", "-q", templ.c_str(), "-r1.1", archive.c_str(), nullptr};
    return plainCommand("put", argv, msg, true);
}

// Creates the archive with inputFile as version 1.1.  Returns 0, 1 or 912.
int vcCreateFile(const char *archivePath, const char *inputFile, char *msg) {
    tool.output[0] = '\0';
    VcKind kind;
    if (int rc = commandKind(msg, &kind)) return rc;
    if (kind == VC_KIND_SCCS) {
        std::string input = std::string("-i") + inputFile;
        const char *const argv[] = {"admin", "-fj", input.c_str(), archivePath, nullptr};
        return plainCommand("admin", argv, msg, true);
    }
    std::string archive = pvcsArchive(archivePath, inputFile);
    const char *const argv[] = {"put", "-t", "-q", "-r1.1", archive.c_str(), nullptr};
    return plainCommand("put", argv, msg, true);
}

// Releases the edit lock whose pending delta is sid.  Returns 0, 1 or 912.
int vcReleaseFileLock(const char *archivePath, const char *sid, char *msg) {
    tool.output[0] = '\0';
    VcKind kind;
    if (int rc = commandKind(msg, &kind)) return rc;
    if (kind == VC_KIND_SCCS) {
        const char *const argv[] = {"unget", "-n", "-s", vcSID(sid), archivePath, nullptr};
        return plainCommand("unget", argv, msg, false);
    }
    const char *const argv[] = {"vcs", vcUnlockSid(sid), "-y", archivePath, nullptr};
    return plainCommand("vcs", argv, msg, false);
}

// Removes the newest delta sid of the archive.  Returns 0, 1 or 912.
int vcRemoveFileDelta(const char *archivePath, const char *sid, char *msg) {
    tool.output[0] = '\0';
    VcKind kind;
    if (int rc = commandKind(msg, &kind)) return rc;
    if (kind == VC_KIND_SCCS) {
        const char *const argv[] = {"rmdel", vcSID(sid), archivePath, nullptr};
        return plainCommand("rmdel", argv, msg, false);
    }
    const char *const argv[] = {"vdel", "-q", "-y", vcSID(sid), archivePath, nullptr};
    return plainCommand("vdel", argv, msg, false);
}

// Adds delta to the number after the last "." of sid, in place; the buffer
// must hold the longer text.
static void stepSid(char *sid, int delta) {
    char *dot = strrchr(sid, '.');
    char *digits = dot ? dot + 1 : sid;
    long n = strtol(digits, nullptr, 10) + delta;
    sprintf(digits, "%ld", n);
}

// 1.5 becomes 1.4, 1.10 becomes 1.9.
void vcCalcPreviousVer(char *sid) { stepSid(sid, -1); }

// 1.9 becomes 1.10.
void vcCalcNextVer(char *sid) { stepSid(sid, 1); }

// Links to symbolically to from.  Returns 0, or 1 after logging 417.
int vcLink(const char *from, const char *to) {
    if (symlink(from, to) != 0) return error(msgGet(417, from, to));
    return 0;
}
