// The host-list transactions in the test sandbox, whose hosts file gives
// the names: a member is stored under the official name of its host, is
// removed by that name only, and the last superuser keeps a member.
#include <clocale>
#include <cstring>
#include <string>

#include "exits.h"
#include "namelimits.h"
#include "needs.h"
#include "netstate.h"
#include "sandbox.h"
#include "session.h"
#include "transactions.h"
#include "txdisplay.h"
#include "txtest.h"
#include "txuser.h"

namespace {

const char *const kHosts =
    "127.0.0.1 localhost\n"
    "127.0.0.2 client.example client CLIENT-ALIAS\n"
    "127.0.0.5 Other.Example\n";

class HostTx : public TxTest {
  protected:
    void SetUp() override {
        std::string why;
        SandboxFiles files;
        files.hosts = kHosts;
        if (sandboxEnter(&why, files) != 0) TEST_CANNOT_RUN(why);
        TxTest::SetUp();
        alice = addUserRow(1000, "alice");
        addUserRow(1001, "bob");
    }
    int members(int userId) {
        std::string sql = "SELECT COUNT(*) FROM HOSTS WHERE USERID=" + std::to_string(userId);
        return countRows(sql.c_str());
    }
    int alice = 0;
};

TEST_F(HostTx, MembersAreStoredUnderTheOfficialNameInLowerCase) {
    recordExit("HostCreate", USER_EXIT_CHECKED);
    ASSERT_EQ(run([](char *m) { return txHostCreate("alice", "CLIENT-ALIAS", m); }), 0) << msg;
    EXPECT_EQ(hostExists(alice, "alice", "client.example"), 1) << "login defaults to the user's";
    EXPECT_EQ(exitArgs("HostCreate", USER_EXIT_CHECKED),
              (std::vector<std::string>{"alice", "CLIENT-ALIAS", "fam", "0"}));
    EXPECT_EQ(auditLines().back(), "HostCreate,SUCCESS,alice,client.example,alice");
    ASSERT_EQ(run([](char *m) { return txHostCreate("alice", "Root@127.0.0.5", m); }), 0) << msg;
    EXPECT_EQ(hostExists(alice, "Root", "other.example"), 1) << "the member login keeps its case";
    ASSERT_EQ(run([](char *m) { return txHostCreate("alice", "ops:client", m); }), 0) << msg;
    EXPECT_EQ(hostExists(alice, "ops", "client.example"), 1);
    EXPECT_TRUE(notices().empty()) << "host lists mail nobody";

    // The same member by another alias exists already.
    EXPECT_EQ(run([](char *m) { return txHostCreate("alice", "client", m); }), 100);
    EXPECT_EQ(std::string(msg), text(100, "client", "alice"));

    // Removal takes the stored name only, in any case.
    EXPECT_EQ(run([](char *m) { return txHostDelete("alice", "client", m); }), 101);
    EXPECT_EQ(std::string(msg), text(101, "client", "alice"));
    ASSERT_EQ(run([](char *m) { return txHostDelete("alice", "Client.Example", m); }), 0) << msg;
    EXPECT_EQ(hostExists(alice, "alice", "client.example"), 0);
    EXPECT_EQ(auditLines().back(), "HostDelete,SUCCESS,alice,alice,client.example");
}

TEST_F(HostTx, RefusalsAnswerTheirMessagesAndChangeNothing) {
    addUserRow(1002, "gone");
    dbgUserDrop(1002, now(), now());
    EXPECT_EQ(dbCommit(), 0);
    const int before = countRows("SELECT COUNT(*) FROM HOSTS");
    const std::string longLogin(static_cast<size_t>(LOGIN_NAME_LIMIT), 'l');
    const std::string longHost(128, 'h');
    const std::string bad = std::string("x@") + "\xff\xfe";
    const struct {
        const char *what, *actor;
        int (*tx)(const char *, const char *, char *);
        const char *login;
        std::string entry;
        int rc;
        std::string text;
    } cases[] = {
        {"unknown user", "fam", txHostCreate, "zed", "client", 154, text(154, "zed")},
        {"deleted user", "fam", txHostCreate, "gone", "client", 151, text(151, "gone")},
        {"another user's list", "bob", txHostCreate, "alice", "client", 105, text(105, "alice")},
        {"another user's list, removal", "bob", txHostDelete, "alice", "client.example", 105, text(105, "alice")},
        {"member login too long", "fam", txHostCreate, "alice", longLogin + "@client", 214,
         text(214, longLogin.c_str())},
        {"host too long", "fam", txHostDelete, "alice", longHost, 214, text(214, longHost.c_str())},
        {"unknown host", "fam", txHostCreate, "alice", "nowhere.example", 107, text(107)},
        {"no host", "fam", txHostCreate, "alice", "alice@", 107, text(107)},
        {"no such member", "fam", txHostDelete, "alice", "other.example", 101, text(101, "other.example", "alice")},
        {"no text of the locale", "fam", txHostCreate, "alice", bad, 1156, text(1156)},
    };
    for (const auto &c : cases) {
        actAs(c.actor);
        int rc = run([&](char *m) { return c.tx(c.login, c.entry.c_str(), m); });
        EXPECT_EQ(rc, c.rc) << c.what;
        EXPECT_EQ(std::string(msg), c.text) << c.what;
    }
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM HOSTS"), before);

    // A user changes its own list; a deleted user's members can be removed.
    actAs("bob");
    EXPECT_EQ(run([](char *m) { return txHostCreate("bob", "client", m); }), 0) << msg;
    actAs("fam");
    EXPECT_EQ(run([](char *m) { return txHostDelete("gone", "gone@host.example", m); }), 0) << msg;
}

// A member's login is a login of the system on that host: every login a
// user may have is taken whole, as the user's own by default or given, in
// the server's UTF-8 character class; one byte more than its column holds
// is refused, however few characters it has, and nothing is stored cut.
TEST_F(HostTx, AMemberTakesEveryLoginAUserMayHaveAndNoneIsStoredCut) {
    if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) TEST_CANNOT_RUN("no C.UTF-8 locale");
    const std::string longest(static_cast<size_t>(LOGIN_NAME_LIMIT - 1), 'u');  // as User -create takes
    const int user = addUserRow(1004, longest.c_str());
    std::string euros;
    for (int i = 0; i < 11; i++) euros += "\xe2\x82\xac";  // 11 characters, 33 bytes
    const struct {
        const char *what;
        std::string entry, login;  // login: the stored member login, "" when refused
    } cases[] = {
        {"the user's own login by default", "client", longest},
        {"the longest login given", std::string(static_cast<size_t>(LOGIN_NAME_LIMIT - 1), 'g') + "@client",
         std::string(static_cast<size_t>(LOGIN_NAME_LIMIT - 1), 'g')},
        {"fewer characters than bytes the column holds", euros + "@client", ""},
    };
    for (const auto &c : cases) {
        const int before = members(user);
        int rc = run([&](char *m) { return txHostCreate(longest.c_str(), c.entry.c_str(), m); });
        if (c.login.empty()) {
            const std::string login = c.entry.substr(0, c.entry.find('@'));
            EXPECT_EQ(rc, 214) << c.what;
            EXPECT_EQ(std::string(msg), text(214, login.c_str())) << c.what;
            EXPECT_EQ(members(user), before) << c.what;
        } else {
            EXPECT_EQ(rc, 0) << c.what << ": " << msg;
            EXPECT_EQ(hostExists(user, c.login.c_str(), "client.example"), 1) << c.what;
        }
    }
    setlocale(LC_CTYPE, "C");
}

