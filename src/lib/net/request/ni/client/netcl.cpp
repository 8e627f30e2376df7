// netcl.cpp - connecting a command-line client to its family's server and
// ending the session (see netcl.h).
//
// The client makes one connection per run.  Name and service lookups go
// through the resolver (gethostbyname, getservbyname: IPv4, the way the
// server listens); connect() blocks until the server answers or the system
// gives up.  Every failure writes its message through error() and returns 1.
#include "netcl.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "etc.h"
#include "msg.h"
#include "pkcl.h"

static struct {
    bool broken;  // a call failed in the middle; see netMarkBroken
} netcl;

// Cuts the next field off *cursor: skips a run of '@', ends the field at the
// next '@' (overwritten by a zero byte).  Returns the field, or NULL when
// only separators were left.
static char *nextField(char **cursor) {
    char *p = *cursor;
    while (*p == '@') p++;
    if (*p == '\0') {
        *cursor = p;
        return nullptr;
    }
    char *field = p;
    while (*p != '\0' && *p != '@') p++;
    if (*p == '@') *p++ = '\0';
    *cursor = p;
    return field;
}

// Splits the address text into family, host and port (see netcl.h).
// Returns 0.
int familyAddressSplit(char *text, FamilyAddress *address) {
    char *cursor = text;
    address->family = nextField(&cursor);
    address->host = address->family ? nextField(&cursor) : nullptr;
    address->port = address->host ? nextField(&cursor) : nullptr;
    return 0;
}

// Converts the port field (strtol, base 0).  Returns 0 with *port, or 1 when
// the field is not wholly a number from 1 to 65535.  Ports above 65535 are
// refused rather than cut to 16 bits, which would connect elsewhere.
int familyAddressPort(const char *text, int *port) {
    char *end;
    errno = 0;
    long n = strtol(text, &end, 0);
    if (end == text || *end != '\0' || errno == ERANGE || n <= 0 || n > 65535) return 1;
    *port = static_cast<int>(n);
    return 0;
}

// Resolves the server's host and port and connects; see netcl.h.
int netConnect(char *addressText) {
    FamilyAddress address;
    familyAddressSplit(addressText, &address);
    const char *family = address.family ? address.family : "";
    const char *host = address.host ? address.host : family;

    struct hostent *entry = gethostbyname(host);
    if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_addr_list[0] == nullptr) {
        return error(msgGet(320, host));
    }
    struct sockaddr_in server;
    memset(&server, 0, sizeof server);
    server.sin_family = AF_INET;
    memcpy(&server.sin_addr, entry->h_addr_list[0], sizeof server.sin_addr);

    char portText[16];
    int port;
    if (address.port) {
        if (familyAddressPort(address.port, &port) != 0) return error(msgGet(463, address.port));
        snprintf(portText, sizeof portText, "%s", address.port);
    } else {
        struct servent *service = getservbyname(family, "tcp");
        if (service == nullptr) return error(msgGet(321, family));
        port = ntohs(static_cast<uint16_t>(service->s_port));
        endservent();
        snprintf(portText, sizeof portText, "%d", port);
    }
    server.sin_port = htons(static_cast<uint16_t>(port));

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return error(msgGet(322, errnoText(errno)));
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<struct sockaddr *>(&server), sizeof server);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int e = errno;
        close(fd);
        return error(msgGet(323, family, host, portText, errnoText(e)));
    }
    // A call goes out as several small packets before the client waits for
    // the reply; without this each one after the first would wait for the
    // server's delayed acknowledgement.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    netFd = fd;
    netcl.broken = false;
    return 0;
}

// Sends the kill packet on a connection that is in step and closes it.
// Returns 0.
int netDisconnect() {
    if (netFd >= 0 && !netcl.broken) pkClSendKill();
    netShutdown();
    return 0;
}

// Closes the connection and clears the out-of-step mark.  Returns close()'s
// result, -1 when there was none.
int netShutdown() {
    netcl.broken = false;
    if (netFd < 0) return -1;
    int rc = close(netFd);
    netFd = -1;
    return rc;
}

// Marks the connection out of step; see netcl.h.
void netMarkBroken() { netcl.broken = true; }

// Returns 1 when the connection is out of step, else 0.
int netIsBroken() { return netcl.broken ? 1 : 0; }
