// The administration transactions served by a running tavod for a real
// family account, over loopback connections from client.example
// (127.0.0.2) of the sandbox's hosts file, one connection of the
// superuser held open on one slot while the others take turns on the second: users and host lists that admit
// sessions, components, access lists and releases as their users see them
// on the wire, the views' streamed text, the refusals' messages, and what
// the family's home receives (audit lines, notifications, level maps).
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <algorithm>

#include "family.h"
#include "msg.h"
#include "needs.h"
#include "rawclient.h"
#include "sandbox.h"

namespace {

const char *const kHosts =
    "127.0.0.1 localhost\n"
    "127.0.0.2 client.example client\n";

class Wire : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        SandboxFiles files;
        files.hosts = kHosts;
        if (sandboxEnter(&why, files) != 0) TEST_CANNOT_RUN(why);
        FamilyOptions options;
        options.mkfamilyArgs = {"-host", "client.example", "-superuser", "root"};
        ASSERT_EQ(familyMake(&family, &why, options), 0) << why;
        TavodStart run;
        ASSERT_EQ(tavodStart(family, {family.name, "2"}, &run), 0);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(tavodWaitReady(family, 2, 20000), 0);
    }
    void TearDown() override { familyRemove(&family); }

    // Connects from client.example and starts a session as effective, real
    // login root (the test's own account).
    RawReply open(RawClient *c, const char *effective) {
        EXPECT_EQ(rawConnect(c, "127.0.0.1", family.port, "127.0.0.2"), 0);
        RawReply r;
        EXPECT_EQ(rawCall(c, 14, 2100), 'A');
        EXPECT_EQ(rawSendString(c, effective), 0);
        EXPECT_EQ(rawSendString(c, "root"), 0);
        EXPECT_EQ(rawSendLong(c, 0), 0);
        EXPECT_EQ(rawReadReply(c, 0, &r), 0);
        return r;
    }
    // A call of strings; the reply.
    RawReply call(RawClient *c, int number, const std::vector<const char *> &strings) {
        RawReply r;
        EXPECT_EQ(rawCall(c, number, 2100), 'A');
        for (const char *s : strings) EXPECT_EQ(rawSendString(c, s), 0);
        EXPECT_EQ(rawReadReply(c, 0, &r), 0);
        return r;
    }
    // A view call (a name and a form); the reply with its view text.
    RawReply view(RawClient *c, int number, const char *name, long form) {
        RawReply r;
        EXPECT_EQ(rawCall(c, number, 2100), 'A');
        EXPECT_EQ(rawSendString(c, name), 0);
        EXPECT_EQ(rawSendLong(c, form), 0);
        EXPECT_EQ(rawReadViewReply(c, 0, &r), 0);
        return r;
    }
    std::string fileText(const std::string &path) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The mail texts of the notifications queued so far, sorted.
    std::vector<std::string> mails() {
        std::vector<std::string> out;
        std::string dir = family.home + "/queue/messages";
        if (DIR *d = opendir(dir.c_str())) {
            while (struct dirent *e = readdir(d)) {
                if (e->d_name[0] != '.') out.push_back(fileText(dir + "/" + e->d_name));
            }
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    bool mailed(const std::string &text) {
        for (const std::string &m : mails()) {
            if (m == text) return true;
        }
        return false;
    }
    TestFamily family;
};

TEST_F(Wire, AnAdministrationSessionMakesUsersComponentsAccessAndReleases) {
    RawClient su;
    ASSERT_EQ(open(&su, "root").rc, 0);
    // A user whose host list admits the test's login at client.example.
    RawReply r = call(&su, 18, {"alice", "Alice A", "dev", "alice@Client.Example", "", "", ""});
    ASSERT_EQ(r.rc, 0) << r.text;
    RawClient other;
    r = open(&other, "alice");
    EXPECT_EQ(r.rc, 102) << "not on alice's host list yet";
    EXPECT_EQ(r.text, msgGet(102, "root", "client.example", "alice"));
    rawKill(&other);
    rawClose(&other);
    r = call(&su, 59, {"alice", "root@client"});
    ASSERT_EQ(r.rc, 0) << r.text;
    EXPECT_EQ(call(&su, 59, {"alice", "root@client.example"}).rc, 100);

    ASSERT_EQ(call(&su, 24, {"lib", "root", "alice", "dsr", "the library"}).rc, 0);
    ASSERT_EQ(call(&su, 24, {"sub", "lib", "", "none", ""}).rc, 0);
    r = call(&su, 24, {"lib", "root", "", "none", ""});
    EXPECT_EQ(r.rc, 48);
    EXPECT_EQ(r.text, msgGet(48, "lib"));

    // alice works as herself: she owns lib, but holds no authority there.
    RawClient a;
    ASSERT_EQ(open(&a, "alice").rc, 0);
    r = call(&a, 81, {"r1", "lib", "track", "", "", "", "first", ""});
    EXPECT_EQ(r.rc, 533);
    EXPECT_EQ(r.text, msgGet(533, "lib"));
    r = call(&a, 0, {"alice", "lib", "all"});
    EXPECT_EQ(r.rc, 584) << "an owner cannot give what she lacks";
    ASSERT_EQ(call(&su, 0, {"alice", "lib", "all"}).rc, 0);
    r = call(&a, 81, {"r1", "lib", "track", "", "", "", "first", ""});
    ASSERT_EQ(r.rc, 0) << r.text;
    r = call(&a, 81, {"../r2", "lib", "track", "", "", "", "", ""});
    EXPECT_EQ(r.rc, 1851);
    EXPECT_EQ(r.text, msgGet(1851, "/r2"));

    // The views stream their text before the reply.
    r = view(&a, 28, "lib", 3);
    ASSERT_EQ(r.rc, 0) << r.text;
    EXPECT_NE(r.viewText.find("children:\n    sub\n\nparent:\n    root\n"), std::string::npos) << r.viewText;
    EXPECT_EQ(r.viewText.rfind("\nname             lib\nprocess          dsr\n", 0), 0u) << r.viewText;
    r = view(&a, 23, "alice", 3);
    ASSERT_EQ(r.rc, 0) << r.text;
    EXPECT_NE(r.viewText.find("address       alice@client.example\n"), std::string::npos) << r.viewText;
    EXPECT_NE(r.viewText.find("    root            client.example"), std::string::npos) << r.viewText;

    // A rename takes the release's level map directory along.
    std::string maps = family.home + "/maps";
    ASSERT_EQ(mkdir((maps + "/r1").c_str(), 0755), 0);
    ASSERT_EQ(chown((maps + "/r1").c_str(), family.uid, family.gid), 0);
    r = call(&a, 84, {"r1", "r1a", "", "renamed", "", "", "", "", ""});
    ASSERT_EQ(r.rc, 0) << r.text;
    struct stat st;
    EXPECT_EQ(stat((maps + "/r1a").c_str(), &st), 0);
    EXPECT_NE(stat((maps + "/r1").c_str(), &st), 0);
    ASSERT_EQ(call(&a, 82, {"r1a"}).rc, 0);
    r = call(&a, 82, {"r1a"});
    EXPECT_EQ(r.rc, 476);
    ASSERT_EQ(call(&a, 83, {"r1a", "", "", ""}).rc, 0);

    // What the family's home received.
    EXPECT_TRUE(mailed(msgGet(195, "alice")));
    EXPECT_TRUE(mailed(msgGet(168, "all", "lib", "alice", "root")));
    EXPECT_TRUE(mailed(msgGet(536, "r1a", "lib", "alice")));
    std::string audit = fileText(family.home + "/audit/log");
    EXPECT_NE(audit.find(",HostCreate,SUCCESS,"), std::string::npos) << audit;
    EXPECT_NE(audit.find(",alice,root,client.example,r1a\n"), std::string::npos) << audit;
    EXPECT_NE(audit.find(",ReleaseCreate,FAILURE,"), std::string::npos) << audit;

    ASSERT_EQ(rawKill(&a), 0);
    ASSERT_EQ(rawKill(&su), 0);
}

// Names that the database would store changed ('|' as '!', tab and
// newline as a blank) are refused as the server gets them, for every object
// with a unique name; a second try is refused the same way, so no request
// reaches the unique index and the worker serves on.
TEST_F(Wire, NamesWithCharactersTheDatabaseChangesAreRefusedAndTheWorkerServesOn) {
    RawClient su;
    ASSERT_EQ(open(&su, "root").rc, 0);
    ASSERT_EQ(call(&su, 18, {"alice", "", "", "alice@client.example", "", "", ""}).rc, 0);
    ASSERT_EQ(call(&su, 24, {"lib", "root", "", "none", ""}).rc, 0);
    ASSERT_EQ(call(&su, 81, {"r1", "lib", "none", "", "", "", "", ""}).rc, 0);
    int slots = 0;
    std::vector<BoardRecord> before, after;
    ASSERT_EQ(boardRead(family, &slots, &before), 0);

    const struct {
        int number;
        std::vector<const char *> strings;
        const char *refused;  // the name from the refused character on, escaped
    } cases[] = {
        {18, {"t\tn", "", "", "t@client.example", "", "", ""}, "\\u0009n"},
        {18, {"t|n", "", "", "t@client.example", "", "", ""}, "|n"},
        {21, {"alice", "a\nb", "", "", "", "", "", ""}, "\\u000ab"},
        {24, {"c\tn", "root", "", "none", ""}, "\\u0009n"},
        {26, {"lib", "l|b", "", "", ""}, "|b"},
        {59, {"alice", "a\tb@client.example"}, "\\u0009b"},
        {81, {"r\tn", "lib", "none", "", "", "", "", ""}, "\\u0009n"},
        {81, {"r2", "lib", "none", "e\nv", "alice", "", "", ""}, "\\u000av"},
        {84, {"r1", "r|n", "", "", "", "", "", "", ""}, "|n"},
        {84, {"r1", "", "", "", "", "e\tv", "alice", "", ""}, "\\u0009v"},
    };
    for (const auto &c : cases) {
        for (int attempt = 0; attempt < 2; attempt++) {
            RawReply r = call(&su, c.number, c.strings);
            EXPECT_EQ(r.rc, 1851) << "call " << c.number << " " << c.strings[0] << " attempt " << attempt;
            EXPECT_EQ(r.text, msgGet(1851, c.refused)) << "call " << c.number;
        }
    }

    // The same session still answers, on the same workers.
    RawReply r = view(&su, 23, "alice", 0);
    EXPECT_EQ(r.rc, 0) << r.text;
    ASSERT_EQ(boardRead(family, &slots, &after), 0);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(after[i].pid, before[i].pid) << "slot " << i;
    ASSERT_EQ(rawKill(&su), 0);
}

}  // namespace
