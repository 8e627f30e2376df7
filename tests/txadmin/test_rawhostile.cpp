// Hostile names and texts sent raw to a running tavod, past every check of
// the command-line programs: each call that stores a name or a text is sent
// with a character that no name or text of its kind may hold, and the
// server itself refuses it with its own message, quotes the value only
// escaped, and leaves every table as it was.
#include <string>
#include <vector>

#include "msg.h"
#include "rawclient.h"
#include "shellfixture.h"

namespace {

// One item of a call on the wire: 'S' string, 'T' text, 'L' long, 'F'
// upload.  "$N" and "$T" in a value become the hostile name and text.
struct Item {
    char type;
    const char *value;
};

// A call with one hostile value, the message that refuses it and the
// number of out-values of its reply.
struct RawCase {
    const char *what;
    int number, version;
    std::vector<Item> items;
    int refusal;
    int outs = 0;
};

// The hostile values: an escape sequence in a name (a control) and one
// that a user cannot see (a zero-width space), and a text that sets the
// terminal's title.
const char *const kName = "k\x1b[2Jm";
const char *const kInvisible = "k\xe2\x80\x8bm";
const char *const kText = "t\x1b]0;x\x07u";

class RawHostile : public ShellFixture {
  protected:
    // The objects the calls refer to: release r1 that tracks with track d1
    // of defect d1, release r0 without tracking holding the file plain,
    // checked out.
    void makeObjects() {
        for (const char *line :
             {"User -create alice -address alice@localhost", "User -create bob -address bob@localhost",
              "Component -create lib -parent root -process none",
              "Release -create r1 -component lib -process full -approver alice -environment e1 -tester bob",
              "Release -create r0 -component lib -process none"}) {
            Shell r = sh(line);
            ASSERT_EQ(r.status, 0) << line << "\n" << r.err;
        }
        ASSERT_EQ(familySql(family, "INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT, ORIGINID,"
                                    " OWNERID) SELECT 90001, 'defect', 'd', 'd1', ID, 'working', 'a defect', 1, 1"
                                    " FROM COMPONENTS WHERE NAME='lib';"),
                  0);
        for (const char *line : {"Track -create -defect d1 -release r1 -target L1",
                                 "d=\"$(mktemp -d)\" && cd \"$d\" && echo x > plain && File -create plain -release r0 -component lib"
                                 " -remarks new && File -checkout plain -release r0; rc=$?; cd / && rm -rf \"$d\"; exit $rc"}) {
            Shell r = sh(line);
            ASSERT_EQ(r.status, 0) << line << "\n" << r.err;
        }
    }

