// rawlist.cpp - the lists of the list windows, filled from raw report
// output: the list area of a window (title line, list, status and record
// areas), running a window's query through "Report -raw", and the parser
// that turns raw lines into blank-padded list lines under a title line.
//
// Raw output is one record per line, fields separated by "|", read by
// position through the window's column layout (layout.cpp).  The parser
// works on the whole output converted to wide characters; separators are
// recognised there and every character counts one column.  The same parser
// fills the choices lists of dialog fields (`fill_choices`) and reads the
// configurable-field lines (configinfo.cpp).
#include <X11/IntrinsicP.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "stal.h"

constexpr int FIELD_CHARS = 196;  // characters of a field that decide its padding
constexpr int FIELD_BYTES = 588;  // bytes of a field's multibyte text
constexpr int COMMAND_BYTES = 4096;

static struct {
    bool hookInstalled;      // the action hook of the title lines
    bool alignPending[20];   // a title alignment is queued for the window
} rawlist;

// The pixels before the text of a title text field: its shadow,
// highlight and margin.
static int textInset(Widget text) {
    Dimension shadow = 0, highlight = 0, margin = 0;
    XtVaGetValues(text, XmNshadowThickness, &shadow, XmNhighlightThickness, &highlight, XmNmarginWidth, &margin,
                  nullptr);
    return shadow + highlight + margin;
}

// Puts the title line of list window window over the list's columns at
// whatever the list is scrolled to sideways.  The list scrolls by pixels
// and its horizontal bar's value is how far; the title text is moved left
// by as much inside the title window's clip, whose left edge alignTitle
// set over the list's first text column, and further by its own inset.
// Moving the text itself, not the title's hidden bar, leaves no range of
// that bar to run out of.  The one routine for every scroll of every list
// window.
void align_title(int window) {
    if (window < 0 || window >= 20) return;
    Widget tw = xlumen.titleWindow[window], list = xlumen.list[window];
    if (!tw || !list) return;
    Widget text = nullptr, bar = nullptr;
    XtVaGetValues(tw, XmNworkWindow, &text, nullptr);
    XtVaGetValues(XtParent(list), XmNhorizontalScrollBar, &bar, nullptr);
    if (!text) return;
    int value = 0, slider, increment, page;
    if (bar && XtIsManaged(bar)) XmScrollBarGetValues(bar, &value, &slider, &increment, &page);
    int want = -(value + textInset(text));
    Position x = 0, y = 0;
    XtVaGetValues(text, XmNx, &x, XmNy, &y, nullptr);
    if (x != want) XtMoveWidget(text, (Position)want, y);
}

// Timer of a queued alignment: aligns the window's title.
static void alignLater(XtPointer window, XtIntervalId *) {
    int w = (int)(long)window;
    rawlist.alignPending[w] = false;
    align_title(w);
}

// Queues an alignment of the window's title for when the toolkit has
// finished what it is doing: an action scrolls the list after the hook
// has run, and a resize lays out the title window after its event.
static void alignSoon(int window) {
    if (window < 0 || window >= 20 || rawlist.alignPending[window]) return;
    rawlist.alignPending[window] = true;
    XtAppAddTimeOut(xlumen.app, 0, alignLater, (XtPointer)(long)window);
}

// Window number of a list window's list (its userData); -1 for another
// widget.
static int listWindowOf(Widget w) {
    if (strcmp(XtName(w), "tscrolled_list") != 0) return -1;
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    int window = (int)(long)data;
    return window >= 0 && window < 20 && xlumen.list[window] == w ? window : -1;
}

// Keeps a list window's title in step when its list scrolls sideways by
// an action of its own (the arrow keys, Home and End, a drag past its
// edge): the toolkit calls the hook before the action, so the title
// follows once the action is done.
static void actionHook(Widget w, XtPointer, String, XEvent *, String *, Cardinal *) {
    int window = listWindowOf(w);
    if (window >= 0) alignSoon(window);
}

// Resize of a list or its title window: the list may scroll back, the
// title window lays its text out anew; the title follows.
static void resizedEH(Widget, XtPointer window, XEvent *event, Boolean *) {
    if (event->type == ConfigureNotify) alignSoon((int)(long)window);
}

// The action "handleLeftScrollWindow": does nothing.
void handleLeftScrollWindow(Widget, XEvent *, String *, Cardinal *) {}

