// statement.cpp - fixed statements with bound values and the nine kinds of
// operation that every record unit is made of: Add, Update and Delete
// (dbChange), Exists, Count, Get, Get with lock, Cursor with modes (dbScan)
// and List.
//
// Runs in every process that serves.  A statement is prepared once per
// session and kept; its values are bound at every call.  May block on the
// write lock (see session.cpp).  A database error goes to dbFatalError and
// the operation returns that routine's result; the callers never see an
// engine code.
#include <cstring>
#include <unordered_map>

#include "dbcore.h"
#include "etc.h"

static struct {
    unsigned generation = 1;                 // bumped whenever the session's statements are dropped
    DbStatement *prepared = nullptr;         // the statements prepared on this session
    std::unordered_map<const DbTable *, DbStatement> inserts;  // dbAdd's statement per table
} statements;

// Prepares s on the session when it is not prepared yet; resets it and
// clears its values otherwise.  Returns NULL after recording an error.
sqlite3_stmt *dbPrepare(DbStatement &s) {
    sqlite3 *db = dbHandle();
    if (db == nullptr) {
        dbLayerError(DB_ERR_NO_SESSION, "not logged on");
        return nullptr;
    }
    if (s.prepared && s.session == statements.generation) {
        auto *st = static_cast<sqlite3_stmt *>(s.prepared);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return st;
    }
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v3(db, s.text, -1, SQLITE_PREPARE_PERSISTENT, &st, &tail) != SQLITE_OK) {
        dbEngineError();
        return nullptr;
    }
    while (tail && (*tail == ' ' || *tail == '\n' || *tail == '\t')) tail++;
    if (st == nullptr || (tail && *tail)) {
        sqlite3_finalize(st);
        dbLayerError(DB_ERR_GENERAL, "a fixed statement must be exactly one statement");
        return nullptr;
    }
    s.prepared = st;
    s.session = statements.generation;
    s.next = statements.prepared;
    statements.prepared = &s;
    return st;
}

// Finalizes every prepared statement of the session (at logout), or only
// forgets them (a session inherited through fork).
void dbForgetStatements(int finalize) {
    for (DbStatement *s = statements.prepared; s; s = s->next) {
        if (finalize && s->session == statements.generation) sqlite3_finalize(static_cast<sqlite3_stmt *>(s->prepared));
        s->prepared = nullptr;
    }
    statements.prepared = nullptr;
    statements.generation++;
}

// Binds the values to positions 1..n; returns 0 or a negative code.
int dbBindValues(sqlite3_stmt *st, DbValues values) {
    int i = 0;
    for (const DbValue &v : values) {
        int rc;
        i++;
        if (v.kind == DB_INT) rc = sqlite3_bind_int(st, i, v.number);
        else if (v.text == nullptr || v.text[0] == '\0') rc = sqlite3_bind_null(st, i);
        else rc = sqlite3_bind_text(st, i, v.text, -1, SQLITE_STATIC);
        if (rc != SQLITE_OK) return dbEngineError();
    }
    return 0;
}

// Copies text column i of st into a field of size bytes: at most size-1
// bytes and the terminator; NULL gives "".
static void copyText(sqlite3_stmt *st, int i, char *field, int size) {
    const unsigned char *text = sqlite3_column_text(st, i);
    int n = text ? sqlite3_column_bytes(st, i) : 0;
    if (n > size - 1) n = size - 1;
    if (n > 0) memcpy(field, text, static_cast<size_t>(n));
    field[n] = '\0';
}

void dbCopyRow(sqlite3_stmt *st, const DbTable &table, void *record) {
    char *base = static_cast<char *>(record);
    int n = sqlite3_column_count(st);
    if (n > table.count) n = table.count;
    for (int i = 0; i < n; i++) {
        const DbColumn &c = table.columns[i];
        if (c.kind == DB_INT) {
            int v = sqlite3_column_int(st, i);
            memcpy(base + c.offset, &v, sizeof v);
        } else {
            copyText(st, i, base + c.offset, c.size);
        }
    }
}

// Prepares s, opens the transaction it needs (lock forces the write lock)
// and binds the values.  A read's select list must match the table's
// columns.  Returns the statement, or NULL after recording the error.
static sqlite3_stmt *start(DbStatement &s, DbValues values, const DbTable *table, int lock) {
    sqlite3_stmt *st = dbPrepare(s);
    if (st == nullptr) return nullptr;
    if (table && sqlite3_column_count(st) != table->count) {
        dbLayerError(DB_ERR_GENERAL, "the select list does not match the record");
        return nullptr;
    }
    int kind = !sqlite3_stmt_readonly(st) ? DB_BEGIN_WRITE : lock ? DB_BEGIN_LOCK : DB_BEGIN_READ;
    if (dbBegin(kind) != 0) return nullptr;
    if (dbBindValues(st, values) != 0) return nullptr;
    return st;
}

// Records the engine's error after a failed step, resets st and takes the
// fatal-error path; returns its result.
static int failed(sqlite3_stmt *st) {
    dbEngineError();
    if (st) sqlite3_reset(st);
    return dbFatalError();
}

