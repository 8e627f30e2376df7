// ageclear.cpp - the age reset tool: recomputes AGE of every active defect
// and feature of the family that TAVO_FAMILY names, in calendar days
// ("fullweek") or working days ("workweek").
//
// Run by hand or from a periodic job.  Every update is committed at once,
// so a run that a database error ends (message 108, status 1) keeps the
// ages already written.  Messages go to standard output only.  A row whose
// add date lacks its three date parts keeps its age.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "db.h"
#include "etc.h"
#include "msg.h"
#include "tools.h"

// The longest login that ageclear accepts from TAVO_FAMILY.
constexpr size_t AGECLEAR_LOGIN_MAX = 128;

// The states whose age is recomputed.
constexpr const char *activeStates[] = {"open", "working", "design", "size", "review"};

// 1 when state is one of the active states.
static int isActive(const char *state) {
    for (const char *s : activeStates)
        if (strcmp(s, state) == 0) return 1;
    return 0;
}

// Recomputes the ages; exits 0 when every row was handled and committed, 1
// otherwise.
int main(int argc, char **argv) {
    stdStart();
    msgInit();
    if (argc != 2) {
        fputs(msgGet(949), stdout);
        return 1;
    }
    AgeType type;
    if (strcmp(argv[1], "fullweek") == 0) type = AGE_FULLWEEK;
    else if (strcmp(argv[1], "workweek") == 0) type = AGE_WORKWEEK;
    else {
        fputs(msgGet(950), stdout);
        return 1;
    }
    if (toolConnect(951, AGECLEAR_LOGIN_MAX) != 0) return 1;

    static DbCursor rows = {{DEFECTS_SELECT}};
    static DbStatement update = {"UPDATE DEFECTS SET AGE=?1 WHERE ID=?2"};
    DefectRecord row;
    time_t now = time(nullptr);
    dbScan(rows, 0, tableDefects, &row, {});
    while (dbScan(rows, 1, tableDefects, &row, {}) == 0) {
        time_t base;
        if (!isActive(row.state) || ageBaseTime(row.addDate, now, &base) != 0) continue;
        dbChange(update, {ageDays(base, now, type), row.id});
        if (dbCommit() != 0) return 1;
    }
    if (dbCommit() != 0) return 1;
    dbExit();
    msgClose();
    return stdEnd(0);
}
