// configfields.h - the configurable fields of defects, features, files and
// users as the client learns them from "-raw -configInfo" (configinfo.cpp),
// read by the field dialogs and the query dialogs.
#pragma once

#include <X11/Intrinsic.h>

#include <string>

constexpr int CONFIG_MAX = 23;    // configurable fields of one object kind
constexpr int CONFIG_TEXT = 48;   // bytes of one text of a field record

// One configurable field.
struct ConfigFieldRecord {
    char label[CONFIG_TEXT];      // row label in dialogs
    char title[CONFIG_TEXT];      // list column title; empty: no column
    char attribute[CONFIG_TEXT];  // flag " -<attribute> "
    char column[CONFIG_TEXT];     // database column (an identifier, checked on load)
    char type[CONFIG_TEXT];       // configuration type of the choices; empty: free text
    unsigned char required;       // 1 when a value must be given
};

// The configurable fields of one object kind.
struct ConfigFieldTable {
    int count;
    ConfigFieldRecord records[CONFIG_MAX];
    int createCount;
    ConfigFieldRecord *createList[CONFIG_MAX];  // the fields offered on create, in order
};

extern ConfigFieldTable defectConfigFields, featureConfigFields, fileConfigFields, userConfigFields;

void get_config_info(Widget parent);
void reset_config_info(ConfigFieldTable *table, int window);
int request_config(const char *command, ConfigFieldTable *table, int window, Widget parent, std::string &failures);
void fill_config(char *output, ConfigFieldTable *table, int window, Widget parent);
int support_configFields(int window);
