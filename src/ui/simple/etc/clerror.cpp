// clerror.cpp - the error routine of the command-line clients: every error
// text goes to standard error, at once.  Linked into each client's program;
// the tests link their own error routine in its place.
#include <cstdio>

#include "etc.h"

// Writes text to standard error and flushes it.  Returns 1, so that adding
// the result to a failure count counts one failure.
int error(const char *text) {
    if (text != nullptr) fputs(text, stderr);
    fflush(stderr);
    return 1;
}
