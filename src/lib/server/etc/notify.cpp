// notify.cpp - notification queue files below <family home>/queue.
//
// Runs in workers, after a transaction's commit; many workers write at once
// without a lock.  A control file is written as "t.XXXXXX" (never read by
// alertd) and published under a new "i.XXXXXX" name by a hard link, which
// never replaces a file of another process (a name taken meanwhile is tried
// again with a new one), then the "t." name is removed.  The message file
// under queue/messages is created exclusively and closed before its
// control file is published, so alertd sees either nothing or a complete
// notification.  A write error leaves the control file unpublished.
// A line of the control file's format holds at most 79 characters (alertd
// reads whole lines, but other readers of the format may cut a longer one
// and take its rest for a line of its own), so a line that would not fit
// is never written: a value holding a line break or an over-long address is left out
// (operator message), and a family home too long for the "M" line queues
// nothing.  Failures go to the operator log only: a transaction never fails
// because its notification could not be queued.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "etc.h"
#include "msg.h"
#include "notify.h"

char tFileName[2048];

static struct {
    char name[2048];  // the name made by the last notifyMakeName
    FILE *tFp;        // the open control file, NULL when none
    bool failed;      // a write to the control file failed
    std::mt19937 rng; // the unique characters of the names
    pid_t rngPid;     // the process that seeded rng (a forked child reseeds)
} notify;

// The longest line that alertd reads whole, line feed not counted.
constexpr size_t QUEUE_LINE_MAX = 79;
// "M " + home + "/queue/messages/" + six characters must fit in a line.
constexpr size_t QUEUE_HOME_MAX = QUEUE_LINE_MAX - 24;

// Makes family home + "/queue/" + prefix + six characters that name no
// existing file, in a buffer that the next call overwrites.
char *notifyMakeName(const char *prefix) {
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (notify.rngPid != getpid()) {
        notify.rng.seed(std::random_device{}() ^ static_cast<unsigned>(getpid()));
        notify.rngPid = getpid();
    }
    for (int attempt = 0; attempt < 100; attempt++) {
        char unique[7];
        for (int i = 0; i < 6; i++) unique[i] = chars[notify.rng() % (sizeof chars - 1)];
        unique[6] = '\0';
        snprintf(notify.name, sizeof notify.name, "%s/queue/%s%s", passwdHome(), prefix, unique);
        if (!fileIsThere(notify.name)) break;
    }
    return notify.name;
}

// Creates a new file from a template ending in "XXXXXX" below the queue
// directory (mode 0600) and returns its descriptor, or -1 after message 426.
static int createUnique(const char *prefix, char *path, size_t size) {
    snprintf(path, size, "%s/queue/%sXXXXXX", passwdHome(), prefix);
    int fd = mkstemp(path);
    if (fd < 0) error(msgGet(426, errnoText(errno), "open", path));
    return fd;
}

// Opens a new control file.  Returns 0, or 1 when it cannot be created.
int notifyInit() {
    if (notify.tFp) fclose(notify.tFp);
    notify.tFp = nullptr;
    notify.failed = false;
    if (strlen(passwdHome()) > QUEUE_HOME_MAX) return error(msgGet(110, errnoText(ENAMETOOLONG), "notifyInit"));
    int fd = createUnique("t.", tFileName, sizeof tFileName);
    if (fd < 0) return 1;
    notify.tFp = fdopen(fd, "w");
    if (notify.tFp == nullptr) {
        close(fd);
        unlink(tFileName);
        return error(msgGet(110, errnoText(errno), "fdopen"));
    }
    return 0;
}

// Appends one line (ended by its line feed) to the open control file,
// noting a failed write.  A line that alertd could not read as one line is
// left out after an operator message naming the operation.
static void addLine(const std::string &line, const char *operation) {
    if (notify.tFp == nullptr) return;
    const std::string values = line.substr(0, line.size() - 1);
    if (values.size() > QUEUE_LINE_MAX || values.find_first_of("\r\n") != std::string::npos) {
        error(msgGet(110, errnoText(EINVAL), operation));
        return;
    }
    if (fputs(line.c_str(), notify.tFp) == EOF) notify.failed = true;
}

// Appends "U <id>": tell this user.  Returns 0.
int notifyAddUserId(int userId) {
    addLine("U " + std::to_string(static_cast<long>(userId)) + "\n", "notifyAddUserId");
    return 0;
}

// Appends "C <id> <action>": tell the interested subscribers of the
// component.  Returns 0.
int notifyAddSubscribers(int componentId, const char *actionName) {
    addLine("C " + std::to_string(static_cast<long>(componentId)) + " " + (actionName ? actionName : "") + "\n",
            "notifyAddSubscribers");
    return 0;
}

// Appends "R <address>": strike this address from the recipients.  Returns 0.
int notifyRemoveAddress(const char *address) {
    addLine(std::string("R ") + (address ? address : "") + "\n", "notifyRemoveAddress");
    return 0;
}

// Writes the mail text to a new message file, ends the control file with
// its "M" line and publishes it under a new "i." name.  Returns 0 when the
// notification is queued, else 1 (nothing is published).
int notifySend(const char *text) {
    if (notify.tFp == nullptr) return 1;
    FILE *tFp = notify.tFp;
    notify.tFp = nullptr;

    char msgPath[2048];
    int fd = createUnique("messages/", msgPath, sizeof msgPath);
    if (fd < 0) {
        fclose(tFp);
        return 1;
    }
    size_t length = strlen(text), done = 0;
    bool ok = true;
    while (done < length) {
        ssize_t n = osEnv.write(fd, text + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0) ok = false;
    if (fprintf(tFp, "M %s\n", msgPath) < 0) ok = false;
    if (fclose(tFp) != 0) ok = false;
    if (!ok || notify.failed) {
        error(msgGet(426, errnoText(errno ? errno : EIO), "write", tFileName));
        unlink(msgPath);
        return 1;
    }
    // The hand-over: a hard link under the new name, or where the file
    // system has no hard links a rename that refuses to replace; either
    // fails on a name taken meanwhile, which is tried again with a new one.
    bool useRename = false;
    for (int attempt = 0; attempt < 100; attempt++) {
        const char *final = notifyMakeName("i.");
        if (!useRename) {
            if (link(tFileName, final) == 0) {
                unlink(tFileName);
                return 0;
            }
            if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
                useRename = true;
                attempt--;
                continue;
            }
        } else if (renameat2(AT_FDCWD, tFileName, AT_FDCWD, final, RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno != EEXIST) break;
    }
    return error(msgGet(110, errnoText(errno), "rename"));
}
