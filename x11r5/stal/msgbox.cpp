// msgbox.cpp - the four message boxes, the read-only text window, the help
// lookup and the process page of the help.
//
// None of these waits for the user: each builds a fresh dialog under the
// parent given, shows it and returns; a question's answer comes back through
// the callback handed in.  An absent or empty text or an absent parent shows
// nothing.  The texts handed in stay the caller's.
#include <X11/IntrinsicP.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>

#include <cstring>

#include "stal.h"

enum BoxKind { BOX_INFO, BOX_ERROR, BOX_QUESTION, BOX_WARNING };

// One row of the box family: how a box kind differs from the others.
struct BoxStyle {
    int title;
    int okLabel;
    int cancelLabel;
    bool modal;          // full application modal, managed before Help goes
    bool destroyOnClose;
};

static const BoxStyle boxStyles[] = {
    {444, 712, 718, false, true},
    {456, 712, 718, false, false},
    {457, 722, 723, true, true},
    {458, 712, 718, true, true},
};

// Builds and shows one message box of kind over parent; yes is the Yes
// callback of a question.
static void messageBox(BoxKind kind, const char *text, Widget parent, XtCallbackProc yes) {
    if (!text || !*text || !parent) return;
    const BoxStyle &s = boxStyles[kind];
    XmString ok = XmStringCreateSimple(const_cast<char *>(uiText(s.okLabel)));
    XmString cancel = XmStringCreateSimple(const_cast<char *>(uiText(s.cancelLabel)));
    XmString title = XmStringCreateSimple(const_cast<char *>(uiText(s.title)));
    XmString message = createNLstring(text);
    Arg args[10];
    int n = 0;
    XtSetArg(args[n], XmNokLabelString, ok), n++;
    XtSetArg(args[n], XmNcancelLabelString, cancel), n++;
    XtSetArg(args[n], XmNmessageString, message), n++;
    XtSetArg(args[n], XmNdialogTitle, title), n++;
    XtSetArg(args[n], XmNnoResize, True), n++;
    XtSetArg(args[n], XmNautoUnmanage, False), n++;
    if (s.modal) XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL), n++;
    if (s.destroyOnClose) XtSetArg(args[n], XmNdeleteResponse, XmDESTROY), n++;
    Widget box = nullptr;
    switch (kind) {
    case BOX_INFO: box = XmCreateInformationDialog(parent, const_cast<char *>("message"), args, n); break;
    case BOX_ERROR: box = XmCreateErrorDialog(parent, const_cast<char *>("message"), args, n); break;
    case BOX_QUESTION: box = XmCreateQuestionDialog(parent, const_cast<char *>("message"), args, n); break;
    case BOX_WARNING: box = XmCreateWarningDialog(parent, const_cast<char *>("message"), args, n); break;
    }
    if (s.modal) XtManageChild(box);
    XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
    if (kind == BOX_QUESTION) XtAddCallback(box, XmNokCallback, yes, parent);
    else XtAddCallback(box, XmNokCallback, cancelCB, box);
    XtAddCallback(box, XmNcancelCallback, cancelCB, box);
    XmStringFree(ok), XmStringFree(cancel), XmStringFree(title), XmStringFree(message);
    if (!s.modal) {
        XtManageChild(box);
        XtPopup(XtParent(box), XtGrabNone);
        setfocus(XtParent(box));
    }
}

// An information box with text over parent.
void stdInfo(const char *text, Widget parent) { messageBox(BOX_INFO, text, parent, nullptr); }
// An error box with text over parent.
void stdError(const char *text, Widget parent) { messageBox(BOX_ERROR, text, parent, nullptr); }
// A modal warning box with text over parent.
void warning(const char *text, Widget parent) { messageBox(BOX_WARNING, text, parent, nullptr); }
// A modal question box; Yes calls yesCallback with the box and parent.
void question(const char *text, Widget parent, XtCallbackProc yesCallback) {
    messageBox(BOX_QUESTION, text, parent, yesCallback);
}

// How a text window stood when it was first shown: its area of text (the
// work form) below the top, the separator below the form, the row of
// buttons below the separator and above the bottom.
struct TextArea {
    Widget form;
    int top;             // the form's y
    int formToSeparator; // from the form's bottom to the separator
    int separatorToRow;  // from the separator to the buttons' y
    int rowToBottom;     // from the buttons' bottom to the window's
    bool known;          // the distances were read
};

