// A hostile client against a running tavod for a real family account: well
// formed packets that say wrong things.  Calls before any session start and
// after a refused one, changing calls with missing, extra, mistyped and
// oversized arguments, and clients that stop in the middle of a call or a
// reply.  The server runs as one process serving session after session, so
// a worker that died of a signal ends the server and the next connection is
// not served; the database is dumped before and after every request that
// must change nothing.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "calltable.h"
#include "family.h"
#include "msg.h"
#include "needs.h"
#include "rawclient.h"
#include "sandbox.h"
#include "stubframe.h"
#include "stubs.h"
#include "stubtest.h"

namespace {

class WireHostile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        SandboxFiles files;
        files.hosts = kHosts;
        if (sandboxEnter(&why, files) != 0) TEST_CANNOT_RUN(why);
        FamilyOptions options;
        options.mkfamilyArgs = {"-host", "client.example", "-superuser", "root"};
        ASSERT_EQ(familyMake(&family, &why, options), 0) << why;
    }
    void TearDown() override { familyRemove(&family); }

    // Starts tavod as one process that serves session after session.
    void startSingle() {
        TavodOptions stay;
        stay.wait = false;
        ASSERT_EQ(tavodStart(family, {family.name, "0"}, &server, stay), 0);
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    }
    // True while the single server process runs (no signal ended it).
    bool serverAlive() {
        int status = 0;
        int rc = familyWaitExit(server.pid, 0, &status);
        if (rc == 0) {
            ADD_FAILURE() << "the server ended: "
                          << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                  : "status " + std::to_string(WEXITSTATUS(status)));
        }
        return rc == -1;
    }
    void connect(RawClient *c) { ASSERT_EQ(rawConnect(c, "127.0.0.1", family.port, "127.0.0.2"), 0); }
    // Starts a session on c; returns its return code.
    long session(RawClient *c, const char *effective = "root", const char *real = "root") {
        RawReply r;
        if (rawCall(c, 14, 2100) != 'A') return -1;
        if (rawSendString(c, effective) || rawSendString(c, real) || rawSendLong(c, 0)) return -1;
        if (rawReadReply(c, 0, &r) != 0) return -1;
        return r.rc;
    }
    // A new connection with a session of the superuser: the server serves.
    void served(RawClient *c) {
        connect(c);
        ASSERT_EQ(session(c), 0) << "the next connection is served";
    }
    // The database's rows as SQL text, but for the serials of SEQUENCE: a
    // transaction commits an id it reserves at once, so that concurrent
    // workers never wait on each other's reservations, and a refusal after
    // that leaves the serial used.
    std::string dump() {
        std::string out, kept, line;
        EXPECT_EQ(familySql(family, ".dump", &out), 0);
        std::istringstream lines(out);
        while (std::getline(lines, line)) {
            if (line.rfind("INSERT INTO SEQUENCE ", 0) != 0) kept += line + "\n";
        }
        return kept;
    }
    // The transfer directories of the family's workers left in /var/tmp.
    std::vector<std::string> transferDirs() {
        std::vector<std::string> left;
        DIR *d = opendir("/var/tmp");
        if (d == nullptr) return left;
        while (struct dirent *e = readdir(d)) {
            std::string path = std::string("/var/tmp/") + e->d_name;
            struct stat st;
            if (strncmp(e->d_name, "tavo", 4) == 0 && lstat(path.c_str(), &st) == 0 && st.st_uid == family.uid) {
                left.push_back(path);
            }
        }
        closedir(d);
        return left;
    }
    // A call of strings on c; its reply.
    RawReply call(RawClient *c, int number, const std::vector<const char *> &strings) {
        RawReply r;
        EXPECT_EQ(rawCall(c, number, 2100), 'A');
        for (const char *s : strings) EXPECT_EQ(rawSendString(c, s), 0);
        EXPECT_EQ(rawReadReply(c, 0, &r), 0);
        return r;
    }
    std::string audit() {
        std::ifstream in(family.home + "/audit/log");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    TestFamily family;
    TavodStart server;
};

