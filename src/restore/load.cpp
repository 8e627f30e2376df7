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

namespace {

// A cursor over a statement's text for the acceptance test.
struct Scan {
    const std::string &s;
    size_t i = 0;

    void blanks() {
        while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) i++;
    }
    // Takes the keyword word (any case) followed by a non-identifier character.
    bool keyword(const char *word) {
        blanks();
        size_t n = strlen(word);
        if (s.size() - i < n || strncasecmp(s.c_str() + i, word, n) != 0) return false;
        if (i + n < s.size() && (isalnum(static_cast<unsigned char>(s[i + n])) || s[i + n] == '_')) return false;
        i += n;
        return true;
    }
    bool punct(char c) {
        blanks();
        if (i < s.size() && s[i] == c) return i++, true;
        return false;
    }
    // An identifier: a letter, then letters, digits and '_'.
    bool identifier(std::string *out) {
        blanks();
        size_t start = i;
        if (i >= s.size() || !isalpha(static_cast<unsigned char>(s[i]))) return false;
        while (i < s.size() && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) i++;
        *out = s.substr(start, i - start);
        return true;
    }
    // A literal value: NULL, an integer, or a quoted text.
    bool value() {
        blanks();
        if (keyword("NULL")) return true;
        if (i < s.size() && s[i] == '\'') {
            for (i++; i < s.size(); i++) {
                if (s[i] != '\'') continue;
                if (i + 1 < s.size() && s[i + 1] == '\'') {
                    i++;
                    continue;
                }
                i++;
                return true;
            }
            return false;
        }
        size_t start = i;
        if (i < s.size() && s[i] == '-') i++;
        size_t digits = i;
        while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) i++;
        return i > digits && i - start <= 12;
    }
};

}  // namespace

int acceptedInsert(const std::string &text, const std::vector<std::string> &allowed) {
    Scan c{text};
    std::string table, column;
    if (!c.keyword("INSERT") || !c.keyword("INTO") || !c.identifier(&table)) return 0;
    for (char &ch : table) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    bool known = false;
    for (const std::string &t : allowed) known = known || t == table;
    if (!known || !c.punct('(')) return 0;
    int columns = 0, values = 0;
    do {
        if (!c.identifier(&column)) return 0;
        columns++;
    } while (c.punct(','));
    if (!c.punct(')') || !c.keyword("VALUES") || !c.punct('(')) return 0;
    do {
        if (!c.value()) return 0;
        values++;
    } while (c.punct(','));
    if (!c.punct(')')) return 0;
    c.blanks();
    return c.i == text.size() && columns == values;
}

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

// The tables that the archive files fill.
static const DbTable *const loadedTables[] = {
    &tableReleases, &tableEnvironments, &tableApprovers, &tableLevels,     &tableInclusions, &tableTracks,
    &tableChanges,  &tableApprovals,    &tableFix,       &tableTests,      &tableLinkages,   &tableDefects,
    &tableHistory,  &tableVerify,       &tableSizes,     &tableFiles,      &tablePath,       &tableComponents,
    &tableCompMembers, &tableUsers,     &tableHosts,     &tableSequence,   &tableAuthority,  &tableInterest,
    &tableConfig,   &tableCfgrelproc,   &tableCfgcomproc, &tableNotes,     &tableVersions};

long statementMax() {
    // The longest statement the archive can write: every column named and
    // at its full size with every character a doubled quote, every
    // configurable field as well, and room for the words and blanks.
    static long max = 0;
    if (max != 0) return max;
    for (const DbTable *t : loadedTables) {
        long n = 1024 + static_cast<long>(strlen(t->name));
        for (int i = 0; i < t->count; i++) n += 16 + 2 * static_cast<long>(strlen(t->columns[i].name)) + 2L * t->columns[i].size;
        n += CONFIG_FIELD_COUNT * (64L + 2L * CONFIG_FIELD_SIZE);
        if (n > max) max = n;
    }
    return max;
}

int loadStatements(FILE *fp, const std::vector<std::string> &allowed, std::string *why, long *line) {
    const long limit = statementMax();
    std::string stmt;
    long lineNo = 1, stmtLine = 1;
    bool inLiteral = false, lineEmpty = true;
    for (int c; (c = fgetc(fp)) != EOF;) {
        if (!inLiteral && c == ';') {
            if (!acceptedInsert(stmt, allowed)) {
                *line = stmtLine;
                *why = msgGet(1725, stmtLine);
                return 1;
            }
            if (runStatement(stmt, why) != 0) return *line = stmtLine, 1;
            stmt.clear();
            lineEmpty = false;
            continue;
        }
        if (c == '\'') inLiteral = !inLiteral;  // a doubled quote leaves and enters again
        if (c == '\n') {
            bool blank = stmt.find_first_not_of(" \t\r\n") == std::string::npos;
            if (!inLiteral && blank && lineEmpty && commitLoad(why) != 0)  // an empty line: a commit point
                return *line = stmtLine, 1;
            lineNo++;
            lineEmpty = true;
            if (blank) {
                stmt.clear();
                stmtLine = lineNo;
                continue;
            }
        } else if (c != ' ' && c != '\t' && c != '\r') {
            lineEmpty = false;
        }
        stmt += static_cast<char>(c);
        if (static_cast<long>(stmt.size()) > limit) {
            // No statement of an archive is that long: the file is refused
            // before the text can take the memory.
            *line = stmtLine;
            *why = msgGet(1733, stmtLine, limit);
            return 1;
        }
    }
    if (stmt.find_first_not_of(" \t\r\n") != std::string::npos) {
        // Text after the last statement: a truncated file or no statement at all.
        *line = stmtLine;
        *why = msgGet(1725, stmtLine);
        return 1;
    }
    if (commitLoad(why) != 0) return *line = stmtLine, 1;
    return 0;
}

// The upper-case names of the tables.
static std::vector<std::string> names(std::initializer_list<const DbTable *> tables) {
    std::vector<std::string> out;
    for (const DbTable *t : tables) {
        std::string n = t->name;
        for (char &ch : n) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        out.push_back(n);
    }
    return out;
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
    if (loadFile(RF_NOTES, names({&tableNotes})) != 0) return 1;
    rsay(1552);
    return loadFile(RF_VERSIONS, names({&tableVersions}));
}

const std::vector<std::string> &populateTables() {
    static const std::vector<std::string> allowed =
        names({&tableReleases, &tableEnvironments, &tableApprovers, &tableLevels, &tableInclusions, &tableTracks,
               &tableChanges, &tableApprovals, &tableFix, &tableTests, &tableLinkages, &tableDefects, &tableHistory,
               &tableVerify, &tableSizes, &tableFiles, &tablePath, &tableComponents, &tableCompMembers, &tableUsers,
               &tableHosts, &tableSequence, &tableAuthority, &tableInterest, &tableConfig, &tableCfgrelproc,
               &tableCfgcomproc});
    return allowed;
}

int loadDatabase() {
    rsay(1431);
    if (loadFile(RF_DBDATA, populateTables()) != 0) return 1;
    rsay(1462);
    return 0;
}
