// recadmin.cpp - the helpers of the administration record tests (see
// recadmin.h).
#include "recadmin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

// Puts component records and their tree links into the database and reads back counts and sorted
// tree rows for tests to compare. The statements of countOf stay here by SQL text, so a repeated
// query reuses its DbStatement.
static struct {
    std::map<std::string, DbStatement> counts;  // statements of countOf, by text
} helpers;

int countOf(const char *sql) {
    auto it = helpers.counts.find(sql);
    if (it == helpers.counts.end()) it = helpers.counts.emplace(sql, DbStatement{nullptr}).first;
    // Points at the map's own key, not the caller's buffer; map nodes never move, so the pointer
    // holds as entries are added.
    it->second.text = it->first.c_str();
    return dbCount(it->second, {});
}

CompRecord RecAdminTest::addComp(int id, const char *name, int owner) {
    CompRecord c{};
    c.id = id;
    snprintf(c.name, sizeof c.name, "%s", name);
    c.userId = owner;
    snprintf(c.addDate, sizeof c.addDate, "%s", now());
    // Copied from addDate, since a second now() could differ.
    snprintf(c.lastUpdate, sizeof c.lastUpdate, "%s", c.addDate);
    strcpy(c.process, "none");
    strcpy(c.featureDSR, "no");
    strcpy(c.featureVerify, "no");
    strcpy(c.defectDSR, "no");
    strcpy(c.defectVerify, "no");
    EXPECT_EQ(dbgCompAdd(&c), 0);
    return c;
}

CompRecord RecAdminTest::makeComp(int id, const char *name, int parent, int owner) {
    CompRecord c = addComp(id, name, owner);
    EXPECT_EQ(compTreeCreate(parent, id), COMPTREE_DONE) << name;
    return c;
}

std::vector<TreeRow> RecAdminTest::treeRows() {
    static DbStatement s = {COMPMEMBERS_SELECT};
    List *list = listNew();
    dbList(s, tableCompMembers, list, {});
    return treeRowsOf(list);
}

// Uses up the list, so the caller must not touch it afterwards; sorting makes the result
// independent of query order.
std::vector<TreeRow> treeRowsOf(List *list) {
    std::vector<TreeRow> rows;
    listRewind(list);
    while (!listEnd(list)) {
        auto *m = static_cast<CompMemberRecord *>(listGet(list));
        rows.emplace_back(m->parentId, m->childId, m->rank, m->reference);
    }
    listFree(list, free);
    std::sort(rows.begin(), rows.end());
    return rows;
}
