// The Defect, Feature and Track commands from a shell under hostile input
// and hostile conditions: texts and names that carry the shell's and the
// database's special characters or pass their column, numbers that are no
// defect's, two clients changing one defect at once, and a worker killed
// while it opens a defect.  After every case the rows of the defect tables
// are checked (check()): every defect has its opening note and history
// line, every note and history line and track belongs to a defect, no probe
// file was written by a shell that should never have seen the text, and a
// refused command changed no row and queued no mail.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "family.h"
#include "hostilerun.h"
#include "msg.h"
#include "sendsignal.h"
#include "shellfixture.h"

namespace fs = std::filesystem;
using hostile::hex;
using hostile::lines;
using hostile::quoted;

namespace {

// The tables that a defect or feature command may change.
constexpr const char *itemTables = "SELECT 'D', * FROM DEFECTS ORDER BY ID; SELECT 'N', * FROM NOTES ORDER BY ROWID;"
                                   " SELECT 'H', * FROM HISTORY ORDER BY ROWID; SELECT 'T', * FROM TRACKS ORDER BY ID;";

// A component "plain" without subprocesses, a release "rt" under tracking
// on it, users alice and bob, defect "1" opened by number, a scratch
// directory, and the commands run in a UTF-8 locale.
class HostileDefect : public HostileShell {
  protected:
    void SetUp() override {
        HostileShell::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        env = {"LC_ALL=C.UTF-8"};
        probe = dir + "/pwned";
        for (const char *line : {"User -create alice -address alice@example.com",
                                 "User -create bob -address bob@example.com",
                                 "Component -create plain -parent root -process none",
                                 "Release -create rt -component plain -process track",
                                 "Defect -open -component plain -remarks first"}) {
            Shell s = run(line);
            ASSERT_EQ(s.status, 0) << line << "\n" << s.err;
        }
        ASSERT_EQ(one("SELECT NAME FROM DEFECTS;"), "1");
    }
    int count(const std::string &table) { return std::stoi(one("SELECT COUNT(*) FROM " + table + ";")); }
    std::string dump() {
        std::string out;
        EXPECT_EQ(familySql(family, itemTables, &out), 0) << out;
        return out;
    }

    // What is wrong with the defect tables, one line per fault; "" when
    // they are whole.
    std::string check() {
        std::string faults;
        for (const std::string &r : rows("SELECT NAME FROM DEFECTS d WHERE NOT EXISTS (SELECT 1 FROM NOTES n WHERE"
                                         " n.DEFECTID = d.ID AND n.ACTION = 'open') OR NOT EXISTS (SELECT 1 FROM"
                                         " HISTORY h WHERE h.DEFECTID = d.ID AND h.ACTION = 'open');")) {
            faults += "item without its opening note or history: " + r + "\n";
        }
        for (const char *t : {"NOTES", "HISTORY", "TRACKS"}) {
            if (one(std::string("SELECT COUNT(*) FROM ") + t + " x WHERE NOT EXISTS (SELECT 1 FROM DEFECTS d WHERE"
                    " d.ID = x.DEFECTID);") != "0") {
                faults += std::string("row of no item in ") + t + "\n";
            }
        }
        if (one("SELECT COUNT(*) FROM (SELECT 1 FROM TRACKS GROUP BY DEFECTID, RELEASEID HAVING COUNT(*) > 1);") !=
            "0") {
            faults += "two tracks of one item in one release\n";
        }
        if (fs::exists(probe)) faults += "a shell ran a text\n";
        return faults;
    }

    // Expects line to be refused with a message and to change nothing: no
    // row of the item tables, no mail.
    void expectRefused(const std::string &line) {
        SCOPED_TRACE(hex(line));
        std::string before = dump();
        size_t mails = queuedMails().size();
        Shell s = run(line);
        EXPECT_NE(s.status, 0) << line << "\n" << s.out;
        EXPECT_FALSE(s.err.empty()) << line;
        EXPECT_EQ(dump(), before) << line;
        EXPECT_EQ(queuedMails().size(), mails) << line;
        EXPECT_EQ(check(), "") << line;
    }


