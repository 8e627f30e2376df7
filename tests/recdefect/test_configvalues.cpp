// test_configvalues.cpp - the values of a request: flag checks with their
// abbreviation rules, the taking of values with CONFIG names and defaults,
// the stored values, the change list of a modify and the descriptions.
#include <cstring>
#include <memory>
#include <string>

#include "configlookup.h"
#include "msg.h"
#include "rectest.h"
#include "testerror.h"

// Takes the values of a request through their whole path: checkFlag vets the flag names,
// getConfigParm resolves the values into slots and a text of full names, dbgUpdateConfParm writes
// the slots to a row, and two reports describe changes and fields. SetUp reads five defect fields,
// and a field's position in that table is also the index of its slot, so slots.value[0] is
// customer and slots.value[3] priority. The tests share msg, out and slots, and empty them by hand
// wherever a leftover could pass for a new result.
class ConfigValuesTest : public ConfigTest {
  protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this test
        // the steps below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        addConfig("platform", "sun");
        // Since sun also begins sunos, "su" is ambiguous while "sun" is exact; "hp" has hpux as
        // its only match.
        addConfig("platform", "sunos");
        addConfig("platform", "hpux");
        addConfig("platform", "a%b");
        addConfig("priority", "high");
        // The third argument makes low the default of its type; platform gets no default at all.
        addConfig("priority", "low", "yes");
        addDefectColumns({"CUSTOMER", "CUSTOM", "PLATFORM", "PRIO", "LATER"});
        // The sixth entry says whether the field may be given at creation (no for LATER), the
        // seventh whether it is required (yes for PRIO), and the last names the CONFIG type that
        // its values must come from.
        writeHomeFile("configField/DefectConfigTbl",
                      "yes|CUSTOMER|customer|Customer:|Customer|yes|no|\n"
                      "yes|CUSTOM|custom|Custom:|Custom|yes|no|\n"
                      "yes|PLATFORM|platform|Platform:|Platform|yes|no|platform\n"
                      "yes|PRIO|priority|Priority:|Priority|yes|yes|priority\n"
                      "yes|LATER|later|Later:|Later|no|no|\n");
        ASSERT_EQ(readConfigFields(&defTbl, "configField/DefectConfigTbl"), 0);
        // The slot indexes used in the tests hold only if all five lines were accepted.
        ASSERT_EQ(defTbl.count, 5);
        msg[0] = '\0';
        // An empty slot means that no value was given, so the slots must start as zeros.
        memset(&slots, 0, sizeof slots);
    }
    // checkFlag and getConfigParm as a create or modify transaction calls
    // them; 0 or the first message number.
    int take(const char *valueList, int action = CONFIG_CREATE, const char *cmdFlags = "") {
        int rc = checkFlag(&defTbl, cmdFlags, valueList, msg);
        // Values are taken only after the flags have passed, so a refusal by checkFlag leaves
        // slots and out untouched.
        if (rc == 0) rc = getConfigParm(&defTbl, &slots, valueList, out, action, msg);
        return rc;
    }
    char msg[MSG_BUFF_SIZE];
    char out[CONFIG_PARM_SIZE];
    ConfigFieldValues slots;
};

TEST_F(ConfigValuesTest, AnOrdinaryFlagThatBeginsAnAttributeIsRefused) {
    sql(std::string("ALTER TABLE DEFECTS ADD COLUMN SEVLEVEL ") + dbConfigColumnType);
    writeHomeFile("configField/FeatureConfigTbl", "yes|SEVLEVEL|severityLevel|Level:|Level|yes|no|\n");
    ASSERT_EQ(readConfigFields(&featTbl, "configField/FeatureConfigTbl"), 0);
    // The second argument holds the ordinary flags of the command; "sev" is a beginning of
    // severityLevel and could be meant for either, hence 116.
    EXPECT_EQ(checkFlag(&featTbl, "release sev", nullptr, msg), 116);
    EXPECT_EQ(std::string(msg), msgGet(116, "sev"));
    msg[0] = '\0';
    // severityLevelX is longer than the attribute and so not a beginning of it; the value list
    // then gives the field order 1, its place among the given flags.
    EXPECT_EQ(checkFlag(&featTbl, "release severityLevelX", "severityLevel 2", msg), 0);
    EXPECT_EQ(featTbl.fields[0].order, 1);
}

