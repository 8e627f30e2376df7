// dbcore.h - what the files of the database core share and no caller sees:
// the session's engine handle, transaction begin, error recording, prepared
// statements, row copying and the dynamic binding's layout.
#pragma once

#include <sqlite3.h>

#include <ctime>

#include <string>
#include <vector>

#include "db.h"

// Error codes that the layer itself detects (the engine's codes are the
// negative extended result codes of SQLite).
constexpr int DB_ERR_GENERAL = -1;        // a statement the layer refuses
constexpr int DB_ERR_TOO_LONG = -1401;    // a value longer than its column
constexpr int DB_ERR_TOO_MANY = -1422;    // a single-row read matched several rows
constexpr int DB_ERR_NO_SESSION = -3114;  // no session is open
constexpr int DB_ERR_TIME_LIMIT = -1013;  // a report interrupted at its time limit
constexpr int DB_ERR_REPORT_SIZE = -4030; // a report that would build more than it may hold
constexpr int DB_PROGRESS_STEPS = 1000;   // engine steps between two looks at the clock
// What one report may build: the longest text or blob any value of its
// statement may grow to, and the heap the engine may take beyond what it
// held when the report began.  A where clause of nested replace() and ||
// stops at these with DB_ERR_REPORT_SIZE instead of growing the worker.
constexpr int DB_REPORT_LENGTH_MAX = 1 << 20;

// The open session, or NULL.
sqlite3 *dbHandle();

// Records an error of the engine (from the handle's last failed call) or of
// the layer in dbca; both return the (negative) code.
int dbEngineError();
int dbLayerError(int code, const char *text);

// Makes sure a transaction is open before a statement: a write statement
// (write = 1) needs the write lock.  Returns 0 or a negative code (recorded).
constexpr int DB_BEGIN_READ = 0;   // dbBegin for a statement that only reads
constexpr int DB_BEGIN_WRITE = 1;  // for a statement that changes data
constexpr int DB_BEGIN_LOCK = 2;   // for a locking read or a table lock
int dbBegin(int kind);

// The prepared form of s on the current session, preparing it on first use;
// NULL after recording the error.  The statement is reset and unbound.
sqlite3_stmt *dbPrepare(DbStatement &s);

// Binds values to the positions 1..n of st; "" and NULL bind as NULL.
// Returns 0 or a negative code.
int dbBindValues(sqlite3_stmt *st, DbValues values);

// Copies the current row of st into record by the table's columns (NULL gives
// "" or 0; a text is never written past its field).
void dbCopyRow(sqlite3_stmt *st, const DbTable &table, void *record);

// The dynamic binding: the place and form of each select-list item.
struct DbSlot {
    int kind;    // DB_INT or DB_TEXT
    int size;    // 4, or the text's bytes with the terminator
    int offset;  // from the start of the row
};
struct DbLayout {
    std::vector<DbSlot> slots;
    int size = 0;  // bytes of the whole row
};
// Lays out the select list of st (whose first row, when row is 1, is the
// current one: a column without a declared type takes the type of its first
// value).  Returns 0, or a negative code when the list has more than 50
// columns or does not fit in a row buffer.
int dbLayoutRow(sqlite3_stmt *st, int row, DbLayout *layout);
// Writes the current row of st into buf by layout; a NULL column reads as 0
// or "" (never as what an earlier row left there).
void dbFillRow(sqlite3_stmt *st, const DbLayout &layout, char *buf);

// Rows kept from the open of a cursor: each row's values in a compact form,
// handed out one by one.
struct DbRowStore {
    std::vector<std::string> rows;
    size_t next = 0;
};
// Appends the current row of st.
void dbStoreRow(sqlite3_stmt *st, DbRowStore *store);
// Writes row r of store into record by the table's columns, or by layout.
void dbUnstoreRow(const std::string &row, const DbTable &table, void *record);
void dbUnstoreLayout(const std::string &row, const DbLayout &layout, char *buf);

// Runs a dynamic statement text of one statement (a non-blank tail is
// refused): prepares it into *st.  Returns 0 or a negative code.
int dbPrepareDynamic(const char *text, sqlite3_stmt **st);

// The date text of t in local time, written into out (32 bytes); now() is
// dbDateText(time(NULL), ...).
char *dbDateText(time_t t, char *out);

// Opens a reading statement over the registry entry index with the where
// clause inside the session's transaction (query.cpp); checks that a row
// laid out by layout fits the registry's row of index.  Both return 0 or the
// recorded negative code.
int dbOpenQuery(int index, const char *where, sqlite3_stmt **st);
int dbCheckRowSize(int index, const DbLayout &layout);

// Forgets that ORACLE_PASS was read, so that the next login reads it again
// (for the tests of the login).
void dbForgetPassword();

// Finalizes (finalize 1) or only forgets (0, a session inherited through
// fork) the session's prepared statements.
void dbForgetStatements(int finalize);
