// treefileCB.cpp - the Open dialogs of the two change history windows:
// Set Release and Level (window 23) and Set Path Name (window 24), their OK
// buttons and their Match... searches.
#include <Xm/TextF.h>

#include <cstring>
#include <string>
#include <vector>

#include "namelimits.h"
#include "stal.h"
#include "treeview.h"

// The first word of field k of a dialog; 0 when get_text refused it.
static int firstWord(DialogRec *rec, int k, std::string &word) {
    char buffer[4096];
    if (!get_text(rec, buffer, k)) return 0;
    if (rec->singleValue[k]) {
        word = buffer;  // get_text took the one word out of its quotes
        return 1;
    }
    std::vector<std::string> words;
    field_words(buffer, words);
    word = words.empty() ? "" : words[0];
    return 1;
}

// Whether a required field of the dialog is blank.
static bool blankField(DialogRec *rec, int k) {
    char *t = XmTextFieldGetString(rec->texts[k]);
    bool blank = is_blank(t);
    XtFree(t);
    return blank;
}

// ---- Set Release and Level ----

int get_rel_level_match(DialogRec *rec, char *releaseBuffer, char *levelBuffer) {
    std::string r, l;
    if (!firstWord(rec, 0, r) || !firstWord(rec, 1, l)) return 0;
    snprintf(releaseBuffer, 48, "%s", r.c_str());
    snprintf(levelBuffer, 48, "%s", l.c_str());
    return 1;
}

// " like 'own'" or " like 'own%'" by whether own holds the wildcard.
static std::string likeOwn(const std::string &own, Widget parent) {
    int err = 0;
    std::string s = " like '";
    sqlInside(s, own.c_str());
    s += ILSstrchr(own.c_str(), '%', parent, &err) ? "'" : "%'";
    return s;
}

// What a Choices list of the release-and-level dialog offers: releases or
// levels whose names match their own field, narrowed by the other field
// through the clause otherHead '<value>' otherTail.
struct MatchList {
    bool releases;
    const char *view;
    const char *otherHead, *otherTail;
    int title, label, field, width, help;
};
static const MatchList releaseMatches = {true, "ReleaseView", "name in (select releaseName from LevelView where name like '",
                                         "')", 987, 991, 0, 15, 64};
static const MatchList levelMatches = {false, "LevelView", "releaseName like '", "'", 988, 992, 1, 10, 65};

// Shows the Choices list of m for the dialog's two match fields.
static void show_matched(DialogRec *rec, const MatchList &m) {
    TreeViewRec *view = rec->treeView;
    set_cursor(150, rec->dialog, view->shell, nullptr);
    char r[48], l[48];
    if (!get_rel_level_match(rec, r, l)) return set_cursor(0, rec->dialog, view->shell, nullptr);
    const char *own = m.releases ? r : l, *otherValue = m.releases ? l : r;
    std::string other;
    if (*otherValue) {
        other = m.otherHead;
        sqlInside(other, otherValue);
        other += m.otherTail;
    }
    std::string clause;
    if (!*own)
        clause = *otherValue ? other : "1=1";
    else
        clause = "name" + likeOwn(own, rec->dialog) + (*otherValue ? " and " + other : "");
    clause += " order by name";
    std::string line = std::string("Report -raw -view ") + m.view + " -where ";
    shellWord(line, clause.c_str());
    std::string title = uiText(m.title), label = uiText(m.label);
    DisplayChoices(title.c_str(), label.c_str(), line.c_str(), view, rec->dialog, rec->texts[m.field], m.width, 0,
                   m.help);
    set_cursor(0, rec->dialog, view->shell, nullptr);
}

// Choices of the Release field.
static void show_matched_releases(Widget, XtPointer data, XtPointer) {
    show_matched(static_cast<DialogRec *>(data), releaseMatches);
}

// Choices of the Level field.
static void show_matched_levels(Widget, XtPointer data, XtPointer) {
    show_matched(static_cast<DialogRec *>(data), levelMatches);
}

