// testerror.cpp - error routine for the test programs (see testerror.h).
#include "testerror.h"

#include <cstdio>

#include "etc.h"

static std::vector<std::string> logged;

// Keeps text and returns 1, like every program's error routine.  The text
// also goes to standard error so that a death test can match it.
int error(const char *text) {
    logged.emplace_back(text ? text : "");
    fputs(text ? text : "", stderr);
    return 1;
}

const std::vector<std::string> &loggedErrors() { return logged; }
void clearErrors() { logged.clear(); }
std::string lastError() { return logged.empty() ? std::string() : logged.back(); }
