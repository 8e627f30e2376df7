// dbgen.cpp - build tool: turns the column catalog columns.def into
//   dbrecords.h   the record structs, width constants and column-list macros,
//   dbcatalog.cpp the column descriptors (DbTable, DbColumn), the schema
//                 statements and compile-time checks of every record layout,
//   schema.sql    the same schema statements for the sqlite3 command.
//
// Usage: dbgen columns.def dbrecords.h dbcatalog.cpp schema.sql
//
// The format of the catalog is described at its top.  Any fault of the
// catalog (an unknown kind, a source column that does not exist, two items
// that share a record with different columns, ...) stops the build with the
// line at fault.  The outputs are written only when their text changes, so a
// touched catalog that generates the same code rebuilds nothing.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dbtypes.h"

namespace {

struct Column {
    std::string name, field;
    int kind = 0;  // DB_INT or DB_TEXT
    int size = 0;  // 4 or N
    bool raw = false;
    std::string source;  // views: alias.COLUMN
    int offset = 0;
};

struct Join {
    std::string how;  // "from", "LEFT JOIN", "JOIN"
    std::string table, alias, on;
};

struct Item {
    bool view = false;
    std::string name, cname, record;
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> uniques, indexes;
    std::vector<std::string> uniqueWhere;  // per unique index: its row condition, or "" for every row
    bool configurable = false;
    std::string configAlias;
    std::vector<Join> joins;
    std::string where;
    bool distinct = false;
    int line = 0;
};

struct State {
    std::string file;
    std::vector<Item> items;
    std::map<std::string, size_t> byName;
} g;

[[noreturn]] void fail(int line, const std::string &why) {
    std::cerr << g.file << ":" << line << ": " << why << "\n";
    exit(1);
}

std::vector<std::string> words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string s;
    while (in >> s) w.push_back(s);
    return w;
}

