// selection.cpp - the selections of the list windows and the show actions.
//
// Every change of a list's selection rebuilds the window's selection list:
// one record per selected line holding the line's key fields, taken with
// the window's selection format from the fields behind the line (kept here
// when the list is filled), never from its text, in which a blank inside a
// name cannot be told from the blanks between columns.  The actions
// read that list; batch actions shorten it as they process lines.  Show
// actions run one command per selected line and collect the output.
#include <Xm/List.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "stal.h"

static struct {
    std::vector<std::vector<std::string>> rows[WIN_COUNT];  // set_list_rows
} selection;

// The selection formats of the windows: "%s" takes the next shown field of
// a line as the next key, "%*s" skips one.
static const char *const selectionFormats[WIN_COUNT] = {
    "%s %s %s",       "%*s %s %s %s", "%s %s",    "",           "%s",           "%*s %s", "%*s %s",
    "%s %s",          "%s %s",        "%*s %s %s %s", "%s %s %s", "%s %s",  "%s %s %*s %s", "%s %s %s",
    "%s",             "%*s %s %s %s", "%*s %s %s %s %s", "%*s %s %s ", "%s", "%*s %s %s", "", nullptr,
    nullptr,          nullptr,
};

// The selection format of a window (none for the Tasks and tree windows).
const char *windowFormat(int window) { return window >= 0 && window < WIN_COUNT ? selectionFormats[window] : nullptr; }

// Sets the fields behind the lines of a window's list: rows[i] holds the
// shown fields of line i + 1, as the raw output gave them.
void set_list_rows(int window, std::vector<std::vector<std::string>> rows) {
    if (window < 0 || window >= WIN_COUNT) return;
    selection.rows[window] = std::move(rows);
}

// The shown fields behind line position (from 1) of a window's list; none
// for a line the window's rows do not hold.
const std::vector<std::string> *list_row(int window, int position) {
    if (window < 0 || window >= WIN_COUNT || position < 1) return nullptr;
    const auto &rows = selection.rows[window];
    return (size_t)position <= rows.size() ? &rows[(size_t)position - 1] : nullptr;
}

// Reads the keys of a line from the shown fields behind it by format into
// keys (up to four): the n-th "%s" or "%*s" of the format stands for the
// n-th shown field, whatever its text holds.  Keys that the fields do not
// supply stay empty.
void scan_keys(const std::vector<std::string> &fields, const char *format, std::string keys[4]) {
    for (int k = 0; k < 4; k++) keys[k].clear();
    if (!format) return;
    size_t field = 0;
    int key = 0;
    for (const char *f = format; *f && key < 4;) {
        bool store;
        if (f[0] == '%' && f[1] == 's') store = true, f += 2;
        else if (f[0] == '%' && f[1] == '*' && f[2] == 's') store = false, f += 3;
        else {
            f++;
            continue;
        }
        if (store) keys[key++] = field < fields.size() ? fields[field] : "";
        field++;
    }
}

// Appends a selection record with copies of the keys given (none stays
// none) at the end of the block's list; the count is not changed.
void add_link(SelectionBlock *block, int position, const char *key1, const char *key2, const char *key3,
              const char *key4) {
    auto *r = (SelectionRecord *)XtMalloc(sizeof(SelectionRecord));
    const char *keys[4] = {key1, key2, key3, key4};
    for (int k = 0; k < 4; k++) r->key[k] = keys[k] ? XtNewString(keys[k]) : nullptr;
    r->position = position;
    r->next = nullptr;
    r->previous = nullptr;
    if (!block->head) {
        block->head = r;
        return;
    }
    SelectionRecord *last = block->head;
    while (last->next) last = last->next;
    last->next = r;
    r->previous = last;
}

// Frees a record and its keys.
static void freeRecord(SelectionRecord *r) {
    for (char *k : r->key) XtFree(k);
    XtFree((char *)r);
}

// Takes a record out of the block's list, frees it and lowers the count.
void remove_link(SelectionBlock *block, Widget, SelectionRecord *record) {
    if (record == block->head) {
        block->head = record->next;
        if (block->head) block->head->previous = nullptr;
    } else {
        if (record->previous) record->previous->next = record->next;
        if (record->next) record->next->previous = record->previous;
    }
    freeRecord(record);
    block->count--;
}

// Frees every record of the block; the head becomes none and the count 0.
void kill_list(SelectionBlock *block) {
    for (SelectionRecord *r = block->head, *next; r; r = next) {
        next = r->next;
        freeRecord(r);
    }
    block->head = nullptr;
    block->count = 0;
}

// The number of selected lines of the window.
int anySelection(int window) {
    if (window < 0 || window >= WIN_COUNT) return 0;
    return xlumen.selection[window].head ? xlumen.selection[window].count : 0;
}

// Extended-selection callback of a list window: rebuilds its selection
// list from the selected lines and shows the counts in the record area.
void selectionCB(Widget, XtPointer window, XtPointer callData) {
    int w = (int)(long)window;
    auto *cb = static_cast<XmListCallbackStruct *>(callData);
    SelectionBlock *block = &xlumen.selection[w];
    kill_list(block);
    std::string keys[4];
    static const std::vector<std::string> none;
    for (int i = 0; i < cb->selected_item_count; i++) {
        const std::vector<std::string> *fields = list_row(w, cb->selected_item_positions[i]);
        scan_keys(fields ? *fields : none, block->format, keys);
        add_link(block, cb->selected_item_positions[i], keys[0].c_str(), keys[1].c_str(), keys[2].c_str(),
                 keys[3].c_str());
    }
    block->count = cb->selected_item_count;
    setRecordArea(xlumen.recordArea[w], xlumen.itemTable[w].count, block->count);
}

// Runs one command per selection record from head, built by fill, until
// one fails; shows the collected output in the Information window and the
// failing command's error text over parent.
void show_action(Widget parent, SelectionRecord **head, void (*fill)(char *command, SelectionRecord *record)) {
    set_cursor(150, parent, nullptr);
    std::string collected;
    char *failure = nullptr;
    for (SelectionRecord *r = *head; r && !failure; r = r->next) {
        char command[4096];
        command[0] = '\0';
        fill(command, r);
        char *output, *errors;
        lumen_command(command, &output, &errors, nullptr);
        if (output) collected += output;
        failure = errors;
        XtFree(output);
    }
    if (!collected.empty()) information(nullptr, const_cast<char *>(collected.c_str()), nullptr);
    if (failure) {
        stdError(failure, parent);
        XtFree(failure);
    }
    set_cursor(0, parent, nullptr);
}
