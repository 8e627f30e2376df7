// encapdiff.cpp - the OK and Apply action that softtavo gives the client's
// Show File Differences dialog: the versions are extracted from the server
// into temporary files of their own, compared by the user's command to the
// screen, the printer or a file, the results shown as the client shows
// them, and the VERSION-COMPARE-REVS request of the dialog answered with
// the revisions and IDENTICAL or DIFFERENT, or with the error text.
//
// Temporary files are made by mkstemp in /var/tmp (mode 0600, a name no
// one else can take) and removed before the request is answered, on every
// path.
// A comparison that does not answer the request (through the printer, or of
// other files) leaves it pending for a later OK.
#include <Xm/ToggleB.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "actionkit.h"
#include "actions.h"
#include "etc.h"
#include "softtavo.h"

namespace {

enum { PATH1, RELEASE1, VERSION1, PATH2, RELEASE2, VERSION2, WORKFILE, COMPARE, OUTFILE };
enum { SERVER, WORKSTATION, KEYWORDS, SCREEN, PRINTER, TOFILE };
constexpr size_t NAME_BYTES = 1025, LINE_BYTES = 4096;
const char TEMP_DIRECTORY[] = "/var/tmp/";

// The state of a toggle.
bool isSet(DialogRec *r, int toggle) { return r->toggles[toggle] && XmToggleButtonGetState(r->toggles[toggle]); }

// The chosen output device: 0 screen, 1 printer, 2 file.
int deviceOf(DialogRec *r) { return isSet(r, TOFILE) ? 2 : isSet(r, PRINTER) ? 1 : 0; }

// What one OK works with.
struct Diff {
    char path1[NAME_BYTES] = "", release1[48] = "", version1[144] = "";
    char path2[NAME_BYTES] = "", release2[48] = "", version2[144] = "";
    char workFile[LINE_BYTES] = "", outFile[LINE_BYTES] = "";
    bool server = true;
    int device = 0;
};

}  // namespace

// Whether the comparison answers the request: never through the printer;
// two server sides of the same path; or the workstation file that the
// directory and file name (an absolute workstation file is compared as it
// is, since the join takes relative names only).
int validEncapAction(const char *path1, const char *path2, const char *workFile, const char *directory,
                     const char *file, int server, int device) {
    if (device == 1) return 0;
    if (server) return strcmp(path1, path2) == 0;
    char *a = edl_make_filename(nullptr, directory, file, nullptr);
    char *b = workFile[0] == '/' ? strdup(workFile) : edl_make_filename(nullptr, directory, workFile, nullptr);
    int same = a && b && strcmp(a, b) == 0;
    edl_free_string(a), free(b);
    return same;
}

// 0 with message 1047 in error when workFile is an existing directory.
int check_wrk_stn_file(const char *workFile, std::string &error) {
    struct stat st;
    if (stat(workFile, &st) == 0 && S_ISDIR(st.st_mode)) {
        error = msgGet(1047, workFile);
        return 0;
    }
    return 1;
}

// 0 with message 1026 in error when outFile may not be written as a
// result file (result_file_ready: a link, a fifo, another user's file).
int check_outputFile(const char *outFile, std::string &error) {
    if (result_file_ready(outFile)) return 1;
    error = msgGet(1026, outFile, "VERSION-COMPARE-REVS");
    return 0;
}

// Extracts one side into a new temporary file: templ holds the name
// template and afterwards the file's full path (empty when none was made).
// 1, or 0 with the error text; an unknown version is looked up.
int encap_write_diff_file(const char *command, const char *path, const char *release, char *version, char *templ,
                          std::string &error) {
    std::string name = std::string(TEMP_DIRECTORY) + templ;
    templ[0] = '\0';
    int fd = name.size() < NAME_BYTES ? mkstemp(&name[0]) : -1;
    if (fd < 0) {
        error = msgGet(1010, TEMP_DIRECTORY);
        return 0;
    }
    close(fd);
    snprintf(templ, NAME_BYTES, "%s", name.c_str());
    std::string line = command;
    line += " > ";
    shellWord(line, templ);
    char *out = nullptr, *err = nullptr;
    lumen_command(line.c_str(), &out, &err, nullptr);
    XtFree(out);
    if (err) {
        error = err;
        XtFree(err);
        return 0;
    }
    if (!version[0]) {
        char found[SM_NAME];
        get_revision(path, release, found);
        if (strcmp(found, "-") != 0) snprintf(version, 144, "%s", found);
    }
    return 1;
}

// The compare command on the two files, to the printer; its output for
// the output file is written whole once it has run (result_file_write).
std::string encap_build_diff_command(const char *compare, const Diff &d, const char *file1, const char *file2) {
    std::string line = compare;
    line += ' ';
    shellWord(line, file1);
    line += ' ';
    shellWord(line, file2);
    if (d.device == 1) {
        line += " | ";
        line += getUdbPrintCommand();
    }
    return line;
}

