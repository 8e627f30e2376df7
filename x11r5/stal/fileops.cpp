// fileops.cpp - the File operations of the list windows and of the
// Information window: Save, Save As..., Find..., Find Next, Print..., and
// the default-query items Save As Default and Delete....
//
// A list window saves and prints its list as shown (title line, a line of
// hyphens, every line) or a fresh report of its current query in table or
// long form; the Information window its text.  Dialogs are built anew for
// each use on the window's shell and destroyed when they close; their
// record (FileDialog) lives in the dialog's userData and dies with it.
// Errors go to error boxes over the dialog, which then stays open.  Print
// writes a temporary file (mkstemp, 0600) under the print directory, which
// is removed on every path once it exists.
#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "etc.h"
#include "stal.h"

int write_text_to_file(Widget w, int window, const char *path);
void process_find_info_text(Widget w, int window, int next);

// Windows whose Save and Print offer the report in long form.
static bool reportLongWindow(int window) {
    return window == 4 || window == 5 || window == 6 || window == 11 || window == 17 || window == 18;
}

static struct {
    std::string printDirectory = "/var/tmp/";  // where Print writes its temporary file
} fileops;

// Sets the directory of Print's temporary files (ends in "/"); for tests.
void set_print_directory(const char *directory) { fileops.printDirectory = directory; }

// The record of a Save, Find or Print dialog.
struct FileDialog {
    Widget dialog;
    int window;
    Widget text;         // Output File, Find Text or Title
    Widget format[3];    // Window List, Report Table, Report Long (none where absent)
    Widget header;       // Print Header
};

// Frees a dialog's record with the dialog.
static void freeRecord(Widget, XtPointer record, XtPointer) { delete static_cast<FileDialog *>(record); }

// Closes a file dialog for good.
static void closeDialog(FileDialog *d) {
    Widget shell = XtParent(d->dialog);
    XtUnmanageChild(d->dialog);
    XtDestroyWidget(XtIsShell(shell) ? shell : d->dialog);
}

// Cancel of a file dialog.
static void cancelFileDialog(Widget, XtPointer record, XtPointer) { closeDialog(static_cast<FileDialog *>(record)); }

// The window's shell, or the Tasks window's when it has none.
static Widget windowShell(int window) {
    return window >= 0 && window < WIN_COUNT && xlumen.window[window] ? xlumen.window[window] : xlumen.appShell;
}

// A modeless template dialog "prompt" on the window's shell with OK,
// Cancel and Help and a row column "mainRowCol" for its groups.
static FileDialog *newDialog(int window, int title, int helpEntry, XtCallbackProc ok, Widget *body) {
    auto *d = new FileDialog{};
    d->window = window;
    XmString t = XmStringCreateSimple(const_cast<char *>(uiText(title)));
    XmString okLabel = XmStringCreateSimple(const_cast<char *>(uiText(712)));
    XmString cancel = XmStringCreateSimple(const_cast<char *>(uiText(718)));
    XmString help = XmStringCreateSimple(const_cast<char *>(uiText(720)));
    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNdialogTitle, t), n++;
    XtSetArg(args[n], XmNokLabelString, okLabel), n++;
    XtSetArg(args[n], XmNcancelLabelString, cancel), n++;
    XtSetArg(args[n], XmNhelpLabelString, help), n++;
    XtSetArg(args[n], XmNautoUnmanage, False), n++;
    XtSetArg(args[n], XmNnoResize, True), n++;
    XtSetArg(args[n], XmNuserData, d), n++;
    d->dialog = XmCreateTemplateDialog(windowShell(window), const_cast<char *>("prompt"), args, n);
    XmStringFree(t), XmStringFree(okLabel), XmStringFree(cancel), XmStringFree(help);
    XtAddCallback(d->dialog, XmNokCallback, ok, d);
    XtAddCallback(d->dialog, XmNcancelCallback, cancelFileDialog, d);
    XtAddCallback(d->dialog, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    XtAddCallback(d->dialog, XmNdestroyCallback, freeRecord, d);
    *body = XtVaCreateManagedWidget("mainRowCol", xmRowColumnWidgetClass, d->dialog, XmNspacing, 5, nullptr);
    return d;
}

