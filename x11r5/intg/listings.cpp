// listings.cpp - the requests that softtavo answers without a dialog: the
// files of a workstation directory in its release (VERSION-LIST-DIR), the
// directory brought up to date (VERSION-UPDATE-DIR), a file's history
// (VERSION-SHOW-HISTORY) and the locks of a release (VERSION-FILES-LOCKED);
// and the text helpers of report output that the replies share.
//
// Each operation runs its command lines at once through the client's
// runner and answers its request before it returns.  Every value from a
// request or a mapping goes on the command line as one shell word, and
// inside a where clause as an SQL literal with its quotes doubled; a
// directory pattern has its own '%', '_' and '\' escaped, so that it
// matches only itself.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

#include "softtavo.h"

// ---- text helpers ----

// The position just after the text's first newline, or none.
const char *get_next_line(const char *text) {
    const char *nl = text ? strchr(text, '\n') : nullptr;
    return nl ? nl + 1 : nullptr;
}

// Field n (from 1) of the first line of raw report text, fields separated
// by '|', into value (4096 bytes): 0, or 1 with an empty value when the
// line has fewer fields.  The text is read as characters of the locale, so
// a '|' byte inside a multi-byte character never splits a field.
int get_raw_data(const char *text, char *value, int n) {
    value[0] = '\0';
    if (!text) return 1;
    std::mbstate_t state{};
    const char *p = text;
    std::wstring line;
    while (*p) {
        wchar_t wc;
        size_t used = mbrtowc(&wc, p, MB_CUR_MAX, &state);
        if (used == (size_t)-1 || used == (size_t)-2) {
            wc = (unsigned char)*p;  // a byte that is no character stands for itself
            used = 1;
            state = std::mbstate_t{};
        }
        if (wc == L'\n') break;
        line += wc;
        p += used;
    }
    size_t at = 0;
    for (int skip = 1; skip < n; skip++) {
        size_t bar = line.find(L'|', at);
        if (bar == std::wstring::npos) return 1;
        at = bar + 1;
    }
    size_t end = line.find(L'|', at);
    std::wstring field = line.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
    std::mbstate_t out{};
    size_t len = 0;
    char buf[MB_LEN_MAX];
    for (wchar_t wc : field) {
        size_t k = wcrtomb(buf, wc, &out);
        if (k == (size_t)-1) continue;
        if (len + k > 4095) break;
        memcpy(value + len, buf, k);
        len += k;
    }
    value[len] = '\0';
    return 0;
}

