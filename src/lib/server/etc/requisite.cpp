// requisite.cpp - the requisite closure of a track: starting from one track,
// the tracks coupled with it (same linkage group) and the tracks whose changes
// to the same files came before its own (prerequisites), followed until no
// new track turns up.
//
// Runs in the worker inside the caller's transaction; it only reads, through
// the generic record access with where clauses built in one 4096-byte
// buffer, and blocks only on the database.  A database error takes the
// fatal-error path.  The lists of the closure are Lists of items allocated one
// by one; beside each list a hash set answers "already there?" in constant
// time, so the work grows with the closure's size, not with the square of it.
//
// Commit dates are compared through dateKey (extract.h): the year written in
// three digits, so that levels committed before and after 2000 order right.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "db.h"
#include "etc.h"
#include "extract.h"
#include "list.h"
#include "requisite.h"

// The key expression of a commit date column in the where clauses.
#define KEY(column) "substr('0'||" column ",-18)"

namespace {

struct EntryHash {
    size_t operator()(const RequisiteEntry &e) const {
        return std::hash<long long>()((static_cast<long long>(e.requiredTrackId) << 32) ^
                                      static_cast<unsigned>(e.neededTrackId)) ^
               static_cast<size_t>(e.pathId) * 0x9E3779B97F4A7C15ull;
    }
};
struct EntryEqual {
    bool operator()(const RequisiteEntry &a, const RequisiteEntry &b) const {
        return a.requiredTrackId == b.requiredTrackId && a.neededTrackId == b.neededTrackId && a.pathId == b.pathId;
    }
};

// A List of separately allocated track ids with its membership set.
struct TrackList {
    List *list = nullptr;
    std::unordered_set<int> members;
    // Appends id unless it is there; returns 1 when appended.
    int add(int id) {
        if (!members.insert(id).second) return 0;
        int *item = static_cast<int *>(space(sizeof(int)));
        *item = id;
        listAppend(list, item);
        return 1;
    }
    void clear() {
        listFreeItems(list, free);
        members.clear();
    }
};

}  // namespace

static struct {
    bool built;
    TrackList pendingCoupling;  // tracks whose coupling group is still to be read
    TrackList pendingPrereq;    // tracks whose prerequisites are still to be read
    TrackList reached;          // every track taken into the closure
    List *result;               // RequisiteEntry items in the order found
    std::unordered_set<RequisiteEntry, EntryHash, EntryEqual> resultSet;
    int levelId;                // committed-check level, 0 for none
    char baseDate[32];          // its commit date, as a key
    char where[DB_STATEMENT_SIZE];
} req;

// The text quoted for a single-quoted SQL literal.
static std::string literal(const char *text) {
    char *fixed = fixUpString(text ? text : "");
    std::string out = fixed;
    free(fixed);
    return out;
}

// Fills the shared where buffer.
static const char *where(const char *format, ...) __attribute__((format(printf, 1, 2)));
static const char *where(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(req.where, sizeof req.where, format, ap);
    va_end(ap);
    return req.where;
}

// Adds (required, needing, path) to the result unless it is there already.
static void addEntry(int required, int needing, int pathId) {
    RequisiteEntry e = {required, needing, pathId};
    if (!req.resultSet.insert(e).second) return;
    auto *item = static_cast<RequisiteEntry *>(space(sizeof e));
    *item = e;
    listAppend(req.result, item);
}

// Reads the tracks coupled with track into the closure; returns their number.
static int couplings(int track) {
    req.pendingPrereq.add(track);
    LinkageRecord link{};
    if (dbgLinkageGetByTrack(&link, track) != 0) return 0;
    List *rows = listNew();
    dbGetList(TBL_LINKAGES, where("groupId=%ld and trackId!=%ld", static_cast<long>(link.groupId),
                                  static_cast<long>(track)),
              rows);
    int found = 0;
    listRewind(rows);
    while (!listEnd(rows)) {
        auto *coupled = static_cast<LinkageRecord *>(listGet(rows));
        addEntry(coupled->trackId, track, 0);
        req.reached.add(coupled->trackId);
        req.pendingPrereq.add(coupled->trackId);
        found++;
    }
    listFree(rows, free);
    return found;
}

// Appends to out the uncommitted changes of other open tracks that x builds on.
static void uncommittedPrerequisites(const ChangeRecord &x, List *out) {
    const std::string type = literal(x.type);
    dbGetList(TBL_CHANGES,
              where("fileId=%ld and trackId!=%ld and levelId=0 and "
                    "not exists (select id from Tracks where %s.trackId=id and state='complete') and "
                    "(versionId<%ld or (versionId=%ld and (type!='rename' or type='%s')))",
                    static_cast<long>(x.fileId), static_cast<long>(x.trackId), getTableName(TBL_CHANGES),
                    static_cast<long>(x.versionId), static_cast<long>(x.versionId), type.c_str()),
              out);
}

