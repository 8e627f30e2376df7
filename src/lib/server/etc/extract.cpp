// extract.cpp - the target of an extraction: the extraction state, the node
// check, the mount point in a private directory of the worker, the mount and
// unmount commands and the clean-up at the end.
//
// Runs in the worker, before and after the writing child (extractchild.cpp).
// It blocks while the mount command and the unmount command run; each is a
// child recorded in gc_pid so that the signal handlers kill it first.  A hard
// NFS mount of an unreachable node blocks until it is killed.  User messages
// go to msg, operator messages to error().
//
// The mount point.  The worker (root, when it may mount) makes a new
// directory of its own, mode 0700, and the mount point "mnt" inside it.  The
// directory it is made in must lie on a path that no other account can
// change: every directory from "/" down is the worker's or root's and is
// writable by nobody else unless it is sticky.  So the user can neither see
// the mount point before it is mounted nor swap it for a link, and the mount
// and unmount programs are given a path that means the same directory from
// the mount to the unmount.  The writing child reaches the mounted directory
// through a descriptor it opens before it gives up the worker's identity.
//
// The mount and unmount programs run with fork and exec and an argument
// vector in the Linux syntax, from the paths in TAVO_MOUNT_PROGRAM and
// TAVO_UMOUNT_PROGRAM (default /bin/mount and /bin/umount); no shell sees the
// node, the directory or the mount point, and they inherit no descriptor but
// standard input, output and error.  An unmount that fails is tried once more
// as a lazy detach ("-l"), so that a process of the user that still holds
// the mount cannot keep it.  A mount point is only ever removed with rmdir,
// so nothing below a mount that is still active can be lost.
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "exits.h"
#include "extract.h"
#include "extractint.h"
#include "msg.h"
#include "svlog.h"

ExtractState extractState;

// Copies text into a buffer of size bytes; returns 1 when it did not fit
// (the buffer then holds "").
static int copyInto(char *out, size_t size, const char *text) {
    size_t n = strlen(text);
    if (n >= size) {
        out[0] = '\0';
        return 1;
    }
    memcpy(out, text, n + 1);
    return 0;
}

// 1 for a local target (NOMOUNT, nomount, or TAVO_NFS_DISABLE YES or yes).
int extractIsLocal(const char *node) {
    if (node && (strcmp(node, "NOMOUNT") == 0 || strcmp(node, "nomount") == 0)) return 1;
    char *value = env("TAVO_NFS_DISABLE");
    int local = value && (strcmp(value, "YES") == 0 || strcmp(value, "yes") == 0);
    free(value);
    return local;
}

// 1 when directory is written the DOS way ("c:..." or "\\\\...").
int extractIsDosTarget(const char *directory) {
    if (directory == nullptr) return 0;
    if (((directory[0] >= 'A' && directory[0] <= 'Z') || (directory[0] >= 'a' && directory[0] <= 'z')) &&
        directory[1] == ':')
        return 1;
    return directory[0] == '\\' && directory[1] == '\\';
}

// remoteDir joined with a path below the target, as the user sees it.
std::string extractClientPath(const char *below) {
    std::string path = extractState.remoteDir;
    if (path.empty() || path.back() != '/') path += "/";
    return path + (below ? below : "");
}

// 1 when node is a name the host database knows.  Only the characters of
// host names are accepted, and no leading '-', so that the node can never be
// read as an option of the mount program.
static int nodeIsKnown(const char *node) {
    size_t n = strlen(node);
    if (n == 0 || n >= EXTRACT_NODE_SIZE || node[0] == '-' || node[0] == '.') return 0;
    for (const char *p = node; *p; p++) {
        char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_'))
            return 0;
    }
    struct addrinfo hints = {}, *found = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(node, nullptr, &hints, &found) != 0) return 0;
    freeaddrinfo(found);
    return 1;
}

// Prepares the target of an extraction (see extract.h).  Returns 0 or the
// number of the message loaded (948, 401, 402, 595), or 1 or 111 after an
// operator message.
int extractInit(const char *node, char *directory, mode_t fileMode, mode_t dirMode, const char *userId,
                const char *groupId, int dosTarget, char *msg, int local) {
    (void)userId;  // the writing child takes the acting user's own account
    (void)groupId;
    if (node == nullptr) node = "";
    extractCloseRoot();
    extractState = ExtractState{};
    extractState.fmaskExtract = fileMode;
    extractState.dMode = (dirMode & 0777) ? (dirMode & 0777) : 0750;
    extractState.fMode = 0440;
    const int nodeTooLong = copyInto(extractState.host, sizeof extractState.host, node);
    if (!local && (nodeTooLong || !nodeIsKnown(node))) return msgLoad(msg, 948, node);
    if (directory == nullptr || directory[0] == '\0' || strnlen(directory, EXTRACT_PATH_SIZE) >= EXTRACT_PATH_SIZE) {
        const char *shown = directory ? directory : "";
        if (local) return msgLoad(msg, 402, shown);
        return msgLoad(msg, 401, shown, node);
    }
    int rc = extractRemoteInit(node, directory, dosTarget, msg, local);
    if (rc != 0) return rc;
    extractState.mountActive = 1;
    return 0;
}

