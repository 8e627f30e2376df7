// taskCB.cpp - editing the tasks of the Tasks window: creating, modifying,
// reordering, deleting and executing tasks, adding a list window's current
// query as a task, and the table of list-window titles the task dialogs
// offer.
//
// A task lives in one of the 100 slots of the preference database; every
// change writes the preference file at once.  The Tasks list shows slots 0
// to count-1, position p being slot p-1.  Runs on the toolkit's event loop.
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dialog.h"
#include "stal.h"

constexpr int TITLE_SLOTS = 25;
static char titleTable[TITLE_SLOTS][128];
static Widget taskCreateW;
// The Reorder permutation of each open Reorder dialog: new slot i takes
// the task of slot perm[i].
static std::map<DialogRec *, std::vector<int>> reorderPerms;

static const int titleMessages[20] = {431, 432, 433, 434, 435, 436, 437, 438, 439, 440,
                                      441, 442, 443, 445, 446, 447, 448, 449, 451, 450};

// Fills the titles of the 20 list windows from the catalogue.
void fillTitleTable() {
    for (int w = 0; w < 20; w++) snprintf(titleTable[w], sizeof titleTable[w], "%s", uiText(titleMessages[w]));
}

// Fills table with compound strings of the 20 titles (free with free_table).
void task_create_table(ListItemTable *table) {
    table->items = (XmString *)XtMalloc(20 * sizeof(XmString));
    table->count = 20;
    for (int w = 0; w < 20; w++) table->items[w] = XmStringCreateLocalized(titleTable[w]);
}

static Widget tasksList() { return xlumen.list[WIN_TASKS]; }
static int tasksShown() { return xlumen.itemTable[WIN_TASKS].count; }

// Calls the Tasks list's single-selection callbacks so that the items that
// need a selection follow it.
static void selectionChanged() {
    XmListCallbackStruct cb = {};
    cb.reason = XmCR_SINGLE_SELECT;
    cb.item_position = list_get_selPos(tasksList());
    XtCallCallbacks(tasksList(), XmNsingleSelectionCallback, &cb);
}

// The text of field k (XtMalloc'd): a blank field gives the empty text.
static char *fieldText(DialogRec *r, int k) {
    char *t = XmTextFieldGetString(r->texts[k]);
    if (is_blank(t)) t[0] = '\0';
    return t;
}

// The window of a task dialog's choice: a selected list window while Query
// is chosen, else "information"; none after message 1059 (Query, no window
// and a task text).
static const char *chosenWindow(DialogRec *r, const char *task) {
    bool query = XmToggleButtonGadgetGetState(r->toggles[0]);
    int p = list_get_selPos(r->choiceList);
    if (query && p > 0) return xlumen.windowName[p - 1];
    if (query && *task) {
        stdError(msgGet(1059), r->dialog);
        return nullptr;
    }
    return xlumen.windowName[WIN_INFORMATION];
}

// Value change of a Task Type toggle: the Window list is usable exactly
// while Query is chosen.
static void task_create_radioCB(Widget toggle, XtPointer record, XtPointer) {
    auto *r = static_cast<DialogRec *>(record);
    Boolean query = toggle == r->toggles[0] ? XmToggleButtonGadgetGetState(toggle)
                                            : !XmToggleButtonGadgetGetState(toggle);
    XtSetSensitive(XtParent(XtParent(r->choiceList)), query);
}

