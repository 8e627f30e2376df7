// pksv.cpp - the server half of the packet layer.
//
// Runs in the worker process that serves one client connection
// (netState.netFd), strictly alternating with the client: a reader blocks
// until its packet is in, a sender until its packet is written.
//
// Replies: the packets a call sends go into one reply buffer.  Outside a
// reply (pkSvBeginReply) each sender writes its packet before it returns, as
// the tests of this layer and a stand-alone caller expect.  Inside a reply
// the packets wait in the buffer and leave in as few write() calls as it
// allows: when the buffer is full, before the server reads from the client
// (the client may wait for them), and at pkSvEndReply.  Consecutive text
// chunks are filled up to the largest T packet, so a text may span packets
// at any byte; the client joins the chunks of a text up to its Z.
//
// Input: the bytes of the client go through one input buffer: a read()
// takes whatever the client has sent, so a burst of packets (a call and its
// arguments) costs one system call.  The buffer belongs to one connection:
// it is dropped when netState.netFd changes, at pkSvResetInput (netAccept
// and netShutdown call it; so must whoever sets netFd by hand) and after
// pkSvVoidInput, which the worker's signal handlers call when they shut the
// connection down, so a closed or shut connection never hands its bytes to
// a later read.
//
// Blocking and the watchdog: every packet from the client must arrive
// whole within netState.watchDogTimeOut seconds, counted from the moment the
// server starts to wait for its header; the payload's reads share the
// header's time, so a client that trickles its bytes cannot stretch it.
// Before the connection's session has started (netState.sessionStarted) the
// reads also end netState.startTimeOut seconds after the connection
// arrived (pkSvArrived: the time it waited in the listen queue counts, so
// that connections waiting behind each other never earn fresh limits; else
// from its take): the client is logged once (message 1745) and the
// connection goes to netState.dropIdle.  A read waits in poll() for the time left, on sockets
// and other descriptors alike; only the first read of a packet on a socket,
// when the packet's time ends before the connection's time to start a
// session (always once it has started), blocks in read() itself, under the
// socket's receive time-out, which is the watchdog's less a slack.  Writes: each flush of the reply buffer must
// be written whole within watchDogTimeOut seconds, however the client takes
// its bytes, and before the session has started also within the
// connection's time to start it (the same message 1745 and drop), so a
// client that sends and never reads holds its worker no longer than a
// silent one.  On a socket a write waits in poll() for the time left and
// then sends what the socket takes without blocking; on a descriptor that
// is no socket the alarm guards each flush (armed once), and an alarm that
// went off meanwhile is the watchdog's expiry, whatever the call returned.
// When a read's or a write's watchdog expires the layer raises
// SIGALRM, so the worker's watchdog handler acts as if the alarm had gone
// off (it shuts the connection down and restarts the worker), logs message
// 957 and fails.  An EINTR from any other signal just waits again for the
// time left.  The handler must be installed without SA_RESTART.
//
// Errors: every failure is logged through error() and returns 1; a typed
// reader adds message 897 naming itself when the header could not be read,
// so one lost connection leaves a short chain of lines in the log.  A payload
// longer than its receiving buffer is refused with message 809 before any of
// it is read, and a string or text payload with a NUL byte inside (which the
// C strings it becomes would cut short without a word) with message 809 once
// it has been read.
#include "pksv.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "etc.h"
#include "list.h"
#include "msg.h"
#include "netstate.h"
#include "netsv.h"

constexpr size_t PK_REPLY_SIZE = 65536;  // the reply buffer; holds many packets
constexpr size_t PK_INPUT_SIZE = 65536;  // the input buffer; holds many packets