// Makes the Left arrow key of w do nothing: registers the empty action with
// the application context and overrides w's translation of the key.  Motif
// widgets bind the key through its virtual name osfLeft, which the plain
// keysym line alone does not override, so both are given.
void setLeft(Widget w) {
    static XtActionsRec actions[] = {{const_cast<char *>("handleLeftScrollWindow"), handleLeftScrollWindow}};
    XtAppAddActions(XtWidgetToApplicationContext(w), actions, XtNumber(actions));
    XtOverrideTranslations(w, XtParseTranslationTable("<Key>Left:    handleLeftScrollWindow()\n"
                                                      "<Key>osfLeft: handleLeftScrollWindow()"));
}

// Scroll-bar callback of a list window's list (client data: the window
// number): the title follows the scroll.
void title_syncCB(Widget, XtPointer window, XtPointer) { align_title((int)(long)window); }

// Builds the title line over the displayed columns: each title padded with
// blanks to its raw field's width.
std::string fill_title(const char *const *titles, const int *displayMap, const int *widths, int displayedCount) {
    std::string line;
    for (int c = 0; c < displayedCount && c < MAX_COLUMNS; c++) {
        int f = displayMap[c];
        if (f < 0) break;
        const char *t = titles[f] ? titles[f] : "";
        line += t;
        int pad = widths[f] - get_dsp_width(t);
        if (pad > 0) line.append((size_t)pad, ' ');
    }
    return line;
}

// Shows a title line in a title window's text field.
void change_title(const char *titleLine, Widget titleWindow) {
    Widget text = nullptr;
    XtVaGetValues(titleWindow, XmNworkWindow, &text, nullptr);
    if (!text) return;
    XtUnmanageChild(text);
    XtVaSetValues(text, XmNcolumns, (short)(strlen(titleLine) ? strlen(titleLine) : 1), XmNvalue, titleLine,
                  nullptr);
    XtManageChild(text);
}

// Gives the title window the list's inner edges: its clip begins where
// the list's text begins (after the list's scrolled-window margin,
// shadow, highlight and margin) and ends where the list's text area ends,
// left of the list's vertical bar, so that the title shows exactly the
// columns the list shows.  align_title then keeps the title text's own
// inset out of sight.
static void alignTitle(Widget titleWindow, Widget list) {
    Dimension listShadow = 0, listHighlight = 0, listMargin = 0, scrolledMargin = 0, spacing = 0, barWidth = 0;
    XtVaGetValues(list, XmNshadowThickness, &listShadow, XmNhighlightThickness, &listHighlight,
                  XmNlistMarginWidth, &listMargin, nullptr);
    Widget vertical = nullptr;
    XtVaGetValues(XtParent(list), XmNscrolledWindowMarginWidth, &scrolledMargin, XmNspacing, &spacing,
                  XmNverticalScrollBar, &vertical, nullptr);
    if (vertical && XtIsManaged(vertical)) XtVaGetValues(vertical, XmNwidth, &barWidth, nullptr);
    int margin = scrolledMargin + listShadow + listHighlight + listMargin;
    XtVaSetValues(titleWindow, XmNscrolledWindowMarginWidth, (Dimension)margin, XmNrightOffset,
                  (int)(barWidth ? barWidth + spacing : 0), nullptr);
}

