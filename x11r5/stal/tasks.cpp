// tasks.cpp - the Tasks window (window 21), the client's main window, and
// its task list.
//
// The window's shell is the application shell; closing it from the window
// frame ends the client.  Its list shows the stored tasks (100 slots of the
// preference database) in slot order; a double click runs one: a query task
// opens its list window with the query, a program task (window name
// "information") runs its command line and shows the output.
#include <X11/Shell.h>
#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/MainW.h>
#include <Xm/Protocols.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>

#include <cstring>

#include "stal.h"

void defect(Widget, XtPointer, XtPointer);
void feature(Widget, XtPointer, XtPointer);
void file(Widget, XtPointer, XtPointer);
void track(Widget, XtPointer, XtPointer);
void approval(Widget, XtPointer, XtPointer);
void fix(Widget, XtPointer, XtPointer);
void test_rec(Widget, XtPointer, XtPointer);
void level(Widget, XtPointer, XtPointer);
void inclusion(Widget, XtPointer, XtPointer);
void release(Widget, XtPointer, XtPointer);
void approver(Widget, XtPointer, XtPointer);
void environment(Widget, XtPointer, XtPointer);
void component(Widget, XtPointer, XtPointer);
void comp_TreeView(Widget, XtPointer, XtPointer);
void accessl(Widget, XtPointer, XtPointer);
void notify(Widget, XtPointer, XtPointer);
void user(Widget, XtPointer, XtPointer);
void host(Widget, XtPointer, XtPointer);
void change(Widget, XtPointer, XtPointer);
void sizing(Widget, XtPointer, XtPointer);
void verify(Widget, XtPointer, XtPointer);

// One item of a menu: a push button, a separator (label 0), or the head of a
// submenu (action none, sub > 0 items follow at one level deeper).
struct MenuItem {
    int label;        // message of the label, 0 for a separator
    int mnemonic;     // message of the mnemonic, 0 for none
    int accelerator;  // message of the accelerator text, 0 for none
    const char *acceleratorKey;
    XtCallbackProc action;
    int clientData;   // -1 the shell, -2 the task list, -3 none, else the value
    bool sensitive;
    int depth;        // 0 in the menu, 1 in a submenu of the item above
};

constexpr int CD_SHELL = -1, CD_LIST = -2, CD_NONE = -3;

static const MenuItem fileMenu[] = {
    {84, 149, 0, nullptr, iconifyCB, CD_NONE, true, 0},
    {33, 97, 0, nullptr, lumen_close_all, CD_SHELL, true, 0},
    {0, 0, 0, nullptr, nullptr, 0, true, 0},
    {86, 151, 930, "<Key>F3", lumen_exit, CD_SHELL, true, 0},
};

static const MenuItem actionsMenu[] = {
    {34, 98, 0, nullptr, task_create, CD_SHELL, true, 0},
    {181, 218, 0, nullptr, task_reorder, CD_SHELL, true, 0},
    {0, 0, 0, nullptr, nullptr, 0, true, 0},
    {172, 209, 0, nullptr, task_execute, CD_LIST, false, 0},
    {38, 102, 0, nullptr, task_modify, CD_SHELL, false, 0},
    {0, 0, 0, nullptr, nullptr, 0, true, 0},
    {79, 144, 0, nullptr, task_delete, CD_SHELL, false, 0},
};

