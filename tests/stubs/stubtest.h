// stubtest.h - what the stub tests share: a family database with users and
// host lists, the worker's side of a real loopback connection from a chosen
// client address (in the test sandbox, whose hosts file names the client
// addresses), and a client that sends a whole request before the worker
// serves it, so that one thread plays both ends.
//
// Client addresses of the sandbox's hosts file:
//   127.0.0.2  client.example   (reverse name leads back to the address)
//   127.0.0.5  other.example
//   127.0.0.4  a name of 140 characters, cut to 127 by the lookup, which then
//              leads nowhere (not confirmed)
//   127.0.0.3  no name
// Users: 1 "fam" (the family's superuser), 10 "alice", 12 "root", 13 "gone"
// (deleted) and 14 "nobody"; host lists below (kHostRows in stubtest.cpp).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbtest.h"
#include "dispatch.h"
#include "netstate.h"
#include "rawclient.h"

// One argument item of a request as the client sends it.
struct Arg {
    char kind;         // 'S', 'L', 'T' or 'F' (an upload of text's bytes)
    std::string text;  // S, T, F
    long number = 0;   // L
};
inline Arg S(const std::string &s) { return {'S', s}; }
inline Arg L(long n) { return {'L', "", n}; }
inline Arg T(const std::string &t) { return {'T', t}; }
inline Arg F(const std::string &data) { return {'F', data}; }

class StubTest : public DbTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Ends the current connection and connects a new one from source (a
    // dotted address of 127/8), accepted as the worker's connection.
    void connectFrom(const char *source);
    // Sends a call packet and its argument items without serving them.
    void sendCall(int call, int version, const std::vector<Arg> &args);
    // Sends a request, serves it and reads its reply (outValues strings after
    // the return code; the views and listings read the streamed text first).
    // The dispatcher's result goes to *served when asked.
    RawReply request(int call, const std::vector<Arg> &args, int outValues = 0, int version = 2100,
                     int *served = nullptr);
    // Starts a session (call 14) as effective with the real login real.
    RawReply startSession(const char *effective = "alice", const char *real = "root", long verbose = 0);

    // Writes an executable program into $HOME/bin (the scratch home).
    void writeProgram(const std::string &name, const std::string &script);
    // Sets the user exit of action and type to programLine.
    void setExit(const char *action, int type, const std::string &programLine);
    // Configures a recording exit for action and type; its arguments go to
    // the log that exitArgs reads.
    void recordExit(const char *action, int type);
    // The arguments the recording exit of action and type got, in order; no
    // list at all when it did not run.
    std::vector<std::string> exitArgs(const char *action, int type);
    bool exitRan(const char *action, int type);
    // The audit log's text.
    std::string auditText();
    // Every file below dir (recursively).
    static int filesBelow(const std::string &dir);

    RawClient client;
    int listenFd = -1;
    int port = 0;
    std::string scratch;  // the exit programs' $HOME
};

// Stand-ins for transactions.  standIn(call) replaces the transaction of
// call by one of the test's own while the rest of the call's description
// (shape, action, arguments, out-values, special steps) stays the code's, so
// a test of the frame does not depend on whether the real transaction is
// built yet.  The stand-in records the values it was given, one text per
// argument in wire order (numbers in decimal, an absent string as "(null)"),
// and answers like a transaction that is not served: return code 1 and
// message 329 naming the transaction.  The next StubTest::SetUp installs the
// real stubs again.
void standIn(int call);
extern std::vector<std::string> standInArgs;  // the values of the last stand-in run
extern int standInRuns;                       // stand-in runs since the last standIn()

// The hosts file of the sandbox.
extern const char *const kHosts;
