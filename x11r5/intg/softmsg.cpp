// softmsg.cpp - the request record: reading a delivered message into it,
// the request-kind table, translating its path through the user's directory
// mappings, the readers of single data fields and the checks that refuse a
// malformed request.
//
// Every check and reader that refuses a request sends its FAILURE itself
// (issue_failure) and returns 0; the caller only stops.  Texts are cut to
// their rooms, never written past them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "etc.h"
#include "softtavo.h"

RequestKindRow softtavo[KIND_COUNT];

// The request-kind table: echoed fields, default keyword, keyword field.
static constexpr RequestKindRow kindTable[KIND_COUNT] = {
    {2, nullptr, 0},   {1, nullptr, 0},  {3, "CO-LOCK", 3}, {3, "CO", 3},       {3, nullptr, 0},
    {1, nullptr, 0},   {1, nullptr, 0},  {1, nullptr, 0},   {1, nullptr, 0},    {2, nullptr, 0},
    {2, nullptr, 0},   {2, nullptr, 0},  {4, nullptr, 0},   {2, nullptr, 0},    {3, "CURRENT", 2},
    {2, "CURRENT", 1}, {2, "CURRENT", 1}, {3, "DELTA", 2},  {0, nullptr, 0},    {2, nullptr, 0},
    {3, "CO", 3},      {3, "CO-LOCK", 3}, {3, "CO-LOCK", 3}, {3, nullptr, 0},
};

// Fills the request-kind table and sets the library's cut note.
void encap_initialize() {
    for (int k = 0; k < KIND_COUNT; k++) softtavo[k] = kindTable[k];
    // A reply longer than the bus carries goes out cut, its cut text ended
    // by message 1105, so that the requester still gets its answer.
    edl_set_cut_note(msgGet(1105));
}

// Copies text into a field of room bytes, cut to room - 1; empty for none.
static void put(char *field, size_t room, const char *text) {
    size_t n = text ? strnlen(text, room - 1) : 0;
    if (n) memcpy(field, text, n);
    field[n] = '\0';
}

// Stores a library string in a field and frees it.
static void take(char *field, size_t room, char *text) {
    put(field, room, text);
    edl_free_string(text);
}

// Reads the message being delivered into the record, which becomes pending.
void parse_message(SoftMessage *r) {
    reset_soft_message(r);
    take(r->messageClass, sizeof r->messageClass, edl_message_class());
    take(r->messageName, sizeof r->messageName, edl_message_command());
    for (int n = 1; n <= 7; n++) take(r->data[n - 1], sizeof r->data[n - 1], edl_message_data(n));
    take(r->messageId, sizeof r->messageId, edl_message_id());
    take(r->host, sizeof r->host, edl_message_host());
    take(r->directory, sizeof r->directory, edl_message_directory());
    take(r->file, sizeof r->file, edl_message_file());
    r->pending = 1;
}

// Joins directory and file into path (1025 bytes, at most 1024 characters
// copied); 1, or 0 when they cannot be joined.
int concat_dir_file(char *path, const char *directory, const char *file) {
    char *joined = edl_make_filename(nullptr, directory, file, nullptr);
    if (!joined) return 0;
    put(path, SM_PATH, joined);
    edl_free_string(joined);
    return 1;
}

