// dialog.h - the dialog record that every dialog of the client keeps as its
// user data, the group descriptors of composite dialogs, and the field
// dialogs, selection actions, composite dialogs and remarks editor built on
// them (dialog.cpp, selaction.cpp, composite.cpp, remarks.cpp).
//
// A record is allocated (zeroed, toolkit allocator) by the code that builds
// its dialog and freed by the dialog's destroy callback `free_storage`; the
// texts it points at are the builder's constants unless said otherwise.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <string>

#include "stal.h"

constexpr int DIALOG_FIELDS = 39;    // fields of one dialog, built-in and configurable
constexpr int DIALOG_TOGGLES = 10;   // toggles (and arrow buttons) of one dialog
constexpr int STEM_BYTES = 4096;     // the stem, terminator included
constexpr int COMMAND_START = 4096;  // first size of a dialog's command buffer
constexpr int INPUT_BYTES = 47999;   // most bytes of a remarks input text
constexpr int WORK_TEXTS = 4;        // texts of the working storage
constexpr int WORK_TEXT_BYTES = 1025;

struct TreeViewRec;  // the record of a tree window (tree windows)

// Called with a field's text when a composite dialog's OK reads it.
typedef void (*ValueCallback)(const char *text);

// One dialog.  Field i of the dialog is texts[i]; arrays of 39 are indexed
// by field, arrays of 10 by toggle.
struct DialogRec {
    Widget dialog;        // the prompt dialog (a selection box)
    Widget okButton;
    Widget applyButton;   // not recorded by question dialogs
    Widget cancelButton;
    Widget helpButton;
    Widget parent;        // output goes over it when the dialog closes
    unsigned char keepOpen;  // set while Apply runs the command
    int window;              // the window number the dialog works for
    Widget sourceField;      // remarks editor: the field it edits
    Widget fieldArea;        // "mainRowCol"
    Widget scrolledArea;     // "sc_win", dialogs with configurable fields only
    Widget *configRows;      // 23 row widgets of a create dialog (toolkit allocator), or none
    Widget labels[DIALOG_FIELDS];
    Widget texts[DIALOG_FIELDS];
    Widget buttons[DIALOG_FIELDS];
    Widget groupTitles[DIALOG_FIELDS];
    unsigned char singleValue[DIALOG_FIELDS];
    unsigned char quote[DIALOG_FIELDS];
    const char *flagLiteral[DIALOG_FIELDS];  // " -release "; in report dialogs the column
    char *choicesCommand[DIALOG_FIELDS];     // configurable fields with choices (toolkit allocator)
    char *choicesTitle[DIALOG_FIELDS];
    int fieldCount;
    Widget requiredTexts[DIALOG_FIELDS];     // the text of each required field, none for the others
    // The width of the column (bytes plus one) of each field that holds a
    // text of the column table (namelimits.h), 0 for the others; OK and
    // Apply refuse a longer text (fields_fit_columns).
    int textBytes[DIALOG_FIELDS];
    // The message of such a text one byte too long, the server's own for
    // it (1153 for a word it holds as a name, 1154 else); 0 stands for 1154.
    int textMessage[DIALOG_FIELDS];
    char stem[STEM_BYTES];                   // start of every command; a selection template
    const char *whereTail;                   // report dialogs: text after the where clause
    char *command;                           // the command line while OK or Apply runs it
    size_t commandSize;                      // bytes of the command buffer
    unsigned char success;                   // written by issue_command
    int outputMode;                          // 0 or 1, as display_info takes it
    TreeViewRec *treeView;
    int nodeCount;
    int configGeneration;   // xlumen.configGeneration when the configurable rows were built
    int configRowCount;     // the last configRowCount fields are configurable
    int nodeIndex;          // tree dialogs; -1 otherwise
    int configKind;         // the configuration kind the dialog was built with (0 to 7)
    ValueCallback valueCallbacks[DIALOG_FIELDS];
    int toggleCount;
    Widget toggles[DIALOG_TOGGLES];
    const char *toggleFlags[DIALOG_TOGGLES];
    unsigned char toggleSelect[DIALOG_TOGGLES];
    Widget arrows[DIALOG_TOGGLES];
    Widget choiceList;
    Widget *builtinFlagFields;  // create dialogs of defects and features: Prefix and Severity texts
    Pixel topShadow, bottomShadow;
    // Working storage of particular dialogs of the object windows.
    char workText[WORK_TEXTS][WORK_TEXT_BYTES];
    int workFlag;   // 0 from every builder
    int workCount;
};

