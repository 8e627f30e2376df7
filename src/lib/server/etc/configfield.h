// configfield.h - the configurable fields of defects, features, files and
// users: the four field sets and sixteen report formats that tavod reads
// from configField/ at start-up, the checking and storing of the field
// values that a create or modify request sends, the change list of a
// modify, the description that the "-configInfo" requests ask for, and the
// formatter that prints a report row through a format.
//
// The sets and formats are filled once, before the daemon forks, and only
// read afterwards; the order fields of a set are the current request's.
// Functions return 0 or the number of the message they appended to the
// caller's message buffer.  A malformed configField file is rejected whole
// at load with a message to the error routine (its object then has no
// configurable fields, or its four formats take their built-in defaults).
#pragma once

#include <cstddef>

#include "db.h"

constexpr int CONFIG_TEXT_SIZE = 32;          // column, attribute, label, title, type: 31 characters
constexpr int CONFIG_COLUMN_LIST_SIZE = 516;  // the select list of a set: 515 characters
constexpr int CONFIG_LINE_MAX = 199;          // characters of a table line
constexpr int CONFIG_MB_LINE_MAX = 599;       // bytes of a table line in a multibyte locale
constexpr int CONFIG_FORMAT_LINE_MAX = 999;   // characters of a format file line
constexpr int CONFIG_SECTION_MAX = 1999;      // characters of a format file section
// The largest table or format file that is read: far more than the
// field tool writes (50 lines of a table, five sections of a format file).
constexpr size_t CONFIG_FILE_MAX = size_t{1} << 20;
constexpr size_t CONFIG_PARM_SIZE = 4096;     // the out attribute-value text of getConfigParm
constexpr size_t CONFIG_REPORT_SIZE = 40000;  // reportBuff (the transfer layer's REPORT_BUFF_SIZE)

// The actions of getConfigParm.
constexpr int CONFIG_CREATE = 1;
constexpr int CONFIG_MODIFY = 2;

// One configurable field, in the order of the active lines of its table file.
struct ConfigFieldEntry {
    char column[CONFIG_TEXT_SIZE];     // the database column (a plain identifier)
    char attribute[CONFIG_TEXT_SIZE];  // the attribute flag without its '-'
    char label[CONFIG_TEXT_SIZE];      // shown in dialogs and change lists
    char title[CONFIG_TEXT_SIZE];      // the column title
    char type[CONFIG_TEXT_SIZE];       // the CONFIG type of its values, or "" for free text
    int create;                        // 1: may be given at creation
    int required;                      // 1: must have a value at creation (only with create)
    int order;                         // position from 1 of its flag in the request's value list, or 0
};

// The configurable fields of one object kind.
struct ConfigFieldSet {
    int count;                                  // active fields, 0 to 20
    int requiredMask;                           // bit i: field i is required
    char columnList[CONFIG_COLUMN_LIST_SIZE];   // "col, col, ..." of the active fields
    ConfigFieldEntry fields[CONFIG_FIELD_COUNT];
};

// The process-wide sets, filled by tavod's start-up.
extern ConfigFieldSet defTbl;   // defects
extern ConfigFieldSet featTbl;  // features
extern ConfigFieldSet fileTbl;  // files
extern ConfigFieldSet userTbl;  // users

// A report format: the format text and the select list of its report.
struct ConfFormat {
    const char *format;   // directives %s and %ld (with flags, width, precision) and %%
    const char *columns;  // "id,..."; "" for a table header
};
constexpr int CONF_FORMAT_COUNT = 16;
// Formats 1 to 16 (0 unused): per object kind from its first number the
// stanza, raw, table and table-header forms.
extern ConfFormat confFormatTbl[CONF_FORMAT_COUNT + 1];
constexpr int CONF_STANZA = 0, CONF_RAW = 1, CONF_TABLE = 2, CONF_HEADER = 3;  // offsets from the first number

