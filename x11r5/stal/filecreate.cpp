// filecreate.cpp - Actions > Create... of the Files window: the Create
// Files dialog (kept for reuse), its command line with the working
// directory as the base of the relative names, and the Choices List that
// offers every file below the working directory, sorted by the locale.
//
// The walk follows symbolic links, skips hidden names and any entry whose
// status cannot be read, never enters a directory that is already on its
// path (so a link cycle ends) and leaves out paths past its bounds.
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "actionkit.h"
#include "actions.h"

constexpr int FILES = 8;
constexpr int TABLE_STEP = 1024;   // name pointers added at a time
constexpr size_t PATH_MAX_CHARS = 2048;
constexpr size_t NAME_MAX_CHARS = 1024;
constexpr int REQUEST_VALID = 101; // the request context's marker

Widget fileCreateW;  // the kept Create Files dialog, none before its first use

static const FieldRow createRows[] = {
    {840, " -create ", 4096, 32, 0, 0, 1, 716, file_import, 0},
    {745, " -release ", RELEASE_NAME_LIMIT, 16, 1, 0, 1, 714, release_import, 0},
    {729, " -component ", COMPONENT_NAME_LIMIT, 32, 1, 0, 1, 714, component_import, 0},
    {793, " -defect ", 4096, 32, 0, 0, 0, 714, defect_feature_import, 0},
    {842, " -remarks - ", 16000, 32, 0, 1, 0, 719, create_remarks, 0},
};

// Adds the File Type choice of a Create Files dialog to its field area:
// Text (set) or Binary, which adds " -binary ".
void add_file_type_toggle(DialogRec *r) {
    ToggleGroup type;
    init_toggle_input(&type);
    type.title = uiText(628);
    type.frame = 1;
    type.orientation = XmHORIZONTAL;
    type.count = 2;
    type.labels[0] = uiText(631), type.labels[1] = uiText(632);
    type.setStates[0] = 1;
    type.flags[1] = " -binary ";
    create_label_toggle(r->fieldArea, &type, r, 0);
}

// Actions > Create...: shows the kept dialog as it was left, or builds it.
Widget file_create(Widget parent, char **) {
    if (show_cached(&fileCreateW)) return fileCreateW;
    Widget d;
    DialogRec *r = begin_composite(parent, FILES, 624, nullptr, 1, file_create_OK, unmanageCB, 0, 172, &d);
    add_row_group(r->fieldArea, r, 0, createRows, 5, nullptr, nullptr, false);
    add_file_type_toggle(r);
    keep_dialog(&fileCreateW, d);
    return show_composite(d, r);
}

// The base directory of a create command: the working directory, or for a
// dialog of the tool integration the directory of its request.
static std::string baseDirectory(DialogRec *r, const char *names) {
    if (r->dialog == fileCreateW) return getUdbDirectory();
    std::vector<std::string> words;
    bool one = field_words(names, words) == 0 && words.size() == 1;
    if (r->workFlag && one && words[0] == r->workText[1]) {
        r->workCount = REQUEST_VALID;
        return r->workText[0];
    }
    if (!r->workFlag && r->workText[0][0] && issingle(r->workText[0], nullptr) && r->workCount == REQUEST_VALID)
        return r->workText[0];
    return getUdbDirectory();
}

