// path.cpp - the record unit of PATH: add, the reads by name and by id, the
// delete and the id range check of the daemon's start-up; and the rule of a
// storable path name.
//
// A path name is relative to the top of a release: extraction writes the
// file under it into the client's directory and the level maps list it, so
// a name that could leave that directory ("/etc/x", "a/../../x"), an empty
// or "." component, a control character or '|' (the separator of raw
// reports) is never stored.  The file transactions refuse such a name with
// their own message (pathNameCheck); dbgPathAdd refuses it as well, before
// any write, through the fatal-error path, so a caller that forgot the check
// loses its transaction and stores nothing.
//
// Runs in the worker (file, track and level transactions), the start-up
// check and the archive program, inside the caller's transaction.  Every
// database error takes the fatal-error path.  One row per name: the schema
// holds a unique key on NAME besides the callers' read before the add.
#include <cstring>

#include "db.h"
#include "dbcore.h"

// The rule of a path name; see path.h.
int pathNameCheck(const char *name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '/') return 1;
    size_t length = strlen(name);
    if (length > PATH_NAME_SIZE - 1) return 1;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f || c == '|') return 1;
    }
    for (const char *part = name;;) {
        const char *slash = strchr(part, '/');
        size_t n = slash ? static_cast<size_t>(slash - part) : strlen(part);
        if (n == 0) return 1;
        if (part[0] == '.' && (n == 1 || (n == 2 && part[1] == '.'))) return 1;
        if (slash == nullptr) return 0;
        part = slash + 1;
    }
}

// Add: ID and NAME from the record; 0.  A name that breaks the rule of
// pathNameCheck is refused before any write (fatal-error path), so the
// cleaning of the add never changes a stored name.
int dbgPathAdd(PathRecord *pathRecord) {
    if (memchr(pathRecord->name, '\0', sizeof pathRecord->name) == nullptr || pathNameCheck(pathRecord->name)) {
        dbLayerError(DB_ERR_GENERAL, "invalid path name refused");
        return dbFatalError();
    }
    return dbAdd(tablePath, pathRecord);
}

// Get by name, bound unchanged: 0 read, 1 none (record untouched).
int dbgPathGetByName(PathRecord *pathRecord, const char *name) {
    static DbStatement s = {PATH_SELECT " WHERE NAME=?1"};
    return dbRead(s, tablePath, pathRecord, {name});
}

// Get by id: 0 read, 1 none (record untouched).
int dbgPathGetById(PathRecord *pathRecord, int id) {
    static DbStatement s = {PATH_SELECT " WHERE ID=?1"};
    return dbRead(s, tablePath, pathRecord, {id});
}

// Removes the row id (the archive program, for the last live file row of
// the path); 0.
int dbgPathDeleteById(int id) {
    static DbStatement s = {"DELETE FROM PATH WHERE ID=?1"};
    return dbChange(s, {id});
}

// The rows whose id is above id (the start-up check).
int dbgPathCountInvalidId(int id) {
    static DbStatement s = {"SELECT COUNT(*) FROM PATH WHERE ID>?1"};
    return dbCount(s, {id});
}
