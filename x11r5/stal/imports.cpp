// imports.cpp - the Import and Choices buttons of dialog fields, and the
// choice list.
//
// Import copies key field 1 (the object name) of the lines selected in
// another list window into the field: the first name for a single-valued
// field, else every name as a field word (field_word), blanks between (at
// most 4095 characters).
// Choices runs a report of the field's permitted values and shows them in
// a choice list; OK replaces a single-valued field with the chosen value,
// OK and Apply of a field of several values put it in front of the field's
// other words.  The callbacks keep no state between presses.
#include <Xm/List.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>

#include <cstring>
#include <string>
#include <vector>

#include "fielddialog.h"
#include "stal.h"

constexpr size_t IMPORT_BYTES = 4096;

// The field of the dialog whose button was pressed; 0 when not found.
static int pressedField(const DialogRec *record, Widget button) {
    int k = find_index(const_cast<Widget *>(record->buttons), button, record->fieldCount);
    return k >= 0 && k < DIALOG_FIELDS ? k : 0;
}

// Appends the key-1 names of a window's selection to text by the Import
// rule: a single-valued field takes the first name alone (replacing text);
// otherwise the names go in as field words, blanks between, while the
// whole stays below 4096.
static void joinNames(std::string &text, int window, bool single) {
    if (!anySelection(window)) return;
    const SelectionBlock &b = xlumen.selection[window];
    if (single) {
        text = field_word(b.head->key[0]);
        return;
    }
    int n = 0;
    for (const SelectionRecord *r = b.head; r && n < b.count; r = r->next, n++) {
        std::string grown = text;
        field_append(grown, r->key[0]);
        if (grown.size() >= IMPORT_BYTES) break;
        text = grown;
    }
}

// Sets the pressed field's text from the selections of the windows given.
static void importFrom(Widget button, XtPointer record, std::initializer_list<int> windows) {
    auto *d = static_cast<DialogRec *>(record);
    int k = pressedField(d, button);
    std::string text;
    for (int w : windows) joinNames(text, w, d->singleValue[k] != 0);
    if (d->texts[k]) XmTextFieldSetString(d->texts[k], const_cast<char *>(text.c_str()));
}

#define IMPORT(name, ...) \
    void name(Widget button, XtPointer record, XtPointer) { importFrom(button, record, {__VA_ARGS__}); }

// The Import callbacks (button, dialog record, call data), each with its
// source windows.
IMPORT(release_import, 14)
IMPORT(environ_import, 7)
IMPORT(component_import, 4)
IMPORT(user_import, 18)
IMPORT(track_import, 17)
IMPORT(defect_import, 5)
IMPORT(feature_import, 6)
IMPORT(defect_feature_import, 5, 6)
IMPORT(level_import, 11)

// The chosen value of a choice list: its selection text cut at the first
// blank.
static std::string chosenValue(XtPointer callData) {
    auto *cb = static_cast<XmSelectionBoxCallbackStruct *>(callData);
    std::string value;
    if (cb && cb->value) {
        char *t = getNLstring(cb->value);
        value = t ? t : "";
        XtFree(t);
    }
    size_t blank = value.find(' ');
    return blank == std::string::npos ? value : value.substr(0, blank);
}

// OK of a single-valued choice list: the field becomes the chosen value.
void choice_replaceCB(Widget, XtPointer field, XtPointer callData) {
    std::string value = chosenValue(callData);
    XmTextFieldSetString(static_cast<Widget>(field), const_cast<char *>(value.c_str()));
}

// OK and Apply of a choice list for several values: the chosen value, then
// the field's other names in their order, each once, as field words with
// single blanks between.
void choice_appendCB(Widget, XtPointer field, XtPointer callData) {
    std::string value = chosenValue(callData);
    char *old = XmTextFieldGetString(static_cast<Widget>(field));
    std::vector<std::string> names;
    field_words(old, names);
    XtFree(old);
    std::string text = field_word(value.c_str());
    for (const std::string &name : names) {
        if (name.empty() || name == value) continue;
        std::string grown = text;
        field_append(grown, name.c_str());
        if (grown.size() >= IMPORT_BYTES) break;
        text = grown;
    }
    XmTextFieldSetString(static_cast<Widget>(field), const_cast<char *>(text.c_str()));
}