std::vector<std::string> split(const std::string &text, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// The rest of line after its first word.
std::string rest(const std::string &line) {
    size_t p = line.find_first_not_of(" \t");
    p = line.find_first_of(" \t", p);
    if (p == std::string::npos) return "";
    p = line.find_first_not_of(" \t", p);
    return p == std::string::npos ? "" : line.substr(p);
}

// Reads a kind ("int", "date", "text N", "long") from w starting at i.
void parseKind(const std::vector<std::string> &w, size_t i, Column &c, int line) {
    if (i >= w.size()) fail(line, "column without a kind");
    const std::string &k = w[i];
    size_t next = i + 1;
    if (k == "int") {
        c.kind = DB_INT;
        c.size = 4;
    } else if (k == "date") {
        c.kind = DB_TEXT;
        c.size = DB_DATE_SIZE;
    } else if (k == "long") {
        c.kind = DB_TEXT;
        c.size = DB_LONG_SIZE;
    } else if (k == "text") {
        if (i + 1 >= w.size()) fail(line, "text without its size");
        c.kind = DB_TEXT;
        c.size = atoi(w[i + 1].c_str());
        if (c.size < 2 || c.size > DB_LONG_SIZE) fail(line, "text size out of range");
        next = i + 2;
    } else {
        fail(line, "unknown kind " + k);
    }
    for (; next < w.size(); next++) {
        if (w[next] == "raw") c.raw = true;
        else fail(line, "unknown column flag " + w[next]);
    }
}

const Column *findColumn(const Item &item, const std::string &name) {
    for (const Column &c : item.columns)
        if (c.name == name) return &c;
    return nullptr;
}

void readCatalog(const std::string &path) {
    std::ifstream in(path);
    if (!in) fail(0, "cannot be read");
    std::string line;
    int lineNo = 0;
    Item *cur = nullptr;
    while (std::getline(in, line)) {
        lineNo++;
        std::vector<std::string> w = words(line);
        if (w.empty() || w[0][0] == '#') continue;
        if (cur == nullptr) {
            if (w[0] != "table" && w[0] != "view") fail(lineNo, "expected table or view");
            if (w.size() != 4 && !(w.size() == 5 && w[3] == "like")) fail(lineNo, "expected: table|view SQLNAME Name Record|like OTHER");
            if (g.byName.count(w[1])) fail(lineNo, "second item named " + w[1]);
            Item item;
            item.view = w[0] == "view";
            item.name = w[1];
            item.cname = w[2];
            item.line = lineNo;
            if (w[3] == "like") {
                auto it = g.byName.find(w[4]);
                if (it == g.byName.end()) fail(lineNo, "like names an unknown item " + w[4]);
                const Item &other = g.items[it->second];
                if (other.view != item.view) fail(lineNo, "like names an item of the other sort");
                item.record = other.record;
                item.columns = other.columns;
                item.configurable = other.configurable;
                item.configAlias = other.configAlias;
                item.joins = other.joins;
                item.where = other.where;
                item.distinct = other.distinct;
            } else {
                item.record = w[3];
            }
            g.items.push_back(item);
            cur = &g.items.back();
            continue;
        }
        const std::string &k = w[0];
        if (k == "end") {
            if (cur->columns.empty()) fail(lineNo, cur->name + " has no columns");
            if (cur->view && cur->joins.empty()) fail(lineNo, cur->name + " has no from line");
            g.byName[cur->name] = g.items.size() - 1;
            cur = nullptr;
        } else if (k == "unique" || k == "index") {
            bool partial = k == "unique" && w.size() >= 4 && w[2] == "where";
            if (cur->view || (w.size() != 2 && !partial))
                fail(lineNo, "unique/index take one column list (unique: and a where condition), in tables only");
            std::vector<std::string> cols = split(w[1], ',');
            for (const std::string &c : cols)
                if (!findColumn(*cur, c)) fail(lineNo, "index names an unknown column " + c);
            (k == "unique" ? cur->uniques : cur->indexes).push_back(cols);
            std::string condition;
            for (size_t i = 3; partial && i < w.size(); i++) condition += (condition.empty() ? "" : " ") + w[i];
            if (k == "unique") cur->uniqueWhere.push_back(condition);
        } else if (k == "configurable") {
            if (cur->view) {
                if (w.size() != 2) fail(lineNo, "a view's configurable line names a source alias");
                cur->configAlias = w[1];
            } else if (w.size() != 1) {
                fail(lineNo, "a table's configurable line has no argument");
            }
            cur->configurable = true;
        } else if (k == "distinct") {
            cur->distinct = true;
        } else if (k == "from" || k == "left" || k == "join") {
            if (!cur->view) fail(lineNo, k + " in a table");
            Join j;
            if (k == "from") {
                if (!cur->joins.empty() || w.size() != 3) fail(lineNo, "from TABLE alias, once, first");
                j.how = "from";
            } else {
                if (cur->joins.empty()) fail(lineNo, "a join before the from line");
                if (w.size() < 5 || w[3] != "ON") fail(lineNo, k + " TABLE alias ON condition");
                j.how = k == "left" ? "LEFT JOIN" : "JOIN";
                j.on = rest(rest(rest(rest(line))));
            }
            j.table = w[1];
            j.alias = w[2];
            cur->joins.push_back(j);
        } else if (k == "where") {
            cur->where = rest(line);
        } else if (k.size() && isupper(static_cast<unsigned char>(k[0]))) {
            if (findColumn(*cur, k)) fail(lineNo, "second column named " + k);
            Column c;
            c.name = k;
            if (w.size() < 3) fail(lineNo, "a column needs its field and kind or source");
            c.field = w[1];
            if (cur->view) {
                c.source = w[2];
                size_t dot = c.source.find('.');
                if (dot == std::string::npos) fail(lineNo, "a view column's source is alias.COLUMN");
                std::string alias = c.source.substr(0, dot), col = c.source.substr(dot + 1);
                const Join *src = nullptr;
                for (const Join &j : cur->joins)
                    if (j.alias == alias) src = &j;
                if (!src) fail(lineNo, "unknown source alias " + alias);
                auto it = g.byName.find(src->table);
                if (it == g.byName.end()) fail(lineNo, "source table not defined above: " + src->table);
                const Column *sc = findColumn(g.items[it->second], col);
                if (!sc) fail(lineNo, "source column not found: " + c.source);
                c.kind = sc->kind;
                c.size = sc->size;
                c.raw = sc->raw;
                if (w.size() > 3) parseKind(w, 3, c, lineNo);
            } else {
                parseKind(w, 2, c, lineNo);
            }
            cur->columns.push_back(c);
        } else {
            fail(lineNo, "unknown line");
        }
    }
    if (cur) fail(lineNo, "missing end");
}

// Lays the columns out by the binding's rule and checks records shared by
// several items.
void layout() {
    std::map<std::string, const Item *> records;
    for (Item &item : g.items) {
        int offset = 0;
        for (Column &c : item.columns) {
            if (c.kind == DB_INT) offset = (offset + 3) & ~3;
            c.offset = offset;
            offset += c.size;
        }
        if (offset > DB_ROW_SIZE) fail(item.line, item.name + " is wider than a row buffer");
        if (item.columns.size() > 50) fail(item.line, item.name + " has more than 50 columns");
        auto it = records.find(item.record);
        if (it == records.end()) {
            records[item.record] = &item;
            continue;
        }
        const Item &first = *it->second;
        bool same = first.columns.size() == item.columns.size();
        for (size_t i = 0; same && i < item.columns.size(); i++) {
            const Column &a = first.columns[i], &b = item.columns[i];
            same = a.field == b.field && a.kind == b.kind && a.size == b.size;
        }
        if (!same) fail(item.line, item.name + " shares " + item.record + " with " + first.name + " but not its columns");
    }
}

std::string columnList(const Item &item) {
    std::string s;
    for (const Column &c : item.columns) s += (s.empty() ? "" : ",") + c.name;
    return s;
}

std::string sqlType(const Column &c) {
    return c.kind == DB_INT ? "INTEGER" : "VARCHAR2(" + std::to_string(c.size - 1) + ")";
}

// The check that keeps a value within its column: texts by their bytes,
// integers within 32 bits.
std::string sqlCheck(const Column &c) {
    if (c.kind == DB_INT) return "CHECK (" + c.name + " BETWEEN -2147483648 AND 2147483647)";
    return "CHECK (length(CAST(" + c.name + " AS BLOB)) <= " + std::to_string(c.size - 1) + ")";
}

std::string viewSelect(const Item &item) {
    std::string s;
    for (const Column &c : item.columns) s += (s.empty() ? "" : ", ") + c.source + " AS " + c.name;
    return s;
}

std::string viewFrom(const Item &item) {
    std::string s;
    for (const Join &j : item.joins) {
        if (j.how == "from") s = j.table + " " + j.alias;
        else s += " " + j.how + " " + j.table + " " + j.alias + " ON " + j.on;
    }
    if (!item.where.empty()) s += " WHERE " + item.where;
    return s;
}

// The schema statements, in catalog order (tables before the views that read
// them, indexes after their table).
std::vector<std::string> schema() {
    std::vector<std::string> out;
    for (const Item &item : g.items) {
        if (item.view) {
            out.push_back("CREATE VIEW " + item.name + " AS SELECT " + (item.distinct ? "DISTINCT " : "") +
                          viewSelect(item) + " FROM " + viewFrom(item));
            continue;
        }
        std::string s = "CREATE TABLE " + item.name + " (";
        for (size_t i = 0; i < item.columns.size(); i++) {
            const Column &c = item.columns[i];
            s += (i ? ", " : "") + c.name + " " + sqlType(c) + " " + sqlCheck(c);
        }
        out.push_back(s + ")");
        int n = 0;
        for (const auto &cols : item.uniques) {
            std::string l;
            for (const auto &c : cols) l += (l.empty() ? "" : ",") + c;
            const std::string &where = item.uniqueWhere[static_cast<size_t>(n)];
            out.push_back("CREATE UNIQUE INDEX " + item.name + "_U" + std::to_string(++n) + " ON " + item.name + " (" + l + ")" +
                          (where.empty() ? "" : " WHERE " + where));
        }
        n = 0;
        for (const auto &cols : item.indexes) {
            std::string l;
            for (const auto &c : cols) l += (l.empty() ? "" : ",") + c;
            out.push_back("CREATE INDEX " + item.name + "_I" + std::to_string(++n) + " ON " + item.name + " (" + l + ")");
        }
    }
    return out;
}

// A C++ string literal of text (the catalog holds no backslashes or newlines;
// quotes are escaped).
std::string literal(const std::string &text) {
    std::string s = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') s += '\\';
        s += c;
    }
    return s + "\"";
}