// The object kinds, in reading order: their files, formats, built-in
// defaults (catalog messages and column lists without "id,") and table.
struct ConfigObject {
    const char *name;            // "Defect"
    ConfigFieldSet *set;         // its field set
    const char *tableFile;       // relative to the family home
    const char *formatFile;
    int firstFormat;             // its stanza format's number in confFormatTbl
    int stanzaMessage, rawMessage, tableMessage, headerMessage;
    const char *stanzaColumns, *rawColumns, *tableColumns;
    const DbTable *table;        // the table whose columns the fields are
};
inline constexpr ConfigObject configObjects[] = {
    {"Defect", &defTbl, "configField/DefectConfigTbl", "configField/DefectConfigFormat", 1, 782, 670, 740, 697,
     "prefix,name,reference,abstract,duplicate,state,severity,age,compName,answer,releaseName,envName,levelName,"
     "addDate,assignDate,lastUpdate,responseDate,endDate,ownerLogin,originLogin,ownerName,originName,ownerArea,"
     "originArea",
     "prefix,name,compName,releaseName,ownerLogin,state,answer,severity,abstract,age,envName,levelName,duplicate,"
     "lastUpdate,addDate,assignDate,responseDate,endDate,ownerName,ownerArea,reference,originLogin,originName,"
     "originArea",
     "prefix,name,compName,state,originLogin,ownerLogin,severity,age,abstract", &tableDefects},
    {"Feature", &featTbl, "configField/FeatureConfigTbl", "configField/FeatureConfigFormat", 5, 783, 671, 745, 702,
     "prefix,name,reference,abstract,duplicate,compName,state,age,addDate,assignDate,lastUpdate,responseDate,"
     "endDate,ownerLogin,originLogin,ownerName,originName,ownerArea,originArea",
     "prefix,name,compName,ownerLogin,ownerName,state,abstract,age,duplicate,lastUpdate,addDate,assignDate,"
     "responseDate,endDate,ownerArea,reference,originLogin,originName,originArea",
     "prefix,name,compName,state,originLogin,ownerLogin,age,abstract", &tableDefects},
    {"File", &fileTbl, "configField/FileConfigTbl", "configField/FileConfigFormat", 9, 785, 673, 748, 705,
     "baseName,releaseName,compName,versionSID,addDate,dropDate,lastUpdate,pathName,nuVersionSID,nuAddDate,"
     "nuDropDate,nuPathName,userLogin,fmode",
     "baseName,releaseName,compName,versionSID,addDate,dropDate,lastUpdate,pathName,nuVersionSID,nuAddDate,"
     "nuDropDate,nuPathName,userLogin,fmode",
     "nuPathName,releaseName,compName,nuVersionSID,versionSID,dropDate,lastUpdate,userLogin", &tableFiles},
    {"User", &userTbl, "configField/UserConfigTbl", "configField/UserConfigFormat", 13, 798, 684, 770, 726,
     "login,name,area,address,addDate,dropDate,lastUpdate,superUser",
     "login,name,area,address,addDate,dropDate,lastUpdate,superUser",
     "login,name,area,address,addDate,dropDate,lastUpdate,superUser", &tableUsers},
};

// The session's report buffer (CONFIG_REPORT_SIZE bytes) that
// createConfigReport leaves its text in.
extern char reportBuff[];

// Reading at start-up.
int readConfigFields(ConfigFieldSet *set, const char *relPath);
int mbReadConfigFields(ConfigFieldSet *set, const char *relPath);
int readConfigReport();
int confFormatFileCheck(const char *text, size_t n);  // 0, or 990 when readConfigReport would reject it
int loadConfigFields();

// A request's values.
int checkFlag(ConfigFieldSet *set, const char *cmdFlags, const char *values, char *msgBuff);
int getConfigParm(ConfigFieldSet *set, ConfigFieldValues *slots, const char *values, char *attrValues, int action,
                  char *msgBuff);
int getConfEntry(const ConfigFieldSet *set, int n);
int dbgUpdateConfParm(const ConfigFieldSet *set, const ConfigFieldValues *slots, const char *tableName, int id);
int confModifyReport(const ConfigFieldSet *set, const ConfigFieldValues *newSlots, int index, int id, char *changes,
                     char *msgBuff);
int dbModifyRout(void *row);
void createConfigReport(const ConfigFieldSet *set, int raw);

// Report rows.
int dbConvertRout();
void resetConfigAddr();
int confFormatCheck(const char *format, int *directives);
int confFormatRow(char *out, size_t size, const char *format);
