// replies.cpp - what happens after a dialog's command has run: the fields
// are read back into the values of a reply, the pending request of the
// dialog is answered with NOTIFY or FAILURE (or, when the user pointed the
// dialog elsewhere or it carries no request, a successful command is
// announced without message id), and the client is told whether it shall
// still show the error text itself.  Files, Levels and Releases windows
// only.
//
// Every reply saves the tool-bus context, sets its own and restores the
// saved one afterwards.
#include <cstring>
#include <string>
#include <vector>

#include "actionkit.h"
#include "softtavo.h"

constexpr int FILES_WINDOW = 8, LEVELS_WINDOW = 11, RELEASES_WINDOW = 14;

// The flag words, matched from the last to the first.
static const char *const flagWords[26] = {
    "-create", "-checkout", "-checkin", "-committed", "-component", "-date", "-delete",
    "-destroy", "-extract", "-full", "-link", "-lock", "-modify", "-node",
    "-path", "-recreate", "-relative", "-release", "-rename", "-root", "-to",
    "-top", "-undo", "-unlock", "-version", "-view"};

// The flag word of a field's literal (" -release " gives "-release"), or "".
static std::string flagWord(const char *literal) {
    if (!literal || !literal[0]) return "";
    const char *l = literal + 1;
    for (int i = 25; i >= 0; i--)
        if (strncmp(l, flagWords[i], strlen(flagWords[i])) == 0) return flagWords[i];
    return "";
}

// text without its leading and trailing blanks.
static std::string trimmed(const char *text) {
    std::string t = text ? text : "";
    size_t a = t.find_first_not_of(" \t\n"), b = t.find_last_not_of(" \t\n");
    return a == std::string::npos ? "" : t.substr(a, b - a + 1);
}

// Whether trimmed text is one word.
static bool oneWord(const std::string &t) { return !t.empty() && t.find_first_of(" \t\n") == std::string::npos; }

// The values of a file reply.
struct FileValues {
    std::string keyword = "-", directory, file = "*", revision, release, target;
};

// Reads field i of a dialog back: t its one name (field_words) when it
// holds exactly one, else its text trimmed, one whether it holds exactly
// one name; w the word of its flag.  False for a field without a text or
// with a blank one.
static bool read_field(DialogRec *d, int i, std::string &t, bool &one, std::string &w) {
    if (!d->texts[i]) return false;
    char *raw = field_text(d, i);
    std::vector<std::string> words;
    one = field_words(raw, words) == 0 && words.size() == 1;
    t = one ? words[0] : trimmed(raw);
    XtFree(raw);
    if (t.empty() && !one) return false;
    w = flagWord(d->flagLiteral[i]);
    return true;
}

// Reads a file command's fields back and sets the request's kind.
void parse_file_command(DialogRec *d, SoftMessage *r, FileValues &v) {
    for (int i = 0; i < d->fieldCount; i++) {
        std::string t, w;
        bool one;
        if (!read_field(d, i, t, one, w)) continue;
        auto oneOrStar = [&] { v.file = one ? t : "*"; };
        auto oneOrMany = [&] {
            if (one) {
                v.file = t;
            } else {
                v.file = "*";
                v.revision = "-";
            }
        };
        if (w == "-create") r->kind = 1, oneOrStar();
        else if (w == "-checkout") r->kind = 2, v.keyword = "CO-LOCK", oneOrMany();
        else if (w == "-extract") r->kind = 2, v.keyword = "CO", oneOrMany();
        else if (w == "-lock") r->kind = 2, v.keyword = "LOCK", oneOrMany();
        else if (w == "-checkin") r->kind = 3, v.keyword = "CO", oneOrMany();
        else if (w == "-unlock") r->kind = 3, v.keyword = "CANCEL", oneOrMany();
        else if (w == "-link") r->kind = 4, oneOrMany();
        else if (w == "-undo") r->kind = 5, oneOrStar();
        else if (w == "-recreate") r->kind = 6, oneOrStar();
        else if (w == "-delete") r->kind = 7, oneOrStar();
        else if (w == "-destroy") r->kind = 8, oneOrStar();
        else if (w == "-rename") r->kind = 9, v.file = t;
        else if (w == "-modify") r->kind = 10, oneOrStar();
        else if (w == "-view") r->kind = 11, oneOrStar();
        else if (w == "-relative" || w == "-top") v.directory = t;
        else if (w == "-release") v.release = t;
        else if (w == "-version") v.revision = t;
        else if (w == "-component" || w == "-path" || w == "-to") v.target = t;
    }
}

