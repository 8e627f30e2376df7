// dialog.cpp - field dialogs: a prompt dialog whose work area holds a column
// of labelled text fields (and, for defects, features, files and users, a
// row per configurable field of the family), whose OK and Apply turn the
// fields into one command line of a command program and run it; report
// dialogs, whose OK builds a where clause instead; the create dialog of one
// window opened from another; and the running and routing of a dialog's
// command.
//
// A command line goes to /bin/sh, so every value is put in as shell words of
// its own (single quotes, ' as '\''): a quoted field as one word, any other
// field as one word per name it holds (its field words, util.cpp).  The stem, the flag literals
// and the toggle flags are the dialog's own texts and go in as they are.
// Everything runs in the toolkit's callbacks; a command runs synchronously
// inside OK or Apply under the busy cursor.
#include <Xm/LabelG.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/ScrollBar.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <cstring>
#include <string>
#include <vector>

#include "configfields.h"
#include "dialog.h"

constexpr int CONFIG_MAX_LENGTH = 86;  // configurable rows: characters accepted + 1
constexpr int CONFIG_CHOICE_LENGTH = 16;
constexpr int CONFIG_COLUMNS = 16;
constexpr int CLAUSE_BYTES = 4096;     // a where clause, terminator included
constexpr Dimension SIZE_LIMIT = 500, SIZE_FALLBACK = 460;
static const char REMARKS_LITERAL[] = " -remarks - ";

// The record of a dialog, from its user data; none for none.
DialogRec *dialogRecord(Widget dialog) {
    if (!dialog) return nullptr;
    XtPointer data = nullptr;
    XtVaGetValues(dialog, XmNuserData, &data, nullptr);
    return static_cast<DialogRec *>(data);
}

// Destroy callback of a dialog: frees its record and its command.
void free_storage(Widget, XtPointer dialog, XtPointer) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    if (!r) return;
    command_free(r);
    XtFree((char *)r);
    XtVaSetValues(static_cast<Widget>(dialog), XmNuserData, nullptr, nullptr);
}

// The text of a text or text field widget (toolkit allocator; the caller
// frees it); the empty text for none.
static char *textOf(Widget w) {
    if (!w) return XtNewString("");
    return XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
}

// ---- the command buffer ----

// Starts the record's command as a copy of text in a buffer of 4096 bytes.
void command_start(DialogRec *r, const char *text) {
    command_free(r);
    r->commandSize = COMMAND_START;
    r->command = XtMalloc((Cardinal)r->commandSize);
    r->command[0] = '\0';
    command_append(r, text);
}

// Appends text; the buffer grows by the text's length and 4096 bytes when
// the command, the text and 128 bytes would not fit.
void command_append(DialogRec *r, const char *text) {
    if (!text) return;
    size_t used = strlen(r->command), add = strlen(text);
    if (used + add + 128 > r->commandSize) {
        r->commandSize += add + COMMAND_START;
        r->command = XtRealloc(r->command, (Cardinal)r->commandSize);
    }
    memcpy(r->command + used, text, add + 1);
}

// Appends a value to line as the shell is to see it: one word when oneWord
// is set, else one word per name of the field's text (field_words), single
// blanks between.  Every command line that takes a value goes through
// here; a text whose quote is not closed was refused before (get_text,
// the OK callbacks), and gives the names read before the quote.
void shell_words(std::string &line, const char *value, bool oneWord) {
    if (oneWord) {
        shellWord(line, value);
        return;
    }
    std::vector<std::string> words;
    field_words(value, words);
    for (size_t i = 0; i < words.size(); i++) {
        if (i) line += ' ';
        shellWord(line, words[i].c_str());
    }
}

// Appends a value for the shell to the record's command (shell_words).
void command_value(DialogRec *r, const char *value, bool oneWord) {
    std::string words;
    shell_words(words, value, oneWord);
    command_append(r, words.c_str());
}

// Frees the record's command.
void command_free(DialogRec *r) {
    XtFree(r->command);
    r->command = nullptr;
    r->commandSize = 0;
}

// ---- running a dialog's command ----

void (*dialogCommandHook)(DialogRec *, const char *, const char *, unsigned char *) = nullptr;

// Runs the record's command with inputText and routes the results: a
// success refreshes the window's list when its auto-refresh is on.  Takes
// the busy cursor off the dialog.
void issue_command(DialogRec *r, const char *inputText) {
    char *output, *errors;
    unsigned char showErrors = 1;
    lumen_command(r->command, &output, &errors, inputText);
    r->success = errors == nullptr;
    if (dialogCommandHook) dialogCommandHook(r, errors, inputText, &showErrors);
    if (r->success && r->window >= 0 && r->window < WIN_COUNT && getUdbAutoRefresh(r->window))
        refresh(nullptr, (XtPointer)(long)r->window, nullptr);
    display_results(r, output, errors, showErrors);
    if (!showErrors) XtFree(errors);
    set_cursor(0, r->dialog, nullptr);
}

