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
// so that a notification is never mailed twice.  Before its first sendmail
// run a control file is renamed "p." (being mailed); the mark goes when
// the file is settled, so a "p." file that a later pass finds unclaimed was
// left by an alertd that ended during a run or between two, or whose
// rename back to "i." failed.  Its records tell (alertdmail.cpp: S lines
// before each run, the watcher's G when sendmail starts and H or K when it
// ended, alertd's R, F or K after it): a run that sendmail took is settled,
// one that it did not take (or that never started) is mailed again, and
// only the addresses of a run whose end is not known are in hand: never
// mailed again (sendmail may have taken them) and set aside with the
// notification, logged.  A control file that alertd cannot write is
// not mailed at all, since its runs could not be recorded: it stays,
// logged once.
//
// What cannot be mailed is set aside, not removed, in the folder
// ALERTD_REFUSED_DIR of the queue: a notification that sendmail refused
// for good, one whose run an ended alertd left, one whose taken run could
// not be recorded, a control file without a usable message (cut short) or
// too large to read, with the message files it names in queue/messages (by
// device and inode of the directory, whatever the path's spelling; a file
// elsewhere is never touched); an entry of a control file's name that is
// no regular file (a directory or fifo, moved without being opened) or
// belongs to another user; and, after each pass, a "t." file and a message
// file that no control file names, once they are ALERTD_STALE_AGE old
// (their writer died).  A symbolic link of such a name is removed.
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

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// 1 when path names a file directly in the queue's messages directory.
static int inMessages(const std::string &path) {
    std::string dir = std::string(alertd.queueDir) + "/messages/";
    if (path.compare(0, dir.size(), dir) != 0) return 0;
    std::string name = path.substr(dir.size());
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// What a control file says besides its recipients.
struct ControlText {
    std::string messagePath;         // the last M line's path, "" for none
    std::vector<std::string> named;  // the path of every M line
    bool refused = false;            // an F line: sendmail refused some of its addresses for good
    bool lost = false;               // an L line: a run was in hand when an alertd ended
    int inHand = 0;                  // addresses of a run in hand at the end of the file (S lines not settled)
};

// Reads the lines of a control file's text.  With gather set the U and C
// lines add recipients and the R and F lines strike them (alertd.recipients);
// the M lines always go into *ct.  alertd's records of a run (alertdmail.cpp)
// are read as well: the addresses of S lines since the last K, H or L are
// pending; a K line takes them back (not handed over), an H line strikes
// them (sendmail took them), an L line strikes them (set aside when an
// alertd ended during their run).  Pending S lines at the end of the file
// without a G line after them never reached sendmail and are mailed; those
// with one that no R or F line names are in hand (the run's end is not
// known): counted in ct->inHand and struck as well, so that no address
// that may have been handed over is ever mailed again.  Returns 0, or 1 when a database error ended the
// reading.
static int readControl(const std::string &text, ControlText *ct, bool gather) {
    int rc = 0;
    size_t at = 0;
    std::vector<std::string> pending, settled;
    bool started = false;  // a G line after the pending S lines: sendmail was started
    while (rc == 0 && at < text.size()) {
        size_t end = text.find('\n', at);
        bool ended = end != std::string::npos;
        std::string line = text.substr(at, ended ? end - at : std::string::npos);
        at = ended ? end + 1 : text.size();
        if (line.empty()) continue;
        std::vector<std::string> words = lineWords(line);
        long id = 0;
        switch (line[0]) {
        case 'U':
            if (gather && words.size() >= 1 && readNumber(words[0], &id) == 0) rc = addUserId(id, alertd.recipients);
            break;
        case 'C':
            if (gather && words.size() >= 2 && readNumber(words[0], &id) == 0 &&
                actionNameIndex(words[1].c_str()) >= 0)
                rc = addSubscribers(id, words[1].c_str(), alertd.recipients);
            break;
        case 'F':
            // alertd's record of addresses that sendmail refused for good.
            if (ended && !words.empty()) ct->refused = true;
            [[fallthrough]];
        case 'R':
            // A last line without its line end was cut short while alertd
            // recorded a run: it may name only part of an address.
            if (ended && !words.empty()) {
                if (gather) removeAddress(words[0].c_str(), alertd.recipients);
                settled.push_back(words[0]);
            }
            break;
        case 'S':
            if (ended && !words.empty()) pending.push_back(words[0]);
            break;
        case 'G':
            if (ended) started = true;
            break;
        case 'K':
            if (ended) pending.clear(), started = false;
            break;
        case 'H':
        case 'L':
            if (!ended) break;
            for (const std::string &a : pending)
                if (gather) removeAddress(a.c_str(), alertd.recipients);
            if (line[0] == 'L') ct->lost = true;
            pending.clear();
            started = false;
            break;
        case 'M':
            ct->messagePath = words.empty() ? "" : words[0];
            if (!words.empty()) ct->named.push_back(words[0]);
            break;
        default:
            break;
        }
        if (alertd.restart) rc = 1;
    }
    std::sort(settled.begin(), settled.end());
    if (!started) pending.clear();
    for (const std::string &a : pending) {
        if (std::binary_search(settled.begin(), settled.end(), a)) continue;
        ct->inHand++;
        if (gather) removeAddress(a.c_str(), alertd.recipients);
    }
    return rc;
}

// The entries of queue/messages that the paths name, the first path's
// first when it is one of them (the message that a control file mails).
static std::vector<std::string> ownMessages(const std::vector<std::string> &paths, const std::string &first) {
    std::vector<std::string> own;
    std::string entry;
    if (!first.empty() && ownMessage(first, &entry)) own.push_back(entry);
    for (const std::string &path : paths)
        if (ownMessage(path, &entry) && std::find(own.begin(), own.end(), entry) == own.end()) own.push_back(entry);
    return own;
}

// Makes the names of directory dir durable.  Returns 0, or the errno.
static int syncDir(const std::string &dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int e = osEnv.fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return e;
}

// The folder of notifications set aside, made (0700) when it is missing.
// Returns its path, or "" with errno when it cannot be had as a directory
// (a symbolic link or another file in its place is refused: ENOTDIR).
static std::string refusedDir() {
    std::string dir = std::string(alertd.queueDir) + "/" + ALERTD_REFUSED_DIR;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return "";
    if (!S_ISDIR(st.st_mode)) return errno = ENOTDIR, "";
    return dir;
}

// What the pass tells the operator only once per alertd process: the
// names of the control files that it keeps because it cannot write them,
// and why the folder of refused notifications cannot be had ("" while it
// can): logged when that first happens and again whenever it changes.
static struct {
    std::vector<std::string> told;
    std::string refusedFailure;
} queueState;

// Sets a notification aside in the folder of refused notifications: its
// message files (entries of queue/messages, in messages) first, then its
// control file (controlName in the queue directory; nullptr or "" for a
// message file that no control file names).  The control file keeps its
// name there, its messages take it with ".message" (".message.2", ... for
// more); a lone message is "message.<name>"; a name already taken there
// gets "-1", "-2", ... before those endings.  Nothing is ever replaced.
// The messages go first: a control file set aside never leaves a message
// of its own behind, and one left in the queue is set aside again later
// with what remains.  Returns 0, or 1 after message 1834 (what could not
// be moved stays).  A folder that cannot be had is logged once for as long
// as it fails for the same reason, not at every pass.
int alertdSetAside(const char *controlName, const std::vector<std::string> &messages) {
    std::string dir = refusedDir();
    bool lone = controlName == nullptr || controlName[0] == '\0';
    std::string what = lone ? (messages.empty() ? std::string() : messages[0])
                            : std::string(alertd.queueDir) + "/" + controlName;
    if (dir.empty()) {
        std::string why = errnoText(errno);
        if (why == queueState.refusedFailure) return 1;
        queueState.refusedFailure = why;
        return error(msgGet(1834, what.c_str(), ALERTD_REFUSED_DIR, why.c_str()));
    }
    queueState.refusedFailure.clear();
    std::string base;
    if (lone) {
        if (messages.empty()) return 0;
        base = "message." + messages[0].substr(messages[0].rfind('/') + 1);
    } else {
        base = controlName;
    }
    // The first free name for the control file and its messages.
    std::vector<std::string> targets;
    for (int k = 0; k < 1000; k++) {
        std::string stem = dir + "/" + base + (k ? "-" + std::to_string(k) : "");
        targets.clear();
        if (!lone) targets.push_back(stem);
        for (size_t i = 0; i < messages.size(); i++)
            targets.push_back(lone && i == 0 ? stem : stem + ".message" + (i ? "." + std::to_string(i + 1) : ""));
        // A message already gone is not looked for: one that an earlier
        // setting aside moved before it was cut short pairs with its
        // control file under the same stem.
        bool free = true;
        struct stat st;
        for (size_t i = 0; i < targets.size(); i++) {
            bool control = !lone && i == 0;
            if (!control && lstat(messages[lone ? i : i - 1].c_str(), &st) != 0) continue;
            free = free && lstat(targets[i].c_str(), &st) != 0 && errno == ENOENT;
        }
        if (free) break;
        targets.clear();
    }
    if (targets.empty()) return error(msgGet(1834, what.c_str(), dir.c_str(), errnoText(EEXIST)));
    // A message that cannot be moved keeps the control file where it is,
    // so that the pair is set aside together by a later pass.
    int failed = 0;
    for (size_t i = 0; i < messages.size(); i++) {
        const std::string &to = targets[lone ? i : i + 1];
        if (renameat2(AT_FDCWD, messages[i].c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0 && errno != ENOENT)
            failed = error(msgGet(1834, messages[i].c_str(), dir.c_str(), errnoText(errno)));
    }
    if (!lone && !failed && renameat2(AT_FDCWD, what.c_str(), AT_FDCWD, targets[0].c_str(), RENAME_NOREPLACE) != 0)
        failed = error(msgGet(1834, what.c_str(), dir.c_str(), errnoText(errno)));
    for (const std::string &d : {dir, std::string(alertd.queueDir) + "/messages", std::string(alertd.queueDir)})
        if (int e = syncDir(d)) failed = error(msgGet(1834, what.c_str(), dir.c_str(), errnoText(e)));
    return failed;
}


// Logs text for the queue entry name unless it was logged for that name
// before in this process.
static void tellOnce(const std::string &name, const char *text) {
    if (std::find(queueState.told.begin(), queueState.told.end(), name) != queueState.told.end()) return;
    queueState.told.push_back(name);
    error(text);
}

// Looks at the entry name of the queue directory (path control) without
// opening it.  Returns 0 for a regular file; 3 for what is no control file
// and is taken out of the way, logged: a symbolic link is removed (messages
// 196 and 110), any other file that is not regular (a directory, a fifo) is
// set aside as it is (message 1839); 2 when it is gone.
static int oddEntry(const std::string &control, const char *name, struct stat *st) {
    if (lstat(control.c_str(), st) != 0) return 2;
    if (S_ISREG(st->st_mode)) return 0;
    if (S_ISLNK(st->st_mode)) {
        // A symbolic link in the queue is no control file of the server's.
        error(msgGet(196, control.c_str()));
        error(msgGet(110, errnoText(ELOOP), "open"));
        unlink(control.c_str());
        return 3;
    }
    std::string refused = std::string(alertd.queueDir) + "/" + ALERTD_REFUSED_DIR;
    error(msgGet(1839, control.c_str(), refused.c_str()));
    alertdSetAside(name, {});
    return 3;
}

// Opens and claims (flock, through the seam) the control file name of the
// queue directory for handling: the descriptor, opened for reading and
// appending, in *fd.  Returns 0 when it is claimed; 1 when it stays for the
// next pass (it cannot be opened now, another alertd holds it, or it
// cannot be written: message 1837, once per alertd); 2 when it is not to
// be handled (gone, or changed since it was looked at); 3 when it was taken
// out of the way (oddEntry, or a file of another user set aside with
// message 1840).
static int claimControl(const std::string &control, const char *name, int *fd) {
    *fd = -1;
    struct stat st, now;
    int rc = oddEntry(control, name, &st);
    if (rc != 0) return rc;
    if (st.st_uid != geteuid()) {
        // The server's queue writer runs as the family: a file of another
        // user is none of its notifications.
        std::string refused = std::string(alertd.queueDir) + "/" + ALERTD_REFUSED_DIR;
        error(msgGet(1840, control.c_str(), static_cast<int>(st.st_uid), static_cast<int>(geteuid()), refused.c_str()));
        alertdSetAside(name, {});
        return 3;
    }
    *fd = open(control.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (*fd < 0) {
        // Without a record of its runs a notification is never mailed:
        // they could be mailed twice.
        if (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)  // EPERM: immutable
            tellOnce(name, msgGet(1837, control.c_str(), errnoText(errno)));
        return errno == ELOOP || errno == ENOENT ? 2 : 1;
    }
    rc = 0;
    if (fstat(*fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino) rc = 2;
    // The claim: another alertd that holds it mails it; a file handled and
    // removed since the directory was read is no longer ours to mail.
    else if (osEnv.flock(*fd, LOCK_EX | LOCK_NB) != 0) rc = 1;
    else if (lstat(control.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) rc = 2;
    if (rc != 0) {
        close(*fd);
        *fd = -1;
    }
    return rc;
}

// Reads the whole text of the claimed control file fd (what the claim
// holds, whatever its name names by now).  Returns 0, or -1 with errno
// (EFBIG when it is larger than ALERTD_CONTROL_MAX).
static int readClaimed(int fd, std::string *text) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    if (static_cast<unsigned long long>(st.st_size) > ALERTD_CONTROL_MAX) return errno = EFBIG, -1;
    text->assign(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text->size()) {
        ssize_t n = pread(fd, text->data() + got, text->size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    text->resize(got);
    return 0;
}

// Handles one entry of the queue directory.  Returns 0 when it is no control
// file or was handled (its files are gone, or set aside), 1 when the control
// file stays for the next pass: it cannot be opened or written, another
// alertd holds it, a database error cut its reading short, or its mail
// could not be handed to sendmail for now.
//
// A control file is marked as being mailed by its new name "p." before the
// first sendmail run (the rename made durable), and loses the mark when it
// is settled: removed with its message when every run was taken, set aside
// when sendmail refused a run for good or a taken run could not be
// recorded (message 1838), renamed back to "i." when a run is to be tried
// again.  A "p." file that a pass finds unclaimed was left by an alertd
// that ended in between, or whose "i." rename failed: its records say
// which addresses were in hand (alertdmail.cpp).  Those are never mailed
// again: an L line records that they were set aside, and the rest of the
// notification is mailed and then set aside with it (message 1836), or
// set aside at once when nothing else is left to mail (message 1831).  A
// file without a run in hand is mailed on from where its records say.
int processFile(const char *name) {
    bool marked = strncmp(name, ALERTD_MAILING_PREFIX, 2) == 0;
    if (!marked && strncmp(name, "i.", 2) != 0) return 0;
    if (alertd.recipients) listFree(alertd.recipients, free);
    alertd.recipients = listNew();

    std::string queue = alertd.queueDir;
    std::string control = queue + "/" + name;
    int fd;
    int rc = claimControl(control, name, &fd);
    if (rc != 0) return rc == 1 ? 1 : 0;
    std::string refused = queue + "/" + ALERTD_REFUSED_DIR;
    std::string text;
    if (readClaimed(fd, &text) != 0) {
        int e = errno;
        if (e != EFBIG) return close(fd), 1;
        error(msgGet(1835, control.c_str(), errnoText(e), refused.c_str()));
        alertdSetAside(name, {});
        return close(fd), 0;
    }
    ControlText ct;
    rc = readControl(text, &ct, true);
    if (rc != 0 || alertd.restart) return close(fd), 1;
    // The read transaction ends with the file.
    if (dbRollback() != 0 || alertd.restart) return close(fd), 1;
    std::vector<std::string> own = ownMessages(ct.named, ct.messagePath);

    // A run in hand when an alertd ended: its addresses are set aside for
    // good (the L line) before anything else is mailed.  Where that cannot
    // be recorded, or nothing else is left, the whole notification goes.
    if (ct.inHand > 0) {
        bool whole = mailCount(alertd.recipients) == 0;
        if (!whole) whole = appendRecord(fd, "L\n") != 0;
        if (whole) {
            error(msgGet(1831, control.c_str(), refused.c_str()));
            alertdSetAside(name, own);
            return close(fd), 0;
        }
        error(msgGet(1836, control.c_str(), ct.inHand, refused.c_str()));
        ct.lost = true;
    }

    // A control file without a usable message path (cut short before its
    // M line), or whose message has gone, can never be mailed: it is set
    // aside with the message files it names in queue/messages.  A message
    // that it lost with its M line is named by no control file and goes
    // the same way when it is stale (alertdSweep).
    struct stat mst;
    if (!inMessages(ct.messagePath) || lstat(ct.messagePath.c_str(), &mst) != 0 || !S_ISREG(mst.st_mode)) {
        error(msgGet(1832, control.c_str(), refused.c_str()));
        alertdSetAside(name, own);
        return close(fd), 0;
    }

    std::string mailingName = marked ? std::string(name) : std::string(ALERTD_MAILING_PREFIX) + (name + 2);
    std::string mailing = queue + "/" + mailingName;
    std::string waiting = queue + "/i." + (name + 2);
    if (!marked) {
        if (renameat2(AT_FDCWD, control.c_str(), AT_FDCWD, mailing.c_str(), RENAME_NOREPLACE) != 0) {
            error(msgGet(110, errnoText(errno), "rename"));
            return close(fd), 1;
        }
        if (int e = syncDir(queue)) {
            error(msgGet(110, errnoText(e), "fsync"));
            if (renameat2(AT_FDCWD, mailing.c_str(), AT_FDCWD, control.c_str(), RENAME_NOREPLACE) == 0)
                return close(fd), 1;
        }
    }
    int unrecorded = 0;
    int mailed = mail(ct.messagePath.c_str(), alertd.recipients, fd, &mst, &unrecorded);
    if (mailed == ALERTD_KEEP) {
        // Tried again at the next pass.  The records say that no run is in
        // hand, so a mark that cannot be taken back is mailed on by the next
        // pass all the same.
        if (renameat2(AT_FDCWD, mailing.c_str(), AT_FDCWD, waiting.c_str(), RENAME_NOREPLACE) != 0)
            error(msgGet(110, errnoText(errno), "rename"));
        return close(fd), 1;
    }
    if (mailed == ALERTD_UNRECORDED) {
        error(msgGet(1838, mailing.c_str(), unrecorded, refused.c_str()));
        alertdSetAside(mailingName.c_str(), own);
        return close(fd), 0;
    }
    if (mailed == ALERTD_REFUSED || ct.refused || ct.lost) {
        alertdSetAside(mailingName.c_str(), own);
        return close(fd), 0;
    }
    // The messages before the control file: a message that cannot be
    // removed leaves the mark, and a later pass sets both aside.
    for (const std::string &m : own) {
        if (lstat(m.c_str(), &mst) != 0 || S_ISDIR(mst.st_mode) || unlink(m.c_str()) == 0 || errno == ENOENT) continue;
        error(msgGet(196, m.c_str()));
        error(msgGet(110, errnoText(errno), "unlink"));
        return close(fd), 0;
    }
    unlink(mailing.c_str());
    close(fd);  // the claim ends once the files are gone
    return 0;
}

// Logs text through the error routine and, while alertd has not detached
// (alertd.echoStart), writes it on standard error as well.  Returns 1.
int alertdSay(const char *text) {
    if (alertd.echoStart) (void)!writeWhole(2, text, strlen(text));
    return error(text);
}

// Takes the lock of the family's one alertd (flock on ALERTD_LOCK_FILE).
// Returns 0, or 1 after message 1736 (another alertd holds it) or 196 and
// 110.  The descriptor stays open, and the lock held, until alertd ends; a
// forked daemon shares it.
int alertdLockQueue() {
    std::string path = std::string(alertd.queueDir) + "/" + ALERTD_LOCK_FILE;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        int e = errno;
        alertdSay(msgGet(196, path.c_str()));
        return alertdSay(msgGet(110, errnoText(e), "open"));
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        close(fd);
        if (e == EWOULDBLOCK) return alertdSay(msgGet(1736, path.c_str()));
        alertdSay(msgGet(196, path.c_str()));
        return alertdSay(msgGet(110, errnoText(e), "flock"));
    }
    return 0;
}

// Changes to <family home>/queue and opens it.  Returns 0, or 1 after
// messages 196 and 110 (the caller ends).
int alertdOpenQueue() {
    int n = snprintf(alertd.queueDir, sizeof alertd.queueDir, "%s/queue", passwdHome());
    if (n < 0 || static_cast<size_t>(n) >= sizeof alertd.queueDir) {
        alertd.queueDir[0] = '\0';
        alertdSay(msgGet(196, passwdHome()));
        return alertdSay(msgGet(110, errnoText(ENAMETOOLONG), "chdir"));
    }
    if (chdir(alertd.queueDir) != 0) {
        int e = errno;
        alertdSay(msgGet(196, alertd.queueDir));
        return alertdSay(msgGet(110, errnoText(e), "chdir"));
    }
    alertd.dir = opendir(".");
    if (alertd.dir == nullptr) {
        int e = errno;
        alertdSay(msgGet(196, alertd.queueDir));
        return alertdSay(msgGet(110, errnoText(e), "opendir"));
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

// 1 when the entry path is a regular file whose last change lies at least
// the stale age back.
static int stale(const std::string &path) {
    unsigned age = alertd.staleAge ? alertd.staleAge : ALERTD_STALE_AGE;
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && time(nullptr) - st.st_mtime >= static_cast<time_t>(age);
}

// Sets aside what writers left when they died: a control file still being
// written ("t.") whose last change is stale, with the message files it
// names, and then every stale message file that no control file in the
// queue names (message 1833 for each).  When a control file cannot be read
// no message file is taken for unnamed.
void alertdSweep() {
    std::string queue = alertd.queueDir;
    std::string refused = queue + "/" + ALERTD_REFUSED_DIR;
    std::vector<std::string> controls;
    DIR *dir = opendir(queue.c_str());
    if (dir == nullptr) return;
    while (struct dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, 2, "i.") == 0 || name.compare(0, 2, ALERTD_MAILING_PREFIX) == 0 ||
            name.compare(0, 2, "t.") == 0)
            controls.push_back(name);
    }
    closedir(dir);

    std::vector<std::string> messages;
    if ((dir = opendir((queue + "/messages").c_str())) == nullptr) return;
    while (struct dirent *entry = readdir(dir)) {
        std::string path = queue + "/messages/" + entry->d_name;
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0 && stale(path)) messages.push_back(path);
    }
    closedir(dir);

    bool sure = true;
    std::vector<std::string> named;
    for (const std::string &name : controls) {
        std::string path = queue + "/" + name, text;
        bool writing = name.compare(0, 2, "t.") == 0;
        struct stat st;
        // The writer makes only regular files: anything else in its name is
        // taken out of the way at once, and names no message.
        if (writing && oddEntry(path, name.c_str(), &st) != 0) continue;
        ControlText ct;
        if (fileReadBounded(path.c_str(), ALERTD_CONTROL_MAX, &text, FILE_READ_NOFOLLOW) == 0) {
            readControl(text, &ct, false);
        } else if (errno != ENOENT) {
            // Which messages it names is not known: none is taken for
            // unnamed in this sweep.  One its writer left goes all the same.
            sure = false;
            if (writing && stale(path)) {
                error(msgGet(1833, path.c_str(), refused.c_str()));
                alertdSetAside(name.c_str(), {});
            }
            continue;
        }
        std::vector<std::string> own = ownMessages(ct.named, "");
        if (name.compare(0, 2, "t.") == 0 && stale(path)) {
            error(msgGet(1833, path.c_str(), refused.c_str()));
            alertdSetAside(name.c_str(), own);
            continue;
        }
        named.insert(named.end(), own.begin(), own.end());
    }
    if (!sure) return;
    for (const std::string &path : messages) {
        if (std::find(named.begin(), named.end(), path) != named.end() || !stale(path)) continue;
        error(msgGet(1833, path.c_str(), refused.c_str()));
        alertdSetAside(nullptr, {path});
    }
}

// One pass over the queue directory from its start, in the order the
// directory gives the entries, and the sweep after it (alertdSweep).
// Returns 0, or 1 when a database error or SIGTERM ended the pass early.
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
    alertdSweep();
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