// The candidate directory of a path: without its last "/" and what follows;
// "/" when that leaves nothing, empty when the path has no "/".
static std::string parentOf(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Looks directory up among the 100 mapping slots; at the first equal
// prefix sets the record's context directory, release, component and slot: 1.
int find_mapping(const char *directory, SoftMessage *r) {
    for (int slot = 0; slot < MAPPING_SLOTS; slot++) {
        if (strcmp(getUdbMappingPrefix(slot), directory) != 0) continue;
        put(r->contextDirectory, sizeof r->contextDirectory, directory);
        put(r->release, sizeof r->release, getUdbMappingRelease(slot));
        put(r->component, sizeof r->component, getUdbMappingComponent(slot));
        r->mappingSlot = slot;
        return 1;
    }
    return 0;
}

// Splits path at its last "/" into the part before ("/" when empty) and the
// part after; a path without "/" is all last component.
void split_dir_file(const char *path, char *directory, char *last) {
    const char *slash = strrchr(path, '/');
    if (!slash) {
        directory[0] = '\0';
        put(last, SM_CONTEXT, path);
        return;
    }
    std::string before(path, (size_t)(slash - path));
    put(directory, SM_CONTEXT, before.empty() ? "/" : before.c_str());
    put(last, SM_CONTEXT, slash + 1);
}

// Maps the full path to a release and component through the deepest mapped
// directory on it; without one, relative to the working directory or to
// the file's own directory.  Cannot fail.
void get_pathName(SoftMessage *r) {
    put(r->relativePath, sizeof r->relativePath, r->fullPath);
    std::string candidate = parentOf(r->fullPath);
    if (candidate.empty() && strchr(r->fullPath, '/')) candidate = "/";
    bool found = false;
    while (!candidate.empty() && !found) {
        found = find_mapping(candidate.c_str(), r);
        if (found) break;
        size_t slash = candidate.rfind('/');
        // "/" itself is tried only for a path directly in "/".
        candidate = (slash == std::string::npos || slash == 0) ? "" : candidate.substr(0, slash);
    }
    if (found) {
        remove_prefix(r->relativePath, r->contextDirectory);
        return;
    }
    put(r->contextDirectory, sizeof r->contextDirectory, getUdbDirectory());
    r->release[0] = r->component[0] = '\0';
    char top[SM_PATH], path[SM_PATH];
    put(top, sizeof top, r->contextDirectory);
    put(path, sizeof path, r->fullPath);
    if (top[0] && get_pathTop(top, path)) {
        remove_prefix(r->relativePath, top);
    } else {
        split_dir_file(r->fullPath, r->contextDirectory, r->relativePath);
    }
}

// The mapping of a "SET-MAPPING" request: the slot of its directory, or the
// first free one; 1 after the FAILURE 2059-060 when none is free, else 0.
int set_mapping_get_pathName(SoftMessage *r) {
    put(r->relativePath, sizeof r->relativePath, "*");
    std::string candidate = parentOf(r->fullPath);
    if (candidate.empty()) candidate = "/";
    set_context_to_message();
    if (find_mapping(candidate.c_str(), r)) return 0;
    if (find_mapping("", r)) {
        put(r->contextDirectory, sizeof r->contextDirectory, candidate.c_str());
        return 0;
    }
    issue_failure(r, msgGet(1053, MAPPING_SLOTS));
    return 1;
}

// The slot that a "SET-MAPPING" request's answer is written to, looked up
// again when its dialog is answered: another dialog may have taken the
// free slot chosen when the request came.  The slot of the request's
// directory, else the chosen slot while it is still free, else the first
// free one; -1 when none is free.
int set_mapping_slot_now(const SoftMessage *r) {
    int chosen = r->mappingSlot, firstFree = -1;
    for (int slot = 0; slot < MAPPING_SLOTS; slot++) {
        const char *prefix = getUdbMappingPrefix(slot);
        if (strcmp(prefix, r->contextDirectory) == 0) return slot;
        if (prefix[0] == '\0' && firstFree < 0) firstFree = slot;
    }
    if (chosen >= 0 && chosen < MAPPING_SLOTS && getUdbMappingPrefix(chosen)[0] == '\0') return chosen;
    return firstFree;
}

// Whether data field n is absent for the readers: empty or "-".
static bool absent(const char *field) { return field[0] == '\0' || strcmp(field, "-") == 0; }

// Data field n, or the kind's default keyword, or empty (at most 1024
// characters).
void get_keyword(const SoftMessage *r, int n, char *keyword) {
    const char *field = n >= 1 && n <= 7 ? r->data[n - 1] : "";
    if (!absent(field)) return put(keyword, KEYWORD_ROOM, field);
    const char *def = r->kind >= 0 && r->kind < KIND_COUNT ? softtavo[r->kind].defaultKeyword : nullptr;
    put(keyword, KEYWORD_ROOM, def ? def : "");
}

// Data field n, or "softtavo" (128 bytes).
void get_window_name(const SoftMessage *r, int n, char *name) {
    const char *field = n >= 1 && n <= 7 ? r->data[n - 1] : "";
    put(name, 128, absent(field) ? "softtavo" : field);
}

// Data field n when not empty, else "-" (a field of SM_TEXT bytes).
void get_options(const SoftMessage *r, int n, char *options) {
    const char *field = n >= 1 && n <= 7 ? r->data[n - 1] : "";
    put(options, SM_TEXT, field[0] ? field : "-");
}

// The result file named by data field n, below the message's directory; 1
// when the request may go on, 0 after the FAILURE 2059-055.
int get_resultFileName(SoftMessage *r, int n) {
    const char *field = n >= 1 && n <= 7 ? r->data[n - 1] : "";
    if (absent(field) || strcmp(field, "*") == 0) {
        put(r->resultName, sizeof r->resultName, "-");
        r->resultPath[0] = '\0';
        return 1;
    }
    put(r->resultName, sizeof r->resultName, field);
    if (concat_dir_file(r->resultPath, r->directory, field)) return 1;
    issue_failure(r, msgGet(1048, r->directory, field));
    return 0;
}

// Makes sure that a result file of softtavo may be written at path: 1
// when a regular file of this user is there, or when nothing is and a new
// file may be made there; else 0 (a symbolic link, a fifo or another kind
// of file, another user's file, a directory that is not there).  With
// make, the new file is made empty at once (O_EXCL: no link followed,
// nothing opened that was there), for a writer that opens the name; else
// only the directory is looked at, so nothing is left when the request
// fails before its text goes in (result_file_write).
int result_file_ready(const char *path, bool make) {
    struct stat st;
    if (lstat(path, &st) == 0) return S_ISREG(st.st_mode) && st.st_uid == geteuid();
    if (errno != ENOENT) return 0;
    if (!make) {
        const char *slash = strrchr(path, '/');
        std::string dir = slash ? std::string(path, (size_t)(slash - path) + 1) : std::string(".");
        return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK | X_OK) == 0;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

// Writes text as the whole of the result file at path through the one
// whole-file routine: a temporary beside it renamed over the name, a link
// at the name replaced and never followed, a fifo or another user's file
// refused.  1, or 0 when the file could not be written whole (the name
// then holds what it held before).
int result_file_write(const char *path, const char *text) {
    const char *t = text ? text : "";
    return fileReplace(path, t, strlen(t), 0666, FILE_REPLACE_NOFOLLOW | FILE_REPLACE_OWNED) == 0;
}

// The result file of a request may be written (result_file_ready; the file
// is not made before its text is there): 1, or 0 after the FAILURE 2059-033.
int is_writable(SoftMessage *r) {
    if (result_file_ready(r->resultPath, false)) return 1;
    issue_failure(r, msgGet(1026, r->resultPath, r->messageName));
    return 0;
}

// Writes text as the whole of the request's result file (result_file_write).
int write_result(SoftMessage *r, const char *text) { return result_file_write(r->resultPath, text); }

// The message's data values from value n on, joined by blanks (each value
// whole, blanks and all), at most room bytes with the terminator; empty
// without them.
void get_comments(int n, char *text, int room) {
    char *from = edl_message_data_from(n);
    snprintf(text, (size_t)room, "%s", from ? from : "");
    edl_free_string(from);
}

// The message's directory and file must join: else FAILURE 2059-041.
int check_context_dir(SoftMessage *r) {
    char *joined = edl_make_filename(nullptr, r->directory, r->file, nullptr);
    if (joined) {
        edl_free_string(joined);
        return 1;
    }
    issue_failure(r, msgGet(1034, r->directory, r->file));
    return 0;
}

// The file must name one file, not "*" or "-": else FAILURE 2059-042.
int check_context_file(SoftMessage *r) {
    if (strcmp(r->file, "*") != 0 && strcmp(r->file, "-") != 0) return 1;
    issue_failure(r, msgGet(1035, r->file, r->messageName));
    return 0;
}

// The file must be "*" or a path of three or more characters ending in
// "/*": else FAILURE 2059-032.
int check_file_subdir(SoftMessage *r) {
    size_t n = strlen(r->file);
    if (strcmp(r->file, "*") == 0 || (n >= 3 && strcmp(r->file + n - 2, "/*") == 0)) return 1;
    issue_failure(r, msgGet(1025, r->messageName));
    return 0;
}

// The mapping must have given a release: else FAILURE 2059-031.
int check_release(SoftMessage *r) {
    if (r->release[0]) return 1;
    issue_failure(r, msgGet(1024, r->directory));
    return 0;
}

// Data field n must not be "*": else FAILURE 2059-043.
int check_context_rev(SoftMessage *r, int n) {
    const char *field = n >= 1 && n <= 7 ? r->data[n - 1] : "";
    if (strcmp(field, "*") != 0) return 1;
    issue_failure(r, msgGet(1036, field, r->messageName));
    return 0;
}

// The comments from word n on must be characters of the locale and fewer
// than 16000 of them: else FAILURE 2059-056 or 2059-046.
int check_comments(SoftMessage *r, int n) {
    constexpr int LIMIT = 16000;
    const char *field = n >= 1 && n <= 7 ? r->data[n - 1] : "";
    if (strcmp(field, "-") == 0) return 1;
    std::string text(SM_COMMENTS + 4, '\0');
    get_comments(n, &text[0], (int)text.size());
    int count = get_MB_strlen(text.c_str(), LIMIT);
    if (count < 0) {
        issue_failure(r, msgGet(1049));
        return 0;
    }
    if (count >= LIMIT) {
        issue_failure(r, msgGet(1039, LIMIT - 1));
        return 0;
    }
    return 1;
}
