// filediff.cpp - Show > Differences... of the Files window: two versions
// of a file kept by the server, or one and a file on the workstation,
// compared by the user's compare command, the result shown, printed or
// written to a file.
//
// Each server version is extracted by the File program into a temporary
// file of its own in /var/tmp, made by mkstemp (mode 0600, a new name that
// no existing file or planted link can take); both are removed before OK
// returns, on every path.  The compare and print commands are the user's
// shell commands and go on the line as typed; every file name and value
// goes in as a shell word.
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "actionkit.h"
#include "actions.h"
#include "etc.h"

constexpr int FILES = 8;
constexpr size_t NAME_BYTES = 1025, RELEASE_BYTES = 48, VERSION_BYTES = 144, LINE_BYTES = 4096;
static const char TEMP_DIRECTORY[] = "/var/tmp/";

// Fields and toggles of the dialog.
enum { PATH1, RELEASE1, VERSION1, PATH2, RELEASE2, VERSION2, WORKFILE, COMPARE, OUTFILE, FIELD_COUNT };
enum { SERVER, WORKSTATION, KEYWORDS, SCREEN, PRINTER, TOFILE };

static const FieldRow firstRows[] = {
    {844, " -extract ", 196, 32, 1, 0, 1, 0, nullptr, 1},
    {745, " -release ", RELEASE_NAME_LIMIT, 32, 1, 0, 1, 0, nullptr, 2},
    {845, " -version ", 48, 32, 1, 0, 0, 0, nullptr, 3},
};
static const FieldRow serverRows[] = {
    {844, " -extract ", 196, 32, 1, 0, 1, 0, nullptr, 1},
    {745, " -release ", RELEASE_NAME_LIMIT, 32, 1, 0, 1, 0, nullptr, 2},
    {845, " -version ", 48, 32, 1, 0, 0, 0, nullptr, 6},
};
static const FieldRow workRow[] = {{841, nullptr, 196, 32, 1, 0, 0, 0, nullptr, 7}};
static const FieldRow compareRow[] = {{862, nullptr, 196, 32, 0, 0, 1, 0, nullptr, 0}};
static const FieldRow outRow[] = {{841, nullptr, 196, 32, 1, 0, 0, 0, nullptr, 9}};

// Makes the rows first..first+count-1 and their group's title sensitive or not.
static void groupSensitive(DialogRec *r, int first, int count, bool on) {
    for (int k = first; k < first + count; k++)
        if (r->texts[k]) XtSetSensitive(XtParent(r->texts[k]), on);
    if (r->groupTitles[first]) XtSetSensitive(r->groupTitles[first], on);
}

// Makes a field required or not.
static void required(DialogRec *r, int field, bool on) { r->requiredTexts[field] = on ? r->texts[field] : nullptr; }

// The state of a toggle.
static bool isSet(DialogRec *r, int toggle) { return r->toggles[toggle] && XmToggleButtonGetState(r->toggles[toggle]); }

// The chosen output device: 0 screen, 1 printer, 2 file.
static int get_device(DialogRec *r) { return isSet(r, TOFILE) ? 2 : isSet(r, PRINTER) ? 1 : 0; }

// Puts the dialog into server or workstation mode.
static void compareMode(DialogRec *r, bool server) {
    required(r, PATH2, server), required(r, RELEASE2, server), required(r, WORKFILE, !server);
    groupSensitive(r, PATH2, 3, server);
    groupSensitive(r, WORKFILE, 1, !server);
}

// Puts the output file row into its state for the device.
static void deviceMode(DialogRec *r, bool toFile) {
    required(r, OUTFILE, toFile);
    groupSensitive(r, OUTFILE, 1, toFile);
}

XtCallbackProc fileShowDiffOk = file_show_diff_OK;

