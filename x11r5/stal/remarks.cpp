// remarks.cpp - the Remarks Editor: a multi-line editing window opened by
// the Edit button of a field dialog's remarks field, preset with the
// field's text, into which a file can be inserted at the insertion
// position.  OK copies the text back into the field; Cancel discards it,
// after asking when the editor holds any text.
//
// The editor works on a copy: the field changes only on the editor's OK.
// An editor is popped down by OK and Cancel and destroyed with its field
// dialog, or at once by the window manager's close.
#include <Xm/Form.h>
#include <Xm/LabelG.h>
#include <Xm/PushB.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "dialog.h"

constexpr int FILE_NAME_LENGTH = 1024;
constexpr int INSERT_BYTES = 48000;  // the inserted text as a multibyte text, terminator included

// The text of a text or text field (toolkit allocator).
static char *textOf(Widget w) { return XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w); }

// Opens a new editor for the field whose Edit button was pressed.
void create_remarks(Widget button, XtPointer fieldDialogRecord, XtPointer) {
    auto *fr = static_cast<DialogRec *>(fieldDialogRecord);
    int field = find_index(fr->buttons, button, fr->fieldCount);
    Widget source = fr->texts[field];
    char *text = textOf(source);
    int maxLength = 0;
    XtVaGetValues(source, XmNmaxLength, &maxLength, nullptr);

    auto *r = (DialogRec *)XtCalloc(1, sizeof(DialogRec));
    XmString ok = XmStringCreateLocalized(const_cast<char *>(uiText(712)));
    XmString cancel = XmStringCreateLocalized(const_cast<char *>(uiText(718)));
    XmString help = XmStringCreateLocalized(const_cast<char *>(uiText(720)));
    XmString title = XmStringCreateLocalized(const_cast<char *>(uiText(542)));
    Arg args[10];
    int n = 0;
    XtSetArg(args[n], XmNokLabelString, ok), n++;
    XtSetArg(args[n], XmNcancelLabelString, cancel), n++;
    XtSetArg(args[n], XmNhelpLabelString, help), n++;
    XtSetArg(args[n], XmNdialogTitle, title), n++;
    XtSetArg(args[n], XmNuserData, r), n++;
    XtSetArg(args[n], XmNautoUnmanage, False), n++;
    XtSetArg(args[n], XmNdialogStyle, XmDIALOG_MODELESS), n++;
    XtSetArg(args[n], XmNdeleteResponse, XmDESTROY), n++;
    Widget d = XmCreatePromptDialog(fr->dialog, const_cast<char *>("prompt"), args, n);
    XmStringFree(ok), XmStringFree(cancel), XmStringFree(help), XmStringFree(title);
    r->dialog = d;
    r->okButton = XmSelectionBoxGetChild(d, XmDIALOG_OK_BUTTON);
    r->cancelButton = XmSelectionBoxGetChild(d, XmDIALOG_CANCEL_BUTTON);
    r->helpButton = XmSelectionBoxGetChild(d, XmDIALOG_HELP_BUTTON);
    XtAddCallback(d, XmNokCallback, remarks_OK, d);
    XtAddCallback(d, XmNcancelCallback, remarks_cancelCB, d);
    XtAddCallback(d, XmNhelpCallback, FmHelpCB, &help_entries[36]);
    XtAddCallback(d, XmNdestroyCallback, free_storage, d);
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_SELECTION_LABEL));
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_TEXT));
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_APPLY_BUTTON));

    Widget form = XtVaCreateManagedWidget("control", xmFormWidgetClass, d, nullptr);
    XmString s = XmStringCreateLocalized(const_cast<char *>(uiText(842)));
    Widget label = XtVaCreateManagedWidget("remarksLabel", xmLabelGadgetClass, form, XmNlabelString, s,
                                           XmNmarginHeight, 6, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 5,
                                           XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 5, nullptr);
    XmStringFree(s);
    s = XmStringCreateLocalized(const_cast<char *>(uiText(786)));
    Widget getLabel = XtVaCreateManagedWidget("getLabel", xmLabelGadgetClass, form, XmNlabelString, s,
                                              XmNmarginHeight, 6, XmNbottomAttachment, XmATTACH_FORM,
                                              XmNbottomOffset, 5, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 5,
                                              nullptr);
    XmStringFree(s);
    s = XmStringCreateLocalized(const_cast<char *>(uiText(715)));
    Widget insert = XtVaCreateManagedWidget("textButton", xmPushButtonWidgetClass, form, XmNlabelString, s,
                                            XmNmarginWidth, 2, XmNmarginHeight, 2, XmNbottomAttachment,
                                            XmATTACH_FORM, XmNbottomOffset, 5, XmNrightAttachment, XmATTACH_FORM,
                                            XmNrightOffset, 5, nullptr);
    XmStringFree(s);
    XtAddCallback(insert, XmNactivateCallback, remarks_import, d);
    Widget getText = XtVaCreateManagedWidget(
        "getText", xmTextFieldWidgetClass, form, XmNmaxLength, FILE_NAME_LENGTH, XmNcolumns, 31, XmNmarginWidth, 2,
        XmNmarginHeight, 2, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 5, XmNleftAttachment,
        XmATTACH_WIDGET, XmNleftWidget, getLabel, XmNleftOffset, 5, XmNrightAttachment, XmATTACH_WIDGET,
        XmNrightWidget, insert, XmNrightOffset, 5, nullptr);
    n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT), n++;
    XtSetArg(args[n], XmNmarginHeight, 2), n++;
    XtSetArg(args[n], XmNmaxLength, maxLength), n++;
    XtSetArg(args[n], XmNrows, 12), n++;
    XtSetArg(args[n], XmNcolumns, 60), n++;
    XtSetArg(args[n], XmNwordWrap, True), n++;
    Widget editor = XmCreateScrolledText(form, const_cast<char *>("remarksWindow"), args, n);
    XtVaSetValues(XtParent(editor), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, label, XmNtopOffset, 5,
                  XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 5, XmNrightAttachment, XmATTACH_FORM,
                  XmNrightOffset, 5, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, getText,
                  XmNbottomOffset, 5, nullptr);
    XmTextSetString(editor, text);
    XtManageChild(editor);
    XtFree(text);

    r->parent = fr->dialog;
    r->window = fr->window;
    r->sourceField = source;
    r->texts[0] = editor;
    r->texts[1] = getText;
    r->buttons[1] = insert;
    r->fieldCount = 2;
    r->toggleCount = 0;
    r->nodeIndex = -1;
    XtManageChild(d);
    XmProcessTraversal(editor, XmTRAVERSE_CURRENT);
    XmProcessTraversal(editor, XmTRAVERSE_CURRENT);
}

