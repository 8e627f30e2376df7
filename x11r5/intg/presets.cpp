// presets.cpp - what a request shows in the dialog opened for it: one
// preset function per dialog, turning the request record into the preset
// entries of the dialog's fields; and the two dialogs of the integration
// alone, Create Files for VERSION-INITIALIZE and Set Context Mapping for
// SET-MAPPING, whose OK stores the mapping and answers the request.
//
// Preset entries point into the request record, which outlives the
// builder's call; entry i presets field i of the dialog.
#include <Xm/RowColumn.h>

#include <cstring>
#include <string>
#include <vector>

#include "actionkit.h"
#include "actions.h"
#include "softtavo.h"

constexpr int FILES_WINDOW = 8;

// Whether a data field holds a value: neither "-" nor empty.
static bool given(const char *field) { return field[0] && strcmp(field, "-") != 0; }

// Entries 0 and 1: the path below the mapping and the release.
static void pathAndRelease(SoftMessage *r, char **p) {
    p[0] = r->relativePath;
    p[1] = r->release;
}

// Create Files: names, release, component, and the comments from data
// field 2 on in the remarks.
void fill_file_create(SoftMessage *r, char **p) {
    pathAndRelease(r, p);
    p[2] = r->component;
    if (strcmp(r->data[1], "-") != 0) {
        get_comments(2, r->comments, SM_COMMENTS);
        p[4] = r->comments;
    }
}

// Check In: names, release, the mapped directory as source, and the
// comments from data field 4 on in the remarks.
void fill_file_checkin(SoftMessage *r, char **p) {
    pathAndRelease(r, p);
    p[2] = r->contextDirectory;
    if (strcmp(r->data[3], "-") != 0) {
        get_comments(4, r->comments, SM_COMMENTS);
        p[5] = r->comments;
    }
}

// Check Out: names, release, the mapped directory as destination.
void fill_file_checkout(SoftMessage *r, char **p) {
    pathAndRelease(r, p);
    p[2] = r->contextDirectory;
}

// Unlock: names, release, the mapped directory as source.
void fill_file_unlock(SoftMessage *r, char **p) { fill_file_checkout(r, p); }

// Extract Files: as Check Out, with the version of data field 1.
void fill_file_extract(SoftMessage *r, char **p) {
    fill_file_checkout(r, p);
    if (strcmp(r->data[0], "-") != 0) p[3] = r->data[0];
}

// Lock, Undo, Recreate, Delete, Destroy: names and release.
void fill_file_lock(SoftMessage *r, char **p) { pathAndRelease(r, p); }
void fill_file_undo(SoftMessage *r, char **p) { pathAndRelease(r, p); }
void fill_file_recreate(SoftMessage *r, char **p) { pathAndRelease(r, p); }
void fill_file_delete(SoftMessage *r, char **p) { pathAndRelease(r, p); }
void fill_file_destroy(SoftMessage *r, char **p) { pathAndRelease(r, p); }

// Link: the release to link to (data field 1) and the version (field 2).
void fill_file_link(SoftMessage *r, char **p) {
    pathAndRelease(r, p);
    if (strcmp(r->data[0], "-") != 0) p[2] = r->data[0];
    if (strcmp(r->data[1], "-") != 0) p[3] = r->data[1];
}

// Modify File Path Name: the new path name of data field 1.
void fill_file_modify_name(SoftMessage *r, char **p) {
    pathAndRelease(r, p);
    if (strcmp(r->data[0], "-") != 0) p[2] = r->data[0];
}

// Modify File Component: the new component of data field 1.
void fill_file_modify_comp(SoftMessage *r, char **p) { fill_file_modify_name(r, p); }

// Show File Differences: the first version, then the second version or
// the workstation file, and the output file of data field 3.
void fill_file_show_differences(SoftMessage *r, char **p) {
    pathAndRelease(r, p);
    if (given(r->data[0])) p[2] = r->data[0];
    if (given(r->data[1]))
        p[5] = r->data[1];
    else
        p[6] = r->fullPath;
    if (r->data[2][0] && r->resultPath[0]) p[8] = r->resultPath;
}

// Extract Releases: release, host, root directory, and the radio switch
// of the keyword.
void fill_release_extract(SoftMessage *r, char **p) {
    p[0] = r->release;
    p[2] = r->host;
    p[3] = r->contextDirectory;
    char keyword[KEYWORD_ROOM];
    get_keyword(r, 1, keyword);
    if (strcmp(keyword, "COMMITTED") == 0)
        p[9] = r->release;
    else if (strcmp(keyword, "CURRENT") != 0)
        p[10] = r->release;
}

// Extract Levels: levels, release, host, root directory, and Full unless
// the keyword is DELTA.
void fill_level_extract(SoftMessage *r, char **p) {
    static char empty[1] = "";
    p[0] = strcmp(r->data[0], "-") == 0 ? empty : r->data[0];
    p[1] = r->release;
    p[2] = r->host;
    p[3] = r->contextDirectory;
    char keyword[KEYWORD_ROOM];
    get_keyword(r, 2, keyword);
    if (strcmp(keyword, "DELTA") != 0) p[8] = r->release;
}

// Set Context Mapping: the requested release and component, else the
// mapped ones, and the directory.
void fill_encap_file_set_mapping(SoftMessage *r, char **p) {
    p[0] = given(r->data[0]) ? r->data[0] : r->release;
    p[1] = given(r->data[1]) ? r->data[1] : r->component;
    p[2] = r->contextDirectory;
}

