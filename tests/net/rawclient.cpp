// rawclient.cpp - the raw-packet test client (see rawclient.h).  Test code
// only: plain blocking sockets, every read bounded by poll.
#include "rawclient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads exactly n bytes, each wait bounded by the client's time-out.
int readExactly(RawClient *c, char *buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        struct pollfd p = {c->fd, POLLIN, 0};
        int r = poll(&p, 1, c->timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return -1;
        ssize_t k = read(c->fd, buf + got, n - got);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return -1;
        got += static_cast<size_t>(k);
    }
    return 0;
}

}  // namespace

// Connects to host (dotted) and port, from the local address from when it
// is given.  Returns 0 or -1.
int rawConnect(RawClient *c, const char *host, int port, const char *from) {
    rawClose(c);
    c->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c->fd < 0) return -1;
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    if (from && (inet_pton(AF_INET, from, &a.sin_addr) != 1 ||
                 bind(c->fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) != 0)) {
        rawClose(c);
        return -1;
    }
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host, &a.sin_addr) != 1 ||
        connect(c->fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) != 0) {
        rawClose(c);
        return -1;
    }
    int on = 1;
    setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return 0;
}

// Connects to host at the port of the TCP service named service.
int rawConnectService(RawClient *c, const char *host, const char *service) {
    struct servent *s = getservbyname(service, "tcp");
    if (s == nullptr) return -1;
    return rawConnect(c, host, ntohs(static_cast<uint16_t>(s->s_port)));
}

// Closes the connection, when there is one.
void rawClose(RawClient *c) {
    if (c->fd >= 0) close(c->fd);
    c->fd = -1;
}

