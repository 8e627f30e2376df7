// configvalues.cpp - the configurable-field values of one request: the check
// of the flags (checkFlag), the taking of the values into their slots with
// their CONFIG names and defaults (getConfigParm), the statement that stores
// them (dbgUpdateConfParm), the change list of a modify (confModifyReport)
// and the description of a set for the "-configInfo" requests
// (createConfigReport).
//
// Runs in the worker inside the request's transaction.  Every refusal
// appends its message to the request's message buffer and returns its
// number, before anything is written.  The values are bound to a statement
// that the set's checked column names fix, never written into its text; a
// database error takes the fatal-error path, except in the change list's
// report, which answers message 108.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "configfield.h"
#include "configlookup.h"
#include "etc.h"
#include "msg.h"
#include "textcheck.h"

// The text that ends the table description of a set without fields.
static constexpr const char *NO_FIELDS_TEXT = "no configurable field for this object\n";

// The update statement of a set on a table, built once per column list.
struct UpdateStatement {
    std::string text;
    DbStatement statement;
};

static struct {
    // The update statements by table and column list.
    std::map<std::string, std::unique_ptr<UpdateStatement>> updates;
    // The change list that dbModifyRout fills.
    const ConfigFieldSet *modifySet;
    const ConfigFieldValues *modifyValues;
    char *modifyChanges;
} values;

// The blank-separated words of text.
static std::vector<std::string> wordsOf(const char *text) {
    std::vector<std::string> words;
    std::string word;
    for (const char *p = text ? text : "";; p++) {
        if (*p == ' ' || *p == '\t' || *p == '\0') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*p == '\0') return words;
        } else {
            word += *p;
        }
    }
}

// Appends text to out (CONFIG_PARM_SIZE bytes), after a blank when out is
// not empty.
static void appendWord(char *out, const char *text) {
    size_t used = strlen(out);
    snprintf(out + used, CONFIG_PARM_SIZE - used, "%s%s", used ? " " : "", text);
}

// The field whose attribute the flag names: an equal attribute wins, else
// the one attribute that begins with the flag.  Returns its index, -1 when
// none does, -2 when several begin with it.
static int fieldOfFlag(const ConfigFieldSet *set, const std::string &flag) {
    int found = -1;
    for (int i = 0; i < set->count; i++)
        if (flag == set->fields[i].attribute) return i;
    for (int i = 0; i < set->count; i++) {
        if (strncmp(set->fields[i].attribute, flag.c_str(), flag.size()) != 0) continue;
        if (found >= 0) return -2;
        found = i;
    }
    return found;
}

// Checks the request's flags against the set: no word of cmdFlags (the
// command's own flags) may begin an attribute, and every flag of the value
// list must name one field, once, and be followed by a value.  Sets the
// order of every field named.  Returns 0, or 116, 115 or 1243 with that
// message appended to msgBuff.
int checkFlag(ConfigFieldSet *set, const char *cmdFlags, const char *valueList, char *msgBuff) {
    for (const std::string &word : wordsOf(cmdFlags))
        for (int i = 0; i < set->count; i++)
            if (strncmp(set->fields[i].attribute, word.c_str(), word.size()) == 0)
                return msgLoad(msgBuff, 116, word.c_str());
    if (valueList == nullptr) return 0;
    for (int i = 0; i < set->count; i++) set->fields[i].order = 0;
    std::vector<std::string> words = wordsOf(valueList);
    for (size_t k = 0; k < words.size(); k += 2) {
        const std::string &flag = words[k];
        int i = fieldOfFlag(set, flag);
        if (i == -2) return msgLoad(msgBuff, 116, flag.c_str());
        if (i < 0) return msgLoad(msgBuff, 115, ("-" + flag).c_str());
        if (set->fields[i].order != 0) return msgLoad(msgBuff, 116, flag.c_str());
        set->fields[i].order = static_cast<int>(k / 2 + 1);
        if (k + 1 >= words.size()) return msgLoad(msgBuff, 1243, flag.c_str());
    }
    return 0;
}

// The index of the field whose order is n, or -1.
int getConfEntry(const ConfigFieldSet *set, int n) {
    for (int i = 0; i < set->count; i++)
        if (set->fields[i].order == n) return i;
    return -1;
}

