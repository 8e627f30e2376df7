// netsv.cpp - the listening socket, the serialised accept and the identity of
// the client.
//
// netInit runs once in the starting process, before it forks, so that a
// port in use ends the start on the terminal; the daemon parent, every slot
// process and worker inherit the listening socket.  Workers call netAccept, which blocks first
// on the accept semaphore (while another process of the family waits in
// accept()) and then in accept() until a client connects.  The semaphore
// operations use SEM_UNDO, so a process that dies while holding the semaphore
// gives it back.  Failures are logged through error() and returned as 1; no
// routine here ends the process: a semaphore that fails makes netAccept fail,
// and the worker ends the way it ends when it cannot accept.
#include "netsv.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ipc.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dispatch.h"
#include "etc.h"
#include "msg.h"
#include "netstate.h"
#include "pksv.h"

static struct {
    char hostName[NI_MAXHOST];       // the last netConfirmedClientHostName, "" for none
    unsigned long nameFor;           // the connection (connectionSerial) it was looked up for
    char address[INET_ADDRSTRLEN];   // the last netGetClientAddress
} net;

// Counts the connections that netAccept took.
static unsigned long connectionSerial = 1;

// The control argument of semctl, which the caller has to declare.
union SemControl {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

// Logs text and, when why is not NULL, copies it into why (size bytes).
// Returns 1.
static int listenFailed(char *why, size_t size, const char *text) {
    if (why != nullptr && size > 0) snprintf(why, size, "%s", text);
    return error(text);
}

// Looks up serviceName/tcp and listens on its port on every address with the
// system's largest backlog (SOMAXCONN), so that a burst of clients waits in
// the queue for a free slot instead of being reset.  A socket opened before a
// failure stays open in *listenFd.  The text of a failure also goes to why
// (size bytes) when why is not NULL.  Returns 0, or 1 after message 321 or
// 110.
int netInit(const char *serviceName, int *listenFd, char *why, size_t size) {
    struct servent *service = getservbyname(serviceName, "tcp");
    if (service == nullptr) return listenFailed(why, size, msgGet(321, serviceName));
    int port = service->s_port;  // already in network byte order
    endservent();
    *listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (*listenFd < 0) return listenFailed(why, size, msgGet(110, errnoText(errno), "socket"));
    int on = 1;
    if (setsockopt(*listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) {
        return listenFailed(why, size, msgGet(110, errnoText(errno), "setsockopt"));
    }
    struct sockaddr_in any;
    memset(&any, 0, sizeof any);
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = static_cast<in_port_t>(port);
    if (bind(*listenFd, reinterpret_cast<struct sockaddr *>(&any), sizeof any) != 0) {
        return listenFailed(why, size, msgGet(110, errnoText(errno), "bind"));
    }
    if (listen(*listenFd, SOMAXCONN) != 0) return listenFailed(why, size, msgGet(110, errnoText(errno), "listen"));
    return 0;
}

// Prints text on standard output (lost once the daemon has detached) and
// logs it.  Returns 1.
int semfail(const char *text) {
    fputs(text, stdout);
    fflush(stdout);
    return error(text);
}

// Creates the accept semaphore set of one semaphore (mode 0600) and sets it
// to 1.  The set is always made here (IPC_EXCL): one that an earlier run
// left is removed first, and one that this process may not remove (another
// account's) fails the creation.  Returns 0, or 1 after semfail.
int CreateSemAccept() {
    const char *home = passwdHome();
    key_t key = home ? ftok(home, 'o') : -1;
    int id = key == -1 ? -1 : semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
    if (id < 0 && errno == EEXIST) {
        int stale = semget(key, 0, 0);
        if (stale >= 0 && semctl(stale, 0, IPC_RMID) == 0) id = semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
    }
    if (id < 0) return semfail("CreateSemAccept() fail semget()\n");
    union SemControl arg;
    arg.val = 1;
    if (semctl(id, 0, SETVAL, arg) < 0) return semfail("CreateSemAccept() fail semctl()\n");
    netState.semaccept = id;
    return 0;
}

// Adds delta to semaphore 0 of semId with flags, waiting again after a
// signal whose handler returned.  Returns semop's result.
static int semChange(int semId, short delta, short flags) {
    struct sembuf op = {0, delta, flags};
    int rc;
    do {
        rc = semop(semId, &op, 1);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// Waits for the semaphore and takes it.  Returns 0, or 1 after semfail.
int semrequest(int semId) {
    if (semChange(semId, -1, SEM_UNDO) < 0) return semfail("semop failed in semrequest\n");
    return 0;
}

// Gives the semaphore back.  Returns 0, or 1 after semfail.
int semclear(int semId) {
    if (semChange(semId, 1, SEM_UNDO | IPC_NOWAIT) < 0) return semfail("semop failed in semclear\n");
    return 0;
}

// Returns 1 for the errors with which Linux's accept() passes on a fault of
// the pending connection rather than of the listening socket; accept() is
// then simply called again.
static int isPendingConnectionError(int e) {
    switch (e) {
        case EINTR: case ECONNABORTED: case EPROTO: case ENETDOWN: case ENOPROTOOPT:
        case EHOSTDOWN: case ENONET: case EHOSTUNREACH: case EOPNOTSUPP: case ENETUNREACH:
            return 1;
        default:
            return 0;
    }
}

// Takes the accept semaphore, accepts one connection and gives the semaphore
// back.  Returns the new descriptor (close-on-exec, so that child programs of
// the worker never hold the client's connection), or -1 with errno set.
int myaccept(int listenFd, struct sockaddr *addr, socklen_t *addrLen) {
    if (semrequest(netState.semaccept) != 0) return -1;
    socklen_t room = *addrLen;
    int fd;
    do {
        *addrLen = room;
        fd = accept4(listenFd, addr, addrLen, SOCK_CLOEXEC);
    } while (fd < 0 && isPendingConnectionError(errno));
    int e = errno;
    semclear(netState.semaccept);
    errno = e;
    return fd;
}

// What the kernel and the waiting bytes tell of a connection just taken.
struct Arrival {
    long long ageMs;   // how long ago it arrived; -1 when the kernel gives no record
    int firstBytes;    // the bytes of its first packet when they wait whole, else 0
    int call, version; // the call of that packet, when it is a call the dispatch serves
    bool callServed;   // that packet is such a call
};

// How long ago the TCP connection fd arrived, in milliseconds, as its
// kernel record tells: the time since it last sent data
// (tcpi_last_data_sent), which for a connection that the server has not yet
// written to is the time since its handshake completed, whatever the client
// sent meanwhile (the times of the last data and acknowledgement received
// move with every byte the client sends, so a connection that sends a byte
// now and then would look new); and whether the bytes waiting to be read
// hold a whole first packet, and whether it is a call that the dispatch
// serves (a client that sent its call and waits for the answer).  The age
// is -1 when the kernel gives no record (a descriptor that is no TCP
// socket).
static Arrival arrivalOf(int fd) {
    Arrival a = {-1, 0, 0, 0, false};
    struct tcp_info info;
    socklen_t size = sizeof info;
    memset(&info, 0, sizeof info);
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(struct tcp_info, tcpi_last_data_sent) + sizeof info.tcpi_last_data_sent) {
        return a;
    }
    a.ageMs = info.tcpi_last_data_sent;
    char waiting[PK_BUFF_SIZE];
    ssize_t n = recv(fd, waiting, sizeof waiting, MSG_PEEK | MSG_DONTWAIT);
    char type;
    int length;
    if (n < PK_HEADER_SIZE || pkParseHeader(waiting, &type, &length) != 0 || n < PK_HEADER_SIZE + length) return a;
    a.firstBytes = PK_HEADER_SIZE + length;
    a.callServed = type == PK_CALL && length <= PK_NUMBER_SIZE &&
                   pkParseCall(waiting + PK_HEADER_SIZE, length, &a.call, &a.version) == 0 &&
                   niServes(a.call, a.version);
    return a;
}

// Returns 1 when connections must start their session within
// netState.startTimeOut seconds of their arrival.
static int loginLimitApplies() { return netState.startTimeOut > 0 && netState.sessionStarted != nullptr; }

// The time that a connection whose call netAccept answered has from the
// answer to go on with its session start: a round trip and the client's
// reply to the acknowledgement, however long it waited in the listen queue.
constexpr long long ANSWER_GRACE_MS = 1000;

// The monotonic clock in milliseconds.
static long long monotonicMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A connection taken by netAccept: its descriptor and peer.
struct Taken {
    int fd;
    struct sockaddr_in address;
    socklen_t addressLen;
};

// Logs that the connection taken did not start its session in time
// (message 1745, naming its address) and closes it.
static void dropLate(const Taken &t) {
    char address[INET_ADDRSTRLEN] = "0.0.0.0";
    inet_ntop(AF_INET, &t.address.sin_addr, address, sizeof address);
    error(msgGet(1745, address, netState.startTimeOut));
    close(t.fd);
}

// accept() on listenFd into t; the accept semaphore is the caller's.
// Returns the descriptor, or -1 with errno.
static int acceptInto(int listenFd, Taken *t) {
    memset(&t->address, 0, sizeof t->address);
    int fd;
    do {
        t->addressLen = sizeof t->address;
        fd = accept4(listenFd, reinterpret_cast<struct sockaddr *>(&t->address), &t->addressLen, SOCK_CLOEXEC);
    } while (fd < 0 && isPendingConnectionError(errno));
    t->fd = fd;
    return fd;
}

// Reads the first packet (bytes long, a call) off connection fd and
// acknowledges it, as the dispatch would.  Returns 0, or 1 when the
// connection took neither.
static int answerCall(int fd, int bytes) {
    char packet[PK_BUFF_SIZE];
    if (recv(fd, packet, static_cast<size_t>(bytes), MSG_DONTWAIT) != bytes) return 1;
    char ack[PK_HEADER_SIZE + 1];
    if (pkFormatHeader(ack, PK_ACK, 0) != 0) return 1;
    return send(fd, ack, PK_HEADER_SIZE, MSG_DONTWAIT | MSG_NOSIGNAL) == PK_HEADER_SIZE ? 0 : 1;
}

// Makes t the connection of the worker.
static void useTaken(const Taken &t) {
    netState.netFd = t.fd;
    netState.address = t.address;
    netState.addressLen = t.addressLen;
    pkSvResetInput();
}

// A connection that netAccept answered and waits for.
struct Answered {
    Taken taken;
    long long due;  // the answer's time runs out (monotonic ms)
    int call, version;
};

// The answering of connections that sent their call and waited in the
// listen queue past (or nearly past) their login time, first among them:
// each is answered at once and has ANSWER_GRACE_MS to go on; meanwhile the
// connections that wait behind it in the queue are taken the same way (as
// long as the accept semaphore can be had without waiting), so that many
// stalled ones cost their grace together rather than one after another.
// The first one that sends anything after its answer is served; one with
// its time before it (it arrived later) ends the answering and is served
// itself.  Those left are logged (message 1745) and closed.  Returns 0 with
// the connection served in netState.netFd, or 1 when none was left.
static int answerLate(int listenFd, const Answered &first) {
    std::vector<Answered> waiting = {first};
    bool holding = false;  // this process holds the accept semaphore
    bool served = false;
    for (;;) {
        long long now = monotonicMs();
        std::erase_if(waiting, [&](const Answered &a) {
            if (a.due > now) return false;
            dropLate(a.taken);
            return true;
        });
        if (!holding) holding = semChange(netState.semaccept, -1, SEM_UNDO | IPC_NOWAIT) == 0;
        if (waiting.empty()) break;
        std::vector<struct pollfd> wait;
        for (const Answered &a : waiting) wait.push_back({a.taken.fd, POLLIN, 0});
        if (holding) wait.push_back({listenFd, POLLIN, 0});
        long long soonest = waiting.front().due;
        for (const Answered &a : waiting) soonest = std::min(soonest, a.due);
        // Without the semaphore another worker may free it soon: look again.
        long long waitMs = std::min(soonest - now, holding ? soonest - now : 50LL);
        int n = poll(wait.data(), wait.size(), static_cast<int>(std::max(waitMs, 0LL)));
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        size_t chosen = waiting.size();
        for (size_t i = 0; i < waiting.size() && chosen == waiting.size(); i++) {
            if (wait[i].revents == 0) continue;
            char byte;
            if (recv(waiting[i].taken.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1) chosen = i;
            else wait[i].revents = POLLHUP;  // closed or failed: dropped below
        }
        if (chosen < waiting.size()) {
            const Answered a = waiting[chosen];
            waiting.erase(waiting.begin() + static_cast<long>(chosen));
            useTaken(a.taken);
            pkSvStartDueIn(std::max(a.due - monotonicMs(), 1LL));
            netState.answered = 1;
            netState.answeredCall = a.call;
            netState.answeredVersion = a.version;
            served = true;
            break;
        }
        for (size_t i = waiting.size(); i-- > 0;) {
            if (wait[i].revents == 0) continue;
            close(waiting[i].taken.fd);
            waiting.erase(waiting.begin() + static_cast<long>(i));
        }
        if (!holding || wait.back().revents == 0) continue;
        Taken t;
        if (acceptInto(listenFd, &t) < 0) continue;
        Arrival arrival = arrivalOf(t.fd);
        long long left = 1000LL * netState.startTimeOut - arrival.ageMs;
        if (arrival.ageMs >= 0 && arrival.callServed && left <= ANSWER_GRACE_MS) {
            if (answerCall(t.fd, arrival.firstBytes) != 0) close(t.fd);
            else waiting.push_back({t, monotonicMs() + ANSWER_GRACE_MS, arrival.call, arrival.version});
        } else if (arrival.ageMs >= 0 && left <= 0) {
            dropLate(t);
        } else {
            useTaken(t);
            if (arrival.ageMs >= 0) pkSvArrived(arrival.ageMs);
            served = true;
            break;
        }
    }
    for (const Answered &a : waiting) dropLate(a.taken);
    if (holding) semclear(netState.semaccept);
    return served ? 0 : 1;
}

// Accepts one client into netState.netFd with its peer address.  The time
// of a connection to start its session runs from its arrival, not from the
// take, whatever it sent meanwhile: one that waited in the listen queue
// past that time with no whole call waiting is logged (message 1745),
// closed at once and the next one taken, so that however many such
// connections queue up, each costs a worker only an accept; one that waited
// part of the time gets the rest (pkSvArrived).  A connection that sent a
// call the dispatch serves and has less than ANSWER_GRACE_MS left may be a
// client that waits for the answer behind busy slots: it is answered
// (answerLate) and served when it goes on within that time.
// Returns 0, or 1 after message 110 ("accept").
int netAccept(int listenFd) {
    netState.answered = 0;
    for (;;) {
        memset(&netState.address, 0, sizeof netState.address);
        netState.addressLen = sizeof netState.address;
        netState.netFd =
            myaccept(listenFd, reinterpret_cast<struct sockaddr *>(&netState.address), &netState.addressLen);
        pkSvResetInput();
        if (netState.netFd == -1) return error(msgGet(110, errnoText(errno), "accept"));
        if (!loginLimitApplies()) break;
        Arrival arrival = arrivalOf(netState.netFd);
        if (arrival.ageMs < 0) break;
        long long left = 1000LL * netState.startTimeOut - arrival.ageMs;
        Taken taken = {netState.netFd, netState.address, netState.addressLen};
        if (arrival.callServed && left <= ANSWER_GRACE_MS) {
            netState.netFd = -1;
            pkSvResetInput();
            if (answerCall(taken.fd, arrival.firstBytes) != 0) {
                close(taken.fd);
                continue;
            }
            Answered first = {taken, monotonicMs() + ANSWER_GRACE_MS, arrival.call, arrival.version};
            if (answerLate(listenFd, first) == 0) break;
            continue;
        }
        if (left > 0) {
            pkSvArrived(arrival.ageMs);
            break;
        }
        netState.netFd = -1;
        pkSvResetInput();
        dropLate(taken);
    }
    // A reply is several small packets written back to back; without this
    // the last one waits for the client's delayed acknowledgement.
    int on = 1;
    setsockopt(netState.netFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connectionSerial++;
    return 0;
}

// Returns 1 when one of the IPv4 addresses of name is addr.
static int nameLeadsTo(const char *name, const struct in_addr &addr) {
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) return 0;
    int match = 0;
    for (struct addrinfo *a = found; a && !match; a = a->ai_next) {
        const auto *in = reinterpret_cast<const struct sockaddr_in *>(a->ai_addr);
        match = in->sin_addr.s_addr == addr.s_addr;
    }
    freeaddrinfo(found);
    return match;
}

// The child of netConfirmedClientHostName: writes the confirmed name of
// the client's address (nothing when there is none) on fd and ends.
[[noreturn]] static void lookUpInChild(int fd) {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int s = 1; s < NSIG; s++) sigaction(s, &byDefault, nullptr);
    char name[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const struct sockaddr *>(&netState.address), sizeof netState.address, name,
                    sizeof name, nullptr, 0, NI_NAMEREQD) == 0) {
        changeLower(name, 128);
        if (nameLeadsTo(name, netState.address.sin_addr)) {
            size_t n = strlen(name);
            if (write(fd, name, n) != static_cast<ssize_t>(n)) _exit(1);
        }
    }
    _exit(0);
}

// Looks up the client's confirmed host name (see netsv.h) in a child
// process, waiting for it no longer than the connection's time to start
// its session (else the watchdog's).
const char *netConfirmedClientHostName() {
    net.nameFor = connectionSerial;
    net.hostName[0] = '\0';
    if (netState.addressLen == 0 || netState.address.sin_family != AF_INET) return nullptr;
    // What the connection has left, less the time to write the refusal.
    long long boundMs = pkSvStartTimeLeftMs();
    if (boundMs > 0) boundMs = boundMs > 400 ? boundMs - 200 : boundMs / 2;
    if (boundMs < 0) boundMs = netState.watchDogTimeOut > 0 ? 1000LL * netState.watchDogTimeOut : -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return error(msgGet(110, errnoText(errno), "pipe")), nullptr;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        lookUpInChild(fds[1]);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return error(msgGet(110, errnoText(errno), "fork")), nullptr;
    }
    long long due = boundMs < 0 ? -1 : monotonicMs() + boundMs;
    std::string got;
    bool ended = false;
    for (;;) {
        long long left = due < 0 ? -1 : due - monotonicMs();
        if (due >= 0 && left <= 0) break;
        struct pollfd wait = {fds[0], POLLIN, 0};
        int n = poll(&wait, 1, left < 0 ? -1 : static_cast<int>(std::min(left, 0x7fffffffLL)));
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        char buf[NI_MAXHOST];
        ssize_t r = read(fds[0], buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            ended = r == 0;
            break;
        }
        got.append(buf, static_cast<size_t>(r));
    }
    close(fds[0]);
    if (!ended) kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!ended) {
        error(msgGet(1887, netGetClientAddress(), static_cast<int>(std::max(boundMs, 0LL))));
        return nullptr;
    }
    if (got.empty() || got.size() >= sizeof net.hostName) return nullptr;
    memcpy(net.hostName, got.data(), got.size() + 1);
    return net.hostName;
}

// The client as log lines name it: its confirmed host name once that was
// looked up for this connection, else its dotted address.
const char *netClientLogName() {
    if (net.nameFor == connectionSerial && net.hostName[0] != '\0') return net.hostName;
    return netGetClientAddress();
}

// Returns the client's address in dotted-decimal form in a static buffer.
const char *netGetClientAddress() {
    if (inet_ntop(AF_INET, &netState.address.sin_addr, net.address, sizeof net.address) == nullptr) {
        strcpy(net.address, "0.0.0.0");
    }
    return net.address;
}

// Closes the client connection and forgets it, with any reply packets that
// still wait (a session that ends here has lost its reply).  Returns close()'s result,
// -1 when there was none.
int netShutdown() {
    pkSvDiscard();
    if (netState.netFd < 0) {
        pkSvResetInput();
        return -1;
    }
    int rc = close(netState.netFd);
    netState.netFd = -1;
    pkSvResetInput();  // after: the closed descriptor's arrival is forgotten
    return rc;
}

// Shuts the connection down both ways and voids the read-ahead input; see
// netsv.h.
void netBreak() {
    pkSvVoidInput();
    if (netState.netFd >= 0) shutdown(netState.netFd, SHUT_RDWR);
}
