// medium.cpp - an archive read as tavorestore reads it (see medium.h): the
// listing and the checks of its entries, the scan of its list file by whole
// names, the copy of a medium that stops at cpio's trailer, and the sync of
// what an archive wrote.
//
// The copy reads the medium itself, in the three header forms that cpio
// writes (the old binary one in either byte order, the portable ASCII one,
// the new ASCII one with or without checksum), so that it knows where the
// archive ends: a device that is no archive (a stream of random bytes) is
// refused at its first bytes, and a raw disk is never copied whole.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <dirent.h>

#include "adminsig.h"
#include "medium.h"
#include "msg.h"
#include "runner.h"
#include "vc.h"

std::string plainEntryName(const std::string &name) {
    size_t at = 0;
    while (name.compare(at, 2, "./") == 0) at += 2;
    return name.substr(at);
}

int intentEntry(const std::string &name) {
    std::vector<std::string> parts;
    for (size_t at = 0; at <= name.size();) {
        size_t slash = name.find('/', at);
        std::string part = name.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return parts.size() >= 2 && parts[0] == "vc" && parts[1] == ".intent";
}

// The lines of file path (empty when it cannot be read).
static std::vector<std::string> fileLines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string privateTempFile(const std::string &stem) {
    std::vector<char> path(stem.begin(), stem.end());
    for (char c : std::string("XXXXXX")) path.push_back(c);
    path.push_back('\0');
    int fd = mkstemp(path.data());
    if (fd < 0) return "";
    close(fd);
    return path.data();
}

// The link count of a line of cpio -itv (its second word), -1 when there is
// none.
static long linkCount(const std::string &line) {
    size_t mode = line.find_first_of(" \t");
    if (mode == std::string::npos) return -1;
    size_t at = line.find_first_not_of(" \t", mode);
    if (at == std::string::npos || line[at] < '0' || line[at] > '9') return -1;
    return strtol(line.c_str() + at, nullptr, 10);
}

int listMedium(const std::string &path, const std::string &stem, std::vector<MediumEntry> *entries,
               std::string *entry) {
    entries->clear();
    entry->clear();
    std::string names = privateTempFile(stem), kinds = privateTempFile(stem);
    std::string from = shellWord(path.c_str());
    int rc = names.empty() || kinds.empty()
                 ? -1
                 : runShell("cpio -it --quiet <" + from + " >" + shellWord(names.c_str()) + " && cpio -itv --quiet <" +
                            from + " >" + shellWord(kinds.c_str()));
    std::vector<std::string> nameLines = fileLines(names), kindLines = fileLines(kinds);
    for (const std::string &p : {names, kinds})
        if (!p.empty()) unlink(p.c_str());
    if (rc != 0 || nameLines.size() != kindLines.size()) return 1415;
    for (size_t i = 0; i < nameLines.size(); i++) {
        MediumEntry e = {nameLines[i], kindLines[i].empty() ? '?' : kindLines[i][0], linkCount(kindLines[i])};
        *entry = e.name;
        if (!safeEntryName(e.name) || (e.kind != '-' && e.kind != 'd')) return 1724;
        if (intentEntry(e.name)) return 1786;
        if (e.kind == '-' && e.links != 1) return 1870;
        entries->push_back(e);
    }
    entry->clear();
    return 0;
}

// The directory part of plain entry name ("" at the top).
static std::string dirOf(const std::string &name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash);
}

// The last path component of name.
static std::string lastOf(const std::string &name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

int findListEntry(const std::vector<std::string> &lines, const char *name, std::string *entry) {
    static constexpr const char *LIST = "TAVOarchive.CPIOlist", *INFO = "TAVOarchive.info";
    if (strcmp(name, LIST) == 0) {
        for (const std::string &l : lines) {
            if (plainEntryName(l) == LIST) return *entry = l, 0;
        }
        return 1;
    }
    // The information file is the last entry but the list's own.
    const std::string *info = nullptr;
    for (const std::string &l : lines) {
        if (lastOf(plainEntryName(l)) == INFO) info = &l;
    }
    if (info == nullptr) return 1;
    if (strcmp(name, INFO) == 0) return *entry = *info, 0;
    std::string dir = dirOf(plainEntryName(*info));
    std::string wanted = dir.empty() ? name : dir + "/" + name;
    for (const std::string &l : lines) {
        if (plainEntryName(l) == wanted) return *entry = l, 0;
    }
    return 1;
}

long long mediumRoom(const char *dir) {
    struct statvfs vfs;
    if (statvfs(dir, &vfs) != 0) return 0;
    return static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize) / 2;
}

