// db.h - the database layer of the server programs: the one header that
// transactions, record units, start-up checks and tools include.
//
// Every server process holds one session on its family's SQLite file,
// <family home>/db/<family>.db.  On it run
//   - fixed statements with bound values: the record units (dbg... functions,
//     one unit per table or view) built on the nine kinds of operation below;
//   - dynamic statements: reports over any registered table or view with a
//     where clause of the user's, the generic reads and updates of the table
//     registry, and statements handed over as text;
//   - commit, rollback, the id reservation and the fatal-error path.
//
// Conventions every caller relies on:
//   - Results are 0 for success, 1403 (DB_NOT_FOUND) where a read found no
//     (more) rows, and a negative number for a database error.  A database
//     error never comes back to the caller: it takes the fatal-error path
//     (dbFatalError: log, roll back, the program's restart routine), except in
//     dbReport, which answers message 108 and 1 so that the worker goes on.
//   - A transaction begins with the first statement after a commit or
//     rollback and lasts until the next dbCommit or dbRollback.  No record
//     operation commits.  In the default mode every transaction takes the
//     database's write lock at its first statement (BEGIN IMMEDIATE), so a
//     locking read waits for the lock instead of failing; a caller that only
//     reads says so with dbTransactionMode(DB_TX_READ) and then cannot write.
//   - Empty text is NULL: "" is stored as NULL, and NULL reads back as "" (or
//     0 in an integer field).  A text longer than its column is refused (the
//     schema's checks and the insert's own test), never cut.
//   - A single-row read delivers exactly one row: none is "not found", two
//     take the fatal-error path.
//   - A cursor (dbScan, dbGetInit) sees the rows as of its open: changes of
//     the transaction during the scan do not move it.
//   - One process, one thread, one session: nothing here is re-entrant.  A
//     session is opened after fork; a forked child that inherited one drops
//     it at its first call (the parent's connection is never touched there)
//     and must log in itself.
//
// Writing a record unit (one source file per table or view in
// src/lib/server/db/sqlite/gen, its declarations in a header of the same
// name listed in dbunits.h).  The record struct, the column list macros
// (<TABLE>_COLUMNS, <TABLE>_SELECT), the field sizes (<TABLE>_<COLUMN>_SIZE)
// and offsets (<TABLE>_<COLUMN>_OFFSET) and the descriptor table<Name> come
// from the column catalog (src/lib/server/db/common/columns.def).  Each
// function is one fixed statement; its bind positions ?1, ?2, ... are
// numbered in the order of the function's arguments, so the values are
// passed exactly as the function received them.  The user unit is the model:
//
//     // Add: INSERT of every column from the record, texts cleaned.
//     int dbgUserAdd(UserRecord *r) { return dbAdd(tableUsers, r); }
//
//     // Get: one row into the record; 0 read, 1 none (record untouched).
//     int dbgUserGetById(UserRecord *r, int id) {
//         static DbStatement s = {USERS_SELECT " WHERE ID=?1"};
//         return dbRead(s, tableUsers, r, {id});
//     }
//
//     // Update: set values first in the text, keys last; arguments in the
//     // function's own order (id, lastUpdate, login).
//     int dbgUserModifyLogin(int id, const char *lastUpdate, const char *login) {
//         static DbStatement s = {"UPDATE USERS SET LASTUPDATE=?2,LOGIN=?3 WHERE ID=?1"};
//         return dbChange(s, {id, lastUpdate, login});
//     }
//
//     // Exists and Count.
//     int dbgUserExists(const char *login) {
//         static DbStatement s = {"SELECT COUNT(*) FROM USERS WHERE LOGIN=?1"};
//         return dbExists(s, {login});
//     }
//
//     // Cursor with modes: the cursor and its open flag live in a DbCursor.
//     int dbgHostGetForUser(int mode, HostRecord *r, int userId) {
//         static DbCursor hostC1 = {{HOSTS_SELECT " WHERE USERID=?1"}};
//         return dbScan(hostC1, mode, tableHosts, r, {userId});
//     }
//
//     // List: one 32400-byte block per row appended to the caller's list.
//     int dbgUserGetList(List *list) {
//         static DbStatement s = {USERS_SELECT};
//         return dbList(s, tableUsers, list, {});
//     }
//
// A Get with lock is dbReadLock (the statement without "FOR UPDATE OF ID":
// the row stays locked until the caller's transaction ends); Delete is
// dbChange.  Fixed words stand in the statement text ('ready', NULL), never
// among the values.  Every call returns its kind's result or, after a
// database error in a program whose restart routine returns, the result of
// dbFatalError (1).
#pragma once