// The list is read as flag and value in turn. Message 116 covers a beginning shared by customer
// and custom as well as an attribute given twice, 115 an unknown flag, and 1243 a flag at the end
// with no value after it.
TEST_F(ConfigValuesTest, FlagsAreMatchedExactlyOrByAUniqueBeginning) {
    const struct {
        const char *values;
        int result;
        std::string message;  // "" for success
    } cases[] = {
        {"custom x", 0, ""},            // exact, although it also begins customer
        {"customer x", 0, ""},          // exact
        {"custome x", 0, ""},           // the only attribute it begins
        {"cust x", 116, msgGet(116, "cust")},
        {"c x", 116, msgGet(116, "c")},
        {"nothing x", 115, msgGet(115, "-nothing")},
        {"-custom x", 115, msgGet(115, "--custom")},
        {"custom x later y custom z", 116, msgGet(116, "custom")},
        {"custom x cust", 116, msgGet(116, "cust")},
        {"custom x later", 1243, msgGet(1243, "later")},
        {"custom", 1243, msgGet(1243, "custom")},
        {"", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.values);
        msg[0] = '\0';
        EXPECT_EQ(checkFlag(&defTbl, "", c.values, msg), c.result);
        EXPECT_EQ(std::string(msg), c.message);
    }
    // getConfEntry turns a place in the request, counted from 1, into a table index: later came
    // first and is entry 4, customer is 0, custom is 1, and a fourth place does not exist, so -1.
    // The double blank does not count as an empty word.
    ASSERT_EQ(checkFlag(&defTbl, "", "later 1  customer 2 custom 3", msg), 0);
    EXPECT_EQ(getConfEntry(&defTbl, 1), 4);
    EXPECT_EQ(getConfEntry(&defTbl, 2), 0);
    EXPECT_EQ(getConfEntry(&defTbl, 3), 1);
    EXPECT_EQ(getConfEntry(&defTbl, 4), -1);
}

TEST_F(ConfigValuesTest, CreateTakesValuesResolvesTypesAndFillsDefaults) {
    EXPECT_EQ(take("custom it's-mine plat hp"), 0) << msg;
    // The text carries full names, not what was typed: plat became platform, hp became hpux, and
    // the default of priority was added at the end.
    EXPECT_STREQ(out, "custom it's-mine platform hpux priority low");
    EXPECT_STREQ(slots.value[1], "it's-mine");
    EXPECT_STREQ(slots.value[2], "hpux");
    EXPECT_STREQ(slots.value[3], "low");  // required, not given: its type's default
    EXPECT_STREQ(slots.value[0], "");
    EXPECT_STREQ(msg, "");

    // Names are compared literally: as LIKE patterns, a_b would match a%b and % would match any
    // name, yet both must end in 352. A refused character is shown escaped with the rest of the
    // value behind it. The literals are split before "b" because a hex escape would otherwise take
    // that letter as another digit.
    const struct {
        const char *values;
        int action;
        int result;
        std::string message;
    } cases[] = {
        {"platform sun", CONFIG_CREATE, 0, ""},  // exact wins over sunos
        {"platform su", CONFIG_CREATE, 366, msgGet(366, "su", "platform")},
        {"platform x", CONFIG_CREATE, 352, msgGet(352, "x", "platform")},
        {"platform a_b", CONFIG_CREATE, 352, msgGet(352, "a_b", "platform")},  // '_' is no wildcard
        {"platform %", CONFIG_CREATE, 352, msgGet(352, "%", "platform")},
        {"priority hi", CONFIG_CREATE, 0, ""},
        {"later soon", CONFIG_CREATE, 118, msgGet(118, "-later")},
        {"later soon", CONFIG_MODIFY, 0, ""},
        // A value is a text of one line: no control character, no line
        // separator, only UTF-8; the refused character shown escaped.
        {"custom a\rb", CONFIG_CREATE, 1850, msgGet(1850, "\\u000db")},
        {"custom a\x1b[2J", CONFIG_MODIFY, 1850, msgGet(1850, "\\u001b[2J")},
        {"custom a\xc2\x9b" "b", CONFIG_CREATE, 1850, msgGet(1850, "\\u009bb")},
        {"custom a\xe2\x80\xa8" "b", CONFIG_CREATE, 1850, msgGet(1850, "\\u2028b")},
        {"custom a\xff", CONFIG_CREATE, 1850, msgGet(1850, "\\xff")},
        {"custom caf\xc3\xa9\xc2\xa0ok", CONFIG_CREATE, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.values);
        msg[0] = '\0';
        memset(&slots, 0, sizeof slots);
        EXPECT_EQ(take(c.values, c.action), c.result);
        EXPECT_EQ(std::string(msg), c.message);
    }
    memset(&slots, 0, sizeof slots);
    ASSERT_EQ(take("priority hi"), 0);
    // A given priority is resolved to its full name and the default low is not added beside it.
    EXPECT_STREQ(out, "priority high");
    EXPECT_STREQ(slots.value[3], "high");

    // A value of 171 characters fits its slot, one of 172 is refused.
    std::string longest(171, 'v');
    ASSERT_EQ(take(("custom " + longest).c_str(), CONFIG_MODIFY), 0);
    EXPECT_EQ(std::string(slots.value[1]), longest);
    msg[0] = '\0';
    EXPECT_EQ(take(("custom " + longest + "v").c_str(), CONFIG_MODIFY), 1244);
    EXPECT_EQ(std::string(msg), msgGet(1244));
}