// Mounts (remote) or takes the directory as it is (local), then records the
// four paths and hands the server-side directory back in directory.
// Returns 0 or extractMountDir's result.
int extractRemoteInit(const char *node, char *directory, int dosTarget, char *msg, int local) {
    if (!local) {
        int rc = extractMountDir(node, directory, dosTarget, msg);
        if (rc != 0) return rc;
    } else {
        copyInto(extractState.stub, sizeof extractState.stub, directory);
    }
    copyInto(extractState.remoteDir, sizeof extractState.remoteDir, directory);
    copyInto(directory, EXTRACT_PATH_SIZE, extractState.stub);
    copyInto(extractState.root, sizeof extractState.root, extractState.stub);
    return 0;
}

// Opens the state's root once (see extractint.h).
int extractOpenRoot(const char *path) {
    int fd = open(path, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        close(fd);
        errno = ENOTDIR;
        return -1;
    }
    return fd;
}

// Closes the state's opened root.
void extractCloseRoot() {
    extractForgetDirs();
    if (extractState.rootFd >= 0) close(extractState.rootFd);
    extractState.rootFd = -1;
}

// Marks every descriptor above standard error close-on-exec, so that no
// program run from here on inherits one the process did not hand it itself.
void extractInheritNothing() {
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    // Kernels without the flag: one descriptor at a time.
    long top = sysconf(_SC_OPEN_MAX);
    if (top < 0 || top > 65536) top = 65536;
    for (int fd = 3; fd < top; fd++) {
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// 1 when st is a directory that no account but root and the worker's own can
// change: owned by one of them, and writable by no one else unless sticky (a
// sticky directory lets nobody else rename or remove the entries it does not
// own, and every entry below is checked for its owner in turn).
static int dirIsSteady(const struct stat &st) {
    if (!S_ISDIR(st.st_mode)) return 0;
    if (st.st_uid != 0 && st.st_uid != geteuid()) return 0;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// 1 when every directory of path's canonical form, from "/" down, is steady
// (dirIsSteady); each component is opened without following a link.
static int pathIsSteady(const char *path) {
    char real[PATH_MAX];
    if (realpath(path, real) == nullptr) return 0;
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !dirIsSteady(st)) {
        if (fd >= 0) close(fd);
        return 0;
    }
    for (char *part = strtok(real, "/"); part; part = strtok(nullptr, "/")) {
        int next = openat(fd, part, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = next;
        if (fd < 0 || fstat(fd, &st) != 0 || !dirIsSteady(st)) {
            if (fd >= 0) close(fd);
            return 0;
        }
    }
    close(fd);
    return 1;
}

// Removes the mount point and its private directory (415 to the operator
// when that fails) and clears both paths.
static void removeMountPoint() {
    if (extractState.stub[0] && rmdir(extractState.stub) != 0 && errno != ENOENT) {
        error(msgGet(415, extractState.stub));
        return;
    }
    extractState.stub[0] = '\0';
    if (extractState.parent[0] && rmdir(extractState.parent) != 0 && errno != ENOENT)
        error(msgGet(415, extractState.parent));
    extractState.parent[0] = '\0';
}

// Makes the mount point in a private directory of the worker and mounts
// node:directory on it (see the notes at the top).  Returns 0, 595, 401 or
// 111.
int extractMountDir(const char *node, const char *directory, int dosTarget, char *msg) {
    // The directory in which the private directory is made, and its template.
    std::string base, tmpl;
    char *mountName = env("TAVO_EXTRACT_MOUNT_NAME");
    const bool configured = mountName != nullptr;
    if (mountName) {
        if (!dirExists(mountName) || access(mountName, X_OK) != 0) {
            error(msgGet(1138, mountName));
            free(mountName);
            return 111;
        }
        base = mountName;
        tmpl = base + "/XXXXXX";  // the configured directory's names are six characters
        free(mountName);
    } else {
        char *tmp = env("TMPDIR");
        base = tmp ? tmp : P_tmpdir;
        free(tmp);
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        tmpl = base + "/tavom" + std::to_string(static_cast<long>(tempOwner())) + ".XXXXXX";
    }
    if (tmpl.size() + 4 >= EXTRACT_PATH_SIZE) return msgLoad(msg, 595, tmpl.c_str(), directory, node);

    // The writing child will need an identity; refuse before anything is made.
    ExtractIdentity identity;
    if (extractIdentityChoose(gEffectiveUserLogin, &identity) != 0)
        return msgLoad(msg, 595, tmpl.c_str(), directory, node);

    if (!pathIsSteady(base.c_str())) return msgLoad(msg, 595, tmpl.c_str(), directory, node);
    char parent[EXTRACT_PATH_SIZE];
    copyInto(parent, sizeof parent, tmpl.c_str());
    // In the system's temporary directory the name carries the worker's
    // pid (tempMake), so that a killed worker's goes when its slot reaps it.
    bool made = configured ? mkdtemp(parent) != nullptr
                           : tempMake(parent, sizeof parent, base.c_str(), "tavom", TEMP_DIR) == 0;
    if (!made) {
        error(msgGet(110, errnoText(errno), "mkdir"));
        return msgLoad(msg, 595, tmpl.c_str(), directory, node);
    }
    copyInto(extractState.parent, sizeof extractState.parent, parent);
    const std::string stub = std::string(parent) + "/mnt";
    if (mkdir(stub.c_str(), 0700) != 0) {
        error(msgGet(110, errnoText(errno), "mkdir"));
        removeMountPoint();
        return msgLoad(msg, 595, stub.c_str(), directory, node);
    }
    copyInto(extractState.stub, sizeof extractState.stub, stub.c_str());

    if (mountStub(node, directory, dosTarget) != 0) {
        removeMountPoint();
        return msgLoad(msg, 401, directory, node);
    }
    return 0;
}

// Runs one program of the target (see extractint.h).
int extractRunProgram(const char *program, const char *const argv[]) {
    pid_t pid = osEnv.fork();
    if (pid < 0) return error(msgGet(110, errnoText(errno), "fork")), -1;
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            if (devnull > 2) close(devnull);
        }
        extractInheritNothing();
        execv(program, const_cast<char *const *>(argv));
        _exit(127);
    }
    gc_pid = pid;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    gc_pid = 0;
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

// The program named by setting, or fallback; NULL after an operator message
// when the setting is no absolute path.  The result is a new copy.
static char *programPath(const char *setting, const char *fallback) {
    char *value = env(setting);
    if (value == nullptr) return strsave(fallback);
    if (value[0] != '/') {
        error(msgGet(426, errnoText(EINVAL), "execv", value));
        free(value);
        return nullptr;
    }
    return value;
}

// "<mount> -t nfs -o <options> node:directory <stub>".  Returns 0 when
// mounted, else the program's status (1 when it could not run).
int mountStub(const char *node, const char *directory, int smallBlocks) {
    char *program = programPath("TAVO_MOUNT_PROGRAM", EXTRACT_MOUNT_DEFAULT);
    if (program == nullptr) return 1;
    std::string options = EXTRACT_MOUNT_OPTIONS;
    if (smallBlocks) options += EXTRACT_SMALL_BLOCKS;
    std::string source = std::string(node) + ":" + directory;
    const char *const argv[] = {program, "-t", "nfs", "-o", options.c_str(), source.c_str(), extractState.stub,
                                nullptr};
    int rc = extractRunProgram(program, argv);
    free(program);
    return rc == -1 ? 1 : rc;
}

// "<umount> <stub>", and when that fails (a process still holds the mount)
// "<umount> -l <stub>", which detaches it at once and frees it when the last
// holder lets go; success clears mountActive.  Returns 0 or non-zero.
int umountStub() {
    char *program = programPath("TAVO_UMOUNT_PROGRAM", EXTRACT_UMOUNT_DEFAULT);
    if (program == nullptr) return 1;
    const char *const argv[] = {program, extractState.stub, nullptr};
    int rc = extractRunProgram(program, argv);
    if (rc != 0) {
        const char *const lazy[] = {program, "-l", extractState.stub, nullptr};
        rc = extractRunProgram(program, lazy);
    }
    free(program);
    if (rc == 0) extractState.mountActive = 0;
    return rc == -1 ? 1 : rc;
}

// The end of every extraction after a successful extractInit: unmount and
// remove a remote mount point and its private directory (596 and 415 to the
// operator on failure), or only clear mountActive for a local one; then the
// opened root is closed and the scratch directory goes.
void extractEnd(int local) {
    extractCloseRoot();
    if (local) {
        extractState.mountActive = 0;
    } else if (extractState.parent[0]) {  // only a mount point made here is ever removed
        if (extractState.mountActive && extractState.stub[0] && umountStub() != 0)
            error(msgGet(596, extractState.stub));
        if (!extractState.mountActive) removeMountPoint();
    }
    extractScratchRemove();
}
