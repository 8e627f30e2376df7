// register.cpp - the request patterns that softtavo registers with the tool
// bus, each bound to its handler, and the common path by which a request
// becomes an open dialog of the client, preset from the request and holding
// it pending until its command has run.
//
// Registration reports nothing: a pattern the bus does not take simply
// never delivers a message.
#include <Xm/Xm.h>

#include <string>

#include "softtavo.h"

// The 24 patterns in the order of registration.
const RequestPatternRow requestPatterns[PATTERN_COUNT] = {
    {1, "CM", "VERSION-INITIALIZE", false, file_create_msgCB},
    {1, "CM", "VERSION-CHECK-OUT", false, file_checkout_msgCB},
    {1, "CM", "VERSION-CHECK-IN", false, file_checkin_msgCB},
    {1, "CM", "VERSION-LINK", false, file_link_msgCB},
    {1, "CM", "VERSION-UNDO", false, file_undo_msgCB},
    {1, "CM", "VERSION-RECREATE", false, file_recreate_msgCB},
    {1, "CM", "VERSION-DELETE", false, file_delete_msgCB},
    {1, "CM", "VERSION-DESTROY", false, file_destroy_msgCB},
    {1, "CM", "VERSION-MODIFY-NAME", false, file_modify_name_msgCB},
    {1, "CM", "VERSION-MODIFY-COMP", false, file_modify_comp_msgCB},
    {1, "CM", "VERSION-SHOW-HISTORY", false, file_show_history_msgCB},
    {1, "CM", "VERSION-COMPARE-REVS", false, file_show_differences_msgCB},
    {1, "CM", "VERSION-FILES-LOCKED", false, file_show_locks_msgCB},
    {1, "CM", "VERSION-LIST-DIR", false, version_list_dir_msgCB},
    {1, "CM", "VERSION-UPDATE-DIR", false, version_update_dir_msgCB},
    {1, "CM", "ICONIFY", false, iconify_msgCB},
    {1, "-", "ICONIFY", true, iconify_msgCB},
    {1, "CM", "NORMALIZE", false, normalize_msgCB},
    {1, "-", "NORMALIZE", true, normalize_msgCB},
    {1, "CM", "WINDOW", false, window_msgCB},
    {2, "CM", "STATUS", false, status_msgCB},
    {1, "CM", "RELEASE-EXTRACT", false, release_extract_msgCB},
    {1, "CM", "LEVEL-EXTRACT", false, level_extract_msgCB},
    {1, "CM", "SET-MAPPING", false, set_mapping_msgCB},
};

// Registers the request patterns under the tool class "CM" and the host of
// the tool context.
void register_events() {
    edl_tool_class("CM");
    char *host = edl_get_context_host();
    for (const RequestPatternRow &row : requestPatterns) {
        int type = row.type == 1 ? edl_Request : edl_Notify;
        const char *h = row.anyPlace ? "-" : host;
        const char *place = row.anyPlace ? "-" : nullptr;
        EdlPattern *p = edl_make_message_pattern(type, row.toolClass, row.name, h, place, place, nullptr, nullptr,
                                                 nullptr, nullptr);
        edl_add_event(edl_make_event(3, p, row.handler), nullptr);
    }
    edl_free_string(host);
}

// The library's entry point after a change of context: the context back on
// this host and the patterns registered again.  Returns value.
void *edl_reset_context(void *value) {
    set_context_to_host();
    register_events();
    return value;
}

// Sets the 39 preset entries to no value.
void clear_defaults(char **presets) {
    for (int i = 0; i < PRESET_COUNT; i++) presets[i] = nullptr;
}

// Maps the request, presets and opens its dialog under parent and leaves
// the request pending there; a path that cannot be formed, or a SET-MAPPING
// without a free slot, is answered with FAILURE and opens nothing.
void handle_message(SoftMessage *r, DialogBuilder builder, PresetFunction preset, Widget parent) {
    char *presets[PRESET_COUNT];
    clear_defaults(presets);
    if (!concat_dir_file(r->fullPath, r->directory, r->file)) {
        issue_failure(r, msgGet(1034, r->directory, r->file));
        return;
    }
    if (r->kind == 23) {
        if (set_mapping_get_pathName(r)) return;
    } else {
        get_pathName(r);
    }
    preset(r, presets);
    // A preset is its field's text: every name (a path below the mapping,
    // a directory, a release) goes in as one field word, so that a blank
    // or a quote in it leaves it one argument; the comments are the text
    // of the remarks, taken as they are.
    std::string words[PRESET_COUNT];
    for (int i = 0; i < PRESET_COUNT; i++) {
        if (!presets[i] || presets[i] == r->comments) continue;
        words[i] = field_word(presets[i]);
        presets[i] = words[i].data();
    }
    Widget dialog = builder(parent, presets);
    if (!dialog) return;
    set_soft_message(r, dialog);
}
