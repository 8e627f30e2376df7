// toolerror.cpp - the error routine of ageclear and pathmend: every text goes
// to standard output, nothing to the system log.  The database layer's
// fatal-error path also hands it the status-board line of the failing
// process; these tools have no board, so a text of blanks only is dropped.
#include <cstdio>
#include <cstring>

#include "etc.h"

// Prints text on standard output unless it holds only blanks and line
// feeds.  Returns 1.
int error(const char *text) {
    if (text == nullptr || text[strspn(text, " \n")] == '\0') return 1;
    fputs(text, stdout);
    fflush(stdout);
    return 1;
}