// Routes a command's results: without an error and without the keep-open
// flag the dialog closes as its Cancel would and the output goes over its
// parent; otherwise the output and the error go over the dialog.  Takes
// the output; takes the error text when showErrors is set.
void display_results(DialogRec *r, char *outputText, char *errorText, unsigned char showErrors) {
    Widget over = r->dialog;
    if (!errorText && !r->keepOpen) {
        over = r->parent;
        XtUnmanageChild(r->dialog);
        XtCallCallbacks(r->dialog, XmNcancelCallback, nullptr);
    }
    if (outputText) {
        if (over) display_info(outputText, over, r->outputMode);
        else XtFree(outputText);
    }
    if (errorText && showErrors) display_error(errorText, r->dialog);
}

// ---- field helpers ----

// 1 when name, the word of a one-name field, has no more bytes than the
// field takes characters (XmNmaxLength), the name's limit as the programs
// and the server count it; else 0 after their message 1153 over the
// dialog over.  A field filled to its length with characters of several
// bytes is refused here, before a command line that the program refuses.
int name_fits(Widget text, const char *name, Widget over) {
    int most = 0;
    if (text) XtVaGetValues(text, XmNmaxLength, &most, nullptr);
    int bytes = (int)strlen(name ? name : "");
    if (most <= 0 || bytes <= most) return 1;
    stdError(tavoMessageNumbers(1153, bytes, most), over);
    return 0;
}

// Reads field number field into buffer (4096 bytes): a single-value field
// gives its first word, any other its whole text, a blank field the empty
// text.  1, or 0 after message 999 (two words), 1153 (a word of more bytes
// than the field takes characters), 1285 (a quote not closed in a field of
// names) or 1100 (too long) over the
// dialog with the busy cursor taken off the dialog and its parent.
int get_text(DialogRec *r, char *buffer, int field) {
    char *t = textOf(r->texts[field]);
    int ok = 1;
    buffer[0] = '\0';
    if (strlen(t) >= (size_t)COMMAND_START) {
        stdError(msgGet(1100, COMMAND_START - 1), r->dialog);
        ok = 0;
    } else if (r->singleValue[field]) {
        if (!issingle(t, r->dialog) || !name_fits(r->texts[field], remove_blanks(t), r->dialog)) ok = 0;
        else strcpy(buffer, t);
    } else if (!r->quote[field] && !words_closed(t, r->dialog)) {
        ok = 0;
    } else if (!is_blank(t)) {
        strcpy(buffer, t);
    }
    XtFree(t);
    if (!ok) set_cursor(0, r->dialog, r->parent, nullptr);
    return ok;
}

// 1 when every text widget of the 39 slots holds a text that is not blank;
// 0 at the first that does not.
int all_fields_in_type3(Widget *textWidgets) {
    for (int i = 0; i < DIALOG_FIELDS; i++) {
        if (!textWidgets[i]) continue;
        char *t = textOf(textWidgets[i]);
        int blank = is_blank(t);
        XtFree(t);
        if (blank) return 0;
    }
    return 1;
}

// The font list of a label under w (a copy the caller frees with
// XmFontListFree) and the height of one line of text in it.
XmFontList get_font(Widget w, Dimension *height) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(uiText(1)));
    Widget g = XtVaCreateWidget("gost_label", xmLabelGadgetClass, w, XmNmarginHeight, 0, XmNlabelString, s, nullptr);
    XmFontList fonts = nullptr;
    XtVaGetValues(g, XmNfontList, &fonts, nullptr);
    XmFontList copy = XmFontListCopy(fonts);
    *height = XmStringHeight(copy, s);
    XtDestroyWidget(g);
    XmStringFree(s);
    return copy;
}

// The width in pixels of the widest of count texts (absent ones skipped) in
// the label font under w; 0 for none.
Dimension get_largest(const char *const *texts, int count, Widget w) {
    if (count <= 0) return 0;
    Dimension height, widest = 0;
    XmFontList fonts = get_font(w, &height);
    for (int i = 0; i < count; i++) {
        if (!texts[i]) continue;
        XmString s = XmStringCreateLocalized(const_cast<char *>(texts[i]));
        Dimension width = XmStringWidth(fonts, s);
        XmStringFree(s);
        if (width > widest) widest = width;
    }
    XmFontListFree(fonts);
    return widest;
}

