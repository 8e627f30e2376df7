// The defect and feature transactions in process: opening with generated
// and given names, the abstract taken from the remarks, comment, assign and
// modify with their authority tests, refusals and change texts, items
// without a release, the renaming of duplicates, notes and history, and the
// view forms.
#include <clocale>
#include <functional>
#include <cstring>
#include <string>

#include "configfield.h"
#include "etc.h"
#include "exits.h"
#include "session.h"
#include "transactions.h"
#include "txdefect.h"
#include "txtest.h"

namespace {

// Calls the defect and feature transactions in process and compares what they leave in rows,
// notes, history, notices, audit lines and view text. The fixture adds alice and bob beside the
// superuser fam, and its helpers open and modify items through run, so one step is committed or
// rolled back before the next begins. Tests change the acting user with actAs, and set up states
// that need no transaction by SQL followed by a commit. Refusals are checked by number and often
// by the whole message text. LC_CTYPE belongs to the whole process, so tests that change it set it
// to C at their end.
class DefectTx : public TxTest {
  protected:
    void SetUp() override {
        TxTest::SetUp();
        ASSERT_EQ(readConfigReport(), 0);
        alice = addUserRow(1000, "alice");
        bob = addUserRow(1001, "bob");
        EXPECT_EQ(dbCommit(), 0);
    }
    // Opens a defect (or feature) on root as the acting user; returns its
    // name.
    std::string open(const char *name, const char *remarks = "remarks", bool defect = true) {
        // A null name asks the transaction to generate one, which comes back through this buffer.
        // The buffer starts empty, so a refused open that writes nothing returns "".
        char newName[NEW_NAME_SIZE] = "";
        int rc = run([&](char *m) {
            return defect ? txDefectOpen("root", nullptr, nullptr, nullptr, nullptr, remarks, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, newName, name, m)
                          : txFeatureOpen("root", nullptr, nullptr, remarks, nullptr, nullptr, nullptr, newName, name,
                                          m);
        });
        EXPECT_EQ(rc, 0) << msg;
        return newName;
    }
    DefectRecord item(const char *name) {
        DefectRecord d{};
        EXPECT_EQ(dbgDefectGet(&d, name), 0) << name;
        // Ends the read, so that the next transaction of the test starts afresh.
        EXPECT_EQ(dbCommit(), 0);
        return d;
    }
    // Modifies a defect with only the given changes.
    int modify(const char *name, const char *newName, const char *severity, const char *level,
               const char *abstract, const char *release = nullptr, const char *remarks = nullptr,
               const char *answer = nullptr, const char *reference = nullptr) {
        // A null argument means that the field is not to change; clearing a field takes the word
        // NULL instead. Parameters that this helper does not offer are passed as null.
        return run([&](char *m) {
            return txDefectModify(name, newName, severity, nullptr, nullptr, reference, level, abstract, nullptr,
                                  answer, remarks, release, nullptr, nullptr, m);
        });
    }
    int alice = 0, bob = 0;
};

TEST_F(DefectTx, GeneratedNamesSkipTheNumbersAlreadyTakenAndStayConsumed) {
    open("1");
    open("2");
    // The first two names were given by hand, so the generator has to step over them to reach 3.
    // The next open gives 4, which shows that 3 was used up.
    EXPECT_EQ(open(nullptr), "3") << "1 and 2 are in use";
    EXPECT_EQ(open(nullptr), "4");
    // Opens with given names and with generated ones write the same records: four opens, four
    // history rows and four notes.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM HISTORY WHERE ACTION='open'"), 4);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM NOTES WHERE ACTION='open' AND REMARKS='remarks'"), 4);
}

TEST_F(DefectTx, OpenStoresTheDefaultsOwnerOriginatorAndNotifiesTheOwnerOnly) {
    actAs("alice");
    std::string name = open(nullptr, "line one\nline two\n");
    DefectRecord d = item(name.c_str());
    EXPECT_STREQ(d.type, "defect");
    EXPECT_STREQ(d.state, "open");
    EXPECT_STREQ(d.prefix, "d");
    EXPECT_STREQ(d.severity, "3");
    // No abstract was given, so it comes from the remarks "line one\nline two\n", without the
    // newline.
    EXPECT_STREQ(d.abstract, "line one");
    EXPECT_EQ(d.originId, alice);
    EXPECT_EQ(d.ownerId, 1) << "the component's owner";
    EXPECT_EQ(d.releaseId, 0);
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 1u);
    // Only user 1, the owner of root, is listed; alice, who originated the defect, is not. The
    // subscriber line names component 2, which is root, and the action.
    EXPECT_EQ(n[0].users, std::vector<int>{1});
    EXPECT_EQ(n[0].subscribers, std::vector<std::string>{"2 DefectOpen"});
    EXPECT_EQ(auditLines().back(), "DefectOpen,SUCCESS," + name);
}