// Builds the list area of list window number window in the work area form;
// returns the list widget.
Widget create_list(Widget workArea, int window, int helpEntry) {
    createStatusArea(workArea, window);
    setStatusArea(xlumen.statusArea[window], getUdbUserID(), xlumen.hostName, getUdbFamily());
    setRecordArea(xlumen.recordArea[window], 0, 0);
    std::string title = fill_title(xlumen.columnTitle[window], xlumen.displayMap[window], xlumen.baseWidth[window],
                                   xlumen.displayCount[window]);
    Widget tw = XtVaCreateManagedWidget("title_window", xmScrolledWindowWidgetClass, workArea, XmNscrollingPolicy,
                                        XmAUTOMATIC, XmNshadowThickness, 0, XmNtopAttachment,
                                        XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                        XmATTACH_FORM, nullptr);
    Widget text = XtVaCreateManagedWidget("title_text", xmTextFieldWidgetClass, tw, XmNcolumns,
                                          (short)(title.size() ? title.size() : 1), XmNshadowThickness, 0,
                                          XmNeditable, False, XmNsensitive, False, XmNcursorPositionVisible, False,
                                          XmNvalue, title.c_str(), nullptr);
    Widget hsb = nullptr, vsb = nullptr;
    XtVaGetValues(tw, XmNhorizontalScrollBar, &hsb, XmNverticalScrollBar, &vsb, nullptr);
    if (hsb) XtUnmanageChild(hsb);
    if (vsb) XtUnmanageChild(vsb);
    Dimension h = 0;
    XtVaGetValues(text, XmNheight, &h, nullptr);
    XtVaSetValues(tw, XmNheight, (Dimension)(h + 2), nullptr);
    xlumen.titleWindow[window] = tw;

    Arg args[12];
    int n = 0;
    XtSetArg(args[n], XmNlistMarginWidth, 13), n++;
    XtSetArg(args[n], XmNlistMarginHeight, 13), n++;
    XtSetArg(args[n], XmNscrollBarDisplayPolicy, XmSTATIC), n++;
    XtSetArg(args[n], XmNlistSizePolicy, XmCONSTANT), n++;
    XtSetArg(args[n], XmNselectionPolicy, XmEXTENDED_SELECT), n++;
    XtSetArg(args[n], XmNselectionMode, XmADD_MODE), n++;
    XtSetArg(args[n], XmNhighlightOnEnter, True), n++;
    XtSetArg(args[n], XmNuserData, (XtPointer)(long)window), n++;
    Widget list = XmCreateScrolledList(workArea, const_cast<char *>("tscrolled_list"), args, n);
    XtAddCallback(list, XmNextendedSelectionCallback, selectionCB, (XtPointer)(long)window);
    if (xlumen.defaultAction[window]) XtAddCallback(list, XmNdefaultActionCallback, xlumen.defaultAction[window], nullptr);
    help_entries[helpEntry].widget = workArea;
    XtAddCallback(list, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    XtVaSetValues(XtParent(list), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, tw, XmNbottomAttachment,
                  XmATTACH_WIDGET, XmNbottomWidget, xlumen.statusArea[window], XmNleftAttachment,
                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(list);
    alignTitle(tw, list);
    Widget listBar = nullptr;
    XtVaGetValues(XtParent(list), XmNhorizontalScrollBar, &listBar, nullptr);
    if (listBar) {
        for (const char *cb : {XmNvalueChangedCallback, XmNincrementCallback, XmNdecrementCallback,
                               XmNpageIncrementCallback, XmNpageDecrementCallback, XmNtoTopCallback,
                               XmNtoBottomCallback, XmNdragCallback})
            XtAddCallback(listBar, cb, title_syncCB, (XtPointer)(long)window);
        XtVaSetValues(listBar, XmNuserData, hsb, nullptr);
    }
    XtAddEventHandler(list, StructureNotifyMask, False, resizedEH, (XtPointer)(long)window);
    XtAddEventHandler(tw, StructureNotifyMask, False, resizedEH, (XtPointer)(long)window);
    if (!rawlist.hookInstalled) {
        XtAppAddActionHook(xlumen.app, actionHook, nullptr);
        rawlist.hookInstalled = true;
    }
    create_popup(list);
    xlumen.list[window] = list;
    align_title(window);
    return list;
}

// Counts the records of a raw text and raises widths[k] to the width of
// the widest value of raw field k plus one.  Returns the number of records.
int analyse_buffer(const wchar_t *wideText, int *widths, int rawFieldCount, Widget) {
    int records = 0;
    const wchar_t *p = wideText;
    while (p && *p) {
        bool ended = false;
        for (int k = 0; k < rawFieldCount && !ended; k++) {
            int width = 0;
            while (p[width] && p[width] != L'|' && p[width] != L'\n') width++;
            if (width >= widths[k]) widths[k] = width + 1;
            p += width;
            if (*p == L'|') p++;
            else {
                if (*p == L'\n') p++;
                ended = true;
            }
        }
        // A line with more fields than the layout: the rest is not read.
        if (!ended) {
            while (*p && *p != L'\n') p++;
            if (*p) p++;
        }
        records++;
    }
    return records;
}

// Splits one record in place into rawFieldCount fields (missing ones point
// at an empty text); returns the start of the next record.
wchar_t *fill_raw_record(wchar_t *wideText, wchar_t **fields, int rawFieldCount) {
    static wchar_t empty[1] = {L'\0'};
    wchar_t *p = wideText;
    bool ended = false;
    for (int k = 0; k < rawFieldCount; k++) {
        if (ended) {
            fields[k] = empty;
            continue;
        }
        fields[k] = p;
        while (*p && *p != L'|' && *p != L'\n') p++;
        if (*p == L'|') *p++ = L'\0';
        else {
            if (*p == L'\n') *p++ = L'\0';
            ended = true;
        }
    }
    if (!ended) {
        while (*p && *p != L'\n') p++;
        if (*p) p++;
    }
    return p;
}

// Picks the displayed fields of a split record; returns their number.
int fill_list_record(wchar_t **fields, wchar_t **shown, const int *displayMap, int rawFieldCount) {
    int n = 0;
    for (int c = 0; c < rawFieldCount && c < MAX_COLUMNS; c++)
        if (displayMap[c] != -1) shown[n++] = fields[displayMap[c]];
    return n;
}

// Lays out one list line from the shown fields and appends it to the item
// table (whose array has room for it); fields, when given, receives the
// text of each shown field, the data behind the line.
void fill_line_item(wchar_t **shown, ListItemTable *itemTable, int shownCount, const int *widths,
                    const int *displayMap, Widget parent, std::vector<std::string> *fields) {
    std::string line;
    char text[FIELD_BYTES];
    if (fields) fields->clear();
    for (int c = 0; c < shownCount; c++) {
        text[0] = '\0';
        convertToString(text, shown[c], FIELD_BYTES, parent);
        if (fields) fields->push_back(text);
        int width = getw_dsp_width(shown[c], FIELD_CHARS, parent);
        line += text;
        int pad = widths[displayMap[c]] - width;
        if (pad > 0) line.append((size_t)pad, ' ');
    }
    itemTable->items[itemTable->count++] = XmStringCreateSimple(const_cast<char *>(line.c_str()));
}

// Empties the list and gives the item table room for recordCount items.
void reset_list(int recordCount, ListItemTable *itemTable, Widget list) {
    if (list) {
        XtUnmanageChild(list);
        XmListDeselectAllItems(list);
        XmListDeleteAllItems(list);
    }
    itemTable->items = recordCount > 0 ? (XmString *)XtMalloc((Cardinal)(recordCount * sizeof(XmString))) : nullptr;
    itemTable->count = 0;
}

// Hands the items of the table to the list and shows its first item.
void update_list(Widget list, ListItemTable *itemTable) {
    if (!list) return;
    XtVaSetValues(list, XmNitemCount, itemTable->count, XmNitems, itemTable->items, nullptr);
    if (itemTable->count > 0) XmListSetPos(list, 1);
    XtManageChild(list);
}

// Frees the items of the table and its array; the count stays.
void free_table(ListItemTable *itemTable) {
    for (int i = 0; i < itemTable->count && itemTable->items; i++) XmStringFree(itemTable->items[i]);
    XtFree((char *)itemTable->items);
    itemTable->items = nullptr;
}

// Makes the record-dependent buttons of the window sensitive exactly when
// the list has records.
void setFileButton(int hasRecords, int window) {
    for (Widget b : xlumen.recordButton[window])
        if (b) XtSetSensitive(b, hasRecords ? True : False);
}

// Converts a whole raw text to wide characters (toolkit allocator, the
// caller frees); an empty text after a conversion error (message 1049).
static wchar_t *wideOf(char *rawOutput, Widget parent) {
    size_t n = strlen(rawOutput);
    auto *wide = (wchar_t *)XtMalloc((Cardinal)((n + 1) * sizeof(wchar_t)));
    wide[0] = L'\0';
    convertToWideChar(rawOutput, wide, (int)(n + 1), parent);
    return wide;
}

// Lays out every record of a wide raw text into the item table, which
// gets an array for them; rows, when given, receives the shown fields of
// each line.
static void layOut(wchar_t *wide, int *widths, const int *displayMap, int rawFieldCount, ListItemTable *table,
                   int records, Widget parent, std::vector<std::vector<std::string>> *rows = nullptr) {
    wchar_t *fields[MAX_COLUMNS], *shown[MAX_COLUMNS];
    wchar_t *p = wide;
    while (*p && table->count < records) {
        p = fill_raw_record(p, fields, rawFieldCount);
        int n = fill_list_record(fields, shown, displayMap, rawFieldCount);
        std::vector<std::string> line;
        fill_line_item(shown, table, n, widths, displayMap, parent, rows ? &line : nullptr);
        if (rows) rows->push_back(std::move(line));
    }
}

// Fills a window's list, title line and record area from raw output (none
// for an empty list).  Returns 0.
int fill_list(char *rawOutput, int window) {
    int widths[MAX_COLUMNS];
    memcpy(widths, xlumen.baseWidth[window], sizeof widths);
    ListItemTable *table = &xlumen.itemTable[window];
    Widget list = xlumen.list[window], parent = xlumen.window[window];
    int raw = xlumen.rawFieldCount[window];
    std::vector<std::vector<std::string>> rows;
    if (!rawOutput) {
        reset_list(0, table, list);
    } else {
        wchar_t *wide = wideOf(rawOutput, parent);
        int records = analyse_buffer(wide, widths, raw, parent);
        reset_list(records, table, list);
        layOut(wide, widths, xlumen.displayMap[window], raw, table, records, parent, &rows);
        XtFree((char *)wide);
    }
    set_list_rows(window, std::move(rows));
    update_list(list, table);
    setFileButton(table->count > 0, window);
    free_table(table);
    if (xlumen.titleWindow[window]) {
        std::string title = fill_title(xlumen.columnTitle[window], xlumen.displayMap[window], widths,
                                       xlumen.displayCount[window]);
        change_title(title.c_str(), xlumen.titleWindow[window]);
        align_title(window);
    }
    setRecordArea(xlumen.recordArea[window], table->count, 0);
    return 0;
}

// Turns raw output into the items of a choices list with the caller's
// widths (copied) and layout; the table receives a new array.
void fill_choices(char *rawOutput, const int *widths, const int *displayMap, int rawFieldCount,
                  ListItemTable *itemTable) {
    int w[MAX_COLUMNS];
    memcpy(w, widths, sizeof w);
    itemTable->items = nullptr;
    itemTable->count = 0;
    if (!rawOutput) return;
    wchar_t *wide = wideOf(rawOutput, xlumen.appShell);
    int records = analyse_buffer(wide, w, rawFieldCount, xlumen.appShell);
    reset_list(records, itemTable, nullptr);
    layOut(wide, w, displayMap, rawFieldCount, itemTable, records, xlumen.appShell);
    XtFree((char *)wide);
}

// Builds the report command of a window's query into command; 0, or the
// message number when it would pass the command buffer.
int report_command(std::string &command, int window, const char *where) {
    command = "Report -raw -view ";
    command += xlumen.listView[window];
    command += "-where ";
    shellWord(command, where);
    if (command.size() >= COMMAND_BYTES) return 1100;
    return 0;
}

// Runs a query into a window's list (where empty: the window's default
// query).  0 when nothing ran or the list was filled, -1 when the command
// failed or could not be built.
int issue_report(const char *where, int window, Widget parent, Boolean remember) {
    if (!where || !*where) where = getUdbQuery(window);
    if (!where || !*where) return 0;
    std::string command;
    if (report_command(command, window, where) != 0) {
        stdError(msgGet(1100, COMMAND_BYTES - 1), parent);
        return -1;
    }
    std::string clause = where;  // where may be the window's own current clause
    Widget shell = xlumen.window[window];
    set_cursor(150, shell, nullptr);
    char *output, *errors;
    lumen_command(command.c_str(), &output, &errors, nullptr);
    if (errors) {
        set_cursor(0, shell, nullptr);
        stdError(errors, parent);
        XtFree(errors), XtFree(output);
        return -1;
    }
    kill_list(&xlumen.selection[window]);
    fill_list(output, window);
    XtFree(output);
    set_cursor(0, shell, nullptr);
    snprintf(xlumen.whereClause[window], sizeof xlumen.whereClause[window], "%s", clause.c_str());
    if (remember && xlumen.queryBox[window]) update_cmd_box(xlumen.queryBox[window], clause.c_str());
    return 0;
}

// File > Default Query: runs the window's stored default query.
void def_list(Widget, XtPointer window, XtPointer) {
    int w = (int)(long)window;
    issue_report(getUdbQuery(w), w, xlumen.window[w], True);
}

// Re-runs the window's current where clause into its list.
void refresh(Widget, XtPointer window, XtPointer) {
    int w = (int)(long)window;
    if (w < 0 || w >= 20 || !xlumen.window[w]) return;
    std::string where = xlumen.whereClause[w];
    issue_report(where.c_str(), w, xlumen.window[w], False);
}