    std::string probe;
};

// Texts with the shell's and the database's special characters, bytes that
// are no character, and texts at and one beyond their limits, through every
// way a text reaches the server: each is stored byte for byte where it
// belongs, or refused with a message and nothing changed.  Nothing is ever
// cut.
TEST_F(HostileDefect, TextsAreStoredLiterallyOrRefused) {
    const std::string texts[] = {
        "new\nline", "tab\there", "quote'd", "double\"q", "back`touch " + probe + "`q", "semi;colon",
        "dollar$(touch " + probe + ")", "%s%n%s%n", "x' OR '1'='1", "high\xff\xfe", "-dash",
        std::string(31, 'r'), std::string(32, 'r'), std::string(127, 'a'), std::string(128, 'a'),
        std::string(15999, 'm'), std::string(16000, 'm'), "\xc3\xa9" + std::string(126, 'e'),
    };
    // How a text reaches the server, and where it is stored.
    struct Way {
        std::string line;  // the command; @ stands for the text as one word, file for it on standard input
        const char *where;  // the query of the hex of the newest row's column that holds the text
        bool stdinText;
        bool oneLine;  // a one-line field: '|' is stored as '!', tab and newline as a blank
    } ways[] = {
        {"Defect -open -component plain -remarks @", "SELECT hex(REMARKS) FROM NOTES ORDER BY ROWID DESC LIMIT 1;", false, false},
        {"Defect -open -component plain -remarks - <text", "SELECT hex(REMARKS) FROM NOTES ORDER BY ROWID DESC LIMIT 1;",
         true, false},
        {"Defect -open -component plain -remarks x -abstract @", "SELECT hex(ABSTRACT) FROM DEFECTS ORDER BY ID DESC LIMIT 1;",
         false, true},
        {"Feature -open -component plain -remarks x -reference @",
         "SELECT hex(REFERENCE) FROM DEFECTS ORDER BY ID DESC LIMIT 1;", false, true},
        {"Defect -note 1 -remarks @", "SELECT hex(REMARKS) FROM NOTES ORDER BY ROWID DESC LIMIT 1;", false, false},
        {"Defect -note 1 -remarks - <text", "SELECT hex(REMARKS) FROM NOTES ORDER BY ROWID DESC LIMIT 1;", true, false},
    };
    for (const Way &w : ways) {
        for (const std::string &text : texts) {
            SCOPED_TRACE(w.line + " " + hex(text.substr(0, 40)) + " of " + std::to_string(text.size()));
            std::string line = w.line;
            if (w.stdinText) {
                write("text", text);
            } else {
                line.replace(line.find('@'), 1, quoted(text));
            }
            std::string before = dump();
            int defects = count("DEFECTS"), notes = count("NOTES"), history = count("HISTORY");
            Shell s = run(line);
            if (s.status == 0) {
                EXPECT_EQ(s.err, "");
                bool opens = line.find("-open") != std::string::npos;
                EXPECT_EQ(count("DEFECTS"), defects + (opens ? 1 : 0));
                EXPECT_EQ(count("NOTES"), notes + 1);
                EXPECT_EQ(count("HISTORY"), history + 1);
                std::string stored = text;
                for (char &c : stored) {
                    if (w.oneLine && c == '|') c = '!';
                    if (w.oneLine && (c == '\t' || c == '\n')) c = ' ';
                }
                EXPECT_EQ(one(w.where), hex(stored))
                    << "stored as given";
            } else {
                EXPECT_FALSE(s.err.empty());
                EXPECT_EQ(dump(), before);
            }
            EXPECT_EQ(check(), "");
        }
    }
    // The limits themselves: what fits is taken, what does not is refused.
    struct {
        std::string line;
        bool taken;
    } limits[] = {
        {"Defect -open -component plain -remarks x -abstract " + std::string(127, 'a'), true},
        {"Defect -open -component plain -remarks x -abstract " + std::string(128, 'a'), false},
        {"Defect -open -component plain -remarks x -abstract " + quoted("\xc3\xa9" + std::string(126, 'e')), false},
        {"Feature -open -component plain -remarks x -reference " + std::string(31, 'r'), true},
        {"Feature -open -component plain -remarks x -reference " + std::string(32, 'r'), false},
        {"Defect -note 1 -remarks " + std::string(15999, 'm'), true},
        {"Defect -note 1 -remarks " + std::string(16000, 'm'), false},
    };
    for (const auto &l : limits) {
        Shell s = run(l.line);
        EXPECT_EQ(s.status == 0, l.taken) << l.line.substr(0, 60) << " " << s.err;
    }
    // Remarks of a megabyte on standard input, and empty remarks.
    std::string mega;
    while (mega.size() < (1u << 20)) mega += "a line of the remarks of a megabyte\n";
    write("mega", mega);
    write("empty", "");
    write("newlines", "\n\n\n");
    write("nul", std::string("before\0after", 12));  // a NUL would cut the text
    write("nulname", std::string("1\0x", 3));         // and the name read from standard input
    for (const std::string line :
         {"Defect -open -component plain -remarks - <mega", "Defect -note 1 -remarks - <mega",
          "Feature -open -component plain -remarks - <mega", "Defect -open -component plain -remarks ''",
          "Defect -open -component plain -remarks - <empty", "Defect -note 1 -remarks - <newlines",
          "Defect -note 1 -remarks ''", "Feature -open -component plain -remarks - <empty",
          "Defect -open -component plain -remarks - <nul", "Defect -note 1 -remarks - <nul",
          "Defect -cancel - -remarks gone <nulname"}) {
        expectRefused(line);
    }
}

// The notes of an assignment and a modification carry the remarks and the
// change: the widest remarks the command takes are kept whole with it, or
// the change is refused; the note is never cut.
TEST_F(HostileDefect, TheNoteOfAChangeIsNeverCut) {
    // 15999 characters of two bytes each: within what the command takes.
    std::string wide;
    for (int i = 0; i < 15999; i++) wide += "\xc3\xa9";
    write("wide", wide);
    // Each change with the end of the note that tells it.
    struct {
        const char *line, *tells;
    } changes[] = {
        {"Defect -assign 1 -owner alice -remarks - <wide", "New Owner: alice"},
        {"Defect -modify 1 -severity 1 -remarks - <wide", "New Severity: 1"},
        {"Defect -note 1 -remarks - <wide", ""},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.line);
        std::string before = dump();
        int notes = count("NOTES");
        Shell s = run(c.line);
        if (s.status == 0) {
            EXPECT_EQ(count("NOTES"), notes + 1);
            std::string stored = one("SELECT hex(rtrim(REMARKS, char(10))) FROM NOTES ORDER BY ROWID DESC LIMIT 1;");
            EXPECT_EQ(stored.rfind(hex(wide), 0), 0u) << "the remarks whole";
            std::string tells = hex(c.tells);
            EXPECT_TRUE(stored.size() >= tells.size() && stored.compare(stored.size() - tells.size(), tells.size(),
                                                                        tells) == 0)
                << "and the change whole: ..." << stored.substr(stored.size() > 80 ? stored.size() - 80 : 0);
        } else {
            EXPECT_FALSE(s.err.empty());
            EXPECT_EQ(dump(), before);
        }
        EXPECT_EQ(check(), "");
    }
}