// A labelled text row "control" of a dialog.
static Widget textRow(Widget body, int label, int maxLength, int columns, const char *value) {
    Widget row = XtVaCreateManagedWidget("control", xmRowColumnWidgetClass, body, XmNorientation, XmHORIZONTAL,
                                         nullptr);
    XmString s = XmStringCreateSimple(const_cast<char *>(uiText(label)));
    XtVaCreateManagedWidget("label", xmLabelGadgetClass, row, XmNlabelString, s, nullptr);
    XmStringFree(s);
    return XtVaCreateManagedWidget("text", xmTextFieldWidgetClass, row, XmNmaxLength, maxLength - 1, XmNcolumns,
                                   columns - 1, XmNvalue, value ? value : "", nullptr);
}

// The framed "Output Format:" radio box of a list window's Save or Print.
static void formatBox(Widget body, FileDialog *d) {
    Widget frame = XtVaCreateManagedWidget("frame", xmFrameWidgetClass, body, nullptr);
    XmString s = XmStringCreateSimple(const_cast<char *>(uiText(878)));
    XtVaCreateManagedWidget("title", xmLabelGadgetClass, frame, XmNlabelString, s, XmNchildType,
                            XmFRAME_TITLE_CHILD, nullptr);
    XmStringFree(s);
    Widget radio = XmCreateRadioBox(frame, const_cast<char *>("radio"), nullptr, 0);
    XtVaSetValues(radio, XmNorientation, XmHORIZONTAL, nullptr);
    int count = reportLongWindow(d->window) ? 3 : 2;
    for (int i = 0; i < count; i++) {
        XmString l = XmStringCreateSimple(const_cast<char *>(uiText(879 + i)));
        d->format[i] = XtVaCreateManagedWidget("toggle", xmToggleButtonGadgetClass, radio, XmNlabelString, l,
                                               XmNset, i == 0, nullptr);
        XmStringFree(l);
    }
    XtManageChild(radio);
}

// The set output format: 0 Window List, 1 Report Table, 2 Report Long.
static int chosenFormat(const FileDialog *d) {
    for (int i = 1; i < 3; i++)
        if (d->format[i] && XmToggleButtonGadgetGetState(d->format[i])) return i;
    return 0;
}

// The title line of a list window as shown.
static std::string shownTitle(int window) {
    Widget text = nullptr;
    if (xlumen.titleWindow[window]) XtVaGetValues(xlumen.titleWindow[window], XmNworkWindow, &text, nullptr);
    if (!text) return "";
    char *v = XmTextFieldGetString(text);
    std::string out = v ? v : "";
    XtFree(v);
    return out;
}

// The error box over shell for a file name that is no regular file:
// message 1032 and why (message 1818).
static void notRegular(const char *path, Widget shell) {
    std::string said = msgGet(1032, path);
    said += tavoMessage(1818, path, "");
    stdError(said.c_str(), shell);
}

// Replaces the file path with text, whole or not at all (fileReplace: a new
// file is 0666 less the umask, a replaced one keeps its mode and owner, a
// link the user names is written through).  Where the directory lets no
// temporary be made beside the file but the file is there for the user to
// write, it is written in place as before, synced, and a write that is not
// whole says so (message 1926).  1, or 0 after an error box over shell
// with message 1032 and why (message 1818 for a name that is no regular
// file, 1925 naming the directory that refuses, else 1817): the file is
// then as it was, but for a write in place that was not whole.
int saveResults(const char *path, const std::string &text, Widget shell) {
    FileReplaceOutcome how;
    int flags = FILE_REPLACE_FOLLOW | FILE_REPLACE_INPLACE;
    if (fileReplaceAs(path, text.data(), text.size(), 0666, flags, &how) == 0) return 1;
    if (errno == EINVAL || errno == EISDIR) return notRegular(path, shell), 0;
    std::string said = msgGet(1032, path);
    if (how.inPlace) said += tavoMessage(1926, path, "");
    else if (!how.refuser.empty()) said += tavoMessage(1925, how.refuser.c_str(), path);
    else said += tavoMessage(1817, path, strerror(errno));
    stdError(said.c_str(), shell);
    return 0;
}

// Writes the list of a list window to path: its title line, a hyphen per
// display column of it, every line as shown.  1, or 0 after message 1032.
int write_list_to_file(Widget, int window, const char *path) {
    set_cursor(150, windowShell(window), nullptr);
    std::string title = shownTitle(window);
    std::string text = title + "\n" + std::string((size_t)get_dsp_width(title.c_str()), '-') + "\n";
    int n = 0;
    XmStringTable items = nullptr;
    if (xlumen.list[window]) XtVaGetValues(xlumen.list[window], XmNitemCount, &n, XmNitems, &items, nullptr);
    for (int i = 0; i < n; i++) {
        char *t = getNLstring(items[i]);
        text += t ? t : "";
        text += '\n';
        XtFree(t);
    }
    set_cursor(0, windowShell(window), nullptr);
    return saveResults(path, text, windowShell(window));
}