// Appends to out the changes committed in levels after the base date that x
// builds on.
static void committedPrerequisites(const ChangeRecord &x, List *out) {
    std::string date = req.baseDate;
    const char *comparison = ">";
    const long file = x.fileId, track = x.trackId, version = x.versionId;

    // The lowest version by another track committed after the base date.
    ChangeRecord lowest{};
    if (dbGet(TBL_CHANGES,
              where("fileId=%ld and versionId=(select min(versionId) from Changes where fileId=%ld "
                    "and trackId!=%ld and levelId in (select id from Levels where " KEY("commitDate") ">'%s'))",
                    file, file, track, literal(date.c_str()).c_str()),
              &lowest) != 0)
        return;
    const long low = lowest.versionId;
    const std::string type = literal(x.type);

    LevelRecord linked{};
    char key[32];
    if (x.levelId != 0) {
        // The latest level into which the file was linked, after the base
        // date and not after x's level, moves the base date to its own.
        if (dbGet(TBL_LEVELS,
                  where(KEY("commitDate") "=(select max(" KEY("commitDate") ") from Levels where id in "
                        "(select levelId from Changes where fileId=%ld and type='link' and levelId!=0)"
                        " and " KEY("commitDate") ">'%s' and " KEY("commitDate") "<=(select " KEY("commitDate")
                        " from Levels where id=%ld))",
                        file, literal(date.c_str()).c_str(), static_cast<long>(x.levelId)),
                  &linked) == 0) {
            date = dateKey(linked.commitDate, key);
            comparison = ">=";
        }
        dbGetList(TBL_CHANGES,
                  where("fileId=%ld and trackId!=%ld and levelId in (select id from Levels where " KEY("commitDate")
                        "%s'%s') and levelId in (select id from Levels where " KEY("commitDate")
                        "<=(select " KEY("commitDate") " from Levels where id=%ld)) and versionId>=%ld and "
                        "(versionId<%ld or (versionId=%ld and (type!='rename' or type='%s')))",
                        file, track, comparison, literal(date.c_str()).c_str(), static_cast<long>(x.levelId), low,
                        version, version, type.c_str()),
                  out);
        return;
    }
    // x is not committed: a pending link of the file hides every committed
    // prerequisite; else a link committed after the base date moves it.
    ChangeRecord pendingLink{};
    if (dbGet(TBL_CHANGES, where("fileId=%ld and levelId=0 and type='link'", file), &pendingLink) == 0) return;
    if (dbGet(TBL_LEVELS,
              where(KEY("commitDate") "=(select max(" KEY("commitDate") ") from Levels where id in "
                    "(select levelId from Changes where fileId=%ld and type='link' and levelId!=0)"
                    " and " KEY("commitDate") ">'%s')",
                    file, literal(date.c_str()).c_str()),
              &linked) == 0) {
        date = dateKey(linked.commitDate, key);
        comparison = ">=";
    }
    dbGetList(TBL_CHANGES,
              where("fileId=%ld and trackId!=%ld and levelId in (select id from Levels where " KEY("commitDate")
                    "%s'%s') and versionId>=%ld and "
                    "(versionId<%ld or (versionId=%ld and (type!='rename' or type='%s')))",
                    file, track, comparison, literal(date.c_str()).c_str(), low, version, version, type.c_str()),
              out);
}

// Reads the prerequisites of track into the closure; returns the number of
// prerequisite changes found.
static int prerequisites(int track) {
    List *last = listNew();
    dbGetList(TBL_CHANGES,
              where("trackId=%ld and versionId in (select max(Changes.versionId) from Changes where trackId=%ld "
                    "group by fileId)",
                    static_cast<long>(track), static_cast<long>(track)),
              last);
    int found = 0;
    listRewind(last);
    while (!listEnd(last)) {
        const ChangeRecord x = *static_cast<ChangeRecord *>(listGet(last));
        List *needed = listNew();
        if (x.levelId == 0) uncommittedPrerequisites(x, needed);
        if (req.levelId != 0) committedPrerequisites(x, needed);
        listRewind(needed);
        while (!listEnd(needed)) {
            auto *p = static_cast<ChangeRecord *>(listGet(needed));
            addEntry(p->trackId, track, p->pathId);
            if (req.reached.add(p->trackId)) req.pendingCoupling.add(p->trackId);
            found++;
        }
        listFree(needed, free);
    }
    listFree(last, free);
    return found;
}

// Builds the closure of startTrackId (see requisite.h).  Returns the number
// of couplings and prerequisite changes found.
int reqInit(int startTrackId, int levelId, const char *baseDate) {
    reqEnd();
    req.pendingCoupling.list = listNew();
    req.pendingPrereq.list = listNew();
    req.reached.list = listNew();
    req.result = listNew();
    req.built = true;
    req.levelId = levelId;
    req.baseDate[0] = '\0';
    if (baseDate) dateKey(baseDate, req.baseDate);

    req.pendingCoupling.add(startTrackId);
    req.reached.add(startTrackId);
    int total = 0;
    while (listSize(req.pendingCoupling.list) > 0) {
        // The lists are walked while the steps append to the other one only.
        listRewind(req.pendingCoupling.list);
        while (!listEnd(req.pendingCoupling.list)) total += couplings(*static_cast<int *>(listGet(req.pendingCoupling.list)));
        req.pendingCoupling.clear();
        listRewind(req.pendingPrereq.list);
        while (!listEnd(req.pendingPrereq.list)) total += prerequisites(*static_cast<int *>(listGet(req.pendingPrereq.list)));
        req.pendingPrereq.clear();
    }
    listRewind(req.result);
    return total;
}

// The next entry of the closure into *entry; its required track, 0 at the
// end.
int reqNext(RequisiteEntry *entry) {
    if (!req.built || listEnd(req.result)) return 0;
    *entry = *static_cast<RequisiteEntry *>(listGet(req.result));
    return entry->requiredTrackId;
}

// Frees the closure's lists; returns 0.
int reqEnd() {
    if (!req.built) return 0;
    listFree(req.pendingCoupling.list, free);
    listFree(req.pendingPrereq.list, free);
    listFree(req.reached.list, free);
    listFree(req.result, free);
    req.pendingCoupling = TrackList{};
    req.pendingPrereq = TrackList{};
    req.reached = TrackList{};
    req.result = nullptr;
    req.resultSet.clear();
    req.built = false;
    return 0;
}
