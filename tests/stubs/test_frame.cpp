// The request frame over the wire: maintenance refusals, argument reads and
// their failures, the two protocol versions, reply shapes, downloads, and
// the end of every request's database transaction.
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "db.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "stubs.h"
#include "stubtest.h"
#include "svlog.h"
#include "testerror.h"
#include "xfer.h"

namespace {

// The wire form of the packets that the client receives until nothing more
// comes within a short wait: one letter per packet, with the payload of S
// and L packets.
std::string packetsReceived(RawClient *c) {
    std::string all;
    int saved = c->timeoutMs;
    c->timeoutMs = 200;
    char type;
    std::string payload;
    while (rawRecv(c, &type, &payload) == 0) {
        all += type;
        if (type == 'S' || type == 'L') all += "(" + payload + ")";
    }
    c->timeoutMs = saved;
    return all;
}

class Frame : public StubTest {
  protected:
    // Sends a download request, serves it and returns the packets received.
    std::string fetch() {
        EXPECT_EQ(rawSend(&client, 'P'), 0);
        EXPECT_EQ(rqDispatch(), 0) << lastError();
        return packetsReceived(&client);
    }

    void SetUp() override {
        StubTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(startSession().rc, 0);
    }
};

TEST_F(Frame, MaintenanceModeRefusesChangingCallsAfterReadingAllTheirArguments) {
    tavoReadOnlyMode = 1;
    recordExit("AccessCreate", 0);
    recordExit("DefectCancel", 0);
    const struct {
        int call;
        int version;
        std::vector<Arg> args;
        int outs;
        const char *action;
    } cases[] = {
        {0, 2100, {S("alice"), S("comp"), S("auth")}, 0, "AccessCreate"},
        {6, 2209, {S("l"), S("r"), S("/root"), S("node"), S("x"), L(0), L(1), L(0644), L(0755), S("0"), S("0"), L(1)},
         0, "LevelExtract"},
        {6, 2100, {S("l"), S("r"), S("/root"), S("node"), S("x"), L(0), L(1), L(0644), L(0755), S("0"), S("0")}, 0,
         "LevelExtract"},
        {89, 2209, {S("r"), S("/root"), S("node"), L(0), L(1), S("96/01/01"), L(0644), L(0755), S("0"), S("0"), L(0)},
         0, "ReleaseExtract"},
        {12, 2100, {S("l"), S("r"), S("d1")}, 1, "MemberCreate"},
        {33, 2100, {S("d1"), S("canceled"), S(""), S(""), T("why")}, 0, "DefectChangeState"},
        {49, 2100, {L(0), S("r"), S("d1")}, 0, "FileTrackAdd"},
        {95, 2100, {S("base"), S("r"), L(0)}, 0, "FileResolve"},
        {80, 2100, {S("r"), S("d1"), S("l")}, 0, "TrackCheck"},
        {77, 2100, {S("r"), S("d1"), S("d2")}, 2, "LinkageCreate"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        RawReply r = request(c.call, c.args, c.outs, c.version);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.text, msgGet(1250, c.action));
        EXPECT_EQ(r.outValues, std::vector<std::string>(static_cast<size_t>(c.outs), ""));
    }
    EXPECT_FALSE(exitRan("AccessCreate", 0));
    EXPECT_FALSE(exitRan("DefectCancel", 0));
    std::string audit = auditText();
    EXPECT_NE(audit.find(",FAILURE,"), std::string::npos);
    EXPECT_NE(audit.find(msgGet(1250, "TrackCheck")), std::string::npos);

    // The check-out sends its (empty) file mode before the return code.
    sendCall(51, 2100, {S("f.c"), S("r"), L(0), L(0)});
    EXPECT_EQ(rqDispatch(), 0);
    std::string expected = "AS()L(1)";
    for (size_t i = 0; i < strlen(msgGet(1250, "FileCheckOut")); i += 2048) expected += "T";
    EXPECT_EQ(packetsReceived(&client), expected + "Z");

    // An upload is received before the refusal and thrown away with it.
    RawReply add = request(47, {S("f.c"), F("int x;\n"), S("r"), S("comp"), L(0), T(""), L(0), S("644")});
    EXPECT_EQ(add.rc, 1);
    EXPECT_EQ(add.text, msgGet(1250, "FileAdd"));
    EXPECT_STREQ(getTmpDirName(), "");
    EXPECT_STREQ(netGetFileName(), "");

    // The exempt calls run (their transactions replaced by stand-ins).
    for (int call : {32, 30, 66, 74, 101, 50}) standIn(call);
    EXPECT_EQ(request(32, {S("d1"), L(0)}).text, msgGet(329, "txDefectView"));
    EXPECT_EQ(request(30, {L(1)}).text, msgGet(329, "txDefectConfig"));
    EXPECT_EQ(request(66, {S("defectview"), S("1=1"), L(1)}).text, msgGet(329, "txReport"));
    EXPECT_EQ(request(74, {}).text, msgGet(329, "txReportHelp"));
    EXPECT_EQ(request(101, {}).text, msgGet(329, "txReportTest"));
    RawReply extract = request(50, {S("f.c"), S("r"), L(0), S("")}, 1);
    EXPECT_EQ(extract.text, msgGet(329, "txFileExtract"));
    EXPECT_EQ(fetch(), "B") << "the extraction named a file to fetch";
    EXPECT_EQ(standInRuns, 6) << "the transaction of every exempt call ran";
}

TEST_F(Frame, AnArgumentOfTheWrongKindEndsTheConnectionWithoutAReply) {
    const struct {
        int call;
        std::vector<Arg> args;
        const char *reader;  // NULL: the upload reported the failure itself
        const char *tx;
    } cases[] = {
        {64, {S("d1"), S("comp"), S("r"), T("sizing")}, "pkSvGetAllocatedString", "txSizeAccept"},
        {11, {S("l"), S("r"), S("3")}, "pkSvGetLong", "txLevelView"},
        {34, {S("d1"), S("remarks")}, "pkSvGetTextBuff", "txDefectComment"},
        {47, {S("f.c"), S("not an upload")}, nullptr, "txFileAdd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tx);
        TearDown();
        SetUp();
        recordExit(c.tx + 2, 0);
        sendCall(c.call, 2100, c.args);
        clearErrors();
        EXPECT_EQ(rqDispatch(), 1);
        EXPECT_EQ(packetsReceived(&client), "A") << "the acknowledgement only";
        const auto &logged = loggedErrors();
        if (c.reader) {
            ASSERT_GE(logged.size(), 2u);
            EXPECT_EQ(logged[logged.size() - 2], msgGet(897, c.reader, c.tx));
            EXPECT_EQ(logged.back(), msgGet(329, c.tx));
        } else {
            for (const std::string &line : logged) EXPECT_NE(line, msgGet(329, c.tx));
        }
        EXPECT_FALSE(exitRan(c.tx + 2, 0));
        EXPECT_EQ(auditText().find("FAILURE"), std::string::npos);
    }
}

TEST_F(Frame, TheSpecialAndCarriageReturnFlagsAreReadOnlyWithProtocol2209) {
    // Each request is followed by another on the same connection, which
    // works only when the first consumed exactly its own items.
    // The transaction gets the flag as sent, and 0 with protocol 2100; the
    // stand-ins show what they were given ("@" marks the uploaded copy).
    struct Case {
        int call;
        int version;
        std::vector<Arg> args;
        std::vector<std::string> given;
    } cases[] = {
        {47, 2100, {S("f.c"), F("a\n"), S("r"), S("comp"), L(0), T("new"), L(0), S("644")},
         {"f.c", "@", "r", "comp", "0", "new", "0", "0", "644"}},
        {47, 2209, {S("f.c"), F("a\n"), S("r"), S("comp"), L(0), T("new"), L(0), L(1), S("644")},
         {"f.c", "@", "r", "comp", "0", "new", "0", "1", "644"}},
        {52, 2100, {S("f.c"), F("b\n"), S("r"), L(0), T("fix"), L(0), L(0)}, {"f.c", "@", "r", "0", "fix", "0", "0", "0"}},
        {52, 2209, {S("f.c"), F("b\n"), S("r"), L(0), T("fix"), L(0), L(0), L(1)},
         {"f.c", "@", "r", "0", "fix", "0", "0", "1"}},
        {6, 2100, {S("l"), S("r"), S("/x"), S("n"), S(""), L(0), L(0), L(0), L(0), S(""), S("")},
         {"l", "r", "/x", "n", "(null)", "0", "0", "0", "0", "(null)", "(null)", "0"}},
        {6, 2209, {S("l"), S("r"), S("/x"), S("n"), S(""), L(0), L(0), L(0), L(0), S(""), S(""), L(1)},
         {"l", "r", "/x", "n", "(null)", "0", "0", "0", "0", "(null)", "(null)", "1"}},
        {89, 2100, {S("r"), S("/x"), S("n"), L(0), L(0), S(""), L(0), L(0), S(""), S("")},
         {"r", "/x", "n", "0", "0", "(null)", "0", "0", "(null)", "(null)", "0"}},
        {89, 2209, {S("r"), S("/x"), S("n"), L(0), L(0), S(""), L(0), L(0), S(""), S(""), L(1)},
         {"r", "/x", "n", "0", "0", "(null)", "0", "0", "(null)", "(null)", "1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.call) + " " + std::to_string(c.version));
        standIn(c.call);
        standIn(101);
        EXPECT_EQ(request(c.call, c.args, 0, c.version).rc, 1);
        std::vector<std::string> given = standInArgs;
        for (size_t i = 0; i < given.size() && i < c.given.size(); i++) {
            if (c.given[i] == "@") given[i] = given[i].rfind("/var/tmp/", 0) == 0 ? "@" : given[i];
        }
        EXPECT_EQ(given, c.given);
        EXPECT_EQ(request(101, {}).rc, 1);
        EXPECT_EQ(standInRuns, 2) << "the next request on the connection was served";
    }
    EXPECT_TRUE(loggedErrors().empty()) << lastError();
}

TEST_F(Frame, RepliesSendViewEndsOutValuesTextAndEndOfTextInTheirOrder) {
    const struct {
        int call;
        std::vector<Arg> args;
        std::string wire;  // after the acknowledgement
    } cases[] = {
        {32, {S("d1"), L(0)}, "ZL(1)TZ"},                       // a view: its end of text first
        {97, {L(0)}, "ZL(1)TZ"},                                // a listing
        {77, {S("r"), S("d1"), S("d2")}, "L(1)S()S()TZ"},       // two kind words
        {29, {S("comp"), S(""), S(""), S(""), S(""), T(""), S(""), S("abs"), S(""), S(""), S(""), S("")},
         "L(1)S()TZ"},                                          // the new name
        {51, {S("f.c"), S("r"), L(0), L(1)}, "S()L(1)TZ"},      // the file mode first
        {101, {}, "L(1)TZ"},                                    // the report test
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        standIn(c.call);
        sendCall(c.call, 2100, c.args);
        EXPECT_EQ(rqDispatch(), 0);
        EXPECT_EQ(packetsReceived(&client), "A" + c.wire);
    }
}

TEST_F(Frame, AnExtractionNamesAFileThatIsDeletedOnceFetched) {
    recordExit("FileExtract", 0);
    standIn(50);
    standIn(51);
    RawReply r = request(50, {S("src/f.c"), S("r"), L(1), S("1.2")}, 1);
    EXPECT_EQ(r.rc, 1);
    std::vector<std::string> args = exitArgs("FileExtract", 0);
    ASSERT_GE(args.size(), 2u);
    std::string named = args[1];
    EXPECT_EQ(named.rfind("/var/tmp/tavo", 0), 0u) << named;
    EXPECT_STREQ(netGetFileName(), named.c_str());
    EXPECT_TRUE(std::filesystem::exists(named));
    EXPECT_EQ(fetch(), "B") << "the empty file: one empty block";
    EXPECT_FALSE(std::filesystem::exists(named));
    EXPECT_STREQ(netGetFileName(), "");

    // A file that the client never fetched goes when the next one is named.
    request(50, {S("src/f.c"), S("r"), L(1), S("")}, 1);
    std::string first = netGetFileName();
    request(50, {S("src/g.c"), S("r"), L(1), S("")}, 1);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(netGetFileName()));

    // A check-out that only locks names no file.
    netRemoveFile();
    recordExit("FileLock", 0);
    sendCall(51, 2100, {S("src/f.c"), S("r"), L(0), L(1)});
    EXPECT_EQ(rqDispatch(), 0);
    packetsReceived(&client);
    EXPECT_STREQ(netGetFileName(), "");
    std::vector<std::string> lock = exitArgs("FileLock", 0);
    ASSERT_GE(lock.size(), 2u);
    EXPECT_EQ(lock[1], "") << "no file name for a lock";
}

// The transaction mode in force while a test transaction ran.
int observedMode = -1;

int currentMode() {
    int mode = dbTransactionMode(DB_TX_READ);
    dbTransactionMode(mode);
    return mode;
}

// A changing call of the test's own: sets alice's area to its first
// argument, then fails with message 7 when its second is not 0.
int changeArea(StubRequest &r) {
    observedMode = currentMode();
    dbgUserModifyArea(10, now(), r.s(0));
    if (r.l(1) != 0) return msgLoad(msgBuff, 7, "auth");
    return 0;
}
// A view of the test's own that only notes the mode.
int noteMode(StubRequest &) {
    observedMode = currentMode();
    return 0;
}
constexpr StubSpec changingSpec = {
    .transaction = "txAccessCreate", .shape = STUB_CHANGING, .action = "AccessCreate", .wire = "SL", .run = changeArea};
constexpr StubSpec viewSpec = {
    .transaction = "txUserView", .shape = STUB_VIEW, .action = "UserView", .wire = "SL", .run = noteMode};
int changingStub(int version) { return svFrame(changingSpec, version); }
int viewStub(int version) { return svFrame(viewSpec, version); }

// Another connection to the family's database, as a second worker would
// hold one.
class OtherConnection {
  public:
    explicit OtherConnection(const ScratchFamily &family) {
        std::string path = family.home + "/db/" + family.name + ".db";
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~OtherConnection() { sqlite3_close(db); }
    // alice's area as committed.
    std::string area() {
        sqlite3_stmt *s = nullptr;
        std::string value = "?";
        if (sqlite3_prepare_v2(db, "SELECT AREA FROM USERS WHERE ID=10", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char *text = sqlite3_column_text(s, 0);
            value = text ? reinterpret_cast<const char *>(text) : "";
        }
        sqlite3_finalize(s);
        return value;
    }
    // True when the write lock can be taken at once.
    bool canWrite() {
        sqlite3_busy_timeout(db, 0);
        bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }

  private:
    sqlite3 *db = nullptr;
};

TEST_F(Frame, EveryRequestEndsItsTransactionAndAFailureLeavesNoChange) {
    niCalls[0] = changingStub;
    niCalls[23] = viewStub;
    OtherConnection other(family);
    ASSERT_EQ(other.area(), "");

    RawReply failed = request(0, {S("north"), L(1)});
    EXPECT_EQ(failed.rc, 7);
    EXPECT_EQ(failed.text, msgGet(7, "auth"));
    EXPECT_EQ(observedMode, DB_TX_WRITE);
    EXPECT_EQ(other.area(), "") << "the failed change was rolled back";
    EXPECT_TRUE(other.canWrite()) << "no lock outlives the request";
    EXPECT_NE(auditText().find(msgGet(7, "auth")), std::string::npos);

    sendCall(0, 2100, {S("south"), L(0)});
    EXPECT_EQ(rqDispatch(), 0);
    EXPECT_EQ(packetsReceived(&client), "AL(0)Z") << "an empty message text sends no text packet";
    EXPECT_EQ(other.area(), "south") << "a successful change is committed";
    EXPECT_TRUE(other.canWrite());

    observedMode = -1;
    EXPECT_EQ(request(23, {S("alice"), L(0)}).rc, 0);
    EXPECT_EQ(observedMode, DB_TX_READ) << "a view reads in a read transaction";
    EXPECT_EQ(currentMode(), DB_TX_WRITE) << "and the mode is put back after the request";
}

}  // namespace
