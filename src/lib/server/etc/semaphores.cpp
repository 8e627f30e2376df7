// semaphores.cpp - the family's semaphores as tavod's slot processes use
// them: the archive and restore semaphores that keep a regular-mode start
// out, and the daemon count that keeps the archive and restore programs out.
//
// Runs in the slot processes (and the single process) at their start and
// end.  May block only for the moment in which another slot of the family
// registers or leaves.  Failures are logged through error() and returned as
// the slot's exit status.
//
// The daemon-count set holds two semaphores: 0 is the count of live
// regular-mode slot processes, 1 a lock that a leaving slot holds while it
// lowers the count and, at 0, removes the set.  Registering waits for the
// lock to be free and raises the count in one semop, so a slot either counts
// before the last one leaves (and the set stays) or finds the set removed
// and makes a new one.  Every change carries SEM_UNDO: the kernel takes a
// slot that dies without leaving off the count and frees a lock it held.
// Other programs see the set as the family's "daemon-count semaphore"
// simply by its existence.
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "etc.h"
#include "msg.h"
#include "svproc.h"

// The control argument of semctl, which the caller has to declare.
union SemControl {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

constexpr int COUNT = 0;  // semaphore 0: the count
constexpr int LOCK = 1;   // semaphore 1: held while the count is lowered

static struct {
    pid_t registered;  // the process that is counted (not its forked workers), 0 for none
} count;

// Returns 1 when this very process is counted.
static int counted() { return count.registered != 0 && count.registered == getpid(); }

// The key of the family's set of letter, from the family home.
key_t familySemKey(char letter) {
    const char *home = passwdHome();
    return home ? ftok(home, letter) : -1;
}

// Runs the operations ops on set id, again after an interrupting signal.
// Returns semop's result.
static int semRun(int id, struct sembuf *ops, size_t n) {
    int rc;
    do {
        rc = semop(id, ops, n);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// Looks the set of letter up without creating it.  Returns 1 when it
// exists, 0 when it does not, -1 on another error (errno set).
static int exists(char letter) {
    key_t key = familySemKey(letter);
    if (key == -1) return -1;
    if (semget(key, 1, 0) >= 0) return 1;
    return errno == ENOENT ? 0 : -1;
}

// Returns 1 when perm is trusted by the family; see svproc.h.
int familyTrusts(const struct ipc_perm &perm, int forbidden) {
    return perm.uid == family_uid && (perm.cuid == family_uid || perm.cuid == 0) && (perm.mode & forbidden) == 0;
}

// The status of a set of letter that another account made: its message
// (1888) logged, its text in why (size bytes) when why is not NULL.
// Returns 1.
static int foreignObject(const char *what, key_t key, const struct ipc_perm *perm, char *why, size_t size) {
    const char *text = msgGet(1888, what, static_cast<unsigned>(key), perm ? static_cast<int>(perm->uid) : -1,
                              perm ? static_cast<int>(perm->mode & 0777) : 0);
    if (why != nullptr && size > 0) snprintf(why, size, "%s", text);
    return error(text);
}

// Looks the set of letter up and judges it as familyIpcCheck does.
// Returns 0 when there is none or it is the family's, 1 after message 1888;
// *stale says that the family made it with a wrong mode.
static int judgeSet(const char *what, char letter, char *why, size_t size, bool *stale) {
    *stale = false;
    key_t key = familySemKey(letter);
    int id = key == -1 ? -1 : semget(key, 0, 0);
    if (id < 0) return 0;
    struct semid_ds ds;
    union SemControl arg;
    arg.buf = &ds;
    if (semctl(id, 0, IPC_STAT, arg) != 0) return foreignObject(what, key, nullptr, why, size);
    if (familyTrusts(ds.sem_perm, 077)) return 0;
    if (familyTrusts(ds.sem_perm, 0)) {
        *stale = true;
        return 0;
    }
    return foreignObject(what, key, &ds.sem_perm, why, size);
}

// The check of the start; see svproc.h.
int familyIpcCheck(char *why, size_t size) {
    key_t board = static_cast<key_t>(getuid());
    int id = shmget(board, 0, 0);
    if (id >= 0) {
        struct shmid_ds ds;
        if (shmctl(id, IPC_STAT, &ds) != 0) return foreignObject("status board", board, nullptr, why, size);
        if (!familyTrusts(ds.shm_perm, 0)) return foreignObject("status board", board, &ds.shm_perm, why, size);
    }
    static constexpr struct {
        const char *what;
        char letter;
    } sets[] = {{"accept semaphore", 'o'}, {"daemon-count semaphore", 'l'}, {"archive semaphore", 'm'},
                {"restore semaphore", 'n'}};
    for (const auto &set : sets) {
        bool stale;
        if (judgeSet(set.what, set.letter, why, size, &stale) != 0) return 1;
        if (stale && set.letter == 'l') {
            union SemControl arg;
            arg.val = 0;
            semctl(semget(familySemKey('l'), 0, 0), 0, IPC_RMID, arg);
        }
    }
    return 0;
}

// Refuses a regular-mode slot while the archive or restore program runs; a
// set of their keys that another account made is no sign of them (message
// 1888, status 151).  Returns 0 or the slot's exit status.
int archiveRestoreCheck() {
    static constexpr struct {
        char letter;
        int found;   // exit status while the program runs
        int failed;  // exit status when the look-up fails
    } programs[] = {{'m', 106, 104}, {'n', 105, 103}};
    for (const auto &p : programs) {
        int rc = exists(p.letter);
        bool stale;
        if (rc == 1 && judgeSet(p.letter == 'm' ? "archive semaphore" : "restore semaphore", p.letter, nullptr, 0,
                                &stale) != 0) {
            return 151;
        }
        if (rc == 1) {
            error(msgGet(1265));
            return p.found;
        }
        if (rc < 0) {
            error(msgGet(110, errnoText(errno), "start tavod"));
            return p.failed;
        }
    }
    return 0;
}

// Logs the failure of the registration; returns its exit status, 102.
static int registerFailed(int e) {
    error(msgGet(110, errnoText(e), "start tavod"));
    return 102;
}

// Makes the daemon-count set, owned by the family.  Returns its id, or -1
// with errno (EEXIST when another slot made it first).
static int createCountSet(key_t key) {
    int id = semget(key, 2, IPC_CREAT | IPC_EXCL | 0600);
    if (id < 0) return -1;
    struct semid_ds ds;
    union SemControl arg;
    arg.buf = &ds;
    if (semctl(id, 0, IPC_STAT, arg) != 0) return -1;
    ds.sem_perm.uid = family_uid;
    if (semctl(id, 0, IPC_SET, arg) != 0) return -1;
    return id;
}

// Counts this process in the daemon count.  Returns 0 or 102.
int daemonCountRegister() {
    if (counted()) return 0;
    key_t key = familySemKey('l');
    if (key == -1) return registerFailed(errno);
    // The set can vanish between the look-up and the semop (the last slot
    // of an earlier start left); then it is looked up or made again.
    for (int attempt = 0; attempt < 100; attempt++) {
        int id = createCountSet(key);
        if (id < 0 && errno != EEXIST) return registerFailed(errno);
        if (id < 0) id = semget(key, 2, 0);
        if (id < 0) {
            if (errno == ENOENT) continue;
            return registerFailed(errno);
        }
        struct semid_ds ds;
        union SemControl arg;
        arg.buf = &ds;
        if (semctl(id, 0, IPC_STAT, arg) != 0 || !familyTrusts(ds.sem_perm, 077)) return registerFailed(EPERM);
        // The lock is held only while a slot leaves: a wait longer than
        // this is a lock that nobody gives back.
        struct sembuf up[2] = {{LOCK, 0, 0}, {COUNT, 1, SEM_UNDO}};
        struct timespec bound = {10, 0};
        int rc;
        do {
            rc = semtimedop(id, up, 2, &bound);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) {
            sem = id;
            count.registered = getpid();
            return 0;
        }
        if (errno != EIDRM && errno != EINVAL) return registerFailed(errno);
    }
    return registerFailed(EAGAIN);
}

// Takes this process off the daemon count; the last one removes the set.
void daemonCountLower() {
    if (!counted()) return;
    count.registered = 0;
    struct sembuf take[2] = {{LOCK, 0, 0}, {LOCK, 1, SEM_UNDO}};
    struct sembuf down = {COUNT, -1, SEM_UNDO | IPC_NOWAIT};
    if (semRun(sem, take, 2) != 0 || semRun(sem, &down, 1) != 0) {
        error(msgGet(110, errnoText(errno), "semop"));
        return;
    }
    union SemControl arg;
    arg.val = 0;
    int value = semctl(sem, COUNT, GETVAL, arg);
    if (value == 0) {
        if (semctl(sem, 0, IPC_RMID, arg) != 0) error(msgGet(110, errnoText(errno), "semctl"));
    } else {
        struct sembuf give = {LOCK, -1, SEM_UNDO};
        semRun(sem, &give, 1);
    }
    sem = -1;
}

// The count, or -1 when there is no set.
int daemonCountValue() {
    key_t key = familySemKey('l');
    int id = key == -1 ? -1 : semget(key, 2, 0);
    if (id < 0) return -1;
    union SemControl arg;
    arg.val = 0;
    return semctl(id, COUNT, GETVAL, arg);
}

int daemonCountHolder(pid_t *holder) {
    *holder = 0;
    key_t key = familySemKey('l');
    int id = key == -1 ? -1 : semget(key, 2, 0);
    if (id < 0) return 0;
    struct semid_ds ds;
    union SemControl arg;
    arg.buf = &ds;
    if (semctl(id, 0, IPC_STAT, arg) != 0 || !familyTrusts(ds.sem_perm, 077)) return 0;
    arg.val = 0;
    if (semctl(id, COUNT, GETVAL, arg) <= 0) return 0;
    int pid = semctl(id, COUNT, GETPID, arg);
    if (pid > 0) *holder = static_cast<pid_t>(pid);
    return 1;
}

// Removes a daemon-count set that counts nobody (its processes were killed:
// the kernel took their counts back, the set stayed).  Only a start that
// holds the family's port calls this, so no process of the family is on
// its way to register.
void daemonCountClearStale() {
    key_t key = familySemKey('l');
    int id = key == -1 ? -1 : semget(key, 2, 0);
    if (id < 0) return;
    union SemControl arg;
    arg.val = 0;
    if (semctl(id, COUNT, GETVAL, arg) == 0 && semctl(id, 0, IPC_RMID, arg) != 0)
        error(msgGet(110, errnoText(errno), "semctl"));
}
