// edl.cpp - the tool-bus library (see edl.h): one connection to toolbusd
// per process, the tool's context, its events, the message being delivered
// and the loops that deliver messages to the handlers.
//
// The connection is made once by edl_init, after the bus directory has been
// found to be this user's own and closed to others.  Writes are blocking;
// reads happen only in the loop of edl_start or in edl_poll.  A message for
// which no local event matches is dropped.
#include "edl.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wire.h"

const int edl_Request = 1, edl_Notify = 2, edl_Failure = 3;

unsigned long (*SbAddInput_hookfn)(int, SbInputProc, void *) = nullptr;
unsigned long (*SbAddException_hookfn)(int, SbInputProc, void *) = nullptr;
unsigned long (*SbRemoveInput_hookfn)(unsigned long) = nullptr;
unsigned long (*SbRemoveException_hookfn)(unsigned long) = nullptr;
char *(*SbMainLoopUntil_hookfn)(char *) = nullptr;
void *(*SbBreakMainLoop_hookfn)(void *) = nullptr;

struct EdlPattern {
    TbField fields[6];  // type, class, name, host, directory, file
};

struct EdlEvent {
    EdlPattern pattern;
    EdlHandler handler;
};

// A delivered message: sender, then type, class, name, id, host, directory,
// file, data values.
struct Delivered {
    long sender = 0;
    std::vector<TbField> fields;
};

static struct {
    int fd = -1;              // the bus connection; -1 before edl_init or after its end
    long peer = 0;            // our number, from the welcome frame
    int error = ENOTCONN;     // why there is no connection
    int sendError = 0;        // why the last send did not go out whole; 0 when it did
    std::string cutNote;      // ends a data value cut to fit; none set: nothing is cut
    std::string where;        // the socket path
    std::string toolClass;
    std::string host, directory = "*", file = "*";  // the context
    std::vector<EdlEvent *> events;
    std::vector<TbFrame> pending;  // frames read but not yet delivered
    std::string in;           // bytes read and not yet framed
    const Delivered *current = nullptr;  // the message being delivered
    long sequence = 0;        // for the ids of requests
    std::string lastRequestId;
    char loopFlag = 0;        // edl_start's loop runs while 0
} edl;

// Reads the welcome frame within a few seconds; our peer number, or 0.
static long readWelcome() {
    for (int waited = 0; waited < 10000; waited += 100) {
        std::vector<TbFrame> frames;
        if (!tbTakeFrames(edl.in, frames)) return 0;
        for (size_t i = 0; i < frames.size(); i++) {
            if (frames[i].op == TB_WELCOME && !frames[i].fields.empty()) {
                edl.pending.insert(edl.pending.end(), frames.begin() + (long)i + 1, frames.end());
                return atol(frames[i].fields[0].value.c_str());
            }
        }
        struct pollfd p = {edl.fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buffer[4096];
            ssize_t got = read(edl.fd, buffer, sizeof buffer);
            if (got <= 0) return 0;
            edl.in.append(buffer, (size_t)got);
        }
    }
    return 0;
}

// Connects to the bus socket of a directory that is ours; 0 or an errno.
static int connectBus() {
    std::string dir = tbDirectory();
    edl.where = tbSocketPath(dir);
    if (int why = tbCheckDirectory(dir)) return why;
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (edl.where.size() >= sizeof addr.sun_path) return ENAMETOOLONG;
    memcpy(addr.sun_path, edl.where.c_str(), edl.where.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
        int why = errno;
        close(fd);
        return why;
    }
    edl.fd = fd;
    edl.peer = readWelcome();
    if (edl.peer == 0) {
        close(fd);
        edl.fd = -1;
        return ECONNREFUSED;
    }
    return 0;
}

// Connects and takes the library's options out of the vector.
void edl_init(int *argc, char **argv) {
    char name[256];
    if (gethostname(name, sizeof name) == 0) {
        name[sizeof name - 1] = '\0';
        edl.host.assign(name, strcspn(name, "."));
    }
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        if ((strcmp(argv[i], "-host") == 0 || strcmp(argv[i], "-class") == 0) && i + 1 < *argc) {
            if (argv[i][1] == 'h') edl.host = argv[i + 1];
            i++;
            continue;
        }
        if (strcmp(argv[i], "-nowindows") == 0) continue;
        argv[kept++] = argv[i];
    }
    if (*argc > 0) argv[kept] = nullptr;
    *argc = kept;
    if (edl.fd < 0) edl.error = connectBus();
}

void edl_tool_class(const char *name) { edl.toolClass = name ? name : ""; }
char *edl_get_context_host() { return strdup(edl.host.c_str()); }
char *edl_get_context_directory() { return strdup(edl.directory.c_str()); }
char *edl_get_context_file() { return strdup(edl.file.c_str()); }
void edl_set_context_host(const char *text) { edl.host = text ? text : ""; }
void edl_set_context_directory(const char *text) { edl.directory = text ? text : ""; }
void edl_set_context_file(const char *text) { edl.file = text ? text : ""; }