// The rows that create_text_entries adds to a dialog.
struct FieldTable {
    int first;                  // field index of the first new row
    int count;
    unsigned char createKind;   // 1: the configurable rows of a create dialog
    const unsigned char *requiredFlags;
    const char *const *labels;
    const int *maxLengths;      // one more than the characters accepted
    const int *columns;         // one more than the visible width
    const int *singleValue;
    const int *quote;
    const char *const *flagLiterals;
    const char *const *initialValues;  // entries may be none; the array is always given
    const char *const *buttonLabels;
    const XtCallbackProc *callbacks;   // none for a row without a button
};

// A titled group of labelled text fields of a composite dialog.
struct TextGroup {
    const char *title;
    unsigned char titleSensitive;
    unsigned char frame;
    unsigned char separator;
    int count;
    unsigned char required[DIALOG_FIELDS];
    const char *labels[DIALOG_FIELDS];
    int maxLengths[DIALOG_FIELDS];
    int columns[DIALOG_FIELDS];
    const char *initialValues[DIALOG_FIELDS];
    const char *buttonLabels[DIALOG_FIELDS];
    unsigned char sensitive[DIALOG_FIELDS];
    XtCallbackProc callbacks[DIALOG_FIELDS];
};

// Up to ten toggle buttons: check boxes or a radio box.
struct ToggleGroup {
    const char *title;
    unsigned char frame;
    unsigned char separator;
    int count;
    const char *labels[DIALOG_TOGGLES];
    unsigned char setStates[DIALOG_TOGGLES];
    unsigned char selectStates[DIALOG_TOGGLES];  // the state in which the toggle adds its flag
    const char *flags[DIALOG_TOGGLES];
    unsigned char radio;
    unsigned char orientation;  // XmVERTICAL or XmHORIZONTAL
    unsigned char sensitive[DIALOG_TOGGLES];
    XtCallbackProc valueChanged;
};

// One scrolled list.
struct ListGroup {
    const char *title;
    unsigned char frame;
    unsigned char separator;
    unsigned char selectionPolicy;  // 0 single, 1 multiple, 2 extended, 3 browse
    int itemCount;
    int visibleItemCount;
    XmString *items;
    XtCallbackProc action;  // double click
};

// A row of arrow buttons; the caller fills every field it uses.
struct ArrowGroup {
    unsigned char orientation;
    int count;
    unsigned char directions[DIALOG_TOGGLES];  // 0 up, 1 down, 2 left, 3 right
    XtCallbackProc callbacks[DIALOG_TOGGLES];
};

// The builder of a create dialog that common_create_box opens.
typedef Widget (*CreateBuilder)(Widget parent, char **presets, int window, XtCallbackProc cancelCallback,
                                unsigned char applyFlag, int helpEntry);

// ---- field dialogs (dialog.cpp) ----
DialogRec *dialogRecord(Widget dialog);
// 1 when the text of every field of the dialog that holds a text of the
// column table (DialogRec::textBytes) fits its column's bytes, as the
// programs and the server hold it; else 0 after the programs' message
// (DialogRec::textMessage of tavo.cat) over the dialog, for the first
// that does not.  A
// single-value field is measured as its word, any other as its text; a
// single-value field without a column is held to its length in bytes
// (name_fits).
int fields_fit_columns(DialogRec *record);
// 1 when the word of a one-name field has no more bytes than the field
// takes characters; else 0 after message 1153 over the dialog over.
int name_fits(Widget text, const char *name, Widget over);
Widget build_prompt(Widget parent, const char *title, DialogRec *record, unsigned char applyFlag,
                    XtCallbackProc okCallback, XtCallbackProc cancelCallback, int helpEntry);
void free_storage(Widget w, XtPointer dialog, XtPointer callData);
Widget create_dialog_type1(const char *stem, const char *title, const char *whereTail, const char *const *labels,
                           const int *maxLengths, const int *columns, const char *const *initialValues,
                           const int *singleValue, const int *quote, const char *const *flagLiterals,
                           ToggleGroup *toggleGroup, const XtCallbackProc *callbacks, const char *const *buttonLabels,
                           int fieldCount, const unsigned char *requiredFlags, Widget parent, int window,
                           int configurationKind, XtCallbackProc okCallback, XtCallbackProc cancelCallback,
                           int outputMode, unsigned char applyFlag, int helpEntry);
