// composite.cpp - composite dialogs: an empty prompt dialog that an action
// fills with groups (titled text fields, check boxes or a radio box, a
// scrolled list, a row of arrow buttons), each described by a small
// descriptor, and the OK that turns the enabled fields and the toggles into
// one command line.  The toggle groups serve the field dialogs as well.
//
// Groups write what they build into the dialog's record at the field or
// toggle indexes the caller gives them.  Values go on the command line as
// shell words, as in the field dialogs (dialog.cpp).
#include <Xm/ArrowBG.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>

#include <cstring>
#include <string>

#include "dialog.h"

static const char REMARKS_LITERAL[] = " -remarks - ";

// Builds the empty prompt dialog of a composite dialog around the caller's
// record (see build_prompt); does not show it.
Widget init_dialog(Widget parent, int window, const char *title, DialogRec *r, unsigned char applyFlag,
                   XtCallbackProc okCallback, XtCallbackProc cancelCallback, int outputMode, int helpEntry) {
    Widget d = build_prompt(parent, title, r, applyFlag, okCallback, cancelCallback, helpEntry);
    r->parent = parent;
    r->window = window;
    r->keepOpen = 0;
    r->outputMode = outputMode;
    r->workFlag = 0;
    r->workText[0][0] = '\0';
    r->nodeIndex = -1;
    r->toggleCount = 0;
    for (int i = 0; i < DIALOG_FIELDS; i++) r->requiredTexts[i] = nullptr, r->valueCallbacks[i] = nullptr;
    for (int t = 0; t < DIALOG_TOGGLES; t++) {
        r->toggles[t] = r->arrows[t] = nullptr;
        r->toggleFlags[t] = nullptr;
        r->toggleSelect[t] = 1;
    }
    return d;
}

// The record is allocated here and filled in as every composite dialog
// starts.
DialogRec *begin_composite(Widget parent, int window, int title, const char *stem, unsigned char applyFlag,
                           XtCallbackProc okCallback, XtCallbackProc cancelCallback, int outputMode, int helpEntry,
                           Widget *dialog) {
    auto *r = (DialogRec *)XtCalloc(1, sizeof(DialogRec));
    if (stem) strcpy(r->stem, stem);
    Widget d = init_dialog(parent, window, uiText(title), r, applyFlag, okCallback, cancelCallback, outputMode,
                           helpEntry);
    r->fieldArea = XtVaCreateManagedWidget("mainRowCol", xmRowColumnWidgetClass, d, XmNspacing, 5, nullptr);
    *dialog = d;
    return r;
}

// The fields counted are those the builders added to the record.
Widget show_composite(Widget dialog, DialogRec *r, bool focusShell) {
    XtManageChild(dialog);
    XtPopup(XtParent(dialog), XtGrabNone);
    if (focusShell) setfocus(XtParent(dialog));
    process_focus(r->texts, r->fieldCount);
    return dialog;
}

// Resets a text group to one field of 99 characters in 19 columns.
void init_text_input(TextGroup *g) {
    memset(g, 0, sizeof *g);
    g->titleSensitive = 1;
    g->count = 1;
    for (int i = 0; i < DIALOG_FIELDS; i++) g->maxLengths[i] = 100, g->columns[i] = 20, g->sensitive[i] = 1;
}

// Resets a toggle group to one vertical radio toggle that adds nothing.
void init_toggle_input(ToggleGroup *g) {
    memset(g, 0, sizeof *g);
    g->count = 1;
    g->radio = 1;
    g->orientation = XmVERTICAL;
    for (int t = 0; t < DIALOG_TOGGLES; t++) g->selectStates[t] = 1, g->sensitive[t] = 1;
}

// Resets a list group to an empty single-selection list of five lines.
void init_list_input(ListGroup *g) {
    memset(g, 0, sizeof *g);
    g->visibleItemCount = 5;
}