// Runs the command and shows its output as the choice list "choicesList"
// for the field, beside the parent widget's dialog; an error text of the
// command is shown over the parent instead and the field keeps its text.
void create_choiceList(const char *command, int single, const char *title, Widget field, Widget parent,
                       const int *displayMap, int rawFieldCount) {
    set_cursor(150, parent, nullptr);
    int widths[MAX_COLUMNS];
    for (int &w : widths) w = 1;
    ListItemTable table = {nullptr, 0};
    char *output, *errors;
    lumen_command(command, &output, &errors, nullptr);
    if (errors) {
        set_cursor(0, parent, nullptr);
        stdError(errors, parent);
        XtFree(errors), XtFree(output);
        return;
    }
    if (output) {
        fill_choices(output, widths, displayMap, rawFieldCount, &table);
        XtFree(output);
    }
    XmString labels[7];
    const char *texts[7] = {uiText(712), uiText(713), uiText(718), uiText(720), title, uiText(971), uiText(970)};
    for (int i = 0; i < 7; i++) labels[i] = XmStringCreateSimple(const_cast<char *>(texts[i] ? texts[i] : ""));
    Arg args[12];
    int n = 0;
    XtSetArg(args[n], XmNokLabelString, labels[0]), n++;
    XtSetArg(args[n], XmNapplyLabelString, labels[1]), n++;
    XtSetArg(args[n], XmNcancelLabelString, labels[2]), n++;
    XtSetArg(args[n], XmNhelpLabelString, labels[3]), n++;
    XtSetArg(args[n], XmNlistLabelString, labels[4]), n++;
    XtSetArg(args[n], XmNselectionLabelString, labels[5]), n++;
    XtSetArg(args[n], XmNdialogTitle, labels[6]), n++;
    XtSetArg(args[n], XmNlistItems, table.items), n++;
    XtSetArg(args[n], XmNlistItemCount, table.count), n++;
    XtSetArg(args[n], XmNautoUnmanage, False), n++;
    XtSetArg(args[n], XmNdeleteResponse, XmDESTROY), n++;
    Widget owner = XtParent(parent) ? XtParent(parent) : parent;
    Widget box = XmCreateSelectionDialog(owner, const_cast<char *>("choicesList"), args, n);
    XtVaSetValues(XmSelectionBoxGetChild(box, XmDIALOG_LIST), XmNlistMarginWidth, 10, nullptr);
    Widget apply = XmSelectionBoxGetChild(box, XmDIALOG_APPLY_BUTTON);
    if (single) {
        XtUnmanageChild(apply);
        XtAddCallback(box, XmNokCallback, choice_replaceCB, field);
    } else {
        XtManageChild(apply);
        XtAddCallback(box, XmNokCallback, choice_appendCB, field);
    }
    XtAddCallback(box, XmNokCallback, cancelCB, nullptr);
    XtAddCallback(box, XmNapplyCallback, choice_appendCB, field);
    XtAddCallback(box, XmNcancelCallback, cancelCB, nullptr);
    XtAddCallback(box, XmNhelpCallback, FmHelpCB, &help_entries[35]);
    Widget text = XmSelectionBoxGetChild(box, XmDIALOG_TEXT);
    char *current = XmTextFieldGetString(field);
    XtVaSetValues(text, XmNeditable, False, nullptr);
    XmTextFieldSetString(text, current ? current : const_cast<char *>(""));
    int fieldLength = 0;  // the chooser's text holds what its field holds
    XtVaGetValues(field, XmNmaxLength, &fieldLength, nullptr);
    XtVaSetValues(text, XmNmaxLength, fieldLength, nullptr);
    XtFree(current);
    free_table(&table);
    for (XmString s : labels) XmStringFree(s);
    set_cursor(0, parent, nullptr);
    XtManageChild(box);
}