// The reply: NOTIFY with the revisions and the verdict, or FAILURE with the
// error text, when the comparison answers the request (or, without one,
// announces a successful comparison); *show tells whether the client shows
// the error text.
void issue_file_diff_message(DialogRec *rec, const Diff &d, const char *output, const char *error,
                             unsigned char *show) {
    SoftMessage *m = dialogSoftMessage(rec->dialog);
    const char *rev1 = d.version1[0] ? d.version1 : "-";
    const char *rev2 = d.server && d.version2[0] ? d.version2 : "-";
    char host[SM_PATH], cdir[SM_PATH], cfile[SM_PATH];
    save_cur_context(host, cdir, cfile);
    std::string directory, file = d.path1, id;
    bool answer = false;
    if (m && m->pending) {
        *show = 0;
        directory = m->contextDirectory;
        answer = true;
        if (context_changed(m, directory.c_str(), file.c_str())) {
            answer = false;
            *show = 1;
        } else {
            directory = m->directory;
            file = m->file;
        }
        id = m->messageId;
        edl_set_context_host(m->host);
    } else {
        *show = 1;
        directory = getUdbDirectory();
    }
    edl_set_context_directory(directory.c_str());
    edl_set_context_file(file.c_str());
    if (!validEncapAction(d.path1, d.path2, d.workFile, directory.c_str(), file.c_str(), d.server, d.device)) {
        *show = 1;
        restore_cur_context(host, cdir, cfile);
        return;
    }
    const char *msgId = answer ? id.c_str() : nullptr;
    const char *shownOut = d.device == 2 ? d.outFile : "-";
    if (!error) {
        bool different;
        if (d.device == 2) {
            struct stat st;
            different = stat(d.outFile, &st) == 0 && st.st_size > 0;
        } else {
            different = output && *output;
        }
        edl_send_message(edl_Notify, "CM", "VERSION-COMPARE-REVS", msgId, rev1, rev2, shownOut, "-",
                         different ? "DIFFERENT" : "IDENTICAL", nullptr);
        if (d.device == 2) send_file_modify_msg(directory.c_str(), d.outFile);
    } else if (answer) {
        edl_send_message(edl_Failure, "CM", "VERSION-COMPARE-REVS", msgId, rev1, rev2, shownOut, "-", error, nullptr);
    }
    if (m && m->pending) {
        reset_soft_message(m);
        rec->workFlag = 0;
    }
    restore_cur_context(host, cdir, cfile);
}

// Shows the results as the client does; frees what display_results does not.
static void showResults(DialogRec *r, char *output, const std::string &error, unsigned char show) {
    char *err = error.empty() ? nullptr : XtNewString(error.c_str());
    display_results(r, output, err, show);
    if (!show) XtFree(err);
}

// OK and Apply of Show File Differences in softtavo.
void encap_file_show_diff_OK(Widget, XtPointer dialog, XtPointer callData) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    auto *cb = static_cast<XmAnyCallbackStruct *>(callData);
    r->keepOpen = cb && cb->reason == XmCR_APPLY;
    set_cursor(150, r->dialog, r->parent, nullptr);
    char first[NAME_BYTES] = "ShowDifferences1XXXXXX", second[NAME_BYTES] = "ShowDifferences2XXXXXX";
    // The temporaries go as soon as the comparison has read them, before
    // the request is answered: whoever asked may end this process once it
    // has its answer.
    auto drop = [&] {
        if (strchr(first, '/')) unlink(first);
        if (strchr(second, '/')) unlink(second);
        first[0] = second[0] = '\0';
    };
    auto done = [&] {
        drop();
        set_cursor(0, r->dialog, r->parent, nullptr);
    };
    if (!all_fields_in_type3(r->requiredTexts)) {
        stdError(msgGet(1050), r->dialog);
        return done();
    }
    if (!fields_fit_columns(r)) return done();  // before either side is extracted
    unsigned char show = 1;
    Diff d;
    d.server = isSet(r, SERVER);
    d.device = deviceOf(r);
    bool expand = isSet(r, KEYWORDS);
    char command1[LINE_BYTES] = "File -stdout ", command2[LINE_BYTES] = "File -stdout ", compare[LINE_BYTES];
    if (!get_text(r, compare, COMPARE)) return done();
    putUdbCompareCommand(compare);
    if (d.device == 2 && !get_text(r, d.outFile, OUTFILE)) return done();
    if (!build_file_command(r, command1, d.path1, d.release1, d.version1, expand, PATH1)) return done();
    if (d.server) {
        if (!build_file_command(r, command2, d.path2, d.release2, d.version2, expand, PATH2)) return done();
    } else if (!get_text(r, d.workFile, WORKFILE)) {
        return done();
    }
    std::string error;
    auto fail = [&] {
        drop();
        issue_file_diff_message(r, d, nullptr, error.c_str(), &show);
        showResults(r, nullptr, error, show);
        done();
    };
    if (!d.server && !check_wrk_stn_file(d.workFile, error)) return fail();
    if (d.device == 2 && !check_outputFile(d.outFile, error)) return fail();
    // The output replaces its file once the compare has run: an output that
    // is the workstation file compared would put the differences in its place.
    const char *inputs[] = {d.workFile};
    if (d.device == 2 && !d.server && fileOutputIsInput(d.outFile, inputs, 1)) {
        error = tavoMessage(1927, d.outFile, "");
        return fail();
    }
    if (!encap_write_diff_file(command1, d.path1, d.release1, d.version1, first, error)) return fail();
    if (d.server && !encap_write_diff_file(command2, d.path2, d.release2, d.version2, second, error)) return fail();
    std::string line = encap_build_diff_command(compare, d, first, d.server ? second : d.workFile);
    char *out = nullptr, *err = nullptr;
    lumen_command(line.c_str(), &out, &err, nullptr);
    if (d.device == 2 && !err) {
        if (!result_file_write(d.outFile, out)) err = XtNewString(msgGet(1026, d.outFile, "VERSION-COMPARE-REVS"));
        XtFree(out);
        out = nullptr;
    }
    drop();
    issue_file_diff_message(r, d, out, err, &show);
    if (!out && !err && d.device == 0) stdInfo(msgGet(1098), r->parent);
    display_results(r, out, err, show);
    if (!show) XtFree(err);
    done();
}
