// selaction.cpp - selection actions: one command per selected line of a
// list window, built from a selection template whose "%s" placeholders take
// the line's keys, run in the order of the selection until one fails.
//
// Placeholders are filled by our own routine, never by handing the
// template to printf: each key goes in as one shell word, and "%%" is one
// "%" (the values a dialog appends to the template are written so, and so
// a "%s" typed by the user stays literal).  Processed lines
// are deselected and leave the selection list as the batch goes, so after
// a failure the selection holds exactly the lines not yet done.
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dialog.h"

constexpr size_t COMMAND_BYTES = 4096;

// Fills the "%s" placeholders of a template with the keys (one shell word
// each; placeholders past the fourth get the empty word) and turns "%%"
// into "%", into command.
// 0, or message 1100 when the line would pass the command buffer.
int fill_template(std::string &command, const char *templ, char *const keys[4]) {
    command.clear();
    int k = 0;
    for (const char *p = templ; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            shellWord(command, k < 4 ? keys[k] : "");
            k++;
            p++;
        } else if (p[0] == '%' && p[1] == '%') {
            command += '%';
            p++;
        } else {
            command += *p;
        }
    }
    return command.size() >= COMMAND_BYTES ? 1100 : 0;
}

// Runs the filled template once per selection record of the block from its
// head, until a command writes on standard error.  Collects the output in
// *outputText (toolkit allocator, none when nothing was printed) and the
// failing command's error text in *errorText; counts the lines done in
// *doneCount.  Returns 1 when every line was processed, 0 otherwise.
int issue_batch_commands(const char *templ, Widget list, int *doneCount, SelectionBlock *block, char **errorText,
                         char **outputText) {
    std::string collected;
    bool any = false;
    while (block->head) {
        SelectionRecord *r = block->head;
        std::string command;
        if (fill_template(command, templ, r->key) != 0) {
            *errorText = XtNewString(msgGet(1100, (int)COMMAND_BYTES - 1));
            break;
        }
        char *output;
        lumen_command(command.c_str(), &output, errorText, nullptr);
        if (output) collected += output, any = true;
        XtFree(output);
        if (*errorText) break;
        if (list) {
            XmListDeselectPos(list, r->position);
            XmUpdateDisplay(list);
        }
        (*doneCount)++;
        remove_link(block, list, r);
    }
    if (any) *outputText = XtNewString(collected.c_str());
    return *errorText == nullptr;
}

// The template text of a value appended to a selection template: every
// "%" doubled, so that filling leaves it as typed.
static std::string templateText(const std::string &text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// Makes the question picture known to the image search under name, once,
// when nothing of that name is found there.
static void questionPicture(Widget w, const char *name) {
    Pixmap p = XmGetPixmap(XtScreen(w), const_cast<char *>(name), BlackPixelOfScreen(XtScreen(w)),
                           WhitePixelOfScreen(XtScreen(w)));
    if (p != XmUNSPECIFIED_PIXMAP) {
        XmDestroyPixmap(XtScreen(w), p);
        return;
    }
    constexpr int S = 40, ROW = (S + 7) / 8;
    char *bits = static_cast<char *>(calloc(ROW * S, 1));
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++) {
            int dx = x - S / 2, dy = y - S / 2, r2 = dx * dx + dy * dy;
            int hx = x - S / 2, hy = y - 14, h2 = hx * hx + hy * hy;
            bool ring = r2 <= 19 * 19 && r2 >= 16 * 16;
            bool hook = h2 <= 8 * 8 && h2 >= 5 * 5 && !(hx < 0 && hy > 0);
            bool stem = abs(hx) <= 1 && y >= 21 && y <= 26;
            bool dot = hx * hx + (y - 30) * (y - 30) <= 3;
            if (ring || hook || stem || dot) bits[y * ROW + x / 8] |= (char)(1 << (x % 8));
        }
    Display *d = XtDisplay(w);
    XImage *image = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 1, XYBitmap, 0, bits, S, S, 8, ROW);
    image->byte_order = LSBFirst;
    image->bitmap_bit_order = LSBFirst;
    XmInstallImage(image, const_cast<char *>(name));
}