TEST_F(ConfigValuesTest, RequiredFieldsWithoutDefaultAreRefusedOnCreateOnly) {
    // Takes the default mark from low, so the required priority has nothing to fall back on.
    sql("UPDATE CONFIG SET DFLT='no' WHERE TYPE='priority'");
    EXPECT_EQ(take("custom x"), 117);
    EXPECT_EQ(std::string(msg), msgGet(117, "priority"));
    msg[0] = '\0';
    // A modify may leave a required field out.
    EXPECT_EQ(take("custom x", CONFIG_MODIFY), 0);
    EXPECT_STREQ(out, "custom x");

    sql(std::string("ALTER TABLE FILES ADD COLUMN OWNERTEAM ") + dbConfigColumnType);
    writeHomeFile("configField/FileConfigTbl", "yes|OWNERTEAM|team|Team:|Team|yes|yes|\n");
    ASSERT_EQ(readConfigFields(&fileTbl, "configField/FileConfigTbl"), 0);
    msg[0] = '\0';
    // A null value list means that nothing was given. The message names the attribute, team, and
    // not the column OWNERTEAM.
    EXPECT_EQ(getConfigParm(&fileTbl, &slots, nullptr, out, CONFIG_CREATE, msg), 117);
    EXPECT_EQ(std::string(msg), msgGet(117, "team"));
}