// A title row-column with a label above a group, or parent without a title.
static Widget titled(Widget parent, const char *rowName, const char *title, WidgetClass labelClass,
                     const char *labelName, Boolean sensitive, Widget *label) {
    *label = nullptr;
    if (!title) return parent;
    Widget rc = XtVaCreateManagedWidget(rowName, xmRowColumnWidgetClass, parent, nullptr);
    XmString s = XmStringCreateLocalized(const_cast<char *>(title));
    *label = XtVaCreateManagedWidget(labelName, labelClass, rc, XmNlabelString, s, XmNsensitive, sensitive,
                                     XmNmarginHeight, 6, XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
    XmStringFree(s);
    return rc;
}

// Adds a text group whose fields take the indexes firstField onwards; the
// outermost widget (the title row-column, or parent).
Widget create_label_text(Widget parent, const TextGroup *g, DialogRec *r, int firstField) {
    Widget title;
    Widget outer = titled(parent, "titleTextRowCol", g->title, xmLabelWidgetClass, "label", g->titleSensitive, &title);
    if (title && firstField < DIALOG_FIELDS) r->groupTitles[firstField] = title;
    Widget container = outer;
    if (g->frame) container = XtVaCreateManagedWidget("textContainer", xmFrameWidgetClass, container, nullptr);
    Widget control = XtVaCreateManagedWidget("control", xmRowColumnWidgetClass, container, nullptr);
    Dimension lineHeight;
    XmFontListFree(get_font(control, &lineHeight));
    Dimension labelWidth = get_largest(g->labels, g->count, control);
    Position column = (Position)(labelWidth + lineHeight);
    for (int i = 0; i < g->count; i++) {
        int k = firstField + i;
        if (k >= DIALOG_FIELDS) break;
        Widget row = XtVaCreateManagedWidget("rowcol1", xmRowColumnWidgetClass, control, XmNmarginWidth, 0,
                                             XmNmarginHeight, 0, XmNpacking, XmPACK_NONE, XmNorientation,
                                             XmHORIZONTAL, XmNadjustMargin, False, XmNsensitive, g->sensitive[i],
                                             nullptr);
        XmString s = XmStringCreateLocalized(const_cast<char *>(g->labels[i] ? g->labels[i] : ""));
        // Recorded, as a field dialog's labels are, so that what walks a
        // dialog's fields finds each row by its label.
        r->labels[k] = XtVaCreateManagedWidget("label", xmLabelGadgetClass, row, XmNlabelString, s, XmNwidth,
                                               labelWidth, XmNmarginHeight, 6, XmNmarginWidth, 0, XmNrecomputeSize,
                                               False, XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
        XmStringFree(s);
        r->texts[k] = XtVaCreateManagedWidget("text", xmTextFieldWidgetClass, row, XmNmarginWidth, 2, XmNmarginHeight,
                                              2, XmNmaxLength, g->maxLengths[i] - 1, XmNcolumns,
                                              (short)(g->columns[i] - 1), XmNx, column, XmNborderWidth,
                                              g->required[i] ? 1 : 0, nullptr);
        if (g->initialValues[i]) XmTextFieldSetString(r->texts[k], const_cast<char *>(g->initialValues[i]));
        if (g->required[i]) r->requiredTexts[k] = r->texts[k];
        if (g->callbacks[i]) {
            Dimension width = 0;
            XtVaGetValues(r->texts[k], XmNwidth, &width, nullptr);
            XmString b = XmStringCreateLocalized(const_cast<char *>(g->buttonLabels[i] ? g->buttonLabels[i] : ""));
            r->buttons[k] = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, row, XmNlabelString, b,
                                                    XmNmarginWidth, 2, XmNmarginHeight, 2, XmNx,
                                                    (Position)(column + width + 5), nullptr);
            XmStringFree(b);
            XtAddCallback(r->buttons[k], XmNactivateCallback, g->callbacks[i], r);
        }
    }
    if (g->separator) XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, control, nullptr);
    return outer;
}

// Adds a toggle group at the toggle indexes firstToggle onwards and sets the
// record's toggle count; without a group the count becomes 0 and the result
// is none.
Widget create_label_toggle(Widget parent, const ToggleGroup *g, DialogRec *r, int firstToggle) {
    if (!g) {
        r->toggleCount = 0;
        return nullptr;
    }
    Widget title;
    Widget outer = titled(parent, "titleToggleRowCol", g->title, xmLabelGadgetClass, "toggleTitle", True, &title);
    Widget container = outer;
    if (g->frame) container = XtVaCreateManagedWidget("toggleContainer", xmFrameWidgetClass, container, nullptr);
    Widget rc = XtVaCreateManagedWidget("toggleRowCol", xmRowColumnWidgetClass, container, XmNorientation,
                                        g->orientation, XmNradioBehavior, (Boolean)g->radio, XmNradioAlwaysOne,
                                        (Boolean)g->radio, nullptr);
    int count = g->count;
    if (firstToggle + count > DIALOG_TOGGLES) count = DIALOG_TOGGLES - firstToggle;
    for (int i = 0; i < count; i++) {
        int t = firstToggle + i;
        XmString s = XmStringCreateLocalized(const_cast<char *>(g->labels[i] ? g->labels[i] : ""));
        r->toggles[t] = XtVaCreateManagedWidget("toggle", xmToggleButtonGadgetClass, rc, XmNindicatorOn, True,
                                                XmNindicatorType, g->radio ? XmONE_OF_MANY : XmN_OF_MANY,
                                                XmNlabelString, s, XmNset, (Boolean)g->setStates[i], XmNsensitive,
                                                (Boolean)g->sensitive[i], nullptr);
        XmStringFree(s);
        r->toggleFlags[t] = g->flags[i];
        r->toggleSelect[t] = g->selectStates[i];
        if (g->valueChanged) XtAddCallback(r->toggles[t], XmNvalueChangedCallback, g->valueChanged, r);
    }
    if (g->separator) XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, rc, nullptr);
    r->toggleCount = firstToggle + count;
    return outer;
}