// Builds and shows a question dialog (Yes, No, Help; the picture and the
// question side by side) whose Yes calls okCallback with the dialog; the
// template, when given, becomes the record's stem.  None when parent is
// none or the template does not fit the stem.
Widget create_prompt_action(const char *templ, const char *pixmapName, const char *question, const char *title,
                            const char *whereTail, int, Widget parent, int window, XtCallbackProc okCallback,
                            int helpEntry) {
    if (!parent) return nullptr;
    if (templ && strlen(templ) >= (size_t)STEM_BYTES) {
        stdError(msgGet(1100, STEM_BYTES - 1), parent);
        return nullptr;
    }
    auto *r = (DialogRec *)XtCalloc(1, sizeof(DialogRec));
    if (templ) strcpy(r->stem, templ);
    XmString yes = XmStringCreateLocalized(const_cast<char *>(uiText(722)));
    XmString no = XmStringCreateLocalized(const_cast<char *>(uiText(723)));
    XmString help = XmStringCreateLocalized(const_cast<char *>(uiText(720)));
    XmString titleString = XmStringCreateLocalized(const_cast<char *>(title ? title : ""));
    Arg args[10];
    int n = 0;
    XtSetArg(args[n], XmNokLabelString, yes), n++;
    XtSetArg(args[n], XmNcancelLabelString, no), n++;
    XtSetArg(args[n], XmNhelpLabelString, help), n++;
    XtSetArg(args[n], XmNdialogTitle, titleString), n++;
    XtSetArg(args[n], XmNuserData, r), n++;
    XtSetArg(args[n], XmNautoUnmanage, False), n++;
    XtSetArg(args[n], XmNnoResize, True), n++;
    XtSetArg(args[n], XmNdeleteResponse, XmDESTROY), n++;
    Widget d = XmCreatePromptDialog(parent, const_cast<char *>("prompt"), args, n);
    XmStringFree(yes), XmStringFree(no), XmStringFree(help), XmStringFree(titleString);
    r->dialog = d;
    r->okButton = XmSelectionBoxGetChild(d, XmDIALOG_OK_BUTTON);
    r->cancelButton = XmSelectionBoxGetChild(d, XmDIALOG_CANCEL_BUTTON);
    r->helpButton = XmSelectionBoxGetChild(d, XmDIALOG_HELP_BUTTON);
    XtAddCallback(d, XmNokCallback, okCallback, d);
    XtAddCallback(d, XmNcancelCallback, cancelCB, d);
    if (helpEntry >= 0 && helpEntry < HELP_COUNT) XtAddCallback(d, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    XtAddCallback(d, XmNdestroyCallback, free_storage, d);
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_SELECTION_LABEL));
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_TEXT));
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_APPLY_BUTTON));

    Widget control = XtVaCreateManagedWidget("control", xmRowColumnWidgetClass, d, XmNorientation, XmHORIZONTAL,
                                             XmNspacing, 5, nullptr);
    Pixel fg = 0, bg = 0;
    XtVaGetValues(d, XmNforeground, &fg, XmNbackground, &bg, nullptr);
    const char *picture = pixmapName ? pixmapName : "tavo.question";
    questionPicture(parent, picture);
    Pixmap p = XmGetPixmap(XtScreen(parent), const_cast<char *>(picture), fg, bg);
    if (p != XmUNSPECIFIED_PIXMAP)
        XtVaCreateManagedWidget("label", xmLabelWidgetClass, control, XmNlabelType, XmPIXMAP, XmNlabelPixmap, p,
                                nullptr);
    XmString q = createNLstring(question ? question : "");
    XtVaCreateManagedWidget("label", xmLabelGadgetClass, control, XmNlabelString, q, XmNalignment,
                            XmALIGNMENT_BEGINNING, nullptr);
    XmStringFree(q);

    r->parent = parent;
    r->window = window;
    r->fieldCount = 0;
    r->toggleCount = 0;
    r->command = nullptr;
    r->whereTail = whereTail;
    r->keepOpen = 0;
    r->outputMode = 0;
    r->workFlag = 0;
    r->workText[0][0] = '\0';
    r->nodeIndex = -1;
    XtManageChild(d);
    XtPopup(XtParent(d), XtGrabNone);
    setfocus(XtParent(d));
    return d;
}

// Yes of a selection action's question and OK of its field dialog: appends
// the dialog's fields (flag literal and value, a blank field its literal
// alone) and " -verbose " by the window's confirmation preference to the
// template, runs it over the window's selection in the selection's order
// and routes the results: after a full success the dialog closes (and the
// list is refreshed with auto-refresh on); after a failure the done lines
// are deselected, the rest stay selected and the dialog stays open with
// the error over it.
void single_actionCB(Widget, XtPointer dialog, XtPointer) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    set_cursor(150, r->dialog, r->parent, nullptr);
    if (!all_fields_in_type3(r->requiredTexts)) {
        stdError(msgGet(1050), r->dialog);
        set_cursor(0, r->dialog, r->parent, nullptr);
        return;
    }
    int w = r->window;
    if (w < 0 || w >= WIN_COUNT) {
        set_cursor(0, r->dialog, r->parent, nullptr);
        return;
    }
    std::string templ = r->stem;
    char value[COMMAND_BYTES];
    for (int i = 0; i < r->fieldCount; i++) {
        if (!get_text(r, value, i)) return;
        if (r->flagLiteral[i]) templ += templateText(r->flagLiteral[i]);
        std::string words;
        shell_words(words, value, r->quote[i] != 0);
        templ += templateText(words);
    }
    if (getUdbConfirmation(w)) templ += " -verbose ";
    if (templ.size() >= COMMAND_BYTES) {
        stdError(msgGet(1100, (int)COMMAND_BYTES - 1), r->dialog);
        set_cursor(0, r->dialog, r->parent, nullptr);
        return;
    }
    int done = 0;
    char *errors = nullptr, *output = nullptr;
    int all = issue_batch_commands(templ.c_str(), xlumen.list[w], &done, &xlumen.selection[w], &errors, &output);
    if (all && getUdbAutoRefresh(w)) refresh(nullptr, (XtPointer)(long)w, nullptr);
    r->keepOpen = 0;
    display_results(r, output, errors, 1);
    setRecordArea(xlumen.recordArea[w], xlumen.itemTable[w].count, anySelection(w));
    set_cursor(0, r->parent, r->dialog, nullptr);
}