// OK and Apply of Create Files: "File -relative base -create names
// -release r -component c" with the defects, the remarks on standard input,
// " -binary " and " -verbose " as chosen.
void file_create_OK(Widget, XtPointer dialog, XtPointer callData) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    auto *cb = static_cast<XmAnyCallbackStruct *>(callData);
    r->keepOpen = cb && cb->reason == XmCR_APPLY;
    set_cursor(150, r->dialog, r->parent, nullptr);
    char *text[5];
    for (int i = 0; i < 5; i++) text[i] = field_text(r, i);
    auto done = [&] {
        for (char *t : text) XtFree(t);
        command_free(r);
        set_cursor(0, r->dialog, r->parent, nullptr);
    };
    if (is_blank(text[0]) || is_blank(text[1]) || is_blank(text[2])) {
        stdError(msgGet(1050), r->dialog);
        return done();
    }
    if (!words_closed(text[0], r->dialog) || !words_closed(text[3], r->dialog)) return done();
    command_start(r, "File ");
    command_append(r, " -relative ");
    command_value(r, baseDirectory(r, text[0]).c_str(), true);
    command_append(r, createRows[0].flag);
    command_value(r, text[0], false);
    for (int i = 1; i <= 2; i++) {
        if (!issingle(text[i], r->dialog) || !name_fits(r->texts[i], remove_blanks(text[i]), r->dialog)) return done();
        command_append(r, createRows[i].flag);
        command_value(r, text[i], true);
    }
    if (!is_blank(text[3])) {
        command_append(r, createRows[3].flag);
        command_value(r, text[3], false);
    }
    std::string input;
    bool hasInput = !is_blank(text[4]);
    if (hasInput) {
        command_append(r, createRows[4].flag);
        input.assign(text[4], strnlen(text[4], INPUT_BYTES));
    }
    process_toggles(r);
    if (getUdbConfirmation(FILES)) command_append(r, " -verbose ");
    issue_command(r, hasInput ? input.c_str() : nullptr);
    done();
}

// ---- the Choices List ----

// Choices... beside File names: a new Choices List of the files below the
// working directory.
void file_import(Widget, XtPointer createRecord, XtPointer) {
    auto *cr = static_cast<DialogRec *>(createRecord);
    set_cursor(150, cr->dialog, nullptr);
    Widget d;
    DialogRec *r = begin_composite(cr->dialog, FILES, 970, nullptr, 0, file_import_OK, cancelCB, 0, 173, &d);
    ListGroup g;
    init_list_input(&g);
    g.title = getUdbDirectory();
    g.selectionPolicy = XmEXTENDED_SELECT;
    g.visibleItemCount = 10;
    g.action = file_import_defActCB;
    create_list_widget(r->fieldArea, &g, r, 0);
    buildFileList(getUdbDirectory(), r->choiceList);
    XmListSetAddMode(r->choiceList, True);
    r->fieldCount = 0;
    r->toggleCount = 0;
    set_cursor(0, cr->dialog, nullptr);
    XtManageChild(d);
    XtPopup(XtParent(d), XtGrabNone);
}

// Closes a Choices List as its Cancel would.
static void closeChoices(DialogRec *r) {
    XtUnmanageChild(r->dialog);
    XtCallCallbacks(r->dialog, XmNcancelCallback, nullptr);
}

// OK of the Choices List: the selected names, each as a field word and
// followed by a blank, replace the File names text; with none selected the text stays.
void file_import_OK(Widget, XtPointer dialog, XtPointer) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    DialogRec *parent = dialogRecord(r->parent);
    int *positions = nullptr, count = 0;
    if (XmListGetSelectedPos(r->choiceList, &positions, &count) && count > 0) {
        std::vector<int> order(positions, positions + count);
        std::sort(order.begin(), order.end());
        XmStringTable items = nullptr;
        XtVaGetValues(r->choiceList, XmNitems, &items, nullptr);
        std::string names;
        names.reserve(4096);
        for (int p : order) {
            char *t = getNLstring(items[p - 1]);
            (names += field_word(t)) += ' ';
            XtFree(t);
        }
        if (parent) append_choices_file(parent->texts[0], names.c_str());
    }
    XtFree((char *)positions);
    closeChoices(r);
}

// Double click in the Choices List: that name alone replaces File names.
void file_import_defActCB(Widget, XtPointer importRecord, XtPointer callData) {
    auto *r = static_cast<DialogRec *>(importRecord);
    auto *cb = static_cast<XmListCallbackStruct *>(callData);
    DialogRec *parent = dialogRecord(r->parent);
    if (cb && cb->item && parent) {
        char *t = getNLstring(cb->item);
        append_choices_file(parent->texts[0], field_word(t).c_str());
        XtFree(t);
    }
    closeChoices(r);
}

