// extractchild.cpp - the writing child of an extraction and the identity it
// writes under.
//
// The worker forks the child and blocks reading its pipe until the child
// ends; the child's pid is in gc_pid meanwhile, so the signal handlers kill
// it first.  The child takes the identity, checks the target directory, runs
// the caller's body and ends with _exit.  It never uses the worker's database
// session itself.
//
// Identity.  The files belong to the acting user: the child takes the user's
// own account (groups, group id and user id, real, effective and saved) when
// the process may (it runs with root's effective id, or already as that
// account).  An account with user id 0 is never taken.  When the account
// cannot be taken (the daemon has no privilege, or the login has no account)
// the child writes as the family's own account (its real ids) and then
// refuses any directory in the family's home.  The client's user and group id
// texts play no part: they would let a client write as anyone.
//
// Pipe protocol: the child writes the text it added to its message buffer,
// then a NUL byte and its result in decimal.  The result thus keeps its whole
// number (an exit status holds only eight bits).
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "exits.h"
#include "extract.h"
#include "extractint.h"
#include "msg.h"
#include "svlog.h"

// Chooses the identity of the writing child (see extract.h).  Returns 0, or
// 1 after an operator message when only user id 0 would do.
int extractIdentityChoose(const char *login, ExtractIdentity *identity) {
    memset(identity, 0, sizeof *identity);
    struct passwd *pw = (login && login[0]) ? getpwnam(login) : nullptr;
    if (pw && pw->pw_uid == 0) {
        error(msgGet(426, errnoText(EPERM), "setuid", login));
        return 1;
    }
    const uid_t euid = geteuid();
    if (pw && (euid == 0 || pw->pw_uid == euid) && strlen(login) < sizeof identity->login) {
        identity->uid = pw->pw_uid;
        identity->gid = pw->pw_gid;
        identity->change = euid == 0;
        identity->asFamily = pw->pw_uid == getuid();
        strcpy(identity->login, login);
        return 0;
    }
    // The family's own account: the ids the daemon was started under.
    identity->uid = getuid();
    identity->gid = getgid();
    identity->asFamily = 1;
    identity->change = euid != identity->uid || getegid() != identity->gid;
    if (identity->uid == 0) {
        error(msgGet(426, errnoText(EPERM), "setuid", login ? login : ""));
        return 1;
    }
    return 0;
}

// Takes identity for good (real, effective and saved ids alike) and checks
// that it holds.  Returns 0, or 1 after an operator message.
int extractIdentityTake(const ExtractIdentity *identity) {
    if (identity->change) {
        if (geteuid() == 0) {
            int rc = identity->login[0] ? initgroups(identity->login, identity->gid)
                                        : setgroups(1, &identity->gid);
            if (rc != 0) return error(msgGet(110, errnoText(errno), "initgroups"));
        }
        if (setresgid(identity->gid, identity->gid, identity->gid) != 0)
            return error(msgGet(110, errnoText(errno), "setresgid"));
        if (setresuid(identity->uid, identity->uid, identity->uid) != 0)
            return error(msgGet(110, errnoText(errno), "setresuid"));
    }
    uid_t r, e, s;
    gid_t rg, eg, sg;
    if (getresuid(&r, &e, &s) != 0 || getresgid(&rg, &eg, &sg) != 0) return 1;
    if (r != identity->uid || e != identity->uid || s != identity->uid) return error(msgGet(110, "uid", "setresuid"));
    if (identity->change && (rg != identity->gid || eg != identity->gid || sg != identity->gid))
        return error(msgGet(110, "gid", "setresgid"));
    return 0;
}

// 1 when path lies in the family's home (the home itself or below it).
static int inFamilyHome(const char *path) {
    char real[PATH_MAX], home[PATH_MAX];
    if (realpath(path, real) == nullptr) return 0;
    if (passwdHome() == nullptr || realpath(passwdHome(), home) == nullptr) return 0;
    size_t n = strlen(home);
    if (strncmp(real, home, n) != 0) return 0;
    return real[n] == '\0' || real[n] == '/' || (n == 1 && home[0] == '/');
}

// Writes the whole of text; 0, or 1 when a write fell short.
static int sendAll(int fd, const char *text, size_t length) {
    while (length > 0) {
        ssize_t n = osEnv.write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        text += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

// The child's end: sends the text added to msg since from and the result,
// removes its scratch directory and ends.
[[noreturn]] static void childEnd(int fd, const char *msg, size_t from, int result) {
    std::string out = msg + from;
    out += '\0';
    out += std::to_string(result);
    extractScratchRemove();
    if (sendAll(fd, out.data(), out.size()) != 0) {
        error(msgGet(110, errnoText(errno), "write"));
        _exit(1);
    }
    _exit(result == 0 ? 0 : 1);
}

// Forks the writing child and collects what it says (see extract.h).
// Returns the body's result, 595, 593, or 1.
int extractRun(ExtractBody body, void *context, char *msg) {
    ExtractIdentity identity;
    if (extractIdentityChoose(gEffectiveUserLogin, &identity) != 0)
        return msgLoad(msg, 595, extractState.root, extractState.remoteDir, extractState.host);
    int fds[2];
    pid_t pid = forkWithPipe(fds, 0);
    if (pid < 0) return 1;
    if (pid == 0) {
        close(fds[0]);
        const size_t from = strnlen(msg, MSG_BUFF_SIZE);
        if (extractIdentityTake(&identity) != 0)
            childEnd(fds[1], msg, from, msgLoad(msg, 595, extractState.root, extractState.remoteDir, extractState.host));
        extractState.asFamily = identity.asFamily;
        if (access(extractState.root, W_OK) != 0 || (identity.asFamily && inFamilyHome(extractState.root)))
            childEnd(fds[1], msg, from, msgLoad(msg, 593, extractState.remoteDir, extractState.host));
        childEnd(fds[1], msg, from, body(context, msg));
    }
    gc_pid = pid;
    close(fds[1]);
    std::string said;
    char block[4096];
    for (;;) {
        ssize_t n = read(fds[0], block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (said.size() < 2 * MSG_BUFF_SIZE) said.append(block, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    gc_pid = 0;

    size_t nul = said.find('\0');
    std::string text = said.substr(0, nul);
    size_t used = strnlen(msg, MSG_BUFF_SIZE);
    size_t room = MSG_BUFF_SIZE - 1 - used;
    if (text.size() > room) text.resize(room);
    memcpy(msg + used, text.data(), text.size());
    msg[used + text.size()] = '\0';

    int result = 1;
    if (nul != std::string::npos) result = atoi(said.c_str() + nul + 1);
    const bool exitedClean = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (result == 0 && !exitedClean) result = 1;
    return result;
}

// extractFile for each item in order, stopping at the first failure.
// Returns 0 or that failure's result.
int extractFiles(const ExtractItem *items, int count, int noKeywords, int crlf, char *msg, int local,
                 int dosTarget) {
    for (int i = 0; i < count; i++) {
        const ExtractItem &it = items[i];
        int rc = extractFile(it.row, it.sourceId, it.sid, noKeywords, it.path, it.keywordText, crlf, msg, local,
                             dosTarget);
        if (rc != 0) return rc;
    }
    return 0;
}
