// stal.h - the operations of the graphical client's shell: catalogues and
// texts, preferences, the command runner, message boxes and help, the small
// helpers, start-up and the Tasks window, and the services of the other
// parts of the client that the shell calls.
//
// Texts handed back belong to the part that says so beside the operation;
// results follow the client's rule: 1 for yes or done, 0 for no or failed,
// unless said otherwise.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>
#include <nl_types.h>

#include <string>
#include <vector>
#include <cwchar>

#include "xlumen.h"

// ---- catalogues and texts (nls.cpp, uimsg.cpp, help.cpp) ----
constexpr int UI_MSG_COUNT = 1254;
extern const char *msg_entries[UI_MSG_COUNT + 1];
void init_msg_default();
nl_catd catalogOpen(const char *name, int flag);
const char *catalogGet(nl_catd catalog, int set, int number, const char *defaultText);
void catalogClose(nl_catd catalog);
const char *uiText(int number);  // message number of the UI catalogue, set 1
char *msgGet(int number, ...);   // formats into xlumen.msgBuff and returns it
XmString createNLstring(const char *text);
char *getNLstring(XmString string);  // XtMalloc'd, caller frees
int get_MB_strlen(const char *text, int maximum);
int get_dsp_width(const char *text);
void convertToWideChar(char *text, wchar_t *wideBuffer, int count, Widget parent);
void convertToString(char *buffer, wchar_t *wideText, int size, Widget parent);
int getwc_dsp_width(wchar_t wideChar, Widget parent);
int getw_dsp_width(const wchar_t *wideText, int n, Widget parent);

struct HelpEntry {
    int set;
    int number;
    Widget widget;
    const char *defaultText;
};
constexpr int HELP_COUNT = 436;
extern HelpEntry help_entries[HELP_COUNT];
void init_help_default();

// ---- preferences (prefs.cpp) ----
constexpr int TASK_SLOTS = 100;  // task slots and mapping slots
// One stored task: its texts are the preference database's own.
struct TaskRec {
    char *description;
    char *window;
    char *query;
};
void setUserDefaultPreferences();
void createUserPreferencesDatabase();
void getUserPreferences();
const char *userPreferencesPath();
// The owner of the user's file when the last write refused it as a file of
// another user than the effective one (message 1814 or 1815), else none.
const char *userPreferencesForeignOwner();
const char *getUdbFamily();
const char *getUdbUserID();
const char *getUdbDirectory();
const char *getUdbLogFileName();
const char *getUdbPrintCommand();
const char *getUdbCompareCommand();
Boolean getUdbMultipleInfoWindows();
Boolean getUdbAutoRefresh(int window);
Boolean getUdbConfirmation(int window);
const char *getUdbQuery(int window);
const char *getUdbTaskDesc(int slot);
const char *getUdbTaskWindow(int slot);
const char *getUdbTaskQuery(int slot);
void putUdbFamily(const char *text);
void putUdbUserID(const char *text);
void putUdbDirectory(const char *text);
void putUdbPrintCommand(const char *text);
void putUdbLogFileName(const char *text);
void putUdbAutoRefresh(Boolean flag, int window);
void putUdbConfirmation(Boolean flag, int window);
void putUdbQuery(const char *where, int window);
void putUdbTask(const char *description, const char *query, const char *window, int slot);
void delUdbTask(int slot, int count);
void insertUdbTask(const char *description, const char *query, const char *window, int slot, int count);
const char *getUdbExtractHost();
const char *getUdbExtractDirectory();
const char *getUdbUID();
const char *getUdbGID();
const char *getUdbFilePermission();
const char *getUdbDirectoryPermission();
const char *getUdbInitialComponent();
const char *getUdbXprDevName();
Boolean getUdbXprReverse();
Boolean getUdbPrintDate();
Boolean getUdbDisplayCmdBox();
int getUdbLayout();
const char *getUdbSaveFileName(int window);
const char *getUdbMappingPrefix(int slot);
const char *getUdbMappingRelease(int slot);
const char *getUdbMappingComponent(int slot);
void putUdbCompareCommand(const char *text);
void putUdbExtractHost(const char *text);
void putUdbExtractDirectory(const char *text);
void putUdbUID(const char *text);
void putUdbGID(const char *text);
void putUdbFilePermission(const char *text);
void putUdbDirectoryPermission(const char *text);
void putUdbInitialComponent(const char *text);
void putUdbXprDevName(const char *text);
void putUdbXprReverse(Boolean flag);
void putUdbPrintDate(Boolean flag);
void putUdbDisplayCmdBox(Boolean flag);
void putUdbMultipleInfoWindows(Boolean flag);
void putUdbLayout(int layout);
void putUdbSaveFileName(const char *name, int window);
void putUdbMapping(const char *prefix, const char *release, const char *component, int slot);
void getUdbAllTasks(TaskRec tasks[TASK_SLOTS]);
void putUdbAllTasks(const TaskRec tasks[TASK_SLOTS]);
// Setters leave the file alone while held; writeUserPreferences writes it
// (0, or -1 with errno when the file stays as it was).
void holdUserPreferencesWrites(bool hold);
int writeUserPreferences();
// The largest preference file that is read or written: 4 MiB.  A .tavorc
// of the client's few hundred keys (100 tasks and mappings, 27 windows)
// holds some tens of kilobytes even with long queries; a larger file is
// no such file (a crash-damaged one of NUL bytes, say) and is refused.
constexpr size_t PREFS_FILE_LIMIT = 4u << 20;
// The preferences of every user that has no .tavorc yet.
constexpr const char *PREFS_SYSTEM_FILE = "/usr/lib/X11/system.tavorc";
// The text of the whole preference database as the resource manager writes
// a file.  Returns 0, or -1 with errno (ENOMEM, EFBIG past the bound).
int preferencesText(std::string *text);
// The errno of the failed read of .tavorc at the load, 0 when it was read
// or was not there.
int userPreferencesReadError();
// Message n of tavo.cat (its built-in default when the catalog has none)
// formatted with the preference file's path and text, in xlumen.msgBuff.
const char *userPreferencesMessage(int n, const char *text);
// Message n of tavo.cat with its built-in default, formatted with two texts
// into xlumen.msgBuff and returned (valid until the next message).
const char *tavoMessage(int n, const char *first, const char *second);
// The same with two numbers (the width messages 1153 and 1154).
const char *tavoMessageNumbers(int n, int first, int second);
void convertBooleanToString(char *buffer, Boolean flag);
int convertStringToBoolean(const char *text, Boolean *flag);