// 0 when directory and file join to the request's full path, else 1.
int context_changed(const SoftMessage *r, const char *directory, const char *file) {
    char *joined = edl_make_filename(nullptr, directory, file, nullptr);
    if (!joined) return 1;
    int changed = strcmp(joined, r->fullPath) != 0;
    edl_free_string(joined);
    return changed;
}

// The file reply names by kind, 1 to 11.
static const char *const fileNames[12] = {
    nullptr, "VERSION-INITIALIZE", "VERSION-CHECK-OUT", "VERSION-CHECK-IN", "VERSION-LINK", "VERSION-UNDO",
    "VERSION-RECREATE", "VERSION-DELETE", "VERSION-DESTROY", "VERSION-MODIFY-NAME", "VERSION-MODIFY-COMP",
    "VERSION-SHOW-HISTORY"};

// NOTIFY of a file command (kinds 1 to 11; others send nothing).
void issue_file_notification(int kind, const char *id, FileValues &v, const std::string &fileCopy,
                             const char *comment) {
    if (kind < 1 || kind > 11) return;
    const char *name = fileNames[kind];
    auto rev = [&] {
        if (v.revision.empty()) {
            char found[SM_NAME];
            get_revision(fileCopy.c_str(), v.release.c_str(), found);
            v.revision = found;
        }
        return v.revision.c_str();
    };
    const char *dir = v.directory.c_str(), *file = v.file.c_str();
    switch (kind) {
    case 1:
        send_file_modify_msg(dir, file);
        edl_send_message(edl_Notify, "CM", name, id, "-", comment, nullptr);
        break;
    case 2: {
        const char *rv = rev();
        send_file_modify_msg(dir, file);
        edl_send_message(edl_Notify, "CM", name, id, rv, "-", v.keyword.c_str(), nullptr);
        break;
    }
    case 3: {
        const char *rv = rev();
        send_file_modify_msg(dir, file);
        edl_send_message(edl_Notify, "CM", name, id, rv, "-", v.keyword.c_str(), comment, nullptr);
        break;
    }
    case 4: {
        const char *rv = rev();
        edl_send_message(edl_Notify, "CM", name, id, v.target.c_str(), rv, "-", nullptr);
        break;
    }
    case 9:
    case 10: edl_send_message(edl_Notify, "CM", name, id, v.target.c_str(), "-", nullptr); break;
    case 11: edl_send_message(edl_Notify, "CM", name, id, "-", "-", nullptr); break;
    default: edl_send_message(edl_Notify, "CM", name, id, "-", nullptr); break;
    }
}

// FAILURE of a file command (kinds 1 to 11).
void issue_file_failure(int kind, const char *id, const FileValues &v, const char *error) {
    if (kind < 1 || kind > 11) return;
    const char *name = fileNames[kind], *rv = v.revision.empty() ? "-" : v.revision.c_str();
    switch (kind) {
    case 2: edl_send_message(edl_Failure, "CM", name, id, rv, "-", v.keyword.c_str(), error, nullptr); break;
    case 3: edl_send_message(edl_Failure, "CM", name, id, rv, "-", v.keyword.c_str(), error, nullptr); break;
    case 4: edl_send_message(edl_Failure, "CM", name, id, v.target.c_str(), rv, "-", error, nullptr); break;
    case 9:
    case 10: edl_send_message(edl_Failure, "CM", name, id, v.target.c_str(), "-", error, nullptr); break;
    case 11: edl_send_message(edl_Failure, "CM", name, id, "-", "-", error, nullptr); break;
    default: edl_send_message(edl_Failure, "CM", name, id, "-", error, nullptr); break;
    }
}

// The context becomes the request message's own.
static void toRequestContext(const SoftMessage *r) {
    edl_set_context_host(r->host);
    edl_set_context_directory(r->directory);
    edl_set_context_file(r->file);
}