// Replaces the whole text of a text field with value.
void append_choices_file(Widget text, const char *value) {
    if (!text) return;
    XmTextFieldSetString(text, const_cast<char *>(""));
    XmTextFieldInsert(text, 0, const_cast<char *>(value));
}

// ---- the listing ----

// Stores a copy of name at index, growing the table by TABLE_STEP pointers
// first when index + 2 passes its size (*tableSize, in pointers); the
// table, which may have moved.
char **append_item(char **table, int index, const char *name, int *tableSize) {
    if (index + 2 > *tableSize) {
        *tableSize += TABLE_STEP;
        table = (char **)XtRealloc((char *)table, (Cardinal)(*tableSize * sizeof(char *)));
    }
    table[index] = XtNewString(name);
    return table;
}

// The walk's state: the top directory, whose text and one "/" are cut
// from every name, and the directories on the current path.
struct Walk {
    std::string top;
    std::vector<std::pair<dev_t, ino_t>> path;
};

// Adds the names below directory to the table (see dirwalk).
static char **walkInto(const char *directory, int *count, char **table, int *tableSize, Walk &w) {
    DIR *dir = opendir(directory);
    if (!dir) return table;
    std::string full;
    while (struct dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        full = directory;
        full += '/';
        full += e->d_name;
        if (full.size() > PATH_MAX_CHARS) continue;
        struct stat st;
        if (stat(full.c_str(), &st) != 0) continue;  // a dangling link, a vanished entry
        if (S_ISDIR(st.st_mode)) {
            std::pair<dev_t, ino_t> id(st.st_dev, st.st_ino);
            bool onPath = false;
            for (auto &p : w.path) onPath |= p == id;
            if (onPath) continue;  // a link back up: the cycle ends here
            w.path.push_back(id);
            table = walkInto(full.c_str(), count, table, tableSize, w);
            w.path.pop_back();
            continue;
        }
        std::vector<char> name(full.begin(), full.end());
        name.push_back('\0');
        remove_prefix(name.data(), w.top.c_str());
        if (strlen(name.data()) > NAME_MAX_CHARS) continue;
        table = append_item(table, *count, name.data(), tableSize);
        (*count)++;
    }
    closedir(dir);
    return table;
}

// Adds the names of every file below directory, relative to it, to the
// table at *count onwards, advancing *count; the table, which may have
// moved (toolkit allocator; the names too).
char **dirwalk(const char *directory, int *count, char **table, int *tableSize) {
    Walk w;
    w.top = directory;
    struct stat st;
    if (stat(directory, &st) == 0) w.path.emplace_back(st.st_dev, st.st_ino);
    return walkInto(directory, count, table, tableSize, w);
}

// Orders two name pointers by the locale's collation.
int qcomp(const void *a, const void *b) {
    return strcoll(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

// Makes one list item per name into itemTable (toolkit allocator).
void tableToList(char **names, int count, ListItemTable *itemTable) {
    itemTable->count = count;
    itemTable->items = (XmString *)XtMalloc((Cardinal)((count > 0 ? count : 1) * sizeof(XmString)));
    for (int i = 0; i < count; i++) itemTable->items[i] = XmStringCreateLocalized(names[i]);
}

// Fills list with the sorted relative names of every file below
// directory; their number, 0 and the list unchanged when directory is no
// directory.
int buildFileList(const char *directory, Widget list) {
    struct stat st;
    if (!directory || stat(directory, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    int count = 0, size = TABLE_STEP;
    char **table = (char **)XtMalloc((Cardinal)(size * sizeof(char *)));
    table = dirwalk(directory, &count, table, &size);
    if (count > 1) qsort(table, (size_t)count, sizeof(char *), qcomp);
    ListItemTable items = {nullptr, 0};
    tableToList(table, count, &items);
    update_list(list, &items);
    free_table(&items);
    for (int i = 0; i < count; i++) XtFree(table[i]);
    XtFree((char *)table);
    return count;
}
