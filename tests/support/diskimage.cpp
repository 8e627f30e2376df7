// diskimage.cpp - ext4 disk images on loop devices and their power-cut
// snapshots (see diskimage.h).  Test code only: runs as root in the sandbox's
// mount namespace, attaches loop devices through /dev/loop-control and runs
// mkfs.ext4 and cp with fork and exec.
#include "diskimage.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sandbox.h"

const char *const kDiskImageMountOptions = "commit=600,noauto_da_alloc";

namespace {

constexpr int kLoopMajor = 7;        // the block major of loop devices
constexpr size_t kBlock = 4096;      // the unit a snapshot leaves as a hole
constexpr size_t kChunk = 1 << 20;   // what a snapshot reads at once

constexpr size_t kCanarySize = 64 * 1024;  // the bytes of a canary (all 'c')

std::atomic<int> imageCount{0};      // names the backing files of this process

// Runs the program at the first of paths that exists with args, its output
// thrown away.  Returns 0 when it exits 0, else EIO (ENOENT: no program).
int runProgram(const std::vector<const char *> &paths, const std::vector<std::string> &args) {
    const char *prog = nullptr;
    for (const char *p : paths) {
        if (access(p, X_OK) == 0) {
            prog = p;
            break;
        }
    }
    if (!prog) return ENOENT;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(prog));
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return errno;
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execv(prog, argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return errno;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : EIO;
}

// Makes the directory path when missing; *made tells whether it did.
// Returns 0 or an errno number.
int makeMountPoint(const std::string &path, bool *made) {
    *made = false;
    if (mkdir(path.c_str(), 0755) == 0) {
        *made = true;
        return 0;
    }
    struct stat st;
    if (errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return errno ? errno : ENOTDIR;
}

// The device node of loop device n in the sandbox's /dev, made there when
// the device is newer than the sandbox (its /dev holds the nodes that were
// there when it was entered).  Returns 0 or an errno number.
int loopNode(int n, std::string *path) {
    *path = "/dev/loop" + std::to_string(n);
    if (access(path->c_str(), F_OK) == 0) return 0;
    unsigned maj = kLoopMajor, min = static_cast<unsigned>(n);
    std::ifstream sys("/sys/devices/virtual/block/loop" + std::to_string(n) + "/dev");
    char colon = 0;
    unsigned a = 0, b = 0;
    if (sys >> a >> colon >> b && colon == ':') maj = a, min = b;
    if (mknod(path->c_str(), S_IFBLK | 0600, makedev(maj, min)) != 0 && errno != EEXIST) return errno;
    return 0;
}

// Attaches file to a free loop device with buffered I/O, set to detach
// itself at its last close once unmounted.  Returns 0 with the device's path
// and an open descriptor of it (close it once mounted), or an errno number.
int loopAttach(const std::string &file, std::string *dev, int *devFd) {
    int fileFd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fileFd < 0) return errno;
    int ctl = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (ctl < 0) {
        int err = errno;
        close(fileFd);
        return err;
    }
    int err = EBUSY;
    // Another test may take the device between the question and the
    // attach: ask again.
    for (int tries = 0; tries < 100 && err == EBUSY; tries++) {
        int n = ioctl(ctl, LOOP_CTL_GET_FREE);
        if (n < 0) {
            err = errno;
            break;
        }
        std::string path;
        if ((err = loopNode(n, &path)) != 0) break;
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            err = errno;
            break;
        }
        struct loop_config config;
        memset(&config, 0, sizeof config);
        config.fd = static_cast<unsigned>(fileFd);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;  // never LO_FLAGS_DIRECT_IO
        snprintf(reinterpret_cast<char *>(config.info.lo_file_name), LO_NAME_SIZE, "%s", file.c_str());
        if (ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
            *dev = path;
            *devFd = fd;
            err = 0;
            break;
        }
        err = errno;
        close(fd);
    }
    close(ctl);
    close(fileFd);
    return err;
}

// Attaches backing and mounts its ext4 at mountPoint (made if missing),
// filling img.  Returns 0 or an errno number; on failure nothing stays
// attached and a mount point made here is removed.
int attachAndMount(DiskImage &img, const std::string &backing, const std::string &mountPoint) {
    int devFd = -1;
    std::string dev;
    int err = loopAttach(backing, &dev, &devFd);
    if (err != 0) return err;
    bool made = false;
    if ((err = makeMountPoint(mountPoint, &made)) == 0 &&
        mount(dev.c_str(), mountPoint.c_str(), "ext4", 0, kDiskImageMountOptions) != 0) {
        err = errno;
        if (made) rmdir(mountPoint.c_str());
    }
    close(devFd);  // the mount holds the device now; without one it detaches
    if (err != 0) return err;
    img.backing = backing;
    img.loopDev = dev;
    img.mountPoint = mountPoint;
    img.madeMountPoint = made;
    return 0;
}

