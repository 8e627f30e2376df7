// configlookup.h - values resolved against the family's configuration
// lists (the CONFIG rows of one type), as the configurable fields and the
// transactions need them.  Defined in src/lib/server/tx/configvalue.cpp
// (library tavoconfigvalues).
#pragma once

struct ConfigRecord;

// The number of rows of type that match value: 1 with the record filled
// when a row has exactly that name; otherwise the number of rows whose name
// begins with value, the record holding the last of them.
int configFind(const char *type, const char *value, ConfigRecord *configRecord);
// 0 with the record filled by the type's default row (DFLT "yes"); 1 when
// the type has none, 2 when it has several (the record cleared).
int configGetDefault(const char *type, ConfigRecord *configRecord);
// Resolves value (or, when NULL, the type's default) to a full name, copied
// to name (32 bytes; it may be the value's own buffer).  Returns 0, or 352
// (no such name), 366 (several names begin with it), 353 (no default) or
// 1686 (several defaults) after loading the message.
int configResolve(const char *type, const char *value, char *name, char *msgBuff);
