// The administration, report and level commands from a shell under hostile
// input and conditions: names that carry the shell's and the database's
// special characters or do not fit their columns, report clauses that try
// to write, attach, load code or run for ever, two clients on one level,
// user or component at once, and a worker killed while it commits a level.
// After every case the rows must hang together and the level maps must
// agree with the levels (consistency()): a map for every committed level
// and for no other, its lines the release's files; every member of a
// committed level committed; no row that names a level, track, user or
// component that is gone; no component its own ancestor.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "family.h"
#include "hostilerun.h"
#include "msg.h"
#include "sendsignal.h"
#include "shellfixture.h"

namespace fs = std::filesystem;

namespace {

using hostile::hex;
using hostile::lines;
using hostile::quoted;

// A release r1 with the level subprocess on a component lib, a plain
// release r0 on the root, a user base with a host entry, and a scratch
// directory of the test's files.
class HostileLevel : public HostileShell {
  protected:
    void SetUp() override {
        HostileShell::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        for (const char *line : {"User -create base -address base@example.com",
                                 "Host -create root@localhost -login base",
                                 "Component -create lib -parent root -process verify",
                                 "Release -create r1 -component lib -process trackLevel",
                                 "Release -create r0 -component root -process none"}) {
            Shell s = sh(line);
            ASSERT_EQ(s.status, 0) << line << "\n" << s.err;
        }
    }
    // Every row of the tables, sorted, as one text.
    std::string dump(const std::vector<std::string> &tables) {
        std::string all;
        for (const std::string &t : tables) {
            auto r = rows("SELECT * FROM " + t + ";");
            std::sort(r.begin(), r.end());
            all += "[" + t + "]\n";
            for (const std::string &l : r) all += l + "\n";
        }
        return all;
    }

    // An integrated track of a new defect in r1 that changed files new
    // files, and, with level given, that track a member of the level (made
    // when the release has none of that name).
    void integrated(const std::string &defect, int files = 1, const std::string &level = "") {
        std::string names;
        for (int i = 0; i < files; i++) {
            std::string name = defect + "_" + std::to_string(i) + ".c";
            std::ofstream(dir + "/" + name) << "int " << defect << i << ";\n";
            names += " " + name;
        }
        std::vector<std::string> steps = {
            "Defect -open -component lib -remarks hostile -name " + defect,
            "Defect -accept " + defect + " -answer prog",
            "Track -create -defect " + defect + " -release r1",
            "File -create" + names + " -release r1 -component lib -defect " + defect,
            "Track -integrate -defect " + defect + " -release r1",
        };
        if (!level.empty()) {
            if (one("SELECT COUNT(*) FROM LEVELS WHERE NAME = '" + level + "';") == "0") {
                steps.push_back("Level -create " + level + " -release r1");
            }
            steps.push_back("Inclusion -create -level " + level + " -release r1 -defect " + defect);
        }
        for (const std::string &step : steps) {
            Shell s = run(step);
            ASSERT_EQ(s.status, 0) << step << "\n" << s.err;
        }
    }

