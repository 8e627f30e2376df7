// workfiles.cpp - the record of the work files of a run, so that what a
// killed run left is removed by the next run, as tavorestore removes its own
// leftovers, instead of blocking every later run (message 1433 per file).
//
// TAVOarchive.work in the family home: the line "pid <n>" of the run that
// wrote it, then the path of every archive file that the run makes, one a
// line; written and synced before the first of them is made.  It goes when
// those files are gone, and never before (the leftovers of a dead run that
// this run does not make stay named in it) (the clean-up, the end of the cpio step) or when they
// have become the archive (a file-system archive that is complete: from then
// on they are the only copy of what the removal takes away).  A record that
// is still there names the work files of a run that ended without its
// clean-up (kill -9, a power cut); the next archive removes them once it
// holds the archive semaphore, and only when the process that wrote it is
// gone and the record is a plain file of the family's, each only when it is
// a plain file owned by the family at the path of one of the archive files
// that the new run makes (a record can name no other file that goes); with
// them the version files that a killed check of an archive left in the
// home.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "archive.h"
#include "msg.h"

static struct {
    int made;  // this run wrote the record and has not dropped it
    // The work files of a dead run that this run does not make (another
    // kind of archive, another working directory): they stay, and so does
    // the record of them, for the run that makes them again.
    std::vector<std::string> carried;
} wf;

// The record's path.
static std::string recordPath() { return std::string(arch.familyHomeDir) + "/TAVOarchive.work"; }

// Reads the record: the writer's pid into *pid and the paths.  Returns 0, or
// 1 when there is no record.
static int readRecord(long *pid, std::vector<std::string> *paths) {
    // Only a record of the family's own, no link: a file that another
    // account put in its place names nothing that goes.
    struct stat st;
    if (lstat(recordPath().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return 1;
    std::ifstream in(recordPath());
    if (!in) return 1;
    *pid = 0;
    std::string line;
    if (std::getline(in, line) && line.compare(0, 4, "pid ") == 0) *pid = strtol(line.c_str() + 4, nullptr, 10);
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '/') paths->push_back(line);
    }
    return 0;
}

// Writes the record: the line of writer pid, then paths and the carried
// ones.  Returns 0, or 1 after 1458 (the record is then gone).
static int writeRecord(long pid, const std::vector<std::string> &paths) {
    std::string text = "pid " + std::to_string(pid) + "\n";
    for (const std::string &p : paths) text += p + "\n";
    for (const std::string &p : wf.carried) text += p + "\n";
    std::string path = recordPath();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    int failed = fd < 0;
    if (!failed) failed = write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(fd) != 0;
    if (fd >= 0 && close(fd) != 0) failed = 1;
    if (failed) {
        unlink(path.c_str());
        return say(1458, path.c_str()), 1;
    }
    return 0;
}

int writeWorkRecord(const std::vector<std::string> &paths) {
    if (writeRecord(getpid(), paths) != 0) return 1;
    wf.made = 1;
    return 0;
}

void dropWorkRecord() {
    if (!wf.made) return;
    // What a dead run left and this run did not make stays recorded, as
    // the work of a run that is gone (pid 0).
    if (wf.carried.empty() || writeRecord(0, {}) != 0) unlink(recordPath().c_str());
    wf.made = 0;
}

// 1 when the process pid is gone (or pid names none).
static int writerGone(long pid) { return pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH); }

int leftoverWorkFile(const char *path) {
    long pid = 0;
    std::vector<std::string> paths;
    if (readRecord(&pid, &paths) != 0 || !writerGone(pid)) return 0;
    for (const std::string &p : paths) {
        if (p == path) return 1;
    }
    return 0;
}

// 1 when path is a plain file (not followed when a link) owned by the
// family.
static int ownPlainFile(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

// 1 when path is one of the archive files that this run is about to make
// (the dialogue has set their paths): only a leftover that stands in its
// way goes, never another file that a record names.
static int archiveFileOfThisRun(const std::string &path) {
    for (const ArchiveFile &f : arch.files) {
        if (f.path[0] != '\0' && path == f.path) return 1;
    }
    return 0;
}

int removeLeftoverWork() {
    std::vector<std::string> gone;
    long pid = 0;
    std::vector<std::string> paths;
    int record = readRecord(&pid, &paths) == 0;
    if (record && !writerGone(pid)) return 0;
    for (const std::string &p : paths) {
        if (archiveFileOfThisRun(p) && ownPlainFile(p)) gone.push_back(p);
    }
    DIR *home = opendir(arch.familyHomeDir);
    for (struct dirent *e; home != nullptr && (e = readdir(home)) != nullptr;) {
        if (strncmp(e->d_name, READBACK_PREFIX, strlen(READBACK_PREFIX)) != 0) continue;
        std::string p = std::string(arch.familyHomeDir) + "/" + e->d_name;
        if (ownPlainFile(p)) gone.push_back(p);
    }
    if (home != nullptr) closedir(home);
    for (const std::string &p : paths) {
        if (!archiveFileOfThisRun(p) && ownPlainFile(p)) wf.carried.push_back(p);
    }
    // The record goes only with the last of its files.
    int dropRecord = record && wf.carried.empty();
    if (gone.empty() && !dropRecord) return 0;
    say(1879, recordPath().c_str());
    for (const std::string &p : gone) unlink(p.c_str());
    if (dropRecord) unlink(recordPath().c_str());
    return 1;
}