// How many times needle occurs in text.
size_t occurrences(const std::string &text, const std::string &needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

// One item of a call's arguments as the hostile client sends it.
enum Fault {
    FAULT_NONE,        // every item as expected
    FAULT_MISSING,     // the last item is left out and the connection closed
    FAULT_EXTRA,       // one S more after the last item
    FAULT_S_FOR_L,     // the first long is sent as a string
    FAULT_L_FOR_S,     // the first string is sent as a long
    FAULT_LONG_TEXT,   // every long as this payload text
    FAULT_WIDE,        // every string this wide
    FAULT_HUGE_TEXT,   // every text 1 MB
    FAULT_KILL,        // K in place of the first item
};

struct Variant {
    const char *name;
    Fault fault;
    std::string value;   // FAULT_LONG_TEXT: the payload; FAULT_WIDE: its width as text
    bool needs;          // the call must have an item of the kind the fault is about
    char kind;           // that kind ('L' longs, 'S' strings, 'T' texts, 0 any)
    bool closes;         // the server ends the connection without a reply
};

// Sends the items of wire (the call's argument kinds) with fault; returns 0,
// or -1 when a send failed.
int sendItems(RawClient *c, const char *wire, int version, const Variant &v) {
    size_t n = strlen(wire);
    bool swapped = false;
    for (size_t i = 0; i < n; i++) {
        char k = wire[i];
        if (k == 'V' && version != 2209) continue;
        if (v.fault == FAULT_MISSING && i + 1 == n) return 0;
        if (v.fault == FAULT_KILL) return rawKill(c);
        bool isLong = k == 'L' || k == 'O' || k == 'V';
        int rc = 0;
        if (isLong && v.fault == FAULT_S_FOR_L && !swapped) {
            swapped = true;
            rc = rawSendString(c, "1");
        } else if (k == 'S' && v.fault == FAULT_L_FOR_S && !swapped) {
            swapped = true;
            rc = rawSendLong(c, 1);
        } else if (isLong && v.fault == FAULT_LONG_TEXT) {
            rc = rawSend(c, 'L', v.value);
        } else if (isLong) {
            rc = rawSendLong(c, 0);
        } else if (k == 'S') {
            rc = rawSendString(c, v.fault == FAULT_WIDE ? std::string(std::stoul(v.value), 'w').c_str() : "x");
        } else if (k == 'T') {
            rc = rawSendText(c, v.fault == FAULT_HUGE_TEXT ? std::string(1 << 20, 't') : std::string("remarks"));
        } else if (k == 'F') {
            rc = rawUpload(c, "content\n") == 0 ? 0 : -1;
        }
        if (rc != 0) return -1;
    }
    if (v.fault == FAULT_EXTRA) return rawSendString(c, "extra");
    return 0;
}

// Reads the reply of the call of spec; returns 0 with it in *r, or -1.
int readReply(RawClient *c, const StubSpec &spec, RawReply *r) {
    int outs = static_cast<int>(strlen(spec.outs));
    if (spec.steps & STEP_OUT_FIRST) {
        std::string first;
        if (rawReadString(c, &first) != 0) return -1;
        outs--;
    }
    if (stubEndsViewText(spec.shape)) return rawReadViewReply(c, outs, r);
    return rawReadReply(c, outs, r);
}

// Nothing but a session start is served before one succeeded: every call
// number, numbers no call has, wrong versions, payloads that are no call
// and the other packet types end the connection; no row changes.
TEST_F(WireHostile, NothingIsServedBeforeTheSessionStart) {
    startSingle();
    struct Packet {
        char type;
        std::string payload;
        int reply;  // 'A', 'N', or 0 for none
    };
    std::vector<Packet> packets;
    for (int call = 0; call < niNumCalls; call++) {
        if (call != 14) packets.push_back({'C', std::to_string(call) + ",2100", 'A'});
    }
    const std::vector<Packet> strange = {
        {'C', "103,2100", 'N'},    {'C', "-1,2100", 'N'},     {'C', "99999,2100", 'N'},
        {'C', "25,2101", 'N'},     {'C', "14,0", 'N'},         {'C', "14,-2100", 'N'},
        {'C', "C", 0},             {'C', "14", 0},            {'C', "14,", 0},
        {'C', ",2100", 0},         {'C', "", 0},              {'C', "14,2100,1", 0},
        {'C', "99999999999", 0},   {'C', "2147483647,2100", 0}, {'C', " 14,2100", 0},
        {'P', "", 0},              {'G', "", 0},              {'S', "root", 0},
        {'L', "14", 0},            {'A', "", 0},              {'Z', "", 0},
        {'B', "", 0},              {'F', "", 0},
    };
    packets.insert(packets.end(), strange.begin(), strange.end());
    std::string before = dump();
    for (const Packet &p : packets) {
        SCOPED_TRACE(std::string(1, p.type) + " \"" + p.payload + "\"");
        RawClient c;
        connect(&c);
        ASSERT_EQ(rawSend(&c, p.type, p.payload), 0);
        if (p.reply != 0) {
            ASSERT_EQ(rawExpect(&c, static_cast<char>(p.reply)), 0);
            // What a client sends after the acknowledgement is not read.
            rawSendString(&c, "comp");
        }
        EXPECT_EQ(rawPeerClosed(&c), 1);
        ASSERT_TRUE(serverAlive());
    }
    EXPECT_EQ(dump(), before);
    RawClient c;
    served(&c);
}

// A session start that the host list refuses is audited and ends its
// connection: no call is served after it.
TEST_F(WireHostile, ARefusedSessionStartServesNoCall) {
    startSingle();
    std::string before = dump();
    int refused = 0;
    for (int call = 0; call < niNumCalls; call++) {
        if (call == 14) continue;
        SCOPED_TRACE(svStubSpec(call)->transaction);
        RawClient c;
        connect(&c);
        ASSERT_EQ(session(&c, "root", "bob"), 102);
        refused++;
        // The refused start ended the connection: the call finds it closed.
        rawCall(&c, call, 2100);
        rawSendString(&c, "x");
        EXPECT_EQ(rawPeerClosed(&c), 1);
        ASSERT_TRUE(serverAlive());
    }
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(occurrences(audit(), "Transaction from root/bob@client.example was UNAUTHORIZED"),
              static_cast<size_t>(refused));
    RawClient c;
    served(&c);
}

// Session starts that claim what the connection is not: a real login on the
// user's host list whose account does not own the client's socket, logins
// no user has, logins wider than any column; and a refused start after a
// good one on the same connection.  Each is refused and audited, and after
// it no call is served.
TEST_F(WireHostile, SessionStartsThatClaimTooMuchServeNoCall) {
    startSingle();
    RawClient su;
    served(&su);
    // The host list admits daemon and the family account at client.example,
    // but the tests' sockets are root's.
    ASSERT_EQ(call(&su, 59, {"root", "daemon@client.example"}).rc, 0);
    ASSERT_EQ(call(&su, 59, {"root", (family.name + "@client.example").c_str()}).rc, 0);
    ASSERT_EQ(rawKill(&su), 0);
    const std::string wide(4090, 'r');
    struct Claim {
        std::string effective, real;
        long rc;  // the refusal's return code
        bool afterGood;  // on a connection whose session already started
    };
    const std::vector<Claim> claims = {
        {"root", "daemon", 102, false},
        {"root", family.name, 102, false},
        {"", "daemon", 154, false},
        {"root", "", 102, false},
        {"root", wide, 102, false},
        {wide, "root", 154, false},
        {"nosuch", "root", 154, false},
        {"root", "daemon", 102, true},
        {"nosuch", "root", 154, true},
    };
    std::string before = dump();
    size_t unauthorized = occurrences(audit(), "was UNAUTHORIZED");
    for (const Claim &claim : claims) {
        SCOPED_TRACE(claim.effective.substr(0, 10) + "/" + claim.real.substr(0, 10) +
                     (claim.afterGood ? " after a good start" : ""));
        RawClient c;
        connect(&c);
        if (claim.afterGood) {
            ASSERT_EQ(session(&c), 0);
        }
        long rc = session(&c, claim.effective.c_str(), claim.real.c_str());
        EXPECT_NE(rc, 0);
        if (rc == 0) continue;
        EXPECT_EQ(rc, claim.rc);
        unauthorized++;
        rawCall(&c, 25, 2100);
        rawSendString(&c, "root");
        EXPECT_EQ(rawPeerClosed(&c), 1) << "no call after a refused start: it ended the connection";
        ASSERT_TRUE(serverAlive());
    }
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(occurrences(audit(), "was UNAUTHORIZED"), unauthorized);
    served(&su);
}

// Every call (the changing ones, the views and listings, a second session
// start; with both protocols where they differ) with arguments that are
// wrong on the wire or in their values: a fault of the wire ends the
// connection without a reply and without a change; wrong values get a
// reply, and a refused one changes nothing.  The server survives each and serves the next connection, and
// no upload of an ended call is left behind.
TEST_F(WireHostile, EveryCallSurvivesHostileArguments) {
    startSingle();
    const std::vector<Variant> variants = {
        {"missing last", FAULT_MISSING, "", false, 0, true},
        {"extra string", FAULT_EXTRA, "", false, 0, true},
        {"string for long", FAULT_S_FOR_L, "", true, 'L', true},
        {"long for string", FAULT_L_FOR_S, "", true, 'S', true},
        {"kill for argument", FAULT_KILL, "", true, 0, true},
        {"long 12abc", FAULT_LONG_TEXT, "12abc", true, 'L', true},
        {"long overflow", FAULT_LONG_TEXT, "2147483648", true, 'L', true},
        {"long far under", FAULT_LONG_TEXT, "-99999999999", true, 'L', true},
        {"text 1 MB", FAULT_HUGE_TEXT, "", true, 'T', true},
        {"long negative", FAULT_LONG_TEXT, "-1", true, 'L', false},
        {"long minimum", FAULT_LONG_TEXT, "-2147483648", true, 'L', false},
        {"strings 32", FAULT_WIDE, "32", true, 'S', false},
        {"strings 64", FAULT_WIDE, "64", true, 'S', false},
        {"strings 4090", FAULT_WIDE, "4090", true, 'S', false},
    };
    std::string current = dump();
    for (int call = 0; call < niNumCalls; call++) {
        const StubSpec &spec = *svStubSpec(call);
        SCOPED_TRACE(spec.transaction);
        for (int version : {2100, 2209}) {
            if (version == 2209 && strchr(spec.wire, 'V') == nullptr) continue;
            SCOPED_TRACE(version);
            for (const Variant &v : variants) {
                const char *longs = version == 2209 ? "LOV" : "LO";
                bool has = v.kind == 0 || (v.kind == 'L' ? strpbrk(spec.wire, longs) != nullptr
                                                          : strchr(spec.wire, v.kind) != nullptr);
                if (v.needs && !has) continue;
                if (v.fault == FAULT_KILL && spec.wire[0] == '\0') continue;
                SCOPED_TRACE(v.name);
                RawClient c;
                served(&c);
                ASSERT_EQ(rawCall(&c, call, version), 'A');
                // A server that gave up on the call may close before all is sent.
                int sent = sendItems(&c, spec.wire, version, v);
                if (!v.closes) {
                    ASSERT_EQ(sent, 0);
                }
                RawReply r;
                long rc = -1;
                if (v.fault == FAULT_MISSING) {
                    rawClose(&c);
                } else if (v.fault == FAULT_EXTRA) {
                    ASSERT_EQ(readReply(&c, spec, &r), 0);
                    rc = r.rc;
                    EXPECT_EQ(rawPeerClosed(&c), 1) << "an S between calls ends the session";
                } else if (v.closes) {
                    EXPECT_EQ(rawPeerClosed(&c), 1);
                } else {
                    ASSERT_EQ(readReply(&c, spec, &r), 0);
                    rc = r.rc;
                    if (rc != 0) {
                        EXPECT_NE(r.text, "") << "a refusal says why";
                    }
                    rawKill(&c);
                }
                ASSERT_TRUE(serverAlive());
                std::string after = dump();
                if (rc != 0) {
                    EXPECT_EQ(after, current) << "rc " << rc << ": " << r.text;
                }
                current = after;
            }
        }
    }
    RawClient c;
    served(&c);
    EXPECT_EQ(transferDirs(), std::vector<std::string>{}) << "no upload outlives its session";
}

// Creating calls whose other arguments are good, each string in turn made
// as wide as a column, twice that and far wider: the call is answered and
// the session goes on; a refused call changes nothing, and what a served one
// stores is the value as sent, never a part of it.
TEST_F(WireHostile, WideStringsAreRefusedOrStoredWhole) {
    startSingle();
    // '#' in a string stands for a number of the case's own, so that each
    // case names a new object.
    struct Good {
        int call;
        std::vector<std::string> strings;
    };
    const std::vector<Good> goods = {
        {18, {"u#", "Alice A", "dev", "alice@client.example", "", "", ""}},
        {24, {"c#", "root", "root", "dsr", "the library"}},
        {59, {"root", "b#@client.example"}},
        {81, {"r#", "root", "none", "", "", "", "first release", ""}},
        {0, {"root", "c1", "all"}},
        {4, {"root", "c1", "all"}},
        {84, {"r1", "", "", "renamed", "", "", "", "", ""}},
    };
    RawClient c;
    served(&c);
    ASSERT_EQ(call(&c, 24, {"c1", "root", "", "none", ""}).rc, 0);
    ASSERT_EQ(call(&c, 81, {"r1", "root", "none", "", "", "", "", ""}).rc, 0);
    std::string current = dump();
    int number = 0;
    for (const Good &g : goods) {
        const StubSpec &spec = *svStubSpec(g.call);
        SCOPED_TRACE(spec.transaction);
        for (size_t i = 0; i < g.strings.size(); i++) {
            for (size_t width : {32u, 33u, 64u, 65u, 129u, 161u, 4090u}) {
                SCOPED_TRACE("string " + std::to_string(i) + " of " + std::to_string(width));
                std::string suffix = std::to_string(++number);
                std::string wide = std::string(1, static_cast<char>('a' + i)) + suffix + "x";
                wide.resize(width, 'w');
                ASSERT_EQ(rawCall(&c, g.call, 2100), 'A');
                for (size_t j = 0; j < g.strings.size(); j++) {
                    std::string value = g.strings[j];
                    if (value.find('#') != std::string::npos) value.replace(value.find('#'), 1, suffix);
                    ASSERT_EQ(rawSendString(&c, j == i ? wide.c_str() : value.c_str()), 0);
                }
                RawReply r;
                ASSERT_EQ(readReply(&c, spec, &r), 0) << "answered, the session goes on";
                ASSERT_TRUE(serverAlive());
                std::string after = dump();
                if (r.rc != 0) {
                    EXPECT_EQ(after, current) << r.text;
                } else if (after.find(wide.substr(0, suffix.size() + 2)) != std::string::npos) {
                    EXPECT_NE(after.find(wide), std::string::npos) << "stored whole";
                }
                current = after;
            }
        }
    }
    ASSERT_EQ(rawKill(&c), 0);
    served(&c);
}

// Clients that stop in the middle: ones that close while a download or a
// view streams, download requests that no call named, one that ends the
// session with K in place of an argument.
TEST_F(WireHostile, AClientThatStopsMidwayLeavesTheServerServing) {
    startSingle();
    RawClient c;
    served(&c);
    RawReply made;
    ASSERT_EQ(rawCall(&c, 81, 2100), 'A');
    for (const char *s : {"r1", "root", "none", "", "", "", "first release", ""}) rawSendString(&c, s);
    ASSERT_EQ(rawReadReply(&c, 0, &made), 0);
    ASSERT_EQ(made.rc, 0) << made.text;
    // A file far larger than the socket's buffers, for a download that the
    // client abandons.
    std::string big;
    while (big.size() < (4u << 20)) big += "int line" + std::to_string(big.size()) + ";\n";
    ASSERT_EQ(rawCall(&c, 47, 2100), 'A');
    ASSERT_EQ(rawSendString(&c, "src/big.c"), 0);
    ASSERT_EQ(rawUpload(&c, big), 0);
    for (const char *s : {"r1", "root"}) ASSERT_EQ(rawSendString(&c, s), 0);
    ASSERT_EQ(rawSendLong(&c, 0), 0);
    ASSERT_EQ(rawSendText(&c, "big file"), 0);
    ASSERT_EQ(rawSendLong(&c, 0), 0);
    ASSERT_EQ(rawSendString(&c, "644"), 0);
    ASSERT_EQ(rawReadReply(&c, 0, &made), 0);
    ASSERT_EQ(made.rc, 0) << made.text;
    std::string before = dump();
    for (int blocks : {0, 3, -1}) {
        SCOPED_TRACE(blocks);
        served(&c);
        ASSERT_EQ(rawCall(&c, 50, 2100), 'A');
        for (const char *s : {"src/big.c", "r1"}) ASSERT_EQ(rawSendString(&c, s), 0);
        ASSERT_EQ(rawSendLong(&c, 0), 0);
        ASSERT_EQ(rawSendString(&c, ""), 0);
        RawReply extract;
        ASSERT_EQ(readReply(&c, *svStubSpec(50), &extract), 0);
        ASSERT_EQ(extract.rc, 0) << extract.text;
        // No P at all, a few blocks of the file, or all of it.
        if (blocks < 0) {
            std::string data;
            ASSERT_EQ(rawDownload(&c, &data), 0);
            EXPECT_TRUE(data == big) << data.size();
        } else if (blocks > 0) {
            ASSERT_EQ(rawSend(&c, 'P'), 0);
            for (int b = 0; b < blocks; b++) ASSERT_EQ(rawExpect(&c, 'B'), 0);
        }
        rawClose(&c);
        ASSERT_TRUE(serverAlive());
    }
    // A download request that no call named: nothing to send, the session ends.
    for (int twice = 0; twice < 2; twice++) {
        served(&c);
        for (int i = 0; i <= twice; i++) rawSend(&c, 'P');
        char type;
        std::string payload;
        while (rawRecv(&c, &type, &payload) == 0) EXPECT_TRUE(payload.empty()) << type;
        ASSERT_TRUE(serverAlive());
    }
    for (int i = 0; i < 3; i++) {
        // A view, the help of the reports: streamed, never read.
        served(&c);
        ASSERT_EQ(rawCall(&c, i == 0 ? 85 : 74, 2100), 'A');
        if (i == 0) {
            rawSendString(&c, "r1");
            rawSendLong(&c, 0);
        }
        rawClose(&c);
        ASSERT_TRUE(serverAlive());
    }
    served(&c);
    ASSERT_EQ(rawCall(&c, 84, 2100), 'A');
    ASSERT_EQ(rawSendString(&c, "r1"), 0);
    ASSERT_EQ(rawKill(&c), 0);
    EXPECT_EQ(rawPeerClosed(&c), 1);
    ASSERT_TRUE(serverAlive());
    EXPECT_EQ(dump(), before);
    served(&c);
    EXPECT_EQ(transferDirs(), std::vector<std::string>{}) << "an ended session leaves no transfer";
}

// A client that sends a call and then nothing is dropped by the watchdog,
// and the slot serves the next connection.
TEST_F(WireHostile, ACallFollowedBySilenceIsEndedByTheWatchdog) {
    TavodOptions quick;
    quick.testBuild = true;
    quick.env = {"TAVO_TEST_WATCHDOG=1"};
    ASSERT_EQ(tavodStart(family, {family.name}, &server, quick), 0);
    ASSERT_EQ(server.status, 0) << server.err;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    std::string before = dump();
    RawClient c;
    served(&c);
    ASSERT_EQ(rawCall(&c, 25, 2100), 'A');
    EXPECT_EQ(rawPeerClosed(&c), 1);
    EXPECT_FALSE(sandboxWaitLog(flatText(msgGet(957, "client.example", "pkRead()")), 5000).empty());
    EXPECT_EQ(dump(), before);
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    served(&c);
}

}  // namespace
