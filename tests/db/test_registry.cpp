// test_registry.cpp - the table registry, the SQL cleaning of user text and
// the generic record access by registry number.
#include <malloc.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "dbtest.h"
#include "etc.h"
#include "msg.h"
#include "testerror.h"

// Checks the lookup of tables by name, the cleaning of user text for SQL, and reads and updates
// that take a registry number and a where clause. The plain TEST cases call the functions
// directly, while the DbTest ones work on the fixture's database. The parts depend on each other:
// the number selects the table and its row size, the size tells how large a buffer must be, and
// configurable values follow the fixed record in that buffer. Text that becomes part of a clause
// has to be cleaned as a literal first.
TEST(DbRegistry, LookupFindsExactlyOneKeyThatBeginsWithTheName) {
    struct Case {
        const char *name;
        int result, index, message;  // message: 0, 407 or 409
    } cases[] = {
        {"FileView", 0, 34, 0},      {"tracks", 0, 60, 0},     {"track", 1, 0, 407},
        {"bcomp", 0, 67, 0},         {"", 1, 0, 407},          {"fix", 1, 0, 407},
        {"verify", 1, 0, 407},       {"history", 1, 0, 407},   {"filesout", 1, 0, 407},
        {"ReleaseView", 0, 54, 0},   {"releasev", 0, 54, 0},   {"RELEASEVIEW", 0, 54, 0},
        {"release", 1, 0, 407},      {"nosuchview", 1, 0, 409}, {"accesstablex", 1, 0, 409},
        {"sequence", 0, 55, 0},      {"users", 0, 62, 0},      {"cfgcomproc", 0, 69, 0},
    };
    // A name must begin exactly one key, in any case of letters. "tracks" finds 60, but "track"
    // begins more than one key and gives 407, as does the empty name, which begins them all.
    // "accesstablex" is longer than any key it resembles, so it begins none and gives 409.
    for (const Case &c : cases) {
        clearErrors();
        // Starts outside the valid numbers, so a lookup that reports success without setting the
        // index fails the check.
        int index = -1;
        EXPECT_EQ(getTableIndex(c.name, &index), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(index, c.index) << c.name;
            EXPECT_TRUE(loggedErrors().empty());
        } else {
            std::string lower = c.name;
            for (char &ch : lower) ch = static_cast<char>(tolower(ch));
            EXPECT_EQ(lastError(), msgGet(c.message, lower.c_str())) << c.name;
        }
    }
    EXPECT_STREQ(getTableName(TBL_SEQUENCE), "Sequence");
    // Lookup key and table name can differ: entry 67 is found above by "bcomp" but is called
    // CompView.
    EXPECT_STREQ(getTableName(67), "CompView");
    // The row of a table with configurable fields includes room for their values; a view without
    // them, like the next one, is just its record.
    EXPECT_EQ(getTableSize(TBL_USERS), static_cast<int>(sizeof(UserRecord) + sizeof(ConfigFieldValues)));
    EXPECT_EQ(getTableSize(TBL_NOTIFYFASTVIEW), static_cast<int>(sizeof(NotifyFastViewRecord)));
    EXPECT_EQ(getTableName(70), nullptr);
    EXPECT_EQ(tables[TABLE_COUNT].key, nullptr);
}

TEST(DbCleaning, LiteralsAndStoredValues) {
    struct Case {
        // literal is for text put between quotes in a statement, so a single quote is doubled;
        // stored is for a value kept as it is, where the quote stays. Both turn '|' into '!' and
        // tab or newline into a space.
        const char *text, *literal, *stored;
    } cases[] = {
        {"it's|a\tb", "it''s!a b", "it's!a b"},
        {"plain", "plain", "plain"},
        {"", "", ""},
        {"''", "''''", "''"},
        {"a\nb|", "a b!", "a b!"},
    };
    for (const Case &c : cases) {
        char *literal = fixUpString(c.text);
        char *stored = fixUpStringStatic(c.text);
        EXPECT_STREQ(literal, c.literal);
        EXPECT_STREQ(stored, c.stored);
        // Both functions return a new string that the caller has to free.
        free(literal);
        free(stored);
    }
    const char *quoted = "it's";
    // Compares the pointers, not the texts. A quote alone is nothing to clean for pclean, so no
    // copy is made.
    EXPECT_EQ(pclean(quoted), quoted);  // nothing to clean: the text itself
    const char *empty = "";
    EXPECT_EQ(pclean(empty), empty);
    EXPECT_STREQ(pclean("a|b"), "a!b");
    EXPECT_EQ(weirdStatic("a\tb"), 1);
    EXPECT_EQ(weirdStatic("ab"), 0);
}