// ---- the command runner (runner.cpp) ----
void lumen_command(const char *commandLine, char **outputText, char **errorText, const char *inputText);
// The working box that shows while a command runs (none before the first run).
Widget runnerWorkingBox();
void log_command(const char *text);
void display_info(char *text, Widget parent, int mode);
void display_error(char *text, Widget parent);
int countLines(const char *text);
void execute_program(const char *commandLine, Widget parent);
Boolean freeWorkProc(XtPointer memory);
void return_storage(Widget w, XtPointer memory, XtPointer callData);
// What a program built on the shell adds around every command line: calls
// before and after it (none: nothing) and the label of the child's exec
// failure ("tavo").
struct RunnerHooks {
    void (*before)();
    void (*after)();
    const char *label;
};
extern RunnerHooks runnerHooks;
// Appends text to line as one shell word in single quotes.
void shellWord(std::string &line, const char *text);

// ---- message boxes, text windows, help (msgbox.cpp) ----
void stdInfo(const char *text, Widget parent);
void stdError(const char *text, Widget parent);
void warning(const char *text, Widget parent);
void question(const char *text, Widget parent, XtCallbackProc yesCallback);
void outwindow(const char *text, const char *title, Widget parent, Boolean printable,
               const char *pixmapName, const char *textName, int helpEntry, unsigned char dialogStyle);
void error(const char *text, Widget parent);
void FmHelpCB(Widget w, XtPointer helpEntry, XtPointer callData);
char *append_report_process(const char *helpText, Widget parent);

// ---- helpers (util.cpp) ----
void set_cursor(int on, ...);  // widgets ended by nullptr
int is_blank(const char *text);
char *remove_blanks(char *text);
int issingle(const char *text, Widget parent);
int words_closed(const char *text, Widget parent);
// The words of a field of names (util.cpp): field_words reads them (0 or
// 1285, a quote not closed), field_word writes one name as a field shows
// it, field_append adds one to a field's text after a blank.
int field_words(const char *text, std::vector<std::string> &words);
std::string field_word(const char *name);
void field_append(std::string &text, const char *name);
char *check_single(const char *text, char *errorBuffer);
void cancelCB(Widget w, XtPointer clientData, XtPointer callData);
void unmanageCB(Widget w, XtPointer child, XtPointer callData);
void setfocus(Widget shell);
void HardSetIcon(Widget shell);
Widget GetTopShell(Widget w);
Widget find_top(Widget w);
int find_index(Widget *widgets, Widget w, int count);
int get_window_ndx(Widget shell);
int get_pathTop(char *prefix, char *path);
void remove_prefix(char *path, const char *prefix);
int is_tmp_writable(const char *path);
long get_file_size(const char *path);
void printBufCB(Widget w, XtPointer text, XtPointer callData);
void do_nothing();
void installPictures(Display *display);

