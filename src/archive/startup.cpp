// startup.cpp - the start-up checks of the archive and restore programs
// (see startup.h).
#include "startup.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "answers.h"
#include "dbkind.h"
#include "etc.h"

// Whether the semaphore set id is the family's own: owned by this process's
// account (the family's), made by it or by root, and closed to others.
// The set's owners and mode are read from the kernel's list of sets, which
// shows them also for a set of mode 0 (its owner may not stat it).
static bool familySet(int id) {
    FILE *list = fopen("/proc/sysvipc/sem", "r");
    if (list == nullptr) return false;
    char line[512];
    bool trusted = false;
    uid_t me = getuid();
    while (fgets(line, sizeof line, list) != nullptr) {
        long key, semid, nsems;
        unsigned long uid, gid, cuid;
        unsigned perms;
        if (sscanf(line, "%ld %ld %o %ld %lu %lu %lu", &key, &semid, &perms, &nsems, &uid, &gid, &cuid) != 7) continue;
        if (semid != id) continue;
        trusted = uid == me && (cuid == me || cuid == 0) && (perms & 077) == 0;
        break;
    }
    fclose(list);
    return trusted;
}

// Looks the family's semaphore set of letter up.  Returns 1 when it exists
// and is the family's own, 0 when it does not (a set of another account
// counts no daemon of the family), -1 when the look-up failed.
static int semExists(const char *home, char letter) {
    key_t key = ftok(home, letter);
    if (key == -1) return -1;
    int id = semget(key, 1, 0);
    if (id >= 0) return familySet(id) ? 1 : 0;
    return errno == ENOENT ? 0 : -1;
}

// Prints refusal n (the daemons' with the family name) and the advice.
// Returns 1.
static int refused(const ExclusionTexts &t, int n, const char *family, FILE *out) {
    if (n == t.daemons) sayOn(out, n, family);
    else sayOn(out, n);
    sayOn(out, t.advice);
    return 1;
}

int takeExclusion(const ExclusionTexts &t, const char *home, const char *family, int force, FILE *out, int *semval,
                  int *made) {
    key_t key = ftok(home, t.letter);
    if (force) {
        sayOn(out, t.forced);
        // The set taken over must be the family's: one of another account
        // is refused.
        *semval = key == -1 ? -1 : semget(key, 1, IPC_CREAT | IPC_EXCL | 0);
        if (*semval < 0 && errno == EEXIST) *semval = semget(key, 1, 0);
        if (*semval >= 0 && !familySet(*semval)) *semval = -1;
        if (*semval < 0) return refused(t, t.failed, family, out);
        *made = 1;
        return 0;
    }
    int rc = semExists(home, 'l');
    if (rc != 0) return refused(t, rc == 1 ? t.daemons : t.failed, family, out);
    *semval = key == -1 ? -1 : semget(key, 1, IPC_CREAT | IPC_EXCL | 0);
    if (*semval < 0) return refused(t, errno == EEXIST ? t.held : t.failed, family, out);
    *made = 1;
    // A regular-mode daemon that registered between the look-up and the
    // making of the semaphore is seen now; the clean-up removes it again.
    rc = semExists(home, 'l');
    if (rc != 0) return refused(t, rc == 1 ? t.daemons : t.failed, family, out);
    return 0;
}

// An environment variable as env reads it (blanks trimmed; NULL when unset
// or blank), freed at the end of its scope.
struct EnvValue {
    char *value;
    explicit EnvValue(const char *name) : value(env(name)) {}
    ~EnvValue() { free(value); }
    EnvValue(const EnvValue &) = delete;
    EnvValue &operator=(const EnvValue &) = delete;
    explicit operator bool() const { return value != nullptr; }
};

// The refusal of the database installations that the environment names,
// for the family's kind: 0 when they agree, else the message (1327 a
// disagreement, 1522, 1525 and 1536 a missing password or account, 1047 a
// kind whose utilities this machine does not have).
static int databaseRefusal(const char *kind, int needDba) {
    EnvValue oracleHome("ORACLE_HOME"), oraclePass("ORACLE_PASS"), oracleDba("ORACLE_DBA");
    EnvValue informix("INFORMIXDIR"), sybase("SYBASE"), sybasePass("SYBASE_PASS"), kesto("KESTO_HOME");
    if (strcmp(kind, "sqlite") == 0) {
        // The family's database is the SQLite file of its home: no other
        // database installation may be named.
        return oracleHome || informix || sybase || kesto ? 1327 : 0;
    }
    if (!oracleHome && !informix && !sybase && !kesto) return 1327;
    if (oracleHome && strcmp(kind, "oracle") != 0) return 1327;
    if (oracleHome && !oraclePass) return 1522;
    if (needDba && oracleHome && !oracleDba) return 1525;
    if (informix && strcmp(kind, "informix") != 0) return 1327;
    if (sybase && strcmp(kind, "sybase") != 0) return 1327;
    if (sybase && !sybasePass) return 1536;
    if (kesto && strcmp(kind, "morva") != 0) return 1327;
    return 1047;
}

int readAdminEnvironment(const char *program, FILE *out, int needDba, AdminEnvironment *e) {
    *e = AdminEnvironment();
    EnvValue tavoHome("TAVO_HOME"), vcBin("TAVO_VCBIN");
    if (!tavoHome) return sayOn(out, 1523, program), 1;
    snprintf(e->tavoHome, sizeof e->tavoHome, "%s", tavoHome.value);
    snprintf(e->vcBin, sizeof e->vcBin, "%s", vcBin ? vcBin.value : "");
    std::string path = std::string(tavoHome.value) + "/install/mkdb";
    if (readDatabaseKind(path.c_str(), e->database, sizeof e->database) != 0)
        return sayOn(out, 1524, program, path.c_str()), 1;
    int fail = databaseRefusal(e->database, needDba);
    if (fail == 1047) return sayOn(out, 1047), 1;
    if (fail != 0) return sayOn(out, fail, program), 1;
    const char *vc = getenv("TAVO_VCTYPE");
    if (vc == nullptr ||
        (strcmp(vc, "sccs") != 0 && strcmp(vc, "SCCS") != 0 && strcmp(vc, "pvcs") != 0 && strcmp(vc, "PVCS") != 0))
        return sayOn(out, 1078), 1;
    snprintf(e->vctype, sizeof e->vctype, "%s", vc);
    return 0;
}

int oraclePassMissing() {
    EnvValue pass("ORACLE_PASS");
    return !pass;
}