// Takes the values of the value list (in the order checkFlag recorded) into
// their slots, a typed value as the full CONFIG name it resolves to; on a
// create also the defaults of the required typed fields not given.
// attrValues (CONFIG_PARM_SIZE bytes) receives the pairs of full attribute
// and value, separated by blanks.  Returns 0, or 115, 118, 1243, 1244, 117 or
// a CONFIG message (352, 366, 1686) with that message appended to msgBuff.
int getConfigParm(ConfigFieldSet *set, ConfigFieldValues *slots, const char *valueList, char *attrValues, int action,
                  char *msgBuff) {
    attrValues[0] = '\0';
    unsigned given = 0;
    std::vector<std::string> words = valueList ? wordsOf(valueList) : std::vector<std::string>{};
    for (size_t k = 0; k < words.size(); k += 2) {
        const std::string &flag = words[k];
        int i = getConfEntry(set, static_cast<int>(k / 2 + 1));
        if (i < 0) return msgLoad(msgBuff, 115, ("-" + flag).c_str());
        ConfigFieldEntry &f = set->fields[i];
        appendWord(attrValues, f.attribute);
        if (action == CONFIG_CREATE && !f.create) return msgLoad(msgBuff, 118, ("-" + flag).c_str());
        if (k + 1 >= words.size()) return msgLoad(msgBuff, 1243, flag.c_str());
        given |= 1u << i;
        char value[CONFIG_FIELD_SIZE];
        if (words[k + 1].size() >= sizeof value) return msgLoad(msgBuff, 1244);
        memcpy(value, words[k + 1].c_str(), words[k + 1].size() + 1);
        // A value is a text of one line (textcheck.h), whatever its type.
        size_t at = 0;
        if (textFault(value, TEXT_LINE, 0, &at) != TEXT_GOOD) {
            char excerpt[16];
            return msgLoad(msgBuff, 1850, textExcerpt(value, at, TEXT_LINE, excerpt, sizeof excerpt));
        }
        if (f.type[0]) {
            int rc = configResolve(f.type, value, value, msgBuff);
            if (rc != 0) return rc;
        }
        appendWord(attrValues, value);
        memcpy(slots->value[i], value, strlen(value) + 1);
    }
    if (action != CONFIG_CREATE) return 0;
    for (int i = 0; i < set->count; i++) {
        const ConfigFieldEntry &f = set->fields[i];
        if (!f.required || (given & (1u << i))) continue;
        ConfigRecord dflt;
        int none = f.type[0] == '\0' ? 1 : configGetDefault(f.type, &dflt);
        if (none == 2) return msgLoad(msgBuff, 1686, f.type);  // several defaults: none to fill in
        if (none != 0) return msgLoad(msgBuff, 117, f.attribute);
        appendWord(attrValues, f.attribute);
        appendWord(attrValues, dflt.name);
        memcpy(slots->value[i], dflt.name, strlen(dflt.name) + 1);
    }
    return 0;
}

// The configurable table named tableName (its registry or SQL name, any
// case), or NULL.
static const DbTable *configurableTable(const char *tableName) {
    for (int i = 0; dbCatalog[i]; i++) {
        const DbTable *t = dbCatalog[i];
        if (t->configurable && !t->isView && (strcasecmp(t->cname, tableName) == 0 || strcasecmp(t->name, tableName) == 0))
            return t;
    }
    return nullptr;
}

// The update statement of set's columns on table: every column set to its
// value, or kept where the value is empty (NULL), for the row of the id.
static DbStatement &updateOf(const ConfigFieldSet *set, const DbTable *table) {
    std::string key = std::string(table->name) + ":" + set->columnList;
    std::unique_ptr<UpdateStatement> &u = values.updates[key];
    if (!u) {
        u = std::make_unique<UpdateStatement>();
        u->text = std::string("UPDATE ") + table->name + " SET ";
        for (int i = 0; i < set->count; i++) {
            const char *c = set->fields[i].column;
            u->text += std::string(i ? "," : "") + c + "=COALESCE(?" + std::to_string(i + 1) + "," + c + ")";
        }
        u->text += " WHERE ID=?" + std::to_string(CONFIG_FIELD_COUNT + 1);
        u->statement.text = u->text.c_str();
    }
    return u->statement;
}

// Stores the values given in slots (the non-empty ones, each cleaned as a
// stored text: '|' to '!', tab and line end to a blank) in the set's columns
// of the row id of tableName ("Defects", "Files", "Users"); an empty slot
// leaves its column as it is, and with no value nothing is executed.
// Returns 0; 409 (logged) for a table without configurable fields, 1244
// (logged) for a slot without its terminator.
int dbgUpdateConfParm(const ConfigFieldSet *set, const ConfigFieldValues *slots, const char *tableName, int id) {
    bool any = false;
    for (int i = 0; i < set->count; i++) {
        if (strnlen(slots->value[i], CONFIG_FIELD_SIZE) == static_cast<size_t>(CONFIG_FIELD_SIZE)) {
            error(msgGet(1244));
            return 1244;
        }
        any = any || slots->value[i][0] != '\0';
    }
    if (!any) return 0;
    const DbTable *table = configurableTable(tableName ? tableName : "");
    if (table == nullptr) {
        error(msgGet(409, tableName ? tableName : ""));
        return 409;
    }
    const char *v[CONFIG_FIELD_COUNT] = {};
    for (int i = 0; i < set->count; i++) v[i] = slots->value[i][0] ? pclean(slots->value[i]) : nullptr;
    int rc = dbChange(updateOf(set, table), {v[0],  v[1],  v[2],  v[3],  v[4],  v[5],  v[6],  v[7],  v[8],  v[9], v[10],
                                             v[11], v[12], v[13], v[14], v[15], v[16], v[17], v[18], v[19], id});
    for (int i = 0; i < set->count; i++)
        if (v[i] && v[i] != slots->value[i]) free(const_cast<char *>(v[i]));
    return rc;
}

