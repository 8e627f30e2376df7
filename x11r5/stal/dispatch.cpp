// dispatch.cpp - the selection dispatchers between the menu items of the
// list windows and their actions, and the cascade placement of the dialogs
// that one menu choice opens.
//
// A menu item's client data is its action, its userData the window number.
// An action gets the window's shell and 39 key slots (slot k presets the
// k-th field of its dialog) and returns the dialog it opened, or none.  The
// slots point into buffers owned here for the duration of the call.  A slot
// holds its field's text: each key as a field word (field_word), so that a
// key with a blank or a quote in it reads back as the one name it is.
#include <string>

#include "stal.h"

static struct {
    Position x, y;
    Dimension width, height;
    int wrap;
} placement;

// The window number in a menu item's userData.
static int itemWindow(Widget item) {
    XtPointer data = nullptr;
    XtVaGetValues(item, XmNuserData, &data, nullptr);
    int w = (int)(long)data;
    return w >= 0 && w < WIN_COUNT ? w : 0;
}

// The highest key from lowest to 4 whose text is not empty on the line; 0
// for none.
static int keyCount(const SelectionRecord *r, int lowest) {
    for (int k = 4; k >= lowest; k--)
        if (r->key[k - 1] && *r->key[k - 1]) return k;
    return 0;
}

// What a dispatcher works with: its action, the window's shell and the
// window's first selected line (none without a selection).
struct Dispatch {
    DispatchAction act;
    Widget parent;
    const SelectionRecord *head;
};

// The Dispatch of a menu item's call with its client data action.
static Dispatch dispatchOf(Widget item, XtPointer action) {
    int w = itemWindow(item);
    return {reinterpret_cast<DispatchAction>(action), xlumen.window[w],
            anySelection(w) ? xlumen.selection[w].head : nullptr};
}

// Calls the action with slots and places the dialog it opened in the
// cascade (first: the cascade's first, cleared after); false when the
// action opened none.
static bool callPlaced(DispatchAction act, Widget parent, char **slots, bool &first) {
    Widget dialog = act(parent, slots);
    if (!dialog) return false;
    arrange(first, dialog, 30);
    first = false;
    return true;
}

// Calls the action once with 39 empty slots; its result is ignored.
static void callEmpty(DispatchAction action, Widget parent) {
    char *slots[KEY_SLOTS] = {};
    action(parent, slots);
}

// Places a dialog of a cascade: the first stays where it is and sets the
// origin; each later one goes step further right and down, starting a new
// column at y 30 when it would leave the screen.
void arrange(bool first, Widget dialog, int step) {
    if (!dialog) return;
    if (first) {
        XtVaGetValues(dialog, XmNx, &placement.x, XmNy, &placement.y, XmNwidth, &placement.width, XmNheight,
                      &placement.height, nullptr);
        placement.x = (Position)(placement.x + 6);
        placement.y = (Position)(placement.y + 31);
        placement.wrap = 0;
        return;
    }
    placement.x = (Position)(placement.x + step);
    placement.y = (Position)(placement.y + step);
    short right = (short)(xlumen.screenWidth - placement.width), bottom = (short)(xlumen.screenHeight - placement.height);
    if ((short)placement.x > right || (short)placement.y > bottom) {
        placement.wrap++;
        placement.x = (Position)((placement.width / 10) * placement.wrap);
        placement.y = 30;
        if ((placement.wrap * placement.width) / 10 + placement.width > xlumen.screenWidth) placement.wrap = 0;
    }
    XtVaSetValues(dialog, XmNx, placement.x, XmNy, placement.y, nullptr);
}

// Dispatcher: the action once per selected line with its keys; stops when
// an action opens nothing.
void type_1(Widget item, XtPointer action, XtPointer) {
    auto [act, parent, r] = dispatchOf(item, action);
    int k = r ? keyCount(r, 1) : 0;
    if (k == 0) return callEmpty(act, parent);
    std::string keys[4];
    bool first = true;
    for (; r; r = r->next) {
        char *slots[KEY_SLOTS] = {};
        for (int i = 0; i < k; i++) {
            keys[i] = field_word(r->key[i]);
            slots[i] = keys[i].data();
        }
        if (!callPlaced(act, parent, slots, first)) break;
    }
}

// Dispatcher: the action once per run of consecutive lines that share their
// last key (the group key, the highest of keys 2 to 4 filled on the first
// line); slots 1 to k-1 hold the run's keys as field words, slot k the
// group key.  A first line without such a key makes one run of all lines
// with key 1 only.
void type_2(Widget item, XtPointer action, XtPointer) {
    auto [act, parent, r] = dispatchOf(item, action);
    if (!r) return callEmpty(act, parent);
    int k = keyCount(r, 2);
    bool first = true;
    std::string lists[4], group;
    while (r) {
        for (std::string &l : lists) l.clear();
        group = k ? (r->key[k - 1] ? r->key[k - 1] : "") : "";
        int listed = k ? k - 1 : 1;
        do {
            for (int i = 0; i < listed; i++) (lists[i] += field_word(r->key[i])) += ' ';
            r = r->next;
        } while (r && (k == 0 || group == (r->key[k - 1] ? r->key[k - 1] : "")));
        char *slots[KEY_SLOTS] = {};
        for (int i = 0; i < listed; i++) slots[i] = lists[i].data();
        std::string groupWord = field_word(group.c_str());
        if (k) slots[k - 1] = groupWord.data();
        if (!callPlaced(act, parent, slots, first)) break;
    }
}

// Dispatcher: the action once with the keys 1 to k, as field words, of all
// selected lines; no placement.
void type_3(Widget item, XtPointer action, XtPointer) {
    auto [act, parent, r] = dispatchOf(item, action);
    int k = r ? keyCount(r, 1) : 0;
    if (k == 0) return callEmpty(act, parent);
    std::string lists[4];
    for (; r; r = r->next)
        for (int i = 0; i < k; i++) (lists[i] += field_word(r->key[i])) += ' ';
    char *slots[KEY_SLOTS] = {};
    for (int i = 0; i < k; i++) slots[i] = lists[i].data();
    act(parent, slots);
}

// Dispatcher: the action once with 39 empty slots, whatever is selected.
void type_4(Widget item, XtPointer action, XtPointer) {
    callEmpty(reinterpret_cast<DispatchAction>(action), xlumen.window[itemWindow(item)]);
}