static const MenuItem windowsMenu[] = {
    {253, 362, 0, nullptr, nullptr, 0, true, 0},
    {277, 363, 0, nullptr, defect, CD_NONE, true, 1},
    {0, 0, 0, nullptr, nullptr, 0, true, 1},
    {297, 389, 0, nullptr, sizing, CD_NONE, true, 1},
    {304, 402, 0, nullptr, verify, CD_NONE, true, 1},
    {254, 364, 0, nullptr, nullptr, 0, true, 0},
    {278, 365, 0, nullptr, feature, CD_NONE, true, 1},
    {0, 0, 0, nullptr, nullptr, 0, true, 1},
    {297, 389, 0, nullptr, sizing, CD_NONE, true, 1},
    {304, 402, 0, nullptr, verify, CD_NONE, true, 1},
    {282, 369, 0, nullptr, file, CD_NONE, true, 0},
    {255, 398, 0, nullptr, nullptr, 0, true, 0},
    {301, 398, 0, nullptr, track, CD_NONE, true, 1},
    {0, 0, 0, nullptr, nullptr, 0, true, 1},
    {263, 345, 0, nullptr, approval, CD_NONE, true, 1},
    {286, 375, 0, nullptr, fix, CD_NONE, true, 1},
    {300, 391, 0, nullptr, test_rec, CD_NONE, true, 1},
    {258, 351, 0, nullptr, nullptr, 0, true, 0},
    {268, 352, 0, nullptr, level, CD_NONE, true, 1},
    {0, 0, 0, nullptr, nullptr, 0, true, 1},
    {269, 353, 0, nullptr, inclusion, CD_NONE, true, 1},
    {257, 384, 0, nullptr, nullptr, 0, true, 0},
    {294, 385, 0, nullptr, release, CD_NONE, true, 1},
    {0, 0, 0, nullptr, nullptr, 0, true, 1},
    {265, 347, 0, nullptr, approver, CD_NONE, true, 1},
    {279, 366, 0, nullptr, environment, CD_NONE, true, 1},
    {256, 358, 0, nullptr, nullptr, 0, true, 0},
    {274, 359, 0, nullptr, component, CD_NONE, true, 1},
    {273, 357, 0, nullptr, comp_TreeView, NO_WINDOW, true, 1},
    {0, 0, 0, nullptr, nullptr, 0, true, 1},
    {261, 343, 0, nullptr, accessl, CD_NONE, true, 1},
    {291, 382, 0, nullptr, notify, CD_NONE, true, 1},
    {259, 399, 0, nullptr, nullptr, 0, true, 0},
    {311, 400, 0, nullptr, user, CD_NONE, true, 1},
    {0, 0, 0, nullptr, nullptr, 0, true, 1},
    {287, 376, 0, nullptr, host, CD_NONE, true, 1},
    {271, 355, 0, nullptr, change, CD_NONE, true, 0},
};

static struct {
    Widget executeButton, modifyButton, deleteButton;
} tasksWin;

// The key symbol of a mnemonic message.
static KeySym mnemonicOf(int message) { return message ? XStringToKeysym(uiText(message)) : NoSymbol; }

// Builds the items of a menu table into pulldown; returns the buttons made,
// in table order, through made (none for separators and submenu heads).
static void buildItems(Widget pulldown, const MenuItem *items, int count, Widget shell, Widget list, Widget *made) {
    Widget sub = nullptr;
    for (int i = 0; i < count; i++) {
        const MenuItem &it = items[i];
        made[i] = nullptr;
        Widget parent = it.depth ? sub : pulldown;
        if (it.label == 0) {
            XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, parent, nullptr);
            continue;
        }
        XmString label = XmStringCreateSimple(const_cast<char *>(uiText(it.label)));
        if (it.action == nullptr) {
            sub = XmCreatePulldownMenu(pulldown, const_cast<char *>("subPulldown"), nullptr, 0);
            XtVaCreateManagedWidget("button", xmCascadeButtonWidgetClass, pulldown, XmNlabelString, label,
                                    XmNmnemonic, mnemonicOf(it.mnemonic), XmNsubMenuId, sub, nullptr);
            XmStringFree(label);
            continue;
        }
        Widget b = XtVaCreateManagedWidget("button", xmPushButtonGadgetClass, parent, XmNlabelString, label,
                                           XmNmnemonic, mnemonicOf(it.mnemonic), XmNsensitive, it.sensitive, nullptr);
        if (it.accelerator) {
            XmString acc = XmStringCreateSimple(const_cast<char *>(uiText(it.accelerator)));
            XtVaSetValues(b, XmNaccelerator, it.acceleratorKey, XmNacceleratorText, acc, nullptr);
            XmStringFree(acc);
        }
        XtPointer data = it.clientData == CD_SHELL ? (XtPointer)shell
                         : it.clientData == CD_LIST ? (XtPointer)list
                         : it.clientData == CD_NONE ? nullptr
                                                     : (XtPointer)(long)it.clientData;
        XtAddCallback(b, XmNactivateCallback, it.action, data);
        XmStringFree(label);
        made[i] = b;
    }
}