// Writes a fresh report of the window's current query (long form when
// asked) to path.  0 after an error box over parent: no current query
// (message 1011), the report's error text, or message 1032; else 1.
int write_report_to_file(Widget parent, int window, const char *path, int longForm) {
    if (!xlumen.whereClause[window][0]) {
        stdError(msgGet(1011), parent);
        return 0;
    }
    std::string command = "Report ";
    if (longForm) command += " -long ";
    command += " -view ";
    command += xlumen.listView[window];
    command += " -where ";
    shellWord(command, xlumen.whereClause[window]);
    set_cursor(150, parent, windowShell(window), nullptr);
    char *output, *errors;
    lumen_command(command.c_str(), &output, &errors, nullptr);
    set_cursor(0, parent, windowShell(window), nullptr);
    if (errors) {
        stdError(errors, parent);
        XtFree(errors), XtFree(output);
        return 0;
    }
    std::string text = output ? output : "";
    text += '\n';
    XtFree(output);
    return saveResults(path, text, parent);
}

// Writes the window's content to path in the format chosen: the list as
// shown (the Information window: its text) or a report.  1 or 0.
static int writeContent(FileDialog *d, const char *path) {
    int w = d->window;
    if (w == WIN_INFORMATION) return write_text_to_file(d->dialog, w, path);
    int format = chosenFormat(d);
    if (format == 0) return write_list_to_file(d->dialog, w, path);
    return write_report_to_file(d->dialog, w, path, format == 2);
}

// OK of the Save dialog: checks the name, remembers it and writes the file.
static void saveOK(Widget, XtPointer record, XtPointer) {
    auto *d = static_cast<FileDialog *>(record);
    char *name = XmTextFieldGetString(d->text);
    set_cursor(150, d->dialog, windowShell(d->window), nullptr);
    auto done = [&](bool close) {
        set_cursor(0, d->dialog, windowShell(d->window), nullptr);
        XtFree(name);
        if (close) closeDialog(d);
    };
    if (is_blank(name)) return stdError(msgGet(1050), d->dialog), done(false);
    if (!issingle(name, d->dialog)) return done(false);
    remove_blanks(name);
    // A file made only to learn that it can be written goes again when
    // nothing is written into it; it is made only where no name was, so
    // that what goes is this dialog's own.  What is no regular file (a
    // fifo, a device, a directory) is never opened: an open would wait for
    // a fifo's reader or act on a device.  A symbolic link to nothing is
    // not written, as the replacement refuses it: an open would make a file
    // wherever the link points.  The open does not wait either, for a name
    // replaced between the look and the open.
    struct stat st;
    bool existed = lstat(name, &st) == 0;
    if (existed && S_ISLNK(st.st_mode) && stat(name, &st) != 0) {
        std::string said = msgGet(1032, name);
        said += tavoMessage(1817, name, strerror(errno));
        return stdError(said.c_str(), d->dialog), done(false);
    }
    if (existed && !S_ISREG(st.st_mode)) return notRegular(name, d->dialog), done(false);
    int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (existed ? 0 : O_CREAT | O_EXCL), 0666);
    if (fd < 0) return stdError(msgGet(1032, name), d->dialog), done(false);
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (!regular) return notRegular(name, d->dialog), done(false);
    putUdbSaveFileName(name, d->window);
    bool written = writeContent(d, name) == 1;
    if (!written && !existed) unlink(name);
    done(written);
}

// File > Save As...: the Save dialog, preset with the remembered file.
void save_as_to_file(Widget, XtPointer window, XtPointer) {
    int w = (int)(long)window;
    bool info = w == WIN_INFORMATION;
    Widget body;
    FileDialog *d = newDialog(w, info ? 468 : 463, info ? 15 : reportLongWindow(w) ? 14 : 13, saveOK, &body);
    d->text = textRow(body, 877, 196, 32, getUdbSaveFileName(w));
    if (!info) formatBox(body, d);
    XtManageChild(d->dialog);
}

// File > Save: writes the list as shown (the Information window: its text)
// to the remembered file; opens Save As when none is remembered.
void save_to_file(Widget w, XtPointer window, XtPointer callData) {
    int n = (int)(long)window;
    const char *name = getUdbSaveFileName(n);
    if (!name || !*name) return save_as_to_file(w, window, callData);
    std::string path = name;
    if (n == WIN_INFORMATION) write_text_to_file(w, n, path.c_str());
    else write_list_to_file(w, n, path.c_str());
}

