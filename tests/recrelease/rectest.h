// rectest.h - what the tests of the release-workflow records share: the
// session fixture of the database tests with helpers that make the rows the
// units and their views join (components, defects, releases, tracks,
// levels), count rows, walk traversals and free lists.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "dbtest.h"
#include "etc.h"

// Fixed date texts in the form of now(), in ascending order as texts.
extern const char *const D1;  // "124/01/01 10:00:00"
extern const char *const D2;  // "124/01/01 10:00:01"
extern const char *const D3;  // "124/01/01 10:00:02"
extern const char *const D4;  // "124/01/02 09:00:00"

// The engine's code of a refused unique key, as dbca holds it.
constexpr int UNIQUE_REFUSED = -SQLITE_CONSTRAINT_UNIQUE;

class RecTest : public DbTest {
  protected:
    // Each helper adds its row with the unit's (or, for the tables of other
    // units, the layer's) Add and returns the record it added.
    CompRecord addComp(int id, const char *name);
    DefectRecord addDefect(int id, const char *name, const char *type = "defect");
    ReleaseRecord addRelease(int id, const char *name, int compId = 2, int userId = 1);
    TrackRecord addTrack(int id, int releaseId, int defectId, const char *state = "approve",
                         const char *lastUpdate = D1, const char *actual = "");
    LevelRecord addLevel(int id, const char *name, int releaseId, const char *state = "working",
                         const char *commitDate = "");
};

// COUNT(*) of a fixed statement of the test (prepared once per text).
int rows(const char *sql);

// One traversal of a Cursor operation: the operation called with a mode and
// a record buffer of DB_ROW_SIZE bytes.
using Traversal = std::function<int(int mode, void *record)>;

// Walks a traversal from mode 0 until mode 1 returns 1; returns a copy of
// each delivered record (recordSize bytes).
std::vector<std::string> walk(const Traversal &t, size_t recordSize);

// The records in a list as copies of recordSize bytes, in list order.
std::vector<std::string> listed(List *list, size_t recordSize);

// Frees the list and its blocks.
void freeList(List *list);

// A record of type R viewed in one of the copies above.
template <typename R>
const R &as(const std::string &bytes) {
    return *reinterpret_cast<const R *>(bytes.data());
}