// Adds one pulldown menu with its cascade to the menu bar.
static Widget addMenu(Widget menubar, int label, int mnemonic, int helpEntry) {
    Widget pulldown = XmCreatePulldownMenu(menubar, const_cast<char *>("pulldown"), nullptr, 0);
    XmString s = XmStringCreateSimple(const_cast<char *>(uiText(label)));
    Widget cascade = XtVaCreateManagedWidget("cascade", xmCascadeButtonWidgetClass, menubar, XmNlabelString, s,
                                             XmNmnemonic, mnemonicOf(mnemonic), XmNsubMenuId, pulldown, nullptr);
    XmStringFree(s);
    XtAddCallback(cascade, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    XtAddCallback(pulldown, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    return pulldown;
}

// Ends the client when the window manager closes the Tasks window.
static void closeTasksCB(Widget, XtPointer, XtPointer) { lumen_exit_OK(); }

// Opens the Tasks window: builds it on the first call, raises it later.
void task(Widget, XtPointer, XtPointer) {
    if (xlumen.appShell) {
        XMapRaised(xlumen.display, XtWindow(xlumen.appShell));
        return;
    }
    Widget shell = XtVaAppCreateShell(nullptr, "Tavo", applicationShellWidgetClass, xlumen.display, XmNiconName,
                                      uiText(960), nullptr);
    xlumen.appShell = shell;
    xlumen.window[WIN_TASKS] = shell;
    set_icon(WIN_TASKS);
    xlumen.itemTable[WIN_TASKS].count = 0;
    xlumen.selection[WIN_TASKS].head = nullptr;
    xlumen.selection[WIN_TASKS].format = nullptr;
    xlumen.screenWidth = WidthOfScreen(XtScreen(shell));
    xlumen.screenHeight = HeightOfScreen(XtScreen(shell));
    get_resources();

    Widget main = XtVaCreateManagedWidget("window", xmMainWindowWidgetClass, shell, nullptr);
    Widget menubar = XmCreateMenuBar(main, const_cast<char *>("menubar"), nullptr, 0);
    XtAddCallback(menubar, XmNhelpCallback, FmHelpCB, &help_entries[2]);
    help_entries[2].widget = shell;
    Widget work = XtVaCreateManagedWidget("work_region", xmFormWidgetClass, main, XmNwidth, 800, XmNheight, 500,
                                          nullptr);
    XmMainWindowSetAreas(main, menubar, nullptr, nullptr, nullptr, work);

    Widget list = create_task_list(work, nullptr, WIN_TASKS, task_listCB, 5);
    xlumen.list[WIN_TASKS] = list;

    Widget made[64];
    Widget pd = addMenu(menubar, 1, 15, 6);
    buildItems(pd, fileMenu, XtNumber(fileMenu), shell, list, made);
    pd = addMenu(menubar, 2, 16, 7);
    buildItems(pd, actionsMenu, XtNumber(actionsMenu), shell, list, made);
    tasksWin.executeButton = made[3];
    tasksWin.modifyButton = made[4];
    tasksWin.deleteButton = made[6];
    create_options(menubar, shell);
    pd = addMenu(menubar, 12, 26, 22);
    buildItems(pd, windowsMenu, XtNumber(windowsMenu), shell, list, made);
    create_help(menubar, shell, 1);
    XtManageChild(menubar);

    for (Widget b : {tasksWin.executeButton, tasksWin.modifyButton, tasksWin.deleteButton})
        XtAddCallback(list, XmNsingleSelectionCallback, setExecButtonCB, b);
    fillTitleTable();

    XtVaSetValues(shell, XmNx, 200, XmNy, 200, nullptr);
    XtRealizeWidget(shell);
    setfocus(shell);
    buildTaskList(list, &xlumen.itemTable[WIN_TASKS]);

    xlumen.deleteWindow = XmInternAtom(xlumen.display, const_cast<char *>("WM_DELETE_WINDOW"), False);
    XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    XmAddWMProtocolCallback(shell, xlumen.deleteWindow, closeTasksCB, nullptr);
}

// Builds the task list area (status area and scrolled list) in the work
// area; returns the list.
Widget create_task_list(Widget workArea, Widget, int window, XtCallbackProc defaultAction, int helpEntry) {
    Widget status;
    createTaskStatusArea(workArea, &status);
    xlumen.statusArea[window] = status;
    setStatusArea(status, getUdbUserID(), xlumen.hostName, getUdbFamily());
    Arg args[10];
    int n = 0;
    XtSetArg(args[n], XmNlistMarginWidth, 13), n++;
    XtSetArg(args[n], XmNlistMarginHeight, 13), n++;
    XtSetArg(args[n], XmNlistSizePolicy, XmCONSTANT), n++;
    XtSetArg(args[n], XmNscrollBarDisplayPolicy, XmSTATIC), n++;
    XtSetArg(args[n], XmNselectionPolicy, XmSINGLE_SELECT), n++;
    XtSetArg(args[n], XmNhighlightOnEnter, True), n++;
    XtSetArg(args[n], XmNitemCount, 0), n++;
    Widget list = XmCreateScrolledList(workArea, const_cast<char *>("scrolled_list"), args, n);
    XtAddCallback(list, XmNdefaultActionCallback, defaultAction, nullptr);
    XtAddCallback(list, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    help_entries[helpEntry].widget = xlumen.appShell;
    XtVaSetValues(XtParent(list), XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, status,
                  nullptr);
    XtManageChild(list);
    create_popup(list);
    return list;
}

// The number of slots up to the last one with a description.
int numOfTasks() {
    for (int s = 99; s >= 0; s--)
        if (getUdbTaskDesc(s)[0] != '\0') return s + 1;
    return 0;
}

// Fills the task list from the slots.
void buildTaskList(Widget list, ListItemTable *itemTable) {
    int n = numOfTasks();
    XmListDeleteAllItems(list);
    XmString *items = n ? (XmString *)XtMalloc((Cardinal)(n * sizeof(XmString))) : nullptr;
    for (int i = 0; i < n; i++) items[i] = XmStringCreateSimple(const_cast<char *>(getUdbTaskDesc(i)));
    itemTable->items = items;
    itemTable->count = n;
    if (n) XmListAddItems(list, items, n, 0);
    for (int i = 0; i < n; i++) XmStringFree(items[i]);
    XtFree((char *)items);
    itemTable->items = nullptr;
}

// Double click on the task list (or Execute): runs the task of the line
// clicked.  The first click of a double click on the selected line
// deselects it (single selection): the line is selected again, so that
// the buttons that need a selection follow.
void task_listCB(Widget list, XtPointer, XtPointer callData) {
    const XmListCallbackStruct *cb = static_cast<const XmListCallbackStruct *>(callData);
    if (!cb || cb->item_position < 1 || cb->item_position > list_get_itemCount(list)) return;
    if (!XmListPosSelected(list, cb->item_position)) XmListSelectPos(list, cb->item_position, True);
    int slot = cb->item_position - 1;
    const char *window = getUdbTaskWindow(slot);
    const char *query = getUdbTaskQuery(slot);
    if (strcmp(window, xlumen.windowName[WIN_INFORMATION]) == 0) {
        execute_program(query, xlumen.window[WIN_TASKS]);
        return;
    }
    for (int w = 0; w < WIN_INFORMATION; w++) {
        if (strcmp(window, xlumen.windowName[w]) != 0) continue;
        set_cursor(150, xlumen.window[WIN_TASKS], nullptr);
        show_window(w, query);
        set_cursor(0, xlumen.window[WIN_TASKS], nullptr);
        return;
    }
    stdError(msgGet(1008, window), xlumen.appShell);
}

// Adds a line at position (1-based, 0 at the end) and counts it.
void list_add_item(Widget list, const char *text, ListItemTable *itemTable, int position) {
    XmString s = XmStringCreateSimple(const_cast<char *>(text));
    XmListAddItemUnselected(list, s, position);
    XmStringFree(s);
    itemTable->count++;
}

// Deletes the line at position and uncounts it.
void list_delete_item(Widget list, int position, ListItemTable *itemTable) {
    XmListDeletePos(list, position);
    itemTable->count--;
}

// Replaces the line at position with text.
void list_replace_item(Widget list, int position, const char *text) {
    XmString s = XmStringCreateSimple(const_cast<char *>(text));
    XmListReplaceItemsPos(list, &s, 1, position);
    XmStringFree(s);
}

// The text of the line at position (XtMalloc'd, the caller frees).
char *list_get_item(Widget list, int position) {
    XmStringTable items;
    int count;
    XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
    if (position < 1 || position > count) return nullptr;
    return getNLstring(items[position - 1]);
}

// The position of the first selected line, 0 when none.
int list_get_selPos(Widget list) {
    int *positions, count;
    if (!XmListGetSelectedPos(list, &positions, &count)) return 0;
    int first = count > 0 ? positions[0] : 0;
    XtFree((char *)positions);
    return first;
}

// The number of lines of the list.
int list_get_itemCount(Widget list) {
    int count;
    XtVaGetValues(list, XmNitemCount, &count, nullptr);
    return count;
}