// ---- start-up (startup.cpp) ----
int tavoStart(int *argc, char **argv);  // main's steps up to the event loop; 0 or exit status
String *clientFallbackResources();      // the fallback resources of class "Tavo"
void get_resources();
void init_options();
void check_args(int *argc, char **argv, Widget parent);
void warn_args(int message, int *argc, char **argv, Widget parent);  // the arguments left, in a warning box
void put_tavo_in_background();
void warning_handler(String message);
void error_handler(String message);
void getTavoHostname();
int openLogFile(const char *fileName, Widget parent);

// ---- Tasks window and task list (tasks.cpp) ----
void task(Widget w, XtPointer clientData, XtPointer callData);
Widget create_task_list(Widget workArea, Widget ignored, int window, XtCallbackProc defaultAction, int helpEntry);
int numOfTasks();
void buildTaskList(Widget list, ListItemTable *itemTable);
void task_listCB(Widget list, XtPointer clientData, XtPointer callData);
void list_add_item(Widget list, const char *text, ListItemTable *itemTable, int position);
void list_delete_item(Widget list, int position, ListItemTable *itemTable);
void list_replace_item(Widget list, int position, const char *text);
char *list_get_item(Widget list, int position);
int list_get_selPos(Widget list);
int list_get_itemCount(Widget list);

// ---- the window frame bits the shell uses (frame.cpp) ----
void setStatusArea(Widget statusArea, const char *user, const char *host, const char *family);
void setAllStatusAreas(const char *user, const char *host, const char *family);
void createTaskStatusArea(Widget workArea, Widget *statusArea);
void set_icon(int window);
void iconifyCB(Widget w, XtPointer clientData, XtPointer callData);

// ---- Options dialogs, exit and tasks (tavoCB.cpp, taskCB.cpp), the tree windows' start-up,
// and the record of window openings (openings.cpp) ----
void lumen_set_family(Widget w, XtPointer parent, XtPointer callData);
void lumen_set_become(Widget w, XtPointer parent, XtPointer callData);
void lumen_set_top(Widget w, XtPointer parent, XtPointer callData);
void lumen_set_printer(Widget w, XtPointer parent, XtPointer callData);
void set_logFileName(Widget w, XtPointer parent, XtPointer callData);
void create_task_query(Widget w, XtPointer window, XtPointer callData);
int valid_family(const char *family, const char *user, char **errorText);
void lumen_exit_OK();
void lumen_exit(Widget w, XtPointer shell, XtPointer callData);
void lumen_close_all(Widget w, XtPointer shell, XtPointer callData);
void task_create(Widget w, XtPointer shell, XtPointer callData);
void task_reorder(Widget w, XtPointer shell, XtPointer callData);
void task_modify(Widget w, XtPointer shell, XtPointer callData);
void task_delete(Widget w, XtPointer shell, XtPointer callData);
void task_execute(Widget w, XtPointer list, XtPointer callData);
void setExecButtonCB(Widget list, XtPointer button, XtPointer callData);
void fillTitleTable();
void InitTreeView();
// What the window builders were asked: how often, with which where clause
// (none counts as no clause); the Tasks window's log of what it opened.
struct WindowOpening {
    int count;
    bool hadWhere;
    std::string where;
};
extern WindowOpening windowOpenings[WIN_COUNT];
void note_window_opening(int window, const char *where);
Widget setFamilyDialog();
void update_cmd_box(Widget commandBox, const char *where);

// ---- window frame (frame.cpp) ----
void setRecordArea(Widget recordArea, int total, int selected);
void createStatusArea(Widget workArea, int window);
void create_toplevel(const char *title, const char *iconName, const char *format, int window, Widget *shell,
                     Widget *menubar, Widget *workArea, int helpEntry);
void close_window(Widget w, XtPointer window, XtPointer callData);
void PositionWindow(Widget shell);

// ---- column layouts (layout.cpp) ----
void init_list();
int get_num_fields(int rawFieldCount, const int *displayMap);

// ---- raw report lists (rawlist.cpp) ----
Widget create_list(Widget workArea, int window, int helpEntry);
void title_syncCB(Widget listScrollBar, XtPointer window, XtPointer callData);
void align_title(int window);
void handleLeftScrollWindow(Widget w, XEvent *event, String *params, Cardinal *count);
void setLeft(Widget w);
int report_command(std::string &command, int window, const char *where);
int issue_report(const char *where, int window, Widget parent, Boolean remember);
void def_list(Widget w, XtPointer window, XtPointer callData);
void refresh(Widget w, XtPointer window, XtPointer callData);
int fill_list(char *rawOutput, int window);
void fill_choices(char *rawOutput, const int *widths, const int *displayMap, int rawFieldCount,
                  ListItemTable *itemTable);
