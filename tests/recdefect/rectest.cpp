// rectest.cpp - the helpers of rectest.h.
#include "rectest.h"

#include <cstring>
#include <fstream>

#include "etc.h"
#include "msg.h"

// Supplies the rows and files that the record and field tests start from. Statements run through
// sql(), which fails the test when the statement fails or when the restarts() count changes, and
// shows dbca.text with it. RecTest::SetUp first makes users 10 and 11 and components 5 and 6,
// because the default ids of addItem and the fixed ids in addComponent and addRelease refer to
// them. ConfigTest::SetUp then adds the family home and empties the field sets.
void sql(const std::string &text) {
    int before = restarts();
    EXPECT_EQ(dbExecute(text.c_str()), 0) << text;
    EXPECT_EQ(restarts(), before) << text << ": " << dbca.text;
}

int countOf(const std::string &text) {
    DbStatement *s = new DbStatement{strsave(text.c_str())};  // kept for the session, like a unit's
    return dbCount(*s, {});
}

void RecTest::SetUp() {
    DbTest::SetUp();
    // A failed ASSERT in the base only returns from that function, so without this check the rows
    // would be added to a fixture that is not ready.
    if (HasFatalFailure()) return;
    addUser(10, "ann");
    addUser(11, "bob");
    addComponent(5, "comp");
    addComponent(6, "other");
}

DefectRecord RecTest::addItem(int id, const char *type, const char *name, const char *state, const char *addDate,
                              int compId, int originId, int ownerId, int releaseId) {
    DefectRecord d{};
    d.id = id;
    snprintf(d.type, sizeof d.type, "%s", type);
    // Any type other than "feature" gets the prefix of a defect.
    snprintf(d.prefix, sizeof d.prefix, "%s", strcmp(type, "feature") == 0 ? "f" : "d");
    snprintf(d.name, sizeof d.name, "%s", name);
    d.compId = compId;
    snprintf(d.state, sizeof d.state, "%s", state);
    snprintf(d.abstract, sizeof d.abstract, "abstract of %s", name);
    snprintf(d.lastUpdate, sizeof d.lastUpdate, "%s", addDate);
    snprintf(d.addDate, sizeof d.addDate, "%s", addDate);
    snprintf(d.assignDate, sizeof d.assignDate, "%s", addDate);
    d.originId = originId;
    d.ownerId = ownerId;
    d.releaseId = releaseId;
    EXPECT_EQ(dbgDefectAdd(&d), 0);
    return d;
}

void RecTest::addComponent(int id, const char *name) {
    sql("INSERT INTO COMPONENTS (ID,NAME,USERID) VALUES (" + std::to_string(id) + ",'" + name + "',10)");
}

void RecTest::addRelease(int id, const char *name) {
    sql("INSERT INTO RELEASES (ID,NAME,COMPID,USERID) VALUES (" + std::to_string(id) + ",'" + name + "',5,10)");
}

void ConfigTest::SetUp() {
    RecTest::SetUp();
    if (HasFatalFailure()) return;
    passwdSet(family.name.c_str(), family.home.c_str());
    // The sets outlive a single test, so fields read by an earlier one would otherwise still be
    // there.
    for (const ConfigObject &o : configObjects) memset(o.set, 0, sizeof *o.set);
}

std::string ConfigTest::writeHomeFile(const std::string &rel, const std::string &text) {
    std::string path = family.home + "/" + rel;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned. Binary mode keeps carriage returns and NUL bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void ConfigTest::addDefectColumns(const std::vector<std::string> &columns) {
    std::string list;
    for (const std::string &c : columns) {
        sql("ALTER TABLE DEFECTS ADD COLUMN " + c + " " + dbConfigColumnType);
        list += (list.empty() ? "" : ",") + c;
    }
    char text[DB_STATEMENT_SIZE];
    for (const DbTable *view : {&tableDefectView, &tableFeatureView}) {
        // A view has a fixed column list, so both are dropped and made again from the extended
        // one, for example "CF_A,CF_B".
        sql(std::string("DROP VIEW ") + view->name);
        ASSERT_EQ(dbViewStatement(*view, list.c_str(), text, sizeof text), 0);
        sql(text);
    }
}

void ConfigTest::addConfig(const char *type, const char *name, const char *dflt) {
    sql(std::string("INSERT INTO CONFIG (TYPE,NAME,DFLT,VALUE1,VALUE2) VALUES ('") + type + "','" + name + "','" +
        dflt + "',0,0)");
}

std::string rejectReason(int n) {
    std::string reason;
    for (const char *p = msgFormat(n); *p; p++) {
        // A line break and the blanks after it become one blank, and a final newline is dropped:
        // "a\n   b\n" gives "a b".
        if (*p == '\n') {
            while (p[1] == ' ') p++;
            if (p[1] != '\0') reason += ' ';
        } else {
            reason += *p;
        }
    }
    return reason;
}

std::string rejectText(int n, const char *function, const std::string &path) {
    return msgGet(426, rejectReason(n).c_str(), function, path.c_str());
}