// A new backing file's name in the sandbox's scratch directory.
std::string backingName() {
    return sandboxDir() + "/diskimage." + std::to_string(getpid()) + "." + std::to_string(imageCount++);
}

}  // namespace

int diskImageMake(DiskImage &img, const std::string &mountPoint, int megabytes) {
    std::string why;
    if (sandboxEnter(&why) != 0) return EPERM;
    if (megabytes < 8) return EINVAL;
    std::string backing = backingName();
    int fd = open(backing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int err = ftruncate(fd, static_cast<off_t>(megabytes) << 20) == 0 ? 0 : errno;
    close(fd);
    // The inode tables and the journal written out at once, so no
    // background initialisation writes while a test snapshots.
    if (err == 0)
        err = runProgram({"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"},
                         {"-q", "-F", "-b", "4096", "-E", "lazy_itable_init=0,lazy_journal_init=0", backing});
    if (err == 0) err = attachAndMount(img, backing, mountPoint);
    if (err != 0) unlink(backing.c_str());
    return err;
}

int diskImageSnapshot(const DiskImage &img, const std::string &copyPath) {
    int in = open(img.backing.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat from, to;
    if (fstat(in, &from) == 0 && stat(copyPath.c_str(), &to) == 0 && from.st_dev == to.st_dev &&
        from.st_ino == to.st_ino) {
        close(in);
        return EINVAL;  // the image's own backing file
    }
    int out = open(copyPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        int err = errno;
        close(in);
        return err;
    }
    int err = 0;
    struct stat st;
    if (fstat(in, &st) != 0 || ftruncate(out, st.st_size) != 0) err = errno;
    std::vector<char> buf(kChunk);
    static const char zeros[kBlock] = {};
    for (off_t at = 0; err == 0 && at < st.st_size;) {
        ssize_t n = pread(in, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        for (ssize_t b = 0; b < n && err == 0; b += static_cast<ssize_t>(kBlock)) {
            size_t len = std::min(kBlock, static_cast<size_t>(n - b));
            if (memcmp(buf.data() + b, zeros, len) == 0) continue;
            if (pwrite(out, buf.data() + b, len, at + b) != static_cast<ssize_t>(len)) err = errno ? errno : EIO;
        }
        at += n;
    }
    close(in);
    close(out);
    if (err != 0) unlink(copyPath.c_str());
    return err;
}

int diskImageMountCopy(const std::string &copyPath, const std::string &mountPoint, DiskImage &out) {
    std::string why;
    if (sandboxEnter(&why) != 0) return EPERM;
    return attachAndMount(out, copyPath, mountPoint);
}

int diskImageOver(DiskImage &img, const std::string &dir, int megabytes) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    std::string staging = sandboxDir() + "/diskimage.over." + std::to_string(getpid()) + "." +
                          std::to_string(imageCount++);
    int err = diskImageMake(img, staging, megabytes);
    if (err != 0) return err;
    std::string lost = staging + "/lost+found";
    rmdir(lost.c_str());
    err = runProgram({"/usr/bin/cp", "/bin/cp"}, {"-a", dir + "/.", staging + "/"});
    if (err == 0 &&
        (chown(staging.c_str(), st.st_uid, st.st_gid) != 0 || chmod(staging.c_str(), st.st_mode & 07777) != 0))
        err = errno;
    if (err == 0 && mount(staging.c_str(), dir.c_str(), nullptr, MS_MOVE, nullptr) != 0) err = errno;
    if (err != 0) {
        diskImageRemove(img);
        return err;
    }
    rmdir(staging.c_str());
    img.mountPoint = dir;
    img.madeMountPoint = false;
    return 0;
}

int diskImageCanaryWrite(const std::string &path) {
    const std::string text(kCanarySize, 'c');
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int err = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : errno ? errno : EIO;
    close(fd);
    return err;
}

bool diskImageCanaryHeld(const std::string &path) {
    std::string got;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    unlink(path.c_str());
    // Any of its bytes on the disk is writeback at work.
    return got.find('c') != std::string::npos;
}

void diskImageRemove(DiskImage &img) {
    if (!img.mountPoint.empty()) {
        // A process that still has a file open there keeps the device
        // busy: detach the mount all the same, the device goes with its
        // last user.
        if (umount2(img.mountPoint.c_str(), 0) != 0) umount2(img.mountPoint.c_str(), MNT_DETACH);
        if (img.madeMountPoint) rmdir(img.mountPoint.c_str());
    }
    if (!img.backing.empty()) unlink(img.backing.c_str());
    img = DiskImage();
}