TEST_F(ConfigValuesTest, StoredValuesKeepQuotesAndEmptySlotsLeaveColumns) {
    addItem(1, "defect", "d1");
    addItem(2, "defect", "d2");

    // No value: no statement at all (a set naming a column that the table
    // lacks shows it: a statement would fail).
    ConfigFieldSet ghost{};
    ghost.count = 1;
    strcpy(ghost.fields[0].column, "NOSUCHCOLUMN");
    strcpy(ghost.columnList, "NOSUCHCOLUMN");
    EXPECT_EQ(dbgUpdateConfParm(&ghost, &slots, "Defects", 1), 0);
    EXPECT_EQ(restarts(), 0);

    // Storing turns the bar into '!' and the tab into a blank but keeps the quote, which the SQL
    // text below writes doubled.
    strcpy(slots.value[1], "it's|a\ttab");
    strcpy(slots.value[3], "high");
    ASSERT_EQ(dbgUpdateConfParm(&defTbl, &slots, "Defects", 1), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM DEFECTS WHERE ID=1 AND CUSTOM='it''s!a tab' AND PRIO='high' AND "
                      "CUSTOMER IS NULL"),
              1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM DEFECTS WHERE ID=2 AND CUSTOM IS NULL AND PRIO IS NULL"), 1);
    // With only customer filled, the second update must leave CUSTOM and PRIO as the first one
    // stored them.
    memset(&slots, 0, sizeof slots);
    strcpy(slots.value[0], "acme");
    // The table name is accepted in capitals as well as in the mixed case used above.
    ASSERT_EQ(dbgUpdateConfParm(&defTbl, &slots, "DEFECTS", 1), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM DEFECTS WHERE ID=1 AND CUSTOMER='acme' AND CUSTOM='it''s!a tab' AND "
                      "PRIO='high'"),
              1);

    // The view delivers them behind its own columns.
    char buf[sizeof(DefectViewRecord) + sizeof(ConfigFieldValues)] = {};
    ASSERT_EQ(dbGet(TBL_DEFECTVIEW, "name='d1'", buf), 0);
    // The configured columns start right after the fixed part of the record, in table order, so
    // the slot indexes hold here too.
    auto *read = reinterpret_cast<ConfigFieldValues *>(buf + sizeof(DefectViewRecord));
    EXPECT_STREQ(read->value[0], "acme");
    EXPECT_STREQ(read->value[1], "it's!a tab");

    clearErrors();
    EXPECT_EQ(dbgUpdateConfParm(&defTbl, &slots, "Tracks", 1), 409);
    EXPECT_EQ(lastError(), msgGet(409, "Tracks"));
    // Fills the slot to its last byte; the update must answer 1244 instead of reading on past the
    // end of the slot.
    memset(slots.value[2], 'x', CONFIG_FIELD_SIZE);  // no terminator
    EXPECT_EQ(dbgUpdateConfParm(&defTbl, &slots, "Defects", 1), 1244);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(ConfigValuesTest, TheChangeListNamesEveryFieldGivenAValue) {
    addItem(1, "defect", "d1");
    sql("UPDATE DEFECTS SET CUSTOMER='old', PLATFORM='sun' WHERE ID=1");
    strcpy(slots.value[0], "new");
    strcpy(slots.value[2], "sun");  // unchanged, listed all the same
    static char changes[MSG_BUFF_SIZE];
    changes[0] = '\0';
    EXPECT_EQ(confModifyReport(&defTbl, &slots, TBL_DEFECTS, 1, changes, msg), 0);
    // An entry holds the label and old value, then the label and new value; the entries follow
    // table order.
    std::string expected = msgGet(1268, "Customer:", "old", "Customer:", "new");
    expected += msgGet(1268, "Platform:", "sun", "Platform:", "sun");
    EXPECT_EQ(std::string(changes), expected);

    // The row still has values in CUSTOMER and PLATFORM, but without a filled slot nothing is
    // listed.
    memset(&slots, 0, sizeof slots);
    changes[0] = '\0';
    EXPECT_EQ(confModifyReport(&defTbl, &slots, TBL_DEFECTS, 1, changes, msg), 0);
    EXPECT_STREQ(changes, "");

    // Columns the table lacks: the report answers 108 and the worker goes on.
    strcpy(slots.value[0], "new");
    // Only the column list is spoiled in this copy; the fields keep their real names, so the
    // failure comes from reading the old values.
    ConfigFieldSet ghost = defTbl;
    strcpy(ghost.columnList, "NOSUCHCOLUMN");
    EXPECT_EQ(confModifyReport(&ghost, &slots, TBL_DEFECTS, 1, changes, msg), 1);
    std::string lead = msgFormat(108);
    // Compares only the fixed text before the first placeholder, because what is filled in behind
    // it is not known here. A template without '%' would be compared whole.
    lead = lead.substr(0, lead.find('%'));
    EXPECT_EQ(std::string(msg).substr(0, lead.size()), lead) << msg;
    EXPECT_EQ(restarts(), 0);
}