// Names that are no defect's, numbers in every wrong form, and component
// and release names with special characters: each is refused with a
// message, no row changes, and defect 1 (which a number read loosely would
// reach) stays as it was.
TEST_F(HostileDefect, WrongNamesAndNumbersAreRefused) {
    const std::string numbers[] = {"0", "-1", "1; x", "99999999999999999999", "4294967297", "+1", " 1", "1 ",
                                   "01", "1.0", "0x1", "1' OR '1'='1", "%d%n", "\xff"};
    for (const std::string &n : numbers) {
        for (const std::string verb : {"-view ", "-note ", "-accept ", "-cancel ", "-assign "}) {
            std::string line = "Defect " + verb + quoted(n);
            if (verb == "-note ") line += " -remarks x";
            if (verb == "-accept ") line += " -answer prog";
            if (verb == "-assign ") line += " -owner alice";
            expectRefused(line);
        }
        expectRefused("Track -create -defect " + quoted(n) + " -release rt");
    }
    const std::string names[] = {"new\nline",   "tab\there", "quote'd",         "back`touch " + probe + "`q",
                                 "semi;colon", "%s%n",      "x' OR '1'='1",    "high\xff",
                                 "-dash",      "",          std::string(64, 'c')};
    for (const std::string &n : names) {
        expectRefused("Defect -open -component " + quoted(n) + " -remarks x");
        expectRefused("Feature -open -component " + quoted(n) + " -remarks x");
        // An empty release name is taken as none given.
        if (!n.empty()) expectRefused("Defect -open -component plain -release " + quoted(n) + " -remarks x");
        expectRefused("Defect -assign 1 -component " + quoted(n));
        expectRefused("Track -create -defect 1 -release " + quoted(n));
    }
    EXPECT_EQ(one("SELECT STATE || '|' || OWNERID FROM DEFECTS WHERE NAME = '1';"),
              one("SELECT 'open|' || USERID FROM COMPONENTS WHERE NAME = 'plain';"));
}

