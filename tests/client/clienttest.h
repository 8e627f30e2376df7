// clienttest.h - what the client tests share: packets written out byte by
// byte, standard output captured into a file, and a run of a client program
// with its own environment, standard input, output and exit status.
#pragma once

#include <string>
#include <vector>

// The bytes of one packet: SOH, the type letter, the payload length as four
// digits, the payload.  Written out here rather than with the layer under
// test.
std::string pk(char type, const std::string &payload = std::string());

// Standard output (descriptor 1 and stdout) goes into a scratch file while
// the object lives; text() returns what was written so far.
class CapturedStdout {
public:
    CapturedStdout();
    ~CapturedStdout();
    std::string text();

private:
    int saved_;
    std::string path_;
};

// What a program run left behind.
struct RunResult {
    int status = -1;   // exit status, or -1 when it did not exit normally
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs program with args (program name not included) and an environment of
// PATH, LANG=C.UTF-8 and the "NAME=value" entries of env; stdinText is its
// standard input (standard input is closed when stdinText is NULL).  A run
// that takes longer than 20 seconds is killed.
RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::string> &env, const char *stdinText = "");

// A scratch directory (mkdtemp) removed with everything in it when the
// object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string &path() const { return path_; }

private:
    std::string path_;
};