// Gives the keyboard focus to the first sensitive text of count that is
// empty; leaves it where it is when none is.
void process_focus(Widget *texts, int count) {
    for (int i = 0; i < count; i++) {
        if (!texts[i] || !XtIsSensitive(texts[i])) continue;
        char *t = textOf(texts[i]);
        bool empty = *t == '\0';
        XtFree(t);
        if (!empty) continue;
        XmProcessTraversal(texts[i], XmTRAVERSE_CURRENT);
        XmProcessTraversal(texts[i], XmTRAVERSE_CURRENT);
        return;
    }
}

// Overrides the widget's translations with the parsed table text.
void add_translation(Widget w, const char *translations) {
    XtOverrideTranslations(w, XtParseTranslationTable(translations));
}

// ---- building ----

// The prompt dialog "prompt" of a field or composite dialog under parent
// around record: OK, Apply (managed with applyFlag), Cancel and Help, the
// record as user data and freed on destroy; the prompt's own label and text
// unmanaged.  The window manager's close unmaps a dialog kept for reuse
// (cancelCallback unmanageCB) and destroys any other.
Widget build_prompt(Widget parent, const char *title, DialogRec *r, unsigned char applyFlag, XtCallbackProc okCallback,
                    XtCallbackProc cancelCallback, int helpEntry) {
    XmString ok = XmStringCreateLocalized(const_cast<char *>(uiText(712)));
    XmString apply = XmStringCreateLocalized(const_cast<char *>(uiText(713)));
    XmString cancel = XmStringCreateLocalized(const_cast<char *>(uiText(718)));
    XmString help = XmStringCreateLocalized(const_cast<char *>(uiText(720)));
    XmString titleString = XmStringCreateLocalized(const_cast<char *>(title ? title : ""));
    Arg args[12];
    int n = 0;
    XtSetArg(args[n], XmNokLabelString, ok), n++;
    XtSetArg(args[n], XmNapplyLabelString, apply), n++;
    XtSetArg(args[n], XmNcancelLabelString, cancel), n++;
    XtSetArg(args[n], XmNhelpLabelString, help), n++;
    XtSetArg(args[n], XmNdialogTitle, titleString), n++;
    XtSetArg(args[n], XmNuserData, r), n++;
    XtSetArg(args[n], XmNautoUnmanage, False), n++;
    XtSetArg(args[n], XmNnoResize, True), n++;
    XtSetArg(args[n], XmNdialogStyle, XmDIALOG_MODELESS), n++;
    XtSetArg(args[n], XmNdeleteResponse, cancelCallback == unmanageCB ? XmUNMAP : XmDESTROY), n++;
    Widget d = XmCreatePromptDialog(parent, const_cast<char *>("prompt"), args, n);
    XmStringFree(ok), XmStringFree(apply), XmStringFree(cancel), XmStringFree(help), XmStringFree(titleString);
    r->dialog = d;
    r->okButton = XmSelectionBoxGetChild(d, XmDIALOG_OK_BUTTON);
    r->applyButton = XmSelectionBoxGetChild(d, XmDIALOG_APPLY_BUTTON);
    r->cancelButton = XmSelectionBoxGetChild(d, XmDIALOG_CANCEL_BUTTON);
    r->helpButton = XmSelectionBoxGetChild(d, XmDIALOG_HELP_BUTTON);
    XtAddCallback(d, XmNokCallback, okCallback, d);
    XtAddCallback(d, XmNapplyCallback, okCallback, d);
    XtAddCallback(d, XmNcancelCallback, cancelCallback, d);
    if (helpEntry >= 0 && helpEntry < HELP_COUNT) XtAddCallback(d, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    XtAddCallback(d, XmNdestroyCallback, free_storage, d);
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_SELECTION_LABEL));
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_TEXT));
    if (applyFlag) XtManageChild(r->applyButton);
    else XtUnmanageChild(r->applyButton);
    return d;
}