// Builds a task dialog: Description and Task fields, the Task Type radio
// group and the Window list.
static Widget taskDialog(int title, unsigned char apply, XtCallbackProc ok, XtCallbackProc cancel, int help,
                         const char *description, const char *task, bool query) {
    Widget d;
    DialogRec *r = begin_composite(xlumen.appShell, WIN_TASKS, title, nullptr, apply, ok, cancel, 0, help, &d);
    TextGroup texts;
    init_text_input(&texts);
    texts.count = 2;
    texts.labels[0] = uiText(733), texts.labels[1] = uiText(755);
    texts.initialValues[0] = description, texts.initialValues[1] = task;
    for (int i = 0; i < 2; i++) texts.maxLengths[i] = 4096, texts.columns[i] = 40;
    create_label_text(r->fieldArea, &texts, r, 0);
    r->fieldCount = 2;
    ToggleGroup type;
    init_toggle_input(&type);
    type.title = uiText(760);
    type.count = 2;
    type.labels[0] = uiText(758), type.labels[1] = uiText(759);
    type.setStates[0] = query, type.setStates[1] = !query;
    type.valueChanged = task_create_radioCB;
    create_label_toggle(r->fieldArea, &type, r, 0);
    ListGroup windows;
    init_list_input(&windows);
    windows.title = uiText(754);
    ListItemTable items;
    task_create_table(&items);
    windows.items = items.items, windows.itemCount = items.count;
    create_list_widget(r->fieldArea, &windows, r, 0);
    free_table(&items);
    XtSetSensitive(XtParent(XtParent(r->choiceList)), query);
    return d;
}

// Stores a new task before the selected one (else last) and selects it.
static void insertTask(const char *description, const char *query, const char *window) {
    int p = list_get_selPos(tasksList());
    int slot = p ? p - 1 : tasksShown();
    insertUdbTask(description, query, window, slot, numOfTasks());
    list_add_item(tasksList(), description, &xlumen.itemTable[WIN_TASKS], p);
    XmListSelectPos(tasksList(), p ? p : tasksShown(), True);
}

// Whether another task may be stored; else message 1052 over parent.
static bool roomForTask(Widget parent) {
    if (tasksShown() < TASK_SLOTS) return true;
    stdError(msgGet(1052, TASK_SLOTS), parent);
    return false;
}

// OK and Apply of Create Tasks.
static void task_create_OK(Widget, XtPointer dialog, XtPointer callData) {
    Widget d = static_cast<Widget>(dialog);
    DialogRec *r = dialogRecord(d);
    auto *cb = static_cast<XmAnyCallbackStruct *>(callData);
    bool apply = cb && cb->reason == XmCR_APPLY;
    if (!roomForTask(d)) return;
    set_cursor(150, d, r->parent, nullptr);
    char *description = fieldText(r, 0), *task = fieldText(r, 1);
    const char *window = nullptr;
    // A task without a description would fall outside the task count.
    if (!*description) stdError(msgGet(1050), d);
    else window = chosenWindow(r, task);
    if (window) insertTask(description, task, window);
    XtFree(description), XtFree(task);
    set_cursor(0, d, r->parent, nullptr);
    if (window && !apply) XtUnmanageChild(d);
}

// Actions > Create...: the Create Tasks dialog, built once and kept.
void task_create(Widget, XtPointer, XtPointer) {
    if (taskCreateW) {
        XtManageChild(taskCreateW);
        return;
    }
    taskCreateW = taskDialog(459, 1, task_create_OK, unmanageCB, 8, nullptr, nullptr, true);
    XtManageChild(taskCreateW);
    process_focus(dialogRecord(taskCreateW)->texts, 2);
}

// OK of Modify Task: overwrites the selected task.
static void task_modify_OK(Widget, XtPointer dialog, XtPointer) {
    Widget d = static_cast<Widget>(dialog);
    DialogRec *r = dialogRecord(d);
    set_cursor(150, d, r->parent, nullptr);
    char *description = fieldText(r, 0), *task = fieldText(r, 1);
    const char *window = nullptr;
    int p = 0;
    if (!*description) stdError(msgGet(1050), d);
    else if ((window = chosenWindow(r, task)) && !(p = list_get_selPos(tasksList())))
        stdError(msgGet(1056), d);
    if (window && p) {
        putUdbTask(description, task, window, p - 1);
        list_replace_item(tasksList(), p, description);
    }
    XtFree(description), XtFree(task);
    set_cursor(0, d, r->parent, nullptr);
    if (window && p) XtDestroyWidget(XtParent(d));
}

