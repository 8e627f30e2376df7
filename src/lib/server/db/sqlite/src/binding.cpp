// binding.cpp - the dynamic binding (how a fetched row of any select list
// lies in memory), the rows a cursor keeps from its open, and the
// preparation of dynamic statement texts.
//
// The binding's rule: the select-list items one after the other from the
// start of the row; an integer column at the next multiple of 4, 4 bytes; a
// text column of declared width n (VARCHAR2(n)) n + 1 bytes; a long text
// 32000 bytes; a date 26.  A column without a declared type (an expression)
// is an integer when its first value is one, else a text of 255 bytes.  The
// record structs of the catalog have exactly this layout, so "select *" of a
// registered table fills its record.  Nothing here blocks or fails beyond
// the recorded errors it returns.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "dbcore.h"

constexpr int EXPRESSION_TEXT_SIZE = 256;

// The slot of a column of declared type decl (NULL for an expression, whose
// first value, when row is 1, decides).
static DbSlot slotOf(const char *decl, sqlite3_stmt *st, int i, int row) {
    if (decl == nullptr) {
        if (row && sqlite3_column_type(st, i) == SQLITE_INTEGER) return {DB_INT, 4, 0};
        return {DB_TEXT, EXPRESSION_TEXT_SIZE, 0};
    }
    char upper[64];
    size_t n = 0;
    for (; decl[n] && n + 1 < sizeof upper; n++) upper[n] = static_cast<char>(toupper(static_cast<unsigned char>(decl[n])));
    upper[n] = '\0';
    if (strstr(upper, "CHAR")) {
        const char *paren = strchr(upper, '(');
        int width = paren ? atoi(paren + 1) : EXPRESSION_TEXT_SIZE - 1;
        if (width < 1) width = 1;
        return {DB_TEXT, width + 1, 0};
    }
    if (strstr(upper, "INT") || strstr(upper, "NUMBER")) return {DB_INT, 4, 0};
    if (strstr(upper, "LONG")) return {DB_TEXT, DB_LONG_SIZE, 0};
    if (strstr(upper, "DATE")) return {DB_TEXT, DB_DATE_SIZE, 0};
    return {DB_TEXT, EXPRESSION_TEXT_SIZE, 0};
}

int dbLayoutRow(sqlite3_stmt *st, int row, DbLayout *layout) {
    int n = sqlite3_column_count(st);
    if (n > FORMAT_SLOTS - 1) return dbLayerError(DB_ERR_GENERAL, "a select list has at most 50 columns");
    layout->slots.clear();
    int offset = 0;
    for (int i = 0; i < n; i++) {
        DbSlot slot = slotOf(sqlite3_column_decltype(st, i), st, i, row);
        if (slot.kind == DB_INT) offset = (offset + 3) & ~3;
        slot.offset = offset;
        offset += slot.size;
        layout->slots.push_back(slot);
    }
    if (offset > DB_ROW_SIZE) return dbLayerError(DB_ERR_GENERAL, "the select list does not fit in a row");
    layout->size = offset;
    return 0;
}

void dbFillRow(sqlite3_stmt *st, const DbLayout &layout, char *buf) {
    for (size_t i = 0; i < layout.slots.size(); i++) {
        const DbSlot &slot = layout.slots[i];
        int col = static_cast<int>(i);
        if (sqlite3_column_type(st, col) == SQLITE_NULL) {  // NULL reads as 0 or "", never as the last row's value
            if (slot.kind == DB_INT) memset(buf + slot.offset, 0, sizeof(int));
            else buf[slot.offset] = '\0';
            continue;
        }
        if (slot.kind == DB_INT) {
            int v = sqlite3_column_int(st, col);
            memcpy(buf + slot.offset, &v, sizeof v);
        } else {
            const unsigned char *text = sqlite3_column_text(st, col);
            int len = text ? sqlite3_column_bytes(st, col) : 0;
            if (len > slot.size - 1) len = slot.size - 1;
            if (len > 0) memcpy(buf + slot.offset, text, static_cast<size_t>(len));
            buf[slot.offset + len] = '\0';
        }
    }
}