TEST_F(HostTx, TheLastSuperuserKeepsItsLastMember) {
    EXPECT_EQ(run([](char *m) { return txHostDelete("fam", "host.example", m); }), 924);
    EXPECT_EQ(std::string(msg), text(924, "host.example", "fam"));
    addUser(1003, "nohost", "yes");
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(run([](char *m) { return txHostDelete("fam", "host.example", m); }), 925);
    EXPECT_EQ(std::string(msg), text(925, "host.example", "fam"));
    // With a second member the first can go.
    ASSERT_EQ(run([](char *m) { return txHostCreate("fam", "client", m); }), 0) << msg;
    ASSERT_EQ(run([](char *m) { return txHostDelete("fam", "fam@host.example", m); }), 0) << msg;
    EXPECT_EQ(run([](char *m) { return txHostDelete("fam", "client.example", m); }), 925);
    // Once another superuser has a member, the last one can go as well.
    ASSERT_EQ(run([](char *m) { return txHostCreate("nohost", "client", m); }), 0) << msg;
    ASSERT_EQ(run([](char *m) { return txHostDelete("fam", "client.example", m); }), 0) << msg;
    EXPECT_EQ(members(1), 0);
}

TEST_F(HostTx, HostViewDisplays) {
    HostViewRecord r{};
    strcpy(r.login, "alice");
    strcpy(r.name, "client.example");
    strcpy(r.userLogin, "alice");
    strcpy(r.userName, "Alice A");
    strcpy(r.userArea, "dev");
    FILE *out = tmpfile();
    netState.isFileReport = 1;
    hostViewRDisplay(&r, msgFormat(676), out);
    hostViewSDisplay(&r, msgFormat(788), out);
    netState.isFileReport = 0;
    rewind(out);
    std::string all;
    char buf[1024];
    for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) all.append(buf, n);
    fclose(out);
    EXPECT_EQ(all, "alice|client.example|alice|Alice A|dev\n" +
                       text(788, "alice", "client.example", "alice", "Alice A", "dev"));
}

}  // namespace