TEST(DbCleaning, TextsOutsideTheLocaleAreCleanedBytewise) {
    // In the C locale a byte above 127 is no valid multibyte character; the
    // text is cleaned all the same and the process goes on.
    char *stored = fixUpStringStatic("caf\xc3\xa9|it's");
    char *literal = fixUpString("caf\xc3\xa9|it's");
    EXPECT_STREQ(stored, "caf\xc3\xa9!it's");
    EXPECT_STREQ(literal, "caf\xc3\xa9!it''s");
    EXPECT_EQ(weirdStatic("\xc3\xa9\n"), 1);
    free(stored);
    free(literal);
    // setlocale returns null where this locale is not installed, and the check is then left out.
    if (setlocale(LC_CTYPE, "C.UTF-8")) {
        stored = fixUpStringStatic("caf\xc3\xa9|\t");
        EXPECT_STREQ(stored, "caf\xc3\xa9! ");
        free(stored);
        // The locale holds for the whole process, so it is put back for the tests that follow.
        setlocale(LC_CTYPE, "C");
    }
}

TEST_F(DbTest, EveryRegistryEntryIsInTheSchemaAndItsRowFits) {
    for (int i = 1; i < TABLE_COUNT; i++) {
        std::vector<char> row(static_cast<size_t>(getTableSize(i)));
        // "1=0" matches no row, so this call shows that the entry's table and columns exist in the
        // schema. The list after it reads whatever rows there are.
        EXPECT_EQ(dbGet(i, "1=0", row.data()), DB_NOT_FOUND) << getTableName(i);
        List *list = listNew();
        EXPECT_EQ(dbGetList(i, "1=1", list), 0) << getTableName(i);
        listFree(list, free);
    }
    EXPECT_EQ(restarts(), 0) << dbca.text;
}

// A list of the first columns only: each block holds what the whole row's
// block holds in those bytes (nothing of a longer row before it), and is no
// bigger than asked, nor than the row.
TEST_F(DbTest, AListOfTheFirstColumnsHoldsTheRowsOwnBytesInSmallBlocks) {
    // The longest login comes first and a single letter follows it, so bytes left over from the
    // row before would show behind the "b".
    addUser(10, "a-login-of-twenty-one");
    addUser(11, "b");
    addUser(12, "c-login");
    const size_t whole = static_cast<size_t>(getTableSize(TBL_USERS));
    struct Case {
        // asked is the size passed in and kept the size expected, the smaller of asked and the
        // whole row: 8 stays 8, while 4096 more than the row is cut down to the row.
        size_t asked, kept;
    } cases[] = {{sizeof(UserRecord), sizeof(UserRecord)}, {8, 8}, {whole + 4096, whole}};
    for (const Case &c : cases) {
        List *full = listNew(), *part = listNew();
        ASSERT_EQ(dbGetList(TBL_USERS, "id>=10 order by id", full), 0);
        ASSERT_EQ(dbGetListOf(TBL_USERS, "id>=10 order by id", c.asked, part), 0);
        ASSERT_EQ(listSize(part), 3);
        ASSERT_EQ(listSize(full), 3);
        listRewind(full);
        listRewind(part);
        for (const char *login : {"a-login-of-twenty-one", "b", "c-login"}) {
            ASSERT_FALSE(listEnd(part));
            void *a = listGet(full), *b = listGet(part);
            EXPECT_EQ(memcmp(a, b, c.kept), 0) << c.asked;
            // The login's bytes as the row holds them: nothing of the longer
            // login of the row before shows behind a shorter one.
            char want[sizeof(UserRecord::login)] = {};
            snprintf(want, sizeof want, "%s", login);
            const size_t at = offsetof(UserRecord, login);
            // A block of 8 bytes may end inside the login or before it, so only the part within
            // the block is compared. If the login began at byte 4, that would be 4 bytes.
            if (c.kept > at)
                EXPECT_EQ(memcmp(static_cast<char *>(b) + at, want, std::min(sizeof want, c.kept - at)), 0)
                    << c.asked << " " << login;
            EXPECT_GE(malloc_usable_size(b), c.kept) << c.asked;
            // The allocator may round a block up, so its usable size can exceed the request; 64
            // bytes of slack allow for that and still catch a block of full row size.
            EXPECT_LT(malloc_usable_size(b), c.kept + 64) << c.asked;
        }
        listFree(full, free);
        listFree(part, free);
    }
    EXPECT_EQ(restarts(), 0) << dbca.text;
}