TEST_F(DefectTx, TheAbstractIsTheFirstLineCutBelowTheDisplayLimit) {
    // Of 70 letters 63 are kept, and the second line does not fill the room that the first leaves.
    std::string line(70, 'x');
    std::string name = open(nullptr, (line + "\nsecond").c_str());
    EXPECT_EQ(std::string(item(name.c_str()).abstract), std::string(63, 'x'));
}

TEST_F(DefectTx, OverLongAndUnsafeValuesAreRefusedBeforeAnyWrite) {
    std::string longText(128, 'a');
    char newName[NEW_NAME_SIZE] = "";
    // Each row spoils one value and leaves the others null, so the number shows which check
    // refused it: 1851 for a character in the name, 1153 for a name of 34 digits or a level of 128
    // letters, 1154 for an abstract or a reference of 128 letters.
    struct {
        const char *name, *abstract, *reference, *level;
        int message;
    } cases[] = {
        {"a|b", nullptr, nullptr, nullptr, 1851},
        {"a\nb", nullptr, nullptr, nullptr, 1851},
        {"0123456789012345678901234567890123", nullptr, nullptr, nullptr, 1153},
        {nullptr, longText.c_str(), nullptr, nullptr, 1154},
        {nullptr, nullptr, longText.c_str(), nullptr, 1154},
        {nullptr, nullptr, nullptr, longText.c_str(), 1153},
    };
    // This query yields the stored serial, not a count of rows. It is compared after the loop,
    // because the rows with a null name ask for a generated one and a refused open must not use up
    // a number.
    int before = countRows("SELECT LASTSERIAL FROM SEQUENCE WHERE NAME='general'");
    for (const auto &c : cases) {
        int rc = run([&](char *m) {
            return txDefectOpen("root", nullptr, nullptr, c.reference, nullptr, "x", c.level, c.abstract, nullptr,
                                nullptr, nullptr, newName, c.name, m);
        });
        EXPECT_EQ(rc, c.message) << msg;
    }
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM DEFECTS"), 0);
    EXPECT_EQ(countRows("SELECT LASTSERIAL FROM SEQUENCE WHERE NAME='general'"), before);
    // A refused name is said once, from the character that is refused.
    std::string once = msgGet(1851, "|b");
    run([&](char *m) {
        return txDefectOpen("root", nullptr, nullptr, nullptr, nullptr, "x", nullptr, nullptr, nullptr, nullptr,
                            nullptr, newName, "a|b", m);
    });
    // The whole buffer is compared, so a message appended twice would fail here although the
    // result code were the same.
    EXPECT_EQ(std::string(msg), once);
}