int analyse_buffer(const wchar_t *wideText, int *widths, int rawFieldCount, Widget parent);
wchar_t *fill_raw_record(wchar_t *wideText, wchar_t **fields, int rawFieldCount);
int fill_list_record(wchar_t **fields, wchar_t **shown, const int *displayMap, int rawFieldCount);
void fill_line_item(wchar_t **shown, ListItemTable *itemTable, int shownCount, const int *widths,
                    const int *displayMap, Widget parent, std::vector<std::string> *fields = nullptr);
void reset_list(int recordCount, ListItemTable *itemTable, Widget list);
void update_list(Widget list, ListItemTable *itemTable);
void free_table(ListItemTable *itemTable);
void setFileButton(int hasRecords, int window);
std::string fill_title(const char *const *titles, const int *displayMap, const int *widths, int displayedCount);
void change_title(const char *titleLine, Widget titleWindow);

// ---- selections and show actions (selection.cpp) ----
const char *windowFormat(int window);
void set_list_rows(int window, std::vector<std::vector<std::string>> rows);
const std::vector<std::string> *list_row(int window, int position);
void scan_keys(const std::vector<std::string> &fields, const char *format, std::string keys[4]);
void selectionCB(Widget list, XtPointer window, XtPointer callData);
int anySelection(int window);
void add_link(SelectionBlock *block, int position, const char *key1, const char *key2, const char *key3,
              const char *key4);
void remove_link(SelectionBlock *block, Widget list, SelectionRecord *record);
void kill_list(SelectionBlock *block);
void show_action(Widget parent, SelectionRecord **head, void (*fill)(char *command, SelectionRecord *record));

// ---- selection actions (selaction.cpp) ----
int fill_template(std::string &command, const char *templ, char *const keys[4]);
int issue_batch_commands(const char *templ, Widget list, int *doneCount, SelectionBlock *block, char **errorText,
                         char **outputText);

// ---- the list-window frame and its menus (listframe.cpp, menus.cpp) ----
// Adds a window's own menus to its menu bar (view: its View pulldown, or none).
typedef void (*ObjectMenus)(Widget menubar, Widget shell, Widget view, int window);
Widget open_list_window(int window, const char *where, ObjectMenus objectMenus = nullptr);
int list_window_help(int window);
void create_file(Widget menubar, Widget shell, int window, QueryViewRec *queryTable, int helpEntry);
Widget create_view_cascade(Widget menubar, Widget shell, int window, int helpEntry);
void add_confirmation_menu(Widget menu, int window);
void add_refresh_menu(Widget menu, int window);
void confirmationVC(Widget toggle, XtPointer window, XtPointer callData);
void refreshVC(Widget toggle, XtPointer window, XtPointer callData);
void create_options(Widget menubar, Widget shell);
void create_help(Widget menubar, Widget shell, int helpEntry);
void query_help(Widget w, XtPointer shell, XtPointer callData);
void create_popup(Widget widget);
void create_popup_core(Widget menu);
void post_menu(Widget w, XtPointer popup, XEvent *event, Boolean *goOn);

// ---- related lists (related.cpp) ----
void sqlLiteral(std::string &clause, const char *text);
void build_show_query(const SelectionBlock *block, std::string &clause, int keyIndex);
void show_window(int window, const char *where);
void show_query_window(int source, int target, char *buffer, const char *head, const char *tail, int keyIndex);
void show_query_window2(int source, int target, char *buffer, const char *head1, const char *head2,
                        const char *tail, int keyIndex);

// ---- selection dispatchers (dispatch.cpp) ----
constexpr int KEY_SLOTS = 39;
// An action: opens a dialog over parent preset from the key slots; returns
// it, or none when it opened none.
typedef Widget (*DispatchAction)(Widget parent, char **keySlots);
void type_1(Widget item, XtPointer action, XtPointer callData);
void type_2(Widget item, XtPointer action, XtPointer callData);
void type_3(Widget item, XtPointer action, XtPointer callData);
void type_4(Widget item, XtPointer action, XtPointer callData);
void arrange(bool first, Widget dialog, int step);

