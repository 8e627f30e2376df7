// cmdout.cpp - the output routines of the command-line clients and the mode
// change of extracted files.
//
// Every text a client shows goes through out: written, flushed at once (so
// that standard output and standard error appear in the order they were
// written), and emptied, so that the message buffer is clean for the next
// request.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "cmd.h"
#include "etc.h"

// Writes text to stream, flushes the stream and empties text; a failure is
// noted for the judgement at the end (stdEnd).  Returns 0.
int out(char *text, FILE *stream) {
    if (fputs(text, stream) == EOF || fflush(stream) != 0) stdWriteFailed(stream, errno);
    text[0] = '\0';
    return 0;
}

// Changes the mode of path.  Returns 0, or -1 after message 1140 (the
// system's text, "chmod" and the path) on standard output.
int changeFileMode(const char *path, mode_t mode) {
    if (chmod(path, mode) == 0) return 0;
    out(msgGet(1140, errnoText(errno), "chmod", path), stdout);
    return -1;
}
