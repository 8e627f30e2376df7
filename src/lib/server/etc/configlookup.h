// configlookup.h - the two reads of the CONFIG lists that the configurable
// fields need: a value resolved by exact name or unique beginning, and a
// type's default.  These are the configuration services of the
// transactions, kept here in the least form that the configurable fields
// use (plain reads of CONFIG by fixed statements); they go when the
// transactions' own are linked.
#pragma once

struct ConfigRecord;

int configGetDefault(const char *type, ConfigRecord *configRecord);
int configResolve(const char *type, const char *value, char *name, char *msgBuff);
