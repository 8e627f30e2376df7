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
#include <sys/sem.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "etc.h"
#include "msg.h"
#include "netstate.h"
#include "pksv.h"

static struct {
    char hostName[NI_MAXHOST];       // the last netGetClientHostName
    char address[INET_ADDRSTRLEN];   // the last netGetClientAddress
} net;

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

// Creates the accept semaphore set of one semaphore (mode 0600; an existing
// set with the key is reused) and sets it to 1.  Returns 0, or 1 after
// semfail.
int CreateSemAccept() {
    const char *home = passwdHome();
    key_t key = home ? ftok(home, 'o') : -1;
    int id = key == -1 ? -1 : semget(key, 1, IPC_CREAT | 0600);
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

// How long ago the TCP connection fd arrived, in milliseconds, as its
// kernel record tells: the time since it last sent data
// (tcpi_last_data_sent), which for a connection that the server has not yet
// written to is the time since its handshake completed, whatever the client
// sent meanwhile (the times of the last data and acknowledgement received
// move with every byte the client sends, so a connection that sends a byte
// now and then would look new).  *whole says whether the bytes waiting to be
// read hold at least one whole packet (a client that did its part and waits
// for the answer).  Returns -1 when the kernel gives no record (a descriptor
// that is no TCP socket).
static long long connectionAgeMs(int fd, bool *whole) {
    struct tcp_info info;
    socklen_t size = sizeof info;
    memset(&info, 0, sizeof info);
    *whole = false;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(struct tcp_info, tcpi_last_data_sent) + sizeof info.tcpi_last_data_sent) {
        return -1;
    }
    char waiting[PK_BUFF_SIZE];
    ssize_t n = recv(fd, waiting, sizeof waiting, MSG_PEEK | MSG_DONTWAIT);
    char type;
    int length;
    *whole = n >= PK_HEADER_SIZE && pkParseHeader(waiting, &type, &length) == 0 && n >= PK_HEADER_SIZE + length;
    return info.tcpi_last_data_sent;
}

// Returns 1 when connections must start their session within
// netState.startTimeOut seconds of their arrival.
static int loginLimitApplies() { return netState.startTimeOut > 0 && netState.sessionStarted != nullptr; }

// Accepts one client into netState.netFd with its peer address.  The time
// of a connection that has not sent a whole packet (nothing, or the start
// of one) to start its session runs from its arrival, not from the take:
// one that waited in the listen queue past that time is logged (message
// 1745), closed at once and the next one taken, so that however many such
// connections queue up, each costs a worker only an accept; one that waited
// part of the time gets the rest (pkSvArrived).  A connection whose waiting
// bytes hold a whole packet may be a client that sent its call and waits
// for the answer behind busy slots: its time runs from the take.
// Returns 0, or 1 after message 110 ("accept").
int netAccept(int listenFd) {
    for (;;) {
        memset(&netState.address, 0, sizeof netState.address);
        netState.addressLen = sizeof netState.address;
        netState.netFd =
            myaccept(listenFd, reinterpret_cast<struct sockaddr *>(&netState.address), &netState.addressLen);
        pkSvResetInput();
        if (netState.netFd == -1) return error(msgGet(110, errnoText(errno), "accept"));
        if (!loginLimitApplies()) break;
        bool whole;
        long long age = connectionAgeMs(netState.netFd, &whole);
        if (age < 0 || whole) break;
        if (age < 1000LL * netState.startTimeOut) {
            pkSvArrived(age);
            break;
        }
        const char *name = netGetClientHostName();
        error(msgGet(1745, name ? name : netGetClientAddress(), netState.startTimeOut));
        close(netState.netFd);
        netState.netFd = -1;
        pkSvResetInput();
    }
    // A reply is several small packets written back to back; without this
    // the last one waits for the client's delayed acknowledgement.
    int on = 1;
    setsockopt(netState.netFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return 0;
}

// Looks up the name of the client's Internet address; lower-cases it and cuts
// it to 127 characters.  Returns the static name, or NULL when the address
// has no name (or no Internet peer was accepted).
const char *netGetClientHostName() {
    if (netState.addressLen == 0 || netState.address.sin_family != AF_INET) return nullptr;
    if (getnameinfo(reinterpret_cast<const struct sockaddr *>(&netState.address), sizeof netState.address,
                    net.hostName, sizeof net.hostName, nullptr, 0, NI_NAMEREQD) != 0) {
        return nullptr;
    }
    changeLower(net.hostName, 128);
    return net.hostName;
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