// Adds the scrolled list "choicesList" and records it as the dialog's
// choice list; the outermost widget.
Widget create_list_widget(Widget parent, const ListGroup *g, DialogRec *r, int) {
    Widget title;
    Widget outer = titled(parent, "titleListRowCol", g->title, xmLabelGadgetClass, "listTitle", True, &title);
    Widget container = outer;
    if (g->frame) container = XtVaCreateManagedWidget("listContainer", xmFrameWidgetClass, container, nullptr);
    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNlistSizePolicy, XmCONSTANT), n++;
    XtSetArg(args[n], XmNscrollBarDisplayPolicy, XmSTATIC), n++;
    XtSetArg(args[n], XmNselectionPolicy, g->selectionPolicy), n++;
    XtSetArg(args[n], XmNhighlightOnEnter, True), n++;
    XtSetArg(args[n], XmNvisibleItemCount, g->visibleItemCount), n++;
    if (g->items && g->itemCount > 0) {
        XtSetArg(args[n], XmNitems, g->items), n++;
        XtSetArg(args[n], XmNitemCount, g->itemCount), n++;
    }
    Widget list = XmCreateScrolledList(container, const_cast<char *>("choicesList"), args, n);
    XtManageChild(list);
    r->choiceList = list;
    if (g->action) XtAddCallback(list, XmNdefaultActionCallback, g->action, r);
    if (g->separator) XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, outer, nullptr);
    return outer;
}

// Adds a row of arrow buttons of 70 by 35 pixels at the arrow indexes 0
// onwards; the row-column.
Widget create_arrow_buttons(Widget parent, const ArrowGroup *g, DialogRec *r, int) {
    Widget rc = XtVaCreateManagedWidget("arrowRowCol", xmRowColumnWidgetClass, parent, XmNorientation,
                                        g->orientation, XmNpacking, XmPACK_COLUMN, nullptr);
    for (int i = 0; i < g->count && i < DIALOG_TOGGLES; i++) {
        r->arrows[i] = XtVaCreateManagedWidget("arrow", xmArrowButtonGadgetClass, rc, XmNwidth, 70, XmNheight, 35,
                                               XmNarrowDirection, g->directions[i], nullptr);
        if (g->callbacks[i]) XtAddCallback(r->arrows[i], XmNactivateCallback, g->callbacks[i], r);
    }
    return rc;
}

// Appends the flag of every toggle that is in its select state.
void process_toggles(DialogRec *r) {
    for (int t = 0; t < r->toggleCount && t < DIALOG_TOGGLES; t++) {
        if (!r->toggles[t] || !r->toggleFlags[t]) continue;
        int state = XmToggleButtonGetState(r->toggles[t]) ? 1 : 0;
        if (state == r->toggleSelect[t]) command_append(r, r->toggleFlags[t]);
    }
}

// OK and Apply of a composite dialog: as a field dialog's, reading only the
// fields whose row is sensitive, testing a single-value field before its
// value goes in (a quoted one is cut to its first word), and calling each
// read field's value callback with its text.
void dialog_type3_OK(Widget, XtPointer dialog, XtPointer callData) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    if (!start_OK(r, callData)) return;
    command_start(r, r->stem);
    std::string input;
    bool hasInput = false;
    for (int i = 0; i < r->fieldCount; i++) {
        if (!r->texts[i] || !XtIsSensitive(r->texts[i])) continue;
        char *t = XmTextFieldGetString(r->texts[i]);
        if (!is_blank(t)) {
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
            } else if (r->quote[i]) {
                std::string value = t;
                if (r->singleValue[i]) {
                    char *copy = XtNewString(t);
                    value = remove_blanks(copy);
                    XtFree(copy);
                }
                command_value(r, value.c_str(), true);
            } else {
                command_value(r, t, false);
            }
        }
        if (r->valueCallbacks[i]) r->valueCallbacks[i](t);
        XtFree(t);
    }
    run_dialog_command(r, hasInput ? input.c_str() : nullptr);
}