// 1 when the 1-based position is among the lines the list shows.
int visible_item(Widget list, int position) {
    int top = 0, visible = 0;
    XtVaGetValues(list, XmNtopItemPosition, &top, XmNvisibleItemCount, &visible, nullptr);
    return position >= top && position <= top + visible - 1;
}

// Searches a list window's lines for the find string (case-sensitive), from
// the top or, with next, from the line after the first selected one; the
// first match becomes the window's one selected line, scrolled into view.
// Returns 1 when found; else 0 after message 1066 over the window.
static int findInList(int window, int next) {
    Widget list = xlumen.list[window];
    if (!list) return 0;
    int start = 1;
    if (next) {
        int *pos = nullptr, count = 0;
        if (XmListGetSelectedPos(list, &pos, &count) && count > 0) start = pos[0] + 1;
        XtFree((char *)pos);
    }
    int n = 0;
    XmStringTable items = nullptr;
    XtVaGetValues(list, XmNitemCount, &n, XmNitems, &items, nullptr);
    int found = 0;
    for (int i = start; xlumen.findText[0] && i <= n && !found; i++) {
        char *t = getNLstring(items[i - 1]);
        if (t && strstr(t, xlumen.findText)) found = i;
        XtFree(t);
    }
    if (!found) return 0;
    XmListDeselectAllItems(list);
    if (!visible_item(list, found)) XmListSetBottomPos(list, found);
    XmListSelectPos(list, found, True);
    return 1;
}

// The list search of Find (next 0) and Find Next (next 1) in a list window;
// a miss shows message 1066 with the find string over the window.
void process_find_text(Widget, int window, int next) {
    if (!findInList(window, next)) stdInfo(msgGet(1066, xlumen.findText), windowShell(window));
}

// OK of the Find dialog: the text becomes the find string and the search
// runs from the top; the dialog closes whether it was found or not.
static void findOK(Widget, XtPointer record, XtPointer) {
    auto *d = static_cast<FileDialog *>(record);
    char *text = XmTextFieldGetString(d->text);
    if (!text || !*text) {
        XtFree(text);
        return stdError(msgGet(1050), d->dialog);
    }
    snprintf(xlumen.findText, sizeof xlumen.findText, "%s", text);
    XtFree(text);
    int w = d->window;
    closeDialog(d);
    if (w == WIN_INFORMATION) process_find_info_text(nullptr, w, 0);
    else process_find_text(nullptr, w, 0);
}

// File > Find...: the Find dialog, preset with the find string.
void find_text(Widget, XtPointer window, XtPointer) {
    int w = (int)(long)window;
    bool info = w == WIN_INFORMATION;
    Widget body;
    FileDialog *d = newDialog(w, info ? 469 : 464, info ? 17 : 16, findOK, &body);
    d->text = textRow(body, 882, 4096, 32, xlumen.findText);
    XtManageChild(d->dialog);
}

// File > Find Next: the same search again from after the selected line.
void find_next(Widget, XtPointer window, XtPointer) {
    int w = (int)(long)window;
    set_cursor(150, windowShell(w), nullptr);
    if (w == WIN_INFORMATION) process_find_info_text(nullptr, w, 1);
    else process_find_text(nullptr, w, 1);
    set_cursor(0, windowShell(w), nullptr);
}

// Value change of Print Header: empties the title, which can be typed only
// while the header is on.
static void printHeaderCB(Widget toggle, XtPointer record, XtPointer) {
    auto *d = static_cast<FileDialog *>(record);
    XmTextFieldSetString(d->text, const_cast<char *>(""));
    XtSetSensitive(d->text, XmToggleButtonGadgetGetState(toggle));
}

