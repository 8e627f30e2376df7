// handlers.cpp - the handlers of the tool-bus messages that softtavo
// answers at once: ICONIFY, NORMALIZE, WINDOW and STATUS; and the first
// forms of the handlers whose dialogs and listings are built elsewhere in
// the integration (they read the request and leave it unanswered, as a
// dialog closed without a command does).
//
// A handler runs to its end inside one tool-bus event; its request record
// lives for its call.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// The first form of a handler whose dialog or listing is not built yet:
// the request is read and stays unanswered.
#define FIRST_FORM_HANDLER(name, requestKind) \
    void name() {                             \
        auto r = readRequest();               \
        r->kind = requestKind;                \
    }
FIRST_FORM_HANDLER(file_create_msgCB, 1)
FIRST_FORM_HANDLER(file_checkout_msgCB, 2)
FIRST_FORM_HANDLER(file_checkin_msgCB, 3)
FIRST_FORM_HANDLER(file_link_msgCB, 4)
FIRST_FORM_HANDLER(file_undo_msgCB, 5)
FIRST_FORM_HANDLER(file_recreate_msgCB, 6)
FIRST_FORM_HANDLER(file_delete_msgCB, 7)
FIRST_FORM_HANDLER(file_destroy_msgCB, 8)
FIRST_FORM_HANDLER(file_modify_name_msgCB, 9)
FIRST_FORM_HANDLER(file_modify_comp_msgCB, 10)
FIRST_FORM_HANDLER(file_show_history_msgCB, 11)
FIRST_FORM_HANDLER(file_show_differences_msgCB, 12)
FIRST_FORM_HANDLER(file_show_locks_msgCB, 13)
FIRST_FORM_HANDLER(version_list_dir_msgCB, 14)
FIRST_FORM_HANDLER(version_update_dir_msgCB, 15)
FIRST_FORM_HANDLER(release_extract_msgCB, 16)
FIRST_FORM_HANDLER(level_extract_msgCB, 17)
FIRST_FORM_HANDLER(set_mapping_msgCB, 23)
