// intgkit.h - the test kit of the tool bus and softtavo: a private bus (a
// broker of its own in a fresh directory), runs of the test tool
// toolbusprobe with the steps it is given, what it received, and softtavo
// started as a process of its own.
#pragma once

#include "guikit.h"  // gtest before the X headers

#include <sys/types.h>

#include <string>
#include <vector>

// A broker in a directory of its own; TAVO_TOOLBUS points at it while it
// lives.
struct TestBus {
    std::string root, dir;  // dir: the bus directory, root/bus
    pid_t broker = -1;
    // Starts the broker and waits for its socket; "" or why not.
    std::string start();
    void stop();
    ~TestBus();
};

// One message that the probe received.
struct Received {
    std::string type, toolClass, name, id, host, dir, file;
    long sender = 0;
    std::vector<std::string> data;
};

// The output of one probe run.
struct ProbeRun {
    std::vector<std::string> lines;
    long peer = 0;
    std::vector<Received> received;
    // The messages of one name (and type, when given).
    std::vector<Received> named(const std::string &name, const std::string &type = "") const;
};

// A probe running in the background: its steps on standard input, its
// output collected when it ends.
struct ProbeProcess {
    pid_t pid = -1;
    std::string outPath;
    void start(const std::string &steps, const std::vector<std::string> &args = {});
    ProbeRun finish();  // waits for the end (at most 60 s)
};

// Runs the probe with the steps (one per line, fields by tabs) to its end.
ProbeRun runProbe(const std::string &steps, const std::vector<std::string> &args = {});

// Joins fields with tabs into one step line.
std::string step(const std::vector<std::string> &fields);

// softtavo as a process of its own in the sandbox with the given arguments
// after the program name; its standard error goes to a file.
struct SofttavoProcess {
    pid_t pid = -1;
    std::string errPath;
    std::string hostName;  // when set: a UTS namespace of its own with this host name
    void start(const GuiSandbox &box, const std::string &display, const std::vector<std::string> &args);
    // Waits for the end, at most ms; the exit status, or -1 while it runs
    // (then it is killed), -2 when ended by a signal.
    int wait(int ms);
    std::string stderrText() const;
    ~SofttavoProcess();
};

// A file's contents ("" when missing).
std::string fileText(const std::string &path);
// Waits until path exists, at most ms; whether it does.
bool waitForFile(const std::string &path, int ms);
// Waits up to ms until a socket bound to path listens (without connecting
// to it); true when it does.
bool waitForListener(const std::string &path, int ms);
