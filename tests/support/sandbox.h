// sandbox.h - private namespaces for tests that run servers.
//
// sandboxEnter puts the test process (root, still single-threaded) into its
// own mount, network and IPC namespaces: a loopback network of its own, a
// private copy of /etc/services that tests add entries to, System V IPC
// objects that nobody else sees, and a /dev/log socket whose entries the test
// reads back.  Everything lives in a scratch directory that goes away with
// the process; nothing of the machine is changed.
#pragma once

#include <string>
#include <vector>

// Enters the sandbox once per process.  Returns 0, or -1 with the reason in
// *why when the process cannot (not root, no namespace support); tests then
// skip.
int sandboxEnter(std::string *why);
bool sandboxActive();

// The scratch directory of the sandbox.
const std::string &sandboxDir();

// Adds "<name> <port>/tcp" to the sandbox's /etc/services.
void sandboxAddService(const std::string &name, int port);

// Every system-log entry received since the last call, oldest first, each as
// the text behind the "<priority>" prefix, with the priority in *priorities.
std::vector<std::string> sandboxLogLines(std::vector<int> *priorities = nullptr);
// Waits up to timeoutMs for a log entry containing text; returns it, or "".
std::string sandboxWaitLog(const std::string &text, int timeoutMs);
