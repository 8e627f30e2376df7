// query.cpp - dynamic statements: reports over a registered table or view
// with a where clause built by a user or a transaction, the query cursor of
// the generic reads, statements executed from their text, and the temporary
// report file.
//
// Runs in the worker (reports, generic reads) and in the tools.  May block
// on the write lock only in dbExecute.  Report and query texts run under an
// authorizer that allows reading only: a clause that would write, change the
// schema, attach a file or run a PRAGMA is refused at its preparation, and a
// text of more than one statement is refused.  A report's errors come back
// as message 108 and result 1; every other error takes the fatal-error path.
// The two cursors are process-wide; the signal handlers close them with
// dbCloseReportCursor and dbCloseQueryCursor.
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbcore.h"
#include "etc.h"
#include "msg.h"

char *formatOffset[FORMAT_SLOTS];
FormatInt formatInt;

static char emptyText[1] = "";

static struct {
    sqlite3_stmt *report;      // the report cursor while a report runs
    char row[DB_ROW_SIZE];     // the report's row buffer
    int queryOpen;             // the query cursor is open
    DbRowStore queryRows;      // its rows, taken at the open
    DbLayout queryLayout;      // their binding
    char *queryRecord;         // the caller's record that receives them
    char reportPath[PATH_MAX]; // the last report file of querySetup
    long limitMs = DB_REPORT_TIME_LIMIT_MS;  // the engine time a report may take
    long spentNs;              // the engine time of the running report so far
    long stepStartNs;          // when its running step began
    bool stepping;             // the report cursor's step is running
} query;

// The functions that report and query texts may call: pure functions of
// their arguments that cannot load code, read files or build huge values.
static constexpr const char *allowedFunctions[] = {
    "abs",       "avg",          "char",     "coalesce",  "concat",    "concat_ws", "count",   "date",
    "datetime",  "glob",         "group_concat", "hex",   "ifnull",    "iif",       "instr",   "julianday",
    "length",    "like",         "likelihood", "likely",  "lower",     "ltrim",     "max",     "min",
    "nullif",    "octet_length", "quote",    "replace",   "round",     "rtrim",     "sign",    "strftime",
    "string_agg", "substr",      "substring", "sum",      "time",      "total",     "trim",    "typeof",
    "unicode",   "unixepoch",    "unlikely", "upper",
};

// True when name is one of allowedFunctions (any case, as SQL names are).
static bool allowedFunction(const char *name) {
    if (name == nullptr) return false;
    return std::any_of(std::begin(allowedFunctions), std::end(allowedFunctions),
                       [name](const char *f) { return strcasecmp(f, name) == 0; });
}

// The authorizer of report and query texts: reading only, no pragma table,
// only the allowed functions.
static int readOnly(void *, int action, const char *arg1, const char *arg2, const char *, const char *) {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        return arg1 && strncasecmp(arg1, "pragma_", 7) == 0 ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_FUNCTION:
        return allowedFunction(arg2) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

// The monotonic clock in nanoseconds.
static long nowNs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000L + t.tv_nsec;
}

// The progress handler of a running report: non-zero (interrupt) once the
// report's engine time passes its limit.  The statements that a row
// callback runs between two steps are not timed.
static int overTime(void *) {
    if (!query.stepping) return 0;
    return query.spentNs + (nowNs() - query.stepStartNs) > query.limitMs * 1000000L ? 1 : 0;
}

// One step of the report cursor, its time counted against the limit.
static int timedStep(sqlite3_stmt *st) {
    query.stepStartNs = nowNs();
    query.stepping = true;
    int rc = sqlite3_step(st);
    query.stepping = false;
    query.spentNs += nowNs() - query.stepStartNs;
    return rc;
}

// Sets the engine time that one report may take, in milliseconds (at least
// 1); returns the limit before.
long dbSetReportTimeLimit(long ms) {
    long before = query.limitMs;
    query.limitMs = ms > 0 ? ms : 1;
    return before;
}