const char *banner =
    "generated by dbgen from the column catalog columns.def; do not edit: change the catalog instead";

std::string recordsHeader() {
    std::ostringstream o;
    o << "// dbrecords.h - " << banner << ".\n"
      << "// One struct per record type in column order; per table and view the offset\n"
      << "// of every column in its record (the dynamic binding's layout) and the size\n"
      << "// of every text field (N bytes: at most N-1 bytes of text and the\n"
      << "// terminator), the column lists and the descriptor.\n"
      << "#pragma once\n\n#include \"dbtypes.h\"\n\n";
    std::map<std::string, bool> done;
    for (const Item &item : g.items) {
        if (done[item.record]) continue;
        done[item.record] = true;
        o << "// A row of " << item.name << ".\nstruct " << item.record << " {\n";
        for (const Column &c : item.columns) {
            if (c.kind == DB_INT) o << "    int " << c.field << ";\n";
            else o << "    char " << c.field << "[" << c.size << "];\n";
        }
        o << "};\n\n";
    }
    for (const Item &item : g.items) {
        o << "// " << item.name << (item.view ? " (view)" : "") << "\n";
        for (const Column &c : item.columns) {
            o << "constexpr int " << item.name << "_" << c.name << "_OFFSET = " << c.offset << ";\n";
            if (c.kind == DB_TEXT) o << "constexpr int " << item.name << "_" << c.name << "_SIZE = " << c.size << ";\n";
        }
        o << "#define " << item.name << "_COLUMNS " << literal(columnList(item)) << "\n";
        o << "#define " << item.name << "_SELECT \"SELECT \" " << item.name << "_COLUMNS \" FROM " << item.name << "\"\n";
        o << "extern const DbTable table" << item.cname << ";\n\n";
    }
    o << "// Every table and view, in catalog order, ended by NULL.\n"
      << "extern const DbTable *const dbCatalog[];\n"
      << "// The schema statements (tables, indexes, views), ended by NULL.\n"
      << "extern const char *const dbSchema[];\n";
    return o.str();
}