#include <cstdio>
#include <initializer_list>

#include "dbrecords.h"
#include "list.h"

constexpr int DB_NOT_FOUND = 1403;  // no (more) rows

// ---------------------------------------------------------------------------
// The communication area: the code and text of the last failed statement.

struct DbCa {
    int code;        // 0, 1403 or a negative error code
    char text[71];   // the engine's (or the layer's) text, at most 70 characters
};
extern DbCa dbca;

// ---------------------------------------------------------------------------
// What the program lends the layer.  A program sets these before its first
// statement; every pointer may stay NULL.

struct DbProgram {
    // The restart routine of the fatal-error path (tavod's serverRestart:
    // cleans up and exits; a tool's may return, and dbFatalError then returns
    // 1).  NULL ends the process with status 1 after the rollback.
    int (*serverRestart)();
    // The process's status-board fields for the fatal-error log line: the
    // slot's process-id field and its activity text.  NULL logs blank fields.
    void (*statusLine)(const char **pidField, const char **activity);
    // Called by querySetup with the new report file: names it as the file of
    // the session's next download and marks it for deletion once sent.
    void (*reportFile)(const char *path);
};
extern DbProgram dbProgram;

// ---------------------------------------------------------------------------
// Session, transactions, locks, serial numbers, dates.

int dbInit();                          // log in as the family: 0, or 1 (message logged)
int dbInitAt(const char *home, const char *family);  // the same on <home>/db/<family>.db
int dbExit();                          // roll back and end the session; 0
int dbFileReplaced();                  // 1 when the session's file no longer bears its name, else 0
int dbBreak();                         // interrupt the running call (signal handlers); 0
[[nodiscard("a failed commit must be judged")]] int dbCommit();  // 0, or dbFatalError's 1
[[nodiscard("a failed rollback must be judged")]] int dbRollback();  // 0, or dbFatalError's 1
[[nodiscard("a failed rollback must be judged")]] int dbRollbackForDBFatalError();
// Rolls back on the way out of a call that failed with rc: the failure stays
// the call's result whether or not the rollback worked (a failed one has
// taken the fatal-error path, which logs it).  Returns rc, or 1 for an rc
// of 0 when the rollback failed.
[[nodiscard]] inline int dbRollbackFailed(int rc) { return dbRollback() != 0 && rc == 0 ? 1 : rc; }  // 0 rolled back, non-zero when the rollback failed
int dbErrorMessage(char *msgBuff);     // appends message 108 with dbca; always 1
int dbFatalError();                    // the fatal-error path; 1 when the restart routine returns
int dbLock(int index);                 // exclusive lock of a registered table until the transaction ends; 0
int getNextId(const char *name, int count);  // first of count reserved ids, or -1
char *now();                           // "yy/mm/dd hh:mm:ss" with years since 1900 (static buffer)

constexpr int DB_TX_WRITE = 0;  // transactions take the write lock at their first statement
constexpr int DB_TX_READ = 1;   // transactions only read; a write is refused
// Chooses the kind of the transactions that begin from now on (the default is
// DB_TX_WRITE); returns the previous mode.  The request frame sets it per call.
int dbTransactionMode(int mode);
// synchronous=FULL (1, the default of every session) or NORMAL (0), for the
// benchmarks; returns 0.
int dbSetSynchronous(int full);
// How many times this process has taken the write lock: a changing call
// that takes it more than once lets other writers in between its parts.
long dbWriteLockCount();
// The transaction this process has open: 0 none, 1 a read transaction, 2
// one that holds the write lock.
int dbTransactionKind();
// Commits the open write transaction so that what it read is final (see
// session.cpp): with a change of the file's user version, synced.  Returns
// 0, or the negative code (logged by the caller; rolled back, no fatal-error
// path) when there is no write transaction or the commit fails.
[[nodiscard("a failed commit must be judged")]] int dbCommitFinal();

// ---------------------------------------------------------------------------
// Fixed statements: the nine kinds of operation of the record units.

