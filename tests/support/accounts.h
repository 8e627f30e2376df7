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