// A stored row: per column a tag ('n' NULL, 'i' integer, 't' text), then for
// an integer its 4 bytes, for a text its 4-byte length and its bytes.
void dbStoreRow(sqlite3_stmt *st, DbRowStore *store) {
    std::string row;
    int n = sqlite3_column_count(st);
    for (int i = 0; i < n; i++) {
        int type = sqlite3_column_type(st, i);
        if (type == SQLITE_NULL) {
            row += 'n';
        } else if (type == SQLITE_INTEGER) {
            int v = sqlite3_column_int(st, i);
            row += 'i';
            row.append(reinterpret_cast<const char *>(&v), sizeof v);
        } else {
            int v = sqlite3_column_int(st, i);  // the value as a number, for an integer field
            const unsigned char *text = sqlite3_column_text(st, i);
            int len = text ? sqlite3_column_bytes(st, i) : 0;
            row += 't';
            row.append(reinterpret_cast<const char *>(&v), sizeof v);
            row.append(reinterpret_cast<const char *>(&len), sizeof len);
            row.append(reinterpret_cast<const char *>(text), static_cast<size_t>(len));
        }
    }
    store->rows.push_back(std::move(row));
}

// Walks a stored row, calling put(column, tag, number, text, length) for each
// column.
template <typename Put>
static void walkRow(const std::string &row, Put put) {
    size_t p = 0;
    for (int col = 0; p < row.size(); col++) {
        char tag = row[p++];
        int number = 0, len = 0;
        const char *text = "";
        if (tag == 'i' || tag == 't') {
            memcpy(&number, row.data() + p, sizeof number);
            p += sizeof number;
        }
        if (tag == 't') {
            memcpy(&len, row.data() + p, sizeof len);
            p += sizeof len;
            text = row.data() + p;
            p += static_cast<size_t>(len);
        }
        put(col, tag, number, text, len);
    }
}

// Writes a text of len bytes into a field of size bytes, cut to fit.
static void putText(char *field, int size, const char *text, int len) {
    if (len > size - 1) len = size - 1;
    if (len > 0) memcpy(field, text, static_cast<size_t>(len));
    field[len] = '\0';
}

void dbUnstoreRow(const std::string &row, const DbTable &table, void *record) {
    char *base = static_cast<char *>(record);
    walkRow(row, [&](int col, char tag, int number, const char *text, int len) {
        if (col >= table.count) return;
        const DbColumn &c = table.columns[col];
        if (c.kind == DB_INT) {
            int v = tag == 'n' ? 0 : number;
            memcpy(base + c.offset, &v, sizeof v);
        } else if (tag == 'i') {
            char digits[16];
            int n = snprintf(digits, sizeof digits, "%d", number);
            putText(base + c.offset, c.size, digits, n);
        } else {
            putText(base + c.offset, c.size, text, tag == 'n' ? 0 : len);
        }
    });
}

void dbUnstoreLayout(const std::string &row, const DbLayout &layout, char *buf) {
    walkRow(row, [&](int col, char tag, int number, const char *text, int len) {
        if (col >= static_cast<int>(layout.slots.size())) return;
        const DbSlot &slot = layout.slots[static_cast<size_t>(col)];
        if (tag == 'n') {
            if (slot.kind == DB_INT) memset(buf + slot.offset, 0, sizeof(int));
            else buf[slot.offset] = '\0';
        } else if (slot.kind == DB_INT) {
            memcpy(buf + slot.offset, &number, sizeof number);
        } else if (tag == 'i') {
            char digits[16];
            int n = snprintf(digits, sizeof digits, "%d", number);
            putText(buf + slot.offset, slot.size, digits, n);
        } else {
            putText(buf + slot.offset, slot.size, text, len);
        }
    });
}

int dbPrepareDynamic(const char *text, sqlite3_stmt **out) {
    *out = nullptr;
    sqlite3 *db = dbHandle();
    if (db == nullptr) return dbLayerError(DB_ERR_NO_SESSION, "not logged on");
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, text, -1, &st, &tail) != SQLITE_OK) return dbEngineError();
    while (tail && isspace(static_cast<unsigned char>(*tail))) tail++;
    if (st == nullptr || (tail && *tail)) {
        sqlite3_finalize(st);
        return dbLayerError(DB_ERR_GENERAL, st ? "only one statement may be given" : "no statement was given");
    }
    *out = st;
    return 0;
}
