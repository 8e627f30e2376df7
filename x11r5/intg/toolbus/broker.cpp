// broker.cpp - toolbusd, the tool-bus broker: the message server through
// which softtavo and the other tools of one user on this host talk.
//
// "toolbusd [Directory]" makes the bus directory (mode 0700) when it is
// missing, refuses one that another user owns or others may open, listens on
// its socket "bus" and serves until SIGTERM or SIGINT, when it removes the
// socket.  A connecting peer whose kernel credentials (SO_PEERCRED) name
// another user is closed at once.  Each peer gets a number, ascending in the
// order of connection, in its welcome frame.
//
// Routing: a peer registers patterns (message type, tool class, name, host,
// directory, file; a field that is none or "-" matches anything).  A sent
// message goes to every other peer that has a matching pattern, once, with
// the id of its first matching pattern; a message addressed to one peer goes
// to that peer alone, patterns aside.  The sender itself never receives its
// message.  A message whose delivered frame would pass the frame bound is
// not delivered to that peer; its sender gets instead a FAILURE from the
// broker (sender number 0) with the message's class, name, id and place and
// message 1739 as its one data value.  One process, one thread, one poll loop; a peer that breaks the
// protocol, or whose queue passes its bound, is dropped and the broker goes
// on.  At its limit of open descriptors the broker stops accepting (the
// tools that connect wait in the listen queue) and takes them again once a
// peer's descriptor is freed.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/file.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "msg.h"
#include "wire.h"
#include "etc.h"

constexpr size_t PEER_QUEUE_MAX = 64 * 1024 * 1024;  // undelivered bytes a slow peer may hold up

// One registered pattern of a peer.
struct Pattern {
    std::string id;
    TbField fields[6];  // type, class, name, host, directory, file
};

// One connected peer.
struct Peer {
    int fd = -1;
    long number = 0;
    std::string in, out;  // bytes read and not yet framed; bytes to write
    std::vector<Pattern> patterns;
};

static struct {
    std::vector<Peer> peers;
    long nextNumber = 1;
    volatile sig_atomic_t stop = 0;
    // Set while the broker has no descriptor for another peer: the listener
    // is not polled (a pending connection would wake every poll at once)
    // until a peer's descriptor is freed or a poll's second has passed.
    bool acceptPaused = false;
} bus;

// The listening broker of a directory holds an exclusive lock on its lock
// file from before it binds the socket until it ends, so that of brokers
// started together on one directory only one listens.

// SIGTERM and SIGINT: the loop ends and removes the socket.
static void onStop(int) { bus.stop = 1; }

// The id of the first pattern of peer that matches the message fields
// (type, class, name, host, directory, file), or none.
static const std::string *matching(const Peer &peer, const TbField message[6]) {
    for (const Pattern &p : peer.patterns)
        if (tbMatches(p.fields, message)) return &p.id;
    return nullptr;
}

// Queues one frame for a peer; false when its queue would pass the bound.
static bool queueFrame(Peer &peer, const TbFrame &frame) {
    std::string payload = tbEncode(frame);
    if (peer.out.size() + payload.size() + 4 > PEER_QUEUE_MAX) return false;
    uint32_t n = (uint32_t)payload.size();
    for (int i = 0; i < 4; i++) peer.out += (char)((n >> (24 - 8 * i)) & 0xff);
    peer.out += payload;
    return true;
}

// Closes a peer; it is removed from the table by the loop.
static void dropPeer(Peer &peer) {
    if (peer.fd >= 0) close(peer.fd);
    peer.fd = -1;
    bus.acceptPaused = false;  // a descriptor is free for a waiting peer
}

constexpr size_t ANSWER_FIELD_MAX = 4096;  // bytes of each field of a message that an answer echoes