// The state changes that two clients ask for at once, round by round: one
// wins and the other gets its message, or both run in an order the state
// table allows; the history has exactly one line per change made, and the
// notes of two assignments tell the owners in the order they changed.
TEST_F(HostileDefect, TwoClientsChangeOneDefectAtOnce) {
    restart(2);
    struct {
        const char *a, *b;
    } pairs[] = {
        {"-accept @ -answer prog", "-cancel @"},
        {"-accept @ -answer prog", "-accept @ -answer prog"},
        {"-cancel @", "-cancel @"},
        {"-assign @ -owner alice", "-assign @ -owner bob"},
    };
    int round = 0;
    for (const auto &p : pairs) {
        for (int repeat = 0; repeat < 2; repeat++, round++) {
            std::string name = "c" + std::to_string(round);
            ASSERT_EQ(run("Defect -open -component plain -remarks x -name " + name).status, 0);
            std::string lineA = std::string("Defect ") + p.a, lineB = std::string("Defect ") + p.b;
            lineA.replace(lineA.find('@'), 1, name);
            lineB.replace(lineB.find('@'), 1, name);
            start("a", lineA);
            start("b", lineB);
            Shell a = finish("a"), b = finish("b");
            SCOPED_TRACE(lineA + " | " + lineB + "\n" + a.err + b.err);
            for (const Shell *r : {&a, &b}) {
                EXPECT_TRUE(r->status == 0 || r->status == 1) << r->status;
                EXPECT_EQ(r->status != 0, !r->err.empty());
            }
            int made = (a.status == 0) + (b.status == 0);
            EXPECT_GE(made, 1);
            std::string id = one("SELECT ID FROM DEFECTS WHERE NAME = '" + name + "';");
            std::vector<std::string> history =
                rows("SELECT ACTION FROM HISTORY WHERE DEFECTID = " + id + " ORDER BY ROWID;");
            EXPECT_EQ(history.size(), 1u + made);
            std::string state = one("SELECT STATE FROM DEFECTS WHERE ID = " + id + ";");
            std::string verbA = std::string(p.a).substr(1, std::string(p.a).find(' ') - 1);
            std::string verbB = std::string(p.b).substr(1, std::string(p.b).find(' ') - 1);
            if (verbA == "assign") {
                EXPECT_EQ(made, 2) << "two assignments both go through";
                std::vector<std::string> notes =
                    rows("SELECT REMARKS FROM NOTES WHERE DEFECTID = " + id + " AND ACTION = 'assign' ORDER BY ROWID;");
                std::string all;
                for (const std::string &l : notes) all += l + "\n";
                std::string last = one("SELECT u.LOGIN FROM DEFECTS d JOIN USERS u ON u.ID = d.OWNERID WHERE d.ID = " +
                                       id + ";");
                std::string first = last == "alice" ? "bob" : "alice";
                EXPECT_NE(all.find(msgGet(1234, first.c_str(), last.c_str())), std::string::npos)
                    << "the second note names the first one's owner as the old one:\n" << all;
                continue;
            }
            if (verbA == verbB) {
                EXPECT_EQ(made, 1) << "the same change once";
            }
            if (made == 2) {
                // accept then cancel: the only order the table allows.
                EXPECT_EQ(history[1], "accept");
                EXPECT_EQ(history[2], "cancel");
                EXPECT_EQ(state, "canceled");
            } else {
                std::string won = a.status == 0 ? verbA : verbB;
                EXPECT_EQ(history.back(), won);
                EXPECT_EQ(state, won == "accept" ? "working" : "canceled");
            }
            EXPECT_EQ(check(), "");
        }
    }
}