// ---- Create Files of a request ----

static const FieldRow createRows[] = {
    {840, " -create ", 4096, 32, 0, 0, 1, 0, nullptr, 1},
    {745, " -release ", 16, 16, 1, 0, 1, 714, release_import, 2},
    {729, " -component ", 32, 32, 1, 0, 1, 714, component_import, 3},
    {793, " -defect ", 4096, 32, 0, 0, 0, 714, defect_feature_import, 4},
    {842, " -remarks - ", 16000, 32, 0, 1, 0, 719, create_remarks, 5},
};

// The Create Files dialog of one request: five fields, Text or Binary.
Widget encap_file_create(Widget parent, char **presets) {
    auto *r = (DialogRec *)XtCalloc(1, sizeof(DialogRec));
    Widget d = init_dialog(parent, FILES_WINDOW, uiText(624), r, 0, file_create_OK, cancelCB, 0, 172);
    r->fieldArea = XtVaCreateManagedWidget("mainRowCol", xmRowColumnWidgetClass, d, XmNspacing, 5, nullptr);
    add_row_group(r->fieldArea, r, 0, createRows, 5, presets, nullptr, false);
    add_file_type_toggle(r);
    XtManageChild(d);
    XtPopup(XtParent(d), XtGrabNone);
    process_focus(r->texts, r->fieldCount);
    return d;
}

// ---- Set Context Mapping ----

// The first name of a field's text (field_words), empty for none.
static std::string firstWordOf(const char *text) {
    std::vector<std::string> words;
    field_words(text, words);
    return words.empty() ? "" : words[0];
}

static const FieldRow mappingRows[] = {
    {745, nullptr, 16, 16, 1, 0, 0, 0, nullptr, 1},
    {729, nullptr, 32, 32, 1, 0, 0, 0, nullptr, 2},
};

// The Set Context Mapping dialog of one request.
Widget encap_file_set_mapping(Widget parent, char **presets) {
    auto *r = (DialogRec *)XtCalloc(1, sizeof(DialogRec));
    Widget d = init_dialog(parent, FILES_WINDOW, uiText(538), r, 0, encap_file_set_mapping_OK, cancelCB, 0, 192);
    r->fieldArea = XtVaCreateManagedWidget("mainRowCol", xmRowColumnWidgetClass, d, XmNspacing, 5, nullptr);
    std::string title = std::string(uiText(735)) + " " + firstWordOf(presets ? presets[2] : nullptr);
    add_row_group(r->fieldArea, r, 0, mappingRows, 2, presets, title.c_str(), false);
    XtManageChild(d);
    XtPopup(XtParent(d), XtGrabNone);
    process_focus(r->texts, r->fieldCount);
    return d;
}

// OK of Set Context Mapping: stores the mapping of the request's slot
// (cleared when both fields are blank; release and component cut to their
// first word, the directory whole), answers NOTIFY with release and
// component ("-" for blank) and closes; a field of several words is
// refused in an error box and the dialog stays open.
void encap_file_set_mapping_OK(Widget, XtPointer dialog, XtPointer) {
    Widget d = static_cast<Widget>(dialog);
    DialogRec *rec = dialogRecord(d);
    set_cursor(150, rec->dialog, rec->parent, nullptr);
    char *release = field_text(rec, 0), *component = field_text(rec, 1);
    auto done = [&] {
        XtFree(release), XtFree(component);
        set_cursor(0, rec->dialog, rec->parent, nullptr);
    };
    if ((!is_blank(release) && !issingle(release, rec->dialog)) ||
        (!is_blank(component) && !issingle(component, rec->dialog)))
        return done();
    if (!name_fits(rec->texts[0], firstWordOf(release).c_str(), rec->dialog) ||
        !name_fits(rec->texts[1], firstWordOf(component).c_str(), rec->dialog))
        return done();
    SoftMessage *r = dialogSoftMessage(d);
    if (r && r->pending) {
        // The directory is stored whole: a directory name may hold blanks.
        std::string directory = is_blank(release) && is_blank(component) ? "" : r->contextDirectory;
        std::string rel = firstWordOf(release), comp = firstWordOf(component);
        int slot = set_mapping_slot_now(r);
        if (slot < 0 && !directory.empty()) {
            // Every slot was taken while the dialog was open.
            issue_failure(r, msgGet(1053, MAPPING_SLOTS));
            r->pending = 0;
            done();
            cancelCB(rec->dialog, d, nullptr);
            return;
        }
        if (slot >= 0 && (!directory.empty() || strcmp(getUdbMappingPrefix(slot), r->contextDirectory) == 0))
            putUdbMapping(directory.c_str(), rel.c_str(), comp.c_str(), slot);
        if (rel.empty()) rel = "-";
        if (comp.empty()) comp = "-";
        char host[SM_PATH], dir[SM_PATH], file[SM_PATH];
        save_cur_context(host, dir, file);
        edl_set_context_host(r->host);
        edl_set_context_directory(r->directory);
        edl_set_context_file(r->file);
        edl_send_message(edl_Notify, "CM", "SET-MAPPING", r->messageId, rel.c_str(), comp.c_str(), "-", nullptr);
        restore_cur_context(host, dir, file);
        r->pending = 0;
    }
    done();
    cancelCB(rec->dialog, d, nullptr);
}