// Answers the sender of a message that could not be delivered whole: a
// FAILURE of the broker under the message's class, name, id and place (each
// cut to ANSWER_FIELD_MAX bytes, so that the answer itself fits).
static void refuseToSender(Peer &sender, const TbFrame &f, size_t size) {
    TbFrame d;
    d.op = TB_DELIVER;
    d.fields.push_back(TbField());
    d.fields.push_back(tbField("0"));
    d.fields.push_back(tbField("3"));
    for (int i = 1; i < 7; i++) {
        d.fields.push_back(f.fields[i]);
        if (d.fields.back().value.size() > ANSWER_FIELD_MAX) d.fields.back().value.resize(ANSWER_FIELD_MAX);
    }
    std::string name = d.fields[4].present ? d.fields[4].value.substr(0, 256) : "";
    std::string text = msgGet(1739, name.c_str(), std::to_string(size).c_str(), std::to_string(TB_FRAME_MAX).c_str());
    d.fields.push_back(tbField(text.c_str()));
    if (!queueFrame(sender, d)) dropPeer(sender);
}

// Routes a SEND frame of sender to the other peers; a delivery that would
// pass the frame bound is left out and the sender told once.
static void route(Peer &sender, const TbFrame &f) {
    // type, class, name, id, host, directory, file, to-peer, data...
    const TbField message[6] = {f.fields[0], f.fields[1], f.fields[2], f.fields[4], f.fields[5], f.fields[6]};
    long to = f.fields[7].present ? atol(f.fields[7].value.c_str()) : 0;
    size_t refused = 0;
    for (Peer &peer : bus.peers) {
        if (&peer == &sender || peer.fd < 0) continue;
        TbFrame d;
        d.op = TB_DELIVER;
        if (to != 0) {
            if (peer.number != to) continue;
            d.fields.push_back(TbField());
        } else {
            const std::string *id = matching(peer, message);
            if (!id) continue;
            d.fields.push_back(tbField(id->c_str()));
        }
        d.fields.push_back(tbField(std::to_string(sender.number).c_str()));
        for (int i = 0; i < 7; i++) d.fields.push_back(f.fields[i]);
        for (size_t i = 8; i < f.fields.size(); i++) d.fields.push_back(f.fields[i]);
        size_t size = tbEncode(d).size();
        if (size > TB_FRAME_MAX) {
            refused = std::max(refused, size);
            continue;
        }
        if (!queueFrame(peer, d)) dropPeer(peer);
    }
    if (refused) refuseToSender(sender, f, refused);
}

// Acts on one frame of a peer; false when the frame breaks the protocol.
static bool handleFrame(Peer &peer, const TbFrame &f) {
    if (f.op == TB_REGISTER && f.fields.size() == 7 && f.fields[0].present) {
        Pattern p;
        p.id = f.fields[0].value;
        for (int i = 0; i < 6; i++) p.fields[i] = f.fields[i + 1];
        peer.patterns.push_back(p);
        return true;
    }
    if (f.op == TB_SEND && f.fields.size() >= 8 && f.fields[0].present) {
        route(peer, f);
        return true;
    }
    return false;
}

// Accepts a connection: a peer of this user is welcomed, any other closed.
// Without a descriptor left for it the connection waits in the listen queue
// and the listener rests (bus.acceptPaused).
static void acceptPeer(int listener) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) bus.acceptPaused = true;
        return;
    }
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
        close(fd);
        return;
    }
    Peer peer;
    peer.fd = fd;
    peer.number = bus.nextNumber++;
    TbFrame w;
    w.op = TB_WELCOME;
    w.fields.push_back(tbField(std::to_string(peer.number).c_str()));
    queueFrame(peer, w);
    bus.peers.push_back(peer);
}

// Reads what a peer sent and acts on its whole frames.
static void readPeer(Peer &peer) {
    char buffer[65536];
    ssize_t got = read(peer.fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) return dropPeer(peer);
    peer.in.append(buffer, (size_t)got);
    std::vector<TbFrame> frames;
    bool good = tbTakeFrames(peer.in, frames);
    for (const TbFrame &f : frames) {
        if (peer.fd < 0) return;
        if (!handleFrame(peer, f)) return dropPeer(peer);
    }
    if (!good) dropPeer(peer);
}

