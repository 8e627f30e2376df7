// configinfo.cpp - the configurable fields of the family, read from
// "Defect -raw -configInfo" and its kin: one line per field, seven fields
// separated by "|" (label, title, attribute, column, create, required,
// type).  The defect answer starts with the built-in Prefix and Severity
// lines, the feature answer with Prefix; their required marks become the
// built-in field flags of xlumen.
//
// Loading fills one table per object kind and adds the titled fields as
// columns of the defects, features, files and users windows, after their
// base columns; the n-th configurable field is raw field (count - 23 + n).
#include <cctype>
#include <cstring>
#include <string>

#include "configfields.h"
#include "stal.h"

ConfigFieldTable defectConfigFields, featureConfigFields, fileConfigFields, userConfigFields;

constexpr int INFO_FIELDS = 7;

// 1 for the windows whose lines end with configurable fields.
int support_configFields(int window) { return window == 5 || window == 6 || window == 8 || window == 18; }

// Empties a table and removes the window's configurable columns.
void reset_config_info(ConfigFieldTable *table, int window) {
    table->count = table->createCount = 0;
    int first = xlumen.rawFieldCount[window] - CONFIG_MAX;
    for (int f = first; f >= 0 && f < xlumen.rawFieldCount[window]; f++) {
        xlumen.columnTitle[window][f] = nullptr;
        xlumen.baseWidth[window][f] = 1;
    }
    int base = xlumen.baseDisplayCount[window];
    for (int c = base; c < base + CONFIG_MAX && c < MAX_COLUMNS; c++) xlumen.displayMap[window][c] = -1;
    xlumen.displayCount[window] = base;
}

// 1 when text is a plain SQL identifier (a letter or "_", then letters,
// digits and "_").
static int isIdentifier(const char *text) {
    if (!(isalpha((unsigned char)*text) || *text == '_')) return 0;
    for (const char *p = text; *p; p++)
        if (!(isalnum((unsigned char)*p) || *p == '_')) return 0;
    return 1;
}

// Converts one wide field into a 48-byte text (message 1049 and the empty
// text when it does not fit or convert).
static void fieldText(char *buffer, wchar_t *field, Widget parent) {
    buffer[0] = '\0';
    convertToString(buffer, field, CONFIG_TEXT, parent);
}

// Reads lineCount built-in lines into the built-in flags from firstFlag on;
// returns where the text goes on.
wchar_t *get_field_attributes(wchar_t *wideText, wchar_t **fields, Widget parent, int firstFlag, int lineCount) {
    for (int i = 0; i < lineCount && *wideText; i++) {
        wideText = fill_raw_record(wideText, fields, INFO_FIELDS);
        char required[CONFIG_TEXT];
        fieldText(required, fields[5], parent);
        xlumen.builtinFlags[firstFlag + i] = strcmp(required, "yes") == 0;
    }
    return wideText;
}

// Fills one record from the seven fields of a line; links it into the
// create list and, when it has a title, into the window's columns.
void fill_config_struct(ConfigFieldRecord *record, ConfigFieldTable *table, int *createCount, wchar_t **fields,
                        int rawField, int window, int *displayedCount, Widget parent) {
    char create[CONFIG_TEXT], required[CONFIG_TEXT];
    fieldText(record->label, fields[0], parent);
    fieldText(record->title, fields[1], parent);
    fieldText(record->attribute, fields[2], parent);
    fieldText(record->column, fields[3], parent);
    fieldText(record->type, fields[6], parent);
    fieldText(create, fields[4], parent);
    fieldText(required, fields[5], parent);
    // The column goes into where clauses: only an identifier is kept.
    if (!isIdentifier(record->column)) record->column[0] = '\0';
    if (strcmp(create, "yes") == 0) table->createList[(*createCount)++] = record;
    record->required = strcmp(required, "yes") == 0;
    if (record->title[0] && *displayedCount < MAX_COLUMNS && rawField >= 0 && rawField < MAX_COLUMNS) {
        xlumen.displayMap[window][(*displayedCount)++] = rawField;
        xlumen.columnTitle[window][rawField] = record->title;
        xlumen.baseWidth[window][rawField] = get_dsp_width(record->title) + 1;
    }
}

// Loads one command's answer into the table and the window's layout.
void fill_config(char *output, ConfigFieldTable *table, int window, Widget parent) {
    int displayed = xlumen.baseDisplayCount[window];
    int rawField = xlumen.rawFieldCount[window] - CONFIG_MAX;
    size_t n = strlen(output);
    auto *wide = (wchar_t *)XtMalloc((Cardinal)((n + 1) * sizeof(wchar_t)));
    wide[0] = L'\0';
    convertToWideChar(output, wide, (int)(n + 1), parent);
    int widths[INFO_FIELDS] = {1, 1, 1, 1, 1, 1, 1};
    int lines = analyse_buffer(wide, widths, INFO_FIELDS, parent);
    wchar_t *fields[INFO_FIELDS];
    wchar_t *p = wide;
    if (window == 5) p = get_field_attributes(p, fields, parent, 0, 2), lines -= 2;
    if (window == 6) p = get_field_attributes(p, fields, parent, 2, 1), lines -= 1;
    for (; lines > 0 && *p && table->count < CONFIG_MAX; lines--) {
        p = fill_raw_record(p, fields, INFO_FIELDS);
        ConfigFieldRecord *record = &table->records[table->count++];
        fill_config_struct(record, table, &table->createCount, fields, rawField++, window, &displayed, parent);
    }
    xlumen.displayCount[window] = displayed;
    XtFree((char *)wide);
}

// Runs one configuration command and loads its answer; 1 when it wrote
// nothing on standard error, else 0 with the error text added to failures
// (message 1253 naming the command, then the program's own text).
int request_config(const char *command, ConfigFieldTable *table, int window, Widget parent, std::string &failures) {
    char *output, *errors;
    lumen_command(command, &output, &errors, nullptr);
    if (errors) {
        std::string cmd = command;
        while (!cmd.empty() && cmd.back() == ' ') cmd.pop_back();
        failures += msgGet(1253, cmd.c_str());
        failures += errors;
        if (failures.back() != '\n') failures += '\n';
        XtFree(errors), XtFree(output);
        return 0;
    }
    if (output) fill_config(output, table, window, parent);
    XtFree(output);
    return 1;
}

// Reloads the four tables and the built-in flags.  A failing command
// leaves its own table empty and the others load; the failures show in
// one error box over parent at the end.
void get_config_info(Widget parent) {
    memset(xlumen.builtinFlags, 0, sizeof xlumen.builtinFlags);
    static const struct {
        const char *command;
        ConfigFieldTable *table;
        int window;
    } kinds[4] = {{"Defect -raw -configInfo ", &defectConfigFields, 5},
                  {"Feature -raw -configInfo ", &featureConfigFields, 6},
                  {"File -raw -configInfo ", &fileConfigFields, 8},
                  {"User -raw -configInfo ", &userConfigFields, 18}};
    for (const auto &k : kinds) reset_config_info(k.table, k.window);
    std::string failures;
    for (const auto &k : kinds) request_config(k.command, k.table, k.window, parent, failures);
    if (failures.empty()) return;
    set_cursor(0, parent, nullptr);
    display_error(XtNewString(failures.c_str()), parent);
}
