// alertdqueue.cpp - alertd's pass over the queue directory and the handling
// of one control file: the recipients gathered from the database, the
// addresses struck, the mail handed to sendmail and both files removed.
//
// Runs in the alertd process only.  The control files come from the
// server's queue writer (notify.cpp), which publishes a file under its
// "i." name only when it is complete; alertd reads nothing else.  Its
// values are not trusted: a user id must be a number, an action one of the
// server's action names (the only text that reaches a where clause), and
// the message path a file directly in queue/messages, the only place from
// which a message is mailed or removed.  A line is read whole, whatever
// its length.
//
// One alertd runs per family: it holds an flock on ALERTD_LOCK_FILE in the
// queue, and a second one is refused at its start.  Each control file is
// claimed with an flock of its own before it is read as well, and a claim
// on a file that is no longer in the queue (handled meanwhile) is dropped,
// so that a notification is never mailed twice.  A notification of more
// than one sendmail run gets an R line appended for each address of a run
// that sendmail took (alertdmail.cpp), so that a pass after a failed later
// run mails only the addresses left.  A control file that is
// refused takes the message files it names with it when they lie in
// queue/messages (by device and inode of the directory, whatever the path's
// spelling); a file elsewhere is never removed.
//
// The database is only read, in read transactions that end with each
// file.  A database error takes the layer's fatal-error path, which logs
// it, rolls back and calls alertdRestart: the file in hand is left as it is
// and the pass ends; the loop waits its interval before the next.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alertd.h"
#include "db.h"
#include "etc.h"
#include "exits.h"
#include "msg.h"

AlertdState alertd;

