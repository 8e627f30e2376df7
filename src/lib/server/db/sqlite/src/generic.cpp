// generic.cpp - record access by registry number with a where or set clause
// that the caller built (user text passed through fixUpString and quoted,
// numbers in decimal): the first row, a uniqueness test, every row into a
// list, and an update.  Also the statement that rebuilds a configurable view
// with the object's configurable columns, and the question whether a table
// really has a column (for the configurable fields read at start-up).
//
// Runs in the worker and the tools on the session's transaction.  The reads
// use the query machinery (read-only texts of one statement); a database
// error takes the fatal-error path and does not return in tavod.
#include <algorithm>
#include <cstring>
#include <string>

#include "dbcore.h"
#include "etc.h"

const char *const dbConfigColumnType = "VARCHAR2(171)";

// Opens the reading statement for index and where and lays its first row
// out; *rc receives the first step's code.  Returns 0 or the recorded
// negative code (the statement is then closed).
static int openFirst(int index, const char *where, sqlite3_stmt **st, DbLayout *layout, int *rc) {
    if (dbOpenQuery(index, where, st) != 0) return dbca.code;
    *rc = sqlite3_step(*st);
    if (*rc != SQLITE_ROW && *rc != SQLITE_DONE) {
        int code = dbEngineError();
        sqlite3_finalize(*st);
        return code;
    }
    int code = dbLayoutRow(*st, *rc == SQLITE_ROW, layout);
    if (code == 0) code = dbCheckRowSize(index, *layout);
    if (code != 0) sqlite3_finalize(*st);
    return code;
}

// The first row of index matching where into record: 0, or 1403 with the
// record untouched.
int dbGet(int index, const char *where, void *record) {
    sqlite3_stmt *st;
    DbLayout layout;
    int rc;
    if (openFirst(index, where, &st, &layout, &rc) != 0) return dbFatalError();
    if (rc == SQLITE_ROW) dbFillRow(st, layout, static_cast<char *>(record));
    sqlite3_finalize(st);
    return rc == SQLITE_ROW ? 0 : DB_NOT_FOUND;
}

// How many rows of index match where: 0 none, 1 exactly one (in record), 2
// more than one (the second row in record).
int dbGetUnique(int index, const char *where, void *record) {
    sqlite3_stmt *st;
    DbLayout layout;
    int rc;
    if (openFirst(index, where, &st, &layout, &rc) != 0) return dbFatalError();
    if (rc == SQLITE_DONE) {
        sqlite3_finalize(st);
        return 0;
    }
    dbFillRow(st, layout, static_cast<char *>(record));
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) dbFillRow(st, layout, static_cast<char *>(record));
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        dbEngineError();
        sqlite3_finalize(st);
        return dbFatalError();
    }
    sqlite3_finalize(st);
    return rc == SQLITE_ROW ? 2 : 1;
}

// Every row of index matching where, each in a zero-filled block of the
// entry's row size appended to list (the caller frees them with the list).
// Returns 0.
int dbGetList(int index, const char *where, List *list) {
    return dbGetListOf(index, where, static_cast<size_t>(getTableSize(index)), list);
}

// Every row of index matching where, each in a zero-filled block of
// blockSize bytes (at most the entry's row size: the first columns, such as
// a record without its configurable values) appended to list; the caller
// frees them with the list.  A long list of such rows costs the worker a
// quarter of the memory that whole rows would, and so its fork less.
// Returns 0.
int dbGetListOf(int index, const char *where, size_t blockSize, List *list) {
    sqlite3_stmt *st;
    DbLayout layout;
    int rc;
    if (openFirst(index, where, &st, &layout, &rc) != 0) return dbFatalError();
    static char row[DB_ROW_SIZE];
    const size_t size = std::min(blockSize, static_cast<size_t>(getTableSize(index)));
    // A block is copied from the row buffer, whose selected columns may end
    // before the block does: all of it is cleared so that no byte of an
    // earlier read shows through.
    size_t clear = std::min(sizeof row, std::max(size, static_cast<size_t>(layout.size)));
    while (rc == SQLITE_ROW) {
        memset(row, 0, clear);
        dbFillRow(st, layout, row);
        void *block = space(size);
        memcpy(block, row, size);
        listAppend(list, block);
        rc = sqlite3_step(st);
    }
    if (rc != SQLITE_DONE) {
        dbEngineError();
        sqlite3_finalize(st);
        return dbFatalError();
    }
    sqlite3_finalize(st);
    return 0;
}

// "update <name of index> set <set> where <where>" as one dynamic statement.
// Returns 0; an error (also a statement of 4096 characters or more) takes
// the fatal-error path.
int dbModify(int index, const char *set, const char *where) {
    const char *name = getTableName(index);
    char text[DB_STATEMENT_SIZE];
    int n = snprintf(text, sizeof text, "update %s set %s where %s", name ? name : "", set ? set : "", where ? where : "");
    if (name == nullptr || name[0] == '\0' || n < 0 || n >= DB_STATEMENT_SIZE) {
        dbLayerError(DB_ERR_GENERAL, name && name[0] ? "the update is longer than 4095 characters" : "no such table");
        return dbFatalError();
    }
    return dbExecute(text);
}

int dbViewStatement(const DbTable &view, const char *configColumns, char *out, size_t size) {
    if (!view.isView || view.configAlias == nullptr) return 1;
    std::string text = std::string("CREATE VIEW ") + view.name + " AS SELECT " + (view.distinct ? "DISTINCT " : "") +
                       view.viewSelect;
    std::string column;
    for (const char *p = configColumns ? configColumns : "";; p++) {
        if (*p == ',' || *p == '\0') {
            size_t a = column.find_first_not_of(" \t"), b = column.find_last_not_of(" \t");
            if (a != std::string::npos) {
                std::string name = column.substr(a, b - a + 1);
                text += std::string(", ") + view.configAlias + "." + name + " AS " + name;
            }
            column.clear();
            if (*p == '\0') break;
        } else {
            column += *p;
        }
    }
    text += std::string(" FROM ") + view.viewFrom;
    if (text.size() + 1 > size) return 1;
    memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

// Asks the database's own description of the table, so that columns added
// by the field tool count and the hidden row id (rowid, oid, _rowid_) does
// not.  Runs on the session's connection outside the layer's transaction
// bookkeeping (a read of the schema only).
int dbTableHasColumn(const char *table, const char *column) {
    sqlite3 *db = dbHandle();
    if (db == nullptr) return dbLayerError(DB_ERR_NO_SESSION, "not logged on");
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name=?2 COLLATE NOCASE", -1, &st,
                           nullptr) != SQLITE_OK)
        return dbEngineError();
    sqlite3_bind_text(st, 1, table ? table : "", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, column ? column : "", -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    int found = rc == SQLITE_ROW && sqlite3_column_int(st, 0) > 0;
    int code = rc == SQLITE_ROW ? 0 : dbEngineError();
    sqlite3_finalize(st);
    return code != 0 ? code : found;
}

// Whether the process holds a session of its own.
int dbLoggedIn() { return dbHandle() != nullptr; }
