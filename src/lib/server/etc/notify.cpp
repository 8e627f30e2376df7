// notify.cpp - notification queue files below <family home>/queue.
//
// Runs in workers, after a transaction's commit; many workers write at once
// without a lock.  A control file is written as "t.XXXXXX" (never read by
// alertd) and published under a new "i.XXXXXX" name by a rename that never
// replaces a file of another process (RENAME_NOREPLACE; where the file
// system has none, a hard link and the removal of the "t." name), a name
// taken meanwhile being tried again with a new one.  The message file under
// queue/messages is created exclusively, written, synced and closed, and
// its name made durable, before its control file is ended with the M line
// and synced; only then is the control file published, and the queue
// directory synced after it, so that alertd sees either nothing or a
// complete notification, also after a crash of the machine.  A failure at
// any step publishes nothing and removes both files; a control file that
// a transaction opened and never sent is removed by the next notifyInit.
// A line of the control file's format holds at most 79 characters (alertd
// reads whole lines, but other readers of the format may cut a longer one
// and take its rest for a line of its own), so a line that would not fit
// is never written: a value holding a line break or an over-long address is left out
// (operator message), and a family home too long for the "M" line queues
// nothing.  Failures go to the operator log: a transaction never fails
// because its notification could not be queued (its user is warned beside
// the success, see TxNotice).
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

// Creates the control file: "t.<pid>.XXXXXX" (tempMake), so that the one of a
// worker that died before it was sent or removed is known as that worker's
// and goes when its slot reaps it.  Returns the descriptor, or -1 after
// message 426.
static int createControl() {
    std::string queue = std::string(passwdHome()) + "/queue";
    int fd = tempMake(tFileName, sizeof tFileName, queue.c_str(), "t.", TEMP_FILE);
    if (fd < 0) error(msgGet(426, errnoText(errno), "open", tFileName));
    return fd;
}

// Makes the names of directory dir durable.  Returns 0, or -1 with errno.
static int syncDir(const std::string &dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int rc = osEnv.fsync(fd) == 0 || errno == EINVAL ? 0 : -1;
    int e = errno;
    close(fd);
    errno = e;
    return rc;
}

// Opens a new control file (a control file opened before and never sent
// is removed).  Returns 0, or 1 when it cannot be created.
int notifyInit() {
    if (notify.tFp) {
        fclose(notify.tFp);
        unlink(tFileName);  // a notification opened and never sent
    }
    notify.tFp = nullptr;
    notify.failed = false;
    if (strlen(passwdHome()) > QUEUE_HOME_MAX) return error(msgGet(110, errnoText(ENAMETOOLONG), "notifyInit"));
    int fd = createControl();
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
// its "M" line and publishes it under a new "i." name, every file synced
// before the name that makes it visible (see above).  Returns 0 when the
// notification is queued, else 1 after message 426 or 110: nothing is
// published and neither file is left.
int notifySend(const char *text) {
    if (notify.tFp == nullptr) return 1;
    FILE *tFp = notify.tFp;
    notify.tFp = nullptr;
    std::string queue = std::string(passwdHome()) + "/queue";

    char msgPath[2048];
    int fd = createUnique("messages/", msgPath, sizeof msgPath);
    if (fd < 0) {
        fclose(tFp);
        unlink(tFileName);
        return 1;
    }
    const char *call = "write";
    int e = 0;
    for (size_t length = strlen(text), done = 0; e == 0 && done < length;) {
        ssize_t n = osEnv.write(fd, text + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) e = n < 0 ? errno : ENOSPC;
        else done += static_cast<size_t>(n);
    }
    if (e == 0 && osEnv.fsync(fd) != 0) e = errno, call = "fsync";
    if (close(fd) != 0 && e == 0) e = errno, call = "close";
    if (e == 0 && syncDir(queue + "/messages") != 0) e = errno, call = "fsync";
    if (e == 0 && notify.failed) e = EIO;
    if (e == 0 && (fprintf(tFp, "M %s\n", msgPath) < 0 || fflush(tFp) != 0)) e = errno ? errno : EIO;
    if (e == 0 && osEnv.fsync(fileno(tFp)) != 0) e = errno, call = "fsync";
    if (fclose(tFp) != 0 && e == 0) e = errno ? errno : EIO, call = "close";
    if (e != 0) {
        error(msgGet(426, errnoText(e), call, tFileName));
        unlink(msgPath);
        unlink(tFileName);
        return 1;
    }
    // The hand-over: a rename that refuses to replace, or where the file
    // system has none a hard link under the new name; either fails on a
    // name taken meanwhile, which is tried again with a new one.
    bool useLink = false;
    for (int attempt = 0; attempt < 100; attempt++) {
        const char *final = notifyMakeName("i.");
        int rc = useLink ? link(tFileName, final) : renameat2(AT_FDCWD, tFileName, AT_FDCWD, final, RENAME_NOREPLACE);
        if (rc == 0) {
            if (useLink) unlink(tFileName);
            if (syncDir(queue) != 0) {
                // Published already: alertd may be mailing it, so it stays.
                return error(msgGet(110, errnoText(errno), "fsync"));
            }
            return 0;
        }
        if (!useLink && (errno == EINVAL || errno == ENOSYS)) {
            useLink = true;
            attempt--;
            continue;
        }
        if (errno != EEXIST) break;
    }
    e = errno;
    unlink(msgPath);
    unlink(tFileName);
    return error(msgGet(110, errnoText(e), "rename"));
}