// Show > Differences...: builds and shows the dialog for one line.
Widget file_show_differences(Widget parent, char **presets) {
    bool workstation = slot_text(presets, 7) != nullptr, toFile = slot_text(presets, 9) != nullptr;
    Widget d;
    DialogRec *r = begin_composite(parent, FILES, 537, "File -stdout ", 1, fileShowDiffOk, cancelCB, 1, 191, &d);
    Widget area = r->fieldArea;
    add_row_group(area, r, PATH1, firstRows, 3, presets, nullptr, false);

    ToggleGroup compare;
    init_toggle_input(&compare);
    compare.title = uiText(634);
    compare.frame = 1;
    compare.count = 2;
    compare.labels[0] = uiText(637), compare.labels[1] = uiText(638);
    compare.setStates[0] = !workstation, compare.setStates[1] = workstation;
    compare.valueChanged = compare_radioCB;
    create_label_toggle(area, &compare, r, SERVER);

    const char *blank[DIALOG_FIELDS] = {"", "", ""};
    add_row_group(area, r, PATH2, serverRows, 3, presets, uiText(635), true, workstation ? blank : nullptr);
    add_row_group(area, r, WORKFILE, workRow, 1, presets, uiText(636), true);
    const char *command[DIALOG_FIELDS] = {getUdbCompareCommand()};
    add_row_group(area, r, COMPARE, compareRow, 1, presets, nullptr, false, command);

    ToggleGroup keys = check_box(736, nullptr, false, true);
    keys.separator = 1;
    create_label_toggle(area, &keys, r, KEYWORDS);

    ToggleGroup device;
    init_toggle_input(&device);
    device.title = uiText(924);
    device.frame = 1;
    device.orientation = XmHORIZONTAL;
    device.count = 3;
    device.labels[0] = uiText(919), device.labels[1] = uiText(921), device.labels[2] = uiText(922);
    device.setStates[0] = !toFile, device.setStates[2] = toFile;
    device.valueChanged = device_radioCB;
    create_label_toggle(area, &device, r, SCREEN);
    add_row_group(area, r, OUTFILE, outRow, 1, presets, nullptr, false);

    r->fieldCount = FIELD_COUNT;
    compareMode(r, !workstation);
    deviceMode(r, toFile);
    return show_composite(d, r);
}

// The comparison radio box: server mode copies the first side into the
// second; workstation mode offers the working directory's copy of the
// first path.  Acts on the choice that became set.
void compare_radioCB(Widget toggle, XtPointer dialog, XtPointer) {
    auto *r = static_cast<DialogRec *>(dialog);
    if (!XmToggleButtonGetState(toggle)) return;
    if (toggle == r->toggles[SERVER]) {
        char *path = field_text(r, PATH1), *release = field_text(r, RELEASE1);
        set_field_text(r, PATH2, path);
        set_field_text(r, RELEASE2, release);
        XtFree(path), XtFree(release);
        set_field_text(r, VERSION2, "");
        set_field_text(r, WORKFILE, "");
        compareMode(r, true);
    } else if (toggle == r->toggles[WORKSTATION]) {
        for (int k : {PATH2, RELEASE2, VERSION2}) set_field_text(r, k, "");
        char *path = field_text(r, PATH1);
        std::string file = std::string(getUdbDirectory()) + "/" + path;
        XtFree(path);
        set_field_text(r, WORKFILE, file.c_str());
        compareMode(r, false);
    }
}

// The output radio box: File asks for the output file name.
void device_radioCB(Widget toggle, XtPointer dialog, XtPointer) {
    auto *r = static_cast<DialogRec *>(dialog);
    if (!XmToggleButtonGetState(toggle)) return;
    deviceMode(r, toggle == r->toggles[TOFILE]);
    set_field_text(r, OUTFILE, "");
}

// Reads a one-entry field without its leading blanks into buffer (size
// bytes); 0 after message 999, 1153 (more bytes than the field takes
// characters) or 1100 (when it does not fit).
static int oneEntry(DialogRec *r, int field, char *buffer, size_t size) {
    char *t = field_text(r, field);
    int ok = issingle(t, r->dialog) && name_fits(r->texts[field], remove_blanks(t), r->dialog);
    if (ok) {
        const char *v = t;
        if (strlen(v) >= size) {
            stdError(msgGet(1100, (int)size - 1), r->dialog);
            ok = 0;
        } else {
            strcpy(buffer, v);
        }
    }
    XtFree(t);
    return ok;
}

// Appends one side's extraction arguments (fields firstField onwards) to
// command (4096 bytes); 1, or 0 when a field was refused.
int build_file_command(DialogRec *r, char *command, char *path, char *release, char *version, int expandKeywords,
                       int firstField) {
    if (!oneEntry(r, firstField, path, NAME_BYTES) || !oneEntry(r, firstField + 1, release, RELEASE_BYTES) ||
        !oneEntry(r, firstField + 2, version, VERSION_BYTES))
        return 0;
    std::string line = command;
    line += r->flagLiteral[firstField];
    shell_words(line, path, true);
    line += r->flagLiteral[firstField + 1];
    shell_words(line, release, true);
    if (*version) {
        line += r->flagLiteral[firstField + 2];
        shell_words(line, version, true);
    }
    if (!expandKeywords) line += " -nokeys ";
    if (line.size() >= LINE_BYTES) {
        stdError(msgGet(1100, (int)LINE_BYTES - 1), r->dialog);
        return 0;
    }
    strcpy(command, line.c_str());
    return 1;
}