// A bound value: an integer or a text (NULL or "" bind as NULL).
struct DbValue {
    int kind;          // DB_INT or DB_TEXT
    int number;
    const char *text;
    DbValue(int n) : kind(DB_INT), number(n), text(nullptr) {}
    DbValue(const char *t) : kind(DB_TEXT), number(0), text(t) {}
};
using DbValues = std::initializer_list<DbValue>;

// A fixed statement of a record unit: its text, and its prepared form on the
// current session (kept by the layer; a unit only sets the text).
struct DbStatement {
    const char *text;
    void *prepared = nullptr;
    unsigned session = 0;
    DbStatement *next = nullptr;
};

// A cursor with modes: its statement, its open flag and the rows it holds.
struct DbCursor {
    DbStatement statement;
    int open = 0;          // 1 from the open (mode 0, or mode 1 on a closed cursor) to the close
    void *rows = nullptr;  // the rows as of the open, owned by the layer
};

int dbAdd(const DbTable &table, const void *record);           // Add: 0
int dbChange(DbStatement &s, DbValues values);                 // Update, Delete: 0
int dbExists(DbStatement &s, DbValues values);                 // Exists: 1 when COUNT(*) > 0, else 0
int dbCount(DbStatement &s, DbValues values);                  // Count: the count
int dbRead(DbStatement &s, const DbTable &table, void *record, DbValues values);      // Get: 0 / 1
int dbReadLock(DbStatement &s, const DbTable &table, void *record, DbValues values);  // Get with lock: 0 / 1
int dbScan(DbCursor &c, int mode, const DbTable &table, void *record, DbValues values);  // Cursor: 0 / 1
int dbList(DbStatement &s, const DbTable &table, List *list, DbValues values);        // List: 0 / 1

// ---------------------------------------------------------------------------
// Dynamic queries and reports.

// The slots through which report callbacks read the columns of the row:
// slot k is the address of column k (from 1) in the row buffer, every other
// slot an empty text.  formatInt lists the integer columns.
constexpr int FORMAT_SLOTS = 51;
extern char *formatOffset[FORMAT_SLOTS];
struct FormatIntPair {
    int column;    // column number, from 1
    int *address;  // the integer in the row buffer
};
struct FormatInt {
    int count;
    FormatIntPair pair[FORMAT_SLOTS - 1];
};
extern FormatInt formatInt;

// A report's row callback: 0 for the next row, anything else ends the report.
using DbRowCallback = int (*)(void *row);

int dbReport(int index, const char *where, DbRowCallback callback, char *msgBuff, const char *columns);
// The memory one report may take, in megabytes, beyond what the worker's
// engine held when it began: TAVO_REPORT_MEMORY in tavod's environment
// (1 to DB_REPORT_MEMORY_MB_MAX, checked at start), else the default.  A
// report past it (a sort or a grouping of many rows holds them in memory)
// fails with message 108 and a text that names the setting and its value.
constexpr int DB_REPORT_MEMORY_MB_DEFAULT = 64;
constexpr int DB_REPORT_MEMORY_MB_MAX = 65536;

// The engine time that one report may take before it is interrupted and
// fails with message 108 (the time that its row callbacks take is not
// counted); dbSetReportTimeLimit sets it in milliseconds and returns the
// limit before.
constexpr long DB_REPORT_TIME_LIMIT_MS = 60000;
long dbSetReportTimeLimit(long ms);
int dbCloseReportCursor();
int dbExecute(const char *statement);
int dbGetInit(int index, const char *where, void *record);
int dbGetNext();
int dbGetEnd();
int dbCloseQueryCursor();
int querySetup(FILE **out);
int queryComplete(FILE *stream, char *msgBuff);
int queryAbort(FILE *stream);

// ---------------------------------------------------------------------------
// The table registry, SQL quoting and generic record access.

struct TableRegistryEntry {
    const char *key;   // lower-case lookup key; NULL ends the registry
    const char *name;  // table or view name in SQL
    int size;          // bytes of one row in memory
};
constexpr int TABLE_COUNT = 70;  // indexes 0 to 69; entry 0 is never used
extern const TableRegistryEntry tables[TABLE_COUNT + 1];