// A new pattern; the four further values are not used by this bus.
EdlPattern *edl_make_message_pattern(int type, const char *toolClass, const char *name, const char *host,
                                     const char *directory, const char *file, const char *, const char *,
                                     const char *, const char *) {
    EdlPattern *p = new EdlPattern;
    p->fields[0] = tbField(std::to_string(type).c_str());
    const char *rest[5] = {toolClass, name, host, directory, file};
    for (int i = 0; i < 5; i++) p->fields[i + 1] = tbField(rest[i]);
    return p;
}

// Binds a pattern to its handler; takes the pattern.
EdlEvent *edl_make_event(int, EdlPattern *pattern, EdlHandler handler) {
    EdlEvent *e = new EdlEvent{*pattern, handler};
    delete pattern;
    return e;
}

// Adds the event and registers its pattern with the bus.
void edl_add_event(EdlEvent *event, void *) {
    edl.events.push_back(event);
    if (edl.fd < 0) return;
    TbFrame f;
    f.op = TB_REGISTER;
    f.fields.push_back(tbField(std::to_string(edl.events.size() - 1).c_str()));
    for (const TbField &x : event->pattern.fields) f.fields.push_back(x);
    if (!tbWriteFrame(edl.fd, f)) edl.sendError = errno ? errno : EPIPE;
}

// Ends the connection: the loop stops.
static void connectionEnded() {
    if (edl.fd >= 0) close(edl.fd);
    edl.fd = -1;
    edl.error = ECONNRESET;
    edl.loopFlag = 1;
    if (SbBreakMainLoop_hookfn) SbBreakMainLoop_hookfn(nullptr);
}

// Runs the handler of one delivered frame.
static void deliver(const TbFrame &f) {
    if (f.op != TB_DELIVER || f.fields.size() < 9) return;
    Delivered d;
    d.sender = f.fields[1].present ? atol(f.fields[1].value.c_str()) : 0;
    d.fields.assign(f.fields.begin() + 2, f.fields.end());
    const TbField message[6] = {d.fields[0], d.fields[1], d.fields[2], d.fields[4], d.fields[5], d.fields[6]};
    EdlEvent *event = nullptr;
    if (f.fields[0].present) {
        size_t n = (size_t)atol(f.fields[0].value.c_str());
        if (n < edl.events.size()) event = edl.events[n];
    } else {
        for (EdlEvent *e : edl.events)
            if (tbMatches(e->pattern.fields, message)) {
                event = e;
                break;
            }
    }
    // A FAILURE of the broker itself: a message of ours was too large.
    if (d.sender == 0 && d.fields[0].present && d.fields[0].value == "3") edl.sendError = EMSGSIZE;
    if (!event || !event->handler) return;
    const Delivered *outer = edl.current;  // a handler may run a loop of its own
    edl.current = &d;
    event->handler();
    edl.current = outer;
}

// Reads what has arrived and delivers every whole frame.
static void readAndDeliver() {
    if (edl.fd < 0) return;
    char buffer[65536];
    ssize_t got = read(edl.fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) return connectionEnded();
    edl.in.append(buffer, (size_t)got);
    std::vector<TbFrame> frames;
    if (!tbTakeFrames(edl.in, frames)) return connectionEnded();
    edl.pending.insert(edl.pending.end(), frames.begin(), frames.end());
    while (!edl.pending.empty()) {
        TbFrame f = edl.pending.front();
        edl.pending.erase(edl.pending.begin());
        deliver(f);
    }
}

// The input procedure given to the tool's event loop.
static void inputProc(void *, int *, unsigned long *) { readAndDeliver(); }

// Delivers the frames read with the welcome.
static void deliverPending() {
    while (!edl.pending.empty()) {
        TbFrame f = edl.pending.front();
        edl.pending.erase(edl.pending.begin());
        deliver(f);
    }
}

// Runs the event loop until the bus connection ends.
void edl_start(int, int, int, int) {
    if (edl.fd < 0) return;
    edl.loopFlag = 0;
    deliverPending();
    if (SbAddInput_hookfn && SbMainLoopUntil_hookfn) {
        unsigned long id = SbAddInput_hookfn(edl.fd, inputProc, nullptr);
        SbMainLoopUntil_hookfn(&edl.loopFlag);
        if (SbRemoveInput_hookfn && edl.fd >= 0) SbRemoveInput_hookfn(id);
        return;
    }
    while (!edl.loopFlag && edl_poll(1000)) {
    }
}

// Closes the connection.
void edl_finish() {
    if (edl.fd >= 0) close(edl.fd);
    edl.fd = -1;
}

// Field i of the message being delivered, copied, or none.
static char *currentField(size_t i) {
    if (!edl.current || i >= edl.current->fields.size() || !edl.current->fields[i].present) return nullptr;
    return strdup(edl.current->fields[i].value.c_str());
}

char *edl_message_class() { return currentField(1); }
char *edl_message_command() { return currentField(2); }
char *edl_message_id() { return currentField(3); }
char *edl_message_host() { return currentField(4); }
char *edl_message_directory() { return currentField(5); }
char *edl_message_file() { return currentField(6); }