// Two track creations for one defect and release at once make one track:
// the first is held (the test build's hold point) after it took its id and
// before it reads the item again, while the second makes the track; the
// first then refuses with 140, a refusal and no crash (its worker serves
// the next request).  A track integrated while another client cancels its
// defect ends in a state the rules allow, each client with success or its
// message.
TEST_F(HostileDefect, TracksOfOneDefectAtOnce) {
    std::string hold = family.home + "/hold";
    ASSERT_EQ(tavodStop(family), 0);
    TavodOptions options;
    options.testBuild = true;
    options.env = {"TAVO_TEST_HOLD=TrackCreate " + hold};
    TavodStart started;
    ASSERT_EQ(tavodStart(family, {family.name, "2"}, &started, options), 0);
    ASSERT_EQ(started.status, 0) << started.err;
    ASSERT_EQ(tavodWaitReady(family, 2, 20000), 0);
    for (int round = 0; round < 3; round++) {
        std::string name = "t" + std::to_string(round);
        ASSERT_EQ(run("Defect -open -component plain -remarks x -name " + name).status, 0);
        ASSERT_EQ(run("Defect -accept " + name + " -answer prog").status, 0);
        fs::remove(hold + ".held");
        std::ofstream(hold) << "held\n";
        start("a", "Track -create -defect " + name + " -release rt");
        bool held = false;
        for (int i = 0; i < 1000 && !(held = fs::exists(hold + ".held")); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(held) << "the first create reached its hold point";
        Shell b = run("Track -create -defect " + name + " -release rt");
        fs::remove(hold);
        Shell a = finish("a");
        SCOPED_TRACE(a.err + b.err);
        EXPECT_EQ(b.status, 0) << "the second create ran inside the first one's window";
        EXPECT_EQ(a.status, 1);
        EXPECT_EQ(a.err, msgGet(140, "rt", "defect", name.c_str())) << "a refusal, not a lost worker";
        std::string id = one("SELECT ID FROM DEFECTS WHERE NAME = '" + name + "';");
        EXPECT_EQ(one("SELECT COUNT(*) FROM TRACKS WHERE DEFECTID = " + id + ";"), "1");
        EXPECT_EQ(check(), "");

        start("i", "Track -integrate -defect " + name + " -release rt");
        start("c", "Defect -cancel " + name);
        Shell integrate = finish("i"), cancel = finish("c");
        SCOPED_TRACE(integrate.err + cancel.err);
        for (const Shell *r : {&integrate, &cancel}) {
            EXPECT_TRUE(r->status == 0 || r->status == 1) << r->status;
            EXPECT_EQ(r->status != 0, !r->err.empty());
        }
        std::string state = one("SELECT STATE FROM DEFECTS WHERE ID = " + id + ";");
        std::string track = one("SELECT STATE FROM TRACKS WHERE DEFECTID = " + id + ";");
        // An integration in a release with no later step completes the
        // track and with it closes the defect; a cancel first leaves the
        // track behind with its defect canceled.
        EXPECT_FALSE(integrate.status == 0 && cancel.status == 0) << "a closed defect cannot be canceled";
        if (integrate.status == 0) {
            EXPECT_EQ(track, "complete");
            EXPECT_EQ(state, "closed");
        } else {
            EXPECT_EQ(state, cancel.status == 0 ? "canceled" : "working") << track;
        }
        EXPECT_EQ(check(), "");
    }
}

// A worker killed while it opens a defect with long remarks on standard
// input: while it waits for the database and at moments along its work.
// No defect is left without its note, and the next opening works (a gap in
// the numbers is allowed).
TEST_F(HostileDefect, AWorkerKilledWhileItOpensLeavesNoHalfDefect) {
    std::string remarks;
    while (remarks.size() < 15000) remarks += "a line of long remarks\n";
    write("long", remarks);
    std::string lockPath = family.home + "/db/" + family.name + ".db-lock";
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE(round);
        int held = -1;
        if (round == 0) {
            // The first round holds the write lock, so that the kill lands
            // while the worker waits for it.
            held = open(lockPath.c_str(), O_RDWR);
            ASSERT_GE(held, 0);
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            ASSERT_EQ(fcntl(held, F_SETLKW, &lock), 0);
        }
        int defects = count("DEFECTS");
        size_t mails = queuedMails().size();
        start("k", "Defect -open -component plain -remarks - <long");
        int slots = 0;
        std::vector<BoardRecord> board;
        pid_t worker = 0;
        waitFor(10000, [&] {
            board.clear();
            if (boardRead(family, &slots, &board) != 0 || board.empty()) return false;
            worker = board[0].pid;
            return board[0].activity.find("DefectOpen") != std::string::npos || round > 0;
        });
        if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
        ASSERT_GT(worker, 1);
        signalOwned(worker, family.uid, SIGKILL);
        if (held >= 0) close(held);
        Shell s = finish("k");
        EXPECT_NE(s.status, 124) << "the client did not wait for ever";
        int made = count("DEFECTS") - defects;
        EXPECT_TRUE(made == 0 || made == 1);
        if (s.status != 0) {
            EXPECT_FALSE(s.err.empty());
        }
        if (made == 0) {
            EXPECT_NE(s.status, 0) << "no success without its defect";
            EXPECT_EQ(queuedMails().size(), mails);
        }
        EXPECT_EQ(check(), "");
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);

        Shell next = run("Defect -open -component plain -remarks - <long -verbose");
        ASSERT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(count("DEFECTS"), defects + made + 1);
        std::string newest = one("SELECT NAME FROM DEFECTS ORDER BY ID DESC LIMIT 1;");
        EXPECT_EQ(next.out, msgGet(59, newest.c_str()));
        EXPECT_EQ(one("SELECT hex(n.REMARKS) FROM NOTES n JOIN DEFECTS d ON d.ID = n.DEFECTID WHERE d.NAME = '" +
                      newest + "';"),
                  hex(remarks.substr(0, remarks.size() - 1)));
        EXPECT_EQ(check(), "");
    }
}

}  // namespace