// Writes exactly n bytes.  Returns 0 or -1.
int rawSendBytes(RawClient *c, const void *data, size_t n) {
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t k = send(c->fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return -1;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return 0;
}

// Sends a packet of type with payload; the length is written with "%.4d"
// whatever it is, so an oversized payload gives the header a server refuses.
int rawSend(RawClient *c, char type, const std::string &payload) {
    char header[16];
    int n = snprintf(header, sizeof header, "%c%c%.4d", 1, type, static_cast<int>(payload.size()));
    std::string packet(header, static_cast<size_t>(n));
    packet += payload;
    return rawSendBytes(c, packet.data(), packet.size());
}

// Reads one packet.  Returns 0 with its type and payload, -1 when the
// connection ends or times out or the header is not "\x01" letter four digits.
int rawRecv(RawClient *c, char *type, std::string *payload) {
    char header[6];
    if (readExactly(c, header, sizeof header) != 0) return -1;
    if (header[0] != 1) return -1;
    int length = 0;
    for (int i = 2; i < 6; i++) {
        if (header[i] < '0' || header[i] > '9') return -1;
        length = length * 10 + (header[i] - '0');
    }
    std::string data(static_cast<size_t>(length), '\0');
    if (length > 0 && readExactly(c, data.data(), data.size()) != 0) return -1;
    *type = header[1];
    if (payload) *payload = data;
    return 0;
}

// Returns 0 when the next packet is of type (its payload into payload).
int rawExpect(RawClient *c, char type, std::string *payload) {
    char t;
    std::string p;
    if (rawRecv(c, &t, &p) != 0 || t != type) return -1;
    if (payload) *payload = p;
    return 0;
}

// Returns 1 when the server has closed the connection (nothing more comes
// and the read sees its end), 0 when a byte arrived or the wait timed out.
int rawPeerClosed(RawClient *c) {
    struct pollfd p = {c->fd, POLLIN, 0};
    if (poll(&p, 1, c->timeoutMs) <= 0) return 0;
    char b;
    ssize_t k = recv(c->fd, &b, 1, MSG_PEEK);
    return k == 0 || (k < 0 && errno == ECONNRESET) ? 1 : 0;
}

// Sends a call packet and returns the server's answer: 'A', 'N', or -1.
int rawCall(RawClient *c, int call, int version) {
    if (rawSend(c, 'C', std::to_string(call) + "," + std::to_string(version)) != 0) return -1;
    char t;
    std::string p;
    if (rawRecv(c, &t, &p) != 0) return -1;
    return t == 'A' || t == 'N' ? t : -1;
}

// Sends s as an S packet (NULL as the empty string).
int rawSendString(RawClient *c, const char *s) { return rawSend(c, 'S', s ? s : ""); }

// Sends v as an L packet with its decimal text.
int rawSendLong(RawClient *c, long v) { return rawSend(c, 'L', std::to_string(v)); }

// Sends text as T chunks of at most 2048 bytes, then Z.
int rawSendText(RawClient *c, const std::string &text) {
    for (size_t i = 0; i < text.size(); i += 2048) {
        if (rawSend(c, 'T', text.substr(i, 2048)) != 0) return -1;
    }
    return rawSend(c, 'Z');
}

// Reads an answer A, or N followed by the text up to Z.  Returns 0 for A, 1
// for N, -1 otherwise.
static int readAnswer(RawClient *c, std::string *refusal) {
    char t;
    std::string p;
    if (rawRecv(c, &t, &p) != 0) return -1;
    if (t == 'A') return 0;
    if (t != 'N') return -1;
    std::string text;
    if (rawReadText(c, &text) != 0) return -1;
    if (refusal) *refusal = text;
    return 1;
}

// One FileUpload of data announced with announced bytes.  When the server
// stops reading (a refusal in the middle), its answer is read at once.
int rawUploadAs(RawClient *c, long announced, const std::string &data, std::string *refusal) {
    if (rawSend(c, 'F') != 0 || rawSendLong(c, announced) != 0) return -1;
    int rc = readAnswer(c, refusal);
    if (rc != 0) return rc;
    for (size_t i = 0; i < data.size(); i += 2048) {
        if (rawSend(c, 'B', data.substr(i, 2048)) != 0) return readAnswer(c, refusal);
    }
    if (rawSend(c, 'B') != 0) return readAnswer(c, refusal);
    return readAnswer(c, refusal);
}

// One FileUpload of data announced with its own size.
int rawUpload(RawClient *c, const std::string &data, std::string *refusal) {
    return rawUploadAs(c, static_cast<long>(data.size()), data, refusal);
}

// Reads an L packet as a number.
int rawReadLong(RawClient *c, long *v) {
    std::string p;
    if (rawExpect(c, 'L', &p) != 0) return -1;
    char *end;
    *v = strtol(p.c_str(), &end, 10);
    return *end == '\0' && !p.empty() ? 0 : -1;
}

// Reads an S packet into s.
int rawReadString(RawClient *c, std::string *s) { return rawExpect(c, 'S', s); }

// Reads T chunks up to Z; keeps the chunk sizes when asked.
int rawReadText(RawClient *c, std::string *text, std::vector<int> *chunks) {
    text->clear();
    if (chunks) chunks->clear();
    for (;;) {
        char t;
        std::string p;
        if (rawRecv(c, &t, &p) != 0) return -1;
        if (t == 'Z') return 0;
        if (t != 'T') return -1;
        *text += p;
        if (chunks) chunks->push_back(static_cast<int>(p.size()));
    }
}

// Reads the reply of a call: rc, outValues strings, the message text.
int rawReadReply(RawClient *c, int outValues, RawReply *reply) {
    reply->outValues.clear();
    if (rawReadLong(c, &reply->rc) != 0) return -1;
    for (int i = 0; i < outValues; i++) {
        std::string s;
        if (rawReadString(c, &s) != 0) return -1;
        reply->outValues.push_back(s);
    }
    return rawReadText(c, &reply->text);
}

// Reads the view text up to its Z, then the reply.
int rawReadViewReply(RawClient *c, int outValues, RawReply *reply) {
    if (rawReadText(c, &reply->viewText) != 0) return -1;
    return rawReadReply(c, outValues, reply);
}

// Sends P and reads B blocks up to the empty one.
int rawDownload(RawClient *c, std::string *data, std::vector<int> *blocks) {
    data->clear();
    if (blocks) blocks->clear();
    if (rawSend(c, 'P') != 0) return -1;
    for (;;) {
        std::string p;
        if (rawExpect(c, 'B', &p) != 0) return -1;
        if (blocks) blocks->push_back(static_cast<int>(p.size()));
        if (p.empty()) return 0;
        *data += p;
    }
}

// Sends the kill packet that ends the conversation.
int rawKill(RawClient *c) { return rawSend(c, 'K'); }

// Listens on 127.0.0.1 at a port the kernel picks.  Returns 0 or -1.
int rawListen(int *listenFd, int *port) {
    *listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (*listenFd < 0) return -1;
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(*listenFd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) != 0 || listen(*listenFd, 16) != 0 ||
        getsockname(*listenFd, reinterpret_cast<struct sockaddr *>(&a), &n) != 0) {
        close(*listenFd);
        *listenFd = -1;
        return -1;
    }
    *port = ntohs(a.sin_port);
    return 0;
}
