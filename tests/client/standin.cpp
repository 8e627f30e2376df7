// standin.cpp - the scripted stand-in server (see standin.h).
//
// The child process does all its reading with poll() and a 10-second limit,
// so a client that stops talking never leaves it hanging; it ends with
// _exit.  It speaks the wire by hand (its own header and payload handling),
// so that a fault in the client's packet layer cannot hide behind the same
// fault on the other side.
#include "standin.h"
#include "sendsignal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// The calls of the command-line clients, written out from the wire contract.
constexpr StandInShape shapes[] = {
    {14, "SSL", 0, false},   {2, "SS", 0, false},      {3, "SS", 0, false},        {12, "SSS", 1, false},
    {13, "SSS", 1, false},   {41, "SSS", 0, false},    {42, "SSS", 0, false},      {43, "SSSS", 0, false},
    {44, "SSSS", 0, false},  {45, "SSSSS", 1, false},  {46, "SSSSS", 1, false},    {49, "LSS", 0, false},
    {77, "SSS", 2, false},   {78, "SS", 1, false},     {81, "SSSSSSSS", 0, false}, {82, "S", 0, false},
    {83, "SSSS", 0, false},  {84, "SSSSSSSSS", 0, false}, {85, "SL", 0, true},   {89, "SSSLLSLLSSL", 0, false},
    {90, "SSLSL", 0, false},
    // Defects and features ('T': text chunks up to an end of text).
    {29, "SSSSSTSSSSSS", 1, false}, {30, "L", 0, true},   {31, "SSSSSSSSSSTSSS", 0, false}, {32, "SL", 0, true},
    {34, "ST", 0, false},           {35, "SSST", 0, false}, {67, "SSSTSSSS", 1, false},     {68, "L", 0, true},
    {70, "SSST", 0, false},         {71, "ST", 0, false}, {72, "SSSSSSTSS", 0, false},      {73, "SL", 0, true},
    // State changes, sizing and verification records.
    {33, "SSSST", 0, false}, {69, "SSST", 0, false},   {61, "SSS", 0, false},      {62, "SSS", 0, false},
    {63, "SSSS", 0, false},  {64, "SSSS", 0, false},   {65, "SSS", 0, false},      {86, "SSS", 1, false},
    {87, "SSS", 1, false},
    // Access lists, users, host lists, components, reports.
    {0, "SSS", 0, false},    {1, "SSS", 0, false},     {102, "SSS", 0, false},     {18, "SSSSSSS", 0, false},
    {19, "L", 0, true},      {20, "S", 0, false},      {21, "SSSSSSSS", 0, false}, {22, "S", 0, false},
    {23, "SL", 0, true},     {24, "SSSSS", 0, false},  {25, "S", 0, false},        {26, "SSSSS", 0, false},
    {27, "SS", 0, false},    {28, "SL", 0, true},      {75, "SS", 0, false},       {76, "SS", 0, false},
    {59, "SS", 0, false},    {60, "SS", 0, false},     {66, "SSL", 0, true},
    {74, "", 0, true},       {101, "", 0, false},
    // Environments and tracks.
    {15, "SSS", 0, false},   {16, "SS", 0, false},     {17, "SSS", 0, false},      {36, "SSSS", 1, false},
    {37, "SSS", 1, false},   {39, "SSS", 1, false},
    {38, "SSS", 1, false},   {40, "SSL", 0, true},     {80, "SSS", 0, false},      {91, "SSSS", 1, false},
    {92, "SSS", 1, false},   {93, "SSSS", 1, false},   {94, "SSSS", 1, false},
    // Files: T a text (T packets and Z), F an upload.
    {47, "SFSSLTLLS", 0, false}, {50, "SSLS", 1, false}, {51, "SSLL", 1, false, true},
    {52, "SFSLTLLL", 0, false},  {55, "SS", 0, false},
    {48, "SSLLL", 0, false},     {53, "SSLLL", 0, false}, {54, "SSLLL", 0, false},
    {56, "SSL", 0, true},        {57, "SSSSL", 0, false}, {58, "SSSLLL", 0, false},
    {79, "SS", 0, false},        {95, "SSL", 0, false},   {96, "SSSSSS", 0, false},
    {97, "L", 0, true},          {100, "SFSSLSS", 0, false},
    // Notification lists and levels.
    {4, "SSS", 0, false},    {5, "SSS", 0, false},     {7, "SS", 0, false},        {8, "SSS", 0, false},
    {9, "SS", 0, false},     {10, "SSS", 0, false},    {11, "SSL", 0, true},       {88, "SS", 0, false},
    {98, "SSSS", 0, false},  {99, "SSL", 0, false},   {6, "SSSSSLLLLSSL", 0, false},
};

