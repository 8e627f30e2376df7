// templates.cpp - the command templates: the one command line that shows
// something about one selected line of a list window (details, process
// configuration, note history, the actions of an authority or interest, a
// release's locked files, a file's contents).  Show items run a template
// for every selected line, a double-click for the first one.
//
// A template is a command with "%s" placeholders, each filled with a key of
// the line as one shell word, and optionally a where clause whose "%q"
// placeholders take keys as SQL string literals (quotes doubled); the
// clause then follows the command as one shell word.  So no key changes
// what the command does.
#include <cstring>
#include <string>

#include "stal.h"

void sqlLiteral(std::string &clause, const char *text);

constexpr size_t TEMPLATE_BYTES = 4096;  // the callers' command buffers

// One template: the command, the where clause or none, and the key (1 to 4)
// of each placeholder in order, command first.
struct TemplateRow {
    const char *command;
    const char *where;
    int keys[3];
};

static constexpr const char *NOTES = "defectName = %q order by addDate";

static constexpr TemplateRow access = {"Report -view authority -where ", "name = %q order by action", {3}};
static constexpr TemplateRow notes = {"Report -stanza -view noteView -where ", NOTES, {1}};
static constexpr TemplateRow componentDetails = {"Component -long -view %s", nullptr, {1}};
static constexpr TemplateRow componentProcess = {"Component -processInfo -view %s", nullptr, {1}};
static constexpr TemplateRow defectDetails = {"Defect -long -view %s", nullptr, {1}};
static constexpr TemplateRow defectProcess = {"Defect -processInfo -view %s", nullptr, {1}};
static constexpr TemplateRow featureDetails = {"Feature -long -view %s", nullptr, {1}};
static constexpr TemplateRow featureProcess = {"Feature -processInfo -view %s", nullptr, {1}};
static constexpr TemplateRow fileContent = {"File -stdout -extract %s -release %s", nullptr, {1, 2}};
static constexpr TemplateRow fileHistory = {"File -long -view %s -release %s", nullptr, {1, 2}};
static constexpr TemplateRow levelDetails = {"Level -long -view %s -release %s", nullptr, {1, 2}};
static constexpr TemplateRow notify = {"Report -view interest -where ", "name = %q order by action", {3}};
static constexpr TemplateRow releaseDetails = {"Release -view %s", nullptr, {1}};
static constexpr TemplateRow releaseLocked = {"Report -view filesOutView -where ",
                                              "releaseName = %q order by fileNuPath", {1}};
static constexpr TemplateRow releaseProcess = {"Release -processInfo -view %s", nullptr, {1}};
static constexpr TemplateRow sizingDetails = {
    "Report -stanza -view sizeView -where ",
    "featureName = %q and compName = %q and releaseName = %q order by addDate", {1, 2, 3}};
static constexpr TemplateRow trackDetails = {"Track -long -view -defect %s -release %s", nullptr, {1, 2}};
static constexpr TemplateRow userDetails = {"User -long -view %s", nullptr, {1}};

// The text of key k (1 to 4) of the line; empty when it has none.
static const char *keyOf(const SelectionRecord *line, int k) {
    return k >= 1 && k <= 4 && line->key[k - 1] ? line->key[k - 1] : "";
}

// Writes the command of a template for the line into the 4096-byte buffer,
// replacing it; an empty buffer when the line would not fit.
static void fillFrom(char *buffer, const SelectionRecord *line, const TemplateRow &row) {
    std::string command;
    int next = 0;
    for (const char *p = row.command; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            shellWord(command, keyOf(line, row.keys[next++]));
            p++;
        } else {
            command += *p;
        }
    }
    if (row.where) {
        std::string clause;
        for (const char *p = row.where; *p; p++) {
            if (p[0] == '%' && p[1] == 'q') {
                sqlLiteral(clause, keyOf(line, row.keys[next++]));
                p++;
            } else {
                clause += *p;
            }
        }
        shellWord(command, clause.c_str());
    }
    if (command.size() >= TEMPLATE_BYTES) command.clear();
    memcpy(buffer, command.c_str(), command.size() + 1);
}

#define TEMPLATE(name, row) \
    void name(char *buffer, SelectionRecord *line) { fillFrom(buffer, line, row); }

// The templates of the Show items and default actions; each (buffer, line)
// writes its command for the line into the caller's 4096-byte buffer.
TEMPLATE(fillAccessTemplate, access)
TEMPLATE(fillApprovalTemplate, notes)
TEMPLATE(fillComponentTemplate, componentDetails)
TEMPLATE(fillComponentProcessTemplate, componentProcess)
TEMPLATE(fillDefectTemplate, defectDetails)
TEMPLATE(fillDefectProcessTemplate, defectProcess)
TEMPLATE(fillFeatureTemplate, featureDetails)
TEMPLATE(fillFeatureProcessTemplate, featureProcess)
TEMPLATE(fillFileContentTemplate, fileContent)
TEMPLATE(fillFileHistoryTemplate, fileHistory)
TEMPLATE(fillFixTemplate, notes)
TEMPLATE(fillLevelTemplate, levelDetails)
TEMPLATE(fillNotifyTemplate, notify)
TEMPLATE(fillReleaseDetailsTemplate, releaseDetails)
TEMPLATE(fillReleaseLockedTemplate, releaseLocked)
TEMPLATE(fillReleaseProcessTemplate, releaseProcess)
TEMPLATE(fillSizingDetailsTemplate, sizingDetails)
TEMPLATE(fillSizingNotesTemplate, notes)
TEMPLATE(fillTestTemplate, notes)
TEMPLATE(fillTrackDetailsTemplate, trackDetails)
TEMPLATE(fillTrackNotesTemplate, notes)
TEMPLATE(fillUserTemplate, userDetails)
TEMPLATE(fillVerifyTemplate, notes)