TEST_F(DbTest, GenericReadsAndUpdates) {
    addUser(10, "ann");
    addUser(11, "bob");
    char buf[sizeof(UserRecord) + sizeof(ConfigFieldValues)] = {};
    auto *u = reinterpret_cast<UserRecord *>(buf);
    EXPECT_EQ(dbGet(TBL_USERS, "login='ann'", buf), 0);
    EXPECT_EQ(u->id, 10);
    // The result is the number of rows found, so 0 means none here, whereas for dbGet above 0
    // means success.
    EXPECT_EQ(dbGetUnique(TBL_USERS, "login='nobody'", buf), 0);
    EXPECT_EQ(dbGetUnique(TBL_USERS, "login='bob'", buf), 1);
    EXPECT_EQ(u->id, 11);
    // Three users match, 1, 10 and 11, but the answer stops at 2, which stands for more than one.
    EXPECT_EQ(dbGetUnique(TBL_USERS, "id>=10 or id=1", buf), 2);
    List *list = listNew();
    // The entry already in the list shows that dbGetList appends: it survives the search without a
    // hit and is still counted after two rows are added. It is a strsave copy so that listFree can
    // release it with free like the rows.
    listAppend(list, strsave("kept"));
    EXPECT_EQ(dbGetList(TBL_USERS, "login='nobody'", list), 0);
    EXPECT_EQ(listSize(list), 1);
    EXPECT_EQ(dbGetList(TBL_USERS, "id>=10 order by id", list), 0);
    EXPECT_EQ(listSize(list), 3);
    listFree(list, free);

    // The cleaned text is O''Brien!x; inside the quotes SQL reads the doubled quote as one, so
    // O'Brien!x is stored.
    char *name = fixUpString("O'Brien|x");
    std::string set = std::string("name='") + name + "'";
    free(name);
    EXPECT_EQ(dbModify(TBL_USERS, set.c_str(), "id=10"), 0);
    UserRecord r{};
    ASSERT_EQ(dbgUserGetById(&r, 10), 0);
    EXPECT_STREQ(r.name, "O'Brien!x");
    std::string huge(4100, 'x');
    // The clause alone is over the limit. The update is refused through the fatal-error path and
    // not run with a shortened clause, which could match other rows.
    EXPECT_EQ(dbModify(TBL_USERS, "name='a'", huge.c_str()), 1);  // no statement of 4096 or more
    EXPECT_EQ(restarts(), 1);
}

TEST_F(DbTest, ConfigurableViewsAreRebuiltWithTheirColumns) {
    char text[DB_STATEMENT_SIZE];
    ASSERT_EQ(dbViewStatement(tableDefectView, "CF1, CF2", text, sizeof text), 0);
    // Each listed column is taken from the base table and placed behind the fixed ones, just
    // before FROM.
    EXPECT_NE(strstr(text, ", d.CF1 AS CF1, d.CF2 AS CF2 FROM DEFECTS d"), nullptr) << text;
    EXPECT_EQ(dbViewStatement(tableTrackView, "", text, sizeof text), 1);
    // A buffer that is too small gives 1, not a truncated statement.
    EXPECT_EQ(dbViewStatement(tableDefectView, "", text, 10), 1);
    ASSERT_EQ(dbExecute((std::string("ALTER TABLE DEFECTS ADD COLUMN CF1 ") + dbConfigColumnType).c_str()), 0);
    ASSERT_EQ(dbExecute((std::string("ALTER TABLE DEFECTS ADD COLUMN CF2 ") + dbConfigColumnType).c_str()), 0);
    // The order matters: the columns must be in the table before a view can read them, and the old
    // view must go before one of the same name can be created.
    ASSERT_EQ(dbExecute("DROP VIEW DEFECTVIEW"), 0);
    ASSERT_EQ(dbViewStatement(tableDefectView, "CF1,CF2", text, sizeof text), 0);
    ASSERT_EQ(dbExecute(text), 0);
    ASSERT_EQ(dbExecute("insert into DEFECTS (ID, TYPE, NAME, CF2) values (5, 'defect', 'd5', 'second')"), 0);
    char buf[sizeof(DefectViewRecord) + sizeof(ConfigFieldValues)] = {};
    ASSERT_EQ(dbGet(TBL_DEFECTVIEW, "name='d5'", buf), 0);
    // The values follow the fixed record in column order, so value[1] is CF2, the only one the
    // insert filled.
    auto *values = reinterpret_cast<ConfigFieldValues *>(buf + sizeof(DefectViewRecord));
    EXPECT_STREQ(values->value[1], "second");
    EXPECT_STREQ(reinterpret_cast<DefectViewRecord *>(buf)->name, "d5");
}

TEST_F(DbTest, ConfigurableValuesLieRightBehindTheRecord) {
    // Records whose last fixed column does not end on a multiple of 4.
    const struct { const char *table; int index; size_t recordSize; const char *insert; } cases[] = {
        {"USERS", TBL_USERS, sizeof(UserRecord), "insert into USERS (ID, LOGIN, CF2) values (77, 'cfuser', 'second')"},
        {"FILES", TBL_FILES, sizeof(FileRecord), "insert into FILES (ID, BASENAME, CF2) values (77, 'cf.c', 'second')"},
    };
    for (const auto &c : cases) {
        for (const char *col : {"CF1", "CF2"}) {
            std::string alter = std::string("ALTER TABLE ") + c.table + " ADD COLUMN " + col + " " + dbConfigColumnType;
            ASSERT_EQ(dbExecute(alter.c_str()), 0);
        }
        ASSERT_EQ(dbExecute(c.insert), 0) << c.table;
        std::vector<char> buf(c.recordSize + sizeof(ConfigFieldValues));
        ASSERT_EQ(dbGet(c.index, "id=77", buf.data()), 0) << c.table;
        // The place is counted from the full size of the record, including padding at its end. If
        // the last field ended at byte 217 of a record of 220, the values would begin at 220.
        auto *values = reinterpret_cast<ConfigFieldValues *>(buf.data() + c.recordSize);
        EXPECT_STREQ(values->value[0], "") << c.table;
        EXPECT_STREQ(values->value[1], "second") << c.table;
    }
}