// Builds, shows and returns a field dialog (see dialog.h for the
// arguments); none when the stem does not fit its buffer.
Widget create_dialog_type1(const char *stem, const char *title, const char *whereTail, const char *const *labels,
                           const int *maxLengths, const int *columns, const char *const *initialValues,
                           const int *singleValue, const int *quote, const char *const *flagLiterals,
                           ToggleGroup *toggleGroup, const XtCallbackProc *callbacks, const char *const *buttonLabels,
                           int fieldCount, const unsigned char *requiredFlags, Widget parent, int window,
                           int configurationKind, XtCallbackProc okCallback, XtCallbackProc cancelCallback,
                           int outputMode, unsigned char applyFlag, int helpEntry) {
    if (stem && strlen(stem) >= (size_t)STEM_BYTES) {
        stdError(msgGet(1100, STEM_BYTES - 1), parent);
        return nullptr;
    }
    auto *r = (DialogRec *)XtCalloc(1, sizeof(DialogRec));
    if (stem) strcpy(r->stem, stem);
    Widget d = build_prompt(parent, title, r, applyFlag, okCallback, cancelCallback, helpEntry);
    Widget areaParent = d;
    if (configurationKind > 0 && configurationKind <= 7) {
        r->scrolledArea = XtVaCreateManagedWidget("sc_win", xmScrolledWindowWidgetClass, d, XmNscrollingPolicy,
                                                  XmAUTOMATIC, XmNtraversalOn, True, nullptr);
        XtVaGetValues(r->scrolledArea, XmNtopShadowColor, &r->topShadow, XmNbottomShadowColor, &r->bottomShadow,
                      nullptr);
        XtAddCallback(d, XmNmapCallback, adjust_dialog_colors, r);
        areaParent = r->scrolledArea;
    }
    r->fieldArea = XtVaCreateManagedWidget("mainRowCol", xmRowColumnWidgetClass, areaParent, XmNspacing, 5, nullptr);
    if (r->scrolledArea) XtVaSetValues(r->scrolledArea, XmNworkWindow, r->fieldArea, nullptr);
    if (fieldCount > DIALOG_FIELDS) fieldCount = DIALOG_FIELDS;
    FieldTable table = {0,      fieldCount,    0,       requiredFlags, labels,        maxLengths, columns,
                        singleValue, quote, flagLiterals, initialValues, buttonLabels, callbacks};
    create_text_entries(&table, r);
    create_label_toggle(r->fieldArea, toggleGroup, r, 0);
    r->fieldCount = fieldCount;
    r->parent = parent;
    r->window = window;
    r->whereTail = whereTail;
    r->keepOpen = 0;
    r->outputMode = outputMode;
    r->workFlag = 0;
    r->configGeneration = 0;
    r->configRowCount = 0;
    r->nodeIndex = -1;
    r->configRows = nullptr;
    r->builtinFlagFields = nullptr;
    r->workText[0][0] = '\0';
    r->configKind = configurationKind > 0 && configurationKind <= 7 ? configurationKind : 0;
    if (r->configKind) create_config_fields(r, r->configKind);
    XtManageChild(d);
    XtPopup(XtParent(d), XtGrabNone);
    setfocus(XtParent(d));
    process_focus(r->texts, r->fieldCount);
    return d;
}

// Adds the rows of table to the dialog: all text fields of the dialog start
// at one x position, the widest label's width plus one line height; the
// caller raises the field count.
void create_text_entries(const FieldTable *t, DialogRec *r) {
    Dimension lineHeight;
    XmFontList fonts = get_font(r->fieldArea, &lineHeight);
    XmFontListFree(fonts);
    Dimension labelWidth = get_largest(t->labels, t->count, r->fieldArea);
    Position column = (Position)(labelWidth + lineHeight);
    if (t->first > 0 && r->texts[0]) {
        Position x = 0;
        XtVaGetValues(r->texts[0], XmNx, &x, nullptr);
        if (column > x) {
            for (int k = 0; k < t->first; k++) {
                if (!r->texts[k]) continue;
                Dimension width = 0;
                XtVaSetValues(r->texts[k], XmNx, column, nullptr);
                XtVaGetValues(r->texts[k], XmNwidth, &width, nullptr);
                if (r->buttons[k]) XtVaSetValues(r->buttons[k], XmNx, (Position)(column + width + lineHeight), nullptr);
            }
        } else {
            column = x;
        }
    }
    for (int i = 0; i < t->count; i++) {
        int k = t->first + i;
        if (k >= DIALOG_FIELDS) break;
        r->singleValue[k] = (unsigned char)t->singleValue[i];
        r->quote[k] = (unsigned char)t->quote[i];
        r->flagLiteral[k] = t->flagLiterals[i];
        Widget row = XtVaCreateManagedWidget("control", xmRowColumnWidgetClass, r->fieldArea, XmNmarginWidth, 0,
                                             XmNmarginHeight, 0, XmNadjustMargin, False, XmNpacking, XmPACK_NONE,
                                             XmNorientation, XmHORIZONTAL, nullptr);
        if (t->createKind && r->configRows && i < CONFIG_MAX) r->configRows[i] = row;
        XmString label = XmStringCreateLocalized(const_cast<char *>(t->labels[i] ? t->labels[i] : ""));
        r->labels[k] = XtVaCreateManagedWidget("label", xmLabelGadgetClass, row, XmNlabelString, label, XmNwidth,
                                               labelWidth, XmNmarginHeight, 6, XmNmarginWidth, 0, XmNrecomputeSize,
                                               False, XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
        XmStringFree(label);
        bool required = t->requiredFlags && t->requiredFlags[i];
        r->texts[k] = XtVaCreateManagedWidget(
            "text", xmTextFieldWidgetClass, row, XmNmarginWidth, 2, XmNmarginHeight, 2, XmNmaxLength,
            t->maxLengths[i] - 1, XmNcolumns, (short)(t->columns[i] - 1), XmNx, column, XmNborderWidth,
            required ? 1 : 0, nullptr);
        if (t->initialValues && t->initialValues[i]) XmTextFieldSetString(r->texts[k], const_cast<char *>(t->initialValues[i]));
        r->requiredTexts[k] = required ? r->texts[k] : nullptr;
        r->buttons[k] = nullptr;
        if (t->callbacks && t->callbacks[i]) {
            Dimension width = 0;
            XtVaGetValues(r->texts[k], XmNwidth, &width, nullptr);
            XmString b = XmStringCreateLocalized(const_cast<char *>(t->buttonLabels[i] ? t->buttonLabels[i] : ""));
            r->buttons[k] = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, row, XmNlabelString, b,
                                                    XmNmarginWidth, 2, XmNmarginHeight, 2, XmNx,
                                                    (Position)(column + width + lineHeight), nullptr);
            XmStringFree(b);
            XtAddCallback(r->buttons[k], XmNactivateCallback, t->callbacks[i], r);
        }
    }
}