    // What does not hang together between the rows and the level maps, one
    // line per fault; "" when all is well.
    std::string consistency() {
        std::string faults;
        auto fault = [&](const std::string &what, const std::string &sql) {
            for (const std::string &r : rows(sql)) faults += what + ": " + r + "\n";
        };
        const std::string committed = "('commit', 'complete')";
        for (const std::string &r : rows("SELECT l.STATE, r.NAME, l.NAME, l.ID, l.RELEASEID FROM LEVELS l JOIN "
                                         "RELEASES r ON r.ID = l.RELEASEID;")) {
            std::vector<std::string> c;
            std::stringstream split(r);
            for (std::string p; std::getline(split, p, '|');) c.push_back(p);
            if (c.size() != 5) continue;
            bool done = c[0] == "commit" || c[0] == "complete";
            std::string map = family.home + "/maps/" + c[1] + "/" + c[2];
            if (done != fs::exists(map)) faults += "level " + c[2] + " in " + c[0] + " and its map differ\n";
            if (!done || !fs::exists(map)) continue;
            // The map names every live file of the release once.
            std::multiset<std::string> mapped;
            for (const std::string &l : lines(homeFile("maps/" + c[1] + "/" + c[2]))) {
                std::vector<std::string> w;
                std::stringstream words(l);
                for (std::string p; words >> p;) w.push_back(p);
                if (w.size() < 4) {
                    faults += "bad map line: " + l + "\n";
                } else if (w.back() != "delete") {
                    mapped.insert(w[w.size() - 2]);
                }
            }
            // Each file once, every one a file of the release, every file
            // that the level changed among them.
            std::set<std::string> once(mapped.begin(), mapped.end());
            if (once.size() != mapped.size()) faults += "map of " + c[2] + " names a file twice\n";
            for (const std::string &id : once) {
                if (one("SELECT COUNT(*) FROM FILES WHERE ID = " + id + " AND RELEASEID = " + c[4] + ";") != "1") {
                    faults += "map of " + c[2] + " names file " + id + " of no file of the release\n";
                }
            }
            for (const std::string &id : rows("SELECT DISTINCT c.FILEID FROM CHANGES c JOIN FILES f ON f.ID = "
                                              "c.FILEID WHERE c.LEVELID = " + c[3] + " AND f.DROPDATE IS NULL;")) {
                if (!once.count(id)) faults += "map of " + c[2] + " lacks changed file " + id + "\n";
            }
        }
        if (fs::exists(family.home + "/maps")) {
            for (const auto &e : fs::recursive_directory_iterator(family.home + "/maps")) {
                if (e.path().filename().string()[0] == '.') faults += "stray map file " + e.path().string() + "\n";
                if (e.is_regular_file()) {
                    std::string release = e.path().parent_path().filename();
                    std::string level = e.path().filename();
                    if (one("SELECT COUNT(*) FROM LEVELS l JOIN RELEASES r ON r.ID = l.RELEASEID WHERE r.NAME = '" +
                            release + "' AND l.NAME = '" + level + "';") != "1") {
                        faults += "map of no level " + e.path().string() + "\n";
                    }
                }
            }
        }
        fault("member of no level", "SELECT * FROM INCLUSIONS WHERE LEVELID NOT IN (SELECT ID FROM LEVELS);");
        fault("member that is no track", "SELECT * FROM INCLUSIONS WHERE TRACKID NOT IN (SELECT ID FROM TRACKS);");
        fault("uncommitted member of a committed level",
              "SELECT l.NAME, t.STATE FROM INCLUSIONS i JOIN LEVELS l ON l.ID = i.LEVELID JOIN TRACKS t ON t.ID ="
              " i.TRACKID WHERE l.STATE IN " + committed + " AND t.STATE NOT IN ('commit', 'test', 'complete');");
        fault("committed track without its committed level",
              "SELECT t.ID, t.STATE, t.ACTUAL FROM TRACKS t WHERE t.STATE IN ('commit', 'test', 'complete') AND NOT "
              "EXISTS (SELECT 1 FROM LEVELS l WHERE l.RELEASEID = t.RELEASEID AND l.NAME = t.ACTUAL AND l.STATE IN " +
                  committed + ");");
        fault("track bound to a level before its commit",
              "SELECT ID, ACTUAL FROM TRACKS WHERE STATE = 'integrate' AND IFNULL(ACTUAL, '') <> '';");
        fault("change of an uncommitted level",
              "SELECT c.TRACKID, c.LEVELID FROM CHANGES c WHERE c.LEVELID <> 0 AND c.LEVELID NOT IN (SELECT ID FROM "
              "LEVELS WHERE STATE IN " + committed + ");");
        fault("change of a committed track left unbound",
              "SELECT c.TRACKID FROM CHANGES c JOIN TRACKS t ON t.ID = c.TRACKID WHERE t.STATE IN ('commit', 'test',"
              " 'complete') AND c.LEVELID = 0;");
        fault("host entry of no user", "SELECT * FROM HOSTS WHERE USERID NOT IN (SELECT ID FROM USERS);");
        fault("access of no user or component",
              "SELECT * FROM ACCESSTABLE WHERE (USERID NOT IN (SELECT ID FROM USERS) AND USERID > 1) OR COMPID NOT IN"
              " (SELECT ID FROM COMPONENTS);");
        fault("tree edge of no component",
              "SELECT * FROM COMPMEMBERS WHERE CHILDID NOT IN (SELECT ID FROM COMPONENTS) OR (PARENTID <> 0 AND "
              "PARENTID NOT IN (SELECT ID FROM COMPONENTS));");
        fault("live release of a deleted component",
              "SELECT r.NAME FROM RELEASES r JOIN COMPONENTS c ON c.ID = r.COMPID WHERE r.DROPDATE IS NULL AND "
              "c.DROPDATE IS NOT NULL;");
        // The tree is kept closed: a row (P, C, rank) for every path of rank
        // steps from P down to C, a component its own only at rank 0.
        fault("component its own ancestor", "SELECT CHILDID FROM COMPMEMBERS WHERE PARENTID = CHILDID AND RANK > 0;");
        return faults;
    }

};

TEST_F(HostileLevel, TheConsistencyCheckSeesAMapWithoutItsCommittedLevel) {
    integrated("d1", 1, "L1");
    ASSERT_EQ(consistency(), "");
    fs::create_directories(family.home + "/maps/r1");
    std::ofstream(family.home + "/maps/r1/L1") << "x 1 1 noDelta\n";
    EXPECT_NE(consistency().find("level L1 in integrate and its map differ"), std::string::npos) << consistency();
    fs::remove(family.home + "/maps/r1/L1");
    ASSERT_EQ(familySql(family, "UPDATE TRACKS SET STATE = 'commit', ACTUAL = 'L1';"), 0);
    EXPECT_NE(consistency().find("committed track without its committed level"), std::string::npos);
}

// Names that carry the shell's and the database's special characters, or do
// not fit their column, given to the administration commands and the level
// creation: each is stored literally (host parts in lower case) (the one new or changed row holds it
// byte for byte) or refused with a message that changes no row.
TEST_F(HostileLevel, NamesAreStoredLiterallyOrRefusedWithNothingChanged) {
    const std::string probe = dir + "/pwned";
    const std::vector<std::string> names = {
        "new\nline", "tab\there", "quote'd", "double\"q", "back`touch " + probe + "`q", "semi;colon",
        "pct%s%n", "x' OR '1'='1", "high\xff\xfe", "-dash", "Mixed", "mixed", std::string(31, 'w'),
        std::string(32, 'w'), std::string(63, 'c'), std::string(64, 'c'), std::string(200, 'a'),
    };
    // One command per column: the line with @ for the name, the tables it
    // may change, and the query that finds the row holding the name (@ for
    // its hex).
    struct Case {
        const char *line;
        std::vector<std::string> tables;
        const char *find;
        bool adds;  // the command adds the row, else changes it
    };
    const Case cases[] = {
        {"User -create {} -address u@example.com", {"USERS", "HOSTS"}, "FROM USERS WHERE hex(LOGIN) = '{}'", true},
        {"User -modify base -name {}", {"USERS"}, "FROM USERS WHERE LOGIN = 'base' AND hex(NAME) = '{}'", false},
        {"User -modify base -area {}", {"USERS"}, "FROM USERS WHERE LOGIN = 'base' AND hex(AREA) = '{}'", false},
        {"User -modify base -address {}", {"USERS"},
         "FROM USERS WHERE LOGIN = 'base' AND hex(ADDRESS) = hex('base@') || '{}'", false},
        {"Component -create {} -parent root -process verify", {"COMPONENTS", "COMPMEMBERS", "ACCESSTABLE"},
         "FROM COMPONENTS WHERE hex(NAME) = '{}'", true},
        {"Component -create child -parent {} -process verify", {"COMPONENTS", "COMPMEMBERS", "ACCESSTABLE"},
         "FROM COMPONENTS c JOIN COMPMEMBERS m ON m.CHILDID = c.ID AND m.RANK = 1 JOIN COMPONENTS p ON p.ID ="
         " m.PARENTID WHERE c.NAME = 'child' AND hex(p.NAME) = '{}'",
         true},
        {"Access -create -login base -component lib -authority {}", {"ACCESSTABLE"},
         "FROM ACCESSTABLE WHERE hex(AUTHORITYNAME) = '{}'", true},
        {"Access -create -login {} -component lib -authority all", {"ACCESSTABLE"},
         "FROM ACCESSTABLE a JOIN USERS u ON u.ID = a.USERID WHERE hex(u.LOGIN) = '{}'", true},
        {"Host -create {}@localhost -login base", {"HOSTS"}, "FROM HOSTS WHERE hex(LOGIN) = '{}'", true},
        {"Host -create root@{} -login base", {"HOSTS"}, "FROM HOSTS WHERE hex(NAME) = '{}'", true},
        {"Level -create {} -release r1", {"LEVELS"}, "FROM LEVELS WHERE hex(NAME) = '{}'", true},
    };
    auto replace = [](std::string text, const std::string &with) {
        for (size_t at = 0; (at = text.find("{}", at)) != std::string::npos; at += with.size()) {
            text.replace(at, 2, with);
        }
        return text;
    };
    for (const Case &c : cases) {
        for (const std::string &name : names) {
            SCOPED_TRACE(std::string(c.line) + " name " + hex(name));
            // The host part of an address and of a host entry is stored in
            // lower case.
            std::string stored = name;
            if (std::string(c.line).find("-address {}") != std::string::npos ||
                std::string(c.line).find("root@{}") != std::string::npos) {
                for (char &ch : stored) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
            }
            std::string line = replace(c.line, quoted(name));
            std::string find = replace(c.find, hex(stored));
            std::string before = dump(c.tables);
            std::string matching = one("SELECT COUNT(*) " + find + ";");
            int count = std::stoi(one("SELECT COUNT(*) FROM " + c.tables[0] + ";"));
            Shell s = sh(line);
            if (s.status == 0) {
                EXPECT_EQ(one("SELECT COUNT(*) " + find + ";"), c.adds ? std::to_string(std::stoi(matching) + 1) : "1")
                    << "stored literally " << s.err;
                if (c.adds) {
                    EXPECT_EQ(std::stoi(one("SELECT COUNT(*) FROM " + c.tables[0] + ";")), count + 1) << "one row more";
                }
            } else {
                EXPECT_FALSE(s.err.empty()) << "a refusal says why";
                EXPECT_EQ(dump(c.tables), before) << "a refusal changes nothing";
            }
            EXPECT_FALSE(fs::exists(probe));
        }
        // Take the added rows away again for the next command's names.
        ASSERT_EQ(familySql(family, "DELETE FROM ACCESSTABLE WHERE USERID IN (SELECT ID FROM USERS WHERE LOGIN NOT IN "
                                    "('root', 'base')); DELETE FROM HOSTS WHERE LOGIN <> 'base' OR NAME <> 'localhost';"),
                  0);
        EXPECT_EQ(consistency(), "") << c.line;
    }
    EXPECT_TRUE(queuedMails().size() < 200u);
}

// A component linked below one of its own descendants would be its own
// ancestor: refused with a message, the tree as it was.
TEST_F(HostileLevel, ALinkThatMakesACycleIsRefused) {
    for (const char *line : {"Component -create a -parent lib -process verify",
                             "Component -create b -parent a -process verify",
                             "Component -create c -parent b -process verify"}) {
        ASSERT_EQ(sh(line).status, 0) << line;
    }
    for (const char *line : {"Component -link lib -parent c", "Component -link a -parent c",
                             "Component -link c -parent c", "Component -link a -parent b"}) {
        SCOPED_TRACE(line);
        std::string before = dump({"COMPMEMBERS", "COMPONENTS", "ACCESSTABLE"});
        Shell s = sh(line);
        EXPECT_NE(s.status, 0);
        EXPECT_FALSE(s.err.empty());
        EXPECT_EQ(dump({"COMPMEMBERS", "COMPONENTS", "ACCESSTABLE"}), before);
        EXPECT_EQ(consistency(), "");
    }
    Shell s = sh("Component -link c -parent lib");
    EXPECT_EQ(s.status, 0) << "a second parent that is no descendant: " << s.err;
    EXPECT_EQ(consistency(), "");
}

// Report clauses that would write, attach, run a pragma, load code or a
// second statement are refused with message 108 and result 1; a clause
// that runs for ever is stopped by the report's time limit, and another
// client is served meanwhile; the database is as it was.
TEST_F(HostileLevel, HostileReportClausesAreRefusedOrBoundedAndChangeNothing) {
    restart(2);
    const std::vector<std::string> tables = {"USERS", "COMPONENTS", "RELEASES", "LEVELS", "HOSTS", "ACCESSTABLE"};
    std::string before = dump(tables);
    const char *clauses[] = {
        "1=1; DELETE FROM Users",
        "1=1; ATTACH DATABASE '/tmp/hostile.db' AS x",
        "login IN (SELECT name FROM pragma_table_info('Users'))",
        "1=1; PRAGMA writable_schema=1",
        "id IN (WITH d AS (DELETE FROM Users RETURNING id) SELECT id FROM d)",
        "id IN (SELECT 1 FROM (INSERT INTO Users (login) VALUES ('evil')))",
        "1=1 UNION SELECT * FROM Users WHERE load_extension('/tmp/x.so') IS NULL",
        "load_extension('/tmp/x.so') IS NULL",
        "readfile('/etc/passwd') IS NOT NULL",
        "1=1 /* the rest swallowed",
        "1=1 -- ; DELETE FROM Users",
        "login = 'root'; UPDATE Users SET superUser = 'yes'",
        "zeroblob(1000000000) IS NOT NULL",
    };
    // Message 108 up to its first argument.
    std::string refused = msgGet(108, 1, "");
    refused = refused.substr(0, refused.find(" 1 ("));
    for (const char *where : clauses) {
        SCOPED_TRACE(where);
        Shell s = sh("timeout 30 Report -raw -view users -where " + quoted(where));
        EXPECT_NE(s.status, 124);
        if (s.status != 0) {
            EXPECT_EQ(s.status, 1);
            EXPECT_EQ(s.err.rfind(refused, 0), 0u) << s.err;
        }
        EXPECT_EQ(dump(tables), before);
    }
    EXPECT_FALSE(fs::exists("/tmp/hostile.db"));
    // A clause that never ends, a recursive counter without a bound, keeps
    // its worker until the report's time limit (a minute) stops it: the
    // other slot serves the next client meanwhile, a client that gives up
    // ends at once, and a stop of the server is not held up by it.
    start("long", "Report -raw -view users -where " +
                      quoted("id IN (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n "
                             "WHERE i < 0)"));
    // Its worker shows the report on the board once it runs it.
    ASSERT_TRUE(waitFor(20000, [&] {
        int slots = 0;
        std::vector<BoardRecord> records;
        if (boardRead(family, &slots, &records) != 0) return false;
        for (const BoardRecord &r : records)
            if (r.activity.find("Report") != std::string::npos) return true;
        return false;
    })) << "the long report never began";
    Shell other = sh("timeout 10 Report -raw -view users -where \"login = 'base'\"");
    EXPECT_EQ(other.status, 0) << "the other slot serves: " << other.err;
    EXPECT_EQ(other.out.substr(0, 5), "base|") << other.out;
    EXPECT_EQ(finish("long", 2000).status, -1) << "still running";
    auto t0 = std::chrono::steady_clock::now();
    restart(2);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
    EXPECT_EQ(dump(tables), before);
    ASSERT_EQ(tavodWaitReady(family, 2, 20000), 0);
    EXPECT_EQ(sh("Report -raw -view users -where \"login = 'root'\"").status, 0);
    EXPECT_EQ(consistency(), "");
}

// Two clients on one level: a commit while another adds a track to the
// level, deletes it, or commits it too.  Each ends in bounded time with
// success or a message, only one of the exclusive pair succeeds, and the
// rows and the maps agree.
TEST_F(HostileLevel, TwoClientsOnOneLevelAtOnce) {
    restart(2);
    struct Race {
        const char *other;  // the second client's line, %L the level, %D the spare track's defect
        bool exclusive;     // at most one of the two may succeed
    };
    const Race races[] = {
        {"Inclusion -create -level %L -release r1 -defect %D", false},
        {"Level -delete %L -release r1", true},
        {"Level -commit %L -release r1", true},
    };
    int round = 0;
    for (const Race &race : races) {
        for (int repeat = 0; repeat < 2; repeat++, round++) {
            std::string level = "L" + std::to_string(round);
            std::string member = "m" + std::to_string(round), spare = "s" + std::to_string(round);
            integrated(member, 3, level);
            integrated(spare, 2);
            std::string other = race.other;
            other.replace(other.find("%L"), 2, level);
            if (other.find("%D") != std::string::npos) other.replace(other.find("%D"), 2, spare);
            SCOPED_TRACE(other);
            size_t mails = queuedMails().size();
            start("a", "Level -commit " + level + " -release r1");
            start("b", other);
            Shell a = finish("a"), b = finish("b");
            for (const Shell *r : {&a, &b}) {
                EXPECT_TRUE(r->status == 0 || (r->status == 1 && !r->err.empty())) << r->status << " " << r->err;
            }
            if (race.exclusive) {
                EXPECT_FALSE(a.status == 0 && b.status == 0) << "both succeeded";
            }
            std::string state = one("SELECT STATE FROM LEVELS WHERE NAME = '" + level + "';");
            if (a.status == 0) {
                EXPECT_EQ(state, "commit");
            }
            if (std::string(race.other).rfind("Level -delete", 0) == 0 && b.status == 0) {
                EXPECT_EQ(state, "");
            }
            if (std::string(race.other).rfind("Inclusion", 0) == 0 && b.status == 0 && a.status == 0) {
                // The spare track went in before the commit and was committed
                // with it, or after it and then only into a committed level's
                // member list if the commit let it.
                EXPECT_EQ(one("SELECT t.STATE FROM TRACKS t JOIN DEFECTS d ON d.ID = t.DEFECTID WHERE d.NAME = '" +
                              spare + "';"),
                          "commit");
            }
            EXPECT_EQ(consistency(), "");
            EXPECT_GE(queuedMails().size(), mails);
        }
    }
}

// A user deleted while that user runs commands, and a component deleted
// while a release is created under it: one outcome, and no row names the
// gone user or component as live.
TEST_F(HostileLevel, DeletionsRaceTheirUsers) {
    restart(2);
    for (int round = 0; round < 3; round++) {
        std::string login = "u" + std::to_string(round);
        ASSERT_EQ(sh("User -create " + login + " -address " + login + "@example.com").status, 0);
        ASSERT_EQ(sh("Host -create root@localhost -login " + login).status, 0);
        ASSERT_EQ(sh("Access -create -login " + login + " -component lib -authority all").status, 0);
        start("a", "sh -c 'for i in 1 2 3 4 5; do Defect -open -component lib -remarks r -become " + login +
                       " || exit 1; done'");
        std::this_thread::sleep_for(std::chrono::milliseconds(50 * round));
        Shell d = sh("timeout 60 User -delete " + login);
        Shell a = finish("a");
        EXPECT_NE(a.status, 124);
        EXPECT_NE(d.status, 124);
        std::string id = one("SELECT ID FROM USERS WHERE LOGIN = '" + login + "';");
        std::string dropped = one("SELECT DROPDATE IS NOT NULL FROM USERS WHERE ID = " + id + ";");
        std::string defects = one("SELECT COUNT(*) FROM DEFECTS WHERE ORIGINID = " + id + ";");
        if (d.status == 0) {
            EXPECT_EQ(dropped, "1");
            EXPECT_EQ(defects, "0") << "a deleted user opened nothing";
        } else {
            EXPECT_EQ(dropped, "0") << d.err;
            EXPECT_FALSE(d.err.empty());
        }
        EXPECT_EQ(consistency(), "");
    }
    for (int round = 0; round < 3; round++) {
        std::string comp = "c" + std::to_string(round), rel = "rc" + std::to_string(round);
        ASSERT_EQ(sh("Component -create " + comp + " -parent lib -process verify").status, 0);
        start("a", "Release -create " + rel + " -component " + comp + " -process none");
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * round));
        Shell d = sh("timeout 60 Component -delete " + comp);
        Shell a = finish("a");
        EXPECT_NE(a.status, 124);
        EXPECT_NE(d.status, 124);
        EXPECT_FALSE(a.status == 0 && d.status == 0) << "both succeeded";
        EXPECT_EQ(consistency(), "");
    }
}

