// probe.cpp - toolbusprobe, a small tool of the tool bus for tests and
// figures: it reads steps from standard input, one per line, fields
// separated by tabs, sends what they say and prints every message it
// receives.
//
// Steps ("(none)" stands for a null value; TYPE is Request, Notify or Failure):
//   register TYPE CLASS NAME HOST DIR FILE   a pattern of its own
//   host H | dir D | file F                  the context
//   send TYPE CLASS NAME ID DATA...          one message
//   sendto PEER TYPE CLASS NAME ID DATA...   one message to one peer (@PATH: the number in that file)
//   repeat N TYPE CLASS NAME DATA...         N requests, each waited for
//   ping MS CLASS NAME DATA...               a request sent again every 250 ms until one of them is answered,
//                                            at most MS
//   wait MS                                  receive until the last request is answered, at most MS
//   idle MS                                  receive for MS
//   cutnote TEXT                             the note that ends a data value cut to fit
//   touch PATH                               make a file (a sign to the test)
//   waitfile PATH MS                         wait until a file exists
// Without -bare it first registers patterns for every message of the three
// types.  Output lines: "PEER n", "SENT id", "SENDERR text" (a send that
// did not go out whole: edl_error's errno text), "REPLIES n ms" (repeat), and
// "RECV type class name id host dir file sender data..." with tab, newline
// and backslash written as \t, \n and \\.  Exit status 1 without a bus.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <algorithm>
#include <string>
#include <vector>

#include "edl.h"

static struct {
    std::string awaited;               // the id of the last request
    std::vector<std::string> pinged;  // the ids of the requests of the running ping
    bool answered = false;
    long replies = 0;
    int type = 0;  // the type of the pattern that matched the message being delivered
} probe;

static const char *const typeNames[] = {"", "Request", "Notify", "Failure"};

// The type number of a name; 0 for an unknown one.
static int typeOf(const std::string &name) {
    for (int i = 1; i <= 3; i++)
        if (name == typeNames[i]) return i;
    return 0;
}

// A value for output: escaped, "(none)" for a null value; frees it.
static std::string shown(char *text) {
    if (!text) return "(none)";
    std::string out;
    for (const char *p = text; *p; p++) {
        if (*p == '\t') out += "\\t";
        else if (*p == '\n') out += "\\n";
        else if (*p == '\\') out += "\\\\";
        else out += *p;
    }
    edl_free_string(text);
    return out;
}

// The handler of every pattern: prints the message and notes an answer.
static void received() {
    char *id = edl_message_id();
    if (id && probe.awaited == id) probe.answered = true, probe.replies++;
    // A ping is answered by the answer to any of its requests: on a slow bus
    // that to one request comes after the next has gone out.
    else if (id && std::find(probe.pinged.begin(), probe.pinged.end(), id) != probe.pinged.end()) probe.answered = true;
    std::string line = "RECV";
    int type = probe.type;  // the interface gives no type; the matching pattern does
    line += "\t" + std::string(type >= 1 && type <= 3 ? typeNames[type] : "?");
    for (char *part : {edl_message_class(), edl_message_command(), id, edl_message_host(),
                       edl_message_directory(), edl_message_file()})
        line += "\t" + shown(part);
    line += "\t" + std::to_string(edl_message_sender());
    for (int n = 1; n <= 7; n++) {
        char *d = edl_message_data(n);
        if (!d) break;
        line += "\t" + shown(d);
    }
    printf("%s\n", line.c_str());
    fflush(stdout);
}

// The handlers of the three types.
static void receivedRequest() { probe.type = 1, received(); }
static void receivedNotify() { probe.type = 2, received(); }
static void receivedFailure() { probe.type = 3, received(); }
static const EdlHandler handlers[] = {nullptr, receivedRequest, receivedNotify, receivedFailure};

// Null for "(none)", else the text.
static const char *value(const std::string &s) { return s == "(none)" ? nullptr : s.c_str(); }

// Milliseconds of the monotonic clock.
static long nowMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Sends a message with up to seven data values from f[from].
static void sendFrom(long peer, int type, const std::string &cls, const std::string &name, const char *id,
                     const std::vector<std::string> &f, size_t from) {
    const char *d[8] = {nullptr};
    for (size_t i = from, k = 0; i < f.size() && k < 7; i++, k++) d[k] = f[i].c_str();
    if (peer) edl_send_message_to(peer, type, value(cls), value(name), id, d[0], d[1], d[2], d[3], d[4], d[5], d[6], nullptr);
    else edl_send_message(type, value(cls), value(name), id, d[0], d[1], d[2], d[3], d[4], d[5], d[6], nullptr);
    if (type == edl_Request) probe.awaited = edl_last_request_id(), probe.answered = false;
    if (int why = edl_error(nullptr)) printf("SENDERR\t%s\n", strerror(why));
}