// The registry indexes, part of the interface.
enum TableIndex : int {
    TBL_ACCESSTABLE = 1, TBL_ACCESSDOWNVIEW, TBL_ACCESSFASTVIEW, TBL_ACCESSUPVIEW, TBL_ACCESSVIEW,
    TBL_APPROVALS, TBL_APPROVALVIEW, TBL_APPROVERS, TBL_APPROVERVIEW, TBL_AUTHORITY,
    TBL_INCLUSIONS, TBL_INCLUSIONVIEW, TBL_LEVELS, TBL_LEVELVIEW, TBL_CHANGEEXTRACTVIEW,
    TBL_CHANGES, TBL_CHANGEVIEW, TBL_COMPMEMBERS, TBL_COMPMEMBERVIEW, TBL_COMPONENTS,
    TBL_COMPVIEW, TBL_CONFIG, TBL_LINKAGES, TBL_DEFECTDOWNVIEW, TBL_DEFECTS,
    TBL_DEFECTVIEW, TBL_FEATUREDOWNVIEW, TBL_FEATUREVIEW, TBL_ENVIRONMENTS, TBL_ENVVIEW,
    TBL_FILES, TBL_FILESOUT, TBL_FILESOUTVIEW, TBL_FILEVIEW, TBL_FIX,
    TBL_FIXVIEW, TBL_FIXDOWNVIEW, TBL_HISTORY, TBL_HISTORYVIEW, TBL_HOSTS,
    TBL_HOSTVIEW, TBL_INTEREST, TBL_MAPEXTRACTVIEW, TBL_MAPS, TBL_NOTES,
    TBL_NOTEVIEW, TBL_NOTIFICATION, TBL_NOTIFYDOWNVIEW, TBL_NOTIFYFASTVIEW, TBL_NOTIFYUPVIEW,
    TBL_NOTIFYVIEW, TBL_PATH, TBL_RELEASES, TBL_RELEASEVIEW, TBL_SEQUENCE,
    TBL_SIZES, TBL_SIZEVIEW, TBL_TESTS, TBL_TESTVIEW, TBL_TRACKS,
    TBL_TRACKVIEW, TBL_USERS, TBL_VERIFY, TBL_VERIFYVIEW, TBL_VERSIONS,
    TBL_BCHANGEVIEW, TBL_BCOMPVIEW, TBL_CFGRELPROC, TBL_CFGCOMPROC,
};

const char *getTableName(int index);
int getTableSize(int index);
int getTableIndex(const char *name, int *index);
char *fixUpString(const char *text);
char *fixUpStringStatic(const char *text);
int weirdStatic(const char *text);
const char *pclean(const char *text);
int dbGet(int index, const char *where, void *record);
int dbGetUnique(int index, const char *where, void *record);
int dbGetList(int index, const char *where, List *list);
// The same with blocks of blockSize bytes (at most the row size): the first
// columns of each row only.
int dbGetListOf(int index, const char *where, size_t blockSize, List *list);
int dbModify(int index, const char *set, const char *where);

// The CREATE VIEW statement of a configurable view with the object's
// configurable columns (a comma-separated list, or "" for none) behind its
// own, for the tool that adds or removes those columns.  Returns 0, or 1 when
// the view is not configurable or the text does not fit in size bytes.
int dbViewStatement(const DbTable &view, const char *configColumns, char *out, size_t size);
// The declared type of a configurable-field column ("VARCHAR2(171)").
extern const char *const dbConfigColumnType;
// 1 when the base table has a column of that name (any case) in the
// session's database, 0 when it has none (the hidden row id is no column);
// a negative code (recorded in dbca, no fatal-error path) when it cannot be
// asked, for example without a session.
int dbTableHasColumn(const char *table, const char *column);
// 1 while this process has a session of its own open, else 0.
int dbLoggedIn();
// The committed answer about the row that a kept archive change names: with
// fileId > 0 whether the check-out row of the file holds new SID sid, else
// whether version row versionId is one of source sourceId.  An open read
// transaction is ended first; the row is read in a write transaction whose
// commit (dbCommitFinal) makes the answer final.  Returns 1 or 0; -1 when
// this process cannot ask (no session of its own, or a transaction of its
// own holds the write lock); -2 when the answer cannot be made final (the
// reason for dbErrorMessage).  The settling of kept changes (keptrow.cpp).
int dbKeptRowCommitted(int fileId, const char *sid, int versionId, long sourceId);

#include "dbunits.h"
