// test_schema.cpp - the tables and views of the release workflow as the
// units rely on them: every column in record order with its width, both in
// the record descriptors and in the family's database that the
// family-creation script made.  The views differ in their orders (the
// reference and abstract columns of the approval and fix views, the release
// name at the end of the test view), so each is spelled out.
#include <sstream>

#include "rectest.h"

// A table or view and its columns as "NAME:size" (4 for an integer column).
struct LayoutCase {
    const DbTable *table;
    const char *columns;
};

static const LayoutCase layoutCases[] = {
    {&tableReleases,
     "ID:4 NAME:32 COMPID:4 BINDING:4 DESCRIPTION:128 USERID:4 ADDDATE:26 DROPDATE:26 LASTUPDATE:26 RELSIZE:4 "
     "PROCESS:32 TRACK:4 APPROVE:4 FIX:4 LVL:4 TEST:4"},
    {&tableReleaseView,
     "ID:4 NAME:32 COMPID:4 BINDING:4 DESCRIPTION:128 USERID:4 ADDDATE:26 DROPDATE:26 LASTUPDATE:26 RELSIZE:4 "
     "RELPROCESS:32 TRACK:4 APPROVE:4 FIX:4 LVL:4 TEST:4 COMPNAME:64 USERLOGIN:32 USERNAME:64 USERAREA:32"},
    {&tableTracks, "ID:4 RELEASEID:4 DEFECTID:4 USERID:4 STATE:16 TARGET:32 ACTUAL:32 ADDDATE:26 LASTUPDATE:26"},
    {&tableTrackView,
     "ID:4 RELEASEID:4 DEFECTID:4 USERID:4 STATE:16 TARGET:32 ACTUAL:32 ADDDATE:26 LASTUPDATE:26 DEFECTPREFIX:32 "
     "DEFECTNAME:32 DEFECTREFERENCE:32 DEFECTABSTRACT:128 DEFECTTYPE:8 RELEASENAME:32 USERLOGIN:32 USERNAME:64 "
     "USERAREA:32"},
    {&tableLevels,
     "ID:4 NAME:32 RELEASEID:4 USERID:4 ADDDATE:26 COMMITDATE:26 LASTUPDATE:26 STATE:16 TYPE:32 LEVELSIZE:4"},
    {&tableLevelView,
     "ID:4 NAME:32 RELEASEID:4 USERID:4 ADDDATE:26 COMMITDATE:26 LASTUPDATE:26 STATE:16 TYPE:32 RELEASENAME:32 "
     "USERLOGIN:32 USERNAME:64 USERAREA:32"},
    {&tableInclusions, "LEVELID:4 TRACKID:4"},
    {&tableInclusionView,
     "LEVELID:4 TRACKID:4 LEVELNAME:32 RELEASENAME:32 TRACKUSERLOGIN:32 TRACKUSERNAME:64 TRACKUSERAREA:32 "
     "DEFECTPREFIX:32 DEFECTNAME:32 DEFECTREFERENCE:32 DEFECTABSTRACT:128 DEFECTTYPE:8"},
    {&tableLinkages, "TRACKID:4 GROUPID:4"},
    {&tableApprovers, "RELEASEID:4 USERID:4"},
    {&tableApproverView, "RELEASEID:4 USERID:4 RELEASENAME:32 USERLOGIN:32 USERNAME:64 USERAREA:32"},
    {&tableApprovals, "TRACKID:4 USERID:4 STATE:16 ADDDATE:26 LASTUPDATE:26"},
    {&tableApprovalView,
     "TRACKID:4 USERID:4 STATE:16 ADDDATE:26 LASTUPDATE:26 RELEASENAME:32 DEFECTPREFIX:32 DEFECTNAME:32 "
     "DEFECTREFERENCE:32 DEFECTABSTRACT:128 DEFECTTYPE:8 USERLOGIN:32 USERNAME:64 USERAREA:32"},
    {&tableFix, "TRACKID:4 USERID:4 COMPID:4 STATE:16 ADDDATE:26 LASTUPDATE:26"},
    {&tableFixView,
     "TRACKID:4 USERID:4 COMPID:4 STATE:16 ADDDATE:26 LASTUPDATE:26 RELEASENAME:32 DEFECTPREFIX:32 DEFECTNAME:32 "
     "DEFECTABSTRACT:128 DEFECTREFERENCE:32 DEFECTTYPE:8 COMPNAME:64 USERLOGIN:32 USERNAME:64 USERAREA:32"},
    {&tableEnvironments, "NAME:32 RELEASEID:4 USERID:4"},
    {&tableTests, "TRACKID:4 ENVNAME:32 USERID:4 STATE:16 ADDDATE:26 LASTUPDATE:26"},
    {&tableTestView,
     "TRACKID:4 ENVNAME:32 USERID:4 STATE:16 ADDDATE:26 LASTUPDATE:26 DEFECTPREFIX:32 DEFECTNAME:32 "
     "DEFECTREFERENCE:32 DEFECTABSTRACT:128 DEFECTTYPE:8 USERLOGIN:32 USERNAME:64 USERAREA:32 RELEASENAME:32"},
};

TEST_F(RecTest, EveryTableAndViewHasItsColumnsInRecordOrder) {
    for (const LayoutCase &c : layoutCases) {
        SCOPED_TRACE(c.table->name);
        std::ostringstream described;
        for (int i = 0; i < c.table->count; i++)
            described << (i ? " " : "") << c.table->columns[i].name << ":" << c.table->columns[i].size;
        EXPECT_EQ(described.str(), c.columns);

        // The family's database has the same columns in the same order.
        std::string sql = std::string("SELECT * FROM ") + c.table->name;
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(dbHandle(), sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        std::ostringstream stored;
        for (int i = 0; i < sqlite3_column_count(st); i++) stored << (i ? " " : "") << sqlite3_column_name(st, i);
        sqlite3_finalize(st);
        std::ostringstream names;
        for (int i = 0; i < c.table->count; i++) names << (i ? " " : "") << c.table->columns[i].name;
        EXPECT_EQ(stored.str(), names.str());
    }
}