// Clears an answered request; the create dialog's marker 101 survives with
// its context directory, and the dialog no longer holds a pending request.
static void finishRequest(DialogRec *d, SoftMessage *r) {
    bool marked = r->mappingSlot == MAPPING_MARK;
    std::string directory = r->contextDirectory;
    reset_soft_message(r);
    d->workFlag = 0;
    if (marked) {
        r->mappingSlot = MAPPING_MARK;
        snprintf(r->contextDirectory, sizeof r->contextDirectory, "%s", directory.c_str());
    }
}

// The reply of a file command.
void issue_file_msg(DialogRec *d, SoftMessage *r, const char *input, const char *error, unsigned char *show) {
    char host[SM_PATH], cdir[SM_PATH], cfile[SM_PATH];
    save_cur_context(host, cdir, cfile);
    const char *comment = input && *input ? input : "-";
    FileValues v;
    if (r && r->pending) {
        *show = 0;
        if (d->workCount == MAPPING_MARK) r->mappingSlot = MAPPING_MARK;
        std::string id = r->messageId;
        v.directory = r->contextDirectory;
        parse_file_command(d, r, v);
        std::string fileCopy = v.file;
        bool answer = true;
        if (context_changed(r, v.directory.c_str(), v.file.c_str())) {
            answer = false;
            *show = 1;
            edl_set_context_host(r->host);
            edl_set_context_directory(v.directory.c_str());
            edl_set_context_file(v.file.c_str());
        } else {
            toRequestContext(r);
        }
        const char *msgId = answer ? id.c_str() : nullptr;
        if (!error) issue_file_notification(r->kind, msgId, v, fileCopy, comment);
        else if (answer) issue_file_failure(r->kind, msgId, v, error);
        finishRequest(d, r);
    } else {
        *show = 1;
        bool marked = r && r->mappingSlot == MAPPING_MARK && oneWord(trimmed(r->contextDirectory));
        v.directory = marked ? r->contextDirectory : getUdbDirectory();
        SoftMessage scratch;
        scratch.kind = 0;
        parse_file_command(d, &scratch, v);
        std::string fileCopy = v.file;
        edl_set_context_directory(v.directory.c_str());
        edl_set_context_file(v.file.c_str());
        if (!error) issue_file_notification(scratch.kind, nullptr, v, fileCopy, comment);
    }
    restore_cur_context(host, cdir, cfile);
}

// ---- levels and releases ----

// The values of a level or release reply.
struct PlaceValues {
    std::string keyword, name, release, host, directory;
};

// Reads a level command's fields back; kind 18, or 17 with a host.
static void parse_level_command(DialogRec *d, SoftMessage *r, PlaceValues &v) {
    r->kind = 18;
    for (int i = 0; i < d->fieldCount; i++) {
        std::string t, w;
        bool one;
        if (!read_field(d, i, t, one, w)) continue;
        if (w == "-extract") v.name = one ? t : "*";
        else if (w == "-release") v.release = t;
        else if (w == "-node") v.host = t, r->kind = 17;
        else if (w == "-root") v.directory = t;
    }
    if (d->command && strstr(d->command, "-full")) v.keyword = "FULL";
}

// Reads a release command's fields back; kind 16 with " -extract ".
static void parse_release_command(DialogRec *d, SoftMessage *r, PlaceValues &v) {
    for (int i = 0; i < d->fieldCount; i++) {
        std::string t, w;
        bool one;
        if (!read_field(d, i, t, one, w)) continue;
        if (w == "-extract") r->kind = 16, v.release = t;
        else if (w == "-node") v.host = t;
        else if (w == "-root") v.directory = t;
        else if (w == "-date") v.keyword = "DATE";
    }
    if (d->command && strstr(d->command, "-committed")) v.keyword = "COMMITTED";
}

// The level or release reply: kind 17 LEVEL-EXTRACT (level, keyword, "-")
// or 16 RELEASE-EXTRACT (keyword, "-"), FILE-MODIFIED for the directory
// before a NOTIFY.
static void sendPlaceReply(int kind, const char *id, const PlaceValues &v, const char *error) {
    if (kind != 16 && kind != 17) return;
    const char *name = kind == 17 ? "LEVEL-EXTRACT" : "RELEASE-EXTRACT";
    if (!error) send_file_modify_msg(v.directory.c_str(), "*");
    int type = error ? edl_Failure : edl_Notify;
    if (kind == 17)
        edl_send_message(type, "CM", name, id, v.name.c_str(), v.keyword.c_str(), "-", error, nullptr);
    else
        edl_send_message(type, "CM", name, id, v.keyword.c_str(), "-", error, nullptr);
}

