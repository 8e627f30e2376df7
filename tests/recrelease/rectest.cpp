// rectest.cpp - the helpers of the release-workflow record tests (see
// rectest.h).
#include "rectest.h"

#include <cstdlib>
#include <cstring>
#include <map>

// Makes the rows that the release-workflow tests join and turns what the units deliver into plain
// copies. An add helper fills a zeroed record, stores it and returns its own copy, which a test
// can later compare with what it reads. EXPECT does not stop a helper, so the record comes back
// even when the Add failed. walk() and listed() copy record bytes into strings, so the results
// outlive the cursor buffer or the freed list.
const char *const D1 = "124/01/01 10:00:00";
const char *const D2 = "124/01/01 10:00:01";
const char *const D3 = "124/01/01 10:00:02";
const char *const D4 = "124/01/02 09:00:00";

// The field must be a char array: for a pointer, sizeof would give the pointer's size. Text that
// is too long is cut and still terminated.
#define SET(field, text) snprintf(field, sizeof field, "%s", text)

CompRecord RecTest::addComp(int id, const char *name) {
    CompRecord c{};
    c.id = id;
    SET(c.name, name);
    c.userId = 1;
    SET(c.addDate, D1);
    SET(c.lastUpdate, D1);
    SET(c.process, "none");
    EXPECT_EQ(dbAdd(tableComponents, &c), 0);
    return c;
}

DefectRecord RecTest::addDefect(int id, const char *name, const char *type) {
    DefectRecord d{};
    d.id = id;
    SET(d.type, type);
    // The first letter decides, so "feature" gives "f" and "defect" gives "d".
    SET(d.prefix, type[0] == 'f' ? "f" : "d");
    SET(d.name, name);
    d.compId = 2;
    SET(d.state, "open");
    std::string abstract = std::string("abstract of ") + name;
    std::string reference = std::string("ref-") + name;
    SET(d.abstract, abstract.c_str());
    SET(d.reference, reference.c_str());
    SET(d.addDate, D1);
    SET(d.lastUpdate, D1);
    d.originId = 1;
    d.ownerId = 1;
    EXPECT_EQ(dbAdd(tableDefects, &d), 0);
    return d;
}

ReleaseRecord RecTest::addRelease(int id, const char *name, int compId, int userId) {
    ReleaseRecord r{};
    r.id = id;
    SET(r.name, name);
    r.compId = compId;
    SET(r.binding, "yes");
    std::string description = std::string("release ") + name;
    SET(r.description, description.c_str());
    r.userId = userId;
    SET(r.addDate, D1);
    SET(r.lastUpdate, D1);
    SET(r.process, "full");
    SET(r.track, "yes");
    SET(r.approve, "yes");
    SET(r.fix, "yes");
    SET(r.lvl, "yes");
    SET(r.test, "yes");
    EXPECT_EQ(dbgReleaseAdd(&r), 0);
    return r;
}

TrackRecord RecTest::addTrack(int id, int releaseId, int defectId, const char *state, const char *lastUpdate,
                              const char *actual) {
    TrackRecord t{};
    t.id = id;
    t.releaseId = releaseId;
    t.defectId = defectId;
    t.userId = 1;
    SET(t.state, state);
    SET(t.actual, actual);
    SET(t.addDate, D1);
    SET(t.lastUpdate, lastUpdate);
    EXPECT_EQ(dbgTrackAdd(&t), 0);
    return t;
}

LevelRecord RecTest::addLevel(int id, const char *name, int releaseId, const char *state, const char *commitDate) {
    LevelRecord l{};
    l.id = id;
    SET(l.name, name);
    l.releaseId = releaseId;
    l.userId = 1;
    SET(l.addDate, D1);
    SET(l.commitDate, commitDate);
    SET(l.lastUpdate, D1);
    SET(l.state, state);
    SET(l.type, "regular");
    EXPECT_EQ(dbgLevelAdd(&l), 0);
    return l;
}

int rows(const char *sql) {
    static std::map<std::string, DbStatement *> prepared;  // kept for the process, like a unit's
    // A reference to the map's slot, so the statement made for a new text is stored there and
    // found by the next call.
    DbStatement *&s = prepared[sql];
    if (s == nullptr) s = new DbStatement{strdup(sql)};
    return dbCount(*s, {});
}

std::vector<std::string> walk(const Traversal &t, size_t recordSize) {
    std::vector<std::string> out;
    char record[DB_ROW_SIZE];
    EXPECT_EQ(t(0, record), 0);
    for (;;) {
        // Cleared before each fetch, so that no bytes of the previous record remain behind shorter
        // texts when a test compares whole records.
        memset(record, 0, sizeof record);
        // Any result other than 0 ends the walk, not just the 1 for no more rows.
        if (t(1, record) != 0) break;
        out.emplace_back(record, recordSize);
    }
    return out;
}

// Starts from the head wherever the list stood, and includes entries the test put in itself; each
// block must hold at least recordSize bytes.
std::vector<std::string> listed(List *list, size_t recordSize) {
    std::vector<std::string> out;
    listRewind(list);
    while (!listEnd(list)) out.emplace_back(static_cast<const char *>(listGet(list)), recordSize);
    return out;
}

void freeList(List *list) { listFree(list, free); }
