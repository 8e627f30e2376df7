// test_schema.cpp - the database that the family-creation script makes holds
// every table and view of the catalog, in record order, with the widths of
// the records, and the dynamic binding lays every row out as its record.
#include <cstring>

#include "dbtest.h"

// Ties the schema in the database to the record structs the program reads rows into, then checks
// behaviour that callers rely on. The catalog walk compares each table and view with its described
// columns, the next two tests check the seeded rows and the unique keys, and the last reads rows
// through views whose joined rows are absent. The later tests build on the seeded user 1 and
// component 2.
TEST_F(DbTest, EveryCatalogItemHasItsColumnsInRecordOrder) {
    int tables = 0, views = 0;
    for (int i = 0; dbCatalog[i]; i++) {
        const DbTable &t = *dbCatalog[i];
        (t.isView ? views : tables)++;
        std::string sql = std::string("SELECT * FROM ") + t.name;
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(dbHandle(), sql.c_str(), -1, &st, nullptr), SQLITE_OK) << t.name;
        // Must stop the test on a mismatch, because the loop below uses t.count to index both the
        // catalog columns and the layout slots.
        ASSERT_EQ(sqlite3_column_count(st), t.count) << t.name;
        DbLayout layout;
        // The statement is prepared but never stepped, so the layout is worked out without a row
        // and empty tables are checked too.
        ASSERT_EQ(dbLayoutRow(st, 0, &layout), 0) << t.name;
        for (int c = 0; c < t.count; c++) {
            EXPECT_STRCASEEQ(sqlite3_column_name(st, c), t.columns[c].name) << t.name;
            EXPECT_EQ(layout.slots[c].kind, t.columns[c].kind) << t.name << "." << t.columns[c].name;
            EXPECT_EQ(layout.slots[c].size, t.columns[c].size) << t.name << "." << t.columns[c].name;
            EXPECT_EQ(layout.slots[c].offset, t.columns[c].offset) << t.name << "." << t.columns[c].name;
        }
        // A struct may end in padding, so the layout can be smaller: an int and a char[5] end at
        // byte 9, while sizeof gives 12. A larger layout would run past the record.
        EXPECT_LE(layout.size, t.recordSize) << t.name;
        sqlite3_finalize(st);
    }
    EXPECT_EQ(tables, 33);  // the system's 32 and MAPS
    EXPECT_EQ(views, 36);
}

TEST_F(DbTest, TheSeedRowsMakeANewFamily) {
    static DbStatement general = {"SELECT COUNT(*) FROM SEQUENCE WHERE NAME IN ('general','defect','source')"};
    static DbStatement root = {"SELECT COUNT(*) FROM COMPONENTS WHERE ID=2 AND NAME='root'"};
    static DbStatement tree = {"SELECT COUNT(*) FROM COMPMEMBERS WHERE PARENTID=2 AND CHILDID=2 AND RANK=0"};
    static DbStatement defaults = {"SELECT COUNT(*) FROM CONFIG WHERE DFLT='yes'"};
    EXPECT_EQ(dbCount(general, {}), 3);
    EXPECT_EQ(dbExists(root, {}), 1);
    EXPECT_EQ(dbExists(tree, {}), 1);
    EXPECT_GE(dbCount(defaults, {}), 6);
    UserRecord u{};
    ASSERT_EQ(dbgUserGetById(&u, 1), 0);
    EXPECT_STREQ(u.login, "fam");
    EXPECT_STREQ(u.superUser, "yes");
    // Id 0 is a real user row, so a lookup of 0 succeeds.
    ASSERT_EQ(dbgUserGetById(&u, 0), 0);
    EXPECT_STREQ(u.login, "InheritedAccess");
    EXPECT_EQ(dbgHostExists(1, "host.example", "fam"), 1);
}

TEST_F(DbTest, ConventionalKeysAreUnique) {
    addUser(10, "ann");
    ASSERT_EQ(dbCommit(), 0);
    UserRecord u{};
    // The id differs from ann's 10, so only the repeated login can cause the refusal.
    u.id = 11;
    strcpy(u.login, "ann");
    EXPECT_EQ(dbgUserAdd(&u), 1);
    EXPECT_EQ(restarts(), 1);
    // Repeats the seeded host entry of user 1.
    HostRecord h{};
    h.userId = 1;
    strcpy(h.name, "host.example");
    strcpy(h.login, "fam");
    EXPECT_EQ(dbgHostAdd(&h), 1);
    EXPECT_EQ(restarts(), 2);
}

TEST_F(DbTest, ViewsKeepRowsWithoutTheirPartners) {
    // Component 2 and user 1 are seeded, but release 0 has no row.
    ASSERT_EQ(dbExecute("insert into DEFECTS (ID, TYPE, NAME, COMPID, RELEASEID, ORIGINID, OWNERID) "
                        "values (7, 'defect', 'd7', 2, 0, 1, 1)"),
              0);
    ASSERT_EQ(dbExecute("insert into TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE) values (8, 99, 7, 1, 'fix')"), 0);
    ASSERT_EQ(dbExecute("insert into FILES (ID, COMPID, VERSIONID, NUVERSIONID, RELEASEID) values (9, 2, 0, 0, 99)"), 0);
    char buf[DB_ROW_SIZE] = {};
    ASSERT_EQ(dbGet(TBL_DEFECTVIEW, "name='d7'", buf), 0);
    auto *d = reinterpret_cast<DefectViewRecord *>(buf);
    EXPECT_STREQ(d->releaseName, "");
    EXPECT_STREQ(d->compName, "root");
    EXPECT_STREQ(d->ownerLogin, "fam");
    // The row's TYPE is 'defect', so the feature view must not return it.
    EXPECT_EQ(dbGet(TBL_FEATUREVIEW, "name='d7'", buf), DB_NOT_FOUND);
    ASSERT_EQ(dbGet(TBL_TRACKVIEW, "id=8", buf), 0);
    EXPECT_STREQ(reinterpret_cast<TrackViewRecord *>(buf)->defectName, "d7");
    EXPECT_STREQ(reinterpret_cast<TrackViewRecord *>(buf)->releaseName, "");
    ASSERT_EQ(dbGet(TBL_FILEVIEW, "id=9", buf), 0);
    EXPECT_STREQ(reinterpret_cast<FileViewRecord *>(buf)->versionSID, "");
    EXPECT_STREQ(reinterpret_cast<FileViewRecord *>(buf)->compName, "root");
    // Found through the seeded COMPMEMBERS row that makes component 2 its own child at rank 0.
    ASSERT_EQ(dbGet(TBL_DEFECTDOWNVIEW, "compName='root' and name='d7'", buf), 0);
    EXPECT_STREQ(reinterpret_cast<DefectDownViewRecord *>(buf)->childCompName, "root");
}