// Event handler of a text window: the selection box that holds the text
// gives a larger window's height to its margins, not to its work area.
// Here the buttons and the separator go back to their distances from the
// bottom and the form of the text takes all the height between the top
// and the separator; the form's own attachments then size the text.
static void textAreaEH(Widget dialog, XtPointer data, XEvent *event, Boolean *) {
    if (event->type != MapNotify && event->type != ConfigureNotify) return;
    auto *area = static_cast<TextArea *>(data);
    Widget separator = XmSelectionBoxGetChild(dialog, XmDIALOG_SEPARATOR);
    Widget ok = XmSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON);
    Position x = 0, y = 0, separatorY = 0, okY = 0;
    Dimension width = 0, height = 0, border = 0, okHeight = 0, dialogHeight = 0;
    XtVaGetValues(area->form, XmNx, &x, XmNy, &y, XmNwidth, &width, XmNheight, &height, XmNborderWidth, &border,
                  nullptr);
    XtVaGetValues(separator, XmNy, &separatorY, nullptr);
    XtVaGetValues(ok, XmNy, &okY, XmNheight, &okHeight, nullptr);
    XtVaGetValues(dialog, XmNheight, &dialogHeight, nullptr);
    if (!area->known) {
        area->top = y;
        area->formToSeparator = separatorY - (y + height + 2 * border);
        area->separatorToRow = okY - separatorY;
        area->rowToBottom = dialogHeight - (okY + okHeight);
        area->known = true;
        return;
    }
    int rowY = dialogHeight - area->rowToBottom - okHeight, newSeparatorY = rowY - area->separatorToRow;
    int want = newSeparatorY - area->formToSeparator - area->top - 2 * border;
    if (want <= 0) return;
    if (rowY != okY)
        for (unsigned char kind : {XmDIALOG_OK_BUTTON, XmDIALOG_APPLY_BUTTON, XmDIALOG_CANCEL_BUTTON,
                                   XmDIALOG_HELP_BUTTON}) {
            Widget b = XmSelectionBoxGetChild(dialog, kind);
            Position bx = 0, by = 0;
            XtVaGetValues(b, XmNx, &bx, XmNy, &by, nullptr);
            XtMoveWidget(b, bx, (Position)(by + rowY - okY));
        }
    Position separatorX = 0;
    XtVaGetValues(separator, XmNx, &separatorX, nullptr);
    if (newSeparatorY != separatorY) XtMoveWidget(separator, separatorX, (Position)newSeparatorY);
    if (y != area->top || want != height)
        XtConfigureWidget(area->form, x, (Position)area->top, width, (Dimension)want, border);
}