namespace {

// A buffered, counted copy from the medium to its copy.
struct Copier {
    int in, out;
    long long limit, copied = 0;
    std::vector<char> buf = std::vector<char>(65536);
    size_t at = 0, have = 0;
    std::string *why;
    int stopOnSignal = 0;  // a noted termination signal ends the read

    // Takes n bytes from the medium into dst (NULL: only copied).  Returns
    // 0, or 1 with *why set.
    int take(size_t n, char *dst) {
        while (n > 0) {
            if (at == have) {
                if (stopOnSignal && adminHaltSignal != 0) return *why = msgGet(1871), 1;
                ssize_t got = read(in, buf.data(), buf.size());
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) return *why = strerror(errno), 1;
                if (got == 0) return *why = msgGet(1871), 1;
                at = 0;
                have = static_cast<size_t>(got);
            }
            size_t k = std::min(n, have - at);
            if (copied + static_cast<long long>(k) > limit) return *why = msgGet(1872, limit), 1;
            for (size_t done = 0; out >= 0 && done < k;) {
                ssize_t w = write(out, buf.data() + at + done, k - done);
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) return *why = strerror(errno), 1;
                done += static_cast<size_t>(w);
            }
            if (dst != nullptr) memcpy(dst, buf.data() + at, k), dst += k;
            at += k;
            copied += static_cast<long long>(k);
            n -= k;
        }
        return 0;
    }
};

// The number written in text of n digits of base; -1 when a character is
// no digit of it.
long long number(const char *text, size_t n, int base) {
    long long v = 0;
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        if (d >= base) return -1;
        v = v * base + d;
    }
    return v;
}

constexpr long long NAME_MAX_BYTES = 65536;  // no archive name is longer

}  // namespace

namespace {

// One header of a cpio archive as read by readHeader.
struct Header {
    long long fileSize = -1, dataPad = 0;
    unsigned mode = 0;  // the entry's mode bits (S_IFMT and permissions)
    long links = -1;    // its link count
    std::string name;   // without its terminating NUL
    bool trailer = false;
};

// Reads the next header of the archive through c into *h, its name and
// the name's padding included.  Returns 0, or 1 with *c.why set.
int readHeader(Copier &c, Header *h) {
    unsigned char head[110];
    long long nameSize = -1, namePad = 0;
    *h = Header();
    if (c.take(2, reinterpret_cast<char *>(head)) != 0) return 1;
    if ((head[0] == 0xc7 && head[1] == 0x71) || (head[0] == 0x71 && head[1] == 0xc7)) {
        // The old binary header: 13 words of 16 bits in the writer's order.
        if (c.take(24, reinterpret_cast<char *>(head) + 2) != 0) return 1;
        bool little = head[0] == 0xc7;
        auto word = [&](int i) {
            return little ? head[2 * i] | head[2 * i + 1] << 8 : head[2 * i] << 8 | head[2 * i + 1];
        };
        h->mode = static_cast<unsigned>(word(3));
        h->links = word(6);
        nameSize = word(10);
        h->fileSize = static_cast<long long>(word(11)) << 16 | word(12);
        namePad = nameSize & 1;
        h->dataPad = h->fileSize & 1;
    } else {
        if (c.take(4, reinterpret_cast<char *>(head) + 2) != 0) return 1;
        if (memcmp(head, "070707", 6) == 0) {
            if (c.take(70, reinterpret_cast<char *>(head) + 6) != 0) return 1;
            h->mode = static_cast<unsigned>(number(reinterpret_cast<char *>(head) + 18, 6, 8));
            h->links = static_cast<long>(number(reinterpret_cast<char *>(head) + 36, 6, 8));
            nameSize = number(reinterpret_cast<char *>(head) + 59, 6, 8);
            h->fileSize = number(reinterpret_cast<char *>(head) + 65, 11, 8);
        } else if (memcmp(head, "070701", 6) == 0 || memcmp(head, "070702", 6) == 0) {
            if (c.take(104, reinterpret_cast<char *>(head) + 6) != 0) return 1;
            h->mode = static_cast<unsigned>(number(reinterpret_cast<char *>(head) + 14, 8, 16));
            h->links = static_cast<long>(number(reinterpret_cast<char *>(head) + 38, 8, 16));
            h->fileSize = number(reinterpret_cast<char *>(head) + 54, 8, 16);
            nameSize = number(reinterpret_cast<char *>(head) + 94, 8, 16);
            namePad = (4 - (110 + nameSize) % 4) % 4;
            h->dataPad = (4 - h->fileSize % 4) % 4;
        }
    }
    if (nameSize <= 0 || nameSize > NAME_MAX_BYTES || h->fileSize < 0) return *c.why = msgGet(1871), 1;
    std::vector<char> name(static_cast<size_t>(nameSize));
    if (c.take(name.size(), name.data()) != 0 || c.take(static_cast<size_t>(namePad), nullptr) != 0) return 1;
    h->name.assign(name.data(), strnlen(name.data(), name.size()));
    h->trailer = nameSize == 11 && strncmp(name.data(), "TRAILER!!!", name.size()) == 0;
    return 0;
}

// Passes over n bytes of the archive through c.  Returns 0 or 1.
int skip(Copier &c, long long n) {
    for (; n > 0;) {
        size_t k = static_cast<size_t>(std::min<long long>(n, 1 << 20));
        if (c.take(k, nullptr) != 0) return 1;
        n -= static_cast<long long>(k);
    }
    return 0;
}

}  // namespace

