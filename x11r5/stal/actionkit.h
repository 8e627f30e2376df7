// actionkit.h - what the actions of the object windows share to describe
// their dialogs as tables: one row per field (label, flag literal, sizes,
// marks, button, preset slot), the dialog's fixed values (or all of its
// values in one record), check boxes, the dialogs kept for reuse and the
// rows of a composite dialog.  Every
// dialog built from these tables makes its command line through the one
// builder of the field dialogs (dialog.cpp).
#pragma once

#include "dialog.h"
#include "namelimits.h"

// One field of a dialog: sizes as the field dialogs take them (one
// character and one column more than usable).
struct FieldRow {
    int label;                // catalogue message
    const char *flag;         // flag literal; in report dialogs the column
    int maxLength, columns;
    unsigned char single;     // one word only
    unsigned char quote;      // one shell word (the remarks: standard input)
    unsigned char required;
    int button;               // label message of its button, 0 for none
    XtCallbackProc callback;  // its button's callback
    int slot;                 // preset slot 1 to 39, 0 for none
    int bytes = 0;            // a text of the column table: its column's width (bytes plus one), 0 for none
    int widthMessage = 0;     // that text's width message (textMessage), 0 for none
};

// The row of a field that holds a text of the column table (namelimits.h):
// row with the text's limit in characters as its maximum length, and its
// column's width, which OK and Apply hold the text's bytes to
// (fields_fit_columns, dialog.h).
constexpr FieldRow columnTextRow(FieldRow row, ColumnText text) {
    row.maxLength = textChars(text);
    row.bytes = textColumn(text);
    row.widthMessage = textMessage(text);
    return row;
}

// The fixed values of a field dialog.
struct FieldDialog {
    const char *stem;
    int title;        // catalogue message
    const char *tail; // report dialogs: the text after the clause
    int window;
    int help;
    int outputMode;   // 1: output always in the Information window
    int configKind;   // configurable rows (0 none)
};

// Everything of a field dialog but its rows, for the builders that give it
// in one record.
struct DialogSpec {
    const char *stem;
    int title;                // catalogue message
    Widget parent;
    int window;
    XtCallbackProc ok, cancel;
    int outputMode;
    bool apply;
    int help;
    int configKind = 0;       // configurable rows (0 none)
    const char *whereTail = nullptr;
    ToggleGroup *toggles = nullptr;
};

// Builds and shows a field dialog from its rows; initial, when given,
// overrides the preset of field i where initial[i] is not none.  The
// dialog widget, none when it could not be built.
Widget open_field_dialog(const FieldDialog &dialog, const FieldRow *rows, int count, Widget parent, char **presets,
                         ToggleGroup *toggles, XtCallbackProc okCallback, XtCallbackProc cancelCallback,
                         unsigned char applyFlag, const char *const *initial = nullptr);

// The same for a dialog given as one record, the rows preset from keys.
inline Widget open_field_dialog(const DialogSpec &s, const FieldRow *rows, int count, char **keys) {
    return open_field_dialog({s.stem, s.title, s.whereTail, s.window, s.help, s.outputMode, s.configKind}, rows,
                             count, s.parent, keys, s.toggles, s.ok, s.cancel, s.apply ? 1 : 0);
}

// A check box of one toggle whose flag is added in selectState.
ToggleGroup check_box(int label, const char *flag, bool set, bool selectState);

// Shows a dialog kept in *cache again; 0 when none is kept.
int show_cached(Widget *cache);
// Keeps dialog in *cache until the dialog is destroyed (with its window).
void keep_dialog(Widget *cache, Widget dialog);
// The same, the dialog returned, for builders that keep what they build.
inline Widget keep_dialog(Widget dialog, Widget *cache) {
    keep_dialog(cache, dialog);
    return dialog;
}

// A window's own create dialog built with build (Cancel hides it) and kept
// in *kept; the dialog, none when it was not built.
Widget build_kept(Widget *kept, CreateBuilder build, Widget parent, char **keys, int window, int help);
// The dialog kept in *kept managed again, else built and kept as by
// build_kept.
Widget manage_kept(Widget *kept, CreateBuilder build, Widget parent, char **keys, int window, int help);
// common_create_box over the dialog kept in *kept, one built anew kept
// there; the dialog, or none.
Widget kept_create_box(Widget parent, char **keys, int window, int allowMany, int field, Widget *kept,
                       CreateBuilder build, int help);

// Adds the rows of a composite dialog as a text group at field first and
// records their flags and marks in the dialog's record (field count
// raised); presets as in open_field_dialog.
Widget add_row_group(Widget parent, DialogRec *record, int first, const FieldRow *rows, int count, char **presets,
                     const char *title, bool frame, const char *const *initial = nullptr);

// The text of a field (toolkit allocator, the caller frees it); "" for none.
char *field_text(DialogRec *record, int field);
// Sets the text of a field.
void set_field_text(DialogRec *record, int field, const char *text);
// A preset slot's text, none for an empty or missing slot.
const char *slot_text(char **presets, int slot);