static struct {
    char out[PK_REPLY_SIZE];  // packets not yet written, whole, in order
    size_t outUsed;           // bytes of out in use
    long lastText;            // offset in out of the last packet when it is a T packet, else -1
    int holding;              // inside a reply: packets wait for a flush
    List freeList;            // the blocks pkAllocate handed out this request
    char in[PK_INPUT_SIZE];   // bytes read from the client and not yet taken
    size_t inStart, inEnd;    // the bytes of in not yet taken
    int inFd;                 // the connection that in and the time-outs belong to; -1 for none
    int watchSet;             // 1 once inFd has been looked at; -1 before
    int bySocket;             // set: inFd is a socket, written to without blocking; else the alarm
    volatile sig_atomic_t inputVoid;  // set by pkSvVoidInput: the connection was shut down
    long long takenAt;        // when the connection was taken (ms, monotonic clock)
    long long packetDue;      // when the packet being read must be in; -1 for no limit
    size_t packetLeft;        // payload bytes of that packet not yet read
    unsigned long serial;     // counts the resets: a new number for every connection
    long recvLimitMs;         // the receive time-out set on the socket inFd (ms, 0 none); -1 not known
    int arrivedFd;            // the connection whose arrival pkSvArrived gave; -1 for none
    long long arrivedAt;      // when it arrived (ms, monotonic clock)
    int hadSession;           // a session was seen started on the connection
} pk = {.out = {}, .outUsed = 0, .lastText = -1, .holding = 0, .freeList = {}, .in = {}, .inStart = 0,
        .inEnd = 0, .inFd = -1, .watchSet = -1, .bySocket = 0, .inputVoid = 0, .takenAt = 0, .packetDue = -1,
        .packetLeft = 0, .serial = 1, .recvLimitMs = -1, .arrivedFd = -1, .arrivedAt = 0,
        .hadSession = 0};

static int flushReply();

// The client as the log names it (netClientLogName): no name is looked up
// for a log line.
static const char *clientName() { return netClientLogName(); }

// The watchdog's seconds, 0 when it is off.
static unsigned watchdogSeconds() {
    return netState.watchDogTimeOut > 0 ? static_cast<unsigned>(netState.watchDogTimeOut) : 0;
}

// The monotonic clock in milliseconds.
static long long nowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Drops the buffered input and forgets the connection it came from; see
// pksv.h.  The next connection's time starts here, or at its arrival when
// pkSvArrived gave that for the descriptor now in netState.netFd.
void pkSvResetInput() {
    bool arrived = pk.arrivedFd >= 0 && pk.arrivedFd == netState.netFd;
    if (!arrived) pk.arrivedFd = -1;
    pk.takenAt = arrived ? pk.arrivedAt : nowMs();
    pk.packetDue = -1;
    pk.packetLeft = 0;
    pk.inStart = pk.inEnd = 0;
    pk.inFd = -1;
    pk.watchSet = -1;
    pk.bySocket = 0;
    pk.inputVoid = 0;
    pk.recvLimitMs = -1;
    pk.hadSession = 0;
    pk.serial++;
}

// Notes that the connection in netState.netFd arrived ageMs milliseconds
// ago, so that its time to start a session counts from then; see pksv.h.
void pkSvArrived(long long ageMs) {
    pk.arrivedFd = netState.netFd;
    pk.arrivedAt = nowMs() - ageMs;
    if (pk.inFd == netState.netFd || pk.inFd < 0) pk.takenAt = pk.arrivedAt;
}

// Gives the connection leftMs from now to start its session; see pksv.h.
void pkSvStartDueIn(long long leftMs) { pkSvArrived(1000LL * netState.startTimeOut - leftMs); }

// The number of the connection that netState.netFd holds, 0 while the
// layer has not taken that descriptor up yet (a number that no connection
// has); see pksv.h.
unsigned long pkSvConnectionSerial() { return pk.inFd == netState.netFd && pk.inFd >= 0 ? pk.serial : 0; }

// Marks the buffered input void; safe in a signal handler.  See pksv.h.
void pkSvVoidInput() { pk.inputVoid = 1; }

// Makes the input buffer and the watchdog those of netState.netFd: drops
// bytes of another connection or of a shut one, and notes once per
// connection whether it is a socket (a descriptor that is no socket is
// written to under the alarm).
static void useConnection() {
    if (pk.inFd != netState.netFd) pkSvResetInput();
    if (pk.inputVoid) {
        pk.inputVoid = 0;
        pk.inStart = pk.inEnd = 0;
    }
    pk.inFd = netState.netFd;
    if (pk.watchSet == 1 || pk.inFd < 0) return;
    int type;
    socklen_t size = sizeof type;
    pk.bySocket = getsockopt(pk.inFd, SOL_SOCKET, SO_TYPE, &type, &size) == 0;
    pk.watchSet = 1;
}