// The table of a configuration kind; none for kind 0 or above 7.
static ConfigFieldTable *kindTable(int kind) {
    switch (kind) {
    case 1: case 2: return &defectConfigFields;
    case 3: case 4: return &featureConfigFields;
    case 5: return &fileConfigFields;
    case 6: case 7: return &userConfigFields;
    default: return nullptr;
    }
}

// 1 when text is a plain word of letters, digits and "_".
static int plainWord(const char *text) {
    if (!*text) return 0;
    for (const char *p = text; *p; p++)
        if (!(isalnum((unsigned char)*p) || *p == '_')) return 0;
    return 1;
}

// Doubles every single quote of text (an SQL literal's body).
static std::string sqlBody(const char *text) {
    std::string out;
    for (const char *p = text; *p; p++) {
        out += *p;
        if (*p == '\'') out += '\'';
    }
    return out;
}

// Adds, or builds anew, the configurable rows of a dialog for the kind.
void create_config_fields(DialogRec *r, int kind) {
    ConfigFieldTable *table = kindTable(kind);
    if (!table) return;
    bool create = kind == 1 || kind == 3 || kind == 6;
    if (kind == 1 && r->builtinFlagFields) change_fields_attribute(r, 0, 2);
    if (kind == 3 && r->builtinFlagFields) change_fields_attribute(r, 2, 1);
    if (create && !r->configRows) {
        r->configRows = (Widget *)XtCalloc(CONFIG_MAX, sizeof(Widget));
        XtAddCallback(r->dialog, XmNdestroyCallback, return_storage, r->configRows);
    }
    if (r->configRowCount > 0) {
        int first = r->fieldCount - r->configRowCount;
        std::vector<Widget> rows;
        for (int k = first; k < r->fieldCount; k++) rows.push_back(XtParent(r->texts[k]));
        XtUnmanageChildren(rows.data(), (Cardinal)rows.size());
        for (Widget row : rows) XtDestroyWidget(row);
        for (int k = first; k < r->fieldCount; k++) {
            r->texts[k] = r->labels[k] = r->buttons[k] = r->requiredTexts[k] = nullptr;
            r->flagLiteral[k] = nullptr;
            r->choicesCommand[k] = r->choicesTitle[k] = nullptr;
        }
        r->fieldCount = first;
        r->configRowCount = 0;
    }
    int count = create ? table->createCount : table->count;
    if (count > DIALOG_FIELDS - r->fieldCount) count = DIALOG_FIELDS - r->fieldCount;
    if (count <= 0) {
        r->configGeneration = xlumen.configGeneration;
    } else {
        unsigned char required[CONFIG_MAX];
        const char *labels[CONFIG_MAX], *literals[CONFIG_MAX], *initial[CONFIG_MAX], *buttonLabels[CONFIG_MAX];
        int maxLengths[CONFIG_MAX], columns[CONFIG_MAX], single[CONFIG_MAX], quote[CONFIG_MAX];
        XtCallbackProc callbacks[CONFIG_MAX];
        for (int i = 0; i < count; i++) {
            const ConfigFieldRecord *f = create ? table->createList[i] : &table->records[i];
            int k = r->fieldCount + i;
            r->requiredTexts[k] = nullptr;
            required[i] = create && f->required;
            labels[i] = f->label;
            maxLengths[i] = f->type[0] ? CONFIG_CHOICE_LENGTH : CONFIG_MAX_LENGTH;
            columns[i] = CONFIG_COLUMNS;
            single[i] = 1;
            quote[i] = 0;
            // The attribute comes from the server: anything but a plain
            // word goes in as a shell word of its own.
            std::string literal = " -";
            if (plainWord(f->attribute)) literal += f->attribute;
            else shellWord(literal, f->attribute);
            literal += ' ';
            literals[i] = XtNewString(literal.c_str());
            initial[i] = nullptr;
            buttonLabels[i] = uiText(716);
            callbacks[i] = f->type[0] ? config_fields_import : nullptr;
            if (f->type[0]) {
                std::string choices = "Report -vi config  -raw -where ";
                shellWord(choices, ("type = '" + sqlBody(f->type) + "'").c_str());
                choices += "  | sort +0 -1 ";
                r->choicesCommand[k] = XtNewString(choices.c_str());
                r->choicesTitle[k] = XtNewString(f->title);
            }
        }
        FieldTable t = {r->fieldCount, count, (unsigned char)(create ? 1 : 0), required, labels, maxLengths,
                        columns, single, quote, literals, initial, buttonLabels, callbacks};
        create_text_entries(&t, r);
        for (int i = 0; i < count; i++) {
            int k = r->fieldCount + i;
            XtAddCallback(r->texts[k], XmNdestroyCallback, return_storage, const_cast<char *>(r->flagLiteral[k]));
            if (r->buttons[k]) {
                XtAddCallback(r->buttons[k], XmNdestroyCallback, return_storage, r->choicesCommand[k]);
                XtAddCallback(r->buttons[k], XmNdestroyCallback, return_storage, r->choicesTitle[k]);
            } else {
                XtFree(r->choicesCommand[k]), XtFree(r->choicesTitle[k]);
                r->choicesCommand[k] = r->choicesTitle[k] = nullptr;
            }
        }
        r->fieldCount += count;
        r->configRowCount = count;
        r->configGeneration = xlumen.configGeneration;
    }
    Widget shell = XtParent(r->dialog);
    XtRemoveCallback(shell, XmNpopupCallback, adjust_dialog_size, r);
    XtAddCallback(shell, XmNpopupCallback, adjust_dialog_size, r);
}