// Prepares text under the read-only authorizer; returns 0 or the recorded
// negative code.
static int prepareReading(const char *text, sqlite3_stmt **st) {
    sqlite3 *db = dbHandle();
    if (db == nullptr) return dbLayerError(DB_ERR_NO_SESSION, "not logged on");
    sqlite3_set_authorizer(db, readOnly, nullptr);
    int rc = dbPrepareDynamic(text, st);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (rc == 0 && !sqlite3_stmt_readonly(*st)) {
        sqlite3_finalize(*st);
        *st = nullptr;
        return dbLayerError(DB_ERR_GENERAL, "a query may only read");
    }
    return rc;
}

// Builds the statement of the query cursor or a report into out (4096
// bytes): the fixed join for NotifyFastView, else "select <columns> from
// <name> where <where>".  Returns 0, or the recorded negative code when the
// index is unknown or the text does not fit.
static int buildSelect(int index, const char *columns, const char *where, int fixedJoin, char *out) {
    const char *name = getTableName(index);
    if (name == nullptr || name[0] == '\0') return dbLayerError(DB_ERR_GENERAL, "no such table in the registry");
    int n;
    if (fixedJoin && strcmp(name, "NotifyFastView") == 0)
        n = snprintf(out, DB_STATEMENT_SIZE,
                     "select u.id, u.address, m.childId, i.action                 from Interest i, Notification n, "
                     "Users u, CompMembers m                 where n.interestName=i.name and                 "
                     "n.compId=m.parentId and n.userId=u.id and %s",
                     where ? where : "");
    else
        n = snprintf(out, DB_STATEMENT_SIZE, "select %s from %s where %s", columns ? columns : "*", name,
                     where ? where : "");
    if (n < 0 || n >= DB_STATEMENT_SIZE) return dbLayerError(DB_ERR_GENERAL, "the statement is longer than 4095 characters");
    return 0;
}

// Points every formatOffset slot at an empty text and empties formatInt.
static void resetSlots() {
    for (char *&slot : formatOffset) slot = emptyText;
    formatInt.count = 0;
}

// Every slot points at an empty text before the first binding.
[[maybe_unused]] static const bool slotsReady = (resetSlots(), true);

// Points the slots at the columns of the report's row buffer by layout.
static void publishSlots(const DbLayout &layout) {
    resetSlots();
    for (size_t i = 0; i < layout.slots.size(); i++) {
        char *address = query.row + layout.slots[i].offset;
        formatOffset[i + 1] = address;
        if (layout.slots[i].kind == DB_INT) {
            formatInt.pair[formatInt.count].column = static_cast<int>(i + 1);
            formatInt.pair[formatInt.count].address = reinterpret_cast<int *>(address);
            formatInt.count++;
        }
    }
}

// Ends a failed report: closes its cursor, appends message 108 with the
// recorded error to msgBuff; returns 1.
static int reportFailed(sqlite3_stmt *st, char *msgBuff) {
    if (st) sqlite3_finalize(st);
    if (query.report == st) query.report = nullptr;
    return dbErrorMessage(msgBuff);
}

// The bounds of one report on the session's connection, set by
// reportBoundsSet and taken back by reportBoundsClear on every path out of
// dbReport: the engine's length limit and its hard heap limit (a process
// setting; a worker serves one session).  The heap limit bounds the disk
// too: every connection keeps its temporary storage in memory (dbInitAt),
// so what a statement would spill counts against the heap and ends in the
// report's bound message.
static struct {
    int length;           // the length limit before the report
    sqlite3_int64 heap;   // the hard heap limit before the report (0: none)
    int memoryMb;         // the report's own bound, in megabytes
    bool set;
} bounds;

