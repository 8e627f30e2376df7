// extracttest.h - what the extraction tests share: a scratch family home with
// real CSSC archives (the version-control tests' fixture), a target directory,
// file rows, a local extraction in one call, and running a piece of a test as
// another account in a forked child.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "db.h"
#include "extract.h"
#include "svlog.h"
#include "vcfixture.h"

namespace extracttest {

using vctest::exists;
using vctest::modeOf;
using vctest::readFile;
using vctest::removeTree;
using vctest::writeFile;

// A file row with the three fields extraction reads.
inline FileRecord fileRow(int id, const char *type, const char *fmode) {
    FileRecord r{};
    r.id = id;
    snprintf(r.type, sizeof r.type, "%s", type);
    snprintf(r.fmode, sizeof r.fmode, "%s", fmode);
    return r;
}

// The account "nobody", which the identity tests write as.
inline const struct passwd *nobody() {
    static struct passwd pw;
    static std::string name, dir;
    struct passwd *p = getpwnam("nobody");
    if (p == nullptr) return nullptr;
    pw = *p;
    name = p->pw_name;
    dir = p->pw_dir;
    pw.pw_name = name.data();
    pw.pw_dir = dir.data();
    return &pw;
}

// Runs body in a forked child and returns its exit status (-1 when it did
// not exit normally); failed expectations in the child make it exit 1.
inline int inChild(const std::function<int()> &body) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int rc = body();
        _exit(::testing::Test::HasFailure() ? 1 : rc);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The user and group id of path's owner.
inline uid_t ownerOf(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

class ExtractTest : public vctest::VcHome {
  protected:
    std::string target;   // the directory extracted into
    char directory[EXTRACT_PATH_SIZE];

    void SetUp() override {
        VcHome::SetUp();
        char t[] = "/tmp/extracttgtXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        target = t;
        chmod(home.c_str(), 0755);  // the archives are read by the accounts the tests write as
        passwdSet("fam", home.c_str());
        for (const char *v : {"TAVO_EXTRACT_RELIABILITY", "TAVO_EXTRACT_SLEEP", "TAVO_EXTRACT_SLEEP_FS",
                              "TAVO_NFS_DISABLE", "TAVO_EXTRACT_MOUNT_NAME", "TAVO_MOUNT_PROGRAM",
                              "TAVO_UMOUNT_PROGRAM"})
            unsetenv(v);
        strcpy(gEffectiveUserLogin, "");
        extractSetRetryPause(10);
        extractSetUnnamedFiles(1);
    }

    void TearDown() override {
        extractEnd(1);
        removeTree(target);
        VcHome::TearDown();
    }

    // A text archive of content as source id (version 1.1).
    void textArchive(long id, const std::string &content, int type = VC_TEXT) {
        ASSERT_EQ(create(type, id, content), 0) << msg;
        msg[0] = '\0';
    }

    // extractInit of a local target (the state's directory is target).
    int initLocal(mode_t fileMode = 0, mode_t dirMode = 0) {
        snprintf(directory, sizeof directory, "%s", target.c_str());
        return extractInit("NOMOUNT", directory, fileMode, dirMode, "", "", 0, msg, 1);
    }

    // One file into the local target.
    int extract(const FileRecord &row, long sourceId, const std::string &path, int crlf = 0,
                const char *sid = "1.1") {
        return extractFile(&row, sourceId, sid, 1, path.c_str(), "", crlf, msg, 1, 0);
    }

    std::string at(const std::string &rel) const { return target + "/" + rel; }

    // Names in dir other than "." and "..".
    static std::vector<std::string> names(const std::string &dir) {
        std::vector<std::string> out;
        if (DIR *d = opendir(dir.c_str())) {
            while (struct dirent *e = readdir(d))
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace extracttest