// Marks count built-in flag fields as required or not from the built-in
// field flags, flag firstFlag for the first; the required texts stay.
void change_fields_attribute(DialogRec *r, int firstFlag, int count) {
    for (int i = 0; i < count; i++) {
        Widget text = r->builtinFlagFields[i];
        if (!text) continue;
        Widget row = XtParent(text);
        XtUnmanageChild(row);
        XtVaSetValues(text, XmNborderWidth, xlumen.builtinFlags[firstFlag + i] ? 1 : 0, nullptr);
        XtManageChild(row);
    }
}

// Pop-up callback of a dialog with configurable rows: sizes the scrolled
// area to the whole field area (at most 500 pixels high, else 460), then
// removes itself and sets the colours.
void adjust_dialog_size(Widget shell, XtPointer record, XtPointer) {
    auto *r = static_cast<DialogRec *>(record);
    if (r->scrolledArea) {
        Dimension areaWidth = 0, areaHeight = 0, marginWidth = 0, marginHeight = 0, barWidth = 0, barHeight = 0;
        Widget vertical = nullptr, horizontal = nullptr;
        XtVaGetValues(r->fieldArea, XmNwidth, &areaWidth, XmNheight, &areaHeight, nullptr);
        XtVaGetValues(r->scrolledArea, XmNscrolledWindowMarginWidth, &marginWidth, XmNscrolledWindowMarginHeight,
                      &marginHeight, XmNverticalScrollBar, &vertical, XmNhorizontalScrollBar, &horizontal, nullptr);
        if (vertical) XtVaGetValues(vertical, XmNwidth, &barWidth, nullptr);
        if (horizontal) XtVaGetValues(horizontal, XmNheight, &barHeight, nullptr);
        Dimension width = (Dimension)(areaWidth + 2 * marginWidth + 2 * barWidth);
        Dimension height = (Dimension)(areaHeight + 2 * marginHeight + barHeight);
        if (height > SIZE_LIMIT) height = SIZE_FALLBACK;
        XtVaSetValues(r->scrolledArea, XmNwidth, width, XmNheight, height, nullptr);
    }
    XtRemoveCallback(shell, XmNpopupCallback, adjust_dialog_size, record);
    adjust_dialog_colors(r->dialog, record, nullptr);
}

