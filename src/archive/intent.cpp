// intent.cpp - the records of kept archive changes as the archive and
// restore programs see them (see intent.h).  Runs in either program, as the
// family account, before it reads or writes any version-control file; it
// only looks (and takes and lets go a flock at once), it never changes a
// record.
#include "intent.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// 1 when name is all digits (a record's name: the id of its source).
int recordName(const std::string &name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// 1 when name ends with suffix.
int endsWith(const std::string &name, const char *suffix) {
    size_t n = strlen(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

// 1 when a live process holds the flock of the file path (a record or a
// record being written), else 0; a file that cannot be opened as a
// regular file counts as held by nobody.
int heldByLiveCommand(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    int held = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) != 0 &&
               errno == EWOULDBLOCK;
    close(fd);  // a flock taken goes with it
    return held;
}

}  // namespace

int unsettledIntent(const char *home, std::string *entry, int *why) {
    entry->clear();
    *why = 0;
    std::string dir = std::string(home) + "/vc/.intent";
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) {
        *entry = dir;
        *why = 1784;
        return 1;
    }
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        *entry = dir;
        *why = 1784;
        return 1;
    }
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    // In name order, the records before the keeps (a record set aside has
    // its keep beside it): the entry named is the one to look at first.
    std::sort(names.begin(), names.end());
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string &name) { return name.find(".keep") == std::string::npos; });
    for (const std::string &name : names) {
        std::string path = dir + "/" + name;
        int reason = 0;
        if (recordName(name)) reason = heldByLiveCommand(path) ? 1781 : 1783;
        else if (name.find(".bad.") != std::string::npos) reason = 1782;
        else if (endsWith(name, ".new") && recordName(name.substr(0, name.size() - 4)) && heldByLiveCommand(path))
            reason = 1781;
        if (reason == 0) continue;
        *entry = path;
        *why = reason;
        return 1;
    }
    return 0;
}
