// load.cpp - the database load of a restore: the populate file
// TAVOarchive.dbData and the notes and versions data files, loaded through
// the database layer.  Archive content is data, never a program: the loader
// splits a file into statements (a ';' outside a string literal ends one, an
// empty line between statements is a commit point) and accepts a statement
// only when it is exactly "INSERT INTO <table> (<columns>) VALUES
// (<values>)" with one of the file's tables, plain column names and literal
// values (integers, NULL, quoted texts with their quotes doubled).  Anything
// else ends the load at that line, before it reaches the database.
//
// A database error of an accepted statement (a duplicate row, a value too
// long for its column) comes back from the layer's fatal-error path as the
// statement's failure (tavorestore.cpp, dbRestart): the uncommitted rows are
// rolled back, the rows of earlier commit points stay.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "msg.h"
#include "restore.h"

// Runs one accepted statement.  Returns 0, or 1 with the layer's text in *why.
static int runStatement(const std::string &text, std::string *why) {
    rst.loading = 1;
    rst.loadError[0] = '\0';
    int rc = dbExecute(text.c_str());
    rst.loading = 0;
    restoreHaltPoint();
    if (rc != 0) *why = rst.loadError;
    return rc != 0;
}

// Commits what the load has run so far.  A failure (a full file system
// shows here) is the load's, with the layer's text in *why, as a failing
// statement's is.  Returns 0 or 1.
static int commitLoad(std::string *why) {
    rst.loading = 1;
    rst.loadError[0] = '\0';
    int rc = dbCommit();
    rst.loading = 0;
    restoreHaltPoint();
    if (rc != 0) *why = rst.loadError;
    return rc != 0;
}

int loadStatements(FILE *fp, const std::vector<std::string> &allowed, std::string *why, long *line) {
    return scanStatements(fp, allowed, runStatement, commitLoad, why, line);
}

// Loads archive file index with the tables allowed.  Returns 0, or 1 after
// message 1429.
static int loadFile(int index, const std::vector<std::string> &allowed) {
    const char *path = rst.files[index].path;
    FILE *fp = fopen(path, "r");
    if (fp == nullptr) return rsay(1429, path, strerror(errno)), 1;
    std::string why;
    long line = 0;
    int rc = loadStatements(fp, allowed, &why, &line);
    fclose(fp);
    if (rc != 0) rsay(1429, path, why.c_str());
    return rc;
}

int import_Notes_Versions() {
    // The SQLITE kind's notes and versions travel as statements of their own
    // tables; the other kinds never reach this step (their utilities are
    // not on this machine).
    rsay(1551);
    if (loadFile(RF_NOTES, tableNames({&tableNotes})) != 0) return 1;
    rsay(1552);
    return loadFile(RF_VERSIONS, tableNames({&tableVersions}));
}

int loadDatabase() {
    rsay(1431);
    if (loadFile(RF_DBDATA, populateTables()) != 0) return 1;
    rsay(1462);
    return 0;
}
