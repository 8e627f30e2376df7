// test_path.cpp - the PATH unit: add and reads, one row per name, the id
// range count, and the rule of a storable path name, which the unit holds
// to as well as its callers: a name that breaks it never reaches the table.
#include <cstring>
#include <string>

#include "rectest.h"

TEST_F(PathTest, AddAndReadsByNameAndId) {
    addPath(10, "src/main.c");
    addPath(11, "src/it's \"quoted\".c");
    PathRecord r;
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgPathGetByName(&r, "src/main.c"), 0);
    EXPECT_EQ(r.id, 10);
    EXPECT_STREQ(r.name, "src/main.c");
    ASSERT_EQ(dbgPathGetById(&r, 11), 0);
    EXPECT_STREQ(r.name, "src/it's \"quoted\".c");
    ASSERT_EQ(dbgPathGetByName(&r, "src/it's \"quoted\".c"), 0);
    EXPECT_EQ(r.id, 11);

    PathRecord before;
    memset(&r, 0xAB, sizeof r);
    before = r;
    EXPECT_EQ(dbgPathGetByName(&r, "src/Main.c"), 1);  // names compare exactly
    EXPECT_EQ(dbgPathGetByName(&r, ""), 1);
    EXPECT_EQ(dbgPathGetById(&r, 12), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(PathTest, DeleteAndInvalidIdCount) {
    addPath(10, "a");
    addPath(12, "b");
    EXPECT_EQ(dbgPathCountInvalidId(12), 0);
    EXPECT_EQ(dbgPathCountInvalidId(11), 1);
    EXPECT_EQ(dbgPathCountInvalidId(10), 1);
    EXPECT_EQ(dbgPathCountInvalidId(9), 2);
    EXPECT_EQ(dbgPathDeleteById(11), 0);  // no such row: nothing changes
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM PATH"), 2);
    EXPECT_EQ(dbgPathDeleteById(10), 0);
    PathRecord r{};
    EXPECT_EQ(dbgPathGetByName(&r, "a"), 1);
    EXPECT_EQ(dbgPathGetById(&r, 12), 0);
}

TEST_F(PathTest, ASecondRowOfOneNameIsRefused) {
    addPath(10, "a/b.c");
    ASSERT_EQ(dbCommit(), 0);
    PathRecord p{};
    p.id = 11;
    strcpy(p.name, "a/b.c");
    EXPECT_EQ(dbgPathAdd(&p), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM PATH"), 1);
}

// The rule of a path name, as a table of names and whether they may be
// stored.
static const struct {
    const char *name;
    int valid;
} pathNames[] = {
    {"a", 1},
    {"src/lib/main.c", 1},
    {".profile", 1},
    {"a/.hidden/..b/c..", 1},
    {"name with blanks/and 'quotes'", 1},
    {"caf\xc3\xa9/na\xc3\xafve.c", 1},  // bytes above 127 are text
    {"", 0},
    {"/etc/passwd", 0},
    {"/", 0},
    {"a//b", 0},
    {"a/", 0},
    {".", 0},
    {"..", 0},
    {"./a", 0},
    {"a/./b", 0},
    {"a/..", 0},
    {"../a", 0},
    {"a/../../b", 0},
    {"a|b", 0},
    {"a\tb", 0},
    {"a\nb", 0},
    {"a\rb", 0},
    {"a\x01" "b", 0},
    {"a\x1f" "b", 0},
    {"a\x7f" "b", 0},
};

TEST_F(PathTest, NamesOutsideTheRuleAreRefusedAndNeverStored) {
    int id = 10, refused = 0;
    for (const auto &c : pathNames) {
        EXPECT_EQ(pathNameCheck(c.name), c.valid ? 0 : 1) << "[" << c.name << "]";
        PathRecord p{};
        p.id = id++;
        snprintf(p.name, sizeof p.name, "%s", c.name);
        EXPECT_EQ(dbgPathAdd(&p), c.valid ? 0 : 1) << "[" << c.name << "]";
        if (!c.valid) {
            EXPECT_EQ(restarts(), ++refused) << "[" << c.name << "]";
        }
        ASSERT_EQ(dbCommit(), 0);
    }
    int valid = 0;
    for (const auto &c : pathNames) valid += c.valid;
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM PATH"), valid);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM PATH WHERE NAME LIKE '/%%' OR NAME LIKE '%%|%%' OR NAME GLOB '*[\x01-\x1f]*'"),
              0);
    EXPECT_EQ(pathNameCheck(nullptr), 1);
}

TEST_F(PathTest, NamesOf195CharactersFitAnd196AreRefused) {
    std::string longest = std::string(100, 'd') + "/" + std::string(94, 'f');  // 195
    std::string tooLong(196, 'e');
    EXPECT_EQ(pathNameCheck(longest.c_str()), 0);
    EXPECT_EQ(pathNameCheck(tooLong.c_str()), 1);
    PathRecord p{};
    p.id = 10;
    strcpy(p.name, longest.c_str());
    ASSERT_EQ(dbgPathAdd(&p), 0);
    PathRecord r{};
    ASSERT_EQ(dbgPathGetByName(&r, longest.c_str()), 0);
    EXPECT_EQ(std::string(r.name), longest);
    ASSERT_EQ(dbCommit(), 0);

    // 196 characters leave no room for the terminator in the record: refused
    // before any write, never cut to 195.
    PathRecord full;
    full.id = 11;
    memcpy(full.name, tooLong.data(), sizeof full.name);
    EXPECT_EQ(dbgPathAdd(&full), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbgPathCountInvalidId(10), 0);
    EXPECT_EQ(dbgPathGetByName(&r, tooLong.c_str()), 1);
    EXPECT_EQ(dbgPathGetByName(&r, tooLong.substr(0, 195).c_str()), 1);
    EXPECT_EQ(restarts(), 1);
}
