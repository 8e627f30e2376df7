// accounts.h - throw-away UNIX accounts for tests.
//
// useradd and userdel refuse at once while another of them holds the lock of
// the account files, which happens whenever tests run in parallel; these
// helpers try again for a while.
#pragma once

#include <string>
#include <vector>

// Runs an account tool (useradd, userdel, ...) with argv, without a shell,
// retrying while it fails on the lock (exit status 1 or 10) for up to about
// ten seconds.  Returns the tool's last exit status, or -1 when it could not
// run.
int accountTool(const std::vector<std::string> &argv);

// Copies program (mode 0755) into a fresh directory under /tmp that every
// account can enter, so that another account can run it although the build
// lies below a directory closed to others (a checkout in root's 0700 home).
// Returns the copy's path, "" when it could not be made; removeCopy takes
// the copy and its directory away again.
std::string reachableCopy(const std::string &program);
void removeCopy(const std::string &copy);
