// actionkit.cpp - the table-driven dialogs of the object windows' actions:
// a field dialog or a composite dialog's text group built from rows of
// fields, check boxes, and the dialogs that a window keeps for reuse.
//
// Nothing here builds command lines: the dialogs' OK handlers do, through
// command_start, command_append and command_value (dialog.cpp), so values
// reach the programs as shell words and the texts of the tables as they
// are.  Runs in the toolkit's callbacks.
#include <Xm/TextF.h>

#include <cstring>
#include <string>

#include "actionkit.h"

// The preset of field i: the override, else its slot's text.
static const char *presetOf(const FieldRow &row, int i, char **presets, const char *const *initial) {
    if (initial && initial[i]) return initial[i];
    return slot_text(presets, row.slot);
}

// A preset slot's text, none for an empty or missing slot.
const char *slot_text(char **presets, int slot) {
    if (!presets || slot < 1 || slot > KEY_SLOTS) return nullptr;
    const char *t = presets[slot - 1];
    return t && *t ? t : nullptr;
}

// Builds and shows a field dialog from its rows (see actionkit.h).
Widget open_field_dialog(const FieldDialog &d, const FieldRow *rows, int count, Widget parent, char **presets,
                         ToggleGroup *toggles, XtCallbackProc okCallback, XtCallbackProc cancelCallback,
                         unsigned char applyFlag, const char *const *initial) {
    if (count > DIALOG_FIELDS) count = DIALOG_FIELDS;
    const char *labels[DIALOG_FIELDS], *literals[DIALOG_FIELDS], *values[DIALOG_FIELDS], *buttons[DIALOG_FIELDS];
    int maxLengths[DIALOG_FIELDS], columns[DIALOG_FIELDS], single[DIALOG_FIELDS], quote[DIALOG_FIELDS];
    unsigned char required[DIALOG_FIELDS];
    XtCallbackProc callbacks[DIALOG_FIELDS];
    for (int i = 0; i < count; i++) {
        const FieldRow &row = rows[i];
        labels[i] = uiText(row.label);
        literals[i] = row.flag;
        values[i] = presetOf(row, i, presets, initial);
        buttons[i] = row.button ? uiText(row.button) : nullptr;
        callbacks[i] = row.button ? row.callback : nullptr;
        maxLengths[i] = row.maxLength;
        columns[i] = row.columns;
        single[i] = row.single;
        quote[i] = row.quote;
        required[i] = row.required;
    }
    Widget w = create_dialog_type1(d.stem, uiText(d.title), d.tail, labels, maxLengths, columns, values, single,
                                   quote, literals, toggles, callbacks, buttons, count, required, parent, d.window,
                                   d.configKind, okCallback, cancelCallback, d.outputMode, applyFlag, d.help);
    if (DialogRec *r = w ? dialogRecord(w) : nullptr) {
        for (int i = 0; i < count; i++) {
            r->textBytes[i] = rows[i].bytes;
            r->textMessage[i] = rows[i].widthMessage;
        }
    }
    return w;
}

// A check box of one toggle whose flag is added in selectState.
ToggleGroup check_box(int label, const char *flag, bool set, bool selectState) {
    ToggleGroup g;
    init_toggle_input(&g);
    g.radio = 0;
    g.labels[0] = uiText(label);
    g.flags[0] = flag;
    g.setStates[0] = set;
    g.selectStates[0] = selectState;
    return g;
}

// Destroy callback of a kept dialog: forgets it.
static void forget(Widget, XtPointer cache, XtPointer) { *static_cast<Widget *>(cache) = nullptr; }

// Shows a dialog kept in *cache again; 0 when none is kept.
int show_cached(Widget *cache) {
    if (!*cache) return 0;
    XtManageChild(*cache);
    XtPopup(XtParent(*cache), XtGrabNone);
    DialogRec *r = dialogRecord(*cache);
    if (r) process_focus(r->texts, r->fieldCount);
    return 1;
}

// Keeps dialog in *cache until the dialog is destroyed.
void keep_dialog(Widget *cache, Widget dialog) {
    *cache = dialog;
    if (dialog) XtAddCallback(dialog, XmNdestroyCallback, forget, cache);
}

// Builds a window's own create dialog with build (Cancel hides it, Apply
// offered) and keeps it in *kept; the dialog, none when it was not built.
Widget build_kept(Widget *kept, CreateBuilder build, Widget parent, char **keys, int window, int help) {
    return keep_dialog(build(parent, keys, window, unmanageCB, 1, help), kept);
}

// The dialog kept in *kept managed again, else built and kept as by
// build_kept; the dialog.
Widget manage_kept(Widget *kept, CreateBuilder build, Widget parent, char **keys, int window, int help) {
    if (*kept) {
        XtManageChild(*kept);
        return *kept;
    }
    return build_kept(kept, build, parent, keys, window, help);
}

// common_create_box over the dialog kept in *kept; one it builds anew is
// kept there until it is destroyed.  The dialog, or none.
Widget kept_create_box(Widget parent, char **keys, int window, int allowMany, int field, Widget *kept,
                       CreateBuilder build, int help) {
    bool built = *kept != nullptr;
    Widget d = common_create_box(parent, keys, window, allowMany, field, kept, build, help);
    if (d && !built) keep_dialog(d, kept);
    return d;
}

// Adds a text group of rows at field first (see actionkit.h).
Widget add_row_group(Widget parent, DialogRec *r, int first, const FieldRow *rows, int count, char **presets,
                     const char *title, bool frame, const char *const *initial) {
    TextGroup g;
    init_text_input(&g);
    g.title = title;
    g.frame = frame;
    g.count = count;
    for (int i = 0; i < count; i++) {
        const FieldRow &row = rows[i];
        g.labels[i] = uiText(row.label);
        g.maxLengths[i] = row.maxLength;
        g.columns[i] = row.columns;
        g.required[i] = row.required;
        g.initialValues[i] = presetOf(row, i, presets, initial);
        g.buttonLabels[i] = row.button ? uiText(row.button) : nullptr;
        g.callbacks[i] = row.button ? row.callback : nullptr;
    }
    Widget outer = create_label_text(parent, &g, r, first);
    for (int i = 0; i < count && first + i < DIALOG_FIELDS; i++) {
        r->flagLiteral[first + i] = rows[i].flag;
        r->singleValue[first + i] = rows[i].single;
        r->quote[first + i] = rows[i].quote;
        r->textBytes[first + i] = rows[i].bytes;
        r->textMessage[first + i] = rows[i].widthMessage;
    }
    if (first + count > r->fieldCount) r->fieldCount = first + count;
    return outer;
}

// The text of a field (toolkit allocator); "" for none.
char *field_text(DialogRec *r, int field) {
    Widget w = field >= 0 && field < DIALOG_FIELDS ? r->texts[field] : nullptr;
    return w ? XmTextFieldGetString(w) : XtNewString("");
}

// Sets the text of a field.
void set_field_text(DialogRec *r, int field, const char *text) {
    if (field >= 0 && field < DIALOG_FIELDS && r->texts[field])
        XmTextFieldSetString(r->texts[field], const_cast<char *>(text ? text : ""));
}