// Add: inserts every column of the record in column order.  Texts pass
// through pclean ('|' to '!', tab and newline to a blank) except the raw
// columns; empty texts are stored as NULL; a text field without its
// terminator (a value longer than the column) is refused.  Returns 0.
int dbAdd(const DbTable &table, const void *record) {
    if (table.insert == nullptr) {
        dbLayerError(DB_ERR_GENERAL, "a view cannot be written");
        return dbFatalError();
    }
    DbStatement &s = statements.inserts.try_emplace(&table, DbStatement{table.insert, nullptr, 0, nullptr}).first->second;
    const char *base = static_cast<const char *>(record);
    for (int i = 0; i < table.count; i++) {
        const DbColumn &c = table.columns[i];
        if (c.kind == DB_TEXT && memchr(base + c.offset, '\0', static_cast<size_t>(c.size)) == nullptr) {
            char text[128];
            snprintf(text, sizeof text, "value too large for column %s.%s", table.name, c.name);
            dbLayerError(DB_ERR_TOO_LONG, text);
            return dbFatalError();
        }
    }
    sqlite3_stmt *st = start(s, {}, nullptr, 1);
    if (st == nullptr) return dbFatalError();
    for (int i = 0; i < table.count; i++) {
        const DbColumn &c = table.columns[i];
        const char *field = base + c.offset;
        int rc;
        if (c.kind == DB_INT) {
            int v;
            memcpy(&v, field, sizeof v);
            rc = sqlite3_bind_int(st, i + 1, v);
        } else if (field[0] == '\0') {
            rc = sqlite3_bind_null(st, i + 1);
        } else if (!c.raw && weirdStatic(field)) {
            char *clean = fixUpStringStatic(field);
            rc = sqlite3_bind_text(st, i + 1, clean, -1, free);
        } else {
            rc = sqlite3_bind_text(st, i + 1, field, -1, SQLITE_STATIC);
        }
        if (rc != SQLITE_OK) return failed(st);
    }
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) {
        dbEngineError();
        return dbFatalError();
    }
    return 0;
}

// Update or Delete: executes the statement; 0 whether or not a row matched.
int dbChange(DbStatement &s, DbValues values) {
    sqlite3_stmt *st = start(s, values, nullptr, 0);
    if (st == nullptr) return dbFatalError();
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return failed(st);
    sqlite3_reset(st);
    return 0;
}

// Runs a SELECT COUNT(*) statement; *count receives the count.  Returns 0 or
// the fatal-error path's result.
static int countOf(DbStatement &s, DbValues values, long long *count) {
    sqlite3_stmt *st = start(s, values, nullptr, 0);
    if (st == nullptr) return dbFatalError();
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) return failed(st);
    *count = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    return 0;
}

// Exists: 1 when the count is not 0, else 0.
int dbExists(DbStatement &s, DbValues values) {
    long long count = 0;
    int rc = countOf(s, values, &count);
    if (rc != 0) return rc;
    return count != 0 ? 1 : 0;
}

// Count: the count.
int dbCount(DbStatement &s, DbValues values) {
    long long count = 0;
    int rc = countOf(s, values, &count);
    if (rc != 0) return rc;
    return static_cast<int>(count);
}

// A single-row read: exactly one row into the record (0), none (1, record
// untouched), or more than one (the fatal-error path).
static int readOne(DbStatement &s, const DbTable &table, void *record, DbValues values, int lock) {
    sqlite3_stmt *st = start(s, values, &table, lock);
    if (st == nullptr) return dbFatalError();
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) {
        sqlite3_reset(st);
        return 1;
    }
    if (rc != SQLITE_ROW) return failed(st);
    dbCopyRow(st, table, record);
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        sqlite3_reset(st);
        dbLayerError(DB_ERR_TOO_MANY, "exact fetch returns more than requested number of rows");
        return dbFatalError();
    }
    if (rc != SQLITE_DONE) return failed(st);
    sqlite3_reset(st);
    return 0;
}

// Get: 0 when the row was read into the record, 1 when there is none.
int dbRead(DbStatement &s, const DbTable &table, void *record, DbValues values) {
    return readOne(s, table, record, values, 0);
}

// Get with lock: as dbRead; the transaction holds the write lock, so the row
// stays locked until it ends and a second locking reader waits.
int dbReadLock(DbStatement &s, const DbTable &table, void *record, DbValues values) {
    return readOne(s, table, record, values, 1);
}

// Cursor with modes (0 open, 1 next row, 2 close).  The rows are taken at the
// open, so changes of the transaction during the scan do not move it.
// Returns 0 when the cursor opened (mode 0) or a row was delivered, 1 at the
// end of the rows and after a close.
int dbScan(DbCursor &c, int mode, const DbTable &table, void *record, DbValues values) {
    auto *store = static_cast<DbRowStore *>(c.rows);
    if (mode != 2 && !c.open) {
        sqlite3_stmt *st = start(c.statement, values, &table, 0);
        if (st == nullptr) return dbFatalError();
        if (store == nullptr) c.rows = store = new DbRowStore;
        store->rows.clear();
        store->next = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) dbStoreRow(st, store);
        if (rc != SQLITE_DONE) return failed(st);
        sqlite3_reset(st);
        c.open = 1;
        if (mode == 0) return 0;
    }
    if (mode == 1 && c.open && store->next < store->rows.size()) {
        dbUnstoreRow(store->rows[store->next++], table, record);
        return 0;
    }
    if (!c.open) return 1;
    c.open = 0;
    if (store) {
        store->rows.clear();
        store->rows.shrink_to_fit();
        store->next = 0;
    }
    return 1;
}

// List: one zero-filled 32400-byte block per row, appended to the list in
// fetch order.  Returns 0 when a row was appended, 1 when none.
int dbList(DbStatement &s, const DbTable &table, List *list, DbValues values) {
    sqlite3_stmt *st = start(s, values, &table, 0);
    if (st == nullptr) return dbFatalError();
    int rows = 0, rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        void *block = space(DB_ROW_SIZE);
        dbCopyRow(st, table, block);
        listAppend(list, block);
        rows++;
    }
    if (rc != SQLITE_DONE) return failed(st);
    sqlite3_reset(st);
    return rows ? 0 : 1;
}