// Extracts one side into a new temporary file: templ (1025 bytes) holds
// the name template and, once the file exists, its full path (else it is
// emptied).  1 on success; 0 after the refusal, the File program's error
// or message 1010 was shown.
int write_diff_file(DialogRec *r, char *command, char *path, char *release, char *version, int expandKeywords,
                    char *templ, int firstField) {
    std::string name = std::string(TEMP_DIRECTORY) + templ;
    templ[0] = '\0';
    if (!build_file_command(r, command, path, release, version, expandKeywords, firstField)) return 0;
    if (name.size() >= NAME_BYTES) return stdError(msgGet(1010, TEMP_DIRECTORY), r->dialog), 0;
    strcpy(templ, name.c_str());
    int fd = mkstemp(templ);
    if (fd < 0) {
        templ[0] = '\0';
        stdError(msgGet(1010, TEMP_DIRECTORY), r->dialog);
        return 0;
    }
    close(fd);
    std::string line = command;
    line += " > ";
    shell_words(line, templ, true);
    char *output, *errors;
    lumen_command(line.c_str(), &output, &errors, nullptr);
    XtFree(output);
    if (!errors) return 1;
    stdError(errors, r->dialog);
    XtFree(errors);
    return 0;
}

// Runs the compare command on the two files to the device (0 screen, 1
// printer, 2 file) and shows the results; 1 when it ran, 0 when the output
// file was refused.
int compare_files(DialogRec *r, const char *file1, const char *file2, int device) {
    char *compare = field_text(r, COMPARE);
    putUdbCompareCommand(compare);
    std::string line = compare;
    XtFree(compare);
    line += ' ';
    shell_words(line, file1, true);
    line += ' ';
    shell_words(line, file2, true);
    if (device == 1) {
        line += " | ";
        line += getUdbPrintCommand();
    } else if (device == 2) {
        char name[NAME_BYTES];
        if (!oneEntry(r, OUTFILE, name, sizeof name)) return 0;
        // The shell's redirection empties the output before the compare
        // reads its inputs: an output that is one of them is refused.
        const char *inputs[] = {file1, file2};
        if (fileOutputIsInput(name, inputs, 2)) return stdError(tavoMessage(1927, name, ""), r->dialog), 0;
        if (!is_tmp_writable(name)) return stdError(msgGet(1010, TEMP_DIRECTORY), r->dialog), 0;
        line += " > ";
        shell_words(line, name, true);
    }
    command_start(r, line.c_str());
    char *output, *errors;
    lumen_command(r->command, &output, &errors, nullptr);
    if (device == 0 && !output && !errors) stdInfo(msgGet(1098), r->parent);
    display_results(r, output, errors, 1);
    command_free(r);
    return 1;
}

// Removes a temporary file that was made (its path not empty).
static void removeTemporary(const char *path) {
    if (*path) unlink(path);
}

// OK and Apply: extracts the first side, then the second or takes the
// workstation file, compares, and removes the temporary files.
void file_show_diff_OK(Widget, XtPointer dialog, XtPointer callData) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    auto *cb = static_cast<XmAnyCallbackStruct *>(callData);
    r->keepOpen = cb && cb->reason == XmCR_APPLY;
    set_cursor(150, r->dialog, r->parent, nullptr);
    auto done = [&] { set_cursor(0, r->dialog, r->parent, nullptr); };
    if (!all_fields_in_type3(r->requiredTexts)) {
        stdError(msgGet(1050), r->dialog);
        return done();
    }
    if (!fields_fit_columns(r)) return done();  // before either side is extracted
    bool server = isSet(r, SERVER), expand = isSet(r, KEYWORDS);
    int device = get_device(r);
    char command1[LINE_BYTES], command2[LINE_BYTES], path[NAME_BYTES], release[RELEASE_BYTES], version[VERSION_BYTES];
    char first[NAME_BYTES] = "ShowDifferences1XXXXXX", second[NAME_BYTES] = "ShowDifferences2XXXXXX";
    strcpy(command1, r->stem), strcpy(command2, r->stem);
    if (!write_diff_file(r, command1, path, release, version, expand, first, PATH1)) {
        removeTemporary(first);
        return done();
    }
    if (server) {
        if (write_diff_file(r, command2, path, release, version, expand, second, PATH2))
            compare_files(r, first, second, device);
        removeTemporary(first), removeTemporary(second);
        return done();
    }
    char file[NAME_BYTES];
    struct stat st;
    if (!oneEntry(r, WORKFILE, file, sizeof file)) {
        removeTemporary(first);
        return done();
    }
    if (stat(file, &st) == 0 && S_ISDIR(st.st_mode)) {
        stdError(msgGet(1047, file), r->dialog);
        removeTemporary(first);
        return done();
    }
    compare_files(r, first, file, device);
    removeTemporary(first);
    done();
}