// The text of select-list column k of the report row: its text, or an
// integer column's decimal text in buf.
static const char *columnText(int k, char *buf, size_t size) {
    for (int i = 0; i < formatInt.count; i++) {
        if (formatInt.pair[i].column != k) continue;
        snprintf(buf, size, "%d", *formatInt.pair[i].address);
        return buf;
    }
    return formatOffset[k] ? formatOffset[k] : "";
}

// The row callback of confModifyReport: appends message 1268 (label, old
// value, label, new value) to the change list for every field given a new
// value.  Returns 1, so that the report ends after this row.
int dbModifyRout(void *) {
    const ConfigFieldSet *set = values.modifySet;
    if (set == nullptr) return 1;
    for (int i = 0; i < set->count && i + 1 < FORMAT_SLOTS; i++) {
        const char *now = values.modifyValues->value[i];
        if (now[0] == '\0') continue;
        char number[16];
        const char *label = set->fields[i].label;
        msgLoad(values.modifyChanges, 1268, label, columnText(i + 1, number, sizeof number), label, now);
    }
    return 1;
}

// Lists the old and new values of the fields given new values for the row
// id of registry entry index (changes: a message buffer of MSG_BUFF_SIZE
// bytes).  Returns 0, or 1 after a database error with message 108 in
// msgBuff.
int confModifyReport(const ConfigFieldSet *set, const ConfigFieldValues *newSlots, int index, int id, char *changes,
                     char *msgBuff) {
    bool any = false;
    for (int i = 0; i < set->count; i++) any = any || newSlots->value[i][0] != '\0';
    if (!any) return 0;
    char where[32];
    snprintf(where, sizeof where, "id = %d", id);
    values.modifySet = set;
    values.modifyValues = newSlots;
    values.modifyChanges = changes;
    int rc = dbReport(index, where, dbModifyRout, msgBuff, set->columnList);
    values.modifySet = nullptr;
    return rc;
}

// "yes" when a required field has to be given at creation: it is required
// and has no type, or its type has no default in CONFIG.
static const char *requiredWord(int required, const char *type) {
    ConfigRecord dflt;
    if (!required) return "no";
    return type[0] == '\0' || configGetDefault(type, &dflt) != 0 ? "yes" : "no";
}

// Appends text to reportBuff (cut at its end).
static void report(const char *text) {
    size_t used = strnlen(reportBuff, CONFIG_REPORT_SIZE - 1);
    snprintf(reportBuff + used, CONFIG_REPORT_SIZE - used, "%s", text);
}

// Leaves the description of the set's fields in reportBuff: with raw one
// '|'-separated line per field (label, title, attribute, column, create,
// required, type; the defect set first gives its prefix and severity lines,
// the feature set its prefix line), else the table of message 1269 and 1270
// lines.
void createConfigReport(const ConfigFieldSet *set, int raw) {
    reportBuff[0] = '\0';
    if (!raw) {
        msgLoad(reportBuff, 1269);
        for (int i = 0; i < set->count; i++) {
            const ConfigFieldEntry &f = set->fields[i];
            msgLoad(reportBuff, 1270, f.attribute, f.column, f.create ? "yes" : "no", requiredWord(f.required, f.type),
                    f.type);
        }
        if (set->count == 0) report(NO_FIELDS_TEXT);
        return;
    }
    char line[6 * CONFIG_TEXT_SIZE + 32];
    if (set == &defTbl || set == &featTbl) {
        const char *prefixType = set == &defTbl ? "defectPrefix" : "featurePrefix";
        snprintf(line, sizeof line, "Prefix:|Prefix|prefix|prefix|yes|%s|%s\n", requiredWord(1, prefixType), prefixType);
        report(line);
    }
    if (set == &defTbl) {
        snprintf(line, sizeof line, "Severity:|Severity|severity|severity|yes|%s|severity\n",
                 requiredWord(1, "severity"));
        report(line);
    }
    for (int i = 0; i < set->count; i++) {
        const ConfigFieldEntry &f = set->fields[i];
        snprintf(line, sizeof line, "%s|%s|%s|%s|%s|%s|%s\n", f.label, f.title, f.attribute, f.column,
                 f.create ? "yes" : "no", requiredWord(f.required, f.type), f.type);
        report(line);
    }
}