// Runs the steps of standard input on the bus.
int main(int argc, char **argv) {
    bool bare = argc > 1 && strcmp(argv[1], "-bare") == 0;
    edl_init(&argc, argv);
    std::string where;
    if (int why = edl_error(&where)) {
        fprintf(stderr, "toolbusprobe: %s: %s\n", where.c_str(), strerror(why));
        return 1;
    }
    printf("PEER\t%ld\n", edl_own_peer());
    fflush(stdout);
    if (!bare)
        for (int t = 1; t <= 3; t++)
            edl_add_event(edl_make_event(3, edl_make_message_pattern(t, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                     nullptr, nullptr, nullptr, nullptr),
                                         handlers[t]),
                          nullptr);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> f;
        size_t at = 0;
        for (;;) {
            size_t tab = line.find('\t', at);
            f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        const std::string &step = f[0];
        if (step == "register" && f.size() == 7) {
            int t = typeOf(f[1]);
            edl_add_event(edl_make_event(3, edl_make_message_pattern(t, value(f[2]), value(f[3]), value(f[4]),
                                                                     value(f[5]), value(f[6]), nullptr, nullptr,
                                                                     nullptr, nullptr),
                                         handlers[t]),
                          nullptr);
        } else if (step == "host" && f.size() == 2) {
            edl_set_context_host(f[1].c_str());
        } else if (step == "dir" && f.size() == 2) {
            edl_set_context_directory(f[1].c_str());
        } else if (step == "file" && f.size() == 2) {
            edl_set_context_file(f[1].c_str());
        } else if (step == "send" && f.size() >= 5) {
            sendFrom(0, typeOf(f[1]), f[2], f[3], value(f[4]), f, 5);
            printf("SENT\t%s\n", probe.awaited.c_str());
        } else if (step == "sendto" && f.size() >= 6) {
            long peer = atol(f[1].c_str());
            if (f[1][0] == '@') {
                FILE *in = fopen(f[1].c_str() + 1, "r");
                if (!in || fscanf(in, "%ld", &peer) != 1) peer = 0;
                if (in) fclose(in);
            }
            sendFrom(peer, typeOf(f[2]), f[3], f[4], value(f[5]), f, 6);
        } else if (step == "repeat" && f.size() >= 5) {
            long n = atol(f[1].c_str()), start = nowMs();
            probe.replies = 0;
            for (long i = 0; i < n; i++) {
                sendFrom(0, edl_Request, f[2], f[3], nullptr, f, 5);
                long until = nowMs() + 10000;
                while (!probe.answered && nowMs() < until && edl_poll(100)) {
                }
            }
            printf("REPLIES\t%ld\t%ld\n", probe.replies, nowMs() - start);
        } else if (step == "ping" && f.size() >= 4) {
            long until = nowMs() + atol(f[1].c_str());
            probe.pinged.clear();
            do {
                sendFrom(0, edl_Request, f[2], f[3], nullptr, f, 4);
                probe.pinged.push_back(probe.awaited);
                long next = nowMs() + 250;
                while (!probe.answered && nowMs() < next && edl_poll(50)) {
                }
            } while (!probe.answered && nowMs() < until);
            printf("PING\t%s\n", probe.answered ? "answered" : "unanswered");
            probe.pinged.clear();
        } else if ((step == "wait" || step == "idle") && f.size() == 2) {
            long until = nowMs() + atol(f[1].c_str());
            while (nowMs() < until) {
                if (step == "wait" && probe.answered) break;
                if (!edl_poll((int)std::max(1L, std::min(100L, until - nowMs())))) break;
            }
        } else if (step == "cutnote" && f.size() == 2) {
            edl_set_cut_note(f[1].c_str());
        } else if (step == "touch" && f.size() == 2) {
            FILE *t = fopen(f[1].c_str(), "w");
            if (t) fclose(t);
        } else if (step == "waitfile" && f.size() == 3) {
            long until = nowMs() + atol(f[2].c_str());
            struct stat st;
            while (stat(f[1].c_str(), &st) != 0 && nowMs() < until) edl_poll(20);
        }
        fflush(stdout);
    }
    edl_finish();
    return 0;
}
