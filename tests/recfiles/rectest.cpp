// rectest.cpp - the shared helpers of the record-unit tests (see rectest.h).
#include "rectest.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

const char *const DATE1 = "96/01/02 03:04:05";
const char *const DATE2 = "96/02/03 04:05:06";
const char *const DATE3 = "97/03/04 05:06:07";

static struct {
    // The test's own statements, kept for the process like a unit's.
    std::map<std::string, std::unique_ptr<DbStatement>> statements;
} helpers;

// The kept statement of text.
static DbStatement &statement(const std::string &text) {
    // A text seen for the first time gets an empty slot here, so one object serves every later
    // call with the same text.
    auto &slot = helpers.statements[text];
    // The statement holds its own copy of the text, since the caller's string ends with the helper
    // call that built it.
    if (!slot) slot = std::make_unique<DbStatement>(DbStatement{strdup(text.c_str())});
    return *slot;
}

// The statement text of a format and its arguments.
static std::string format(const char *fmt, va_list ap) {
    char text[4096];
    // At most 4095 characters fit; longer text is cut off, so a test's statement has to stay below
    // that.
    vsnprintf(text, sizeof text, fmt, ap);
    return text;
}

int sql(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = format(fmt, ap);
    va_end(ap);
    return dbExecute(text.c_str());
}

int countOf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = format(fmt, ap);
    va_end(ap);
    // The values are already formatted into the text, so nothing is bound, and two calls with
    // different values use two kept statements.
    return dbCount(statement(text), {});
}

// A one-column row for textOf and intOf.
struct OneText {
    char value[32000];
};
// The width has to match the array in OneText, into which the read stores the text.
static const DbColumn oneTextColumn[] = {{"VALUE", "value", DB_TEXT, 32000, 0, 0}};
static const DbTable oneText = {"ONE", "One", "OneText", oneTextColumn, 1, sizeof(OneText), 1, 0,
                                nullptr, nullptr, nullptr, nullptr, nullptr, 0};

std::string textOf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = format(fmt, ap);
    va_end(ap);
    // Static, which keeps the 32000 bytes off the stack; the returned string is a copy, so the
    // next call may overwrite the row.
    static OneText row;
    // Cleared first so that a text left by an earlier call cannot pass for this one's result.
    row.value[0] = '\0';
    if (dbRead(statement(text), oneText, &row, {}) != 0) return "";
    return row.value;
}

int intOf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = format(fmt, ap);
    va_end(ap);
    static OneText row;
    row.value[0] = '\0';
    // An empty text counts as no value, so a selected -1 looks the same as NULL or a missing row.
    if (dbRead(statement(text), oneText, &row, {}) != 0 || row.value[0] == '\0') return -1;
    return atoi(row.value);
}

FileRecord fileRow(int id, int sourceId, int releaseId, int pathId, int versionId, const char *baseName) {
    // Value initialization leaves both drop dates and the user login empty, which makes the row a
    // live one.
    FileRecord f{};
    f.id = id;
    f.compId = 2;
    f.sourceId = sourceId;
    f.pathId = f.nuPathId = pathId;
    f.versionId = f.nuVersionId = versionId;
    snprintf(f.addDate, sizeof f.addDate, "%s", DATE1);
    snprintf(f.nuAddDate, sizeof f.nuAddDate, "%s", DATE1);
    snprintf(f.lastUpdate, sizeof f.lastUpdate, "%s", DATE1);
    snprintf(f.baseName, sizeof f.baseName, "%s", baseName);
    snprintf(f.type, sizeof f.type, "text");
    f.releaseId = releaseId;
    snprintf(f.fmode, sizeof f.fmode, "644");
    return f;
}

FileRecord pendingFileRow(int id, int sourceId, int releaseId, int pathId, int versionId, const char *baseName) {
    FileRecord f = fileRow(id, sourceId, releaseId, pathId, versionId, baseName);
    // The pending version and pending add date keep their values; a later commit finds them there.
    f.versionId = 0;
    f.addDate[0] = '\0';
    return f;
}

void addPath(int id, const char *name) {
    PathRecord p{};
    p.id = id;
    snprintf(p.name, sizeof p.name, "%s", name);
    EXPECT_EQ(dbgPathAdd(&p), 0);
}

void addVersion(int id, int sourceId, const char *SID, int previousId) {
    static VersionRecord v;
    // The record is shared by all calls, so it is reset before filling; otherwise unset fields
    // would carry over.
    v = VersionRecord{};
    v.id = id;
    v.previousId = previousId;
    v.sourceId = sourceId;
    v.userId = 1;
    snprintf(v.remarks, sizeof v.remarks, "version %s", SID);
    snprintf(v.changeDate, sizeof v.changeDate, "%s", DATE1);
    snprintf(v.SID, sizeof v.SID, "%s", SID);
    v.verSize = 100;
    EXPECT_EQ(dbgVersionAdd(&v), 0);
}

void addRelease(int id, const char *name, int userId) {
    // The name goes between the quotes unchanged, so it must hold no apostrophe.
    EXPECT_EQ(sql("INSERT INTO RELEASES (ID,NAME,COMPID,BINDING,USERID,ADDDATE,LASTUPDATE,RELSIZE)"
                  " VALUES (%d,'%s',2,'yes',%d,'%s','%s',0)",
                  id, name, userId, DATE1, DATE1),
              0);
}

void addTrack(int id, int releaseId, const char *state, int userId) {
    // The track's id doubles as its defect id: track 501 belongs to defect 501, the row a test
    // must insert to see defect names.
    EXPECT_EQ(sql("INSERT INTO TRACKS (ID,RELEASEID,DEFECTID,USERID,STATE,ADDDATE,LASTUPDATE)"
                  " VALUES (%d,%d,%d,%d,'%s','%s','%s')",
                  id, releaseId, id, userId, state, DATE1, DATE1),
              0);
}

void addChange(int pathId, int trackId, int fileId, int versionId, const char *type, int levelId, int userId) {
    ChangeRecord c{};
    c.pathId = pathId;
    c.trackId = trackId;
    c.fileId = fileId;
    c.versionId = versionId;
    c.levelId = levelId;
    snprintf(c.type, sizeof c.type, "%s", type);
    c.userId = userId;
    EXPECT_EQ(dbgChangeAdd(&c), 0);
}
