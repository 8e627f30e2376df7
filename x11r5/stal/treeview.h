// treeview.h - the records and operations of the three tree windows
// (Component Tree 22, Level Change History 23, File Change History 24):
// the per-window record, the node record, the shared frame, printing, the
// multibyte string helpers, and each window's own operations.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <cstdint>
#include <string>

#include "Tree.h"
#include "dialog.h"

constexpr int XPR_DEVICES = 10;
constexpr int XPR_DEVICE_BYTES = 60;
constexpr int WIN_COMP_TREE = 22, WIN_LEVEL_TREE = 23, WIN_FILE_TREE = 24;

struct TreeViewRec;
// The node event handler of a window: (node, record, event, click code).
typedef void (*NodeEventHandler)(Widget node, TreeViewRec *view, XEvent *event, int code);

// The window's Print Nodes dialog.
struct PrintDialogRec {
    Widget dialog;
    Widget devices[XPR_DEVICES];
    Widget reverse;
    Widget date;
    Widget title;
    int device;
};

struct LineAnchor {
    int32_t x, y;
};

// One open tree window.
struct TreeViewRec {
    Widget currentNode;
    Widget tree;
    Widget printItem;
    Widget shell;
    Widget swindow;
    Widget spacingForm;
    Widget nodePopup;
    Widget backgroundPopup;
    LineAnchor *anchors;
    int anchorCount;
    int pointerX, pointerY;
    PrintDialogRec print;
    unsigned char lineHidden;
    unsigned char colorsKnown;
    int drawingMode;  // -1 none, 0 link, 1 reparent
    int layout;       // 0 left to right, 1 top down
    Dimension hSpacing, vSpacing;
    int nodeCount;
    int selectedCount;
    int selectedCapacity;
    Widget *selected;
    NodeEventHandler handler;
    // Node popup items: component tree 0..5 = Expand Upward One Level,
    // Expand Upward Fully, Expand Downward One Level, Expand Downward
    // Fully, Hide Subnodes, Show Subnodes; history trees 0..5 = Hide
    // Subnodes, Show Subnodes, popup title, Show Contents, Show Note
    // History, Show Details.
    Widget popupItems[10];
    int window;
};

// The first item of a tree window's File menu.
struct TreeFileItemRec {
    char label[50];
    char accelerator[30];
    char acceleratorText[30];
    char mnemonic;
    XtCallbackProc callback;
};

// The record behind every node label (its userData).
struct TreeNodeRec {
    char name[588];
    char detail[96];
    char release[48];
    unsigned char childrenLoaded;
    unsigned char parentsShown;
    int32_t kind;  // 0 level ... 7 changed file
    int32_t selectionIndex;
    TreeViewRec *treeView;
};

// ---- process-wide state of the frame (treeviewUtil.cpp) ----
extern Pixel focus_fg_color, focus_bg_color, node_fg_color, node_bg_color;
extern int doubleClickInterval;
extern char xprDevices[XPR_DEVICES][XPR_DEVICE_BYTES];
extern int xprDeviceCount;

// ---- the frame ----
// Opens the one-field dialog of a tree window that names the object to
// show: a required single word of label (maxLength) preset with initial,
// its button (message 717) calling matched, OK calling ok; the dialog's
// record knows view.  The dialog, or none.
Widget open_root_dialog(TreeViewRec *view, int window, int title, int label, int maxLength, const char *initial,
                        XtCallbackProc matched, XtCallbackProc ok, int help);
Widget create_skeleton(const char *title, const char *iconName, Widget *menubar, Widget *workRegion,
                       TreeViewRec *view, int window, int menubarHelp, int clientHelp);
void create_tree_file_pulldown(Widget menubar, Widget shell, int window, TreeFileItemRec *item, TreeViewRec *view,
                               int helpEntry);
void create_tree_view_pulldown(Widget menubar, TreeViewRec *view, int listWindow, int helpEntry);
void reset_tree(TreeViewRec *view);
void change_layout(Widget item, XtPointer view, XtPointer callData);
void change_spacing(Widget scale, XtPointer view, XtPointer callData);
void center_node(TreeViewRec *view);
void SubNodes(Widget item, XtPointer view, XtPointer callData);
void handle_button_event(Widget node, XtPointer view, XEvent *event, Boolean *goOn);
void single_click(XtPointer pending, XtIntervalId *timer);
// 1 and the output (the caller frees it; none when empty), or 0 after the
// standard-error text was shown over parent.
int send_command(const char *commandLine, char **outputText, Widget parent);
Widget DisplayChoices(const char *title, const char *listLabel, const char *commandLine, TreeViewRec *view,
                      Widget parent, Widget text, int fieldsPerLine, int fieldIndex, int helpEntry);
void list_selection(Widget list, XtPointer text, XtPointer callData);
void define_colors(TreeViewRec *view, Pixel *foreground, Pixel *background);
void ShowWindow(Widget w, XtPointer shown, XtPointer callData);
void FreeXmStringStorage(XmString *strings, int n);
void set_node_colors(Widget node, Pixel foreground, Pixel background);
// Holds the Tree widget of a load (on non-zero): no layout and no window
// of it on the screen until the release, which lays out and maps it once.
void hold_tree(TreeViewRec *view, int on);
// Pending click state, for the tests: whether a single click waits.
int pendingClickCount();
// Appends text to line as an SQL literal's inside (each ' doubled).
void sqlInside(std::string &line, const char *text);

