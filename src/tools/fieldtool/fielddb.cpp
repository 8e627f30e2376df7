// fielddb.cpp - the database side of the field tool: the columns of the
// object's table and view as the database describes them, and the update
// that adds the configurable columns and rebuilds the object's views.
//
// The statements come from the object's template TAVO_HOME/install/
// <Object>ConfigDBTemplate (SQLite's dialect, made from the column catalog at
// build time): its first part, up to the first empty line, adds one column
// ("@" stands for its name); the rest rebuilds the views, a line holding
// "*****" standing for the configurable columns and one holding "#####" for
// them with "d." before each; the words between two lines holding "!!!!!"
// name columns that the template handles itself.  The generated statements
// are recorded in configField/.<Object>ConfigDBTemplate and run one by one
// through the database layer on the tool's own session, all of them (both
// passes) in one transaction: a failing statement rolls everything back, so
// the database and its views stay as they were.  No outside program runs.
// When the table that names a new column cannot be saved after the commit,
// DownDB takes the column back, so that the table and the database agree.
//
// A database error goes through the layer's fatal-error path (logged, rolled
// back); the tool's restart routine returns, and the update reports the
// failure with the log file it wrote (a mkstemp file of the temporary
// directory holding the failing statement and the engine's text).
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "etc.h"
#include "fieldtool.h"
#include "msg.h"

// The tool's restart routine of the fatal-error path: the transaction has
// been rolled back; the caller reports the failure.
static int toolRestart() { return 0; }

// Logs in as the family once.  A failed login ends the run (message 1564,
// exit 48).
static void openDatabase() {
    if (dbLoggedIn()) return;
    dbProgram.serverRestart = toolRestart;
    // An SQLite family has no database password, and the restore program
    // that runs this tool gives its children none; the layer's login reads
    // the variable once and removes it, so a placeholder satisfies it.
    if (getenv("ORACLE_PASS") == nullptr || getenv("ORACLE_PASS")[0] == '\0') setenv("ORACLE_PASS", "-", 1);
    if (dbInit() != 0) failExit(48, msgGet(1564));
}

// 1 when column (any case) is a column of the object's table (viewFlag 0)
// or view (1) in the database, else 0.  A failing question ends the run
// (message 1564, exit 48).
int DupCheck(const char *column, int viewFlag) {
    openDatabase();
    const FieldObject &o = fieldObject();
    int rc = dbTableHasColumn(viewFlag ? o.view : o.table, column);
    if (rc < 0) failExit(48, msgGet(1564));
    return rc;
}

// The object's template as the run read it first.
static struct {
    bool read = false;               // lines hold the template
    std::vector<std::string> lines;  // its lines, newlines kept
} tmpl;

// The template's lines (newlines kept), read once a run: the statements
// that take an update back are made from the same template as the update,
// whatever becomes of the file meanwhile.  A template that cannot be read
// ends the run with code (message 1582 with its path; 1827 with the reason
// when it is no regular file or larger than any template).
static const std::vector<std::string> &readTemplate(int code) {
    if (tmpl.read) return tmpl.lines;
    std::string text, why;
    int read = readToolFile(ft.dbTemplate, TEMPLATE_FILE_MAX, &text, &why);
    if (read != 0) {
        std::string said = read < 0 ? msgGet(1582, ft.dbTemplate) : msgGet(1827, ft.dbTemplate, why.c_str());
        if (ft.silent) ErrorHandle(said.c_str());
        printf("%s\n", said.c_str());
        exit(code);
    }
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        tmpl.lines.push_back(text.substr(at, end - at));
        at = end;
    }
    tmpl.read = true;
    return tmpl.lines;
}

// 1 when the template names column (any case) between two marker lines,
// else 0.
int OneOfCheck(const char *column) {
    bool inside = false;
    for (const std::string &l : readTemplate(37)) {
        if (l.find("!!!!!") != std::string::npos) {
            inside = !inside;
            continue;
        }
        if (!inside) continue;
        size_t i = 0;
        while (i < l.size()) {
            size_t a = l.find_first_not_of(" ,\t\r\n", i);
            if (a == std::string::npos) break;
            size_t b = l.find_first_of(" ,\t\r\n", a);
            if (b == std::string::npos) b = l.size();
            if (strcasecmp(l.substr(a, b - a).c_str(), column) == 0) return 1;
            i = b;
        }
    }
    return 0;
}

// The pattern's text before its "@", the column, then the text after the
// "@" up to the next "@" or the end.
static std::string stripTag(const std::string &pattern, const char *column) {
    size_t at = pattern.find('@');
    if (at == std::string::npos) return pattern;
    size_t next = pattern.find('@', at + 1);
    return pattern.substr(0, at) + column + pattern.substr(at + 1, next == std::string::npos ? std::string::npos
                                                                                                : next - at - 1);
}

