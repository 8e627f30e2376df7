// test_realintg.cpp - softtavo against a running tavod with the real
// Report and File programs: a directory listing whose name holds "_"
// lists only its own files, and an update extracts the release's files
// into the mapped workstation directory with their versions in the
// notices.  softtavo, the broker and the probe run as processes of their
// own under a private Xvfb.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "needs.h"
#include "shellfixture.h"

namespace {

class SofttavoReal : public ShellFixture {};

// The whole text of a file ("" when there is none).
std::string slurp(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts a program with extra environment entries; its process id.
pid_t launch(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &dir,
             const std::string &errFile = "/dev/null") {
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string &e : env) putenv(strdup(e.c_str()));
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        FILE *err = freopen(errFile.c_str(), "w", stderr);
        (void)err;
        std::vector<char *> v;
        for (const std::string &a : argv) v.push_back(const_cast<char *>(a.c_str()));
        v.push_back(nullptr);
        execvp(v[0], v.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

TEST_F(SofttavoReal, ListAndUpdateADirectoryOfTheRelease) {
    std::string made = "/tmp/tavointgmade." + std::to_string(getpid());
    std::filesystem::create_directories(made + "/d_1");
    std::filesystem::create_directories(made + "/dX1");
    Shell r = sh("Release -create r1 -component root -process none && cd " + made +
                 " && echo one > d_1/x.c && echo two > dX1/y.c && echo three > d_1/z.c"
                 " && File -create d_1/x.c -release r1 -component root"
                 " && File -create dX1/y.c -release r1 -component root"
                 " && File -create d_1/z.c -release r1 -component root");
    std::filesystem::remove_all(made);
    ASSERT_EQ(r.status, 0) << r.err;

    std::string root = "/tmp/tavointgreal." + std::to_string(getpid());
    std::string home = root + "/home", work = root + "/work", bus = root + "/bus";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(work + "/d_1");
    std::ofstream(home + "/.tavorc") << "*family:\t" << address << "\n*userID:\troot\n*directory:\t" << work
                                     << "\n*logFileName:\t" << home << "/tavo.log\n*directory_prefix1:\t" << work
                                     << "\n*release1:\tr1\n*component1:\troot\n";
    std::string display = ":" + std::to_string(400 + (getpid() + 7) % 20000);
    pid_t x = launch({"Xvfb", display, "-nolisten", "tcp"}, {}, "");
    std::string bin = std::filesystem::path(SOFTTAVO_BIN).parent_path();
    std::vector<std::string> env = {"TAVO_TOOLBUS=" + bus, "HOME=" + home, "DISPLAY=" + display,
                                    "PATH=" + bin + ":" + getenv("PATH"), "TAVO_FAMILY=" + address};
    pid_t broker = launch({TOOLBUSD_BIN}, env, "");
    for (int i = 0; i < 100 && !std::filesystem::exists(bus + "/bus"); i++) usleep(50000);
    pid_t client = -1;
    for (int i = 0; i < 50 && client < 0; i++) {
        usleep(100000);
        if (system(("DISPLAY=" + display + " xdpyinfo >/dev/null 2>&1").c_str()) == 0 || i == 49)
            client = launch({SOFTTAVO_BIN, "-scope", "HOST"}, env, work, root + "/softtavo.err");
    }
    std::string steps;
    auto line = [](std::vector<std::string> f) {
        std::string s;
        for (size_t i = 0; i < f.size(); i++) s += (i ? "\t" : "") + f[i];
        return s + "\n";
    };
    steps += line({"ping", "30000", "CM", "WINDOW"});
    steps += line({"dir", work + "/d_1"}) + line({"file", "*"});
    steps += line({"send", "Request", "CM", "VERSION-LIST-DIR", "l1", "list.txt"}) + line({"wait", "30000"});
    steps += line({"dir", work}) + line({"file", "d_1/*"});
    steps += line({"send", "Request", "CM", "VERSION-UPDATE-DIR", "u1"}) + line({"wait", "60000"});
    std::ofstream(root + "/steps") << steps;
    Shell p = sh("TAVO_TOOLBUS=" + bus + " " + PROBE_BIN + " < " + root + "/steps");
    stop(client);
    stop(broker);
    stop(x);
    std::string listing = slurp(work + "/d_1/list.txt"), xText = slurp(work + "/d_1/x.c");
    std::string zText = slurp(work + "/d_1/z.c"), yText = slurp(work + "/dX1/y.c");
    std::string err = slurp(root + "/softtavo.err");
    std::filesystem::remove_all(root);
    ASSERT_EQ(p.status, 0) << p.out << p.err << err;
    EXPECT_NE(p.out.find("PING\tanswered"), std::string::npos) << p.out << err;
    // The listing names the files of d_1 only, not those of dX1.
    EXPECT_NE(listing.find("d_1/x.c"), std::string::npos) << listing;
    EXPECT_NE(listing.find("d_1/z.c"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("dX1"), std::string::npos) << listing;
    std::istringstream lines(p.out);
    std::string l, listReply, updateReply;
    int notices = 0;
    while (std::getline(lines, l)) {
        if (l.find("\tVERSION-LIST-DIR\tl1\t") != std::string::npos) listReply = l;
        if (l.find("\tVERSION-UPDATE-DIR\tu1\t") != std::string::npos && l.rfind("RECV\tRequest", 0) != 0)
            updateReply = l;
        if (l.find("\tVERSION-CHECK-OUT\t") != std::string::npos) {
            notices++;
            EXPECT_EQ(l.rfind("RECV\tNotify", 0), 0u) << l;
            EXPECT_NE(l.find("\t1.1\t-\tCO"), std::string::npos) << "the version looked up: " << l;
        }
    }
    EXPECT_EQ(listReply.rfind("RECV\tNotify", 0), 0u) << p.out;
    EXPECT_NE(listReply.find("\tlist.txt\tCURRENT\t-"), std::string::npos) << listReply;
    EXPECT_EQ(updateReply.rfind("RECV\tNotify", 0), 0u) << p.out;
    EXPECT_EQ(notices, 2) << p.out;
    EXPECT_EQ(xText, "one\n");
    EXPECT_EQ(zText, "three\n");
    EXPECT_EQ(yText, "") << "a file of another directory was not extracted";
}

}  // namespace