// text as one SQL string literal, its single quotes doubled.
static std::string sqlLiteral(const std::string &text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// The first line of text without the blanks around it: a path or a name
// whole, blanks inside it included.
static std::string lineTrimmed(const char *text) {
    std::string t = text ? text : "";
    t = t.substr(0, t.find('\n'));
    size_t b = t.find_first_not_of(" \t"), e = t.find_last_not_of(" \t");
    return b == std::string::npos ? "" : t.substr(b, e - b + 1);
}

// Looks the version of path in release up in the FileView report (field 9
// of its first line) into revision (48 bytes); "-" when it cannot.  The
// path is taken whole: a file name may hold blanks.
void get_revision(const char *path, const char *release, char *revision) {
    std::string where = "pathName = " + sqlLiteral(lineTrimmed(path)) +
                        " and releaseName = " + sqlLiteral(lineTrimmed(release));
    std::string command = "Report -raw -view FileView -where ";
    shellWord(command, where.c_str());
    char *out = nullptr, *err = nullptr;
    lumen_command(command.c_str(), &out, &err, nullptr);
    char value[4096];
    if (err || !out || get_raw_data(out, value, 9) != 0 || !value[0]) strcpy(value, "-");
    size_t n = strnlen(value, SM_NAME - 1);
    memcpy(revision, value, n);
    revision[n] = '\0';
    XtFree(out), XtFree(err);
}

// ---- the listings ----

// The directory pattern of a directory request, escaped for LIKE with '\':
// the relative path with its last character (the "*") replaced by "%".
static std::string directoryPattern(const SoftMessage *r) {
    std::string rel = r->relativePath;
    if (!rel.empty()) rel.pop_back();
    std::string out;
    for (char c : rel) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + "%";
}

// The where condition of the files of the directory in the release:
// directly in it, or with RECURSIVE also those of its subdirectories.
static std::string directoryCondition(const SoftMessage *r, const char *keyword) {
    std::string pattern = directoryPattern(r);
    std::string c = "nuPathName like " + sqlLiteral(pattern) + " escape '\\' and releaseName = " +
                    sqlLiteral(r->release) + " and nuDropDate is null";
    if (strcmp(keyword, "RECURSIVE") != 0)
        c += " and nuPathName not like " + sqlLiteral(pattern + "/%") + " escape '\\'";
    return c;
}

// The opening common to the four: context, full path, mapping and release.
// 1 to go on, 0 after the FAILURE (the busy cursor is then removed).
static int openRequest(SoftMessage *r, Widget w) {
    set_context_to_message();
    if (!concat_dir_file(r->fullPath, r->directory, r->file)) {
        issue_failure(r, msgGet(1034, r->directory, r->file));
        set_cursor(0, w, nullptr);
        return 0;
    }
    get_pathName(r);
    if (!check_release(r)) {
        set_cursor(0, w, nullptr);
        return 0;
    }
    return 1;
}

// Runs a listing command: its output into the result file when toFile is
// set (write_result), else left in *out; *err holds the command's error
// text, or message 1026 when the result file could not be written whole.
static void runListing(SoftMessage *r, const std::string &command, bool toFile, char **out, char **err) {
    lumen_command(command.c_str(), out, err, nullptr);
    if (!toFile || *err) return;
    if (!write_result(r, *out)) *err = XtNewString(msgGet(1026, r->resultPath, r->messageName));
    XtFree(*out);
    *out = nullptr;
}

// VERSION-LIST-DIR: the directory's files into the result file or the
// Information window; NOTIFY or FAILURE with result name, keyword, options.
void version_list_dir(SoftMessage *r, Widget w) {
    set_cursor(150, w, nullptr);
    char keyword[KEYWORD_ROOM], options[SM_TEXT];
    get_keyword(r, 2, keyword);
    get_options(r, 3, options);
    if (!openRequest(r, w)) return;
    std::string command = "Report -view fileView -where ";
    shellWord(command, (directoryCondition(r, keyword) + " order by nuPathName").c_str());
    bool toFile = strcmp(r->resultName, "-") != 0 && r->resultName[0];
    if (toFile && !is_writable(r)) return set_cursor(0, w, nullptr);
    char *out = nullptr, *err = nullptr;
    runListing(r, command, toFile, &out, &err);
    if (toFile && !err) send_file_modify_msg(r->directory, r->resultName);
    if (!toFile && out && *out) information(nullptr, out, nullptr);
    const char *shown = toFile ? r->resultName : "-";
    set_context_to_message();
    if (err)
        edl_send_message(edl_Failure, "CM", r->messageName, r->messageId, shown, keyword, options, err, nullptr);
    else
        edl_send_message(edl_Notify, "CM", r->messageName, r->messageId, shown, keyword, options, nullptr);
    r->pending = 0;
    XtFree(out), XtFree(err);
    set_cursor(0, w, nullptr);
}

// Adds one error text to the collected errors, opened by message 1030.
static void collect(std::string &errors, const SoftMessage *r, const char *text) {
    if (errors.empty()) errors = msgGet(1030, r->messageName);
    errors += text;
}

// Whether path is an existing file, not a directory, that the user may
// write (pending changes in the workstation).
static bool holdsChanges(const std::string &path) {
    struct stat st;
    // The mode bits too: for the superuser access() allows writing any file.
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && access(path.c_str(), W_OK) == 0 &&
           (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// VERSION-UPDATE-DIR: extracts every listed file of the directory that the
// workstation does not hold writable, one VERSION-CHECK-OUT notice per
// file; NOTIFY or FAILURE (the collected errors) with keyword and options.
void version_update_dir(SoftMessage *r, Widget w) {
    set_cursor(150, w, nullptr);
    char keyword[KEYWORD_ROOM], options[SM_TEXT];
    get_keyword(r, 1, keyword);
    get_options(r, 2, options);
    if (!openRequest(r, w)) return;
    std::string command = "Report -view fileView -raw -where ";
    shellWord(command, directoryCondition(r, keyword).c_str());
    char *out = nullptr, *err = nullptr;
    lumen_command(command.c_str(), &out, &err, nullptr);
    if (err) {
        set_context_to_message();
        edl_send_message(edl_Failure, "CM", "VERSION-UPDATE-DIR", r->messageId, keyword, options, err, nullptr);
        r->pending = 0;
        XtFree(out), XtFree(err);
        return set_cursor(0, w, nullptr);
    }
    std::string base = r->contextDirectory, errors;
    std::string slashBase = base.empty() || base.back() == '/' ? base : base + "/";
    for (const char *line = out; line && *line; line = get_next_line(line)) {
        char path[4096];
        if (get_raw_data(line, path, 12) != 0 || !path[0]) continue;
        std::string workFile = slashBase + path;
        edl_set_context_directory(base.c_str());
        edl_set_context_file(path);
        if (holdsChanges(workFile)) {
            std::string text = msgGet(1033, workFile.c_str());  // msgGet's buffer is reused by collect
            edl_send_message(edl_Failure, "CM", "VERSION-CHECK-OUT", nullptr, "-", "-", "CO", text.c_str(), nullptr);
            collect(errors, r, text.c_str());
            continue;
        }
        std::string extract = "File -extract ";
        shellWord(extract, path);
        extract += " -release ";
        shellWord(extract, r->release);
        extract += " -relative ";
        shellWord(extract, base.c_str());
        char *xout = nullptr, *xerr = nullptr;
        lumen_command(extract.c_str(), &xout, &xerr, nullptr);
        if (xerr) {
            edl_send_message(edl_Failure, "CM", "VERSION-CHECK-OUT", nullptr, "-", "-", "CO", xerr, nullptr);
            collect(errors, r, xerr);
        } else {
            send_file_modify_msg(base.c_str(), path);
            char revision[SM_NAME];
            get_revision(path, r->release, revision);
            edl_send_message(edl_Notify, "CM", "VERSION-CHECK-OUT", nullptr, revision, "-", "CO", nullptr);
        }
        XtFree(xout), XtFree(xerr);
    }
    set_context_to_message();
    if (!errors.empty())
        edl_send_message(edl_Failure, "CM", "VERSION-UPDATE-DIR", r->messageId, keyword, options, errors.c_str(),
                         nullptr);
    else
        edl_send_message(edl_Notify, "CM", "VERSION-UPDATE-DIR", r->messageId, keyword, options, nullptr);
    r->pending = 0;
    XtFree(out);
    set_cursor(0, w, nullptr);
}

// The history and the locks: the command, the result file or the
// Information window, then the reply with the values in the order given
// (resultFirst: shown result, "-"; else "-", shown result).
static void showListing(SoftMessage *r, Widget w, std::string command, bool resultFirst) {
    bool toFile = strcmp(r->resultName, "-") != 0 && r->resultName[0];
    if (toFile && !is_writable(r)) return set_cursor(0, w, nullptr);
    const char *shown = toFile ? r->resultName : "-";
    char *out = nullptr, *err = nullptr;
    runListing(r, command, toFile, &out, &err);
    if (!err && toFile) send_file_modify_msg(r->directory, r->resultName);
    if (!err && out && *out) information(nullptr, out, nullptr);
    const char *a = resultFirst ? shown : "-", *b = resultFirst ? "-" : shown;
    set_context_to_message();
    if (err)
        edl_send_message(edl_Failure, "CM", r->messageName, r->messageId, a, b, err, nullptr);
    else
        edl_send_message(edl_Notify, "CM", r->messageName, r->messageId, a, b, nullptr);
    r->pending = 0;
    XtFree(out), XtFree(err);
    set_cursor(0, w, nullptr);
}

// VERSION-SHOW-HISTORY: the long view of the file in its release.
void version_show_history(SoftMessage *r, Widget w) {
    set_cursor(150, w, nullptr);
    if (!openRequest(r, w)) return;
    std::string command = "File -long -view ";
    shellWord(command, r->relativePath);
    command += " -release ";
    shellWord(command, r->release);
    showListing(r, w, command, true);
}

// VERSION-FILES-LOCKED: the files checked out in the whole release.
void version_show_locks(SoftMessage *r, Widget w) {
    set_cursor(150, w, nullptr);
    if (!openRequest(r, w)) return;
    std::string command = "Report -view filesOutView -where ";
    shellWord(command, ("releaseName = " + sqlLiteral(r->release) + " order by fileNuPath").c_str());
    showListing(r, w, command, false);
}