static void treelevel_input_okay_callback(Widget, XtPointer dialog, XtPointer) {
    Widget d = static_cast<Widget>(dialog);
    DialogRec *rec = dialogRecord(d);
    TreeViewRec *view = rec->treeView;
    set_cursor(150, d, view->shell, nullptr);
    if (blankField(rec, 0) || blankField(rec, 1)) {
        stdError(msgGet(1050), d);
        return set_cursor(0, d, view->shell, nullptr);
    }
    std::string r, l;
    if (!firstWord(rec, 0, r) || !firstWord(rec, 1, l)) return set_cursor(0, d, view->shell, nullptr);
    int ok = GetLevelInfo(r.c_str(), l.c_str(), view, d);
    set_cursor(0, d, view->shell, nullptr);
    if (ok) cancelCB(d, nullptr, nullptr);
}

void level_open_dialog(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    SelectionBlock *b = &xlumen.selection[WIN_LEVEL_TREE];
    bool remembered = b->count == 1 && b->head;
    const char *labels[] = {uiText(745), uiText(773)};
    const int maxLengths[] = {RELEASE_NAME_LIMIT, LEVEL_NAME_LIMIT}, columns[] = {16, 16}, single[] = {1, 1}, quote[] = {0, 0};
    const char *initial[] = {remembered ? b->head->key[1] : nullptr, remembered ? b->head->key[0] : nullptr};
    const char *flags[] = {"", ""};
    const char *buttons[] = {uiText(717), uiText(717)};
    const XtCallbackProc callbacks[] = {show_matched_releases, show_matched_levels};
    const unsigned char required[] = {1, 1};
    std::string title = uiText(661);
    Widget d = create_dialog_type1("", title.c_str(), nullptr, labels, maxLengths, columns, initial, single, quote,
                                   flags, nullptr, callbacks, buttons, 2, required, view->shell, WIN_LEVEL_TREE, -1,
                                   treelevel_input_okay_callback, cancelCB, 0, 0, 63);
    if (d) dialogRecord(d)->treeView = view;
}

// ---- Set Path Name ----

static void show_matched_files(Widget, XtPointer data, XtPointer) {
    auto *rec = static_cast<DialogRec *>(data);
    TreeViewRec *view = rec->treeView;
    set_cursor(150, rec->dialog, view->shell, nullptr);
    std::string path;
    if (!firstWord(rec, 0, path)) return set_cursor(0, rec->dialog, view->shell, nullptr);
    if (path.empty()) {
        stdError(msgGet(1054), rec->dialog);
        return set_cursor(0, rec->dialog, view->shell, nullptr);
    }
    std::string clause = "nuPathName" + likeOwn(path, rec->dialog) + " order by nuPathName";
    std::string line = "Report -raw -view FileView -where ";
    shellWord(line, clause.c_str());
    std::string title = uiText(986), label = uiText(990);
    DisplayChoices(title.c_str(), label.c_str(), line.c_str(), view, rec->dialog, rec->texts[0], 37, 8, 72);
    set_cursor(0, rec->dialog, view->shell, nullptr);
}

static void treefile_input_okay_callback(Widget, XtPointer dialog, XtPointer) {
    Widget d = static_cast<Widget>(dialog);
    DialogRec *rec = dialogRecord(d);
    TreeViewRec *view = rec->treeView;
    set_cursor(150, d, view->shell, nullptr);
    if (blankField(rec, 0)) {
        stdError(msgGet(1050), d);
        return set_cursor(0, d, view->shell, nullptr);
    }
    std::string path;
    if (!firstWord(rec, 0, path)) return set_cursor(0, d, view->shell, nullptr);
    int ok = get_file_change_history(path.c_str(), nullptr, view, d);
    set_cursor(0, d, view->shell, nullptr);
    if (ok) cancelCB(d, nullptr, nullptr);
}

// File > Open...: the dialog of the file whose tree to show, preset with
// the one selected file.
void file_open_dialog(Widget, XtPointer data, XtPointer) {
    SelectionBlock *b = &xlumen.selection[WIN_FILE_TREE];
    open_root_dialog(static_cast<TreeViewRec *>(data), WIN_FILE_TREE, 662, 844, 196,
                     b->count == 1 && b->head ? b->head->key[0] : nullptr, show_matched_files,
                     treefile_input_okay_callback, 71);
}