// Map callback: no frame around a field area that fits the scrolled area,
// the kept shadow colours around one that scrolls.
void adjust_dialog_colors(Widget, XtPointer record, XtPointer) {
    auto *r = static_cast<DialogRec *>(record);
    if (!r->scrolledArea) return;
    set_scroll_shadows(r->scrolledArea, r->fieldArea, r->topShadow, r->bottomShadow);
}

// The content's height with its margins against the area's decides.
void set_scroll_shadows(Widget area, Widget content, Pixel top, Pixel bottom) {
    Dimension contentHeight = 0, marginHeight = 0, height = 0;
    Pixel background = 0;
    XtVaGetValues(content, XmNheight, &contentHeight, XmNmarginHeight, &marginHeight, nullptr);
    XtVaGetValues(area, XmNheight, &height, XmNbackground, &background, nullptr);
    if (contentHeight + 2 * marginHeight <= height)
        XtVaSetValues(area, XmNtopShadowColor, background, XmNbottomShadowColor, background, nullptr);
    else
        XtVaSetValues(area, XmNtopShadowColor, top, XmNbottomShadowColor, bottom, nullptr);
}

// ---- OK and Apply ----

// The column check of OK and Apply (see dialog.h).
int fields_fit_columns(DialogRec *r) {
    for (int k = 0; k < r->fieldCount && k < DIALOG_FIELDS; k++) {
        if (!r->texts[k] || (r->textBytes[k] <= 0 && !r->singleValue[k])) continue;
        char *t = textOf(r->texts[k]);
        std::string text = t ? t : "";
        if (r->singleValue[k]) text = remove_blanks(t);
        XtFree(t);
        if (r->textBytes[k] <= 0) {
            if (!name_fits(r->texts[k], text.c_str(), r->dialog)) return 0;
            continue;
        }
        int bytes = static_cast<int>(text.size());
        if (bytes > r->textBytes[k] - 1) {
            int message = r->textMessage[k] ? r->textMessage[k] : 1154;
            stdError(tavoMessageNumbers(message, bytes, r->textBytes[k] - 1), r->dialog);
            return 0;
        }
    }
    return 1;
}

// Shows message 1050 over the dialog and takes the busy cursor off when a
// required field is blank; 1 when all are filled.
static int requiredFilled(DialogRec *r) {
    if (all_fields_in_type3(r->requiredTexts)) return 1;
    stdError(msgGet(1050), r->dialog);
    set_cursor(0, r->dialog, r->parent, nullptr);
    return 0;
}

// The opening of a field or composite dialog's OK and Apply: the dialog
// stays open for Apply, the busy cursor goes on, and every required field
// must be filled (requiredFilled) and every text of the column table fit
// its column (fields_fit_columns).  1 to go on.
int start_OK(DialogRec *r, XtPointer callData) {
    auto *cb = static_cast<XmAnyCallbackStruct *>(callData);
    r->keepOpen = cb && cb->reason == XmCR_APPLY;
    set_cursor(150, r->dialog, r->parent, nullptr);
    if (!requiredFilled(r)) return 0;
    if (fields_fit_columns(r)) return 1;
    set_cursor(0, r->dialog, r->parent, nullptr);
    return 0;
}

// The end of a field or composite dialog's OK and Apply over the command
// built so far: the toggles' flags, " -verbose " by the window's
// confirmation preference, the run with input on standard input (none
// for none), the command freed and the busy cursor off.
void run_dialog_command(DialogRec *r, const char *input) {
    process_toggles(r);
    if (r->window >= 0 && r->window < WIN_COUNT && getUdbConfirmation(r->window)) command_append(r, " -verbose ");
    issue_command(r, input);
    command_free(r);
    set_cursor(0, r->parent, nullptr);
}

// OK and Apply of a field dialog: builds the command from the stem, the
// non-blank fields in field order, the toggles and " -verbose " by the
// window's confirmation preference, and runs it; the remarks field's text
// goes to the command's standard input.
void dialog_type1_OK(Widget, XtPointer dialog, XtPointer callData) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    if (!start_OK(r, callData)) return;
    command_start(r, r->stem);
    std::string input;
    bool hasInput = false;
    for (int i = 0; i < r->fieldCount; i++) {
        char *t = textOf(r->texts[i]);
        if (is_blank(t)) {
            XtFree(t);
            continue;
        }
        if ((r->singleValue[i] && !issingle(t, r->dialog)) || (!r->quote[i] && !words_closed(t, r->dialog))) {
            XtFree(t);
            command_free(r);
            set_cursor(0, r->dialog, r->parent, nullptr);
            return;
        }
        command_append(r, r->flagLiteral[i]);
        if (r->quote[i] && r->flagLiteral[i] && strcmp(r->flagLiteral[i], REMARKS_LITERAL) == 0) {
            input = t;
            hasInput = true;
        } else {
            command_value(r, t, r->quote[i]);
        }
        XtFree(t);
    }
    run_dialog_command(r, hasInput ? input.c_str() : nullptr);
}