// OK of the Print dialog: writes the content to a temporary file, prints
// it through pr into the print command and removes the file.
static void printOK(Widget, XtPointer record, XtPointer) {
    auto *d = static_cast<FileDialog *>(record);
    Widget shell = windowShell(d->window);
    char *title = XmTextFieldGetString(d->text);
    bool header = XmToggleButtonGadgetGetState(d->header);
    std::string path = fileops.printDirectory + "PrintWindowXXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) {
        XtFree(title);
        return stdError(msgGet(1010, fileops.printDirectory.c_str()), d->dialog);
    }
    close(fd);
    set_cursor(150, d->dialog, shell, nullptr);
    auto done = [&](bool close) {
        unlink(path.c_str());
        set_cursor(0, d->dialog, shell, nullptr);
        XtFree(title);
        if (close) closeDialog(d);
    };
    if (writeContent(d, path.c_str()) != 1) return done(false);
    std::string command = "/bin/pr ";
    if (!header) command += "-t ";
    else if (!is_blank(title)) {
        command += "-h ";
        shellWord(command, title);
        command += ' ';
    }
    shellWord(command, path.c_str());
    command += " | ";
    command += getUdbPrintCommand();
    char *output, *errors;
    lumen_command(command.c_str(), &output, &errors, nullptr);
    if (output) stdInfo(output, shell);
    XtFree(output);
    if (errors) {
        stdError(errors, d->dialog);
        XtFree(errors);
        return done(false);
    }
    done(true);
}

// File > Print...: the Print dialog (format, title, header).
void print_list(Widget, XtPointer window, XtPointer) {
    int w = (int)(long)window;
    bool info = w == WIN_INFORMATION;
    Widget body;
    FileDialog *d = newDialog(w, info ? 470 : 465, info ? 20 : reportLongWindow(w) ? 19 : 18, printOK, &body);
    if (!info) formatBox(body, d);
    Widget frame = XtVaCreateManagedWidget("frame", xmFrameWidgetClass, body, nullptr);
    XmString s = XmStringCreateSimple(const_cast<char *>(uiText(883)));
    XtVaCreateManagedWidget("title", xmLabelGadgetClass, frame, XmNlabelString, s, XmNchildType,
                            XmFRAME_TITLE_CHILD, nullptr);
    XmStringFree(s);
    Widget group = XtVaCreateManagedWidget("group", xmRowColumnWidgetClass, frame, nullptr);
    d->text = textRow(group, 884, 4096, 32, "");
    XtSetSensitive(d->text, False);
    XmString h = XmStringCreateSimple(const_cast<char *>(uiText(885)));
    d->header = XtVaCreateManagedWidget("header", xmToggleButtonGadgetClass, body, XmNlabelString, h, XmNset, False,
                                        nullptr);
    XmStringFree(h);
    XtAddCallback(d->header, XmNvalueChangedCallback, printHeaderCB, d);
    XtManageChild(d->dialog);
}

// Current Query > Save As Default: the current clause becomes the default.
void save_query(Widget, XtPointer window, XtPointer) {
    int w = (int)(long)window;
    putUdbQuery(xlumen.whereClause[w], w);
}

// Yes of the Delete Default Query question: stores an empty default query
// for the window named by the box's userData.
static void deleteQueryYes(Widget box, XtPointer, XtPointer) {
    XtPointer data = nullptr;
    XtVaGetValues(box, XmNuserData, &data, nullptr);
    set_cursor(150, box, nullptr);
    putUdbQuery("", (int)(long)data);
    set_cursor(0, box, nullptr);
    XtUnmanageChild(box);
    XtDestroyWidget(XtParent(box));
}

// Default Query > Delete...: asks message 1096 before deleting the window's
// default query.
void delete_query(Widget, XtPointer window, XtPointer) {
    int w = (int)(long)window;
    XmString t = XmStringCreateSimple(const_cast<char *>(uiText(471)));
    XmString q = createNLstring(uiText(1096));
    XmString yes = XmStringCreateSimple(const_cast<char *>(uiText(722)));
    XmString no = XmStringCreateSimple(const_cast<char *>(uiText(723)));
    XmString help = XmStringCreateSimple(const_cast<char *>(uiText(720)));
    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNdialogTitle, t), n++;
    XtSetArg(args[n], XmNmessageString, q), n++;
    XtSetArg(args[n], XmNokLabelString, yes), n++;
    XtSetArg(args[n], XmNcancelLabelString, no), n++;
    XtSetArg(args[n], XmNhelpLabelString, help), n++;
    XtSetArg(args[n], XmNuserData, (XtPointer)(long)w), n++;
    XtSetArg(args[n], XmNautoUnmanage, False), n++;
    Widget box = XmCreateQuestionDialog(windowShell(w), const_cast<char *>("tavo.question"), args, n);
    XmStringFree(t), XmStringFree(q), XmStringFree(yes), XmStringFree(no), XmStringFree(help);
    XtAddCallback(box, XmNokCallback, deleteQueryYes, nullptr);
    XtAddCallback(box, XmNcancelCallback, cancelCB, nullptr);
    XtAddCallback(box, XmNhelpCallback, FmHelpCB, &help_entries[12]);
    XtManageChild(box);
}