void create_text_entries(const FieldTable *table, DialogRec *record);
void create_config_fields(DialogRec *record, int configurationKind);
void change_fields_attribute(DialogRec *record, int firstFlag, int count);
void dialog_type1_OK(Widget w, XtPointer dialog, XtPointer callData);
int start_OK(DialogRec *record, XtPointer callData);            // OK's opening; 1 to go on
void run_dialog_command(DialogRec *record, const char *input);  // OK's end: toggles, verbose, run
void dialog1_report_OK(Widget w, XtPointer dialog, XtPointer callData);
Widget common_create_box(Widget parent, char **keys, int window, int allowMany, int field, Widget *cachedDialog,
                         CreateBuilder builder, int helpEntry);
void process_focus(Widget *texts, int count);
void adjust_dialog_size(Widget shell, XtPointer dialogRecord, XtPointer callData);
void adjust_dialog_colors(Widget dialog, XtPointer dialogRecord, XtPointer callData);
// The shadows of a scrolled area around content: none (the area's
// background) while content fits, else top and bottom.
void set_scroll_shadows(Widget area, Widget content, Pixel top, Pixel bottom);
void add_translation(Widget w, const char *translations);
void config_fields_import(Widget w, XtPointer dialogRecord, XtPointer callData);
// The command buffer of a record: starts it as text, appends text.
void command_start(DialogRec *record, const char *text);
void command_append(DialogRec *record, const char *text);
// Appends a value as the shell is to see it: one word (quoted) or its words.
void shell_words(std::string &line, const char *value, bool oneWord);
void command_value(DialogRec *record, const char *value, bool oneWord);
void command_free(DialogRec *record);
// Runs and routes a dialog's command (the runner's dialog side).
void issue_command(DialogRec *record, const char *inputText);
// Called by issue_command after the command has run (none: nothing), with
// its error text and input; may clear *showErrors so that the error text is
// not shown in a box.
extern void (*dialogCommandHook)(DialogRec *record, const char *errorText, const char *inputText,
                                 unsigned char *showErrors);
void display_results(DialogRec *record, char *outputText, char *errorText, unsigned char showErrors);
// Field helpers.
int get_text(DialogRec *record, char *buffer, int field);
int all_fields_in_type3(Widget *textWidgets);
XmFontList get_font(Widget w, Dimension *height);  // a copy; the caller frees it
Dimension get_largest(const char *const *texts, int count, Widget w);

// ---- selection actions (selaction.cpp) ----
Widget create_prompt_action(const char *templ, const char *pixmapName, const char *question, const char *title,
                            const char *whereTail, int extra, Widget parent, int window, XtCallbackProc okCallback,
                            int helpEntry);
void single_actionCB(Widget w, XtPointer dialog, XtPointer callData);

// ---- composite dialogs (composite.cpp) ----
Widget init_dialog(Widget parent, int window, const char *title, DialogRec *record, unsigned char applyFlag,
                   XtCallbackProc okCallback, XtCallbackProc cancelCallback, int outputMode, int helpEntry);
// Starts a composite dialog: a new record with stem (none: empty), the
// dialog of init_dialog and its row-column "mainRowCol" as the record's
// field area.  The record; the dialog through *dialog.
DialogRec *begin_composite(Widget parent, int window, int title, const char *stem, unsigned char applyFlag,
                           XtCallbackProc okCallback, XtCallbackProc cancelCallback, int outputMode, int helpEntry,
                           Widget *dialog);
// Shows a built composite dialog: managed and popped up, its shell given
// the focus when focusShell is set, the focus in its first fields; the dialog.
Widget show_composite(Widget dialog, DialogRec *record, bool focusShell = false);
void init_text_input(TextGroup *group);
void init_toggle_input(ToggleGroup *group);
void init_list_input(ListGroup *group);
Widget create_label_text(Widget parent, const TextGroup *group, DialogRec *record, int firstField);
Widget create_label_toggle(Widget parent, const ToggleGroup *group, DialogRec *record, int firstToggle);
Widget create_list_widget(Widget parent, const ListGroup *group, DialogRec *record, int extra);
Widget create_arrow_buttons(Widget parent, const ArrowGroup *group, DialogRec *record, int extra);
void dialog_type3_OK(Widget w, XtPointer dialog, XtPointer callData);
void process_toggles(DialogRec *record);

// ---- remarks editor (remarks.cpp) ----
void create_remarks(Widget button, XtPointer fieldDialogRecord, XtPointer callData);
void remarks_OK(Widget w, XtPointer editorDialog, XtPointer callData);
void remarks_cancelCB(Widget w, XtPointer editorDialog, XtPointer callData);
void remarks_cancel_OK(Widget questionBox, XtPointer editorDialog, XtPointer callData);
void remarks_import(Widget w, XtPointer editorDialog, XtPointer callData);
