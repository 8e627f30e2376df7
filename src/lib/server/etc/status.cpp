// status.cpp - the status board: System V shared memory with one 272-byte
// record per slot process, read by the activity monitor.
//
// The daemon parent creates and zeroes the board; every slot process and each
// of its workers attach to it and write only their own record; the last
// process to detach removes it.  Board failures are logged and never stop a
// transaction: without the board the server works on, unseen.
//
// Record 0 is the header (slot count, total of transactions started, and in
// its last eight bytes the two counters of the intent records under vc/.intent
// that every process of the daemon shares: statusIntentCounters); record
// k belongs to slot k - 1: counter at offset 0, slot number "%.2d" at 4, pid
// "%5.5d" at 7, activity text at 13.  Slot numbers above 99 show as "##" and
// pids of more than five digits by their last five, so the fields never run
// into each other.  The segment is readable by everyone (the monitor runs as
// anybody) but writable only by the family.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "etc.h"
#include "msg.h"
#include "svlog.h"
#include "svlog_join.h"

int shmid = -1;
char *statusPtr = reinterpret_cast<char *>(-1);
int statusIndex;
int statusPid;

constexpr int OFF_COUNTER = 0;
constexpr int OFF_NUMBER = 4;
constexpr int OFF_PID = 7;
constexpr int OFF_ACTIVITY = 13;
constexpr int OFF_INTENT_COUNTERS = STATUS_RECORD_SIZE - 8;  // in the header record

// Returns non-zero when this process is attached to the board.
static bool attached() { return statusPtr != reinterpret_cast<char *>(-1) && statusPtr != nullptr; }

// Returns this process's record.
static char *ownRecord() { return statusPtr + statusIndex * STATUS_RECORD_SIZE; }

// Reads and writes the 32-bit integers of the board.
static int getInt(const char *at) {
    int v;
    memcpy(&v, at, sizeof v);
    return v;
}
static void putInt(char *at, int v) { memcpy(at, &v, sizeof v); }

// Writes the record number into the slot-number field.
static void writeNumber(char *record) {
    char text[16] = "##";
    if (statusIndex >= 0 && statusIndex <= 99) snprintf(text, sizeof text, "%.2d", statusIndex);
    memcpy(record + OFF_NUMBER, text, 3);
}

// Creates the board with room for n slots, none of them started yet.  A
// board that an earlier run left (its processes killed) is removed first,
// whatever its size: only a start that holds the family's lock calls this.
// The board is always made here (IPC_EXCL): a segment with the key that
// belongs to another account (anybody may make one with any key) is never
// used, and the start cannot serve then.  Returns 0,
// or 1 after message 579 when no board of the family's own can be had.
int statusInit(int n) {
    size_t size = static_cast<size_t>(n + 1) * STATUS_RECORD_SIZE;
    int stale = shmget(static_cast<key_t>(getuid()), 0, 0);
    if (stale >= 0 && shmctl(stale, IPC_RMID, nullptr) != 0) error(msgGet(580, errnoText(errno)));
    shmid = shmget(static_cast<key_t>(getuid()), size, IPC_CREAT | IPC_EXCL | 0644);
    if (shmid < 0) return error(msgGet(579));
    struct shmid_ds ds;
    if (shmctl(shmid, IPC_STAT, &ds) != 0 || ds.shm_perm.uid != getuid()) {
        shmid = -1;
        return error(msgGet(579));
    }
    ds.shm_perm.gid = getgid();
    ds.shm_perm.mode = 0644;
    if (shmctl(shmid, IPC_SET, &ds) != 0) error(msgGet(599, errnoText(errno)));
    void *p = shmat(shmid, nullptr, 0);
    if (p == reinterpret_cast<void *>(-1)) {
        error(msgGet(583, errnoText(errno)));
        return 0;
    }
    char *board = static_cast<char *>(p);
    memset(board, 0, size);
    putInt(board, 0);
    putInt(board + 4, 0);
    if (shmdt(p) != 0) error(msgGet(581, errnoText(errno)));
    return 0;
}

// Attaches this process to the board as slot (0-based) and writes its
// number and pid into the record.  Returns 0, or 1 when the board cannot be
// attached (logged; the process runs on without it).
int statusAttach(int slot) {
    statusIndex = slot + 1;
    if (attached()) {
        // One attachment for the life of the process (the single process
        // serves session after session).
    } else {
        void *p = shmat(shmid, nullptr, 0);
        if (p == reinterpret_cast<void *>(-1)) {
            error(msgGet(582, errnoText(errno)));
            statusPtr = reinterpret_cast<char *>(-1);
            return 1;
        }
        statusPtr = static_cast<char *>(p);
    }
    statusPid = getpid();
    char *record = ownRecord();
    writeNumber(record);
    char pid[16];
    snprintf(pid, sizeof pid, "%5.5d", statusPid % 100000);
    memcpy(record + OFF_PID, pid, 6);
    return 0;
}

// A slot process that runs: the board's slot count covers slot (0-based),
// so that it counts the slots that were started, not those asked for.
void statusSlotStarted(int slot) {
    if (attached() && getInt(statusPtr) < slot + 1) putInt(statusPtr, slot + 1);
}

// Rewrites the record number and blanks the activity text (end of session).
void statusClear() {
    if (!attached()) return;
    char *record = ownRecord();
    writeNumber(record);
    memset(record + OFF_ACTIVITY, ' ', STATUS_ACTIVITY_SIZE);
}