// The two forms of Choices command output.
enum ChoicesForm { VALUE_LIST, NAME_LIST };

// Shows the choice list of a command for the pressed field.
static void choicesFor(Widget button, XtPointer record, const char *command, const char *title, ChoicesForm form) {
    auto *d = static_cast<DialogRec *>(record);
    int k = pressedField(d, button);
    int map[MAX_COLUMNS];
    for (int &m : map) m = -1;
    int raw;
    if (form == VALUE_LIST) map[0] = 1, map[1] = 5, raw = 6;
    else map[0] = 0, raw = 2;
    create_choiceList(command, d->singleValue[k], title, d->texts[k], d->dialog, map, raw);
}

// One Choices callback: its command, title message and form.
struct ChoicesRow {
    const char *command;
    int title;
    ChoicesForm form;
};

static constexpr ChoicesRow choicesRows[] = {
    {"Report -vi config    -raw -where \"type = 'leveltype'\"     | sort +0 -1      ", 981, VALUE_LIST},
    {"Report -vi config    -raw -where \"type in ('answerAccept', 'answerReturn')\"  | sort +0 -1 ", 973, VALUE_LIST},
    {"Report -vi config    -raw -where \"type = 'answerAccept'\"  | sort +0 -1      ", 973, VALUE_LIST},
    {"Report -vi config    -raw -where \"type = 'answerReturn'\"  | sort +0 -1      ", 974, VALUE_LIST},
    {"Report -vi config    -raw -where \"type = 'phase'\"         | sort +0 -1      ", 983, VALUE_LIST},
    {"Report -vi config    -raw -where \"type = 'defectPrefix'\"  | sort +0 -1      ", 976, VALUE_LIST},
    {"Report -vi config    -raw -where \"type = 'featurePrefix'\" | sort +0 -1      ", 977, VALUE_LIST},
    {"Report -vi config    -raw -where \"type = 'severity'\"      | sort +0 -1 -n   ", 982, VALUE_LIST},
    {"Report -vi authority -raw | sort -t\\| +0 -1 -u ", 980, NAME_LIST},
    {"Report -vi interest  -raw | sort -t\\| +0 -1 -u ", 972, NAME_LIST},
    {"Report -vi cfgcomproc -raw | sort -t\\| +0 -1 -u ", 984, NAME_LIST},
    {"Report -vi cfgrelproc -raw | sort -t\\| +0 -1 -u ", 984, NAME_LIST},
};

#define CHOICES(name, row)                                                                  \
    void name(Widget button, XtPointer record, XtPointer) {                                 \
        const ChoicesRow &r = choicesRows[row];                                             \
        choicesFor(button, record, r.command, uiText(r.title), r.form);                     \
    }

// The Choices callbacks (button, dialog record, call data).
CHOICES(levlType_import, 0)
CHOICES(answer_import, 1)
CHOICES(accept_import, 2)
CHOICES(return_import, 3)
CHOICES(phase_import, 4)
CHOICES(def_prefix_import, 5)
CHOICES(des_prefix_import, 6)
CHOICES(severity_import, 7)
CHOICES(authority_import, 8)
CHOICES(interest_import, 9)
CHOICES(comprocess_import, 10)
CHOICES(relprocess_import, 11)

// Choices of a configurable-field row: the command and title stored for it.
void config_fields_import(Widget button, XtPointer record, XtPointer) {
    auto *d = static_cast<DialogRec *>(record);
    int k = pressedField(d, button);
    choicesFor(button, record, d->choicesCommand[k] ? d->choicesCommand[k] : "", d->choicesTitle[k], VALUE_LIST);
}
