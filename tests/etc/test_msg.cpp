// Catalog messages: formatting with positional arguments, append and replace,
// the shared buffer, fallback to the built-in texts, the generated catalog,
// the conventions of the texts and the bound of a message buffer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "msg.h"

namespace {

// Closes the catalog and clears NLSPATH after each test, because both belong to the whole process
// and would otherwise decide which texts the next test gets.
class Msg : public ::testing::Test {
  protected:
    void TearDown() override {
        msgClose();
        unsetenv("NLSPATH");
    }
};

TEST_F(Msg, FormatsPositionalArgumentsWithoutCatalog) {
    // catopen() replaces %N with the catalog's name. The directory does not exist, so msgInit
    // fails and the built-in texts are used.
    setenv("NLSPATH", "/nonexistent/%N", 1);
    EXPECT_EQ(msgInit(), -1);
    // 897 is the message's place in the table; the 0010-623 in the text is a separate identifier.
    std::string text = msgGet(897, "pkSvGetHeader", "rqDispatch");
    EXPECT_EQ(text, "0010-623 The function pkSvGetHeader called by function rqDispatch failed.\n");
}

TEST_F(Msg, LoadAppendsReLoadReplaces) {
    static char buf[MSG_BUFF_SIZE];
    strcpy(buf, "first line\n");
    // msgLoad adds behind the text already in the buffer, while msgReLoad starts it over; both
    // return the message number.
    EXPECT_EQ(msgLoad(buf, 897, "a", "b"), 897);
    EXPECT_EQ(std::string(buf), "first line\n0010-623 The function a called by function b failed.\n");
    EXPECT_EQ(msgReLoad(buf, 897, "c", "d"), 897);
    EXPECT_EQ(std::string(buf), "0010-623 The function c called by function d failed.\n");
}

TEST_F(Msg, SharedBufferIsOverwrittenByTheNextGet) {
    const char *first = msgGet(897, "one", "two");
    msgGet(110, "boom", "mkdir");
    // The old pointer now shows message 110, so a caller must copy a text it wants to keep. rfind
    // with position 0 tests for a prefix.
    EXPECT_EQ(std::string(first).rfind("0010-063 Error, boom,", 0), 0u);
}

TEST_F(Msg, AppendsStopAtTheEndOfTheBuffer) {
    static char buf[MSG_BUFF_SIZE + 16];
    memset(buf, 0, sizeof buf);
    // Leaves 10 bytes of room, nine characters and the terminating zero. The zeros from the first
    // memset end the string.
    memset(buf, 'x', MSG_BUFF_SIZE - 10);
    memset(buf + MSG_BUFF_SIZE, 0x7f, 16);  // guard bytes behind the buffer
    msgLoad(buf, 110, std::string(1000, 'e').c_str(), "f");
    // The message with 1000 e's is cut to the nine characters that fit, and the guard bytes stay
    // 0x7f.
    EXPECT_EQ(strlen(buf), MSG_BUFF_SIZE - 1);
    for (int i = 0; i < 16; i++) EXPECT_EQ(buf[MSG_BUFF_SIZE + i], 0x7f);
    // A full buffer takes nothing more.
    msgLoad(buf, 897, "a", "b");
    EXPECT_EQ(strlen(buf), MSG_BUFF_SIZE - 1);
}

TEST_F(Msg, CatalogTranslationsWinMissingOnesFallBack) {
    char dir[] = "/tmp/msgcatXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string src = std::string(dir) + "/t.msg", cat = std::string(dir) + "/tavo.cat";
    {
        // The inner block closes the stream, so the source is complete on disk before gencat reads
        // it.
        std::ofstream f(src);
        // The catalog holds message 3 only. The doubled backslash leaves \n for gencat to turn
        // into a newline.
        f << "$quote \"\n$set 1\n3 \"translated three %1$s\\n\"\n";
    }
    std::string cmd = "gencat " + cat + " " + src;
    ASSERT_EQ(system(cmd.c_str()), 0);
    setenv("NLSPATH", (std::string(dir) + "/%N").c_str(), 1);
    ASSERT_EQ(msgInit(), 0);
    EXPECT_EQ(std::string(msgGet(3, "x")), "translated three x\n");
    // Message 4 is not in the catalog, so its built-in text is used. Messages count from 1 and the
    // table from 0, hence index 3.
    EXPECT_STREQ(msgFormat(4), msgdefault[3]);
    EXPECT_EQ(msgClose(), 0);
    // With the catalog closed, message 3 is the built-in text again.
    EXPECT_STREQ(msgFormat(3), msgdefault[2]);
    // rmdir removes only an empty directory, so both files go first.
    unlink(src.c_str());
    unlink(cat.c_str());
    rmdir(dir);
}

TEST_F(Msg, BuiltCatalogHoldsEveryBuiltInText) {
    setenv("NLSPATH", TAVO_NLS_DIR "/C/%N", 1);
    ASSERT_EQ(msgInit(), 0);
    for (int n = 1; n <= MSG_COUNT; n++) {
        // Compares addresses, not texts: a pointer into the built-in table would mean that the
        // lookup fell back, and the text comparison below would then prove nothing.
        ASSERT_NE(static_cast<const void *>(msgFormat(n)), static_cast<const void *>(msgdefault[n - 1]))
            << "message " << n << " must come from the catalog";
        ASSERT_STREQ(msgFormat(n), msgdefault[n - 1]) << "message " << n;
    }
}

TEST(MsgTexts, EveryMessageHasATextInTheConventions) {
    // Numbers of the messages that must begin with "Usage: ". A new usage message has to be added
    // here, or the count below no longer matches.
    const std::vector<int> usage = {2,   10,  20,  26,  42,  46,  58,  69,  76,  99,  122, 130, 136, 149,
                                    229, 252, 259, 396, 470, 474, 518, 841, 851, 860, 913, 949, 1571, 1717, 1720};
    int usageCount = 0, idCount = 0;
    for (int n = 1; n <= MSG_COUNT; n++) {
        std::string t = msgdefault[n - 1];
        EXPECT_FALSE(t.empty()) << "message " << n;
        if (t.rfind("Usage: ", 0) == 0) usageCount++;
        // A MessageId, possibly behind a newline (archive and restore texts).
        size_t start = t.find_first_not_of('\n');
        // In "0010-256 An error" the prefix takes characters 0 to 4, the number 5 to 7, and the
        // blank is at 8. The length test comes first so that index start + 8 exists.
        if (start != std::string::npos && t.size() > start + 9 &&
            (t.compare(start, 5, "0010-") == 0 || t.compare(start, 5, "0011-") == 0) &&
            t[start + 8] == ' ')
            idCount++;
    }
    for (int n : usage) EXPECT_EQ(std::string(msgdefault[n - 1]).rfind("Usage: ", 0), 0u) << "message " << n;
    // The loop above shows that each listed message is a usage text; equal counts show that no
    // other message is one.
    EXPECT_EQ(usageCount, static_cast<int>(usage.size()));
    EXPECT_GT(idCount, 900);
}

// The catalog's size is the number of entries of the data file, read here
// on its own, numbered 1 to MSG_COUNT without a gap; and a few texts are
// exactly the ones that clients and the log show.
TEST(MsgTexts, TheTableHoldsEveryEntryOfTheDataFileAndTheirExactTexts) {
    std::ifstream def(TAVO_MSGTEXTS_FILE);
    ASSERT_TRUE(def.good()) << TAVO_MSGTEXTS_FILE;
    int entries = 0;
    std::string line;
    while (std::getline(def, line)) {
        if (line.empty() || line[0] == '#') continue;
        // An entry is its number, a tab and the text. A line without a tab ends the test before
        // the number is cut out.
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        // entries still counts the lines before this one, so the first entry must be number 1.
        EXPECT_EQ(std::stoi(line.substr(0, tab)), entries + 1) << "entries run 1, 2, 3 ... without a gap";
        entries++;
    }
    EXPECT_EQ(MSG_COUNT, entries);
    // Measures the array itself, so a MSG_COUNT that disagrees with the table is noticed as well.
    EXPECT_EQ(sizeof msgdefault / sizeof msgdefault[0], static_cast<size_t>(entries));

    const struct {
        int number;
        const char *text;
    } exact[] = {
        {1, "The message catalog is unavailable. See README.nls_dbcs to setup NLSPATH and LANG.\n"},
        {329, "0010-256 An error occurred when the TAVO server software tried to process\n         function %1$s.\n"},
        {809, "0010-540 A packet error occurred.  The header was not valid.\n\n"
              "         To solve the problem, contact the family administrator.\n"},
        {957, "0010-681 client %1$s lost it's connection.\n"
              "         The server has timed out while waiting on the %2$s function.\n"},
        {1250, "0010-871 The requested action %1$s cannot be completed.  The TAVO\n"
               "         server is in maintenance mode.\n         Contact the family administrator.\n"},
    };
    // The table keeps the raw placeholders such as %1$s; the msgGet call below shows the same
    // message 957 with both filled in.
    for (const auto &e : exact) EXPECT_STREQ(msgdefault[e.number - 1], e.text) << "message " << e.number;
    EXPECT_STREQ(msgGet(957, "client.example", "pkRead()"),
                 "0010-681 client client.example lost it's connection.\n"
                 "         The server has timed out while waiting on the pkRead() function.\n");
}

}  // namespace