// ---- printing ----
void Create_Print_Dialog(TreeViewRec *view);
void print_nodes(Widget dialog, XtPointer view, XtPointer callData);
void record_new_toggleValue(Widget toggle, XtPointer setter, XtPointer callData);
void record_new_device(Widget toggle, XtPointer view, XtPointer callData);
// The pipeline print_nodes runs for the clip window id (0 when too long).
int print_command_line(TreeViewRec *view, unsigned long windowId, std::string &line);

// ---- multibyte string helpers (ILSutil.cpp) ----
int ConvertToWC(wchar_t *out, const char *mb, int maxBytes, Widget parent);
int ConvertToWCString(wchar_t *out, const char *mb, int maxWide, Widget parent);
int ConvertToMBString(char *out, const wchar_t *wide, int maxBytes, Widget parent);
int ILSstrlen(const char *text, Widget parent);
char *ILSstrtok(char *text, const char *delimiters, Widget parent, int *errorFlag);
char *ILSstrncpy(char *destination, const char *source, int n, Widget parent);
int ILSstrcspn(const char *text, const char *reject, Widget parent);
char *ILSstrchr(const char *text, char c, Widget parent, int *errorFlag);
char *ILSstrrchr(const char *text, char c, Widget parent, int *errorFlag);

// ---- the component tree (treecomp.cpp, treecompCB.cpp) ----
extern int commandSuccessful;
Widget create_comp_node(Widget parent, TreeViewRec *view, TreeNodeRec *record);
int treecomp_init_node(const char *name, TreeViewRec *view, Widget parent);
void Create_Open_Dialog(Widget item, XtPointer view, XtPointer callData);
void treecomp_button_event(Widget node, TreeViewRec *view, XEvent *event, int code);
void handle_treecomp_button3_event(Widget w, XtPointer view, XEvent *event, Boolean *goOn);
void handle_drag_select(Widget node, XtPointer view, XEvent *event, Boolean *goOn);
void add_selected(Widget node, TreeViewRec *view, TreeNodeRec *record);
void remove_from_selected(Widget node, TreeViewRec *view);
void extend_one_level(Widget item, XtPointer view, XtPointer callData);
void extend_fully(Widget item, XtPointer view, XtPointer callData);
void get_parent(Widget item, XtPointer view, XtPointer callData);
void get_all_parent(Widget item, XtPointer view, XtPointer callData);
void construct_components(TreeViewRec *view, char *buffer);
Widget clone_node(Widget newParent, Widget node);
void clone_all_subnodes(Widget copy, Widget source);
void start_drawing_mode(Widget item, XtPointer view, XtPointer callData);
void draw_line(TreeViewRec *view);
void reset_tree_events(TreeViewRec *view);
void link_nodes(Widget target, TreeViewRec *view);
void reparent_nodes(Widget target, TreeViewRec *view);
void unlink_nodes(Widget item, XtPointer view, XtPointer callData);
void delete_nodes(Widget item, XtPointer view, XtPointer callData);
void delete_nodes_OK(Widget box, XtPointer clientData, XtPointer callData);
void ShowDetails(Widget w, XtPointer view, XtPointer callData);
void treecomp_show_process(Widget item, XtPointer view, XtPointer callData);
void ShowDefsAndFeas(Widget item, XtPointer view, XtPointer callData);
void invoke_other_windows(Widget item, XtPointer view, XtPointer callData);
Widget create_treecomp_popup1(Widget parent, TreeViewRec *view);
void treecomp_create_comp(Widget item, XtPointer view, XtPointer callData);
void treecomp_recreate_comp(Widget item, XtPointer view, XtPointer callData);
void treecomp_modify_name(Widget item, XtPointer view, XtPointer callData);
void treecomp_reassign_owner(Widget item, XtPointer view, XtPointer callData);
void treecomp_modify_properties(Widget item, XtPointer view, XtPointer callData);
void treecomp_defect_create(Widget item, XtPointer view, XtPointer callData);
void treecomp_feature_create(Widget item, XtPointer view, XtPointer callData);
void treecomp_access_create(Widget item, XtPointer view, XtPointer callData);
void treecomp_notify_create(Widget item, XtPointer view, XtPointer callData);
extern TreeViewRec *compTreeView;  // the open Component Tree's record, or none

// ---- the history trees (treelevel*.cpp, treefile*.cpp) ----
Widget create_new_node(TreeViewRec *view, Widget parentNode, const char *name, int kind, const char *detail,
                       const char *extra, const char *release, XtEventHandler handler);
void tree_button_event(Widget w, TreeViewRec *view, XEvent *event, int reason);
void handle_tree_button3_event(Widget w, XtPointer view, XEvent *event, Boolean *goOn);
Widget create_tree_common_popup1(Widget parent, TreeViewRec *view);
void ShowNoteHistory(Widget w, XtPointer view, XtPointer callData);
void ShowFileContents(Widget w, XtPointer view, XtPointer callData);
int GetLevelInfo(const char *release, const char *level, TreeViewRec *view, Widget parent);
int get_file_change_history(const char *path, const char *release, TreeViewRec *view, Widget parent);
void level_TreeView(Widget, XtPointer, XtPointer);
void file_TreeView(Widget, XtPointer, XtPointer);
void file_open_dialog(Widget item, XtPointer view, XtPointer callData);
extern TreeViewRec *levelTreeView, *fileTreeView;
