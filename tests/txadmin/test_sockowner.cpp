// The owner of a local client's socket, as the session start asks for it:
// the kernel's answer for the one socket and the socket table files agree,
// for clients of several accounts, over IPv4 and IPv6 sockets bound to the
// IPv4-mapped address, and a pair that no socket has has no owner.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "needs.h"
#include "sockowner.h"

namespace {

// A listening socket on 127.0.0.1 and an ephemeral port.
struct Listener {
    int fd = -1;
    struct sockaddr_in address {};
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
            getsockname(fd, reinterpret_cast<struct sockaddr *>(&address), &length) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~Listener() {
        if (fd >= 0) close(fd);
    }
};

// A client child of account uid connected to the listener (over an IPv6
// socket when v6), the server's accepted end and both addresses as the
// server sees them.
struct Client {
    pid_t pid = -1;
    int accepted = -1;
    struct sockaddr_in peer {}, ours {};
};

// Starts the client and accepts it.  The child holds its connection until
// the parent closes the pipe.  Returns 0 or -1.
int connectAs(const Listener &l, uid_t uid, bool v6, Client *c, int *hold) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    fflush(nullptr);
    c->pid = fork();
    if (c->pid == 0) {
        close(pipeFds[1]);
        if (setgid(uid == 0 ? 0 : 65534) != 0 || setuid(uid) != 0) _exit(90);
        int fd;
        if (v6) {
            fd = socket(AF_INET6, SOCK_STREAM, 0);
            struct sockaddr_in6 to {};
            to.sin6_family = AF_INET6;
            to.sin6_port = l.address.sin_port;
            inet_pton(AF_INET6, "::ffff:127.0.0.1", &to.sin6_addr);
            if (connect(fd, reinterpret_cast<struct sockaddr *>(&to), sizeof to) != 0) _exit(91);
        } else {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(fd, reinterpret_cast<const struct sockaddr *>(&l.address), sizeof l.address) != 0) _exit(91);
        }
        char x;
        (void)!read(pipeFds[0], &x, 1);  // until the parent is done
        _exit(0);
    }
    close(pipeFds[0]);
    *hold = pipeFds[1];
    socklen_t length = sizeof c->peer;
    c->accepted = accept4(l.fd, reinterpret_cast<struct sockaddr *>(&c->peer), &length, SOCK_CLOEXEC);
    length = sizeof c->ours;
    if (c->accepted < 0 || getsockname(c->accepted, reinterpret_cast<struct sockaddr *>(&c->ours), &length) != 0)
        return -1;
    return 0;
}

// Ends the client.
void release(Client *c, int hold) {
    close(hold);
    if (c->accepted >= 0) close(c->accepted);
    int status = 0;
    if (c->pid > 0) waitpid(c->pid, &status, 0);
}

TEST(SocketOwner, TheKernelsAnswerAndTheTablesAgreeForEveryClient) {
    if (getuid() != 0) TEST_CANNOT_RUN("clients of other accounts need root");
    Listener l;
    ASSERT_GE(l.fd, 0);
    const struct {
        uid_t uid;
        bool v6;
    } cases[] = {{0, false}, {65534, false}, {65534, true}, {0, true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(::testing::Message() << "uid " << k.uid << (k.v6 ? " over IPv6" : " over IPv4"));
        Client c;
        int hold = -1;
        ASSERT_EQ(connectAs(l, k.uid, k.v6, &c, &hold), 0);
        EXPECT_EQ(socketOwnerByDiag(c.peer, c.ours), static_cast<long>(k.uid));
        EXPECT_EQ(socketOwnerByTable(c.peer, c.ours), static_cast<long>(k.uid));
        EXPECT_EQ(socketOwner(c.peer, c.ours), static_cast<long>(k.uid));
        // The same ends the other way round are the server's own socket.
        EXPECT_EQ(socketOwner(c.ours, c.peer), 0L);
        struct sockaddr_in other = c.peer;
        other.sin_port = htons(static_cast<uint16_t>(ntohs(c.peer.sin_port) ^ 1));
        EXPECT_EQ(socketOwnerByDiag(other, c.ours), -1L);
        EXPECT_EQ(socketOwnerByTable(other, c.ours), -1L);
        release(&c, hold);
    }
}

}  // namespace