std::string catalogSource() {
    std::ostringstream o;
    o << "// dbcatalog.cpp - " << banner << ".\n"
      << "#include <cstddef>\n\n#include \"dbrecords.h\"\n\n";
    std::map<std::string, bool> checked;
    for (const Item &item : g.items) {
        if (checked[item.record]) continue;
        checked[item.record] = true;
        for (const Column &c : item.columns)
            o << "static_assert(offsetof(" << item.record << ", " << c.field << ") == " << c.offset
              << ", \"" << item.record << "." << c.field << " is not where the binding puts it\");\n";
    }
    o << "\n";
    for (const Item &item : g.items) {
        o << "static const DbColumn " << item.cname << "Columns[] = {\n";
        for (const Column &c : item.columns)
            o << "    {" << literal(c.name) << ", " << literal(c.field) << ", " << (c.kind == DB_INT ? "DB_INT" : "DB_TEXT")
              << ", " << c.size << ", " << c.offset << ", " << (c.raw ? 1 : 0) << "},\n";
        o << "};\n";
        std::string insert = "nullptr";
        if (!item.view) {
            std::string v;
            for (size_t i = 0; i < item.columns.size(); i++) v += (i ? "," : "") + std::string("?") + std::to_string(i + 1);
            insert = literal("INSERT INTO " + item.name + " (" + columnList(item) + ") VALUES (" + v + ")");
        }
        o << "const DbTable table" << item.cname << " = {" << literal(item.name) << ", " << literal(item.cname) << ", "
          << literal(item.record) << ", " << item.cname << "Columns, " << item.columns.size() << ", "
          << "static_cast<int>(sizeof(" << item.record << ")), " << (item.view ? 1 : 0) << ", " << (item.configurable ? 1 : 0)
          << ",\n    " << insert << ",\n    " << item.name << "_SELECT,\n    "
          << (item.view ? literal(viewSelect(item)) : "nullptr") << ",\n    "
          << (item.view ? literal(viewFrom(item)) : "nullptr") << ",\n    "
          << (item.configAlias.empty() ? "nullptr" : literal(item.configAlias)) << ", " << (item.distinct ? 1 : 0) << "};\n\n";
    }
    o << "const DbTable *const dbCatalog[] = {\n";
    for (const Item &item : g.items) o << "    &table" << item.cname << ",\n";
    o << "    nullptr,\n};\n\nconst char *const dbSchema[] = {\n";
    for (const std::string &s : schema()) o << "    " << literal(s) << ",\n";
    o << "    nullptr,\n};\n";
    return o.str();
}

std::string schemaScript() {
    std::ostringstream o;
    o << "-- schema.sql - " << banner << ".\n"
      << "-- The tables, indexes and views of a family's database.\n";
    for (const std::string &s : schema()) o << s << ";\n";
    return o.str();
}

// Writes text to path unless the file already holds it.
void writeFile(const std::string &path, const std::string &text) {
    std::ifstream old(path, std::ios::binary);
    if (old) {
        std::stringstream cur;
        cur << old.rdbuf();
        if (cur.str() == text) return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        std::cerr << path << ": cannot be written\n";
        exit(1);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::cerr << "Usage: dbgen columns.def dbrecords.h dbcatalog.cpp schema.sql\n";
        return 2;
    }
    g.file = argv[1];
    readCatalog(argv[1]);
    layout();
    writeFile(argv[2], recordsHeader());
    writeFile(argv[3], catalogSource());
    writeFile(argv[4], schemaScript());
    return 0;
}
