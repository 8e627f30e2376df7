// test_config.cpp - configuration values (exact, prefix and default
// lookups; typed '%' and '_' are plain characters), the release and
// component processes, and the sequence table.
#include <algorithm>
#include <cstring>
#include <string>

#include "recadmin.h"

// Exercises the lookups over the configuration values, the two process tables and the sequence
// table against the test family's database. Rows go in through addValue and addProcess, come back
// through the calls under test, and are sorted before lists are compared, so no result depends on
// fetch order. Cursor calls take a step first: 0 opens a prefix search, 1 fetches until the result
// is not 0, and 2 is called once the rows have run out. The list cursors are started with step 1
// directly. Several tests also compare a record byte for byte after a miss, because a failed
// lookup must leave the caller's record as it was.
static void addValue(const char *type, const char *name, const char *dflt = "no", const char *description = "") {
    ConfigRecord c{};
    snprintf(c.type, sizeof c.type, "%s", type);
    snprintf(c.name, sizeof c.name, "%s", name);
    snprintf(c.dflt, sizeof c.dflt, "%s", dflt);
    snprintf(c.description, sizeof c.description, "%s", description);
    c.value1 = 7;
    c.value2 = -3;
    ASSERT_EQ(dbgConfigAdd(&c), 0);
}

// The names that a prefix cursor yields for type and pattern, in name order.
static std::vector<std::string> matches(const char *type, const char *pattern) {
    std::vector<std::string> names;
    ConfigRecord r{};
    // Opening succeeds even when nothing matches; an empty result shows only at the first fetch,
    // which then returns 1.
    EXPECT_EQ(dbgConfigGetPartialMatch(0, &r, type, pattern), 0);
    while (dbgConfigGetPartialMatch(1, &r, type, pattern) == 0) names.push_back(r.name);
    // This is byte order, so expected lists must be written that way: '%' before digits, then
    // capitals, '_' and small letters.
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

class ConfigTest : public RecAdminTest {
  protected:
    // The tests compare complete sets of names, so rows that a new family brings along would upset
    // them.
    void SetUp() override {
        RecAdminTest::SetUp();
        ASSERT_EQ(dbgConfigDeleteAll(), 0);  // the family's own lists
        EXPECT_EQ(countOf("SELECT COUNT(*) FROM CONFIG"), 0);
    }
};

TEST_F(ConfigTest, AnExactNameWinsOverItsPrefixMatches) {
    addValue("severity", "1");
    addValue("severity", "10");
    addValue("severity", "11");
    // Same first character under another type: a search that ignored the type would return this
    // row among the severities.
    addValue("phase", "1x");
    ConfigRecord r{};
    ASSERT_EQ(dbgConfigGetExactMatch(&r, "severity", "1"), 0);
    EXPECT_STREQ(r.name, "1");
    EXPECT_EQ(r.value1, 7);
    EXPECT_EQ(r.value2, -3);
    EXPECT_EQ(matches("severity", "1%"), (Names{"1", "10", "11"}));
    EXPECT_EQ(matches("phase", "1%"), (Names{"1x"}));  // other types never match

    ASSERT_EQ(dbgConfigDeleteAll(), 0);
    addValue("severity", "10");
    addValue("severity", "11");
    // The record still holds the earlier hit "1"; the miss below must neither clear it nor put
    // "10" or "11" in its place.
    ConfigRecord before = r;
    EXPECT_EQ(dbgConfigGetExactMatch(&r, "severity", "1"), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    EXPECT_EQ(matches("severity", "1%").size(), 2u);  // not unique
}

// A caller that resolves an abbreviation counts the rows and then uses the record. With "prog%"
// the first fetch fills in program_defect and the second returns 1, so rows is 1 and the name can
// still be read from r.
TEST_F(ConfigTest, TheResolvingCallerKeepsTheOnlyRowOfThePrefix) {
    addValue("answerAccept", "program_defect");
    addValue("answerAccept", "suggestion");
    ConfigRecord r{};
    int rows = 0;
    dbgConfigGetPartialMatch(0, &r, "answerAccept", "prog%");
    while (dbgConfigGetPartialMatch(1, &r, "answerAccept", "prog%") == 0) rows++;
    EXPECT_EQ(dbgConfigGetPartialMatch(2, &r, "answerAccept", "prog%"), 1);
    EXPECT_EQ(rows, 1);
    EXPECT_STREQ(r.name, "program_defect");  // the end of the rows left the record as filled

    ConfigRecord before;
    // A pattern without zero bytes makes a stray write visible, even one that only stores a
    // terminator.
    memset(&r, 0x41, sizeof r);
    before = r;
    EXPECT_EQ(dbgConfigGetPartialMatch(1, &r, "answerAccept", "zz%"), 1);  // nothing matches
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
}

TEST_F(ConfigTest, TypedWildcardsAreOrdinaryCharacters) {
    // The names come in pairs that a wildcard reading would mix up: as an SQL LIKE pattern "1_%"
    // would take in "10" beside "1_a", and "a%%" would take in "axb" and "abc" beside "a%b". Only
    // the last '%' marks a prefix.
    for (const char *name : {"1_a", "10", "a%b", "axb", "%x", "_y", "Abc", "abc"}) addValue("t", name);
    struct {
        const char *pattern;
        Names names;
    } cases[] = {
        {"1_%", {"1_a"}},   // '_' typed stands for itself, not for any character
        {"a%%", {"a%b"}},   // so does '%'
        {"%%", {"%x"}},
        {"_%", {"_y"}},
        {"a%", {"a%b", "abc", "axb"}},  // names compare byte for byte: "Abc" is not "a..."
        {"A%", {"Abc"}},
        {"abc", {"abc"}},   // without the final '%': the name itself
        {"ab", {}},
        {"%", {"%x", "10", "1_a", "Abc", "_y", "a%b", "abc", "axb"}},  // every value of the type
        {"", {}},
        {"q%", {}},
    };
    for (const auto &c : cases) EXPECT_EQ(matches("t", c.pattern), c.names) << c.pattern;
}

TEST_F(ConfigTest, AFullLengthValueStillFindsItsName) {
    std::string full(CONFIG_NAME_SIZE - 1, 'n');  // the longest name NAME holds
    addValue("t", full.c_str());
    // This name shares 30 characters with the full one and then differs, so the complete name
    // finds one row and the 30-character prefix finds two.
    addValue("t", (full.substr(0, 30) + "m").c_str());
    EXPECT_EQ(matches("t", (full + "%").c_str()), (Names{full}));
    EXPECT_EQ(matches("t", full.substr(0, 30).append("%").c_str()).size(), 2u);
    // Were the pattern cut to the size of NAME, it would shrink to the full name and match; it has
    // to find nothing instead.
    EXPECT_EQ(matches("t", (full + "n%").c_str()), Names{});  // longer than any name
    EXPECT_EQ(matches("t", (full + full + "%").c_str()), Names{});
    EXPECT_EQ(restarts(), 0);
}

TEST_F(ConfigTest, DefaultsListsAndCleaning) {
    addValue("leveltype", "development", "no");
    addValue("leveltype", "production", "yes");
    addValue("phase", "design", "no", "a|b\tc\nd");
    ConfigRecord r{};
    ASSERT_EQ(dbgConfigGetDefault(&r, "leveltype", "yes"), 0);
    EXPECT_STREQ(r.name, "production");
    ConfigRecord before = r;
    // The only phase has the default "no", so asking for "yes" is a miss although the type has a
    // row.
    EXPECT_EQ(dbgConfigGetDefault(&r, "phase", "yes"), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    ASSERT_EQ(dbgConfigGetExactMatch(&r, "phase", "design"), 0);
    // The bar comes back as '!' and the tab and the newline each as a blank.
    EXPECT_STREQ(r.description, "a!b c d");

    Names all;
    while (dbgConfigGetList(1, &r) == 0) all.push_back(std::string(r.type) + "/" + r.name);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (Names{"leveltype/development", "leveltype/production", "phase/design"}));
    EXPECT_EQ(dbgConfigGetList(2, &r), 1);

    ASSERT_EQ(dbgConfigDeleteAll(), 0);
    EXPECT_EQ(dbgConfigGetList(1, &r), 1);
}

// Adds a process row to CFGRELPROC (release) or CFGCOMPROC.
static void addProcess(const DbTable &table, const char *name, const char *word) {
    // One record type serves both tables; the table argument alone decides where the row goes.
    ProcessConfigRecord p{};
    snprintf(p.name, sizeof p.name, "%s", name);
    snprintf(p.config, sizeof p.config, "%s", word);
    ASSERT_EQ(dbAdd(table, &p), 0);
}

// The words of a list read, sorted; the list is freed.
static Names wordsOf(List *list) {
    Names words;
    listRewind(list);
    while (!listEnd(list)) {
        auto *p = static_cast<ProcessConfigRecord *>(listGet(list));
        words.push_back(std::string(p->name) + "/" + p->config);
    }
    // The records are released together with the list, which is fine only because the words were
    // copied into strings above. Lists whose elements are not from malloc must not be passed here.
    listFree(list, free);
    std::sort(words.begin(), words.end());
    return words;
}

TEST_F(RecAdminTest, ProcessesAreReadByNameAndWalkedWhole) {
    struct {
        const DbTable &table;
        int (*getList)(List *, const char *);
        int (*getAll)(int, ProcessConfigRecord *);
        int (*deleteAll)();
    } kinds[] = {
        {tableCfgrelproc, dbgRelProcGetList, dbgRelProcGetAllList, dbgRelProcDeleteAll},
        {tableCfgcomproc, dbgCompProcGetList, dbgCompProcGetAllList, dbgCompProcDeleteAll},
    };
    for (const auto &k : kinds) {
        ASSERT_EQ(k.deleteAll(), 0);
        addProcess(k.table, "light", "track");
        addProcess(k.table, "light", "test");
        // Differs from "light" only in case: the read by name must leave it out, while the walk
        // over the whole table counts it as the third row.
        addProcess(k.table, "Light", "fix");
        List *list = listNew();
        EXPECT_EQ(k.getList(list, "light"), 0);
        EXPECT_EQ(wordsOf(list), (Names{"light/test", "light/track"}));

        list = listNew();
        int marker = 0;
        listAppend(list, &marker);
        EXPECT_EQ(k.getList(list, "heavy"), 1);  // not configured: the list is as it was
        EXPECT_EQ(listSize(list), 1);
        // No release routine here, since the one element is the address of a local variable.
        listFree(list, nullptr);

        ProcessConfigRecord r{};
        Names all;
        while (k.getAll(1, &r) == 0) all.push_back(std::string(r.name) + "/" + r.config);
        EXPECT_EQ(all.size(), 3u);
        EXPECT_EQ(k.getAll(2, &r), 1);

        ASSERT_EQ(k.deleteAll(), 0);
        list = listNew();
        EXPECT_EQ(k.getList(list, "light"), 1);
        listFree(list, nullptr);
        EXPECT_EQ(k.getAll(1, &r), 1);
    }
    // The two tables are apart.
    addProcess(tableCfgrelproc, "both", "level");
    List *list = listNew();
    // The loop left the component table empty, so a hit could only come from the release row just
    // added.
    EXPECT_EQ(dbgCompProcGetList(list, "both"), 1);
    listFree(list, nullptr);
}

TEST_F(RecAdminTest, SerialsAreReadAndCleared) {
    SequenceRecord r{};
    ASSERT_EQ(dbgSequenceGetByName(&r, "general"), 0);
    EXPECT_STREQ(r.name, "general");
    EXPECT_EQ(r.lastSerial, 2);  // a new family: the root is the last id
    int first = getNextId("general", 5);
    EXPECT_EQ(dbCommit(), 0);
    ASSERT_EQ(dbgSequenceGetByName(&r, "general"), 0);
    // The call reserves five serials in a row and returns the first: if that is 3, the block is 3
    // to 7 and the last serial is 3 + 4.
    EXPECT_EQ(r.lastSerial, first + 4);

    SequenceRecord before;
    memset(&r, 0x61, sizeof r);
    before = r;
    EXPECT_EQ(dbgSequenceGetByName(&r, "nothing"), 1);
    // Sequence names are case sensitive as well.
    EXPECT_EQ(dbgSequenceGetByName(&r, "General"), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);

    Names all;
    // Zeroed again because the pattern bytes left no terminator in the name.
    r = SequenceRecord{};
    while (dbgSequenceGetList(1, &r) == 0) all.push_back(r.name);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (Names{"defect", "general", "source"}));
    EXPECT_EQ(dbgSequenceGetList(2, &r), 1);

    ASSERT_EQ(dbgSequenceDeleteAll(), 0);
    for (const char *name : {"general", "source", "defect"}) EXPECT_EQ(dbgSequenceGetByName(&r, name), 1);
    EXPECT_EQ(dbgSequenceGetList(1, &r), 1);  // empty: the first fetch ends
    EXPECT_EQ(restarts(), 0);
}