// Leaves the board: marks the record "--" and detaches; when no process is
// attached any more the segment is removed.  Detaching first and then
// looking makes the last one to leave the one that removes it, however the
// ends of a slot and its worker interleave.  A board that is gone already
// (another process removed it) is no failure.
void statusDetatch() {
    if (attached()) {
        memcpy(ownRecord() + OFF_NUMBER, "--", 2);
        if (shmdt(statusPtr) != 0) error(msgGet(581, errnoText(errno)));
        statusPtr = reinterpret_cast<char *>(-1);
    }
    struct shmid_ds ds;
    if (shmctl(shmid, IPC_STAT, &ds) != 0) {
        if (errno != EINVAL && errno != EIDRM) error(msgGet(599, errnoText(errno)));
        return;
    }
    if (ds.shm_nattch == 0 && shmctl(shmid, IPC_RMID, nullptr) != 0 && errno != EINVAL && errno != EIDRM) {
        error(msgGet(580, errnoText(errno)));
    }
}

// Points *pidField and *activity at this process's pid field and activity
// text on the board (both terminated there), or at "" when not attached: the
// line that the database's fatal-error path logs.
void statusLine(const char **pidField, const char **activity) {
    if (!attached()) {
        *pidField = *activity = "";
        return;
    }
    *pidField = ownRecord() + OFF_PID;
    *activity = ownRecord() + OFF_ACTIVITY;
}

// The two counters of the intent records in the board's header (begun, then
// done; see vcKeepSetCounters), or NULL when this process is not attached.
// They stay valid while it is; the board's creation zeroes them.
unsigned *statusIntentCounters() {
    return attached() ? reinterpret_cast<unsigned *>(statusPtr + OFF_INTENT_COUNTERS) : nullptr;
}

// Mode 1 marks slot (0-based) as stopped for want of a database or of
// connections (-999 in its counter) and returns 0; any other mode returns 1
// when the slot carries the mark, else 0.
int statusFatalError(int slot, int mode) {
    statusIndex = slot + 1;
    if (!attached()) return 0;
    char *record = ownRecord();
    if (mode == 1) {
        putInt(record + OFF_COUNTER, STATUS_FATAL_MARK);
        return 0;
    }
    return getInt(record + OFF_COUNTER) == STATUS_FATAL_MARK ? 1 : 0;
}

// The ids of the worker: status() has put them back to the real ones in
// process atRealPid (0: not yet), and nothing in a worker sets them
// otherwise (its children take other ids, never the worker itself), so the
// next status() of that process need not ask the kernel again.  A process
// that ever changes its own effective ids must clear atRealPid.
static struct {
    pid_t atRealPid;
} statusIds;

// The first call of every transaction: remembers the action for the failure
// audit line, puts the effective ids back to the real ones (not for the
// extraction and file-add actions, whose children need them), counts the
// transaction and shows it on the board.  Returns 0, or 1 when the ids
// cannot be set (message 845 or 846 on standard error).
int status(const char *actionName, ...) {
    size_t n = strnlen(actionName, sizeof gAuditAction - 1);  // cut as snprintf would, without its cost
    memcpy(gAuditAction, actionName, n);
    gAuditAction[n] = '\0';
    logOneLine(gAuditAction);
    va_list ap;
    va_start(ap, actionName);
    std::string args = joinArguments(ap);
    va_end(ap);

    // The actions whose children need the effective ids are looked up only
    // while the ids may still want putting back: once they are the real
    // ones in this process, nothing is left to do either way.
    static const char *const keepIds[] = {"ReleaseExtract", "LevelExtract", "FileUndo", "FileAdd"};
    bool keep = false;
    if (statusIds.atRealPid != ownPid())
        for (const char *a : keepIds) keep = keep || strcmp(actionName, a) == 0;
    if (!keep && statusIds.atRealPid != ownPid()) {
        // Each id is set only when it is not the real one already: the
        // effective and real ids as the kernel has them now, one call each.
        uid_t ruid, euid, suid;
        gid_t rgid, egid, sgid;
        if (getresuid(&ruid, &euid, &suid) != 0 || (euid != ruid && seteuid(ruid) != 0)) {
            fputs(msgGet(845), stderr);
            return 1;
        }
        if (getresgid(&rgid, &egid, &sgid) != 0 || (egid != rgid && setegid(rgid) != 0)) {
            fputs(msgGet(846), stderr);
            return 1;
        }
        statusIds.atRealPid = ownPid();
    }
    if (!attached()) return 0;

    char *record = ownRecord();
    if (getInt(record + OFF_COUNTER) != STATUS_FATAL_MARK) putInt(record + OFF_COUNTER, getInt(record + OFF_COUNTER) + 1);
    putInt(statusPtr + 4, getInt(statusPtr + 4) + 1);
    // "%02d/%02d/%02d,%02d:%02d:%02d,%.15s,%.15s,%.15s,%.15s,%.172s", in a
    // buffer that the process keeps from call to call.
    const LocalStamp &stamp = localStampAt(time(nullptr));
    static std::string line;
    line.clear();
    line.reserve(STATUS_ACTIVITY_SIZE + 16);
    line.append(stamp.text, stamp.length);
    for (const char *field : {static_cast<const char *>(gAuditAction), static_cast<const char *>(gEffectiveUserLogin),
                              static_cast<const char *>(gRealUserLogin), static_cast<const char *>(gHostName)}) {
        line.push_back(',');
        appendCut(&line, field, 15);
    }
    line.push_back(',');
    line.append(args, 0, 172);
    if (line.size() >= STATUS_ACTIVITY_SIZE) line.resize(STATUS_ACTIVITY_SIZE - 1);
    memcpy(record + OFF_ACTIVITY, line.c_str(), line.size() + 1);
    return 0;
}
