// config.h - the record unit of CONFIG (ConfigRecord): the family's lists of
// allowed values (severities, name prefixes, answers, level types, the value
// types of configurable fields), each with at most one default.
#pragma once

struct ConfigRecord;

int dbgConfigAdd(ConfigRecord *configRecord);
int dbgConfigGetPartialMatch(int mode, ConfigRecord *configRecord, const char *type, const char *namePattern);
int dbgConfigGetExactMatch(ConfigRecord *configRecord, const char *type, const char *name);
int dbgConfigGetDefault(ConfigRecord *configRecord, const char *type, const char *dflt);
int dbgConfigGetList(int mode, ConfigRecord *configRecord);
int dbgConfigDeleteAll();
