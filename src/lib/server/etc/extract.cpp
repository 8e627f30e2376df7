// extract.cpp - the target of an extraction: the extraction state, the node
// check, the mount point made under the acting user's identity, the mount and
// unmount commands and the clean-up at the end.
//
// Runs in the worker, before and after the writing child (extractchild.cpp).
// It blocks while the mount-point child, the mount command and the unmount
// command run; each is a child recorded in gc_pid so that the signal handlers
// kill it first.  A hard NFS mount of an unreachable node blocks until it is
// killed.  User messages go to msg, operator messages to error().
//
// The mount and unmount programs run with fork and exec and an argument
// vector in the Linux syntax, from the paths in TAVO_MOUNT_PROGRAM and
// TAVO_UMOUNT_PROGRAM (default /bin/mount and /bin/umount); no shell sees the
// node, the directory or the mount point.  A mount point is only ever removed
// with rmdir, so nothing below a mount that is still active can be lost.
#include <netdb.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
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
    memset(&extractState, 0, sizeof extractState);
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

// Reads fd to its end into out, at most limit bytes kept.
static void readAll(int fd, std::string *out, size_t limit) {
    char block[1024];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size_t room = limit > out->size() ? limit - out->size() : 0;
        out->append(block, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
    }
}

// Appends text to msg within the message buffer's limit.
static void appendMsg(char *msg, const std::string &text) {
    size_t used = strnlen(msg, MSG_BUFF_SIZE);
    size_t room = MSG_BUFF_SIZE - 1 - used;
    size_t n = text.size() < room ? text.size() : room;
    memcpy(msg + used, text.data(), n);
    msg[used + n] = '\0';
}

// Writes the whole of text to fd; 0, or 1 when a write failed.
static int writeAll(int fd, const char *text, size_t length) {
    while (length > 0) {
        ssize_t n = osEnv.write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        text += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

// Makes the mount point in a short child under the acting user's identity
// (it sends the made name, or message 595, through a pipe) and mounts
// node:directory on it.  Returns 0, 595, 401, 111 or 1.
int extractMountDir(const char *node, const char *directory, int dosTarget, char *msg) {
    // The directory in which the mount point is made, and its template.
    std::string tmpl;
    char *mountName = env("TAVO_EXTRACT_MOUNT_NAME");
    if (mountName) {
        if (!dirExists(mountName) || access(mountName, X_OK) != 0) {
            error(msgGet(1138, mountName));
            free(mountName);
            return 111;
        }
        tmpl = std::string(mountName) + "/XXXXXX";
        free(mountName);
    } else {
        char *tmp = env("TMPDIR");
        tmpl = std::string(tmp ? tmp : P_tmpdir) + "/tavomXXXXXX";
        free(tmp);
    }
    if (tmpl.size() >= EXTRACT_PATH_SIZE) return msgLoad(msg, 595, tmpl.c_str(), directory, node);

    ExtractIdentity identity;
    if (extractIdentityChoose(gEffectiveUserLogin, &identity) != 0)
        return msgLoad(msg, 595, tmpl.c_str(), directory, node);

    int fds[2];
    pid_t pid = forkWithPipe(fds, 0);
    if (pid < 0) return 1;
    if (pid == 0) {
        // The mount point belongs to the account that writes the files.
        close(fds[0]);
        char path[EXTRACT_PATH_SIZE];
        copyInto(path, sizeof path, tmpl.c_str());
        if (extractIdentityTake(&identity) != 0 || mkdtemp(path) == nullptr) {
            char own[MSG_BUFF_SIZE] = "";
            msgLoad(own, 595, tmpl.c_str(), directory, node);
            writeAll(fds[1], own, strlen(own));
            _exit(1);
        }
        _exit(writeAll(fds[1], path, strlen(path)) == 0 ? 0 : 1);
    }
    gc_pid = pid;
    close(fds[1]);
    std::string said;
    readAll(fds[0], &said, MSG_BUFF_SIZE);
    close(fds[0]);
    int status = mywait(pid);
    gc_pid = 0;

    // A made name has the template's length and directory.
    const size_t dirLength = tmpl.size() - 6;
    bool made = status == 0 && said.size() == tmpl.size() && said.compare(0, dirLength, tmpl, 0, dirLength) == 0 &&
                said.find('/', dirLength) == std::string::npos;
    if (!made) {
        if (status == 0) said.clear();
        appendMsg(msg, said);
        if (said.empty()) msgLoad(msg, 595, tmpl.c_str(), directory, node);
        return 595;
    }
    copyInto(extractState.stub, sizeof extractState.stub, said.c_str());

    if (mountStub(node, directory, dosTarget) != 0) {
        if (rmdir(extractState.stub) != 0) error(msgGet(415, extractState.stub));
        extractState.stub[0] = '\0';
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

// "<umount> <stub>"; success clears mountActive.  Returns 0 or non-zero.
int umountStub() {
    char *program = programPath("TAVO_UMOUNT_PROGRAM", EXTRACT_UMOUNT_DEFAULT);
    if (program == nullptr) return 1;
    const char *const argv[] = {program, extractState.stub, nullptr};
    int rc = extractRunProgram(program, argv);
    free(program);
    if (rc == 0) extractState.mountActive = 0;
    return rc == -1 ? 1 : rc;
}

// The end of every extraction after a successful extractInit: unmount and
// remove a remote mount point (596 and 415 to the operator on failure), or
// only clear mountActive for a local one; then the scratch directory goes.
void extractEnd(int local) {
    if (local) {
        extractState.mountActive = 0;
    } else if (extractState.stub[0] && dirExists(extractState.stub)) {
        if (extractState.mountActive && umountStub() != 0) error(msgGet(596, extractState.stub));
        if (!extractState.mountActive) {
            if (rmdir(extractState.stub) == 0)
                extractState.stub[0] = '\0';
            else
                error(msgGet(415, extractState.stub));
        }
    }
    extractScratchRemove();
}