// The reply of a level (levels true) or release command.
static void issuePlaceMsg(DialogRec *d, SoftMessage *r, const char *error, unsigned char *show, bool levels) {
    char host[SM_PATH], cdir[SM_PATH], cfile[SM_PATH];
    save_cur_context(host, cdir, cfile);
    PlaceValues v;
    v.keyword = levels ? "DELTA" : "CURRENT";
    if (r && r->pending) {
        *show = 0;
        std::string id = r->messageId;
        v.directory = r->contextDirectory;
        std::string file = r->relativePath;
        if (levels) parse_level_command(d, r, v);
        else parse_release_command(d, r, v);
        bool answer = true;
        if (context_changed(r, v.directory.c_str(), file.c_str())) {
            answer = false, *show = 1;
            edl_set_context_directory(v.directory.c_str());
            edl_set_context_file("*");
        } else {
            toRequestContext(r);
            v.directory = r->contextDirectory;
        }
        if (!v.host.empty() && v.host != r->host) {
            edl_set_context_host(v.host.c_str());
            answer = false, *show = 1;
        }
        const char *msgId = answer ? id.c_str() : nullptr;
        if (!error) sendPlaceReply(r->kind, msgId, v, nullptr);
        else if (answer) sendPlaceReply(r->kind, msgId, v, error);
        finishRequest(d, r);
    } else {
        *show = 1;
        v.directory = getUdbDirectory();
        SoftMessage scratch;
        scratch.kind = 0;
        if (levels) parse_level_command(d, &scratch, v);
        else parse_release_command(d, &scratch, v);
        if (!v.host.empty()) edl_set_context_host(v.host.c_str());
        edl_set_context_directory(v.directory.c_str());
        edl_set_context_file("*");
        if (!error) sendPlaceReply(scratch.kind, nullptr, v, nullptr);
    }
    restore_cur_context(host, cdir, cfile);
}

// The reply of a report command of the Releases window: VERSION-FILES-LOCKED
// for a pending request of kind 13.
static void issue_report_msg(DialogRec *d, SoftMessage *r, const char *error, unsigned char *show) {
    char host[SM_PATH], cdir[SM_PATH], cfile[SM_PATH];
    save_cur_context(host, cdir, cfile);
    auto send = [&](int kind, const char *id, const char *directory, const char *name, const char *path) {
        if (kind != 13) return;
        if (!error && path[0]) send_file_modify_msg(directory, path);
        if (error)
            edl_send_message(edl_Failure, "CM", "VERSION-FILES-LOCKED", id, "-", name, error, nullptr);
        else
            edl_send_message(edl_Notify, "CM", "VERSION-FILES-LOCKED", id, "-", name, nullptr);
    };
    if (r && r->pending) {
        *show = 0;
        toRequestContext(r);
        send(r->kind, r->messageId, r->contextDirectory, r->resultName, r->resultPath);
        finishRequest(d, r);
    } else {
        *show = 1;
        edl_set_context_directory(getUdbDirectory());
        edl_set_context_file("*");
        if (!error) send(r ? r->kind : 0, nullptr, getUdbDirectory(), "-", "");
    }
    restore_cur_context(host, cdir, cfile);
}

// After a dialog's command: the reply by the dialog's window.
void issue_message(DialogRec *d, const char *error, const char *input, unsigned char *show) {
    SoftMessage *r = dialogSoftMessage(d->dialog);
    *show = !(r && r->pending);
    switch (d->window) {
    case FILES_WINDOW: issue_file_msg(d, r, input, error, show); break;
    case LEVELS_WINDOW: issuePlaceMsg(d, r, error, show, true); break;
    case RELEASES_WINDOW:
        if (strncmp(d->stem, "Report", 6) == 0) issue_report_msg(d, r, error, show);
        else issuePlaceMsg(d, r, error, show, false);
        break;
    default: break;
    }
}