// The megabytes a report may take: TAVO_REPORT_MEMORY when it holds a
// number the start accepts, else DB_REPORT_MEMORY_MB_DEFAULT.
static int reportMemoryMb() {
    const char *value = getenv("TAVO_REPORT_MEMORY");
    if (value == nullptr) return DB_REPORT_MEMORY_MB_DEFAULT;
    while (*value == ' ') value++;
    char *end;
    errno = 0;
    long mb = strtol(value, &end, 10);
    while (*end == ' ') end++;
    bool digits = *value >= '0' && *value <= '9';
    if (!digits || errno != 0 || *end != '\0' || mb < 1 || mb > DB_REPORT_MEMORY_MB_MAX)
        return DB_REPORT_MEMORY_MB_DEFAULT;
    return static_cast<int>(mb);
}

// Bounds what the report about to run may build; see DB_REPORT_LENGTH_MAX
// and DB_REPORT_MEMORY_MB_DEFAULT.
static void reportBoundsSet() {
    sqlite3 *db = dbHandle();
    if (db == nullptr || bounds.set) return;
    bounds.length = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, DB_REPORT_LENGTH_MAX);
    bounds.memoryMb = reportMemoryMb();
    bounds.heap = sqlite3_hard_heap_limit64(sqlite3_memory_used() + (static_cast<sqlite3_int64>(bounds.memoryMb) << 20));
    bounds.set = true;
}

// Gives the session its limits back.
static void reportBoundsClear() {
    if (!bounds.set) return;
    sqlite3 *db = dbHandle();
    if (db) sqlite3_limit(db, SQLITE_LIMIT_LENGTH, bounds.length);
    sqlite3_hard_heap_limit64(bounds.heap);
    bounds.set = false;
}

// The report's failure for the engine's code rc of a step.
static void reportStepError(int rc) {
    if (rc == SQLITE_INTERRUPT)
        dbLayerError(DB_ERR_TIME_LIMIT, "the report ran past its time limit");
    else if (rc == SQLITE_TOOBIG)
        dbLayerError(DB_ERR_REPORT_SIZE, "the report would build more than a report may hold");
    else if (rc == SQLITE_NOMEM)
        dbLayerError(DB_ERR_REPORT_SIZE, ("the report needs more than its TAVO_REPORT_MEMORY of " +
                                          std::to_string(bounds.memoryMb) + " MB").c_str());
    else
        dbEngineError();
}

static int dbReportBounded(int index, const char *where, DbRowCallback callback, char *msgBuff,
                           const char *columns);

// Runs "select <columns, or *> from <name of index> where <where>" and calls
// callback with the row buffer for each row until it returns non-zero.
// Returns 0, or 1 after appending message 108 (a bad clause, a clause that
// would write, a database error): the report is the one operation whose
// errors come back to the caller.
int dbReport(int index, const char *where, DbRowCallback callback, char *msgBuff, const char *columns) {
    reportBoundsSet();
    int rc = dbReportBounded(index, where, callback, msgBuff, columns);
    reportBoundsClear();
    return rc;
}

// dbReport under the bounds of one report.
static int dbReportBounded(int index, const char *where, DbRowCallback callback, char *msgBuff,
                           const char *columns) {
    if (query.report) {
        error(msgGet(110, "sdp not released", "report"));
        query.report = nullptr;
    }
    char text[DB_STATEMENT_SIZE];
    sqlite3_stmt *st = nullptr;
    if (buildSelect(index, columns, where, 0, text) != 0 || prepareReading(text, &st) != 0)
        return reportFailed(nullptr, msgBuff);
    if (dbBegin(DB_BEGIN_READ) != 0) return reportFailed(st, msgBuff);
    query.report = st;
    resetSlots();
    DbLayout layout;
    query.spentNs = 0;
    sqlite3_progress_handler(dbHandle(), DB_PROGRESS_STEPS, overTime, nullptr);
    int rc = timedStep(st);
    size_t clear = 0;  // the bytes that a row's reader may look at
    if (rc == SQLITE_ROW) {
        if (dbLayoutRow(st, 1, &layout) != 0) {
            sqlite3_progress_handler(dbHandle(), 0, nullptr, nullptr);
            return reportFailed(st, msgBuff);
        }
        publishSlots(layout);
        clear = static_cast<size_t>(std::max(layout.size, getTableSize(index)));
        clear = std::min(clear, sizeof query.row);
        memset(query.row, 0, sizeof query.row);
    }
    while (rc == SQLITE_ROW) {
        // Nothing of an earlier row or report shows through: the whole
        // record is cleared (the rest of the buffer stays clear, as no fill
        // reaches it).
        memset(query.row, 0, clear);
        dbFillRow(st, layout, query.row);
        if (callback(query.row) != 0) break;
        rc = timedStep(st);
    }
    sqlite3_progress_handler(dbHandle(), 0, nullptr, nullptr);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        reportStepError(rc);
        return reportFailed(st, msgBuff);
    }
    sqlite3_finalize(st);
    if (query.report == st) query.report = nullptr;
    return 0;
}