int copyMediumToTrailer(const char *device, const char *copy, long long limit, std::string *why) {
    int in = open(device, O_RDONLY | O_NOCTTY);
    if (in < 0) return *why = strerror(errno), 1;
    int out = open(copy, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
        *why = strerror(errno);
        close(in);
        return 1;
    }
    Copier c{in, out, limit, 0, std::vector<char>(65536), 0, 0, why};
    int rc = 0;
    for (Header h; (rc = readHeader(c, &h)) == 0 && !h.trailer;) {
        if ((rc = skip(c, h.fileSize + h.dataPad)) != 0) break;
    }
    close(in);
    if (close(out) != 0 && rc == 0) *why = strerror(errno), rc = 1;
    return rc;
}

// Compares the data of one plain-file entry (size bytes, read through c)
// with the file at path.  Returns 0 when they are the same bytes, 1 when
// they differ or the file cannot be read, 2 when the archive cannot be read.
static int sameData(Copier &c, long long size, const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    std::vector<char> mine(65536), theirs(65536);
    int differ = fd < 0;
    for (long long left = size; left > 0;) {
        size_t k = static_cast<size_t>(std::min<long long>(left, static_cast<long long>(mine.size())));
        if (c.take(k, theirs.data()) != 0) {
            if (fd >= 0) close(fd);
            return 2;
        }
        left -= static_cast<long long>(k);
        for (size_t got = 0; !differ && got < k;) {
            ssize_t n = read(fd, mine.data() + got, k - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) differ = 1;
            else got += static_cast<size_t>(n);
        }
        if (!differ && memcmp(mine.data(), theirs.data(), k) != 0) differ = 1;
    }
    char extra;
    if (!differ && read(fd, &extra, 1) != 0) differ = 1;  // the file is longer than its entry
    if (fd >= 0) close(fd);
    return differ;
}