    // Every row of every table, for the test that nothing was stored.
    std::string everything() {
        std::string tables, all;
        EXPECT_EQ(familySql(family, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;", &tables), 0);
        size_t at = 0;
        for (size_t end; (end = tables.find('\n', at)) != std::string::npos; at = end + 1) {
            std::string table = tables.substr(at, end - at), rows;
            EXPECT_EQ(familySql(family, "SELECT * FROM " + table + " ORDER BY rowid;", &rows), 0) << table;
            all += table + ":\n" + rows;
        }
        return all;
    }

    // Sends one call in a session of its own as root; the reply.
    RawReply send(const RawCase &c) {
        RawClient client;
        RawReply reply;
        EXPECT_EQ(rawConnect(&client, "127.0.0.1", family.port), 0);
        EXPECT_EQ(rawCall(&client, 14, 2100), 'A');
        rawSendString(&client, "root");
        rawSendString(&client, "root");
        rawSendLong(&client, 0);
        EXPECT_EQ(rawReadReply(&client, 0, &reply), 0);
        EXPECT_EQ(reply.rc, 0) << reply.text;
        EXPECT_EQ(rawCall(&client, c.number, c.version), 'A');
        for (const Item &item : c.items) {
            std::string v = item.value;
            if (v == "$N") v = kName;
            if (v == "$Z") v = kInvisible;
            if (v == "$T") v = kText;
            switch (item.type) {
            case 'S': EXPECT_EQ(rawSendString(&client, v.c_str()), 0); break;
            case 'T': EXPECT_EQ(rawSendText(&client, v), 0); break;
            case 'L': EXPECT_EQ(rawSendLong(&client, std::stol(v)), 0); break;
            case 'F': EXPECT_EQ(rawUpload(&client, v), 0); break;
            }
        }
        reply = RawReply();
        EXPECT_EQ(rawReadReply(&client, c.outs, &reply), 0);
        rawKill(&client);
        return reply;
    }
};

// The calls, each with the one hostile value in the place of a name or
// text that it stores.
const std::vector<RawCase> &rawCases() {
    static const std::vector<RawCase> cases = {
        {"component create: name", 24, 2100, {{'S', "$N"}, {'S', "root"}, {'S', ""}, {'S', "none"}, {'S', ""}}, 1851},
        {"component create: description", 24, 2100, {{'S', "c1"}, {'S', "root"}, {'S', ""}, {'S', "none"}, {'S', "$T"}},
         1850},
        {"component modify: new name", 26, 2100, {{'S', "lib"}, {'S', "$Z"}, {'S', ""}, {'S', ""}, {'S', ""}}, 1851},
        {"component modify: description", 26, 2100, {{'S', "lib"}, {'S', ""}, {'S', ""}, {'S', "$T"}, {'S', ""}}, 1850},
        {"user create: login", 18, 2100,
         {{'S', "$N"}, {'S', ""}, {'S', ""}, {'S', "u@localhost"}, {'S', ""}, {'S', ""}, {'S', ""}}, 1851},
        {"user create: name", 18, 2100,
         {{'S', "u2"}, {'S', "$T"}, {'S', ""}, {'S', "u2@localhost"}, {'S', ""}, {'S', ""}, {'S', ""}}, 1850},
        {"user modify: login", 21, 2100,
         {{'S', "alice"}, {'S', "$Z"}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}}, 1851},
        {"user modify: area", 21, 2100,
         {{'S', "alice"}, {'S', ""}, {'S', ""}, {'S', "$T"}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}}, 1850},
        {"host create", 59, 2100, {{'S', "alice"}, {'S', "k\xe2\x80\x8bm@localhost"}}, 1851},
        {"release create: name", 81, 2100,
         {{'S', "$N"}, {'S', "lib"}, {'S', "none"}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}}, 1851},
        {"release create: description", 81, 2100,
         {{'S', "r2"}, {'S', "lib"}, {'S', "none"}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', "$T"}, {'S', ""}}, 1850},
        {"release modify: a name with a slash", 84, 2100,
         {{'S', "r1"}, {'S', "r/\x1b[2J"}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}},
         1851},
        {"release modify: a hidden name", 84, 2100,
         {{'S', "r1"}, {'S', ".\x1b[2J"}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}},
         1851},
        {"environment create", 15, 2100, {{'S', "$Z"}, {'S', "r1"}, {'S', "alice"}}, 1851},
        {"level create", 8, 2100, {{'S', "$N"}, {'S', "r1"}, {'S', ""}}, 1851},
        {"defect open: environment", 29, 2100,
         {{'S', "lib"}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', "$Z"}, {'T', "fine"}, {'S', ""}, {'S', "fine"}, {'S', ""},
          {'S', ""}, {'S', ""}, {'S', ""}},
         1851, 1},
        {"defect open: level", 29, 2100,
         {{'S', "lib"}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'T', "fine"}, {'S', "$N"}, {'S', "fine"}, {'S', ""},
          {'S', ""}, {'S', ""}, {'S', ""}},
         1851, 1},
        {"defect open: remarks", 29, 2100,
         {{'S', "lib"}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'T', "$T"}, {'S', ""}, {'S', "fine"}, {'S', ""},
          {'S', ""}, {'S', ""}, {'S', ""}},
         1850, 1},
        {"defect open: name", 29, 2100,
         {{'S', "lib"}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'T', "fine"}, {'S', ""}, {'S', "fine"}, {'S', ""},
          {'S', ""}, {'S', ""}, {'S', "$Z"}},
         1851, 1},
        {"defect note", 34, 2100, {{'S', "d1"}, {'T', "$T"}}, 1850},
        {"track create: target", 36, 2100, {{'S', "r1"}, {'S', "d1"}, {'S', "$Z"}, {'S', ""}}, 1851, 1},
        {"track modify: target", 39, 2100, {{'S', "r1"}, {'S', "d1"}, {'S', "$N"}}, 1851, 1},
        {"file add: path", 47, 2209,
         {{'S', "a\x1b[2Jb.c"}, {'F', "x\n"}, {'S', "r0"}, {'S', "lib"}, {'L', "0"}, {'T', "new"}, {'L', "0"},
          {'L', "0"}, {'S', "644"}},
         214},
        {"file add: remarks", 47, 2209,
         {{'S', "b.c"}, {'F', "x\n"}, {'S', "r0"}, {'S', "lib"}, {'L', "0"}, {'T', "$T"}, {'L', "0"}, {'L', "0"},
          {'S', "644"}},
         1850},
        {"file check-in: remarks", 52, 2209,
         {{'S', "plain"}, {'F', "y\n"}, {'S', "r0"}, {'L', "0"}, {'T', "$T"}, {'L', "0"}, {'L', "0"}, {'L', "0"}},
         1850},
    };
    return cases;
}