// The watchdog of a socket expired: SIGALRM goes to the process, as the
// alarm would have sent it, so the worker's handler ends the session.
static void socketWatchdogExpired() { raise(SIGALRM); }

// Returns 1 while the connection's session has to start within
// netState.startTimeOut.
// A connection that has had a session keeps its freedom when a later
// session start on it runs (that one is refused or not, on its merits).
static int startLimitApplies() {
    if (netState.startTimeOut <= 0 || netState.sessionStarted == nullptr || pk.hadSession) return 0;
    if (!netState.sessionStarted(netState.netFd)) return 1;
    pk.hadSession = 1;
    return 0;
}

// The time the connection has left to start its session; see pksv.h.
long long pkSvStartTimeLeftMs() {
    useConnection();
    if (!startLimitApplies()) return -1;
    long long left = pk.takenAt + 1000LL * netState.startTimeOut - nowMs();
    return left > 0 ? left : 0;
}

// How a read or a write ended when it moved nothing.
enum ReadEnd { READ_FAILED = -1, READ_WATCHDOG = -2, READ_NO_SESSION = -3 };

// The milliseconds that a wait for the connection may last: until due (the
// packet's or the flush's time, -1 for none) and, before the session has
// started, until the connection's time to start it.  Sets *end to what a
// wait that runs out means (READ_WATCHDOG or READ_NO_SESSION).  Returns -1
// for no limit, 0 when the time is up.
static int timeLeft(long long due, ssize_t *end) {
    *end = READ_WATCHDOG;
    if (startLimitApplies()) {
        long long startDue = pk.takenAt + 1000LL * netState.startTimeOut;
        if (due < 0 || startDue <= due) {
            due = startDue;
            *end = READ_NO_SESSION;
        }
    }
    if (due < 0) return -1;
    long long left = due - nowMs();
    if (left <= 0) return 0;
    return left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
}

// One send of up to n bytes on the socket connection: what the socket takes
// now without blocking, else a wait in poll() until due (see timeLeft) and
// again.  The send comes first: a socket may take more than its poll says
// (a local socket reports room only while three quarters of its buffer are
// free), so waiting first could wait for a reader that reads only later.
// Returns the bytes sent, READ_FAILED with errno, READ_WATCHDOG (the time
// ran out; SIGALRM raised) or READ_NO_SESSION.
static ssize_t guardedWrite(char *buf, size_t n, long long due) {
    for (;;) {
        ssize_t end;
        int waitMs = timeLeft(due, &end);
        if (waitMs == 0) {
            if (end == READ_WATCHDOG) socketWatchdogExpired();
            return end;
        }
        ssize_t r = send(netState.netFd, buf, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r >= 0) return r;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return READ_FAILED;
        struct pollfd wait = {netState.netFd, POLLOUT, 0};
        int ready = poll(&wait, 1, waitMs);
        if (ready < 0 && errno != EINTR) return READ_FAILED;
        // Ready or not, the time left is looked at again before the next send.
    }
}

// The connection did not start its session in time: message 1745 once, and
// the connection goes to netState.dropIdle.  Returns 1.
static int noSession() {
    error(msgGet(1745, clientName(), netState.startTimeOut));
    if (netState.dropIdle) netState.dropIdle();
    return 1;
}

// The slack by which the socket's receive time-out falls short of the
// watchdog: the time between the start of a packet's time and its read.
constexpr long RECV_LIMIT_SLACK_MS = 20;