constexpr int IO_LIMIT_MS = 10000;

struct Child {
    int fd = -1;   // the connection
    int log = -1;  // the log file
    std::map<int, size_t> used;  // replies taken per call
};

// Appends one line to the log.
void logLine(Child &c, std::string line) {
    for (size_t i = 0; (i = line.find('\n', i)) != std::string::npos;) line.replace(i, 1, "\\n");
    line += '\n';
    (void)!write(c.log, line.data(), line.size());
}

// Reads exactly n bytes; false on end, error or time-out.
bool readN(Child &c, char *buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        struct pollfd p = {c.fd, POLLIN, 0};
        if (poll(&p, 1, IO_LIMIT_MS) <= 0) return false;
        ssize_t r = read(c.fd, buf + got, n - got);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Reads one packet; false when none could be read.
bool readPacket(Child &c, char *type, std::string *payload) {
    char header[6];
    if (!readN(c, header, 6)) return false;
    if (header[0] != 0x01) return false;
    int length = 0;
    for (int i = 2; i < 6; i++) {
        if (header[i] < '0' || header[i] > '9') return false;
        length = length * 10 + header[i] - '0';
    }
    payload->assign(static_cast<size_t>(length), '\0');
    if (length > 0 && !readN(c, payload->data(), static_cast<size_t>(length))) return false;
    *type = header[1];
    return true;
}

// Sends one packet; false when it could not be written.
bool sendPacket(Child &c, char type, const std::string &payload = std::string()) {
    char header[8];
    snprintf(header, sizeof header, "\x01%c%04zu", type, payload.size());
    std::string all = std::string(header, 6) + payload;
    return send(c.fd, all.data(), all.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(all.size());
}

// Sends a text as T chunks of 2048 bytes and Z; with firstOnly, only the
// first chunk (the reply breaks off there).
bool sendText(Child &c, const std::string &text, bool firstOnly = false) {
    for (size_t at = 0; at < text.size(); at += 2048) {
        if (!sendPacket(c, 'T', text.substr(at, 2048))) return false;
        if (firstOnly) return false;
    }
    if (firstOnly) {
        sendPacket(c, 'T', "");
        return false;
    }
    return sendPacket(c, 'Z');
}

// The next scripted reply of call.
StandInReply nextReply(const StandIn &s, Child &c, int call) {
    auto it = s.script.find(call);
    if (it == s.script.end() || it->second.empty()) return StandInReply();
    size_t i = c.used[call]++;
    return it->second[i < it->second.size() ? i : it->second.size() - 1];
}

// Reads one S or L argument into the log.
bool readArgument(Child &c, char kind) {
    char type;
    std::string value;
    if (!readPacket(c, &type, &value)) return false;
    logLine(c, std::string(1, type) + " " + value);
    return type == kind;
}

// Reads a text argument (T packets up to Z) into one log line "T text".
bool readText(Child &c) {
    std::string all;
    for (;;) {
        char type;
        std::string value;
        if (!readPacket(c, &type, &value)) return false;
        if (type == 'Z') break;
        if (type != 'T') return false;
        all += value;
    }
    logLine(c, "T " + all);
    return true;
}

// Reads an upload (F, L size; A; B blocks up to the empty one; A) into one
// log line "F size contents".
bool readUpload(Child &c) {
    char type;
    std::string value;
    if (!readPacket(c, &type, &value) || type != 'F') return false;
    if (!readPacket(c, &type, &value) || type != 'L') return false;
    std::string size = value, contents;
    if (!sendPacket(c, 'A')) return false;
    for (;;) {
        if (!readPacket(c, &type, &value) || type != 'B') return false;
        if (value.empty()) break;
        contents += value;
    }
    logLine(c, "F " + size + " " + contents);
    return sendPacket(c, 'A');
}

// Serves one call whose packet carried payload.  Returns false when the
// connection ends.
bool serveCall(const StandIn &s, Child &c, const std::string &payload) {
    int call = atoi(payload.c_str());
    const StandInShape *shape = standinShape(call);
    if (shape == nullptr) {
        sendPacket(c, 'N');
        return false;
    }
    StandInReply reply = nextReply(s, c, call);
    if (reply.cut == StandInCut::beforeAck) return false;
    if (reply.ack == 'N') {
        sendPacket(c, 'N');
        return !reply.closeAfterNak;
    }
    if (!sendPacket(c, 'A')) return false;
    if (reply.cut == StandInCut::afterAck) return false;
    for (const char *a = shape->args; *a != '\0'; a++) {
        bool ok = *a == 'T' ? readText(c) : *a == 'F' ? readUpload(c) : readArgument(c, *a);
        if (!ok) return false;
    }
    if (shape->view && !sendText(c, reply.view)) return false;
    auto sendOuts = [&]() {
        for (int i = 0; i < shape->outs; i++) {
            std::string out = i < static_cast<int>(reply.outs.size()) ? reply.outs[i] : "defect";
            if (!sendPacket(c, 'S', out)) return false;
        }
        return true;
    };
    if (shape->outFirst && !sendOuts()) return false;
    if (!sendPacket(c, 'L', std::to_string(reply.rc))) return false;
    if (reply.cut == StandInCut::afterRc) return false;
    if (!shape->outFirst && !sendOuts()) return false;
    if (reply.cut == StandInCut::inText) {
        sendText(c, reply.text.empty() ? std::string("cut") : reply.text, true);
        return false;
    }
    return sendText(c, reply.text);
}

// Serves one connection up to its kill packet or its end.
void serve(const StandIn &s, Child &c) {
    logLine(c, "=connect");
    for (;;) {
        char type;
        std::string payload;
        if (!readPacket(c, &type, &payload)) {
            logLine(c, "=eof");
            return;
        }
        if (type == 'K') {
            logLine(c, "K");
            return;
        }
        if (type != 'C') {
            logLine(c, std::string("? ") + type);
            return;
        }
        logLine(c, "C " + payload);
        if (!serveCall(s, c, payload)) return;
    }
}

}  // namespace

const StandInShape *standinShape(int call) {
    for (const StandInShape &shape : shapes) {
        if (shape.call == call) return &shape;
    }
    return nullptr;
}

int standinStart(StandIn *s) {
    char dir[] = "/tmp/clstandinXXXXXX";
    if (mkdtemp(dir) == nullptr) return -1;
    s->dir = dir;
    s->log = s->dir + "/log";
    int logFd = open(s->log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // A stand-in that cannot start leaves nothing: its scratch directory goes.
    auto fail = [&] {
        if (logFd >= 0) close(logFd);
        if (listenFd >= 0) close(listenFd);
        std::error_code ignored;
        std::filesystem::remove_all(s->dir, ignored);
        s->dir.clear();
        return -1;
    };
    if (logFd < 0 || listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(listenFd, 16) != 0 || getsockname(listenFd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        return fail();
    }
    s->port = ntohs(addr.sin_port);
    fflush(nullptr);
    s->pid = fork();
    if (s->pid < 0) return fail();
    if (s->pid == 0) {
        Child c;
        c.log = logFd;
        for (int i = 0; i < s->connections; i++) {
            struct pollfd p = {listenFd, POLLIN, 0};
            if (poll(&p, 1, 15000) <= 0) break;
            c.fd = accept(listenFd, nullptr, nullptr);
            if (c.fd < 0) break;
            int on = 1;  // the reply's packets go out at once, as the daemon's should
            setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            serve(*s, c);
            close(c.fd);
        }
        _exit(0);
    }
    close(listenFd);
    close(logFd);
    return 0;
}

std::vector<std::string> standinFinish(StandIn *s, int timeoutMs) {
    std::vector<std::string> lines;
    if (s->pid > 0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status;
        while (waitpid(s->pid, &status, WNOHANG) != s->pid) {
            if (std::chrono::steady_clock::now() > end) {
                if (signalOwned(s->pid, geteuid(), SIGKILL) == 0) waitpid(s->pid, &status, 0);
                break;
            }
            poll(nullptr, 0, 2);
        }
        s->pid = -1;
    }
    std::ifstream in(s->log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::error_code ignored;
    if (!s->dir.empty()) std::filesystem::remove_all(s->dir, ignored);
    s->dir.clear();
    return lines;
}

StandInReply standinReply(int rc, const std::string &text, const std::string &view,
                          const std::vector<std::string> &outs) {
    StandInReply r;
    r.rc = rc;
    r.text = text;
    r.view = view;
    r.outs = outs;
    return r;
}

StandInReply standinNak(bool closeAfter) {
    StandInReply r;
    r.ack = 'N';
    r.closeAfterNak = closeAfter;
    return r;
}

StandInReply standinCut(StandInCut cut, const std::string &text) {
    StandInReply r;
    r.cut = cut;
    r.text = text;
    return r;
}

std::string standinAddress(const StandIn &s, const std::string &family) {
    return family + "@127.0.0.1@" + std::to_string(s.port);
}
