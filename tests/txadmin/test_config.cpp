// Values resolved against the configuration lists, and the display forms of
// a CONFIG row.
#include <clocale>
#include <cstring>
#include <functional>
#include <string>

#include "configlookup.h"
#include "needs.h"
#include "netstate.h"
#include "txdisplay.h"
#include "txtest.h"

namespace {

// Runs the lookups of CONFIG values against seeded rows and formats single rows for display. SetUp
// commits rows of two types, neither with a default, and each test then asks configFind,
// configGetDefault or configResolve and checks the return code, the record or name filled in, and
// the message text. The display tests need no lookup: they fill a ConfigRecord by hand, print it
// to a temporary file and compare what they read back. The tests also share process-wide state,
// the isFileReport flag and the locale, which those that change it put back.
class ConfigValues : public TxTest {
  protected:
    void SetUp() override {
        TxTest::SetUp();
        // The names are chosen to collide: production and prototype share the beginning "pro", ab
        // is itself the beginning of abc, and a_b would be matched by more than its own text if
        // '_' were a wildcard.
        ASSERT_EQ(dbExecute("INSERT INTO CONFIG (TYPE, NAME, DFLT, VALUE1, VALUE2, DESCRIPTION) VALUES"
                            " ('lt', 'production', 'no', 1, 2, 'p'), ('lt', 'prototype', 'no', 0, 0, NULL),"
                            " ('lt', 'ab', 'no', 0, 0, NULL), ('lt', 'abc', 'no', 0, 0, NULL),"
                            " ('lt', 'a_b', 'no', 0, 0, NULL), ('nodefault', 'x', 'no', 0, 0, NULL)"),
                  0);
        EXPECT_EQ(dbCommit(), 0);
    }
};

TEST_F(ConfigValues, ExactNamesWinThenUniqueBeginningsThenTheDefault) {
    const std::string forty(40, 'p');
    // A null value asks for the type's default. Code 366 means several names begin with the value,
    // 352 that none does, and 353 that the type has no default; name stays empty in all three.
    const struct {
        const char *type, *value;
        int rc;
        const char *name;
    } cases[] = {
        {"lt", "prod", 0, "production"},
        {"lt", "production", 0, "production"},
        {"lt", "pro", 366, ""},
        {"lt", "x", 352, ""},
        {"lt", "ab", 0, "ab"},  // exact, although abc begins with it
        {"lt", "abc", 0, "abc"},
        {"lt", "a_", 0, "a_b"},   // '_' stands for itself
        {"lt", "a%", 352, ""},    // so does '%'
        {"lt", "PROD", 352, ""},  // case counts
        {"lt", forty.c_str(), 352, ""},
        {"leveltype", nullptr, 0, "development"},
        {"nodefault", nullptr, 353, ""},
    };
    for (const auto &c : cases) {
        char name[CONFIG_NAME_SIZE] = "";
        char m[MSG_BUFF_SIZE] = "";
        // A std::string cannot be built from a null pointer, so the copy used in failure output is
        // empty for a null value, while the call itself still gets the null.
        std::string value = c.value ? c.value : "";
        EXPECT_EQ(configResolve(c.type, c.value ? value.c_str() : nullptr, name, m), c.rc) << value;
        EXPECT_STREQ(name, c.name) << value;
        std::string expected = c.rc == 352   ? text(352, value.c_str(), c.type)
                               : c.rc == 366 ? text(366, value.c_str(), c.type)
                               : c.rc == 353 ? text(353, c.type)
                                             : "";
        EXPECT_EQ(std::string(m), expected) << value;
    }
    ConfigRecord r;
    // configFind returns the number of matches: "pro" counts production and prototype, "proto"
    // only one, and an exact name counts as one even when longer names begin with it.
    EXPECT_EQ(configFind("lt", "pro", &r), 2);
    EXPECT_EQ(configFind("lt", "proto", &r), 1);
    EXPECT_STREQ(r.name, "prototype");
    EXPECT_EQ(configFind("lt", "ab", &r), 1);
    // Unlike configFind, 1 here means that no default was found; 0 is success and 2 means more
    // than one.
    EXPECT_EQ(configGetDefault("lt", &r), 1);
    EXPECT_STREQ(r.name, "");
    EXPECT_EQ(dbCommit(), 0);
}

// A CONFIG row of the test's own.
static ConfigRecord configRow(const char *type, const char *name, const char *dflt) {
    // Value-initialising the record leaves every field not set below zero or empty.
    ConfigRecord r{};
    snprintf(r.type, sizeof r.type, "%s", type);
    snprintf(r.name, sizeof r.name, "%s", name);
    snprintf(r.dflt, sizeof r.dflt, "%s", dflt);
    return r;
}

TEST_F(ConfigValues, ASecondDefaultOfATypeIsRefusedWhenItIsWritten) {
    ConfigRecord first = configRow("lt", "staging", "yes");
    ASSERT_EQ(dbgConfigAdd(&first), 0);
    ConfigRecord other = configRow("nodefault", "y", "yes");  // another type's default
    ASSERT_EQ(dbgConfigAdd(&other), 0);
    ConfigRecord plain = configRow("lt", "test", "no");
    ASSERT_EQ(dbgConfigAdd(&plain), 0);
    // Committed before any write is refused, so that staging is still the default in each round
    // below, whatever a refusal undoes.
    ASSERT_EQ(dbCommit(), 0);
    ASSERT_EQ(restarts(), 0);

    const struct {
        const char *what;
        std::function<int()> write;
    } cases[] = {
        {"an added row", [] {
             ConfigRecord second = configRow("lt", "qa", "yes");
             return dbgConfigAdd(&second);
         }},
        {"a row made the default",
         [] { return dbExecute("UPDATE CONFIG SET DFLT='yes' WHERE TYPE='lt' AND NAME='ab'"); }},
        {"a statement of INSERTs", [] {
             return dbExecute("INSERT INTO CONFIG (TYPE, NAME, DFLT, VALUE1, VALUE2) VALUES ('lt', 'x1', 'yes', 0, 0)");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared in each round so that the count of 1 belongs to this write alone.
        resetRestarts();
        EXPECT_EQ(c.write(), 1);
        EXPECT_EQ(restarts(), 1);
        ConfigRecord r;
        EXPECT_EQ(configGetDefault("lt", &r), 0);
        EXPECT_STREQ(r.name, "staging");
        EXPECT_EQ(dbCommit(), 0);
    }
    ConfigRecord r;
    EXPECT_EQ(configGetDefault("nodefault", &r), 0);
    EXPECT_STREQ(r.name, "y");
}

TEST_F(ConfigValues, ALookupThatMeetsTwoDefaultsAnswersWithAMessage) {
    // Rows loaded around the schema's guard, as into a database made before it.
    ASSERT_EQ(dbExecute("DROP INDEX CONFIG_U2"), 0);
    ASSERT_EQ(dbExecute("UPDATE CONFIG SET DFLT='yes' WHERE TYPE='lt' AND NAME IN ('production', 'ab')"), 0);
    EXPECT_EQ(dbCommit(), 0);
    ConfigRecord r;
    // Filled with junk first, so that an empty name afterwards proves the lookup cleared it.
    memset(&r, 'x', sizeof r);
    EXPECT_EQ(configGetDefault("lt", &r), 2);
    EXPECT_STREQ(r.name, "");  // the record is cleared
    char name[CONFIG_NAME_SIZE] = "";
    char m[MSG_BUFF_SIZE] = "";
    EXPECT_EQ(configResolve("lt", nullptr, name, m), 1686);
    EXPECT_EQ(std::string(m), text(1686, "lt"));
    EXPECT_STREQ(name, "");
    m[0] = '\0';
    EXPECT_EQ(configResolve("lt", "prod", name, m), 0);  // a given value still resolves
    EXPECT_STREQ(name, "production");
    EXPECT_EQ(configResolve("leveltype", nullptr, name, m), 0);  // other types are untouched
    EXPECT_EQ(restarts(), 0);
    EXPECT_EQ(dbCommit(), 0);
}

TEST_F(ConfigValues, DisplayFormsOfARow) {
    ConfigRecord r{};
    strcpy(r.type, "lt");
    strcpy(r.name, "production");
    strcpy(r.dflt, "no");
    r.value1 = -3;
    r.value2 = 42;
    FILE *out = tmpfile();
    netState.isFileReport = 1;
    // All three forms go to one file, so the single comparison below checks their order as well as
    // their text.
    configRDisplay(&r, msgFormat(669), out);
    configSDisplay(&r, msgFormat(781), out);
    configTDisplay(&r, msgFormat(739), out);
    netState.isFileReport = 0;
    rewind(out);
    std::string all;
    char buf[2048];
    for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) all.append(buf, n);
    fclose(out);
    char table[256];
    snprintf(table, sizeof table, "%-15.15s %-15.15s %-4.4s %-6.6ld %-6.6ld %-63.63s\n", "lt", "production", "no", -3L,
             42L, "");
    EXPECT_EQ(all, "lt|production|no|-3|42|\n" + text(781, "lt", "production", "no", -3L, 42L, "") + table);
}

TEST_F(ConfigValues, TableLinesCountDisplayColumnsInAMultibyteLocale) {
    if (setlocale(LC_ALL, "C.UTF-8") == nullptr) TEST_CANNOT_RUN("no C.UTF-8 locale");
    ConfigRecord r{};
    strcpy(r.type, "lt");
    strcpy(r.name, "\xc3\xa9t\xc3\xa9");  // "été": 3 characters, 5 bytes
    strcpy(r.dflt, "yes");
    r.value1 = 7;
    FILE *out = tmpfile();
    netState.isFileReport = 1;
    configTDisplay(&r, "%-4.4s %-6.6s %-3.3s %-6.6ld\n", out);
    netState.isFileReport = 0;
    // Put back before the assertions, because a failing ASSERT leaves the test at once and would
    // carry the UTF-8 locale into later tests.
    setlocale(LC_ALL, "C");
    rewind(out);
    char line[256] = "";
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    fclose(out);
    // The name fills 3 of its 6 columns, so 3 blanks of padding and the separator give 4 before
    // "yes"; counting its 5 bytes would give only 2.
    EXPECT_STREQ(line, "lt   \xc3\xa9t\xc3\xa9    yes 7     \n");
}

}  // namespace