// Compares two address texts for listAppendUnique and listSearch.
static int sameAddress(const void *a, const void *b) {
    return strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

// Adds a copy of address to the recipients unless an equal entry is there.
static void addAddress(const char *address, List *recipients) {
    if (listSearch(recipients, address, sameAddress)) return;
    listAppend(recipients, strsave(address));
}

// Reads the user's USERS row and adds its address (the empty text when
// there is no such row).  Returns 0, or 1 after a database error.
int addUserId(long userId, List *recipients) {
    UserRecord user{};
    char where[64];
    snprintf(where, sizeof where, "id=%ld", userId);
    int rc = dbGet(TBL_USERS, where, &user);
    if (rc != 0 && rc != DB_NOT_FOUND) return 1;
    addAddress(user.address, recipients);
    return 0;
}

// Adds the address of every subscriber of the action on the component (the
// notification lists of its parents whose interest group holds the action).
// actionName must be one of the server's action names.  Returns 0, or 1
// after a database error or for an unknown action.
int addSubscribers(long componentId, const char *actionName, List *recipients) {
    if (actionNameIndex(actionName) < 0) return 1;
    char where[128];
    snprintf(where, sizeof where, "m.childId=%ld and i.action='%s'", componentId, actionName);
    List *rows = listNew();
    int rc = dbGetList(TBL_NOTIFYFASTVIEW, where, rows);
    listRewind(rows);
    while (rc == 0 && !listEnd(rows)) {
        addAddress(static_cast<NotifyFastViewRecord *>(listGet(rows))->address, recipients);
    }
    listFree(rows, free);
    return rc == 0 ? 0 : 1;
}

// Strikes every entry equal to address: its first character becomes '*'.
// An empty address strikes nothing.  Returns 0.
int removeAddress(const char *address, List *recipients) {
    if (address == nullptr || address[0] == '\0') return 0;
    listRewind(recipients);
    while (!listEnd(recipients)) {
        char *entry = static_cast<char *>(listGet(recipients));
        if (strcmp(entry, address) == 0) entry[0] = '*';
    }
    return 0;
}

// The blank-separated words of a control line after its type letter.
static std::vector<std::string> lineWords(const std::string &line) {
    std::vector<std::string> words;
    size_t i = 1;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') i++;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Reads a 32-bit decimal number that fills the whole word.  Returns 0, or 1
// when the word is no such number.
static int readNumber(const std::string &word, long *value) {
    if (word.empty()) return 1;
    errno = 0;
    char *end = nullptr;
    long n = strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return 1;
    *value = n;
    return 0;
}

// 1 when path names an entry of the queue's messages directory however it
// is spelled (its directory is queue/messages by device and inode, its
// last component a plain name); the entry's path in *own.
static int ownMessage(const std::string &path, std::string *own) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return 0;
    std::string name = path.substr(slash + 1), dir = path.substr(0, slash);
    if (name.empty() || name == "." || name == "..") return 0;
    struct stat a, b;
    std::string messages = std::string(alertd.queueDir) + "/messages";
    if (stat(dir.empty() ? "/" : dir.c_str(), &a) != 0 || stat(messages.c_str(), &b) != 0) return 0;
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return 0;
    *own = messages + "/" + name;
    return 1;
}

// Removes every entry of queue/messages that the paths name (other than
// keep), directories left alone.
static void removeOwnMessages(const std::vector<std::string> &paths, const std::string &keep) {
    for (const std::string &path : paths) {
        std::string own;
        struct stat st;
        if (!ownMessage(path, &own) || own == keep || lstat(own.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        unlink(own.c_str());
    }
}

// 1 when path names a file directly in the queue's messages directory.
static int inMessages(const std::string &path) {
    std::string dir = std::string(alertd.queueDir) + "/messages/";
    if (path.compare(0, dir.size(), dir) != 0) return 0;
    std::string name = path.substr(dir.size());
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Reads the control file into the recipients and the message path (the
// last M line's; every M line's path in *named).  Returns 0, or 1 when a
// database error ended the reading.
static int readControl(FILE *fp, std::string *messagePath, std::vector<std::string> *named) {
    char *line = nullptr;
    size_t size = 0;
    ssize_t n;
    int rc = 0;
    while (rc == 0 && (n = getline(&line, &size, fp)) >= 0) {
        std::string text(line, static_cast<size_t>(n));
        bool ended = !text.empty() && text.back() == '\n';
        if (ended) text.pop_back();
        if (text.empty()) continue;
        std::vector<std::string> words = lineWords(text);
        long id = 0;
        switch (text[0]) {
        case 'U':
            if (words.size() >= 1 && readNumber(words[0], &id) == 0) rc = addUserId(id, alertd.recipients);
            break;
        case 'C':
            if (words.size() >= 2 && readNumber(words[0], &id) == 0 && actionNameIndex(words[1].c_str()) >= 0)
                rc = addSubscribers(id, words[1].c_str(), alertd.recipients);
            break;
        case 'R':
            // A last R line without its line end was cut short while alertd
            // recorded a run: it may name only part of an address.
            if (ended && !words.empty()) removeAddress(words[0].c_str(), alertd.recipients);
            break;
        case 'M':
            *messagePath = words.empty() ? "" : words[0];
            if (!words.empty()) named->push_back(words[0]);
            break;
        default:
            break;
        }
        if (alertd.restart) rc = 1;
    }
    free(line);
    return rc;
}

// Handles one entry of the queue directory.  Returns 0 when it is no control
// file or was handled (its files are gone), 1 when the control file stays
// for the next pass: it cannot be opened, another alertd holds it, a
// database error cut its reading short, or its mail could not be handed to
// sendmail.
int processFile(const char *name) {
    if (strncmp(name, "i.", 2) != 0) return 0;
    if (alertd.recipients) listFree(alertd.recipients, free);
    alertd.recipients = listNew();

    std::string control = std::string(alertd.queueDir) + "/" + name;
    // Open for appending as well, to record the runs that sendmail took; a
    // file that cannot be written is still read and mailed.
    int fd = open(control.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    bool writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))  // EPERM: immutable
        fd = open(control.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ELOOP) {
        // A symbolic link in the queue is no control file of the server's.
        error(msgGet(196, control.c_str()));
        error(msgGet(110, errnoText(ELOOP), "open"));
        unlink(control.c_str());
        return 0;
    }
    if (fd < 0) return 1;
    struct stat st, now;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    // The claim: another alertd that holds it mails it; a file handled and
    // removed since the directory was read is no longer ours to mail.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return 1;
    }
    if (lstat(control.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        close(fd);
        return 0;
    }
    FILE *fp = fdopen(fd, "r");
    if (fp == nullptr) {
        close(fd);
        return 1;
    }
    std::string messagePath;
    std::vector<std::string> named;
    int rc = readControl(fp, &messagePath, &named);
    if (rc != 0 || alertd.restart) return fclose(fp), 1;
    dbRollback();  // the read transaction ends with the file
    if (alertd.restart) return fclose(fp), 1;

    // A control file without a usable message path, or whose message has
    // gone, can never be mailed: it is removed with the message files it
    // names in queue/messages.
    struct stat mst;
    if (!inMessages(messagePath) || lstat(messagePath.c_str(), &mst) != 0 || !S_ISREG(mst.st_mode)) {
        error(msgGet(196, control.c_str()));
        error(msgGet(110, errnoText(messagePath.empty() || !inMessages(messagePath) ? EINVAL : ENOENT), "open"));
        removeOwnMessages(named, "");
        unlink(control.c_str());
        fclose(fp);
        return 0;
    }
    if (mail(messagePath.c_str(), alertd.recipients, writable ? fd : -1) != ALERTD_MAILED) return fclose(fp), 1;
    removeOwnMessages(named, messagePath);
    unlink(control.c_str());
    unlink(messagePath.c_str());
    fclose(fp);  // the claim ends once the files are gone
    return 0;
}

int alertdLockQueue() {
    std::string path = std::string(alertd.queueDir) + "/" + ALERTD_LOCK_FILE;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        int e = errno;
        error(msgGet(196, path.c_str()));
        return error(msgGet(110, errnoText(e), "open"));
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        close(fd);
        if (e == EWOULDBLOCK) return error(msgGet(1736, path.c_str()));
        error(msgGet(196, path.c_str()));
        return error(msgGet(110, errnoText(e), "flock"));
    }
    return 0;  // the descriptor stays open, and the lock held, until alertd ends
}

// Changes to <family home>/queue and opens it.  Returns 0, or 1 after
// messages 196 and 110 (the caller ends).
int alertdOpenQueue() {
    int n = snprintf(alertd.queueDir, sizeof alertd.queueDir, "%s/queue", passwdHome());
    if (n < 0 || static_cast<size_t>(n) >= sizeof alertd.queueDir) {
        alertd.queueDir[0] = '\0';
        error(msgGet(196, passwdHome()));
        return error(msgGet(110, errnoText(ENAMETOOLONG), "chdir"));
    }
    if (chdir(alertd.queueDir) != 0) {
        int e = errno;
        error(msgGet(196, alertd.queueDir));
        return error(msgGet(110, errnoText(e), "chdir"));
    }
    alertd.dir = opendir(".");
    if (alertd.dir == nullptr) {
        int e = errno;
        error(msgGet(196, alertd.queueDir));
        return error(msgGet(110, errnoText(e), "opendir"));
    }
    return 0;
}

// Closes the queue directory stream and frees the recipients.
void alertdCloseQueue() {
    if (alertd.dir) closedir(static_cast<DIR *>(alertd.dir));
    alertd.dir = nullptr;
    if (alertd.recipients) listFree(alertd.recipients, free);
    alertd.recipients = nullptr;
}

// 1 when SIGTERM waits to be taken (the loop holds it blocked).
int alertdTermPending() {
    sigset_t pending;
    return alertd.terminate || (sigpending(&pending) == 0 && sigismember(&pending, SIGTERM) == 1);
}

// One pass over the queue directory from its start, in the order the
// directory gives the entries.  Returns 0, or 1 when a database error or
// SIGTERM ended the pass early.
int alertdPass() {
    alertd.restart = 0;
    DIR *dir = static_cast<DIR *>(alertd.dir);
    rewinddir(dir);
    while (struct dirent *entry = readdir(dir)) {
        processFile(entry->d_name);
        if (alertd.restart) return 1;
        if (alertdTermPending()) {
            alertd.terminate = 1;
            return 1;
        }
    }
    return 0;
}

// alertd's restart routine for the fatal-error path, which has logged the
// database error and rolled back: the pass in hand ends and the control
// file stays.  Returns 0 (to the layer, which hands 1 to the failing call).
int alertdRestart() {
    error(msgGet(325));
    alertd.restart = 1;
    return 0;
}
