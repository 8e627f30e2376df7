// bench_recdefect.cpp - figures of the defect and feature records on a
// throw-away family made by the family-creation script:
//   - defect + history + note adds per second, all in one transaction;
//   - raw report rows per second over the defect view with 100,000 defects
//     and 3 configurable fields, each row printed through the raw format as
//     a display routine does (and the bare report beside it).
//
// Usage: bench_recdefect [scale]   (scale multiplies the work, default 1)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "configfield.h"
#include "benchutil.h"
#include "db.h"
#include "etc.h"
#include "msg.h"

static struct {
    std::string dir, home;
    const char *family = "bench";
    int nextId = 1000;
    long rows;       // rows seen by the report callbacks
    long bytes;      // bytes they printed
    char line[4096]; // the printed row
} bench;

// Fills a defect record for id.
static void defectOf(DefectRecord *d, int id) {
    memset(d, 0, sizeof *d);
    d->id = id;
    strcpy(d->type, "defect");
    strcpy(d->prefix, "d");
    snprintf(d->name, sizeof d->name, "%d", id);
    d->compId = 1;
    strcpy(d->state, "open");
    strcpy(d->severity, "3");
    snprintf(d->abstract, sizeof d->abstract, "the abstract of defect %d", id);
    strcpy(d->addDate, now());
    strcpy(d->lastUpdate, d->addDate);
    strcpy(d->assignDate, d->addDate);
    d->originId = 1;
    d->ownerId = 1;
}

static void addsInOneTransaction(int scale) {
    int items = 10000 * scale;
    static NoteRecord note;
    double start = benchSeconds();
    for (int i = 0; i < items; i++) {
        DefectRecord d;
        defectOf(&d, bench.nextId++);
        dbgDefectAdd(&d);
        HistoryRecord h{};
        h.defectId = d.id;
        h.userId = 1;
        strcpy(h.action, "open");
        strcpy(h.addDate, d.addDate);
        dbgHistoryAdd(&h);
        note.defectId = d.id;
        note.userId = 1;
        strcpy(note.action, "open");
        strcpy(note.addDate, d.addDate);
        snprintf(note.remarks, sizeof note.remarks, "Found while testing build %d.\nSteps:\t1|2|3\n", i);
        dbgNoteAdd(&note);
    }
    if (dbCommit() != 0) exit(1);
    double t = benchSeconds() - start;
    printf("defect + history + note adds, one transaction: %9.0f items/s  (%d items, commit included)\n",
           items / t, items);
}

// The display routine of the raw report: integer columns as values, the row
// through the raw format.
static int rawRow(void *) {
    dbConvertRout();
    int n = confFormatRow(bench.line, sizeof bench.line, confFormatTbl[2].format);
    resetConfigAddr();
    bench.rows++;
    bench.bytes += n;
    return 0;
}

// The bare report: the row is only counted.
static int countRow(void *) {
    bench.rows++;
    return 0;
}

static void rawReport(int scale) {
    int defects = 100000 * scale;
    const char *columns[] = {"CF_PHASE", "CF_SITE", "CF_CUSTOMER"};
    std::string list;
    for (const char *c : columns) {
        dbExecute((std::string("ALTER TABLE DEFECTS ADD COLUMN ") + c + " " + dbConfigColumnType).c_str());
        list += (list.empty() ? "" : ",") + std::string(c);
    }
    char text[DB_STATEMENT_SIZE];
    dbExecute("DROP VIEW DEFECTVIEW");
    dbViewStatement(tableDefectView, list.c_str(), text, sizeof text);
    dbExecute(text);
    if (dbCommit() != 0) exit(1);
    std::ofstream(bench.home + "/configField/DefectConfigTbl")
        << "yes|CF_PHASE|phase|Phase:|Phase|yes|no|phase\n"
           "yes|CF_SITE|site|Site:|Site|yes|no|\n"
           "yes|CF_CUSTOMER|customer|Customer:|Customer|yes|no|\n";
    passwdSet(bench.family, bench.home.c_str());
    if (loadConfigFields() != 0 || defTbl.count != 3) exit(1);

    int have = bench.nextId - 1000;
    ConfigFieldValues values{};
    strcpy(values.value[0], "design");
    strcpy(values.value[2], "Acme Corporation");
    double start = benchSeconds();
    for (int i = have; i < defects; i++) {
        DefectRecord d;
        defectOf(&d, bench.nextId++);
        dbgDefectAdd(&d);
        snprintf(values.value[1], CONFIG_FIELD_SIZE, "site %d", i % 17);
        dbgUpdateConfParm(&defTbl, &values, "Defects", d.id);
    }
    if (dbCommit() != 0) exit(1);
    double load = benchSeconds() - start;
    printf("defect add + configurable values:              %9.0f items/s  (%d items, one transaction)\n",
           (defects - have) / load, defects - have);

    char msg[MSG_BUFF_SIZE] = "";
    dbTransactionMode(DB_TX_READ);
    bench.rows = bench.bytes = 0;
    start = benchSeconds();
    if (dbReport(TBL_DEFECTVIEW, "1=1", countRow, msg, confFormatTbl[2].columns) != 0) fputs(msg, stderr);
    double bare = benchSeconds() - start;
    long bareRows = bench.rows;
    bench.rows = bench.bytes = 0;
    start = benchSeconds();
    if (dbReport(TBL_DEFECTVIEW, "1=1", rawRow, msg, confFormatTbl[2].columns) != 0) fputs(msg, stderr);
    double raw = benchSeconds() - start;
    if (dbCommit() != 0) exit(1);
    dbTransactionMode(DB_TX_WRITE);
    printf("raw report rows, defect view, 3 fields:        %9.0f rows/s  (%ld rows, %.1f MB of lines)\n",
           bench.rows / raw, bench.rows, bench.bytes / 1e6);
    printf("  the same report without formatting:          %9.0f rows/s  (%ld rows)\n", bareRows / bare, bareRows);
}

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1) scale = 1;
    if (benchFamily(bench.family, &bench.dir, &bench.home) != 0) return 1;
    addsInOneTransaction(scale);
    rawReport(scale);
    dbExit();
    std::error_code ignored;
    std::filesystem::remove_all(bench.dir, ignored);
    return 0;
}
