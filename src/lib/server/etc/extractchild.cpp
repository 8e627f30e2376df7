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
// account).  An account with user id 0 is never taken, and a login without a
// UNIX account is refused: nobody would own what it wrote.  When the account
// cannot be taken (the daemon has no privilege) the child writes as the
// family's own account (its real ids) and then refuses any directory in the
// family's home.  The client's user and group id
// texts play no part: they would let a client write as anyone.
//
// The directory.  The child opens it once: a mount point under the worker's
// identity (it lies in the worker's private directory), a local directory
// under the identity taken, so that the user's own permissions decide what it
// may reach.  Whether it lies in the family's home is decided on that
// descriptor, by device and inode of it and of each directory above it, and
// every file is then made relative to it: a link swapped into the path later
// redirects nothing.
//
// Descriptors.  Once it has taken the identity the child marks everything it
// inherited close-on-exec, so the programs it runs (the version-control
// commands) see neither the audit log, the database, the sockets of the
// server nor the pipe to the worker.
//
// Pipe protocol: the child writes the text it added to its message buffer,
// then a NUL byte and its result in decimal.  The result thus keeps its whole
// number (an exit status holds only eight bits).
#include <fcntl.h>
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
#include "vc.h"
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
    if (pw == nullptr && login && login[0]) {
        error(msgGet(426, errnoText(ENOENT), "getpwnam", login));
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

// 1 when the directory open as fd is the family's home or lies below it:
// fd or one of the directories above it (found through "..") has the home's
// device and inode.  0 when it does not, or when no home is known.  -1 when
// the walk up could not be done (treated as inside by the caller).
static int inFamilyHome(int fd) {
    struct stat home;
    if (passwdHome() == nullptr || stat(passwdHome(), &home) != 0) return 0;
    int cur = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    struct stat st;
    if (cur < 0 || fstat(cur, &st) != 0) {
        if (cur >= 0) close(cur);
        return -1;
    }
    for (int depth = 0; depth < 4096; depth++) {
        if (st.st_dev == home.st_dev && st.st_ino == home.st_ino) {
            close(cur);
            return 1;
        }
        int up = openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat upSt;
        if (up < 0 || fstat(up, &upSt) != 0) {
            if (up >= 0) close(up);
            close(cur);
            return -1;
        }
        close(cur);
        cur = up;
        if (upSt.st_dev == st.st_dev && upSt.st_ino == st.st_ino) {  // "/" is its own parent
            close(cur);
            return 0;
        }
        st = upSt;
    }
    close(cur);
    return -1;
}

// 1 when the process may write in the directory open as fd.
static int mayWrite(int fd) {
    return access(("/proc/self/fd/" + std::to_string(fd)).c_str(), W_OK) == 0;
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
    // The child cannot ask the database: the archive changes of workers
    // that ended are settled here, before it reads any archive (it still
    // settles, or refuses, through the front operations itself).
    vcKeepSettleAll();
    int fds[2];
    pid_t pid = forkWithPipe(fds, 0);
    if (pid < 0) return 1;
    if (pid == 0) {
        close(fds[0]);
        const size_t from = strnlen(msg, MSG_BUFF_SIZE);
        // A mount point lies in the worker's private directory: it is opened
        // before the identity changes, a local directory after.
        const bool mounted = extractState.parent[0] != '\0';
        extractCloseRoot();
        int home = 0;
        if (mounted) {
            extractState.rootFd = extractOpenRoot(extractState.root);
            if (extractState.rootFd >= 0) home = inFamilyHome(extractState.rootFd);
        }
        if (extractIdentityTake(&identity) != 0)
            childEnd(fds[1], msg, from, msgLoad(msg, 595, extractState.root, extractState.remoteDir, extractState.host));
        extractInheritNothing();
        extractState.asFamily = identity.asFamily;
        if (!mounted) {
            extractState.rootFd = extractOpenRoot(extractState.root);
            if (extractState.rootFd >= 0) home = inFamilyHome(extractState.rootFd);
        }
        if (extractState.rootFd < 0 || !mayWrite(extractState.rootFd) || (identity.asFamily && home != 0))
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