// A read-only text window with a picture beside the text; printable offers
// Print, helpEntry (not 0) a Help button.  The text takes the window's
// size when the window is resized.
void outwindow(const char *text, const char *title, Widget parent, Boolean printable, const char *pixmapName,
               const char *textName, int helpEntry, unsigned char dialogStyle) {
    if (!text || !*text || !parent) return;
    XmString ok = XmStringCreateSimple(const_cast<char *>(uiText(712)));
    XmString print = XmStringCreateSimple(const_cast<char *>(uiText(82)));
    XmString cancel = XmStringCreateSimple(const_cast<char *>(uiText(718)));
    XmString help = XmStringCreateSimple(const_cast<char *>(uiText(720)));
    XmString titleString = XmStringCreateSimple(const_cast<char *>(title));
    Arg args[10];
    int n = 0;
    XtSetArg(args[n], XmNokLabelString, ok), n++;
    XtSetArg(args[n], XmNapplyLabelString, print), n++;
    XtSetArg(args[n], XmNcancelLabelString, cancel), n++;
    XtSetArg(args[n], XmNhelpLabelString, help), n++;
    XtSetArg(args[n], XmNdialogTitle, titleString), n++;
    XtSetArg(args[n], XmNautoUnmanage, False), n++;
    XtSetArg(args[n], XmNdialogStyle, dialogStyle), n++;
    XtSetArg(args[n], XmNdeleteResponse, XmDESTROY), n++;
    Widget dialog = XmCreatePromptDialog(parent, const_cast<char *>("prompt"), args, n);
    XtAddCallback(dialog, XmNokCallback, cancelCB, dialog);
    XtAddCallback(dialog, XmNcancelCallback, cancelCB, dialog);
    if (helpEntry != 0) XtAddCallback(dialog, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    if (printable) {
        char *copy = XtNewString(text);
        XtAddCallback(dialog, XmNdestroyCallback, return_storage, copy);
        Widget apply = XmSelectionBoxGetChild(dialog, XmDIALOG_APPLY_BUTTON);
        XtManageChild(apply);
        XtAddCallback(dialog, XmNapplyCallback, printBufCB, copy);
    }
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_SELECTION_LABEL));
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT));
    if (helpEntry == 0) XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
    Widget form = XtVaCreateManagedWidget("control", xmFormWidgetClass, dialog, nullptr);
    Pixel fg, bg;
    XtVaGetValues(form, XmNforeground, &fg, XmNbackground, &bg, nullptr);
    Pixmap picture = XmGetPixmap(XtScreen(parent), const_cast<char *>(pixmapName), fg, bg);
    Widget label = XtVaCreateManagedWidget("label", xmLabelWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                           XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                           nullptr);
    if (picture != XmUNSPECIFIED_PIXMAP) XtVaSetValues(label, XmNlabelType, XmPIXMAP, XmNlabelPixmap, picture, nullptr);
    else XtUnmanageChild(label);
    n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT), n++;
    XtSetArg(args[n], XmNeditable, False), n++;
    XtSetArg(args[n], XmNresizeWidth, False), n++;
    XtSetArg(args[n], XmNresizeHeight, False), n++;
    Widget textWidget = XmCreateScrolledText(form, const_cast<char *>(textName), args, n);
    XtVaSetValues(XtParent(textWidget), XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, XmNleftAttachment,
                  picture != XmUNSPECIFIED_PIXMAP ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget, label, nullptr);
    XmTextSetString(textWidget, const_cast<char *>(text));
    XtManageChild(textWidget);
    auto *area = reinterpret_cast<TextArea *>(XtCalloc(1, sizeof(TextArea)));
    area->form = form;
    XtAddCallback(dialog, XmNdestroyCallback, return_storage, area);
    XtAddEventHandler(dialog, StructureNotifyMask, False, textAreaEH, area);
    XmStringFree(ok), XmStringFree(print), XmStringFree(cancel), XmStringFree(help), XmStringFree(titleString);
    XtManageChild(dialog);
}

// The error text window for long error output.
void error(const char *text, Widget parent) {
    if (!text || !*text || !parent) return;
    outwindow(text, uiText(456), parent, True, "tavo.error", "errorWindow", 0, XmDIALOG_MODELESS);
}

// Help callback: shows the page of the help entry given as client data in a
// help window over the root of the calling widget's tree.
void FmHelpCB(Widget w, XtPointer clientData, XtPointer) {
    const HelpEntry *entry = static_cast<const HelpEntry *>(clientData);
    const char *page = catalogGet(xlumen.helpCatalog, entry->set, entry->number, entry->defaultText);
    Widget root = find_top(w);
    if (entry == &help_entries[34]) {
        char *extended = append_report_process(page, root);
        if (!extended) return;
        outwindow(extended, uiText(455), root, False, "tavo.info", "helpWindow", 37, XmDIALOG_MODELESS);
        XtFree(extended);
        return;
    }
    outwindow(page, uiText(455), root, False, "tavo.info", "helpWindow", 37, XmDIALOG_MODELESS);
}

// The help page on processes followed by the family's component and release
// process tables (XtMalloc'd, the caller frees), or none after an error box.
char *append_report_process(const char *helpText, Widget parent) {
    set_cursor(150, parent, nullptr);
    char *compOut, *compErr, *relOut, *relErr;
    lumen_command("Report -view cfgcomproc -where \"name like '%' order by name, config\"", &compOut, &compErr, nullptr);
    if (compErr) {
        stdError(compErr, parent);
        XtFree(compErr), XtFree(compOut);
        set_cursor(0, parent, nullptr);
        return nullptr;
    }
    lumen_command("Report -view cfgrelproc -where \"name like '%' order by name, config\"", &relOut, &relErr, nullptr);
    if (relErr) {
        stdError(relErr, parent);
        XtFree(relErr), XtFree(relOut), XtFree(compOut);
        set_cursor(0, parent, nullptr);
        return nullptr;
    }
    std::string page = std::string(helpText) + (compOut ? compOut : "") + "\n" + (relOut ? relOut : "") + "\n";
    XtFree(compOut), XtFree(relOut);
    set_cursor(0, parent, nullptr);
    return XtNewString(page.c_str());
}
