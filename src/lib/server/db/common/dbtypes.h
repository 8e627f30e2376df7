// dbtypes.h - the types that describe the schema to the database layer: a
// column of a record, a table or view with its columns, and the buffers that
// every reader shares.  The column catalog (columns.def) fills them: dbgen
// writes one DbTable per table and view into the generated dbcatalog.cpp,
// beside the record structs of dbrecords.h.
//
// Layout rule of every record (the rule of the dynamic binding as well): the
// columns lie one after the other in column order; an integer column is a
// 32-bit signed integer at the next multiple of 4, a text column of size N is
// N bytes holding at most N-1 bytes of text and the terminator.  A C++ struct
// of int and char[N] members in that order has exactly this layout, which the
// generated code checks at compile time.
#pragma once

#include <cstddef>

// Kinds of column.
enum DbKind : int {
    DB_INT = 1,   // 32-bit signed integer; NULL reads as 0
    DB_TEXT = 2,  // text of at most size-1 bytes; "" is stored as NULL, NULL reads as ""
};

constexpr int DB_DATE_SIZE = 26;      // a date column: the text of now()
constexpr int DB_LONG_SIZE = 32000;   // a long text column (remarks)
constexpr int DB_ROW_SIZE = 32400;    // a list block and the report row buffer
constexpr int DB_STATEMENT_SIZE = 4096;  // a dynamic statement, terminator included

// The values of the configurable fields that follow a defect, feature, file
// or user record in the transactions' buffers: 20 texts of at most 171 bytes.
constexpr int CONFIG_FIELD_COUNT = 20;
constexpr int CONFIG_FIELD_SIZE = 172;
struct ConfigFieldValues {
    char value[CONFIG_FIELD_COUNT][CONFIG_FIELD_SIZE];
};

// One column of a table or view, in record order.
struct DbColumn {
    const char *name;   // SQL name, upper case ("LASTUPDATE")
    const char *field;  // record field ("lastUpdate")
    int kind;           // DB_INT or DB_TEXT
    int size;           // bytes in the record: 4, or the text field's N
    int offset;         // byte offset of the field in the record
    int raw;            // 1: the insert stores the text as given (remarks)
};

// One table or view of the catalog.
struct DbTable {
    const char *name;          // SQL name ("USERS", "DEFECTVIEW")
    const char *cname;         // name of its descriptor and registry spelling ("Users")
    const char *record;        // record struct ("UserRecord")
    const DbColumn *columns;   // count columns in record order
    int count;
    int recordSize;            // sizeof the record struct
    int isView;                // 1 for a view (read only)
    int configurable;          // 1: configurable-field columns follow the record's
    const char *insert;        // tables: "INSERT INTO T (...) VALUES (?1,...)"; views: NULL
    const char *select;        // "SELECT <every column> FROM T"
    const char *viewSelect;    // views: the select list with its sources ("d.ID AS ID,...")
    const char *viewFrom;      // views: "DEFECTS d LEFT JOIN ... WHERE ..."
    const char *configAlias;   // views: the source alias of the configurable columns, or NULL
    int distinct;              // views: 1 for SELECT DISTINCT
};
