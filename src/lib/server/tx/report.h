// report.h - the report table of the report transaction: per registry
// number of a table or view four
// format slots, indexed by the report form, each naming the texts of the
// form and the display callback that formats one row.  Constant data, read
// by the report transaction, the help listing and the tests.
#pragma once

#include <array>

#include "db.h"
#include "txdisplay.h"

// The report forms, as the client sends them.
constexpr int REP_SHORT = 0, REP_RAW = 1, REP_TABLE = 2, REP_LONG = 3;
constexpr int REP_FORMS = 4;
constexpr int repTableLen = TABLE_COUNT;  // every registry number has its entry

// One form of one table or view.
struct ReportFormat {
    int body = 0;                      // the format of one row; 0: the view has no such form
    int header = 0;                    // printed once before the rows; 0: none
    int footer = 0;                    // printed after the rows with the row count; 0: none
    DisplayCallback display = nullptr; // formats one row and sends it; returns 0
    int configurable = 0;              // 1: body and header are configurable report formats
};

using ReportTable = std::array<std::array<ReportFormat, REP_FORMS>, repTableLen>;
extern const ReportTable reports;

// The display callbacks of the authority and interest tables.
int authoritySDisplay(void *row, const char *format, FILE *stream);
int authorityRDisplay(void *row, const char *format, FILE *stream);
int authorityTDisplay(void *row, const char *format, FILE *stream);
int interestSDisplay(void *row, const char *format, FILE *stream);
int interestRDisplay(void *row, const char *format, FILE *stream);
int interestTDisplay(void *row, const char *format, FILE *stream);
