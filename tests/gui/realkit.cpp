// realkit.cpp - the Xvfb, home and probe runs of the tests of the client
// against a running tavod (realkit.h).
#include "realkit.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sandbox.h"

// Whatever a failed test left running goes with it.
void RealClientFixture::TearDown() {
    stopClientEnv();
    ShellFixture::TearDown();
}

// The server is the fixture's own, up and listening when this returns
// (sandbox.h xvfbStart).
void RealClientFixture::startClientEnv(const std::string &name) {
    std::string why;
    xvfb = xvfbStart(&display, &why);
    ASSERT_GT(xvfb, 0) << why;
    home = "/tmp/" + name + "." + std::to_string(getpid());
    std::filesystem::create_directories(home);
    std::ofstream(home + "/.tavorc") << "*family:\t" << address << "\n*userID:\troot\n*directory:\t" << home << "\n";
    std::filesystem::create_directories(SHOT_DIR);
}

// The server is up once startClientEnv returned: one run.
Shell RealClientFixture::runProbe(const std::string &command, bool boxesFail) {
    Shell p = sh("HOME=" + home + " DISPLAY=" + display + " " + command);
    // A box that the probe did not show to the test is an error the user
    // would have met.
    if (boxesFail) EXPECT_EQ(p.out.find("unexpected box "), std::string::npos) << p.out;
    return p;
}

// Safe to call twice.
void RealClientFixture::stopClientEnv() {
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        xvfb = -1;
    }
    if (!home.empty()) std::filesystem::remove_all(home);
    home.clear();
}

// The runs in the recording program's log.
std::vector<RecordedCall> readCalls(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string log = s.str();
    std::vector<RecordedCall> calls;
    size_t at = 0;
    while (log.compare(at, 5, "CALL\n") == 0) {
        at += 5;
        RecordedCall c;
        while (at < log.size() && log.compare(at, 4, "END\n") != 0) {
            char tag = log[at];
            size_t nl = log.find('\n', at);
            size_t len = std::stoul(log.substr(at + 2, nl - at - 2));
            std::string value = log.substr(nl + 1, len);
            at = nl + 1 + len + 1;
            if (tag == 'A') c.argv.push_back(value);
            if (tag == 'I') c.input = value;
        }
        at += 4;
        calls.push_back(c);
    }
    return calls;
}

// A word quoted for /bin/sh.
std::string quoted(const std::string &word) {
    std::string q = "'";
    for (char ch : word) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}
