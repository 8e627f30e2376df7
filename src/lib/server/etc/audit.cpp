// audit.cpp - the audit log: one entry per transaction that succeeded or
// failed, appended to "audit/log" below the family home.
//
// Runs in every slot and worker process.  The slot process opens the log once
// and its workers inherit the descriptor; every entry is built in memory and
// written with one write() on the append-mode descriptor, so entries of the
// processes of a daemon never interleave and nothing is lost when a worker
// exits.  Without a log (it could not be opened) nothing is written and the
// callers still succeed: a transaction never fails because of its audit line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>

#include "etc.h"
#include "msg.h"
#include "svlog.h"
#include "svlog_join.h"

char gRealUserLogin[32];
char gEffectiveUserLogin[32];
char gHostName[128];
char gAuditAction[16];

FILE *auditFp;
int auditFd = -1;

// Copies value (NULL as "") into a field of size bytes, cut to fit, as one
// line (logOneLine): no client text starts a new line.
static void setField(char *field, size_t size, const char *value) {
    snprintf(field, size, "%s", value ? value : "");
    logOneLine(field);
}

// Records the identity of the session for the audit and status lines.
// Returns 0.
int auditInit(const char *realLogin, const char *effectiveLogin, const char *hostName) {
    setField(gRealUserLogin, sizeof gRealUserLogin, realLogin);
    setField(gEffectiveUserLogin, sizeof gEffectiveUserLogin, effectiveLogin);
    setField(gHostName, sizeof gHostName, hostName);
    return 0;
}

// Opens the audit log path for appending (mode 0600, owned by the real uid
// and gid) unless *fp is already set.  Returns 0, or 1 after a logged failure.
int auditOpen(const char *path, FILE **fp, int *fd) {
    if (*fp) return 0;
    // The owner is given only to a log made here; an existing log is
    // appended to as it is, and must be a regular file (not a device or a
    // link, whose target would be written and changed).
    *fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool made = *fd >= 0;
    if (!made && errno == EEXIST && openFile(fd, path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0) != 0)
        return 1;
    if (*fd < 0) return error(msgGet(426, errnoText(errno), "open", path));
    struct stat st;
    int e = fstat(*fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EEXIST;
    if (e != 0) {
        close(*fd);
        *fd = -1;
        return error(msgGet(426, errnoText(e), "open", path));
    }
    FILE *f = fdopen(*fd, "a");
    if (f == nullptr) {
        int e = errno;
        close(*fd);
        *fd = -1;
        return error(msgGet(110, errnoText(e), "fdopen"));
    }
    if (made && fchown(*fd, getuid(), getgid()) != 0) {
        int e = errno;
        fclose(f);
        *fd = -1;
        return error(msgGet(110, errnoText(e), "fchown"));
    }
    *fp = f;
    return 0;
}

// Writes one whole entry to the audit log with a single write.
static void auditWrite(const std::string &entry) {
    if (auditFp == nullptr || auditFd < 0) return;
    const char *p = entry.data();
    size_t left = entry.size();
    while (left > 0) {
        ssize_t n = write(auditFd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// The pid and local date and time that open every entry: pid as at least
// five digits; month, day, years since 1900; hours, minutes, seconds (the
// stamp of the second, converted once per second: localStampAt).
struct EntryStamp {
    int pid;
    const LocalStamp *local;
};
static EntryStamp stampNow() { return EntryStamp{ownPid(), &localStampAt(time(nullptr))}; }

// The pid field of the success entries ("%5.5d"), kept from entry to entry
// and made again for another pid (the first entry of a forked child).
static struct {
    int pid;           // the pid that text was made for; 0: none yet
    std::string text;  // its digits
} pidField;

// The pid field of pid (see pidField); the text is pidField's.
static const std::string &pidText(int pid) {
    if (pidField.pid != pid || pidField.text.empty()) {
        pidField.text.clear();
        appendNumber(&pidField.text, pid, 5);
        pidField.pid = pid;
    }
    return pidField.text;
}

// Appends a success entry for actionName with the arguments up to NULL
// joined by ",".  Returns 0.
int audit(const char *actionName, ...) {
    va_list ap;
    va_start(ap, actionName);
    std::string args = joinArguments(ap);
    va_end(ap);
    if (auditFp == nullptr) return 0;
    EntryStamp s = stampNow();
    // "%5.5d,%s,SUCCESS,%02d/%02d/%02d,%02d:%02d:%02d,%s,%s,%s," and the
    // arguments, built in a buffer that the process keeps from entry to entry.
    static std::string entry;
    entry.clear();
    entry.reserve(96 + strlen(actionName) + args.size());
    entry += pidText(s.pid);
    entry += ',';
    entry += actionName;
    entry += ",SUCCESS,";
    entry.append(s.local->text, s.local->length);
    for (const char *field : {gEffectiveUserLogin, gRealUserLogin, gHostName}) {
        entry += ',';
        entry += field;
    }
    entry += ',';
    entry += args;
    entry += "\n";
    auditWrite(entry);
    return 0;
}

// Appends a failure entry, or for the session start ("txInit") a refused
// session-start entry, each followed by the failed request's message text.
// The text keeps the catalog's line breaks only (logMessageLines): the
// values a client sent, which the text may quote, never start a line.
// Returns 0.
int auditFail(const char *txName, const char *msgText) {
    if (auditFp == nullptr) return 0;
    EntryStamp s = stampNow();
    std::string entry;
    if (strlen(txName) >= 2 && strcmp(txName + 2, "Init") == 0) {
        entry = formatText("%5.5d,Transaction from %s/%s@%s was UNAUTHORIZED,%02d/%02d/%02d,%02d:%02d:%02d,\n", s.pid,
                           gEffectiveUserLogin, gRealUserLogin, gHostName, s.local->tm.tm_mon + 1, s.local->tm.tm_mday,
                           s.local->tm.tm_year, s.local->tm.tm_hour, s.local->tm.tm_min, s.local->tm.tm_sec);
    } else {
        entry = formatText("%5.5d,%s,FAILURE,%02d/%02d/%02d,%02d:%02d:%02d,%s,%s,%s,\n", s.pid, gAuditAction,
                           s.local->tm.tm_mon + 1, s.local->tm.tm_mday, s.local->tm.tm_year, s.local->tm.tm_hour,
                           s.local->tm.tm_min, s.local->tm.tm_sec,
                           gEffectiveUserLogin, gRealUserLogin, gHostName);
    }
    entry += logMessageLines(msgText);
    entry += "\n";
    auditWrite(entry);
    return 0;
}