// Returns 1 when a read that blocks on the socket, bounded by its receive
// time-out, ends no later than a wait of waitMs (-1: no limit) would: the
// time-out is the watchdog's less the slack (none without a watchdog), set
// on the socket when it is not so already.  The first read of a packet
// fits; a later one, with less of the packet's time left, waits in poll().
static int blockingReadFits(int waitMs) {
    unsigned seconds = watchdogSeconds();
    long limit = seconds > 0 ? 1000L * seconds - RECV_LIMIT_SLACK_MS : 0;
    if (seconds > 0 && (limit <= 0 || waitMs < 0 || waitMs < limit)) return 0;
    if (seconds == 0 && waitMs >= 0) return 0;
    if (pk.recvLimitMs != limit) {
        struct timeval tv = {static_cast<time_t>(limit / 1000), static_cast<suseconds_t>(limit % 1000 * 1000)};
        if (setsockopt(netState.netFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return 0;
        pk.recvLimitMs = limit;
    }
    return 1;
}

// One read() of up to n bytes on the connection, waiting no longer than the
// packet's time (pk.packetDue) and, before the session has started, than
// the connection's time to start it.  On a socket the first read of a
// packet whose time ends first (always once the session has started) blocks
// under the socket's receive time-out (blockingReadFits), one system call
// where the client is already sending;
// every other wait is a poll() for the time left, and so is the wait after
// a read that ended for its time-out (or found a socket that does not
// block).  Returns the bytes read (0 at the end of the stream), READ_FAILED
// with errno, READ_WATCHDOG (the packet's time ran out; SIGALRM raised) or
// READ_NO_SESSION.
static ssize_t timedRead(char *buf, size_t n) {
    bool mayBlock = pk.bySocket != 0;
    for (;;) {
        ssize_t end;
        int waitMs = timeLeft(pk.packetDue, &end);
        if (waitMs == 0) {
            if (end == READ_WATCHDOG) socketWatchdogExpired();
            return end;
        }
        if (mayBlock && end == READ_WATCHDOG && blockingReadFits(waitMs)) {
            ssize_t r = read(netState.netFd, buf, n);
            if (r >= 0) return r;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return READ_FAILED;
            mayBlock = false;
            continue;
        }
        struct pollfd wait = {netState.netFd, POLLIN, 0};
        int ready = poll(&wait, 1, waitMs);
        if (ready < 0 && errno != EINTR) return READ_FAILED;
        if (ready <= 0) continue;  // the time left is looked at again
        ssize_t r = read(netState.netFd, buf, n);
        if (r >= 0) return r;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return READ_FAILED;
    }
}

// Reads whatever the client has sent, at least one byte, into the free end
// of the input buffer (moving what waits to its front first).  What waits in
// the reply buffer leaves first: the client may wait for it.  Returns 0, or
// 1 after message 330 (the client closed the connection), 957 (the watchdog
// expired) or 110 (read failed, or a flush failed).
static int fillInput() {
    if (pk.outUsed > 0 && flushReply() != 0) return 1;
    if (pk.inStart > 0) {
        memmove(pk.in, pk.in + pk.inStart, pk.inEnd - pk.inStart);
        pk.inEnd -= pk.inStart;
        pk.inStart = 0;
    }
    ssize_t r = timedRead(pk.in + pk.inEnd, sizeof pk.in - pk.inEnd);
    if (r == 0) return error(msgGet(330, clientName()));
    if (r == READ_WATCHDOG) return error(msgGet(957, clientName(), "pkRead()"));
    if (r == READ_NO_SESSION) return noSession();
    if (r < 0) return error(msgGet(110, errnoText(errno), "read"));
    pk.inEnd += static_cast<size_t>(r);
    return 0;
}

// Reads exactly n bytes from the client into buf and stores a NUL at buf[n]
// (buf holds n + 1 bytes).  n of 0 returns 0 and leaves buf alone.  Bytes of
// the payload whose header pkSvGetHeader read share that packet's time; any
// other read is a packet of its own, whose time starts now.  Returns 0, or 1
// after message 330 (the client closed the connection), 957 (the watchdog
// expired), 1745 (no session in time) or 110 (read failed).
int pkSvRead(int n, char *buf) {
    if (n <= 0) return 0;
    useConnection();
    size_t part = std::min(static_cast<size_t>(n), pk.packetLeft);
    if (part == 0) {
        unsigned seconds = watchdogSeconds();
        pk.packetDue = seconds > 0 ? nowMs() + 1000LL * seconds : -1;
    }
    pk.packetLeft -= part;
    size_t want = static_cast<size_t>(n), got = 0;
    while (got < want) {
        if (pk.inStart == pk.inEnd && fillInput() != 0) return 1;
        size_t take = std::min(want - got, pk.inEnd - pk.inStart);
        memcpy(buf + got, pk.in + pk.inStart, take);
        pk.inStart += take;
        got += take;
    }
    if (pk.inStart == pk.inEnd) pk.inStart = pk.inEnd = 0;
    buf[n] = '\0';
    return 0;
}

// The same reader under its other name; the server itself calls pkSvRead.
int pkRead(int n, char *buf) { return pkSvRead(n, buf); }

// Returns 1 when the armed alarm has gone off.
static int alarmExpired() {
    struct itimerval left;
    getitimer(ITIMER_REAL, &left);
    return left.it_value.tv_sec == 0 && left.it_value.tv_usec == 0;
}

// Writes the reply buffer whole to the client within the watchdog's time,
// and before the session within the connection's time to start it (on a
// descriptor that is no socket: one arming of the alarm), and empties it.
// Returns 0, or 1 after message 957 (the client did not take it all within
// watchDogTimeOut seconds), 1745 (no session in time) or 110 (write failed);
// the buffer is emptied in any case.
static int flushReply() {
    size_t total = pk.outUsed, done = 0;
    pk.outUsed = 0;
    pk.lastText = -1;
    if (total == 0) return 0;
    useConnection();
    if (pk.bySocket) {
        unsigned seconds = watchdogSeconds();
        long long due = seconds > 0 ? nowMs() + 1000LL * seconds : -1;
        while (done < total) {
            ssize_t r = guardedWrite(pk.out + done, total - done, due);
            if (r == READ_WATCHDOG) return error(msgGet(957, clientName(), "pkSvWrite()"));
            if (r == READ_NO_SESSION) return noSession();
            if (r <= 0) return error(msgGet(110, errnoText(r < 0 ? errno : EIO), "write"));
            done += static_cast<size_t>(r);
        }
        return 0;
    }
    unsigned timeout = watchdogSeconds();
    if (timeout > 0) alarm(timeout);
    int rc = 0;
    while (done < total) {
        ssize_t r = write(netState.netFd, pk.out + done, total - done);
        int e = errno;
        if (r > 0) done += static_cast<size_t>(r);
        if (done == total) break;
        if (timeout > 0 && alarmExpired()) {
            rc = error(msgGet(957, clientName(), "pkSvWrite()"));
            break;
        }
        if (r < 0 && e == EINTR) continue;
        if (r <= 0) {
            rc = error(msgGet(110, errnoText(r < 0 ? e : EIO), "write"));
            break;
        }
    }
    if (timeout > 0 && alarm(0) == 0 && rc == 0) rc = error(msgGet(957, clientName(), "pkSvWrite()"));
    return rc;
}

// Makes room for n more bytes in the reply buffer, flushing it when they do
// not fit.  Returns 0 or the flush's 1.
static int roomFor(size_t n) {
    if (pk.outUsed + n <= sizeof pk.out) return 0;
    return flushReply();
}

// Sends one packet of type with length bytes of data as its payload: into
// the reply buffer, written at once outside a reply.  Returns 0, or 1 after
// message 809 (length not 0 to 4090), 957 (the client stopped reading for
// watchDogTimeOut seconds) or 110 (write failed).
int pkSvWrite(char type, int length, const char *data) {
    if (length < 0 || length > PK_MAX_PAYLOAD) return error(msgGet(809));
    if (roomFor(static_cast<size_t>(length) + PK_HEADER_SIZE) != 0) return 1;
    char *at = pk.out + pk.outUsed;
    if (pkFormatHeader(at, type, length) != 0) return error(msgGet(809));
    if (length > 0) memcpy(at + PK_HEADER_SIZE, data, static_cast<size_t>(length));
    pk.lastText = type == PK_TEXT ? static_cast<long>(pk.outUsed) : -1;
    pk.outUsed += static_cast<size_t>(length) + PK_HEADER_SIZE;
    return pk.holding ? 0 : flushReply();
}

// Adds up to n bytes of text to the T packet that ends the reply buffer,
// until it holds PK_CHUNK_SIZE bytes, writing what comes before the packet
// when the buffer is full.  Sets *took to how many bytes it took.  Returns 0,
// or 1 when that write failed (logged once by flushReply): the text is lost
// and the caller must stop, as the reply buffer is empty again and further
// packets would only wait for the next failed write.
static int extendText(const char *text, size_t n, size_t *took) {
    *took = 0;
    if (pk.lastText < 0) return 0;
    char *header = pk.out + pk.lastText;
    char type;
    int length;
    if (pkParseHeader(header, &type, &length) != 0 || type != PK_TEXT || length >= PK_CHUNK_SIZE) return 0;
    size_t take = std::min(n, static_cast<size_t>(PK_CHUNK_SIZE - length));
    if (pk.outUsed + take > sizeof pk.out) {
        // The buffer is full: everything before the open packet leaves, and
        // the packet moves to the front to be filled.
        size_t open = static_cast<size_t>(pk.lastText), tail = pk.outUsed - open;
        pk.outUsed = open;
        if (flushReply() != 0) return 1;
        memmove(pk.out, pk.out + open, tail);
        pk.outUsed = tail;
        pk.lastText = 0;
        header = pk.out;
    }
    memcpy(pk.out + pk.outUsed, text, take);
    pk.outUsed += take;
    pkFormatHeader(header, PK_TEXT, length + static_cast<int>(take));
    *took = take;
    return 0;
}

// Starts a reply: packets wait in the reply buffer.  Returns 0.
int pkSvBeginReply() {
    pk.holding = 1;
    return 0;
}

// Ends a reply: writes what waits and sends each later packet at once.
// Returns 0, or the flush's 1.
int pkSvEndReply() {
    pk.holding = 0;
    return flushReply();
}

// Writes what waits in the reply buffer.  Returns 0 or 1.
int pkSvFlush() { return flushReply(); }

// Forgets what waits in the reply buffer, unwritten, and ends a reply (the
// connection is going).
void pkSvDiscard() {
    pk.outUsed = 0;
    pk.lastText = -1;
    pk.holding = 0;
}

// Reads and judges one header.  Returns 0 with the type letter and the
// payload length; 1 after the reader's message, 808 or 809.
int pkSvGetHeader(char *type, int *length) {
    char header[PK_HEADER_SIZE + 1];
    pk.packetLeft = 0;  // a new packet, and a new time
    if (pkSvRead(PK_HEADER_SIZE, header) != 0) return 1;
    int rc = pkParseHeader(header, type, length);
    if (rc != 0) return error(msgGet(rc));
    pk.packetLeft = static_cast<size_t>(*length);
    return 0;
}

// Reads the header of a packet that reader expects to be of type want and
// whose payload is to go into room bytes (less the NUL).  Returns 0 with the
// payload length; 1 after message 897 (no header), wrongType (another type;
// 0 logs nothing) or 809 (a payload the packet type or the room cannot hold).
static int getTypedHeader(const char *reader, char want, int wrongType, int room, int *length) {
    char type;
    if (pkSvGetHeader(&type, length) != 0) return error(msgGet(897, "pkSvGetHeader", reader));
    if (type != want) return wrongType ? error(msgGet(wrongType)) : 1;
    int limit = pkMaxPayload(type);
    if (*length > limit || *length > room) return error(msgGet(809));
    return 0;
}

// Reads the payload of a C packet of length bytes (its header already read)
// and parses the call number and the version.  Returns 0, or 1 after message
// 809 (over 11 characters), 812 (not two numbers) or the reader's message.
int pkSvGetCall(int length, int *call, int *version) {
    char buf[PK_NUMBER_SIZE + 1];
    if (length < 0 || length > PK_NUMBER_SIZE) return error(msgGet(809));
    if (pkSvRead(length, buf) != 0) return 1;
    int rc = pkParseCall(buf, length, call, version);
    if (rc != 0) return error(msgGet(rc));
    return 0;
}

// Reads an L packet into *value.  Returns 0, or 1 after message 813 (another
// type, or a payload that is not a 32-bit decimal number), 897 or 809.
int pkSvGetLong(int *value) {
    char buf[PK_NUMBER_SIZE + 1];
    int length;
    if (getTypedHeader("pkSvGetLong", PK_LONG, 813, PK_NUMBER_SIZE, &length) != 0) return 1;
    if (pkSvRead(length, buf) != 0) return 1;
    int rc = pkParseLong(buf, length, value);
    if (rc != 0) return error(msgGet(rc));
    return 0;
}

// Reads length payload bytes of an S or T packet into buf as a C string.
// Returns 0, or 1 after the reader's message or after message 809 when a NUL
// byte lies inside the payload (buf is then left empty).
static int readCharacters(int length, char *buf) {
    if (pkSvRead(length, buf) != 0) return 1;
    if (length > 0 && memchr(buf, '\0', static_cast<size_t>(length)) != nullptr) {
        buf[0] = '\0';
        return error(msgGet(809));
    }
    return 0;
}

// Reads an S packet into buf (PK_STRING_SIZE + 1 bytes), which is made empty
// first: an empty S packet leaves the empty string.  Returns 0, or 1 after
// message 811 (another type), 897 or 809 (too long, or a NUL byte inside).
int pkSvGetString(char *buf) {
    buf[0] = '\0';
    int length;
    if (getTypedHeader("pkSvGetString", PK_STRING, 811, PK_STRING_SIZE, &length) != 0) return 1;
    return readCharacters(length, buf);
}

// Reads an S packet; *str becomes a pool copy (pkAllocate, freed by pkFree)
// or NULL for the empty string, so an absent and an empty string are alike.
// Returns 0, or 1 after message 897 (and the reader's own).
int pkSvGetAllocatedString(char **str) {
    char buf[PK_STRING_SIZE + 1];
    *str = nullptr;
    if (pkSvGetString(buf) != 0) return error(msgGet(897, "pkSvGetString", "pkSvGetAllocatedString"));
    size_t n = strlen(buf);
    if (n == 0) return 0;
    *str = static_cast<char *>(pkAllocate(n + 1));
    memcpy(*str, buf, n);
    return 0;
}

// Reads one T or Z packet.  Returns 0 with the chunk in buf (PK_CHUNK_SIZE +
// 1 bytes; a T packet of length 0 gives the empty chunk), -1 at Z (buf left
// alone), 1 after message 856 (another type), 897 or 809 (too long, or a
// NUL byte inside).
int pkSvGetTextBlock(char *buf) {
    char type;
    int length;
    if (pkSvGetHeader(&type, &length) != 0) return error(msgGet(897, "pkSvGetHeader", "pkSvGetTextBlock"));
    if (type != PK_TEXT && type != PK_END_TEXT) return error(msgGet(856));
    if (length > pkMaxPayload(type)) return error(msgGet(809));
    if (type == PK_END_TEXT) return -1;
    buf[0] = '\0';
    return readCharacters(length, buf);
}

// Reads a whole text, T chunks up to the Z packet, into buf (size bytes,
// TEXT_BUFF_SIZE for the stubs' textBuff), which is made empty first; a Z
// alone reads as the empty text.  Returns 0; 1 after the chunk reader's
// message, or after message 809 when the text would not fit in buf (what
// fitted stays in buf).
int pkSvGetTextBuff(char *buf, size_t size) {
    char chunk[PK_CHUNK_SIZE + 1];
    size_t used = 0;
    buf[0] = '\0';
    for (;;) {
        int rc = pkSvGetTextBlock(chunk);
        if (rc == -1) return 0;
        if (rc != 0) return 1;
        size_t n = strlen(chunk);
        if (used + n >= size) return error(msgGet(809));
        memcpy(buf + used, chunk, n + 1);
        used += n;
    }
}

// Reads one B packet into buf (PK_CHUNK_SIZE + 1 bytes) with its length in
// *length; 0 is the end of the file.  Returns 0, or 1 after message 810
// (another type), 897 or 809.
int pkSvGetBlock(char *buf, int *length) {
    *length = 0;
    if (getTypedHeader("pkSvGetBlock", PK_BLOCK, 810, PK_CHUNK_SIZE, length) != 0) {
        *length = 0;
        return 1;
    }
    return pkSvRead(*length, buf);
}

// Returns 0 when the next packet is an F packet; 1 otherwise (another type
// is not logged; a lost header logs 897).
int pkSvGetXferFileRq() {
    int length;
    return getTypedHeader("pkSvGetXferFileRq", PK_UPLOAD, 0, 0, &length);
}

// Returns 0 when the next packet is an A packet; 1 otherwise (another type
// is not logged; a lost header logs 897).
int pkSvGetAck() {
    int length;
    return getTypedHeader("pkSvGetAck", PK_ACK, 0, 0, &length);
}

// Reads a text and prints each chunk on standard output.  Returns 0 at the
// Z packet, 1 on failure.
int pkSvGetText() {
    char chunk[PK_CHUNK_SIZE + 1];
    for (;;) {
        int rc = pkSvGetTextBlock(chunk);
        if (rc == -1) return 0;
        if (rc != 0) return 1;
        printf("%s", chunk);
    }
}

// Sends n as an L packet with its "%ld" text.  Returns 0 or 1.
int pkSvSendLong(int n) {
    char buf[PK_NUMBER_SIZE + 1];
    int length = pkFormatLong(buf, n);
    return pkSvWrite(PK_LONG, length, buf);
}

// Sends str as an S packet without terminator; NULL and "" both send an
// empty S packet.  Returns 0 or 1.
int pkSvSendString(const char *str) {
    int length = str ? static_cast<int>(strnlen(str, PK_MAX_PAYLOAD + 1)) : 0;
    return pkSvWrite(PK_STRING, length, str);
}

// Sends text as T packets of at most 2048 bytes; nothing for NULL or the
// empty text.  Inside a reply the text first fills the T packet that ends the
// reply buffer.  The caller sends the Z packet.  Returns 0, or the first
// failed send's 1.
int pkSvSendText(const char *text) {
    if (text == nullptr) return 0;
    size_t left = strlen(text);
    size_t took = 0;
    if (extendText(text, left, &took) != 0) return 1;
    text += took;
    left -= took;
    while (left > 0) {
        int n = left < PK_CHUNK_SIZE ? static_cast<int>(left) : PK_CHUNK_SIZE;
        if (pkSvWrite(PK_TEXT, n, text) != 0) return 1;
        text += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

// Sends the end of a text (Z).  Returns 0 or 1.
int pkSvSendEndOfText() { return pkSvWrite(PK_END_TEXT, 0, nullptr); }

// Sends length bytes of data as a B packet.  Returns 0 or 1.
int pkSvSendBlock(const char *data, int length) { return pkSvWrite(PK_BLOCK, length, data); }

// Sends an empty A, N, F, G, P or K packet.  Each returns 0 or 1.
int pkSvSendAck() { return pkSvWrite(PK_ACK, 0, nullptr); }
int pkSvSendNak() { return pkSvWrite(PK_NAK, 0, nullptr); }
int pkSvSendXferFileRq() { return pkSvWrite(PK_UPLOAD, 0, nullptr); }
int pkSvSendFileGet() { return pkSvWrite(PK_GET, 0, nullptr); }
int pkSvSendFilePut() { return pkSvWrite(PK_PUT, 0, nullptr); }
int pkSvSendKill() { return pkSvWrite(PK_KILL, 0, nullptr); }

// Sends a C packet "%d,%d" of call and version.  Returns 0 or 1.
int pkSvSendCall(int call, int version) {
    char buf[PK_NUMBER_SIZE + 1];
    int length = pkFormatCall(buf, call, version);
    return pkSvWrite(PK_CALL, length, buf);
}

// Returns n zero-filled bytes that live until the next pkFree; the pool owns
// them.  Running out of memory ends the process inside space().
void *pkAllocate(size_t n) {
    void *block = space(n);
    listInsert(&pk.freeList, block);
    return block;
}

// Frees every block handed out since the last pkFree.  Returns 0.
int pkFree() {
    listFreeItems(&pk.freeList, free);
    return 0;
}