TEST_F(RawHostile, TheServerRefusesWhatNoClientCheckedAndStoresNothing) {
    makeObjects();
    if (HasFatalFailure()) return;
    std::string before = everything();
    for (const RawCase &c : rawCases()) {
        SCOPED_TRACE(c.what);
        RawReply r = send(c);
        EXPECT_EQ(r.rc, c.refusal) << r.text;
        // The message is the refusal's, and it quotes the value escaped:
        // no control but the newlines of the message.
        std::string id = msgGet(c.refusal, "", "", "");
        EXPECT_EQ(r.text.substr(0, 9), id.substr(0, 9)) << r.text;
        for (size_t i = 0; i < r.text.size(); i++) {
            unsigned char b = static_cast<unsigned char>(r.text[i]);
            EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7f)) << "byte " << static_cast<int>(b) << " in " << r.text;
            if (b == 0xc2 && i + 1 < r.text.size()) {
                unsigned char next = static_cast<unsigned char>(r.text[i + 1]);
                EXPECT_FALSE(next >= 0x80 && next <= 0x9f) << r.text;
            }
        }
        EXPECT_EQ(r.text.find("\xe2\x80\x8b"), std::string::npos) << r.text;
    }
    EXPECT_EQ(everything(), before);
}

// The single-line fields that the raw report shows as one '|'-separated
// field each, sent with a byte that is no UTF-8, a '|' and a newline: each
// is refused by the server (1850 for a text, 1851 for a name) and nothing
// is stored.  "$V" in a case becomes the value.
TEST_F(RawHostile, EveryStoredFieldOfOneLineRefusesBadBytesBarsAndNewlines) {
    makeObjects();
    if (HasFatalFailure()) return;
    const std::vector<RawCase> fields = {
        {"defect open: reference", 29, 2100,
         {{'S', "lib"}, {'S', ""}, {'S', ""}, {'S', "$V"}, {'S', ""}, {'T', "fine"}, {'S', ""}, {'S', "fine"},
          {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}},
         1850, 1},
        {"defect open: abstract", 29, 2100,
         {{'S', "lib"}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'T', "fine"}, {'S', ""}, {'S', "$V"},
          {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}},
         1850, 1},
        {"defect modify: reference", 31, 2100,
         {{'S', "d1"}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', ""}, {'S', "$V"}, {'S', ""}, {'S', ""}, {'S', ""},
          {'S', ""}, {'T', "fine"}, {'S', ""}, {'S', ""}, {'S', ""}},
         1850},
        {"feature open: reference", 67, 2100,
         {{'S', "lib"}, {'S', ""}, {'S', "$V"}, {'T', "fine"}, {'S', "fine"}, {'S', ""}, {'S', ""}, {'S', ""}}, 1850,
         1},
        {"track create: target", 36, 2100, {{'S', "r1"}, {'S', "d1"}, {'S', "$V"}, {'S', ""}}, 1851, 1},
        {"track modify: target", 39, 2100, {{'S', "r1"}, {'S', "d1"}, {'S', "$V"}}, 1851, 1},
    };
    std::string before = everything();
    for (const char *value : {"k\xffm", "k|m", "k\nm"}) {
        for (RawCase c : fields) {
            SCOPED_TRACE(std::string(c.what) + " with " + (value[1] == '|' ? "a bar" : value[1] == '\n' ? "a newline" : "a bad byte"));
            for (Item &item : c.items) {
                if (std::string(item.value) == "$V") item.value = value;
            }
            RawReply r = send(c);
            EXPECT_EQ(r.rc, c.refusal) << r.text;
        }
    }
    EXPECT_EQ(everything(), before);
}

}  // namespace
