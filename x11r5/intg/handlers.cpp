// handlers.cpp - the handlers of the tool-bus messages: ICONIFY, NORMALIZE,
// WINDOW and STATUS, answered at once; the file, release, level and mapping
// requests, checked and handed to a preset dialog of the window that owns
// the action; and the listings, run at once.
//
// A handler runs to its end inside one tool-bus event; its request record
// lives for its call.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "actions.h"
#include "builders.h"
#include "softtavo.h"

// A fresh request record for one handler call.
static std::unique_ptr<SoftMessage> readRequest() {
    auto r = std::make_unique<SoftMessage>();
    parse_message(r.get());
    return r;
}

// ICONIFY: every window to an icon, then NOTIFY with "-".
void iconify_msgCB() {
    iconifyCB(nullptr, nullptr, nullptr);
    auto r = readRequest();
    set_context_to_message();
    edl_send_message(edl_Notify, "CM", "ICONIFY", r->messageId, "-", nullptr);
    r->pending = 0;
}

// NORMALIZE: every window mapped and raised, then NOTIFY with "-".
void normalize_msgCB() {
    normalizeCB(nullptr, nullptr, nullptr);
    auto r = readRequest();
    set_context_to_message();
    edl_send_message(edl_Notify, "CM", "NORMALIZE", r->messageId, "-", nullptr);
    r->pending = 0;
}

// WINDOW: opens or raises the window named by data field 1 (the Tasks
// window "softtavo" when none is named); NOTIFY with the name, or FAILURE
// 2059-027 when no window has that name.  Directory and file must be "*".
void window_msgCB() {
    auto r = readRequest();
    r->kind = 19;
    if (strcmp(r->directory, "*") != 0) return issue_failure(r.get(), msgGet(1040, r->directory, r->messageName));
    if (strcmp(r->file, "*") != 0) return issue_failure(r.get(), msgGet(1041, r->file, r->messageName));
    set_context_to_message();
    char name[128];
    get_window_name(r.get(), 1, name);
    for (int w = 0; w < WIN_COUNT; w++) {
        if (strcmp(name, xlumen.windowName[w]) != 0) continue;
        if (xlumen.windowBuilder[w]) xlumen.windowBuilder[w](nullptr, nullptr, nullptr);
        edl_send_message(edl_Notify, "CM", "WINDOW", r->messageId, name, "-", nullptr);
        r->pending = 0;
        return;
    }
    edl_send_message(edl_Failure, "CM", "WINDOW", r->messageId, name, "-", msgGet(1020, r->data[0]), nullptr);
    r->pending = 0;
}

// STATUS: a READY of an instance that joined the bus after this one is
// answered, to it alone, with DUPLICATE_TOOL; a DUPLICATE_TOOL from an
// instance that was there first ends this one (USER-MESSAGE, 2059-035 on
// standard error, exit status 1).  Other words, and the same words from the
// other direction, change nothing: a newcomer cannot end the first instance.
void status_msgCB() {
    auto r = readRequest();
    long sender = edl_message_sender(), own = edl_own_peer();
    if (strcmp(r->data[1], "READY") == 0) {
        if (sender > own)
            edl_send_message_to(sender, edl_Notify, "CM", "STATUS", r->messageId[0] ? r->messageId : nullptr, "*",
                                "DUPLICATE_TOOL", nullptr);
        return;
    }
    if (strcmp(r->data[1], "DUPLICATE_TOOL") == 0 && sender != 0 && sender < own) {
        const char *text = msgGet(1028);
        edl_send_message(edl_Notify, "CM", "USER-MESSAGE", r->messageId[0] ? r->messageId : nullptr, text, nullptr);
        fprintf(stderr, "%s", text);
        exit(1);
    }
}


// ---- the requests of dialogs and listings ----

constexpr int FILES_WINDOW = 8, LEVELS_WINDOW = 11, RELEASES_WINDOW = 14;

// Opens or raises a list window; its top-level widget.
static Widget openWindow(void (*builder)(Widget, XtPointer, XtPointer), int window) {
    builder(nullptr, nullptr, nullptr);
    return xlumen.window[window];
}

// The Files window, then the request handed to its dialog.
static void toFilesDialog(SoftMessage *r, DialogBuilder builder, PresetFunction preset) {
    handle_message(r, builder, preset, openWindow(file, FILES_WINDOW));
}

// Whether data field n is "*".
static bool star(const SoftMessage *r, int n) { return strcmp(r->data[n - 1], "*") == 0; }

// Refuses an unknown keyword: 2059-028.
static void badKeyword(SoftMessage *r, const char *keyword) {
    issue_failure(r, msgGet(1021, keyword, r->messageName));
}