// The tokens of a multi-value report field: cut at commas, blanks and tabs.
static std::vector<std::string> tokens(const char *text) {
    std::vector<std::string> out;
    std::string current;
    for (const char *p = text;; p++) {
        if (!*p || *p == ',' || *p == ' ' || *p == '\t') {
            if (!current.empty()) out.push_back(current);
            current.clear();
            if (!*p) break;
        } else {
            current += *p;
        }
    }
    return out;
}

// OK and Apply of a report dialog: the stem (ending in "-where ") and one
// argument, the where clause: for each non-blank field its column and
// " = 'value'" (single-value fields) or " in ('a','b')", joined by " and ",
// then the where tail.  A clause past 4095 characters is refused with
// message 1100.  The dialog closes after a success, OK or Apply.
void dialog1_report_OK(Widget, XtPointer dialog, XtPointer) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    r->keepOpen = 0;
    set_cursor(150, r->dialog, r->parent, nullptr);
    if (!requiredFilled(r)) return;
    if (!fields_fit_columns(r)) return set_cursor(0, r->dialog, r->parent, nullptr);
    std::string clause;
    for (int i = 0; i < r->fieldCount; i++) {
        char *t = textOf(r->texts[i]);
        if (is_blank(t)) {
            XtFree(t);
            continue;
        }
        std::string condition;
        if (r->singleValue[i]) {
            if (!issingle(t, r->dialog)) {
                XtFree(t);
                set_cursor(0, r->dialog, r->parent, nullptr);
                return;
            }
            condition = " = '" + sqlBody(remove_blanks(t)) + "'";
        } else {
            std::vector<std::string> values = tokens(t);
            for (size_t v = 0; v < values.size(); v++)
                condition += (v ? ",'" : " in ('") + sqlBody(values[v].c_str()) + "'";
            if (!values.empty()) condition += ")";
        }
        XtFree(t);
        if (condition.empty()) continue;  // only separators: no value
        if (!clause.empty()) clause += " and ";
        clause += r->flagLiteral[i] ? r->flagLiteral[i] : "";
        clause += condition;
    }
    clause += ' ';
    if (r->whereTail) clause += r->whereTail;
    if (clause.size() >= (size_t)CLAUSE_BYTES) {
        stdError(msgGet(1100, CLAUSE_BYTES - 1), r->dialog);
        set_cursor(0, r->dialog, r->parent, nullptr);
        return;
    }
    command_start(r, r->stem);
    command_append(r, " ");
    command_value(r, clause.c_str(), true);
    process_toggles(r);
    issue_command(r, nullptr);
    command_free(r);
    set_cursor(0, r->parent, nullptr);
}

// ---- the create dialog of another window ----

// Opens the create dialog of an action from window, preset from its
// selected line (keys[0] into field, for the Levels window keys[1] into the
// next field); a kept dialog is shown again, its configurable rows built
// anew when the family's fields were reloaded since.  None, after message
// 1057, when several lines are selected and allowMany is clear.
Widget common_create_box(Widget parent, char **keys, int window, int allowMany, int field, Widget *cachedDialog,
                         CreateBuilder builder, int helpEntry) {
    if (!allowMany && anySelection(window) > 1) {
        stdError(msgGet(1057), parent);
        return nullptr;
    }
    DialogRec *r;
    if (*cachedDialog) {
        r = dialogRecord(*cachedDialog);
        if (r->configKind && r->configGeneration != xlumen.configGeneration) create_config_fields(r, r->configKind);
        XtManageChild(*cachedDialog);
    } else {
        char *presets[DIALOG_FIELDS] = {};
        *cachedDialog = builder(parent, presets, window, unmanageCB, 1, helpEntry);
        if (!*cachedDialog) return nullptr;
        r = dialogRecord(*cachedDialog);
    }
    if (keys && field >= 0 && field < r->fieldCount && r->texts[field]) {
        XmTextFieldSetString(r->texts[field], keys[0] ? keys[0] : const_cast<char *>(""));
        if (window == 11 && field + 1 < r->fieldCount && r->texts[field + 1])
            XmTextFieldSetString(r->texts[field + 1], keys[1] ? keys[1] : const_cast<char *>(""));
    }
    process_focus(r->texts, r->fieldCount);
    return *cachedDialog;
}
