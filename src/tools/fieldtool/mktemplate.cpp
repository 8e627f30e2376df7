// mktemplate.cpp - writes the field tool's installation files from the
// column catalog's descriptors, so that they always match the schema:
// <Object>ConfigDBTemplate (the SQLite statements that add a configurable
// column and rebuild the object's views) and <Object>ConfigFormat.default
// (the built-in report formats) of defects and features.
//
//     mktemplate <directory>
//
// Run by the build; the files it writes say at their top what made them.
// Exit status 0, or 1 when a file cannot be written.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "configfield.h"
#include "db.h"
#include "msg.h"

// The program's error routine: standard error.
int error(const char *text) {
    fprintf(stderr, "%s\n", text);
    return 1;
}

// The views that carry each object's configurable columns.
struct TemplateObject {
    const char *name;
    const DbTable *table;
    std::vector<const DbTable *> views;
};

// text with the source alias from (as "from.", and as the alias of the
// first source right after table) renamed to "d", the alias that the
// template's "#####" list uses.
static std::string renameAlias(const std::string &text, const std::string &from, const char *table) {
    if (from == "d") return text;
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        bool start = i == 0 || !(isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_');
        if (start && text.compare(i, from.size() + 1, from + ".") == 0) {
            out += "d.";
            i += from.size();
            continue;
        }
        out += text[i];
    }
    std::string first = std::string(table) + " " + from;
    if (out.compare(0, first.size(), first) == 0) out = std::string(table) + " d" + out.substr(first.size());
    return out;
}

// Writes text to dir/name.  Returns 0, or 1 after a message.
static int writeFile(const std::string &dir, const std::string &name, const std::string &text) {
    std::string path = dir + "/" + name;
    FILE *fp = fopen(path.c_str(), "w");
    if (fp == nullptr || fputs(text.c_str(), fp) < 0 || fclose(fp) != 0) return error(("cannot write " + path).c_str());
    return 0;
}

// The template of one object.
static std::string templateOf(const TemplateObject &o) {
    std::string t = std::string("ALTER TABLE ") + o.table->name + " ADD COLUMN @ " + dbConfigColumnType + ";\n\n";
    t += "-- Made by mktemplate from the column catalog; not to be edited.\n";
    for (const DbTable *v : o.views) {
        std::string alias = v->configAlias ? v->configAlias : "d";
        t += std::string("DROP VIEW IF EXISTS ") + v->name + ";\n";
        t += std::string("CREATE VIEW ") + v->name + " AS SELECT " + (v->distinct ? "DISTINCT " : "") +
             renameAlias(v->viewSelect, alias, o.table->name) + "\n#####\n";
        t += "    FROM " + renameAlias(v->viewFrom, alias, o.table->name) + ";\n";
    }
    return t;
}

// The built-in formats of object o (configObjects order) as a format file.
static std::string formatOf(const ConfigObject &o) {
    std::string sections[5] = {msgFormat(o.stanzaMessage), o.stanzaColumns, msgFormat(o.tableMessage),
                               o.tableColumns, msgFormat(o.headerMessage)};
    static const char *const names[5] = {"StanzaViewFormat", "StanzaViewColumn", "TableViewFormat",
                                         "TableViewColumn", "TableViewHeader"};
    std::string t;
    for (int i = 0; i < 5; i++) t += std::string("# ") + names[i] + "\n" + sections[i] + "\n:\n";
    return t;
}

int main(int argc, char **argv) {
    if (argc != 2) return error("usage: mktemplate <directory>");
    const TemplateObject objects[] = {
        {"Defect", &tableDefects, {&tableDefectView, &tableDefectDownView}},
        {"Feature", &tableDefects, {&tableFeatureView, &tableFeatureDownView}},
        {"File", &tableFiles, {&tableFileView}},
        {"User", &tableUsers, {}},
    };
    int rc = 0;
    for (const TemplateObject &o : objects) rc |= writeFile(argv[1], std::string(o.name) + "ConfigDBTemplate", templateOf(o));
    rc |= writeFile(argv[1], "DefectConfigFormat.default", formatOf(configObjects[0]));
    rc |= writeFile(argv[1], "FeatureConfigFormat.default", formatOf(configObjects[1]));
    return rc;
}