// One pass over the cpio archive read through c up to its trailer: every
// plain file compared with the file of its name below root and, when
// entries is given, every entry checked as the restore checks it and
// noted there.  Returns 0; 1 with *c.why set when the archive cannot be
// read; 1769 with the entry in *entry when a file differs; 1724, 1786 or
// 1870 with the entry (listMedium's refusals).
static int walkArchive(Copier &c, const std::string &root, std::vector<MediumEntry> *entries, std::string *entry) {
    entry->clear();
    for (Header h; readHeader(c, &h) == 0;) {
        if (h.trailer) return 0;
        char kind = S_ISREG(h.mode) ? '-' : S_ISDIR(h.mode) ? 'd' : '?';
        if (entries != nullptr) {
            *entry = h.name;
            if (!safeEntryName(h.name) || kind == '?') return 1724;
            if (intentEntry(h.name)) return 1786;
            if (kind == '-' && h.links != 1) return 1870;
            entries->push_back({h.name, kind, h.links});
            entry->clear();
        }
        if (kind == '-') {
            int same = sameData(c, h.fileSize, root + "/" + plainEntryName(h.name));
            if (same == 1) return *entry = h.name, 1769;
            if (same != 0 || skip(c, h.dataPad) != 0) return 1;
        } else if (skip(c, h.fileSize + h.dataPad) != 0) {
            return 1;
        }
    }
    return 1;
}

int compareMediumWithTree(const char *copy, const std::string &root, std::string *entry, std::string *why) {
    entry->clear();
    int in = open(copy, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return *why = strerror(errno), 1;
    Copier c{in, -1, std::numeric_limits<long long>::max(), 0, std::vector<char>(65536), 0, 0, why};
    int rc = walkArchive(c, root, nullptr, entry);
    close(in);
    return rc == 0 ? 0 : 1;
}

int readBackMedium(const char *device, const std::string &root, std::vector<MediumEntry> *entries,
                   std::string *entry, std::string *why) {
    entries->clear();
    entry->clear();
    int in = open(device, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return *why = strerror(errno), 1;
    // What cpio wrote goes to the medium first; then what the kernel keeps
    // of it is dropped, so that the reads below come from the medium.  A
    // device that keeps no buffers of its own (a tape) refuses the sync.
    struct stat st;
    if (fstat(in, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        if (fsync(in) != 0 && errno != EINVAL && errno != EROFS) {
            *why = strerror(errno);
            close(in);
            return 1;
        }
        if (S_ISBLK(st.st_mode)) ioctl(in, BLKFLSBUF, 0);  // root only; the advice below does the rest
        posix_fadvise(in, 0, 0, POSIX_FADV_DONTNEED);
    }
    Copier c{in, -1, std::numeric_limits<long long>::max(), 0, std::vector<char>(65536), 0, 0, why};
    c.stopOnSignal = 1;
    int rc = walkArchive(c, root, entries, entry);
    close(in);
    return rc;
}

// Syncs the file or directory at path (not followed when a link; a link or
// another kind needs no sync).  Returns 0, or -1 with errno set.
static int syncOne(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISBLK(st.st_mode) && !S_ISCHR(st.st_mode)) return 0;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int rc = fsync(fd);
    // A device that keeps no buffers of its own (a tape) cannot be synced:
    // what it took is written.
    if (rc != 0 && (errno == EINVAL || errno == EROFS) && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) rc = 0;
    int saved = errno;
    close(fd);
    errno = saved;
    return rc;
}

// Syncs everything below directory dir, then dir.  Returns 0 or -1.
static int syncBelow(const std::string &dir, std::string *failed) {
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return *failed = dir, -1;
    std::vector<std::string> names;
    for (struct dirent *e; (e = readdir(d)) != nullptr;) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    for (const std::string &n : names) {
        std::string p = dir + "/" + n;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) return *failed = p, -1;
        if (S_ISDIR(st.st_mode) ? syncBelow(p, failed) != 0 : syncOne(p) != 0) {
            if (failed->empty()) *failed = p;
            return -1;
        }
    }
    if (syncOne(dir) != 0) return *failed = dir, -1;
    return 0;
}

int syncTree(const std::string &given, std::string *failed) {
    failed->clear();
    // The path as the operator named it may be a link: what was written
    // lies where it leads, and it is synced there.
    char real[PATH_MAX];
    std::string path = realpath(given.c_str(), real) != nullptr ? real : given;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return *failed = path, -1;
    if (S_ISDIR(st.st_mode) ? syncBelow(path, failed) != 0 : syncOne(path) != 0) {
        if (failed->empty()) *failed = path;
        return -1;
    }
    std::string parent = path.substr(0, path.rfind('/'));
    if (parent.empty()) parent = "/";
    if (syncOne(parent) != 0) return *failed = parent, -1;
    return 0;
}

std::vector<std::string> requiredArchiveFiles(int withData) {
    std::vector<std::string> names = {"TAVOarchive.users", "TAVOarchive.dbData"};
    if (withData) names.insert(names.end(), {"TAVOarchive.notesData", "TAVOarchive.versionsData"});
    names.push_back("TAVOarchive.info");
    return names;
}

// Checks every entry below directory dir (rel its name below the archive's
// top); the checkArchiveDirectory results.
static int checkBelow(const std::string &dir, const std::string &rel, std::string *entry) {
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return *entry = dir, 1724;
    std::vector<std::string> names;
    for (struct dirent *e; (e = readdir(d)) != nullptr;) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    for (const std::string &n : names) {
        std::string p = dir + "/" + n, r = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) return *entry = p, 1724;
        if (intentEntry(r)) return *entry = p, 1786;
        if (S_ISDIR(st.st_mode)) {
            int rc = checkBelow(p, r, entry);
            if (rc != 0) return rc;
        } else if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
            return *entry = p, 1724;
        }
    }
    return 0;
}

