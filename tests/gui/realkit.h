// realkit.h - the surroundings of a client process run against the
// fixture's tavod: a private Xvfb, a home whose .tavorc names the family
// and the user root, the directory for screenshots, and the runs of the
// probe programs (real*.cpp) there.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "shellfixture.h"

class RealClientFixture : public ShellFixture {
  protected:
    void TearDown() override;

    // Starts an Xvfb of the fixture's own (up when this returns) and makes the home
    // /tmp/<name>.<pid> with a .tavorc naming the family, user root and the
    // home as the working directory; creates SHOT_DIR.
    void startClientEnv(const std::string &name);
    // Runs the probe command line with HOME and DISPLAY set; a message box
    // that the probe met and did not print fails the test unless boxesFail
    // is off (for a test of that very check).
    Shell runProbe(const std::string &command, bool boxesFail = true);
    // Stops the Xvfb and removes the home; done at the end in any case.
    void stopClientEnv();

    std::string display, home;
    pid_t xvfb = -1;
};

// One run that the recording program logged: its argument vector and its
// standard input.
struct RecordedCall {
    std::vector<std::string> argv;
    std::string input;
};
// The runs in the recording program's log at path, in their order.
std::vector<RecordedCall> readCalls(const std::string &path);
// A word quoted for /bin/sh.
std::string quoted(const std::string &word);