TEST_F(DefectTx, ModifyBindsItsValuesSoQuotesAreStoredAsText) {
    open("d1");
    // Pasted into the statement, this value would close the abstract's quotes and set the severity
    // to 1. The severity still being 3 below proves that it was bound.
    const char *evil = "x', SEVERITY='1";
    ASSERT_EQ(modify("d1", nullptr, nullptr, nullptr, evil, nullptr, nullptr, nullptr, "it's here"), 0) << msg;
    DefectRecord d = item("d1");
    EXPECT_STREQ(d.abstract, evil);
    EXPECT_STREQ(d.severity, "3");
    EXPECT_STREQ(d.reference, "it's here");
    // A stored text of one line has no '|': one is refused, never changed.
    EXPECT_EQ(modify("d1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "it's|here"), 1850);
    // The refused call leaves the reference of the earlier change in place.
    EXPECT_STREQ(item("d1").reference, "it's here");
}

TEST_F(DefectTx, ModifyWritesItsChangeTextClearsWithNullAndKeepsTheWordAsAnAbstract) {
    // The release has to exist first, so that the defect can be opened on it and has a release to
    // lose.
    ASSERT_EQ(run([](char *m) { return txReleaseCreate("r1", "root", "none", nullptr, nullptr, nullptr, nullptr,
                                                       nullptr, m); }),
              0)
        << msg;
    char newName[NEW_NAME_SIZE];
    ASSERT_EQ(run([&](char *m) {
                  return txDefectOpen("root", nullptr, nullptr, nullptr, nullptr, "r", "L1", nullptr, "r1", nullptr,
                                      nullptr, newName, "d1", m);
              }),
              0)
        << msg;
    // One call gives the same word in three spellings: "Null" clears the level and "NULL" the
    // release, while "null" as the abstract is ordinary text and is stored.
    ASSERT_EQ(modify("d1", nullptr, "1", "Null", "null", "NULL", "why"), 0) << msg;
    DefectRecord d = item("d1");
    EXPECT_STREQ(d.levelName, "");
    // The record shows an empty string for a level without a value, so the count in SQL is what
    // proves that the column is NULL.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM DEFECTS WHERE LEVELNAME IS NULL"), 1);
    EXPECT_STREQ(d.abstract, "null");
    EXPECT_EQ(d.releaseId, 0);
    // The change lines come as severity, release, level, abstract, which is not the order of the
    // arguments, and repeat the new value as it was typed. The old abstract "r" is the remarks of
    // the open.
    std::string changes = text(440, "3", "1") + text(477, "r1", "NULL") + text(446, "L1", "Null") +
                          text(449, "r", "null");
    // The note is matched as a whole: the remarks, a newline, then the change lines, so an extra
    // or missing line makes the count 0.
    EXPECT_EQ(countRows(("SELECT COUNT(*) FROM NOTES WHERE ACTION='modify' AND REMARKS='why\n" + changes + "'").c_str()),
              1);
    // The item without a release still moves: comment, assign and modify.
    EXPECT_EQ(run([](char *m) { return txDefectComment("d1", "again", m); }), 0) << msg;
    EXPECT_EQ(run([](char *m) { return txDefectAssign("d1", nullptr, "alice", nullptr, m); }), 0) << msg;
    EXPECT_EQ(item("d1").ownerId, alice);
    EXPECT_EQ(modify("d1", nullptr, nullptr, nullptr, nullptr, nullptr, "only remarks"), 0) << msg;
    // With no field changed, the note is the remarks and the newline that follows them.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM NOTES WHERE REMARKS='only remarks\n'"), 1);
}

// A comment, an assignment and a change are each one stretch under the
// write lock: the notifications read after the commit without taking it
// again, so no other writer waits behind them.
TEST_F(DefectTx, ChangesTakeTheWriteLockOnce) {
    open("d1");
    struct Case {
        const char *what;
        std::function<int(char *)> tx;
    } cases[] = {
        {"comment", [](char *m) { return txDefectComment("d1", "again", m); }},
        {"assign", [](char *m) { return txDefectAssign("d1", nullptr, "alice", nullptr, m); }},
        {"modify", [](char *m) {
             return txDefectModify("d1", nullptr, "1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   "why", nullptr, nullptr, nullptr, m);
         }},
    };
    for (const Case &c : cases) {
        // The counter runs on through the whole test, open included, so only the difference over
        // one call counts.
        long before = dbWriteLockCount();
        ASSERT_EQ(run(c.tx), 0) << c.what << " " << msg;
        EXPECT_EQ(dbWriteLockCount() - before, 1) << c.what;
    }
    // The new owner and severity are stored, so the counts above belong to calls that really
    // wrote.
    EXPECT_EQ(item("d1").ownerId, alice);
    EXPECT_STREQ(item("d1").severity, "1");
}

TEST_F(DefectTx, TheAnswerResolvesInTheListOfTheState) {
    open("d1");
    // An abbreviation is enough: "doc" is stored as the full word "documentation".
    EXPECT_EQ(modify("d1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "doc"), 0) << msg;
    EXPECT_STREQ(item("d1").answer, "documentation");
    // In state open this answer is refused with 352; after the state becomes returned the same
    // abbreviation is accepted. The list therefore follows the state of the item.
    EXPECT_EQ(modify("d1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "not_rep"), 352) << msg;
    // The UPDATE below has no WHERE clause, so this makes sure that d1 is the only row it touches.
    ASSERT_EQ(countRows("SELECT COUNT(*) FROM DEFECTS"), 1);
    dbExecute("UPDATE DEFECTS SET STATE='returned'");
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(modify("d1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "not_rep"), 0) << msg;
    EXPECT_STREQ(item("d1").answer, "not_reproducible");
}

TEST_F(DefectTx, ModifyAuthorityReportsEveryRefusedFieldAfterOneHeading) {
    actAs("alice");
    open("d1");  // alice is the originator, fam the owner
    actAs("bob");
    // bob is neither owner nor originator, so all three fields fail. After the heading 459 come
    // severity (826), name (1184) and answer (816), and the result is the number of the last
    // refusal.
    int rc = run([](char *m) {
        return txDefectModify("d1", "d2", "1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "doc", nullptr,
                              nullptr, nullptr, nullptr, m);
    });
    EXPECT_EQ(rc, 816);
    EXPECT_EQ(std::string(msg), text(459, "d1") + text(826) + text(1184) + text(816));
    actAs("fam");
    // Without superuser rights fam is left with those of the owner. Only then does the next call
    // show that an owner may give the answer but not change the severity.
    dbExecute("UPDATE USERS SET SUPERUSER='no' WHERE LOGIN='fam'");
    EXPECT_EQ(dbCommit(), 0);
    actAs("fam");  // the owner, no longer a superuser
    rc = run([](char *m) {
        return txDefectModify("d1", nullptr, "1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "doc",
                              nullptr, nullptr, nullptr, nullptr, m);
    });
    EXPECT_EQ(rc, 826);
    EXPECT_EQ(std::string(msg), text(459, "d1") + text(826));
    actAs("alice");
    // The same two fields as for the owner, with the opposite outcome: the originator may change
    // the severity, and only the answer is refused.
    rc = run([](char *m) {
        return txDefectModify("d1", nullptr, "1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "doc",
                              nullptr, nullptr, nullptr, nullptr, m);
    });
    EXPECT_EQ(rc, 816) << "the originator may not give the answer";
}

TEST_F(DefectTx, RenamingMovesTheDuplicatesOfTheOldName) {
    open("d1");
    open("d2");
    open("f3", "r", false);
    // The references are set by SQL, one in a defect and one in a feature, so the count of 2 after
    // the rename shows that both kinds follow.
    dbExecute("UPDATE DEFECTS SET DUPLICATE='d1' WHERE NAME IN ('d2','f3')");
    EXPECT_EQ(dbCommit(), 0);
    ASSERT_EQ(modify("d1", "d9", nullptr, nullptr, nullptr), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM DEFECTS WHERE DUPLICATE='d9'"), 2);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM DEFECTS WHERE NAME='d9'"), 1);
    // d2 is in use, so the rename is refused and the message names the wanted name, not the
    // present one.
    EXPECT_EQ(modify("d9", "d2", nullptr, nullptr, nullptr), 1182);
    EXPECT_EQ(std::string(msg), text(1182, "d2"));
}

TEST_F(DefectTx, AssignByTheOriginatorOnlyWhileOpen) {
    actAs("alice");
    open("d1");
    // alice opened d1 but fam owns it, so this assignment rests on her being the originator while
    // the state is open.
    EXPECT_EQ(run([](char *m) { return txDefectAssign("d1", nullptr, "bob", "r", m); }), 0) << msg;
    EXPECT_EQ(item("d1").ownerId, bob);
    dbExecute("UPDATE DEFECTS SET STATE='working'");
    EXPECT_EQ(dbCommit(), 0);
    // Only the state has changed for alice, who is still the originator and not the owner; the
    // message therefore gives the state.
    EXPECT_EQ(run([](char *m) { return txDefectAssign("d1", nullptr, "alice", nullptr, m); }), 835);
    EXPECT_EQ(std::string(msg), text(835, "d1", "working"));
    actAs("fam");
    dbExecute("UPDATE USERS SET SUPERUSER='no' WHERE LOGIN='fam'");
    EXPECT_EQ(dbCommit(), 0);
    actAs("fam");
    // bob owns d1 by now and alice originated it, so fam has no part in it once he is no
    // superuser. That root belongs to him does not help, neither for a new owner nor for a new
    // component.
    EXPECT_EQ(run([](char *m) { return txDefectAssign("d1", nullptr, "alice", nullptr, m); }), 223);
    EXPECT_EQ(run([](char *m) { return txDefectAssign("d1", "root", nullptr, nullptr, m); }), 223);
}

TEST_F(DefectTx, AssignToTheSameComponentAndLookupsOfTheWrongKindAreRefused) {
    open("d1");
    open("f1", "r", false);
    // d1 is already on root, so naming root again would change nothing and is refused.
    EXPECT_EQ(run([](char *m) { return txDefectAssign("d1", "root", nullptr, nullptr, m); }), 1172);
    EXPECT_EQ(std::string(msg), text(1172, "defect", "d1", "root"));
    // Each kind has its own refusal: 60 for a feature given to the defect call, 261 for a defect
    // given to the feature call.
    EXPECT_EQ(run([](char *m) { return txDefectComment("f1", "x", m); }), 60);
    EXPECT_EQ(run([](char *m) { return txFeatureComment("d1", "x", m); }), 261);
    DefectConfigRecord r;
    // defectGet finds a feature too, unlike the comment calls above. The lookup after it fails
    // because no item is called "none".
    EXPECT_EQ(defectGet("f1", &r, msg), 0);
    EXPECT_EQ(defectOnlyGet("none", &r, msg), 1560);
}

TEST_F(DefectTx, TheViewRefusesOthersAndShowsTheLongFormsSections) {
    actAs("alice");
    open("d1", "first\nsecond");
    actAs("bob");
    // bob has no tie to the defect or its component. The message starts with heading 222, naming
    // the action and the item, and the result is the number of the reason after it.
    EXPECT_EQ(run([](char *m) { return txDefectView("d1", 0, m); }), 228);
    EXPECT_EQ(std::string(msg), text(222, "DefectView", "d1") + text(228));
    actAs("alice");
    // One connection serves both views below: viewText empties it, so the second reading holds
    // only what form 1 sent.
    catchView();
    EXPECT_EQ(run([](char *m) { return txDefectView("d1", 3, m); }), 0) << msg;
    std::string v = viewText();
    // Sections without rows still appear and say "none", and history follows them.
    EXPECT_NE(v.find("tracks: none.\n\nverify: none.\n\nhistory:\n"), std::string::npos) << v;
    EXPECT_NE(v.find(" open            alice ("), std::string::npos) << v;
    EXPECT_NE(v.find(", action: open>\nfirst\nsecond\n\n"), std::string::npos) << v;
    EXPECT_EQ(run([](char *m) { return txDefectView("d1", 1, m); }), 0);
    EXPECT_EQ(viewText(), "") << "the raw form comes through the report";
}

// The rows of the long form's sections keep their four-blank indent in a
// multibyte locale as in the C locale (the duplicates' row here).
TEST_F(DefectTx, TheLongFormsRowsAreIndentedInEveryLocale) {
    open("d1");
    open("d2");
    // Returning d2 as a duplicate of d1 is what gives the long form of d1 a row to indent.
    ASSERT_EQ(run([](char *m) { return txDefectChangeState("d2", "returned", "d1", nullptr, "r", m); }), 0) << msg;
    std::string views[2];
    for (int i = 0; i < 2; i++) {
        // The two passes differ in the locale alone, and the same indented row is looked for in
        // both texts.
        ASSERT_NE(setlocale(LC_CTYPE, i == 0 ? "C" : "C.UTF-8"), nullptr);
        catchView();
        EXPECT_EQ(run([](char *m) { return txDefectView("d1", 3, m); }), 0) << msg;
        views[i] = viewText();
    }
    setlocale(LC_CTYPE, "C");
    for (const std::string &v : views) EXPECT_NE(v.find("\n    d    d2  "), std::string::npos) << v;
}

// Remarks are checked by one text check in every transaction that takes
// them: a byte that is no character of the locale is refused with 1156 by
// open, note, assign and the state changes alike, and nothing changes.
TEST_F(DefectTx, EveryTransactionChecksItsRemarksAlike) {
    open("d1");
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // In UTF-8 the byte 0xe9 opens a sequence of three bytes, and here the string ends after it.
    const char *bad = "caf\xe9";
    // Counted after the open of d1, so the note of that open is included and any further one would
    // show.
    int notes = countRows("SELECT COUNT(*) FROM NOTES");
    char newName[NEW_NAME_SIZE] = "";
    const struct {
        const char *what;
        std::function<int(char *)> tx;
    } cases[] = {
        {"open", [&](char *m) { return txDefectOpen("root", nullptr, nullptr, nullptr, nullptr, bad, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr, newName, "d2", m); }},
        {"note", [&](char *m) { return txDefectComment("d1", bad, m); }},
        {"assign", [&](char *m) { return txDefectAssign("d1", nullptr, "bob", bad, m); }},
        {"modify", [&](char *m) { return txDefectModify("d1", nullptr, "1", nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, bad, nullptr, nullptr, nullptr,
                                                         m); }},
        {"cancel", [&](char *m) { return txDefectChangeState("d1", "canceled", nullptr, nullptr, bad, m); }},
    };
    // Each case is valid apart from its remarks, so 1156 can only come from the text check. run
    // rolls back after it.
    for (const auto &c : cases) EXPECT_EQ(run(c.tx), 1156) << c.what << ": " << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM NOTES"), notes);
    EXPECT_STREQ(item("d1").state, "open");
    // The same word with its last letter as the two bytes 0xc3 0xa9 is accepted, so it was the
    // encoding that was refused, not the accent.
    EXPECT_EQ(run([](char *m) { return txDefectComment("d1", "caf\xc3\xa9", m); }), 0) << msg;
    setlocale(LC_CTYPE, "C");
}

// A name holding a C1 control (U+0080 to U+009F in UTF-8) or bytes that
// are no UTF-8 character (a lone C1 or Latin-1 byte, 0xff, a cut sequence,
// a surrogate, an overlong form) is refused as the other controls are, for
// defects and features and every other name, whatever the locale; other
// characters beyond ASCII pass.
TEST_F(DefectTx, NamesWithC1ControlsOrBytesThatAreNoUtf8AreRefused) {
    for (const char *locale : {"C", "C.UTF-8"}) {
        ASSERT_NE(setlocale(LC_CTYPE, locale), nullptr);
        // Examples of the bad forms: ed a0 80 encodes the surrogate U+D800, c0 af is an overlong
        // slash, and f4 90 80 80 would be U+110000, one past the last code point. The last three
        // names are well formed, yet their characters are refused with the same number. An x or w
        // after an escape is no hexadecimal digit, so it ends the escape.
        for (const char *name : {"a\xc2\x80", "b\xc2\x85x", "c\xc2\x9f", "n\x85x", "n\xffx", "n\xe9x", "n\xc2",
                                 "n\xed\xa0\x80x", "n\xc0\xafx", "n\xe0\x80\xafx", "n\xf4\x90\x80\x80x",
                                 // A no-break space, a zero-width space, a line separator.
                                 "caf\xc3\xa9\xc2\xa0x", "z\xe2\x80\x8bw", "l\xe2\x80\xa8s"}) {
            char newName[NEW_NAME_SIZE] = "";
            EXPECT_EQ(run([&](char *m) {
                          return txDefectOpen("root", nullptr, nullptr, nullptr, nullptr, "r", nullptr, nullptr,
                                              nullptr, nullptr, nullptr, newName, name, m);
                      }),
                      1851)
                << locale << " " << name;
            // A component takes the same names through the same refusal; its parent root exists,
            // so the name is all that is wrong.
            EXPECT_EQ(run([&](char *m) { return txCompCreate(name, "root", nullptr, nullptr, nullptr, m); }), 1851)
                << locale << " " << name;
        }
    }
    setlocale(LC_CTYPE, "C.UTF-8");
    // An accented letter with an ordinary blank passes, unlike the no-break space above.
    open("caf\xc3\xa9 x");
    setlocale(LC_CTYPE, "C");
    // Characters of three and four bytes pass in the C locale too, so the check does not lean on
    // the locale's own idea of a character.
    open("\xe2\x82\xac\xf0\x9f\x98\x80y");
    // Two rows in all: these names were stored and none of the refused ones was.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM DEFECTS"), 2);
}

TEST_F(DefectTx, ARawDefectLineHasEveryFixedAndConfigurableField) {
    open("d1");
    catchView();
    // Takes the format and the column list from the same table entry, since the display function
    // has to find the columns in the order its format expects.
    int rc = dbReport(TBL_DEFECTVIEW, "name = 'd1'",
                      [](void *row) {
                          dbConvertRout();
                          return defectViewConfDisplay(row, confFormatTbl[2].format, nullptr);
                      },
                      msg, confFormatTbl[2].columns);
    EXPECT_EQ(rc, 0) << msg;
    EXPECT_EQ(dbCommit(), 0);
    std::string line = viewText();
    // An empty field keeps its bar, as in "root||fam", so the number of bars stays the same
    // whatever the values are and a dropped field shows up here.
    EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 43) << line;
    EXPECT_EQ(line.rfind("d|d1|root||fam|open||3|remarks|0|", 0), 0u) << line;
}

TEST_F(DefectTx, TheDownViewFormsGiveTheAgeToItsIntegerConversion) {
    open("d1");
    open("d2");
    // The stanza form looks up the duplicated item in the database, so d1 must exist there; the
    // record below is filled by hand and handed to the display functions directly.
    dbExecute("UPDATE DEFECTS SET AGE=7, DUPLICATE='d1' WHERE NAME='d2'");
    EXPECT_EQ(dbCommit(), 0);
    DefectDownViewRecord r{};
    snprintf(r.prefix, sizeof r.prefix, "d");
    snprintf(r.name, sizeof r.name, "d2");
    snprintf(r.childCompName, sizeof r.childCompName, "child");
    snprintf(r.duplicate, sizeof r.duplicate, "d1");
    r.age = 7;
    catchView();
    // The table form and the raw form write to the same connection and are read as one text: the
    // table pads the age to "007", the raw form gives "|7|".
    EXPECT_EQ(defectDownViewTDisplay(&r, msgFormat(740), nullptr), 0);
    EXPECT_EQ(defectDownViewRDisplay(&r, msgFormat(1276), nullptr), 0);
    std::string v = viewText();
    EXPECT_EQ(v.rfind("d    d2              child", 0), 0u) << v;
    EXPECT_NE(v.find(" 007 "), std::string::npos) << v;
    EXPECT_NE(v.find("|7|"), std::string::npos) << v;
    // The stanza names the kind of the item duplicated; a duplicate that
    // cannot be read ends the rows.
    EXPECT_EQ(defectDownViewSDisplay(&r, msgFormat(782), nullptr), 0);
    v = viewText();
    EXPECT_NE(v.find("duplicate     defect d1\n"), std::string::npos) << v;
    EXPECT_NE(v.find("age           7\n"), std::string::npos) << v;
    snprintf(r.duplicate, sizeof r.duplicate, "gone");
    // No item is called "gone", so the kind cannot be named: the function returns 1 and has
    // streamed nothing, not even part of a stanza.
    EXPECT_EQ(defectDownViewSDisplay(&r, msgFormat(782), nullptr), 1);
    EXPECT_EQ(viewText(), "");
    // The display functions were called outside run, so the reads they made are ended here.
    EXPECT_EQ(dbCommit(), 0);
}

}  // namespace