// Writes what is queued for a peer, as much as it takes.
static void writePeer(Peer &peer) {
    ssize_t put = send(peer.fd, peer.out.data(), peer.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (put <= 0) return dropPeer(peer);
    peer.out.erase(0, (size_t)put);
}

// Makes and checks the directory, binds the socket; the listener, or -1
// after its message.
static int openBus(const std::string &dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        fputs(msgGet(1721, dir.c_str(), strerror(errno)), stderr);
        return -1;
    }
    if (int why = tbCheckDirectory(dir)) {
        fputs(msgGet(1721, dir.c_str(), strerror(why)), stderr);
        return -1;
    }
    std::string path = tbSocketPath(dir), lock = tbLockPath(dir);
    int held = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (held < 0) {
        fputs(msgGet(1722, lock.c_str(), strerror(errno)), stderr);
        return -1;
    }
    if (flock(held, LOCK_EX | LOCK_NB) != 0) {
        int why = errno;
        close(held);
        if (why == EWOULDBLOCK) fputs(msgGet(1723, path.c_str()), stderr);
        else fputs(msgGet(1722, lock.c_str(), strerror(why)), stderr);
        return -1;
    }
    // The lock stays held (the descriptor open) while the broker lives.
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        fputs(msgGet(1722, path.c_str(), strerror(ENAMETOOLONG)), stderr);
        return -1;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, (struct sockaddr *)&addr, sizeof addr) == 0) {
        fputs(msgGet(1723, path.c_str()), stderr);
        close(fd);
        return -1;
    }
    if (fd >= 0) close(fd);
    unlink(path.c_str());  // a socket left by a broker that ended
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, (struct sockaddr *)&addr, sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0) {
        fputs(msgGet(1722, path.c_str(), strerror(errno)), stderr);
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// Serves the bus; exit status 0 after a stop signal, 1 when it cannot start,
// 2 for a wrong command line.
int main(int argc, char **argv) {
    stdStart();
    msgInit();
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        fputs(msgGet(1720), stderr);
        return 2;
    }
    std::string dir = argc == 2 ? argv[1] : tbDirectory();
    signal(SIGPIPE, SIG_IGN);
    struct sigaction stop;
    memset(&stop, 0, sizeof stop);
    stop.sa_handler = onStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    int listener = openBus(dir);
    if (listener < 0) return 1;
    while (!bus.stop) {
        std::vector<struct pollfd> fds;
        fds.push_back({listener, (short)(bus.acceptPaused ? 0 : POLLIN), 0});
        for (Peer &p : bus.peers) fds.push_back({p.fd, (short)(POLLIN | (p.out.empty() ? 0 : POLLOUT)), 0});
        int ready = poll(fds.data(), fds.size(), 1000);
        if (ready < 0) continue;
        if (ready == 0) bus.acceptPaused = false;  // try again: a limit may have been raised
        size_t count = bus.peers.size();  // peers accepted in this round wait for the next
        for (size_t i = 0; i < count; i++) {
            Peer &p = bus.peers[i];
            short ev = fds[i + 1].revents;
            if (p.fd >= 0 && (ev & POLLOUT)) writePeer(p);
            if (p.fd >= 0 && (ev & (POLLIN | POLLHUP | POLLERR))) readPeer(p);
        }
        if (fds[0].revents & POLLIN) acceptPeer(listener);
        for (size_t i = bus.peers.size(); i-- > 0;)
            if (bus.peers[i].fd < 0) bus.peers.erase(bus.peers.begin() + (long)i);
    }
    close(listener);
    unlink(tbSocketPath(dir).c_str());
    return stdEnd(0);
}
