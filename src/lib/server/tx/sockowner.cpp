// sockowner.cpp - the owner of a local client's socket, for the session
// start (txinit.cpp).
//
// Runs in the worker during the session start.  The kernel is asked for the
// one socket by its exact address pair (NETLINK_SOCK_DIAG, SOCK_DIAG_BY_FAMILY
// without a dump), which costs the same however many sockets the machine
// holds; reading /proc/net/tcp instead grows with every connection in the
// table, closed ones waiting to time out included.  The table files remain
// the way where sock_diag is not available.  Nothing here logs: a socket not
// found is -1 and the caller refuses the claim.
#include "sockowner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// One end of a TCP connection as the kernel's socket table shows it: the
// address as the 32-bit value in memory (network order) and the port.
struct Endpoint {
    unsigned addr;
    unsigned port;
};

// Parses "HHHHHHHH:PPPP" (tcp) or 32 hex digits and ":PPPP" (tcp6, only an
// IPv4-mapped address) into end.  Returns 1 when it is an IPv4 end.
int parseEndpoint(const char *text, Endpoint *end) {
    unsigned w[4];
    unsigned port;
    if (sscanf(text, "%8x%8x%8x%8x:%x", &w[0], &w[1], &w[2], &w[3], &port) == 5) {
        if (w[0] != 0 || w[1] != 0 || w[2] != htonl(0x0000ffff)) return 0;
        *end = {w[3], port};
        return 1;
    }
    if (sscanf(text, "%8x:%x", &w[0], &port) == 2 && strchr(text, ':') == text + 8) {
        *end = {w[0], port};
        return 1;
    }
    return 0;
}

// Looks up in the socket table file path the socket whose own end is peer
// and whose other end is us.  Returns its owner's uid, or -1.
long tableOwner(const char *path, const Endpoint &peer, const Endpoint &us) {
    FILE *f = fopen(path, "re");
    if (f == nullptr) return -1;
    char line[512];
    long owner = -1;
    if (fgets(line, sizeof line, f) == nullptr) line[0] = '\0';  // the heading
    while (owner < 0 && fgets(line, sizeof line, f)) {
        char local[64], remote[64];
        unsigned state;
        unsigned long uid;
        if (sscanf(line, " %*s %63s %63s %x %*s %*s %*s %lu", local, remote, &state, &uid) != 4) continue;
        Endpoint l, r;
        if (!parseEndpoint(local, &l) || !parseEndpoint(remote, &r)) continue;
        if (l.addr == peer.addr && l.port == peer.port && r.addr == us.addr && r.port == us.port) {
            owner = static_cast<long>(uid);
        }
    }
    fclose(f);
    return owner;
}

// Asks sock_diag for the TCP socket of family (AF_INET or AF_INET6) with
// the exact pair.  Returns its owner's uid, -1 when there is none, -2 when
// the kernel could not be asked.
long diagOwner(int family, const struct sockaddr_in &peer, const struct sockaddr_in &us) {
    int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return -2;
    struct timeval limit = {2, 0};  // the kernel answers at once; never hang a session start on it
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct {
        struct nlmsghdr header;
        struct inet_diag_req_v2 req;
    } ask;
    memset(&ask, 0, sizeof ask);
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.header.nlmsg_seq = 1;
    ask.req.sdiag_family = static_cast<__u8>(family);
    ask.req.sdiag_protocol = IPPROTO_TCP;
    ask.req.idiag_states = ~0u;
    ask.req.id.idiag_sport = peer.sin_port;  // network order, as the kernel keeps them
    ask.req.id.idiag_dport = us.sin_port;
    if (family == AF_INET) {
        ask.req.id.idiag_src[0] = peer.sin_addr.s_addr;
        ask.req.id.idiag_dst[0] = us.sin_addr.s_addr;
    } else {  // the IPv4-mapped addresses ::ffff:a.b.c.d
        ask.req.id.idiag_src[2] = ask.req.id.idiag_dst[2] = htonl(0x0000ffff);
        ask.req.id.idiag_src[3] = peer.sin_addr.s_addr;
        ask.req.id.idiag_dst[3] = us.sin_addr.s_addr;
    }
    ask.req.id.idiag_cookie[0] = ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    struct sockaddr_nl kernel;
    memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<struct sockaddr *>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof ask)) {
        close(fd);
        return -2;
    }
    alignas(struct nlmsghdr) char reply[8192];
    ssize_t n;
    do {
        n = recv(fd, reply, sizeof reply, 0);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0) return -2;
    long owner = -2;
    int left = static_cast<int>(n);
    for (auto *h = reinterpret_cast<struct nlmsghdr *>(reply); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type == NLMSG_ERROR) {
            const auto *e = static_cast<const struct nlmsgerr *>(NLMSG_DATA(h));
            // No such socket; any other error means the kernel cannot answer.
            owner = e->error == -ENOENT ? -1 : -2;
            break;
        }
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(struct inet_diag_msg))) continue;
        const auto *m = static_cast<const struct inet_diag_msg *>(NLMSG_DATA(h));
        owner = static_cast<long>(m->idiag_uid);
        break;
    }
    return owner;
}

}  // namespace

// The kernel's answer for the one socket; see sockowner.h.
long socketOwnerByDiag(const struct sockaddr_in &peer, const struct sockaddr_in &us) {
    long owner = diagOwner(AF_INET, peer, us);
    if (owner == -1) owner = diagOwner(AF_INET6, peer, us);
    return owner;
}

// The search of the socket table files; see sockowner.h.
long socketOwnerByTable(const struct sockaddr_in &peer, const struct sockaddr_in &us) {
    Endpoint p = {peer.sin_addr.s_addr, ntohs(peer.sin_port)};
    Endpoint u = {us.sin_addr.s_addr, ntohs(us.sin_port)};
    long owner = tableOwner("/proc/net/tcp", p, u);
    if (owner < 0) owner = tableOwner("/proc/net/tcp6", p, u);
    return owner;
}

// The owner of the client's socket; see sockowner.h.
long socketOwner(const struct sockaddr_in &peer, const struct sockaddr_in &us) {
    long owner = socketOwnerByDiag(peer, us);
    return owner == -2 ? socketOwnerByTable(peer, us) : owner;
}