// Closes the report cursor if one is open, whatever its state.  Returns 0.
int dbCloseReportCursor() {
    if (query.report) sqlite3_finalize(query.report);
    query.report = nullptr;
    return 0;
}

// Opens a reading statement over the registry entry index with the where
// clause (the fixed join for NotifyFastView) inside the session's
// transaction.  Returns 0 or the recorded negative code.
int dbOpenQuery(int index, const char *where, sqlite3_stmt **st) {
    char text[DB_STATEMENT_SIZE];
    *st = nullptr;
    int rc = buildSelect(index, nullptr, where, 1, text);
    if (rc == 0) rc = prepareReading(text, st);
    if (rc == 0) rc = dbBegin(DB_BEGIN_READ);
    if (rc != 0 && *st) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
    return rc;
}

// Checks that a row laid out by layout fits the registry row of index;
// returns 0 or the recorded negative code.
int dbCheckRowSize(int index, const DbLayout &layout) {
    if (layout.size <= getTableSize(index)) return 0;
    return dbLayerError(DB_ERR_GENERAL, "the selected row is larger than the registry's record");
}

// Opens the query cursor over index with the where clause and binds its rows
// to record (the entry's row size).  The rows are taken at the open.
// Returns 0; a database error takes the fatal-error path.
int dbGetInit(int index, const char *where, void *record) {
    if (query.queryOpen) {
        error(msgGet(110, "sdp not released", "query"));
        dbCloseQueryCursor();
    }
    sqlite3_stmt *st = nullptr;
    if (dbOpenQuery(index, where, &st) != 0) return dbFatalError();
    query.queryRows.rows.clear();
    query.queryRows.next = 0;
    int rc = sqlite3_step(st);
    if (dbLayoutRow(st, rc == SQLITE_ROW, &query.queryLayout) != 0 || dbCheckRowSize(index, query.queryLayout) != 0) {
        sqlite3_finalize(st);
        return dbFatalError();
    }
    while (rc == SQLITE_ROW) {
        dbStoreRow(st, &query.queryRows);
        rc = sqlite3_step(st);
    }
    if (rc != SQLITE_DONE) {
        dbEngineError();
        sqlite3_finalize(st);
        query.queryRows.rows.clear();
        return dbFatalError();
    }
    sqlite3_finalize(st);
    query.queryRecord = static_cast<char *>(record);
    query.queryOpen = 1;
    return 0;
}

// Fetches the next row of the query cursor into its record: 0, or 1403 when
// there are no more.  A NULL column reads as 0 or "".
int dbGetNext() {
    if (!query.queryOpen || query.queryRows.next >= query.queryRows.rows.size()) {
        dbca.code = DB_NOT_FOUND;
        return DB_NOT_FOUND;
    }
    dbUnstoreLayout(query.queryRows.rows[query.queryRows.next++], query.queryLayout, query.queryRecord);
    return 0;
}

// Closes the query cursor.  Returns 0.
int dbGetEnd() { return dbCloseQueryCursor(); }

// Closes the query cursor if it is open.  Returns 0.
int dbCloseQueryCursor() {
    query.queryOpen = 0;
    query.queryRows.rows.clear();
    query.queryRows.rows.shrink_to_fit();
    query.queryRows.next = 0;
    query.queryRecord = nullptr;
    return 0;
}