// ---- command templates (templates.cpp): (4096-byte buffer, line) ----
void fillAccessTemplate(char *buffer, SelectionRecord *line);
void fillApprovalTemplate(char *buffer, SelectionRecord *line);
void fillComponentTemplate(char *buffer, SelectionRecord *line);
void fillComponentProcessTemplate(char *buffer, SelectionRecord *line);
void fillDefectTemplate(char *buffer, SelectionRecord *line);
void fillDefectProcessTemplate(char *buffer, SelectionRecord *line);
void fillFeatureTemplate(char *buffer, SelectionRecord *line);
void fillFeatureProcessTemplate(char *buffer, SelectionRecord *line);
void fillFileContentTemplate(char *buffer, SelectionRecord *line);
void fillFileHistoryTemplate(char *buffer, SelectionRecord *line);
void fillFixTemplate(char *buffer, SelectionRecord *line);
void fillLevelTemplate(char *buffer, SelectionRecord *line);
void fillNotifyTemplate(char *buffer, SelectionRecord *line);
void fillReleaseDetailsTemplate(char *buffer, SelectionRecord *line);
void fillReleaseLockedTemplate(char *buffer, SelectionRecord *line);
void fillReleaseProcessTemplate(char *buffer, SelectionRecord *line);
void fillSizingDetailsTemplate(char *buffer, SelectionRecord *line);
void fillSizingNotesTemplate(char *buffer, SelectionRecord *line);
void fillTestTemplate(char *buffer, SelectionRecord *line);
void fillTrackDetailsTemplate(char *buffer, SelectionRecord *line);
void fillTrackNotesTemplate(char *buffer, SelectionRecord *line);
void fillUserTemplate(char *buffer, SelectionRecord *line);
void fillVerifyTemplate(char *buffer, SelectionRecord *line);

// ---- Import and Choices (imports.cpp); client data: the dialog record ----
void release_import(Widget, XtPointer, XtPointer);
void environ_import(Widget, XtPointer, XtPointer);
void component_import(Widget, XtPointer, XtPointer);
void user_import(Widget, XtPointer, XtPointer);
void track_import(Widget, XtPointer, XtPointer);
void defect_import(Widget, XtPointer, XtPointer);
void feature_import(Widget, XtPointer, XtPointer);
void defect_feature_import(Widget, XtPointer, XtPointer);
void level_import(Widget, XtPointer, XtPointer);
void levlType_import(Widget, XtPointer, XtPointer);
void answer_import(Widget, XtPointer, XtPointer);
void accept_import(Widget, XtPointer, XtPointer);
void return_import(Widget, XtPointer, XtPointer);
void phase_import(Widget, XtPointer, XtPointer);
void def_prefix_import(Widget, XtPointer, XtPointer);
void des_prefix_import(Widget, XtPointer, XtPointer);
void severity_import(Widget, XtPointer, XtPointer);
void authority_import(Widget, XtPointer, XtPointer);
void interest_import(Widget, XtPointer, XtPointer);
void comprocess_import(Widget, XtPointer, XtPointer);
void relprocess_import(Widget, XtPointer, XtPointer);
void config_fields_import(Widget, XtPointer, XtPointer);
void create_choiceList(const char *command, int single, const char *title, Widget field, Widget parent,
                       const int *displayMap, int rawFieldCount);
void choice_replaceCB(Widget w, XtPointer field, XtPointer callData);
void choice_appendCB(Widget w, XtPointer field, XtPointer callData);

// ---- File operations (fileops.cpp); client data: the window number ----
void save_to_file(Widget, XtPointer, XtPointer);
void save_as_to_file(Widget, XtPointer, XtPointer);
void find_text(Widget, XtPointer, XtPointer);
void find_next(Widget, XtPointer, XtPointer);
void print_list(Widget, XtPointer, XtPointer);
void save_query(Widget, XtPointer, XtPointer);
void delete_query(Widget, XtPointer, XtPointer);
// Replaces the file path with text whole, or says why not in an error box
// over shell (messages 1032 and 1817) and leaves it.  1 or 0.
int saveResults(const char *path, const std::string &text, Widget shell);
int write_list_to_file(Widget w, int window, const char *path);
int write_report_to_file(Widget parent, int window, const char *path, int longForm);
void process_find_text(Widget w, int window, int next);
int visible_item(Widget list, int position);
void set_print_directory(const char *directory);

// ---- default actions (defaults.cpp) and the Information window (information.cpp) ----
void information(Widget w, XtPointer text, XtPointer callData);
Boolean infoWorkProc(XtPointer text);
Widget create_info_text(Widget workArea, int window, int helpEntry, const char *text);
void create_info_file(Widget menubar, Widget shell, int window, int helpEntry);
int write_text_to_file(Widget w, int window, const char *path);
void process_find_info_text(Widget w, int window, int next);
