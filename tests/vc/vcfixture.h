// vcfixture.h - what the version-control tests share: a scratch family home
// with SCCS (GNU CSSC) as the family's version control, session directories
// holding an upload, file helpers and a recording stand-in for the PVCS
// commands.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "etc.h"
#include "msg.h"
#include "testerror.h"
#include "vc.h"

namespace vctest {

inline const char *const kCssc = "/usr/lib/x86_64-linux-gnu/cssc";

// The whole contents of a file ("" when it cannot be read).
inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes text as the whole contents of path.
inline void writeFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

inline mode_t modeOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Removes a tree (tests only).
inline void removeTree(const std::string &path) {
    if (path.size() > 5) {
        std::string cmd = "rm -rf '" + path + "'";
        (void)!system(cmd.c_str());
    }
}

// Lines of text, 1% of them changed by version v (for the check-in cases).
inline std::string textVersion(int lines, int v) {
    std::string s;
    for (int i = 0; i < lines; i++) {
        s += "line " + std::to_string(i);
        if (v > 0 && i % 100 == v % 100) s += " changed in " + std::to_string(v);
        s += "\n";
    }
    return s;
}

// Pseudo-random bytes from a seed.
inline std::string randomBytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

// A scratch family home with SCCS settings; every test starts with an empty
// message buffer and an empty log.
class VcHome : public ::testing::Test {
  protected:
    std::string home;
    char msg[MSG_BUFF_SIZE];
    std::vector<std::string> sessionDirs;

    void SetUp() override {
        char t[] = "/tmp/vchomeXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        home = t;
        vcSessionSetHome(home.c_str());
        vcSessionSetVerbose(0);
        vcSessionSetTmpDir("");
        setenv("TAVO_VCTYPE", "SCCS", 1);
        setenv("TAVO_VCBIN", kCssc, 1);
        unsetenv("TAVO_BINARY_THRESHOLD");
        msg[0] = '\0';
        clearErrors();
    }

    void TearDown() override {
        if (chdir("/") != 0) ADD_FAILURE();
        for (const auto &d : sessionDirs) removeTree(d);
        removeTree(home);
        vcSessionSetTmpDir("");
        vcSessionSetHome(nullptr);
    }

    // A new session directory /var/tmp/tavo... holding content as its upload;
    // it becomes the session's temporary directory.  Returns the upload's path.
    std::string upload(const std::string &content, const std::string &name = "upload") {
        char t[] = "/var/tmp/tavovctXXXXXX";
        if (mkdtemp(t) == nullptr) return "";
        sessionDirs.push_back(t);
        sessionDirs.push_back(std::string("/var/tmp/error.") + (t + 9));
        vcSessionSetTmpDir(t);
        std::string path = std::string(t) + "/" + name;
        writeFile(path, content);
        return path;
    }

    std::string path(const std::string &name) const { return home + "/" + name; }

    // The archive file and binary directory of source id.
    std::string archive(long id, int type = VC_TEXT) const { return home + "/vc/" + vcLocation(id, type); }

    int create(int type, long id, const std::string &content) {
        return vcCreate(type, id, upload(content).c_str(), msg);
    }

    // Checks out version sid: returns the text written, the new SID in newSid.
    std::string checkout(int type, long id, const std::string &sid, std::string *newSid, int *rc = nullptr) {
        char buf[VC_SID_SIZE] = "";
        std::string out = path("checkout.out");
        unlink(out.c_str());
        int r = vcGetEdit(type, id, sid.c_str(), out.c_str(), buf, 0, msg);
        if (rc) *rc = r;
        if (newSid) *newSid = buf;
        return readFile(out);
    }

    int checkin(int type, long id, const std::string &sid, const std::string &content) {
        return vcPut(type, id, sid.c_str(), upload(content).c_str(), msg);
    }

    // Version sid as vcGet writes it (keywords unexpanded).
    std::string version(int type, long id, const std::string &sid, int *rc = nullptr) {
        std::string out = path("get.out");
        unlink(out.c_str());
        int r = vcGet(type, id, sid.c_str(), 1, "", out.c_str(), "", "", msg);
        if (rc) *rc = r;
        return readFile(out);
    }

    // True when msg ends with message n formatted as msgGet formats it.
    template <typename... Args>
    bool msgEndsWith(int n, Args... args) {
        std::string want = msgGet(n, args...);
        std::string have = msg;
        return have.size() >= want.size() && have.compare(have.size() - want.size(), want.size(), want) == 0;
    }

    // True when the text of message n (formatted) occurs in msg.
    template <typename... Args>
    bool msgHas(int n, Args... args) {
        return std::string(msg).find(msgGet(n, args...)) != std::string::npos;
    }

    // True when message n (formatted) was logged.
    template <typename... Args>
    bool logged(int n, Args... args) {
        std::string want = msgGet(n, args...);
        for (const auto &e : loggedErrors())
            if (e == want) return true;
        return false;
    }
};

// A directory of stand-ins for the PVCS commands get, put, vcs, vdel and
// vsql: each records its name and argument vector in the log, one word a
// line in brackets and "--" after each run; vsql prints the lock rows file;
// the command named by PVCS_STANDIN_FAIL fails.
class PvcsStandIn {
  public:
    std::string dir, log, locks;
    PvcsStandIn() {
        char t[] = "/tmp/pvcsbinXXXXXX";
        dir = mkdtemp(t);
        log = dir + "/argv.log";
        locks = dir + "/locks.sql";
        writeFile(dir + "/standin",
                  "#!/bin/sh\n"
                  "name=$(basename \"$0\")\n"
                  "{ printf '%s\\n' \"$name\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done;"
                  " printf -- '--\\n'; } >> \"$PVCS_STANDIN_LOG\"\n"
                  "if [ \"$name\" = vsql ] && [ -f \"$PVCS_STANDIN_LOCKS\" ]; then cat \"$PVCS_STANDIN_LOCKS\"; fi\n"
                  "if [ \"$name\" = \"$PVCS_STANDIN_FAIL\" ]; then echo \"$name: stand-in failure\" >&2; exit 1; fi\n"
                  "exit 0\n");
        chmod((dir + "/standin").c_str(), 0755);
        for (const char *word : {"get", "put", "vcs", "vdel", "vsql"})
            if (symlink((dir + "/standin").c_str(), (dir + "/" + word).c_str()) != 0) ADD_FAILURE();
        setenv("TAVO_VCTYPE", "PVCS", 1);
        setenv("TAVO_VCBIN", dir.c_str(), 1);
        setenv("PVCS_STANDIN_LOG", log.c_str(), 1);
        setenv("PVCS_STANDIN_LOCKS", locks.c_str(), 1);
        unsetenv("PVCS_STANDIN_FAIL");
    }
    ~PvcsStandIn() {
        removeTree(dir);
        unsetenv("PVCS_STANDIN_FAIL");
        setenv("TAVO_VCTYPE", "SCCS", 1);
        setenv("TAVO_VCBIN", kCssc, 1);
    }
    // The runs recorded so far, each as "word [arg] [arg]...".
    std::vector<std::string> runs() const {
        std::vector<std::string> out;
        std::istringstream in(readFile(log));
        std::string line, run;
        while (std::getline(in, line)) {
            if (line == "--") {
                out.push_back(run);
                run.clear();
            } else {
                run += run.empty() ? line : " " + line;
            }
        }
        return out;
    }
};

}  // namespace vctest