int checkArchiveDirectory(const std::string &dir, int withData, std::string *entry) {
    for (const std::string &name : requiredArchiveFiles(withData)) {
        std::string p = dir + "/" + name;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return *entry = p, 1731;
    }
    return checkBelow(dir, "", entry);
}

// 1 when text is a number of 1 to 9 digits.
static int digits(const std::string &text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

int cleanupKind(int kind, int pvcs) {
    switch (kind) {
    case VC_TEXT:
    case VC_LONG:
    case VC_SPECIAL:
    case VC_LONGSP:
        return 1;
    case VC_BINARY:
        return !pvcs;
    case VC_PVCS_BINARY:
        return pvcs;
    default:
        return 0;
    }
}

int parseCleanupLine(const std::string &line, int pvcs, CleanupDelta *d) {
    // "<source id> : <kind> <SID>", exactly as the archive writes it.
    size_t colon = line.find(" : ");
    if (colon == std::string::npos || !digits(line.substr(0, colon))) return 1;
    size_t blank = line.find(' ', colon + 3);
    if (blank == std::string::npos) return 1;
    std::string kind = line.substr(colon + 3, blank - colon - 3), sid = line.substr(blank + 1);
    if (kind.size() != 1 || !digits(kind) || !vcSidIsValid(sid.c_str())) return 1;
    d->sourceId = strtol(line.c_str(), nullptr, 10);
    d->kind = kind[0] - '0';
    d->sid = sid;
    return d->sourceId > 0 && cleanupKind(d->kind, pvcs) ? 0 : 1;
}

// Reads one line of fp, its newline included, into *line; no more than
// max bytes.  Returns 0, 1 at the end of the file, or 2 when the line has
// no newline or is longer.
static int cleanupFileLine(FILE *fp, size_t max, std::string *line) {
    line->clear();
    for (int c; (c = getc(fp)) != EOF;) {
        if (line->size() >= max) return 2;
        *line += static_cast<char>(c);
        if (c == '\n') return 0;
    }
    return line->empty() && !ferror(fp) ? 1 : 2;
}

int readCleanupFile(FILE *fp, int pvcs, size_t lineMax, std::vector<CleanupDelta> *deltas) {
    deltas->clear();
    std::string line;
    for (int n = 0; n < 2; n++) {
        if (cleanupFileLine(fp, lineMax, &line) != 0) return 1;
    }
    std::vector<CleanupDelta> all;
    for (int rc; (rc = cleanupFileLine(fp, lineMax, &line)) != 1;) {
        CleanupDelta d;
        if (rc != 0 || parseCleanupLine(line.substr(0, line.size() - 1), pvcs, &d) != 0) return 1;
        all.push_back(d);
    }
    *deltas = all;
    return 0;
}
