// testerror.h - the error routine of the test programs: it keeps every text
// it was given, so a test can assert on what an operation logged.
#pragma once

#include <string>
#include <vector>

// Every text passed to error() since the last clearErrors().
const std::vector<std::string> &loggedErrors();
void clearErrors();
// The last text passed to error(), or "" when none.
std::string lastError();