// Data value n (1 to 7), or for 0 the values joined by blanks.
char *edl_message_data(int n) {
    if (!edl.current) return nullptr;
    if (n > 0) return currentField(6 + (size_t)n);
    return edl_message_data_from(1);
}

// The data values from value n (1 on) to the last, joined by blanks; none
// when the message has no value n.
char *edl_message_data_from(int n) {
    if (!edl.current || n < 1) return nullptr;
    const std::vector<TbField> &f = edl.current->fields;
    size_t first = 6 + (size_t)n;
    if (f.size() <= first) return nullptr;
    std::string all;
    for (size_t i = first; i < f.size(); i++) all += (i > first ? " " : "") + f[i].value;
    return strdup(all.c_str());
}

// Directory and file joined: both given, the directory absolute, the file
// relative, the result within 1024 bytes; else none.
char *edl_make_filename(const char *, const char *directory, const char *file, const char *) {
    if (!directory || !file || directory[0] != '/' || !*file || file[0] == '/') return nullptr;
    std::string path = directory;
    if (path.back() != '/') path += '/';
    path += file;
    if (path.size() > 1024) return nullptr;
    return strdup(path.c_str());
}

// Cuts data values of a frame, the longest first, until its payload fits
// in room: each cut value keeps what fits (never half of a multi-byte
// character) and ends with the cut note.  false when it cannot be made to
// fit.
static bool cutToFit(TbFrame &f, size_t room, size_t firstData) {
    for (;;) {
        size_t size = tbEncode(f).size();
        if (size <= room) return true;
        size_t longest = 0;
        for (size_t i = firstData; i < f.fields.size(); i++)
            if (!longest || f.fields[i].value.size() > f.fields[longest].value.size()) longest = i;
        std::string &v = f.fields[longest].value;
        if (!longest || v.size() <= edl.cutNote.size()) return false;
        size_t over = size - room, keep = v.size() > over + edl.cutNote.size() ? v.size() - over - edl.cutNote.size() : 0;
        while (keep > 0 && ((unsigned char)v[keep] & 0xc0) == 0x80) keep--;
        v = v.substr(0, keep) + edl.cutNote;
    }
}

// Sends one message with the given data values to peer (0: routed by
// patterns).  One that would pass the bound of the bus is not sent, or for a
// notice or failure with a cut note set, goes out with its data cut to fit;
// either way edl_error then says EMSGSIZE.
static void sendMessage(long peer, int type, const char *toolClass, const char *name, const char *id, va_list ap) {
    std::string madeId;
    if (!id && type == edl_Request) {
        madeId = std::to_string(edl.peer) + "." + std::to_string(++edl.sequence);
        id = madeId.c_str();
    }
    if (type == edl_Request) edl.lastRequestId = id ? id : "";
    TbFrame f;
    f.op = TB_SEND;
    f.fields.push_back(tbField(std::to_string(type).c_str()));
    for (const char *x : {toolClass, name, id, edl.host.c_str(), edl.directory.c_str(), edl.file.c_str()})
        f.fields.push_back(tbField(x));
    f.fields.push_back(peer ? tbField(std::to_string(peer).c_str()) : TbField());
    while (const char *value = va_arg(ap, const char *)) f.fields.push_back(tbField(value));
    edl.sendError = 0;
    if (tbEncode(f).size() > TB_SEND_MAX) {
        edl.sendError = EMSGSIZE;
        if (type == edl_Request || edl.cutNote.empty() || !cutToFit(f, TB_SEND_MAX, 8)) return;
    }
    if (edl.fd >= 0 && !tbWriteFrame(edl.fd, f)) edl.sendError = errno ? errno : EPIPE;
}

void edl_send_message(int type, const char *toolClass, const char *name, const char *id, ...) {
    va_list ap;
    va_start(ap, id);
    sendMessage(0, type, toolClass, name, id, ap);
    va_end(ap);
}

void edl_send_message_to(long peer, int type, const char *toolClass, const char *name, const char *id, ...) {
    va_list ap;
    va_start(ap, id);
    if (peer > 0) sendMessage(peer, type, toolClass, name, id, ap);
    va_end(ap);
}

void edl_free_string(char *text) { free(text); }
long edl_own_peer() { return edl.fd >= 0 ? edl.peer : 0; }
long edl_message_sender() { return edl.current ? edl.current->sender : 0; }
std::string edl_last_request_id() { return edl.lastRequestId; }

// Waits up to ms for messages and delivers them; false once the
// connection has ended.
bool edl_poll(int ms) {
    deliverPending();
    if (edl.fd < 0) return false;
    struct pollfd p = {edl.fd, POLLIN, 0};
    if (poll(&p, 1, ms) > 0) readAndDeliver();
    return edl.fd >= 0;
}

int edl_error(std::string *where) {
    if (where) *where = edl.where;
    return edl.fd >= 0 ? edl.sendError : edl.error;
}

void edl_set_cut_note(const char *note) { edl.cutNote = note ? note : ""; }