// OK: the editor's text becomes the field's; the editor is popped down.
void remarks_OK(Widget, XtPointer editorDialog, XtPointer) {
    Widget d = static_cast<Widget>(editorDialog);
    DialogRec *r = dialogRecord(d);
    char *text = XmTextGetString(r->texts[0]);
    if (XmIsTextField(r->sourceField)) XmTextFieldSetString(r->sourceField, text);
    else XmTextSetString(r->sourceField, text);
    XtFree(text);
    cancelCB(d, nullptr, nullptr);
}

// Cancel: asks message 1070 when the editor holds any text, else pops the
// editor down at once; the field keeps its text.
void remarks_cancelCB(Widget, XtPointer editorDialog, XtPointer) {
    Widget d = static_cast<Widget>(editorDialog);
    DialogRec *r = dialogRecord(d);
    char *text = XmTextGetString(r->texts[0]);
    bool empty = *text == '\0';
    XtFree(text);
    if (empty) cancelCB(d, nullptr, nullptr);
    else question(uiText(1070), d, remarks_cancel_OK);
}

// Yes to the question of Cancel: the editor is unmanaged and the question
// popped down.
void remarks_cancel_OK(Widget questionBox, XtPointer editorDialog, XtPointer) {
    XtUnmanageChild(static_cast<Widget>(editorDialog));
    cancelCB(questionBox, nullptr, nullptr);
}

// Insert: reads the named file as characters of the locale into the editor
// at its insertion position, unless the editor would then hold more than its
// maximum length (message 1051); messages 1049, 999 and 1009 for a text
// not valid in the locale, a name of two words and a file that does not
// open or is no regular file.  The editor's text is unchanged after every
// refusal.
void remarks_import(Widget, XtPointer editorDialog, XtPointer) {
    Widget d = static_cast<Widget>(editorDialog);
    DialogRec *r = dialogRecord(d);
    char *name = XmTextFieldGetString(r->texts[1]);
    int maxLength = 0;
    XtVaGetValues(r->texts[0], XmNmaxLength, &maxLength, nullptr);
    char *current = XmTextGetString(r->texts[0]);
    int count = get_MB_strlen(current, maxLength);
    XtFree(current);
    auto done = [&] { XtFree(name); };
    if (count < 0) return stdError(msgGet(1049), d), done();
    if (!issingle(name, d)) return done();
    remove_blanks(name);
    if (!*name) return done();
    // Only a regular file is read: what is none (a fifo, whose open would
    // wait for a writer, a device, a directory) is never opened, and the
    // open does not wait for a name replaced between the look and the open.
    struct stat st;
    int fd = stat(name, &st) == 0 && S_ISREG(st.st_mode) ? open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                                                         : -1;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) close(fd), fd = -1;
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *f = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (!f && fd >= 0) close(fd);
    if (!f) return stdError(msgGet(1009, name), d), done();
    std::wstring read;
    bool tooLong = false, invalid = false;
    errno = 0;
    for (;;) {
        wint_t c = fgetwc(f);
        if (c == WEOF) {
            invalid = errno == EILSEQ || ferror(f);
            break;
        }
        if (++count > maxLength) {
            tooLong = true;
            break;
        }
        read += (wchar_t)c;
    }
    fclose(f);
    if (tooLong) return stdError(msgGet(1051, maxLength), d), done();
    std::string text(INSERT_BYTES, '\0');
    size_t bytes = invalid ? (size_t)-1 : wcstombs(text.data(), read.c_str(), INSERT_BYTES);
    if (bytes == (size_t)-1 || bytes >= (size_t)INSERT_BYTES) return stdError(msgGet(1049), d), done();
    text.resize(bytes);
    XmTextInsert(r->texts[0], XmTextGetInsertionPosition(r->texts[0]), text.data());
    done();
}