// The checks of a request for one file: directory and file.
static int oneFile(SoftMessage *r) { return check_context_dir(r) && check_context_file(r); }

// VERSION-INITIALIZE: the Create Files dialog.
void file_create_msgCB() {
    auto r = readRequest();
    r->kind = 1;
    if (!oneFile(r.get()) || !check_comments(r.get(), 2)) return;
    toFilesDialog(r.get(), encap_file_create, fill_file_create);
}

// VERSION-CHECK-OUT: Check Out (CO-LOCK), Extract (CO) or Lock (LOCK).
void file_checkout_msgCB() {
    auto r = readRequest();
    r->kind = 2;
    char keyword[KEYWORD_ROOM];
    get_keyword(r.get(), 3, keyword);
    bool noRevision = r->data[0][0] == '\0' || strcmp(r->data[0], "-") == 0;
    if (strcmp(keyword, "CO-LOCK") == 0) {
        if (!oneFile(r.get())) return;
        if (!noRevision) return issue_failure(r.get(), msgGet(1022, r->data[2]));
        return toFilesDialog(r.get(), file_out, fill_file_checkout);
    }
    if (strcmp(keyword, "CO") == 0) {
        r->kind = 21;
        if (!oneFile(r.get()) || !check_context_rev(r.get(), 1)) return;
        return toFilesDialog(r.get(), file_extract, fill_file_extract);
    }
    if (strcmp(keyword, "LOCK") == 0) {
        r->kind = 22;
        if (!oneFile(r.get())) return;
        if (strcmp(r->data[0], "-") != 0) return issue_failure(r.get(), msgGet(1022, r->data[2]));
        return toFilesDialog(r.get(), file_lock, fill_file_lock);
    }
    badKeyword(r.get(), keyword);
}

// VERSION-CHECK-IN: Check In (CO) or Unlock (CANCEL); the comments are
// tested before anything else.
void file_checkin_msgCB() {
    auto r = readRequest();
    r->kind = 3;
    char keyword[KEYWORD_ROOM];
    get_keyword(r.get(), 3, keyword);
    if (!check_comments(r.get(), 4)) return;
    if (r->data[0][0] && strcmp(r->data[0], "-") != 0)
        return issue_failure(r.get(), msgGet(1036, r->data[0], r->messageName));
    if (strcmp(keyword, "CO") == 0) {
        if (!oneFile(r.get())) return;
        return toFilesDialog(r.get(), file_in, fill_file_checkin);
    }
    r->kind = 20;
    if (strcmp(keyword, "CANCEL") != 0) return badKeyword(r.get(), keyword);
    if (!oneFile(r.get())) return;
    toFilesDialog(r.get(), file_unlock, fill_file_unlock);
}

// VERSION-LINK: the Link dialog; the release to link to is never "*".
void file_link_msgCB() {
    auto r = readRequest();
    r->kind = 4;
    if (!oneFile(r.get()) || !check_context_rev(r.get(), 2)) return;
    if (star(r.get(), 1)) return issue_failure(r.get(), msgGet(1043, r->data[0], r->messageName));
    toFilesDialog(r.get(), file_link, fill_file_link);
}

// The handlers of one file and one dialog without further checks.
#define PLAIN_FILE_HANDLER(name, requestKind, builder, preset) \
    void name() {                                              \
        auto r = readRequest();                                \
        r->kind = requestKind;                                 \
        if (!oneFile(r.get())) return;                         \
        toFilesDialog(r.get(), builder, preset);               \
    }
PLAIN_FILE_HANDLER(file_undo_msgCB, 5, file_undo, fill_file_undo)
PLAIN_FILE_HANDLER(file_recreate_msgCB, 6, file_recreate, fill_file_recreate)
PLAIN_FILE_HANDLER(file_delete_msgCB, 7, file_delete, fill_file_delete)
PLAIN_FILE_HANDLER(file_destroy_msgCB, 8, file_destroy, fill_file_destroy)

// VERSION-MODIFY-NAME: the new path name is never "*".
void file_modify_name_msgCB() {
    auto r = readRequest();
    r->kind = 9;
    if (!oneFile(r.get())) return;
    if (star(r.get(), 1)) return issue_failure(r.get(), msgGet(1037, r->data[0], r->messageName));
    toFilesDialog(r.get(), file_rename, fill_file_modify_name);
}

// VERSION-MODIFY-COMP: the new component is never "*".
void file_modify_comp_msgCB() {
    auto r = readRequest();
    r->kind = 10;
    if (!oneFile(r.get())) return;
    if (star(r.get(), 1)) return issue_failure(r.get(), msgGet(1038, r->data[0], r->messageName));
    toFilesDialog(r.get(), file_reassign_comp, fill_file_modify_comp);
}

