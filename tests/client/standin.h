// standin.h - a scripted stand-in for the family's server, for tests and
// benchmarks of the clients while no daemon is at hand.
//
// standinStart forks a process that listens on 127.0.0.1 (a port of the
// kernel's choosing) and serves the given number of connections one after
// the other, speaking the packet format of packet.h: it answers each call
// packet with A (or N when scripted), reads the call's arguments by the
// call's shape (its own copy of the wire contract, independent of the
// client's table), sends the view text of a view call, then the return code,
// the out-values, the message text and the end of text.  Every packet it
// receives is written to its log, one line each:
//
//     "=connect"            a connection was accepted
//     "C 81,2100"           a call packet with its payload
//     "S r1"  "L 0"         the arguments (newlines in a payload as "\n")
//     "K"                   the kill packet (the connection then ends)
//     "=eof"                the client closed without a kill packet
//     "? X"                 a packet of another type (the connection ends)
//
// Replies are scripted per call number and taken in order; the last one
// repeats.  A call without a script gets return code 0, kind word "defect"
// for each out-value and no text.  An unknown call is answered with N and
// the connection ends, as the daemon does.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// Where a scripted reply breaks off: the connection is closed at that point.
enum class StandInCut {
    none,
    beforeAck,  // the connection ends once the call packet is in
    afterAck,   // after the A packet, before the arguments are read
    afterRc,    // after the return code
    inText,     // after the first chunk of the message text
};

struct StandInReply {
    char ack = 'A';                 // 'A', or 'N' to refuse the call
    int rc = 0;                     // the return code
    std::vector<std::string> outs;  // the out-values; missing ones are "defect"
    std::string text;               // the message text
    std::string view;               // the streamed text of a view call
    StandInCut cut = StandInCut::none;
    bool closeAfterNak = true;      // after N the connection ends, as in the daemon
};

// Replies as the tests write them: a return code with a text (and a view
// text); an N packet; a reply that breaks off.
StandInReply standinReply(int rc, const std::string &text = "", const std::string &view = "",
                          const std::vector<std::string> &outs = {});
StandInReply standinNak(bool closeAfter = true);
StandInReply standinCut(StandInCut cut, const std::string &text = "");

struct StandIn {
    int connections = 1;                              // served before the process ends
    std::map<int, std::vector<StandInReply>> script;  // replies by call number
    // Set by standinStart:
    int port = -1;
    pid_t pid = -1;
    std::string log;  // the log file
    std::string dir;  // its scratch directory
};

// The shape of a call on the wire: the arguments after the acknowledgement
// ('S' string, 'L' long), the out-values after the return code, and whether
// a view text comes first.
struct StandInShape {
    int call;
    const char *args;
    int outs;
    bool view;
    bool outFirst = false;  // the out-values come before the return code
};
const StandInShape *standinShape(int call);

// Starts the stand-in.  Returns 0, or -1 when it cannot listen or fork.
int standinStart(StandIn *s);

// Waits (at most timeoutMs) for the stand-in to end after serving its
// connections, kills it when it does not, and returns its log lines.  The
// scratch directory is removed.
std::vector<std::string> standinFinish(StandIn *s, int timeoutMs = 10000);

// The family address of the stand-in: "<family>@127.0.0.1@<port>".
std::string standinAddress(const StandIn &s, const std::string &family = "fam");
