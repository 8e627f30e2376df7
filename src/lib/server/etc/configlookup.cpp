// configlookup.cpp - configResolve and configGetDefault over the CONFIG
// table, with fixed statements of their own (see configlookup.h).
//
// Runs in the worker inside the caller's transaction; only reads.  A
// database error takes the fatal-error path; a refusal is one of messages
// 352, 353 and 366 appended to the caller's message buffer.  A beginning is
// compared as text, so '%' and '_' in a value are plain characters.
#include <cstring>

#include "configlookup.h"
#include "db.h"
#include "msg.h"

// Clears the record and reads the type's default row (DFLT "yes") into it.
// Returns 0, or 1 when the type has no default.
int configGetDefault(const char *type, ConfigRecord *configRecord) {
    static DbStatement s = {CONFIG_SELECT " WHERE TYPE=?1 AND DFLT=?2"};
    memset(configRecord, 0, sizeof *configRecord);
    return dbRead(s, tableConfig, configRecord, {type, "yes"});
}

// Resolves value in the CONFIG list of type: the row whose name equals it,
// or else the one row whose name begins with it; without a value the type's
// default.  The full name goes to name (32 bytes; it may be the value's own
// buffer).  Returns 0, or 352 (no such name), 366 (several begin with it)
// or 353 (no default) with the message appended to msgBuff.
int configResolve(const char *type, const char *value, char *name, char *msgBuff) {
    static DbStatement exact = {CONFIG_SELECT " WHERE TYPE=?1 AND NAME=?2"};
    static DbStatement count = {"SELECT COUNT(*) FROM CONFIG WHERE TYPE=?1 AND substr(NAME,1,length(?2))=?2"};
    static DbStatement begins = {CONFIG_SELECT " WHERE TYPE=?1 AND substr(NAME,1,length(?2))=?2"};
    ConfigRecord r{};
    if (value == nullptr) {
        if (configGetDefault(type, &r) != 0) return msgLoad(msgBuff, 353, type);
    } else {
        char given[CONFIG_NAME_SIZE * 8];
        snprintf(given, sizeof given, "%s", value);
        if (dbRead(exact, tableConfig, &r, {type, given}) != 0) {
            int n = dbCount(count, {type, given});
            if (n == 0) return msgLoad(msgBuff, 352, given, type);
            if (n > 1) return msgLoad(msgBuff, 366, given, type);
            if (dbRead(begins, tableConfig, &r, {type, given}) != 0) return msgLoad(msgBuff, 352, given, type);
        }
    }
    memmove(name, r.name, strlen(r.name) + 1);
    return 0;
}
