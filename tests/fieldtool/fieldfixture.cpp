// fieldfixture.cpp - the family and the runs of FieldFixture.
#include "fieldfixture.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "sandbox.h"

namespace {

// Reads the whole of fp from its start.
std::string readAll(FILE *fp) {
    std::string text;
    // The child wrote through a duplicate of this descriptor and so moved the shared file offset.
    // Without going back to the start, the read would begin at the end of the output.
    rewind(fp);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, fp)) > 0;) text.append(buf, n);
    return text;
}

// Runs argv with envp, input on standard input, as uid/gid (or root when
// uid is 0); a run that takes more than timeout seconds is killed.
ToolRun runAs(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &input,
              uid_t uid, gid_t gid, const std::string &dir, int timeout = 120) {
    // Temporary files, unlike pipes, never fill up and block the child, so the parent can simply
    // poll for its exit and read the output afterwards.
    FILE *out = tmpfile(), *err = tmpfile(), *in = tmpfile();
    fwrite(input.data(), 1, input.size(), in);
    // Flushes the input to the file and sets the offset the child shares back to 0, so its first
    // read gets the first byte.
    rewind(in);
    // Both arrays point into the caller's strings, which must stay unchanged until execve, and
    // both need the closing null pointer.
    std::vector<char *> args, envp;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(in), 0);
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        // The order matters: changing the groups and the gid needs root, which setuid gives up. A
        // failed set-up ends with 126, a failed execve with 127, and the test sees either as the
        // run's exit status.
        if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    ToolRun r;
    // Polls every 10 ms and counts only the time slept: a timeout of 60 means the kill comes after
    // 6000 sleeps, slightly later than 60 seconds by the clock.
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
        if (waited >= timeout * 1000) {
            kill(pid, SIGKILL);
            // Waits without WNOHANG so that the killed child is reaped and status is filled in for
            // the decoding below.
            waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
        usleep(10000);
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.out = readAll(out);
    r.err = readAll(err);
    fclose(out);
    fclose(err);
    fclose(in);
    return r;
}

}  // namespace

// Enters the sandbox and makes the family (root its superuser at
// localhost, for the clients).
void FieldFixture::SetUp() {
    std::string why;
    SandboxFiles files;
    files.hosts = "127.0.0.1 localhost\n";
    // Skipping returns from SetUp at once, and the test body does not run.
    if (sandboxEnter(&why, files) != 0) GTEST_SKIP() << why;
    FamilyOptions options;
    options.mkfamilyArgs = {"-host", "localhost", "-superuser", "root"};
    ASSERT_EQ(familyMake(&family, &why, options), 0) << why;
    tavoHome = reachable(BUILD_TAVO_HOME);
    ASSERT_FALSE(tavoHome.empty());
    // The tool's scratch and error files go with the family.
    std::string tmp = family.home + "/tmp";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    // The directory was made by root with mode 0700, so the tool could not use it before it
    // changes hands.
    ASSERT_EQ(chown(tmp.c_str(), family.uid, family.gid), 0);
}

// Removes the family with everything its processes made.
void FieldFixture::TearDown() {
    // TearDown runs even after a SetUp that skipped, when there may be no family to remove.
    if (!family.name.empty()) familyRemove(&family);
}

ToolRun FieldFixture::tool(const std::vector<std::string> &args, const std::string &input,
                           const std::vector<std::string> &env) {
    std::vector<std::string> base = {"PATH=/usr/bin:/bin", "HOME=" + family.home, "LOGNAME=" + family.name,
                                     "TAVO_HOME=" + tavoHome, "TMPDIR=" + family.home + "/tmp"};
    for (const std::string &e : env) {
        // An entry first drops the variable of the same name: "TAVO_HOME=/nowhere" replaces the
        // value, "ORACLE_HOME=" sets an empty one, and a bare "TAVO_HOME" leaves the variable
        // unset.
        std::string name = e.substr(0, e.find('='));
        // Matching from the start and up to the "=" keeps "HOME" from removing TAVO_HOME or "TAVO"
        // from doing so.
        base.erase(std::remove_if(base.begin(), base.end(), [&](const std::string &b) { return b.rfind(name + "=", 0) == 0; }),
                   base.end());
        if (e.find('=') != std::string::npos) base.push_back(e);
    }
    std::vector<std::string> argv = {reachable(FIELDTOOL)};
    argv.insert(argv.end(), args.begin(), args.end());
    return runAs(argv, base, input, family.uid, family.gid, family.home, toolTimeout);
}

// The uid of 0 skips the change of account in runAs, and the run gets that function's default
// timeout, not toolTimeout.
ToolRun FieldFixture::sh(const std::string &command) {
    std::string address = family.name + "@127.0.0.1@" + std::to_string(family.port);
    return runAs({"/bin/sh", "-c", command}, {std::string("PATH=") + CLIENT_DIR + ":/usr/bin:/bin",
                                              "TAVO_FAMILY=" + address},
                 "", 0, 0, "/");
}

// An empty file gives "", so tests can tell it from a missing one.
std::string FieldFixture::homeFile(const std::string &rel) {
    std::ifstream in(family.home + "/" + rel, std::ios::binary);
    if (!in) return "<none>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void FieldFixture::writeHome(const std::string &rel, const std::string &text) {
    std::string path = family.home + "/" + rel;
    // The temporary stream closes at the end of the statement, so the text is written before the
    // chown. Truncating keeps an existing file's mode: a script made executable once stays so when
    // rewritten.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(chown(path.c_str(), family.uid, family.gid), 0);
}

std::string FieldFixture::columns(const std::string &table) {
    std::string out;
    familySql(family, "SELECT lower(name) FROM pragma_table_info('" + table + "');", &out);
    std::string list;
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);)
        if (!l.empty()) list += (list.empty() ? "" : ",") + l;
    return list;
}

std::string FieldFixture::copyTavoHome() {
    std::string dir = family.home + "/tavohome";
    mkdir(dir.c_str(), 0755);
    // The copy is made by root, so it is opened for the family to read; the capital X adds search
    // permission to directories without making plain files executable.
    std::string command = "cp -r '" + std::string(BUILD_TAVO_HOME) + "/install' '" + dir + "/' && chmod -R a+rX '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    // Later calls of tool() use the copy until the test sets tavoHome again.
    tavoHome = dir;
    return dir;
}
