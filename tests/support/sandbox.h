// sandbox.h - private namespaces for tests that run servers.
//
// sandboxEnter puts the test process (root, still single-threaded) into its
// own mount, network and IPC namespaces: a loopback network of its own, a
// private /etc/services that tests add entries to (a copy of the machine's,
// or a text of the test's), optionally a private /etc/hosts, System V IPC
// objects that nobody else sees, and a /dev/log socket whose entries the test
// reads back.  Everything lives in a scratch directory that goes away with
// the process; nothing of the machine is changed.  Processes that the test
// starts (servers, scripts, programs run as other accounts) share all of it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// What the sandbox's files start as.
struct SandboxFiles {
    // The text of /etc/services; NULL starts from a copy of the machine's.
    const char *services = nullptr;
    // The text of /etc/hosts; NULL keeps the machine's.  When given, name
    // lookups read only the files (an nsswitch.conf of "files" for passwd,
    // group, shadow, hosts and services).
    const char *hosts = nullptr;
    // With hosts: the text of /etc/resolv.conf, and host lookups go to the
    // files and then to its name server; NULL for the files alone.
    const char *resolver = nullptr;
};

// Enters the sandbox once per process; a later call only puts in the hosts
// file that files names (so each test gets the hosts it asks for, whichever
// test entered first), and keeps the services and a hosts file that files
// leaves out as they are.  Returns 0, or -1 with the reason in *why when the process
// cannot (not root, no namespace support, / no mount point as in a chroot,
// /dev/null not the null device); tests then fail, or skip where the run
// allows it (needs.h).
int sandboxEnter(std::string *why, const SandboxFiles &files = SandboxFiles());

// Checks that /dev/null is the null device: a character device 1,3 of mode
// 0666 owned by root.  Returns 0, or -1 with what it is in *why.  The
// sandbox binds the machine's /dev/null, so a test that changes it changes
// the machine's; the sandbox and the family fixture check it on entry.
int devNullCheck(std::string *why);
bool sandboxActive();

// The scratch directory of the sandbox.
const std::string &sandboxDir();

// Adds "<name> <port>/tcp" to the sandbox's /etc/services.
void sandboxAddService(const std::string &name, int port);

// Every system-log entry received since the last call, oldest first, each as
// the text behind the "<priority>" prefix, with the priority in *priorities.
std::vector<std::string> sandboxLogLines(std::vector<int> *priorities = nullptr);
// Takes the entries that have arrived off the log socket (they stay to be
// read), so that the programs that log never wait for room.  The fixture's
// waits call it.
void sandboxDrainLog();
// Waits up to timeoutMs for a log entry containing text; returns it, or "".
// The entries before it are read with it; those after it stay for the next
// call.
std::string sandboxWaitLog(const std::string &text, int timeoutMs);

// Starts an X server of the test's own: Xvfb with a 1280x1024x24 screen, no
// TCP listener and no reset when its last client leaves, on a display number
// it picks itself and reports on a pipe once it listens (-displayfd), so the
// display is never one another program's server answers on.  Returns the
// server's pid with *display set to ":N", or -1 with *why when it did not
// report within timeoutMs (it is then ended).  The caller ends it (SIGTERM
// and waitpid).
pid_t xvfbStart(std::string *display, std::string *why, int timeoutMs = 30000);