// True when text is "lock table NAME in exclusive mode" (any case, any
// blanks).
static bool isTableLock(const char *text) {
    static const char *const words[] = {"lock", "table", nullptr, "in", "exclusive", "mode"};
    const char *p = text;
    for (const char *word : words) {
        while (isspace(static_cast<unsigned char>(*p))) p++;
        const char *start = p;
        while (*p && !isspace(static_cast<unsigned char>(*p))) p++;
        if (p == start) return false;
        if (word && (static_cast<size_t>(p - start) != strlen(word) || strncasecmp(start, word, strlen(word)) != 0))
            return false;
    }
    while (isspace(static_cast<unsigned char>(*p))) p++;
    return *p == '\0';
}

// Executes the text as one statement at once (a table lock takes the
// transaction's write lock).  Returns 0; an error takes the fatal-error
// path.
int dbExecute(const char *statement) {
    if (isTableLock(statement)) {
        if (dbBegin(DB_BEGIN_LOCK) != 0) return dbFatalError();
        return 0;
    }
    sqlite3_stmt *st = nullptr;
    if (dbPrepareDynamic(statement, &st) != 0) return dbFatalError();
    if (dbBegin(sqlite3_stmt_readonly(st) ? DB_BEGIN_READ : DB_BEGIN_WRITE) != 0) {
        sqlite3_finalize(st);
        return dbFatalError();
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        dbEngineError();
        sqlite3_finalize(st);
        return dbFatalError();
    }
    sqlite3_finalize(st);
    return 0;
}

// Creates a new report file (mode 0600, a fresh name in the temporary
// directory) and opens *out on it for reading and writing; names it for the
// session's next download (dbProgram.reportFile).  The report before it,
// when the client never fetched it, is removed first: a session holds one
// report at a time, however often it asks without fetching.  Returns 0, or
// 1 after logging message 203.
int querySetup(FILE **out) {
    if (query.reportPath[0]) unlink(query.reportPath);
    query.reportPath[0] = '\0';
    const char *dir = getenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0') dir = P_tmpdir;
    int fd = tempMake(query.reportPath, sizeof query.reportPath, dir, "tavoq", TEMP_FILE);
    if (fd < 0) {
        snprintf(query.reportPath, sizeof query.reportPath, "%s/tavoq%ld.XXXXXX", dir, static_cast<long>(tempOwner()));
        return error(msgGet(203, query.reportPath));
    }
    FILE *fp = fdopen(fd, "r+");
    if (fp == nullptr) {
        close(fd);
        unlink(query.reportPath);
        return error(msgGet(203, query.reportPath));
    }
    if (dbProgram.reportFile) dbProgram.reportFile(query.reportPath);
    *out = fp;
    return 0;
}

// Closes the report file; it stays for the client's download.  Every write
// into the stream is checked here at once: the stream's error mark (which
// an earlier failed write leaves set), its flush and its close.  Returns 0;
// or, when any of them failed (a full temporary directory), 1905 logged and
// appended to msgBuff, the file deleted: a report of which a part could be
// lost is no report.
int queryComplete(FILE *stream, char *msgBuff) {
    if (stream == nullptr) return 0;
    int failure = 0;
    if (fflush(stream) != 0) failure = errno;
    if (failure == 0 && ferror(stream)) failure = EIO;
    if (fclose(stream) != 0 && failure == 0) failure = errno;
    if (failure == 0) return 0;
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s", query.reportPath);
    if (query.reportPath[0]) unlink(query.reportPath);
    query.reportPath[0] = '\0';
    error(msgGet(1905, path, errnoText(failure)));
    return msgLoad(msgBuff, 1905, path, errnoText(failure));
}

// Closes the report file and deletes it.  Returns 0.
int queryAbort(FILE *stream) {
    if (stream) fclose(stream);
    if (query.reportPath[0]) unlink(query.reportPath);
    query.reportPath[0] = '\0';
    return 0;
}
