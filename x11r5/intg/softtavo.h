// softtavo.h - the integrated graphical client softtavo: the graphical
// client of x11r5/stal that also serves the requests of other tools over
// the tool bus.  Its request record, the request-kind table, and the
// operations of start-up, registration, request reading and mapping,
// context, notices and replies.
//
// Results follow the client's rule: 1 for go on or found, 0 for refused or
// not found (a refusal has already sent its FAILURE), unless said otherwise.
#pragma once

#include <X11/Intrinsic.h>

#include "edl.h"
#include "stal.h"

// Rooms of the texts of a request record (bytes, terminator included).
constexpr int SM_TEXT = 4096;
constexpr int SM_PATH = 1025;
constexpr int SM_CONTEXT = 588;
constexpr int SM_NAME = 48;
constexpr int SM_COMMENTS = 48000;
constexpr int MAPPING_SLOTS = 100;
constexpr int MAPPING_MARK = 101;  // mapping slot of a request whose files the dialog created
constexpr int PRESET_COUNT = 39;
constexpr int KEYWORD_ROOM = 1025;

// The record of one tool-bus request.  Empty texts for what the bus did not
// supply; a text longer than its room is cut to the room less one byte.
struct SoftMessage {
    char messageClass[SM_TEXT];
    char messageName[SM_TEXT];
    char data[7][SM_TEXT];          // data fields 1 to 7
    char messageId[SM_TEXT];
    char host[SM_TEXT];
    char directory[SM_PATH];
    char file[SM_PATH];
    char contextDirectory[SM_CONTEXT];  // mapping: the mapped prefix or the working directory
    char relativePath[SM_CONTEXT];      // mapping: the path below it
    char resultName[SM_PATH];           // get_resultFileName: the field or "-"
    char resultPath[SM_PATH];           // get_resultFileName: joined with the directory
    char fullPath[SM_PATH];             // concat_dir_file of directory and file
    char release[SM_NAME];              // mapping
    char component[SM_NAME];            // mapping
    char comments[SM_COMMENTS];         // presets
    int kind;                           // the request kind, set by the handler
    int pending;                        // set by parse_message, cleared by the reply
    int mappingSlot;                    // find_mapping: 0 to 99, or MAPPING_MARK
};

// One row of the request-kind table: the data fields that a FAILURE echoes,
// the default keyword (none) and the data field that holds the keyword (0:
// the kind has none).
struct RequestKindRow {
    int echoed;
    const char *defaultKeyword;
    int keywordField;
};
constexpr int KIND_COUNT = 24;  // kinds 0 to 23
extern RequestKindRow softtavo[KIND_COUNT];

// A dialog builder and a preset function of a request's dialog.
typedef Widget (*DialogBuilder)(Widget parent, char **presets);
typedef void (*PresetFunction)(SoftMessage *request, char **presets);

// ---- start-up and the event loop (encap.cpp) ----
int softtavoMain(int *argc, char **argv);  // the whole program; its exit status
void set_encap_fun();
void init_encap(int *argc, char **argv);
void check_encap_scope(int *argc, char **argv);
void encap_main_loop(int *argc, char **argv);
void check_encap_args(int *argc, char **argv, Widget parent);
void set_context_to_host();
void check_host_context();
unsigned long tavo_add_input(int fd, SbInputProc proc, void *clientData);
unsigned long tavo_add_except(int fd, SbInputProc proc, void *clientData);
unsigned long tavo_remove_handler(unsigned long id);
char *MainLoop(char *flag);
void *BreakMainLoop(void *value);
void encap_notices_on();  // the runner's busy and ready notices

// ---- registration and dispatch (register.cpp) ----
// One registered pattern: type, class, name, whether host, directory and
// file are "-" (else the context host and none), and the handler.
struct RequestPatternRow {
    int type;  // 1 request, 2 notify
    const char *toolClass;
    const char *name;
    bool anyPlace;
    EdlHandler handler;
};
constexpr int PATTERN_COUNT = 24;
extern const RequestPatternRow requestPatterns[PATTERN_COUNT];
void register_events();
void *edl_reset_context(void *value);
void handle_message(SoftMessage *request, DialogBuilder builder, PresetFunction preset, Widget parent);
void clear_defaults(char **presets);
// The request pending in a dialog opened for it, or none.
SoftMessage *dialogSoftMessage(Widget dialog);

