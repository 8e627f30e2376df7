// configvalue.cpp - values resolved against the family's configuration
// lists (the CONFIG rows of one type): an exact name, else the one name
// that begins with the value, else, without a value, the type's default.
// Declared in configlookup.h, which the configurable fields and the
// transactions include.
//
// Runs in the worker (and in every program that checks configurable
// fields) inside the caller's transaction; only reads.  A refusal is one of
// messages 352, 353, 366 and 1686 in the caller's message buffer; a database
// error takes the fatal-error path.  The schema keeps one default per type;
// a type that still has several (rows loaded around it) has no usable
// default and is answered with message 1686.  A '%' or '_' in a value stands for
// itself: only the end of the value is open (see the CONFIG unit).
#include <cstdio>
#include <cstring>

#include "configlookup.h"
#include "db.h"
#include "msg.h"
#include "textcheck.h"

// The exact row, else every row whose name begins with value, counted; the
// record holds the last row read.  A value longer than any name matches
// only exactly.
int configFind(const char *type, const char *value, ConfigRecord *configRecord) {
    memset(configRecord, 0, sizeof *configRecord);
    const char *t = type ? type : "";
    const char *v = value ? value : "";
    if (dbgConfigGetExactMatch(configRecord, t, v) == 0) return 1;
    char pattern[CONFIG_NAME_SIZE + 1];
    if (snprintf(pattern, sizeof pattern, "%s%%", v) >= static_cast<int>(sizeof pattern)) return 0;
    int count = 0;
    dbgConfigGetPartialMatch(0, configRecord, t, pattern);
    while (dbgConfigGetPartialMatch(1, configRecord, t, pattern) == 0) count++;
    dbgConfigGetPartialMatch(2, configRecord, t, pattern);
    return count;
}

// The default row of the type: 0, or 1 (none) or 2 (several) with the
// record cleared.  The rows of the type are walked and their defaults
// counted, since a single-row read of a default that a hand-made load gave
// twice would take the fatal-error path.
int configGetDefault(const char *type, ConfigRecord *configRecord) {
    memset(configRecord, 0, sizeof *configRecord);
    ConfigRecord row{};
    int defaults = 0;
    dbgConfigGetPartialMatch(0, &row, type ? type : "", "%");
    while (dbgConfigGetPartialMatch(1, &row, type ? type : "", "%") == 0) {
        if (strcmp(row.dflt, "yes") != 0) continue;
        if (defaults++ == 0) *configRecord = row;
    }
    dbgConfigGetPartialMatch(2, &row, type ? type : "", "%");
    if (defaults == 1) return 0;
    memset(configRecord, 0, sizeof *configRecord);
    return defaults == 0 ? 1 : 2;
}

// The value is copied before the lookups, since name may be the value's
// own buffer.
int configResolve(const char *type, const char *value, char *name, char *msgBuff) {
    ConfigRecord r;
    const char *t = type ? type : "";
    if (value == nullptr) {
        int rc = configGetDefault(t, &r);
        if (rc == 1) return msgLoad(msgBuff, 353, t);
        if (rc != 0) return msgLoad(msgBuff, 1686, t);
    } else {
        char given[CONFIG_NAME_SIZE * 8];
        snprintf(given, sizeof given, "%s", value);
        int matches = configFind(t, given, &r);
        char shown[sizeof given * 2];
        if (matches == 0) return msgLoad(msgBuff, 352, textEscape(given, shown, sizeof shown), t);
        if (matches > 1) return msgLoad(msgBuff, 366, textEscape(given, shown, sizeof shown), t);
    }
    memmove(name, r.name, strlen(r.name) + 1);
    return 0;
}