// The generated statements of pass 0 (add the missing columns) or pass 1
// (rebuild the views) for the table's lines and newColumn (possibly empty),
// with the columns of keep in the views as well, into *out.
static void CreateDBTemplate(const char *newColumn, int pass, std::string *out,
                             const std::vector<std::string> &keep = {}) {
    const std::vector<std::string> &lines = readTemplate(34);
    out->clear();
    size_t i = 0;
    std::string pattern = "\n";
    for (; i < lines.size() && lines[i] != "\n"; i++) pattern += lines[i];
    if (pass == 0) {
        if (newColumn[0] && !DupCheck(newColumn, 0)) *out += stripTag(pattern, newColumn);
        for (int k = 0; k < ft.totalFields; k++) {
            const char *c = ft.longTbl[k].column;
            if (strcmp(c, newColumn) == 0) continue;
            if (!DupCheck(c, 0) && !OneOfCheck(c)) *out += stripTag(pattern, c);
        }
    } else {
        std::string list, dlist;
        std::vector<std::string> added;
        auto add = [&](const char *c) {
            if (c[0] == '\0' || OneOfCheck(c)) return;
            for (const std::string &a : added)
                if (strcasecmp(a.c_str(), c) == 0) return;
            added.push_back(c);
            list += std::string(",") + c;
            dlist += std::string(",d.") + c;
        };
        for (int k = 0; k < ft.totalFields; k++) add(ft.longTbl[k].column);
        if (checkKey(newColumn, 1, -1) < 0) add(newColumn);
        for (const std::string &c : keep) add(c.c_str());
        for (i++; i < lines.size(); i++) {
            const std::string &l = lines[i];
            if (l.find("!!!!!") != std::string::npos) continue;
            if (l.find("*****") != std::string::npos) *out += "        " + list + "\n";
            else if (l.find("#####") != std::string::npos) *out += "        " + dlist + "\n";
            else *out += l;
        }
    }
}

// Records the statements of a pass in the statements file (replaced whole;
// configField made when missing).  A file that cannot be written ends the
// run (message 1583, exit 35 for pass 0, 36 for pass 1) before they run.
static void writeStatements(const std::string &text, int pass) {
    std::string dir(ft.statements, strrchr(ft.statements, '/') - ft.statements);
    if (!dirExists(dir.c_str()) && makeDir(dir.c_str(), 0755) != 0) printf("%s\n", msgGet(1583, ft.statements));
    if (fileReplace(ft.statements, text.data(), text.size(), 0666) == 0) return;
    if (ft.silent) ErrorHandle(msgGet(1583, ft.statements));
    printf("%s\n", msgGet(1583, ft.statements));
    exit(pass == 0 ? 35 : 36);
}

// Writes the failing statement and the engine's text into a new log file
// and names it on standard output.
static void reportFailure(const std::string &statement) {
    char path[PATH_MAX];
    int fd = makeTemp(path, sizeof path, "fieldtool", ".log");
    if (fd < 0) failExit(39, msgGet(1584, "fieldtool.log"));
    FILE *fp = fdopen(fd, "w");
    if (fp) {
        fprintf(fp, "%s\n%d %s\n", statement.c_str(), dbca.code, dbca.text);
        fclose(fp);
    } else {
        close(fd);
    }
    tprint(stdout, T_DB_ERROR);
    tprint(stdout, T_DB_CHECK_LOG, path);
}

// Runs the statements of text one by one on the session's open
// transaction.  Returns 0, or 1 after a failing statement (the transaction
// has been rolled back and the failure reported).
static int runStatements(const std::string &text) {
    std::string statement;
    int rc = 0;
    for (size_t at = 0; rc == 0 && at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        at = end;
        if (statement.find_first_not_of(" \t\r\n") == std::string::npos && line.compare(0, 2, "--") == 0) continue;
        statement += line;
        if (!sqlite3_complete(statement.c_str())) continue;
        if (dbExecute(statement.c_str()) != 0) {
            reportFailure(statement);
            rc = 1;
        }
        statement.clear();
    }
    if (rc == 0 && statement.find_first_not_of(" \t\r\n") != std::string::npos) {
        // Text after the last statement that ends no statement.
        dbExecute(statement.c_str());
        reportFailure(statement);
        rc = dbRollbackFailed(1);
    }
    return rc;
}

// Adds the columns that the table's lines and newColumn (possibly empty)
// need and rebuilds the object's views (with the columns of keep, which
// must be in the table already), in one transaction.  The statements
// of each pass are recorded in the statements file before they run.
// Returns 0, or 1 when a statement failed (nothing changed; an interactive
// run has printed message 1612, a silent one leaves the error to the
// caller).
int UpDB(const char *newColumn, const std::vector<std::string> &keep) {
    openDatabase();
    std::string statements;
    CreateDBTemplate(newColumn, 0, &statements);
    writeStatements(statements, 0);
    int rc = runStatements(statements);
    if (rc == 0) {
        CreateDBTemplate(newColumn, 1, &statements, keep);
        writeStatements(statements, 1);
        rc = runStatements(statements);
    }
    if (rc == 0 && dbCommit() == 0) return 0;
    rc = dbRollbackFailed(1);
    if (!ft.silent) fputs(msgGet(1612), stdout);
    return rc;
}

// Takes back what UpDB committed, after the table that names its columns
// could not be saved: rebuilds the object's views from the table's lines as
// they are on disk (ft.longTbl, which lacks the new columns) and drops the
// columns of drop (those that UpDB added), in one transaction.  The
// statements run from memory, so that a full configField cannot stop them;
// the statements file keeps those of the update.  Returns 0, or 1 when a
// statement failed (reported; the database keeps the update).
int DownDB(const std::vector<std::string> &drop) {
    openDatabase();
    std::string statements;
    CreateDBTemplate("", 1, &statements);
    for (const std::string &column : drop)
        statements += std::string("ALTER TABLE ") + fieldObject().table + " DROP COLUMN " + column + ";\n";
    int rc = runStatements(statements);
    if (rc == 0 && dbCommit() == 0) return 0;
    return dbRollbackFailed(1);
}

// 1 when the column of every line of the table (active or not) is a column
// of the object's table; else 0 after naming the first missing one (a silent
// run ends with error 1629).
int CheckAllinDB() {
    for (int k = 0; k < ft.totalFields; k++) {
        if (DupCheck(ft.longTbl[k].column, 0)) continue;
        if (ft.silent) ErrorHandle(msgGet(1629));
        tprint(stdout, T_NOT_IN_DB, ft.longTbl[k].column);
        return 0;
    }
    tprint(stdout, T_CHECK_DONE);
    return 1;
}