// ---- request record, mappings, fields (softmsg.cpp) ----
void encap_initialize();  // also the tool-bus library's note for a reply cut to fit
void parse_message(SoftMessage *request);
int concat_dir_file(char *path, const char *directory, const char *file);
void get_pathName(SoftMessage *request);
int set_mapping_get_pathName(SoftMessage *request);
int find_mapping(const char *directory, SoftMessage *request);
int set_mapping_slot_now(const SoftMessage *request);
void split_dir_file(const char *path, char *directory, char *last);
void get_keyword(const SoftMessage *request, int n, char *keyword);
void get_window_name(const SoftMessage *request, int n, char *name);
void get_options(const SoftMessage *request, int n, char *options);
int get_resultFileName(SoftMessage *request, int n);
int result_file_ready(const char *path, bool make = true);
int result_file_write(const char *path, const char *text);
int is_writable(SoftMessage *request);
int write_result(SoftMessage *request, const char *text);
void get_comments(int n, char *text, int room);
int check_context_dir(SoftMessage *request);
int check_context_file(SoftMessage *request);
int check_file_subdir(SoftMessage *request);
int check_release(SoftMessage *request);
int check_context_rev(SoftMessage *request, int n);
int check_comments(SoftMessage *request, int n);

// ---- context, notices, failure replies (context.cpp) ----
void set_context_to_message();
void save_cur_context(char *host, char *directory, char *file);
void restore_cur_context(const char *host, const char *directory, const char *file);
void reset_soft_message(SoftMessage *request);
void set_soft_message(const SoftMessage *request, Widget dialog);
void issue_failure(SoftMessage *request, const char *errorText);
void send_busy_status();
void send_ready_status();
void send_file_modify_msg(const char *directory, const char *file);
void normalizeCB(Widget w, XtPointer clientData, XtPointer callData);

// ---- the handlers (handlers.cpp) ----
void iconify_msgCB();
void normalize_msgCB();
void window_msgCB();
void status_msgCB();
void file_create_msgCB();
void file_checkout_msgCB();
void file_checkin_msgCB();
void file_link_msgCB();
void file_undo_msgCB();
void file_recreate_msgCB();
void file_delete_msgCB();
void file_destroy_msgCB();
void file_modify_name_msgCB();
void file_modify_comp_msgCB();
void file_show_history_msgCB();
void file_show_differences_msgCB();
void file_show_locks_msgCB();
void version_list_dir_msgCB();
void version_update_dir_msgCB();
void release_extract_msgCB();
void level_extract_msgCB();
void set_mapping_msgCB();

// ---- the listings and the report helpers (listings.cpp) ----
void version_list_dir(SoftMessage *request, Widget w);
void version_update_dir(SoftMessage *request, Widget w);
void version_show_history(SoftMessage *request, Widget w);
void version_show_locks(SoftMessage *request, Widget w);
void get_revision(const char *path, const char *release, char *revision);  // revision: SM_NAME bytes
int get_raw_data(const char *text, char *value, int n);                     // value: 4096 bytes
const char *get_next_line(const char *text);

// ---- presets and the dialogs of the integration (presets.cpp) ----
void fill_file_create(SoftMessage *r, char **presets);
void fill_file_checkin(SoftMessage *r, char **presets);
void fill_file_checkout(SoftMessage *r, char **presets);
void fill_file_unlock(SoftMessage *r, char **presets);
void fill_file_extract(SoftMessage *r, char **presets);
void fill_file_lock(SoftMessage *r, char **presets);
void fill_file_undo(SoftMessage *r, char **presets);
void fill_file_recreate(SoftMessage *r, char **presets);
void fill_file_delete(SoftMessage *r, char **presets);
void fill_file_destroy(SoftMessage *r, char **presets);
void fill_file_link(SoftMessage *r, char **presets);
void fill_file_modify_name(SoftMessage *r, char **presets);
void fill_file_modify_comp(SoftMessage *r, char **presets);
void fill_file_show_differences(SoftMessage *r, char **presets);
void fill_release_extract(SoftMessage *r, char **presets);
void fill_level_extract(SoftMessage *r, char **presets);
void fill_encap_file_set_mapping(SoftMessage *r, char **presets);
Widget encap_file_create(Widget parent, char **presets);
Widget encap_file_set_mapping(Widget parent, char **presets);
void encap_file_set_mapping_OK(Widget w, XtPointer dialog, XtPointer callData);

// ---- replies after a dialog command (replies.cpp) ----
struct DialogRec;
// Answers or announces the dialog's command; *showErrors tells whether the
// client still shows the error text.
void issue_message(DialogRec *dialog, const char *errorText, const char *inputText, unsigned char *showErrors);
int context_changed(const SoftMessage *request, const char *directory, const char *file);

// ---- differences of file versions (encapdiff.cpp) ----
void encap_file_show_diff_OK(Widget w, XtPointer dialog, XtPointer callData);
int validEncapAction(const char *path1, const char *path2, const char *workFile, const char *directory,
                     const char *file, int server, int device);