// A worker killed while it commits a level leaves the level committed
// whole (map, state, tracks) or not at all, and the next commit or check
// works.
TEST_F(HostileLevel, AWorkerKilledDuringACommitLeavesItWholeOrUndone) {
    int undone = 0;
    for (int attempt = 0; attempt < 3; attempt++) {
        std::string level = "K" + std::to_string(attempt);
        integrated("k" + std::to_string(attempt), 25, level);
        start("commit", "Level -commit " + level + " -release r1");
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + 60 * attempt));
        int slots = 0;
        std::vector<BoardRecord> board;
        ASSERT_EQ(boardRead(family, &slots, &board), 0);
        if (board[0].pid > 1) signalOwned(board[0].pid, family.uid, SIGKILL);
        Shell s = finish("commit");
        EXPECT_NE(s.status, 124) << "the client did not wait for ever";
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        std::string state = one("SELECT STATE FROM LEVELS WHERE NAME = '" + level + "';");
        EXPECT_TRUE(state == "commit" || state == "integrate") << state;
        if (s.status == 0) {
            EXPECT_EQ(state, "commit");
        }
        EXPECT_EQ(consistency(), "") << attempt << " " << s.status << " " << s.err;
        if (state == "integrate") {
            undone++;
            s = sh("Level -check " + level + " -release r1");
            EXPECT_EQ(s.status, 0) << s.err;
            s = sh("Level -commit " + level + " -release r1");
            EXPECT_EQ(s.status, 0) << s.err;
        } else {
            s = sh("Level -commit " + level + " -release r1");
            EXPECT_EQ(s.status, 1);
            EXPECT_EQ(s.err, msgGet(30, level.c_str(), "r1"));
        }
        EXPECT_EQ(consistency(), "");
    }
    // On a fast machine every commit may end before its kill lands; the
    // invariants above hold either way.
    RecordProperty("undone", undone);
}

}  // namespace