// Actions > Modify...: the Modify Task dialog for the selected task.
void task_modify(Widget, XtPointer, XtPointer) {
    int p = list_get_selPos(tasksList());
    if (!p) return;
    std::string description = getUdbTaskDesc(p - 1), window = getUdbTaskWindow(p - 1);
    std::string query = getUdbTaskQuery(p - 1);
    bool isQuery = window != xlumen.windowName[WIN_INFORMATION];
    Widget d = taskDialog(460, 0, task_modify_OK, cancelCB, 9, description.c_str(), query.c_str(), isQuery);
    DialogRec *r = dialogRecord(d);
    for (int w = 0; w < 20; w++)
        if (window == xlumen.windowName[w]) {
            XmListSelectPos(r->choiceList, w + 1, False);
            XmListSetPos(r->choiceList, w + 1);
        }
    XtManageChild(d);
}

// Swaps the dialog list's lines a and a+1 and moves the selection to to.
static void swapLines(DialogRec *r, int a, int from, int to) {
    std::vector<int> &perm = reorderPerms[r];
    std::swap(perm[a - 1], perm[a]);
    char *upper = list_get_item(r->choiceList, a), *lower = list_get_item(r->choiceList, a + 1);
    XmString items[2] = {XmStringCreateLocalized(lower), XmStringCreateLocalized(upper)};
    XmListReplaceItemsPos(r->choiceList, items, 2, a);
    XmStringFree(items[0]), XmStringFree(items[1]);
    XtFree(upper), XtFree(lower);
    XmListDeselectPos(r->choiceList, from);
    XmListSelectPos(r->choiceList, to, False);
}

// The up arrow of Reorder Tasks.
static void task_reorder_upCB(Widget, XtPointer record, XtPointer) {
    auto *r = static_cast<DialogRec *>(record);
    int p = list_get_selPos(r->choiceList);
    if (p < 2) return;
    swapLines(r, p - 1, p, p - 1);
    if (!visible_item(r->choiceList, p - 1)) XmListSetPos(r->choiceList, p - 1);
}

// The down arrow of Reorder Tasks.
static void task_reorder_downCB(Widget, XtPointer record, XtPointer) {
    auto *r = static_cast<DialogRec *>(record);
    int p = list_get_selPos(r->choiceList);
    if (!p || p >= tasksShown()) return;
    swapLines(r, p, p, p + 1);
    if (!visible_item(r->choiceList, p + 1)) XmListSetBottomPos(r->choiceList, p + 1);
}

// OK of Reorder Tasks: stores the new order with one write.
static void task_reorder_OK(Widget, XtPointer dialog, XtPointer) {
    Widget d = static_cast<Widget>(dialog);
    DialogRec *r = dialogRecord(d);
    if (list_get_itemCount(r->choiceList) != tasksShown()) return;
    set_cursor(150, d, r->parent, nullptr);
    TaskRec old[TASK_SLOTS], arranged[TASK_SLOTS];
    getUdbAllTasks(old);
    const std::vector<int> &perm = reorderPerms[r];
    for (int i = 0; i < TASK_SLOTS; i++) arranged[i] = old[perm[i]];
    putUdbAllTasks(arranged);
    buildTaskList(tasksList(), &xlumen.itemTable[WIN_TASKS]);
    selectionChanged();
    set_cursor(0, d, r->parent, nullptr);
    XtDestroyWidget(XtParent(d));
}

// Destroy callback of a Reorder dialog: forgets its permutation.
static void forgetPerm(Widget, XtPointer record, XtPointer) { reorderPerms.erase(static_cast<DialogRec *>(record)); }

