// Changes of different archives of one directory at once.  CSSC takes the
// "z." lock of every archive of a directory through files of that
// directory ("nfslck<n>", the lowest number free), so a command on one
// archive must never take such a file from a command running on another;
// several processes create, check out and check in sources that share
// their archive directory, and every operation succeeds with the contents
// it was given.
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vcfixture.h"
#include "vcint.h"

using namespace vctest;

namespace {

// The text of version v of source id: a few lines that name both.
std::string textOf(long id, int v) {
    std::string s;
    for (int n = 0; n < 20 + id % 13; n++)
        s += "source " + std::to_string(id) + " version " + std::to_string(v) + " line " + std::to_string(n) + "\n";
    return s;
}

// Waits up to seconds for path to exist.
bool waitForFile(const std::string &path, int seconds) {
    for (int i = 0; i < seconds * 100; i++) {
        if (exists(path)) return true;
        struct timespec pause = {0, 10 * 1000000L};
        nanosleep(&pause, nullptr);
    }
    return exists(path);
}

}  // namespace

// A command that has made its nfslck file and not yet let it go, as CSSC
// does between making it and looking at it again (here the file is not
// even held open, which is what a name taken over by the next command
// looks like to a look that saw the previous file under it): a command on
// another archive of the same directory, before and after it runs, leaves
// the file alone; once the directory is quiet, the next command takes what
// a command left.
TEST_F(VcHome, ACommandOnAnotherArchiveLeavesTheLinkFileOfOneRunning) {
    ASSERT_EQ(create(VC_TEXT, 41, "forty-one\n"), 0) << msg;
    ASSERT_EQ(create(VC_TEXT, 84, "eighty-four\n"), 0) << msg;
    const std::string dir = home + "/vc/0/0/0/0";
    const std::string link = dir + "/nfslck5", ready = path("ready"), go = path("go");
    // Makes its nfslck file, says so, waits to be let go, and fails when
    // the file was taken from it meanwhile.
    std::string script = path("locker");
    writeFile(script, "#!/bin/sh\n: > '" + link + "'\n: > '" + ready + "'\n"
                      "n=0; while [ ! -e '" + go + "' ] && [ $n -lt 3000 ]; do sleep 0.01; n=$((n+1)); done\n"
                      "[ -e '" + link + "' ] || exit 3\nrm -f '" + link + "'\n");
    chmod(script.c_str(), 0755);
    std::string a41 = archive(41);
    pid_t running = fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        const char *const argv[] = {"delta", "-yx", a41.c_str(), nullptr};
        char output[VC_TOOL_OUTPUT_SIZE] = "";
        _exit(vcRun(-1, script.c_str(), argv, output) & 0xff);
    }
    ASSERT_TRUE(waitForFile(ready, 30));

    std::string sid;
    int rc = -1;
    EXPECT_EQ(checkout(VC_TEXT, 84, "1.1", &sid, &rc), "eighty-four\n") << msg;
    EXPECT_EQ(rc, 0) << msg;
    EXPECT_TRUE(exists(link)) << "the nfslck file of a command that runs on s.41";
    EXPECT_EQ(vcUnGet(VC_TEXT, 84, sid.c_str(), msg), 0) << msg;
    EXPECT_TRUE(exists(link));

    writeFile(go, "");
    int status = 0;
    ASSERT_EQ(waitpid(running, &status, 0), running);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the command on s.41 lost its file";

    // Quiet now: what a command left goes before the next one.
    writeFile(dir + "/nfslck0", "");
    EXPECT_EQ(checkout(VC_TEXT, 84, "1.1", &sid, &rc), "eighty-four\n") << msg;
    EXPECT_FALSE(exists(dir + "/nfslck0"));
}

// Eight processes create the sources of one directory at once, in turns
// (process w the sources w, w+8, ...), then check each of them out and in;
// every call succeeds and every version reads back as it went in.
TEST_F(VcHome, ProcessesChangingArchivesOfOneDirectoryAtOnceAllSucceed) {
    const int workers = 8;
    const long first = 3300, count = 400;  // four archive directories of 100 sources
    setenv("TAVO_VCTIMEOUT", "30", 1);     // a command that waits for ever fails its worker in time
    std::vector<pid_t> pids;
    for (int w = 0; w < workers; w++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            clearErrors();
            int failed = 0;
            for (long id = first + w; id < first + count && !failed; id += workers) {
                msg[0] = '\0';
                if (vcCreate(VC_TEXT, id, upload(textOf(id, 1)).c_str(), msg) != 0) failed = 1;
            }
            std::string out = path("co." + std::to_string(w));
            for (long id = first + w; id < first + count && !failed; id += workers) {
                msg[0] = '\0';
                char sid[VC_SID_SIZE] = "";
                unlink(out.c_str());
                int rc = vcGetEdit(VC_TEXT, id, "1.1", out.c_str(), sid, 0, msg);
                if (rc == 0 && readFile(out) != textOf(id, 1)) rc = -2;
                if (rc == 0) rc = vcPut(VC_TEXT, id, sid, upload(textOf(id, 2)).c_str(), msg);
                if (rc != 0) failed = 1;
            }
            if (failed) {
                fprintf(stderr, "worker %d: %s\n", w, msg);
                for (const auto &e : loggedErrors()) fprintf(stderr, "worker %d logged: %s\n", w, e.c_str());
            }
            for (const auto &d : sessionDirs) removeTree(d);
            _exit(failed);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << pid;
    }
    unsetenv("TAVO_VCTIMEOUT");
    std::vector<long> wrong;
    for (long id = first; id < first + count; id++)
        if (version(VC_TEXT, id, "1.1") != textOf(id, 1) || version(VC_TEXT, id, "1.2") != textOf(id, 2))
            wrong.push_back(id);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " sources read back wrong, the first " << wrong.front();
}