TEST_F(ConfigValuesTest, DescriptionsShowWhatMustBeGivenAtCreation) {
    // Mode 1 writes bar-separated lines, the built-in prefix and severity before the configured
    // fields. The sixth entry says whether the user must give the value, which is yes only for a
    // required field whose type has no default.
    createConfigReport(&defTbl, 1);
    EXPECT_STREQ(reportBuff,
                 "Prefix:|Prefix|prefix|prefix|yes|no|defectPrefix\n"
                 "Severity:|Severity|severity|severity|yes|no|severity\n"
                 "Customer:|Customer|customer|CUSTOMER|yes|no|\n"
                 "Custom:|Custom|custom|CUSTOM|yes|no|\n"
                 "Platform:|Platform|platform|PLATFORM|yes|no|platform\n"
                 "Priority:|Priority|priority|PRIO|yes|no|priority\n"  // required, but its type has a default
                 "Later:|Later|later|LATER|no|no|\n");
    // Without these defaults the sixth entry turns from no to yes for severity and priority.
    sql("UPDATE CONFIG SET DFLT='no' WHERE TYPE IN ('severity','priority','featurePrefix')");
    createConfigReport(&defTbl, 1);
    EXPECT_NE(strstr(reportBuff, "Severity:|Severity|severity|severity|yes|yes|severity\n"), nullptr);
    EXPECT_NE(strstr(reportBuff, "Priority:|Priority|priority|PRIO|yes|yes|priority\n"), nullptr);
    createConfigReport(&featTbl, 1);
    EXPECT_STREQ(reportBuff, "Prefix:|Prefix|prefix|prefix|yes|yes|featurePrefix\n");
    createConfigReport(&userTbl, 1);
    EXPECT_STREQ(reportBuff, "");

    // Mode 0 writes a table with a heading and only the configured fields; prefix and severity are
    // left out.
    createConfigReport(&defTbl, 0);
    std::string table = msgGet(1269);
    table += msgGet(1270, "customer", "CUSTOMER", "yes", "no", "");
    table += msgGet(1270, "custom", "CUSTOM", "yes", "no", "");
    table += msgGet(1270, "platform", "PLATFORM", "yes", "no", "platform");
    table += msgGet(1270, "priority", "PRIO", "yes", "yes", "priority");
    table += msgGet(1270, "later", "LATER", "no", "no", "");
    EXPECT_EQ(std::string(reportBuff), table);
    createConfigReport(&fileTbl, 0);
    EXPECT_EQ(std::string(reportBuff), std::string(msgGet(1269)) + "no configurable field for this object\n");
}

TEST_F(ConfigValuesTest, TheConfigLookupsOfTheFields) {
    ConfigRecord r;
    // Filled with 'x' so that the lookups must end the name themselves.
    memset(&r, 'x', sizeof r);
    EXPECT_EQ(configGetDefault("priority", &r), 0);
    EXPECT_STREQ(r.name, "low");
    EXPECT_EQ(configGetDefault("platform", &r), 1);
    EXPECT_STREQ(r.name, "");  // the record is cleared
    char name[CONFIG_NAME_SIZE] = "hp";
    // The value has to be read before the result is written, or hp would be lost before the
    // search.
    EXPECT_EQ(configResolve("platform", name, name, msg), 0);  // value and name in one buffer
    EXPECT_STREQ(name, "hpux");
    // A null value asks for the default of the type: low for priority, and error 353 for platform,
    // which has none.
    EXPECT_EQ(configResolve("priority", nullptr, name, msg), 0);
    EXPECT_STREQ(name, "low");
    msg[0] = '\0';
    EXPECT_EQ(configResolve("platform", nullptr, name, msg), 353);
    EXPECT_EQ(std::string(msg), msgGet(353, "platform"));
}

TEST_F(ConfigValuesTest, ATypeWithTwoDefaultsHasNoneToFillIn) {
    // Loaded around the schema's guard, as into a database made before it.
    sql("DROP INDEX CONFIG_U2");
    // Marks both high and low as default, which the index would have refused.
    sql("UPDATE CONFIG SET DFLT='yes' WHERE TYPE='priority'");
    // Neither default is picked by chance; the create is refused with the type's name.
    EXPECT_EQ(take("custom x"), 1686);
    EXPECT_EQ(std::string(msg), msgGet(1686, "priority"));
    msg[0] = '\0';
    EXPECT_EQ(take("custom x priority hi"), 0);  // given, it needs no default
    EXPECT_STREQ(slots.value[3], "high");
    // Two defaults count as none here as well, so priority must be given by the user.
    createConfigReport(&defTbl, 1);
    EXPECT_NE(strstr(reportBuff, "Priority:|Priority|priority|PRIO|yes|yes|priority\n"), nullptr);
    EXPECT_EQ(restarts(), 0);
}
