// test_load.cpp - the loader's test of archive statements: exactly one INSERT
// of literal values into an allowed table passes, anything that could run
// more than that is refused before it reaches the database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "restore.h"

namespace {

// Table names match without regard to case: "hosts" passes against the allowed HOSTS. NULL and a
// signed number such as -1 count as literals. In the third row the doubled quote keeps the string
// open, so the semicolons, the DROP and the dashes after it are only text of one value, and the
// statement must pass.
TEST(RestoreLoader, OnlyAnInsertOfLiteralValuesIntoAnAllowedTablePasses) {
    const std::vector<std::string> allowed = {"USERS", "HOSTS"};
    const struct {
        const char *text;
        int accepted;
    } cases[] = {
        {"INSERT INTO USERS (ID, LOGIN, NAME)\n  VALUES (5, 'dev1', 'Dev O''Neil')", 1},
        {"insert into hosts (USERID, NAME) values (-1, NULL)", 1},
        {"INSERT INTO USERS (ID, NAME) VALUES (5, 'a;b\nsecond line ''; DROP TABLE USERS; --')", 1},
        {"DELETE FROM USERS", 0},
        {"UPDATE USERS SET SUPERUSER = 'yes'", 0},
        {"INSERT INTO CONFIG (ID) VALUES (1)", 0},                          // not a table of this file
        {"INSERT INTO USERS (ID) SELECT ID FROM HOSTS", 0},                 // no query inside
        {"INSERT INTO USERS (ID) VALUES ((SELECT 1))", 0},
        {"INSERT INTO USERS (ID) VALUES (abs(1))", 0},                      // no function call
        {"INSERT INTO USERS (ID, LOGIN) VALUES (1)", 0},                    // columns and values disagree
        {"INSERT INTO USERS (ID) VALUES (1), (2)", 0},                      // one row per statement
        {"INSERT INTO USERS (ID) VALUES (1) ON CONFLICT DO NOTHING", 0},    // nothing after the values
        {"INSERT OR REPLACE INTO USERS (ID) VALUES (1)", 0},
        {"INSERT INTO USERS (ID) VALUES ('unterminated)", 0},
        {"INSERT INTO main.USERS (ID) VALUES (1)", 0},
        {"INSERT INTO USERS (\"ID\") VALUES (1)", 0},
        {"INSERT INTO USERS (ID) VALUES (1234567890123)", 0},               // no number of that size
        {"ATTACH DATABASE '/tmp/x' AS x", 0},
        {"", 0},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every row that differs. The
    // result is compared with exactly 1 or 0, so another nonzero value would fail an accepting
    // row.
    for (const auto &c : cases) EXPECT_EQ(acceptedInsert(c.text, allowed), c.accepted) << c.text;
}

// Two dots count only as a whole path component: "a..b/c" passes, while "maps/.." is refused even
// though it leads no higher than the home itself. "./maps/../../x" enters one directory and climbs
// two, so it would end beside the home. A leading "./" is harmless, but an empty name or one with
// a newline is refused.
TEST(RestoreLoader, ArchiveEntryNamesMustStayBelowTheFamilyHome) {
    const struct {
        const char *name;
        int safe;
    } cases[] = {
        {"./maps/r1/l1", 1},       {"vc/0/0/0/0/s.70", 1}, {"./TAVOarchive.info", 1}, {"a..b/c", 1},
        {"/etc/passwd", 0},        {"../x", 0},            {"./maps/../../x", 0},     {"maps/..", 0},
        {"", 0},                   {"maps/r1\n/l1", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(safeEntryName(c.name), c.safe) << c.name;
}

// A tree step compares the first component after a leading "./", so "./maps" itself is taken but
// "x/maps/y" is not. The load-file rows pass an empty what: the name must be a known one at the
// top level, hence "other.ld" is refused. A name step compares whole paths, with or without "./"
// in front.
TEST(RestoreLoader, EachStepTakesTheEntriesOfItsOwnDirectoriesByWholeComponents) {
    const struct {
        const char *entry, *what;
        int how, selected;
    } cases[] = {
        {"maps/r1/l1", "maps", EXTRACT_TREE, 1},
        {"./maps", "maps", EXTRACT_TREE, 1},
        {"remaps/r1", "maps", EXTRACT_TREE, 0},
        {"mapsfile", "maps", EXTRACT_TREE, 0},
        {"x/maps/y", "maps", EXTRACT_TREE, 0},
        {"vc/0/0/0/0/s.70", "vc", EXTRACT_TREE, 1},
        {"src/vc/s.1", "vc", EXTRACT_TREE, 0},
        {"configField/UserConfigTbl", "configField", EXTRACT_TREE, 1},
        {"old.configField", "configField", EXTRACT_TREE, 0},
        {"config.ld", "", EXTRACT_LOAD_FILES, 1},
        {"./authority.ld", "", EXTRACT_LOAD_FILES, 1},
        {"maps/r1/x.ld", "", EXTRACT_LOAD_FILES, 0},
        {"x.ld.old", "", EXTRACT_LOAD_FILES, 0},
        {".TAVOrestore.stage.evil.ld", "", EXTRACT_LOAD_FILES, 0},
        {"other.ld", "", EXTRACT_LOAD_FILES, 0},
        {"cfgrelproc.ld", "", EXTRACT_LOAD_FILES, 1},
        {"TAVOarchive.users", "./TAVOarchive.users", EXTRACT_NAME, 1},
        {"work/TAVOarchive.users", "./work/TAVOarchive.users", EXTRACT_NAME, 1},
        {"old.TAVOarchive.users", "./TAVOarchive.users", EXTRACT_NAME, 0},
        {"TAVOarchive.users.x", "TAVOarchive.users", EXTRACT_NAME, 0},
        {"Xmaps", "[X]maps", EXTRACT_NAME, 0},  // a listed name is a name, not a pattern
    };
    // The message leaves out how, so a failing load-file row shows just its entry, because its
    // what is empty.
    for (const auto &c : cases) EXPECT_EQ(entrySelected(c.entry, c.what, c.how), c.selected) << c.entry << " " << c.what;
}

}  // namespace
