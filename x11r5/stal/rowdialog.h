// rowdialog.h - the field dialogs of the object windows' actions declared
// as tables of rows: each row names its label and button by catalogue
// message, its flag literal, sizes, value rules and the key slot it starts
// with; row_dialog turns such a table into the arrays of
// create_dialog_type1 and builds the dialog.
#pragma once

#include "dialog.h"

// One row of a field dialog.
struct DialogRow {
    int label;                // UI message of the label
    const char *flag;         // flag literal put before the value
    int maxLength, columns;   // as declared: one more than accepted / shown
    bool single, quote, required;
    int button;               // UI message of the button (714, 716, 719); 0: none
    XtCallbackProc callback;  // the button's callback
    int preset;               // key slot (0 for key 1) the field starts with; -1: empty
};

// Everything of a field dialog but its rows.
struct DialogSpec {
    const char *stem;
    int title;                // UI message
    Widget parent;
    int window;
    XtCallbackProc ok, cancel;
    int outputMode;
    bool apply;
    int help;
    int configKind = 0;       // configurable rows (create_config_fields kinds); 0: none
    const char *whereTail = nullptr;
    ToggleGroup *toggles = nullptr;
};

// Builds and shows the field dialog of spec with count rows, the rows'
// presets taken from keys (which may be none); the dialog, or none.
inline Widget row_dialog(const DialogSpec &s, const DialogRow *rows, int count, char **keys) {
    const char *labels[DIALOG_FIELDS], *literals[DIALOG_FIELDS], *initial[DIALOG_FIELDS], *buttons[DIALOG_FIELDS];
    int maxLengths[DIALOG_FIELDS], columns[DIALOG_FIELDS], single[DIALOG_FIELDS], quote[DIALOG_FIELDS];
    unsigned char required[DIALOG_FIELDS];
    XtCallbackProc callbacks[DIALOG_FIELDS];
    if (count > DIALOG_FIELDS) count = DIALOG_FIELDS;
    for (int i = 0; i < count; i++) {
        const DialogRow &r = rows[i];
        labels[i] = uiText(r.label);
        literals[i] = r.flag;
        maxLengths[i] = r.maxLength;
        columns[i] = r.columns;
        single[i] = r.single;
        quote[i] = r.quote;
        required[i] = r.required;
        buttons[i] = r.button ? uiText(r.button) : nullptr;
        callbacks[i] = r.button ? r.callback : nullptr;
        initial[i] = keys && r.preset >= 0 && r.preset < 39 ? keys[r.preset] : nullptr;
    }
    return create_dialog_type1(s.stem, uiText(s.title), s.whereTail, labels, maxLengths, columns, initial, single,
                               quote, literals, s.toggles, callbacks, buttons, count, required, s.parent, s.window,
                               s.configKind, s.ok, s.cancel, s.outputMode, s.apply ? 1 : 0, s.help);
}

// Destroy callback of a kept dialog: forgets it in its variable, so that
// the next use builds it again.
inline void forget_kept_dialog(Widget, XtPointer variable, XtPointer) { *static_cast<Widget *>(variable) = nullptr; }

// Keeps dialog in *variable until it is destroyed; the dialog.
inline Widget keep_dialog(Widget dialog, Widget *variable) {
    *variable = dialog;
    if (dialog) XtAddCallback(dialog, XmNdestroyCallback, forget_kept_dialog, variable);
    return dialog;
}