// VERSION-SHOW-HISTORY: the history at once, into the result file of
// data field 1 or the Information window.
void file_show_history_msgCB() {
    auto r = readRequest();
    r->kind = 11;
    if (!oneFile(r.get()) || !get_resultFileName(r.get(), 1)) return;
    version_show_history(r.get(), openWindow(file, FILES_WINDOW));
}

// VERSION-COMPARE-REVS: the Show File Differences dialog.
void file_show_differences_msgCB() {
    auto r = readRequest();
    r->kind = 12;
    if (!oneFile(r.get()) || !get_resultFileName(r.get(), 3) || !check_context_rev(r.get(), 1) ||
        !check_context_rev(r.get(), 2))
        return;
    toFilesDialog(r.get(), file_show_differences, fill_file_show_differences);
}

// VERSION-FILES-LOCKED: the locks of the release at once.
void file_show_locks_msgCB() {
    auto r = readRequest();
    r->kind = 13;
    if (!check_context_dir(r.get()) || !check_file_subdir(r.get()) || !get_resultFileName(r.get(), 2)) return;
    version_show_locks(r.get(), openWindow(file, FILES_WINDOW));
}

// Whether the keyword is CURRENT or RECURSIVE.
static bool directoryKeyword(const char *keyword) {
    return strcmp(keyword, "CURRENT") == 0 || strcmp(keyword, "RECURSIVE") == 0;
}

// VERSION-LIST-DIR: the directory's files at once.
void version_list_dir_msgCB() {
    auto r = readRequest();
    r->kind = 14;
    if (!check_context_dir(r.get()) || !check_file_subdir(r.get()) || !get_resultFileName(r.get(), 1)) return;
    char keyword[KEYWORD_ROOM];
    get_keyword(r.get(), 2, keyword);
    if (!directoryKeyword(keyword)) return badKeyword(r.get(), keyword);
    version_list_dir(r.get(), openWindow(file, FILES_WINDOW));
}

// VERSION-UPDATE-DIR: the directory brought up to date at once.
void version_update_dir_msgCB() {
    auto r = readRequest();
    r->kind = 15;
    if (!check_context_dir(r.get()) || !check_file_subdir(r.get())) return;
    char keyword[KEYWORD_ROOM];
    get_keyword(r.get(), 1, keyword);
    if (!directoryKeyword(keyword)) return badKeyword(r.get(), keyword);
    version_update_dir(r.get(), openWindow(file, FILES_WINDOW));
}

// RELEASE-EXTRACT: the Extract Releases dialog.
void release_extract_msgCB() {
    auto r = readRequest();
    r->kind = 16;
    if (!check_context_dir(r.get()) || !check_file_subdir(r.get())) return;
    char keyword[KEYWORD_ROOM];
    get_keyword(r.get(), 1, keyword);
    if (strcmp(keyword, "CURRENT") != 0 && strcmp(keyword, "COMMITTED") != 0 && strcmp(keyword, "DATE") != 0)
        return badKeyword(r.get(), keyword);
    handle_message(r.get(), release_extract, fill_release_extract, openWindow(release, RELEASES_WINDOW));
}

// LEVEL-EXTRACT: the Extract Levels dialog; the level is never "*".
void level_extract_msgCB() {
    auto r = readRequest();
    r->kind = 17;
    if (star(r.get(), 1)) return issue_failure(r.get(), msgGet(1046, r->data[0], r->messageName));
    if (!check_context_dir(r.get()) || !check_file_subdir(r.get())) return;
    char keyword[KEYWORD_ROOM];
    get_keyword(r.get(), 2, keyword);
    if (strcmp(keyword, "DELTA") != 0 && strcmp(keyword, "FULL") != 0) return badKeyword(r.get(), keyword);
    handle_message(r.get(), level_extract, fill_level_extract, openWindow(level, LEVELS_WINDOW));
}

// SET-MAPPING: the Set Context Mapping dialog; release and component are
// never "*".
void set_mapping_msgCB() {
    auto r = readRequest();
    r->kind = 23;
    if (!check_context_dir(r.get()) || !check_file_subdir(r.get())) return;
    if (star(r.get(), 1)) return issue_failure(r.get(), msgGet(1043, r->data[0], r->messageName));
    if (star(r.get(), 2)) return issue_failure(r.get(), msgGet(1038, r->data[1], r->messageName));
    toFilesDialog(r.get(), encap_file_set_mapping, fill_encap_file_set_mapping);
}
