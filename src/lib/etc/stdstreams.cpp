// stdstreams.cpp - the start and the end of every program: its standard
// descriptors held from the first instruction, its output judged at the
// last.
//
// A program started with descriptor 0, 1 or 2 closed would hand that number
// to the first file or socket it opens, and every later write to "standard
// output" would go there (a copy into the server's socket, an error text
// into a lock file).  stdStart therefore puts /dev/null on each closed one
// before anything else is opened, in the one direction that the descriptor
// is not used in: output to a closed standard output still fails, as it
// would have, rather than vanishing.
//
// stdEnd is the close-stdout rule of the GNU tools: standard output and
// standard error are flushed and closed, and a write or a close that failed
// on either (a full disk, /dev/full, a closed descriptor) is a message on
// standard error where it can still be written and a failing exit status.
// stdStart registers the same judgement with atexit for every other way out
// of the program (exit from deep inside, a return of main before its end);
// there, output that failed turns a status of 0 into 1.
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "etc.h"
#include "msg.h"

constexpr int MSG_OUTPUT_FAILED = 1913;   // standard output not whole, the system's reason
constexpr int MSG_OUTPUT_FAILED_ANY = 1914;  // the same when the reason was not kept

static struct {
    bool ended;     // stdEnd has run: the atexit judgement does nothing more
    int outErrno;   // the errno of the first failed write to standard output (stdWriteFailed), 0 for none
    bool outTold;   // the program told the failure of standard output in its own words (stdOutputTold)
} streams;

// Notes that the program told the failure of standard output itself; see
// etc.h.
void stdOutputTold() { streams.outTold = true; }

// Notes the reason of a failed write or flush of stream; see etc.h.
void stdWriteFailed(FILE *stream, int e) {
    if (stream == stdout && streams.outErrno == 0) streams.outErrno = e;
}

// Flushes and closes stream.  Returns 0, or the errno of the failure (for
// an earlier failed write the one noted, -1 when none was).  A close of a
// descriptor that was never open (EBADF) with nothing written is no failure.
static int closeStream(FILE *stream, int noted) {
    bool earlier = ferror(stream) != 0;
    bool pending = __fpending(stream) != 0;
    errno = 0;
    int flushed = fflush(stream);
    int flushErrno = errno;
    errno = 0;
    int closed = fclose(stream);
    int closeErrno = errno;
    if (flushed != 0) return flushErrno != 0 ? flushErrno : -1;
    if (earlier) return noted != 0 ? noted : -1;
    if (closed != 0 && (pending || closeErrno != EBADF)) return closeErrno != 0 ? closeErrno : -1;
    return 0;
}

// The catalog routine of the common message set, where the program has it.
// The graphical programs carry a msgGet of their own over their own message
// set and so cannot link msg.cpp: for them the reference stays empty (a weak
// one pulls nothing out of the library) and the built-in text is taken.
extern int msgLoadV(char *buf, size_t size, int n, va_list ap) __attribute__((weak));

// Writes message n of the common set with its arguments to standard error:
// from the catalog where the program reads it, else its built-in text.
static void tell(int n, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, n);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (msgLoadV != nullptr) msgLoadV(text, sizeof text, n, ap);
    else vsnprintf(text, sizeof text, msgdefault[n - 1], ap);
#pragma GCC diagnostic pop
    va_end(ap);
    fputs(text, stderr);
}

// The judgement at exit for a program that left without stdEnd: the exit
// status stays as it is, except that a status of 0 becomes 1 when a stream
// failed.
static void endAtExit(int status, void *) {
    if (streams.ended) return;
    int judged = stdEnd(status);
    if (judged != status) _exit(judged);
}

// Puts /dev/null on each of descriptors 0 to 2 that is closed: descriptor 0
// opened for writing only, 1 and 2 for reading only, so that a use of one
// fails as it would have on the closed descriptor.  Registers stdEnd's
// judgement for every exit.  A /dev/null that cannot be opened ends the
// process with status 1 at once: no message can safely be written then.
void stdStart() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int got = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (got != fd) _exit(1);  // the lower ones are open: got is fd or -1
    }
    streams.ended = false;
    on_exit(endAtExit, nullptr);
}

// Flushes and closes standard output and then standard error.  A failure on
// standard output is told on standard error (message 1913 with the system's
// reason, 1914 when it was not kept) unless the program told it already;
// one on standard error cannot be told.
// Returns status, or 1 in its place when status is 0 and either failed.
int stdEnd(int status) {
    streams.ended = true;
    int outFailed = closeStream(stdout, streams.outErrno);
    if (outFailed > 0 && !streams.outTold) tell(MSG_OUTPUT_FAILED, strerror(outFailed));
    if (outFailed < 0 && !streams.outTold) tell(MSG_OUTPUT_FAILED_ANY);
    int errFailed = closeStream(stderr, 0);
    if ((outFailed != 0 || errFailed != 0) && status == 0) return 1;
    return status;
}