// Actions > Reorder...
void task_reorder(Widget, XtPointer, XtPointer) {
    Widget d;
    DialogRec *r = begin_composite(xlumen.appShell, WIN_TASKS, 461, nullptr, 0, task_reorder_OK, cancelCB, 0, 10, &d);
    ListGroup tasks;
    init_list_input(&tasks);
    tasks.title = uiText(756);
    tasks.visibleItemCount = 8;
    create_list_widget(r->fieldArea, &tasks, r, 0);
    ListItemTable own = {nullptr, 0};
    buildTaskList(r->choiceList, &own);
    std::vector<int> perm(TASK_SLOTS);
    for (int i = 0; i < TASK_SLOTS; i++) perm[i] = i;
    reorderPerms[r] = perm;
    XtAddCallback(d, XmNdestroyCallback, forgetPerm, r);
    int p = list_get_selPos(tasksList());
    if (p) {
        XmListSelectPos(r->choiceList, p, False);
        XmListSetPos(r->choiceList, p);
    }
    ArrowGroup arrows = {};
    arrows.orientation = XmHORIZONTAL;
    arrows.count = 2;
    arrows.directions[0] = XmARROW_UP, arrows.directions[1] = XmARROW_DOWN;
    arrows.callbacks[0] = task_reorder_upCB, arrows.callbacks[1] = task_reorder_downCB;
    create_arrow_buttons(r->fieldArea, &arrows, r, 0);
    XtManageChild(d);
}

// Yes of the delete question: deletes the selected task.
static void task_delete_OK(Widget, XtPointer box, XtPointer) {
    Widget b = static_cast<Widget>(box);
    set_cursor(150, b, xlumen.appShell, nullptr);
    int p = list_get_selPos(tasksList());
    if (p) {
        delUdbTask(p - 1, numOfTasks());
        list_delete_item(tasksList(), p, &xlumen.itemTable[WIN_TASKS]);
        selectionChanged();
    }
    set_cursor(0, b, xlumen.appShell, nullptr);
    XtDestroyWidget(XtParent(b));
}

// Actions > Delete...: asks before deleting the selected task.
void task_delete(Widget, XtPointer, XtPointer) {
    create_prompt_action(nullptr, "tavo.question", uiText(1094), uiText(462), nullptr, 0, xlumen.appShell, WIN_TASKS,
                         task_delete_OK, 11);
}

// Actions > Execute: runs the selected task as a double click would.
void task_execute(Widget, XtPointer list, XtPointer) {
    Widget l = static_cast<Widget>(list);
    int pos = list_get_selPos(l);
    if (pos == 0) return;
    XmListCallbackStruct cb = {};
    cb.reason = XmCR_DEFAULT_ACTION;
    cb.item_position = pos;
    XtCallCallbacks(l, XmNdefaultActionCallback, &cb);
}

// Makes button sensitive exactly while the list has a selected line.
void setExecButtonCB(Widget list, XtPointer button, XtPointer) {
    XtSetSensitive(static_cast<Widget>(button), list_get_selPos(list) != 0);
}

// OK of Add Current Query to Task List.
static void create_task_query_OK(Widget, XtPointer dialog, XtPointer) {
    Widget d = static_cast<Widget>(dialog);
    DialogRec *r = dialogRecord(d);
    char *description = fieldText(r, 0), *query = fieldText(r, 1);
    bool stored = false;
    if (!*description || !*query) {
        stdError(msgGet(1050), d);
    } else if (roomForTask(d)) {
        set_cursor(150, d, r->parent, nullptr);
        insertTask(description, query, xlumen.windowName[r->window]);
        set_cursor(0, d, r->parent, nullptr);
        stored = true;
    }
    XtFree(description), XtFree(query);
    if (stored) XtDestroyWidget(XtParent(d));
}

// File > Current Query > Add To Task List... of a list window.
void create_task_query(Widget, XtPointer window, XtPointer) {
    int w = (int)(long)window;
    if (w < 0 || w >= 20 || !xlumen.window[w]) return;
    Widget d;
    DialogRec *r = begin_composite(xlumen.window[w], w, 467, nullptr, 0, create_task_query_OK, cancelCB, 0, 21, &d);
    TextGroup texts;
    init_text_input(&texts);
    texts.count = 2;
    texts.labels[0] = uiText(733), texts.labels[1] = uiText(757);
    texts.initialValues[1] = xlumen.whereClause[w];
    for (int i = 0; i < 2; i++) texts.maxLengths[i] = 4096, texts.columns[i] = 40, texts.required[i] = 1;
    create_label_text(r->fieldArea, &texts, r, 0);
    r->fieldCount = 2;
    XtManageChild(d);
    process_focus(r->texts, 2);
}
