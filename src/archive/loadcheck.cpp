// loadcheck.cpp - the statements of an archive's data files as the restore
// takes them (see loadcheck.h): the split into statements, the acceptance
// test of one, and the bound of its length.  The restore loads what this
// accepts; the archive runs the same test on every data file it wrote before
// it removes anything.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "loadcheck.h"
#include "msg.h"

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
    // A literal value: NULL, an integer, or a quoted text, into *out when
    // out is given (a text without its quotes, doubled quotes single).
    bool value(std::string *out) {
        blanks();
        size_t start = i;
        if (keyword("NULL")) return set(out, "NULL"), true;
        if (i < s.size() && s[i] == '\'') {
            for (i++; i < s.size(); i++) {
                if (s[i] != '\'') continue;
                if (i + 1 < s.size() && s[i + 1] == '\'') {
                    i++;
                    continue;
                }
                i++;
                if (out != nullptr) {
                    *out = s.substr(start + 1, i - start - 2);
                    for (size_t q = out->find("''"); q != std::string::npos; q = out->find("''", q + 1)) out->erase(q, 1);
                }
                return true;
            }
            return false;
        }
        if (i < s.size() && s[i] == '-') i++;
        size_t digits = i;
        while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) i++;
        set(out, s.substr(start, i - start));
        return i > digits && i - start <= 12;
    }
    static void set(std::string *out, const std::string &v) {
        if (out != nullptr) *out = v;
    }
};

}  // namespace

int insertedRow(const std::string &text, const std::vector<std::string> &allowed, std::vector<std::string> *columns,
                std::vector<std::string> *values) {
    Scan c{text};
    std::string table, column, v;
    if (!c.keyword("INSERT") || !c.keyword("INTO") || !c.identifier(&table)) return 0;
    for (char &ch : table) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    bool known = false;
    for (const std::string &t : allowed) known = known || t == table;
    if (!known || !c.punct('(')) return 0;
    size_t ncolumns = 0, nvalues = 0;
    do {
        if (!c.identifier(&column)) return 0;
        for (char &ch : column) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        if (columns != nullptr) columns->push_back(column);
        ncolumns++;
    } while (c.punct(','));
    if (!c.punct(')') || !c.keyword("VALUES") || !c.punct('(')) return 0;
    do {
        if (!c.value(values != nullptr ? &v : nullptr)) return 0;
        if (values != nullptr) values->push_back(v);
        nvalues++;
    } while (c.punct(','));
    if (!c.punct(')')) return 0;
    c.blanks();
    return c.i == text.size() && ncolumns == nvalues;
}

int acceptedInsert(const std::string &text, const std::vector<std::string> &allowed) {
    return insertedRow(text, allowed, nullptr, nullptr);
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

int scanStatements(FILE *fp, const std::vector<std::string> &allowed, const StatementSink &run,
                   const CommitSink &commit, std::string *why, long *line) {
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
            if (run(stmt, why) != 0) return *line = stmtLine, 1;
            stmt.clear();
            lineEmpty = false;
            continue;
        }
        if (c == '\'') inLiteral = !inLiteral;  // a doubled quote leaves and enters again
        if (c == '\n') {
            bool blank = stmt.find_first_not_of(" \t\r\n") == std::string::npos;
            if (!inLiteral && blank && lineEmpty && commit(why) != 0)  // an empty line: a commit point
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
    if (commit(why) != 0) return *line = stmtLine, 1;
    return 0;
}

// The upper-case names of the tables.
std::vector<std::string> tableNames(std::initializer_list<const DbTable *> tables) {
    std::vector<std::string> out;
    for (const DbTable *t : tables) {
        std::string n = t->name;
        for (char &ch : n) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        out.push_back(n);
    }
    return out;
}

const std::vector<std::string> &populateTables() {
    static const std::vector<std::string> allowed =
        tableNames({&tableReleases, &tableEnvironments, &tableApprovers, &tableLevels, &tableInclusions, &tableTracks,
               &tableChanges, &tableApprovals, &tableFix, &tableTests, &tableLinkages, &tableDefects, &tableHistory,
               &tableVerify, &tableSizes, &tableFiles, &tablePath, &tableComponents, &tableCompMembers, &tableUsers,
               &tableHosts, &tableSequence, &tableAuthority, &tableInterest, &tableConfig, &tableCfgrelproc,
               &tableCfgcomproc});
    return allowed;
}

