// config.cpp - the record unit of CONFIG: the insert of one value, the
// exact, prefix and default lookups of a typed value, the walk over every
// row and the removal of all rows.
//
// Runs in the worker, the archive and the restore programs, inside the
// caller's transaction.  Every database error takes the fatal-error path.
//
// The prefix lookup is given the typed value followed by one '%' (the "any
// rest" mark of its callers).  Only that final '%' is a wildcard: a '%' or
// '_' that the user typed stands for itself, so "1_" finds "1_a" but never
// "10"; names are compared byte for byte, so case counts.
#include <cstring>

#include "db.h"

// Add: the six columns from the record; type, name, dflt and description
// cleaned; 0.
int dbgConfigAdd(ConfigRecord *configRecord) { return dbAdd(tableConfig, configRecord); }

// Cursor over the values of type whose names begin with namePattern less its
// final '%' (every value of the type for "%" alone); without a final '%', the
// value named namePattern.  A prefix longer than NAME finds nothing.  Open
// flag configC1_open; the keys count when the cursor opens.
int dbgConfigGetPartialMatch(int mode, ConfigRecord *configRecord, const char *type, const char *namePattern) {
    static DbCursor configC1 = {{CONFIG_SELECT " WHERE TYPE=?1 AND (NAME=?2 OR"
                                               " (?3=1 AND (?2 IS NULL OR substr(NAME,1,length(?2))=?2)))"}};
    char prefix[CONFIG_NAME_SIZE] = "";
    int open = 0;
    if (mode != 2 && !configC1.open && namePattern) {
        size_t n = strlen(namePattern);
        open = n > 0 && namePattern[n - 1] == '%';
        n -= static_cast<size_t>(open);
        if (n < sizeof prefix) {
            memcpy(prefix, namePattern, n);
            prefix[n] = '\0';
        } else {
            open = 0;
        }
    }
    return dbScan(configC1, mode, tableConfig, configRecord, {type, prefix, open});
}

// Get the value of type named name: 0 read, 1 none (record untouched).
int dbgConfigGetExactMatch(ConfigRecord *configRecord, const char *type, const char *name) {
    static DbStatement s = {CONFIG_SELECT " WHERE TYPE=?1 AND NAME=?2"};
    return dbRead(s, tableConfig, configRecord, {type, name});
}

// Get the value of type whose DFLT is dflt (the callers pass "yes"): 0 read,
// 1 none.
int dbgConfigGetDefault(ConfigRecord *configRecord, const char *type, const char *dflt) {
    static DbStatement s = {CONFIG_SELECT " WHERE TYPE=?1 AND DFLT=?2"};
    return dbRead(s, tableConfig, configRecord, {type, dflt});
}

// Cursor over every row (open flag configC2_open).
int dbgConfigGetList(int mode, ConfigRecord *configRecord) {
    static DbCursor configC2 = {{CONFIG_SELECT}};
    return dbScan(configC2, mode, tableConfig, configRecord, {});
}

// Removes every row; 0.
int dbgConfigDeleteAll() {
    static DbStatement s = {"DELETE FROM CONFIG"};
    return dbChange(s, {});
}
