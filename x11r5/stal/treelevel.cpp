// treelevel.cpp - the Level Change History window (23): its builder, the
// loading of one level of one release from the raw bChangeView lines (the
// release, the level, a track per defect or feature, a component per track
// that changed it, a node per changed file version), and the frame that
// the File Change History window shares with it.
#include <Xm/TextF.h>

#include <cstring>
#include <string>
#include <vector>

#include "stal.h"
#include "treeview.h"

// Loads the file versions of one level into a tree and supplies the window frame that both history
// windows are built on. level_TreeView raises or builds the window and GetLevelInfo fills it,
// reading rows through RawWalk and nesting them by comparing each with the last. The two globals
// here hold the records of the open windows; while one is null, the next request builds a new
// window. historyGone clears them when a shell is destroyed, so a record lives as long as its
// window.
TreeViewRec *levelTreeView, *fileTreeView;
Widget history_background_popup(Widget clip);
void history_loaded(TreeViewRec *view);
extern const char *const HISTORY_MARKER;
void level_open_dialog(Widget item, XtPointer view, XtPointer callData);

// Destroy callback of a history window's shell: forgets and frees the record.
static void historyGone(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    // One callback serves both windows, so it compares before clearing; a pointer left set would
    // make the next open use freed memory.
    if (levelTreeView == view) levelTreeView = nullptr;
    if (fileTreeView == view) fileTreeView = nullptr;
    XtFree(reinterpret_cast<char *>(view));
}

// Builds a history window: frame, print dialog, menus, popups; returns its record.
TreeViewRec *build_history_window(int window, int title, int icon, int menubarHelp, int clientHelp, int fileMenu,
                                  int fileHelp, int viewHelp, int helpEntry, XtCallbackProc openDialog) {
    // The zeroed memory matters: currentNode and nodePopup must start null, since the mouse
    // handlers and history_loaded test them.
    auto *view = reinterpret_cast<TreeViewRec *>(XtCalloc(1, sizeof(TreeViewRec)));
    view->handler = tree_button_event;
    Widget menubar, work;
    std::string t = uiText(title), i = uiText(icon);
    Widget shell = create_skeleton(t.c_str(), i.c_str(), &menubar, &work, view, window, menubarHelp, clientHelp);
    Create_Print_Dialog(view);
    TreeFileItemRec item{};
    snprintf(item.label, sizeof item.label, "%s", uiText(fileMenu));
    snprintf(item.accelerator, sizeof item.accelerator, "Ctrl <Key>O");
    snprintf(item.acceleratorText, sizeof item.acceleratorText, "%s", uiText(938));
    item.mnemonic = uiText(95)[0];
    item.callback = openDialog;
    create_tree_file_pulldown(menubar, shell, window, &item, view, fileHelp);
    create_tree_view_pulldown(menubar, view, NO_WINDOW, viewHelp);
    create_options(menubar, shell);
    create_help(menubar, shell, helpEntry);
    Widget clip = nullptr;
    XtVaGetValues(view->swindow, XmNclipWindow, &clip, nullptr);
    view->backgroundPopup = history_background_popup(clip);
    // The handler sits on the clip window, so it also gets presses where no node lies and can
    // offer the background popup.
    XtAddEventHandler(clip, ButtonPressMask, False, handle_tree_button3_event, view);
    XtAddCallback(shell, XmNdestroyCallback, historyGone, view);
    return view;
}

// The raw output as wide text, split into lines of exactly count fields:
// each field converted into a buffer of its size (too long: message 1049
// and empty).
struct RawWalk {
    std::vector<wchar_t> wide;
    // Points into wide, so a copied RawWalk would still read from the original's buffer.
    wchar_t *at;
    RawWalk(char *out, Widget parent) : wide(strlen(out) + 1) {
        convertToWideChar(out, wide.data(), (int)wide.size(), parent);
        at = wide.data();
    }
    // Reads one row into values[0] to values[n-1] and returns false at the end of the text. sizes
    // goes by output position, while which gives the raw column and must stay below count; count
    // must not exceed MAX_COLUMNS.
    bool next(int count, const int *sizes, const int *which, std::string *values, int n, Widget parent) {
        if (!at || !*at) return false;
        wchar_t *fields[MAX_COLUMNS];
        at = fill_raw_record(at, fields, count);
        for (int k = 0; k < n; k++) {
            std::vector<char> buffer(sizes[k], '\0');
            convertToString(buffer.data(), fields[which[k]], sizes[k], parent);
            values[k] = buffer.data();
        }
        return true;
    }
};

// Asks for the rows sorted by defect, component and path, the same order as the tree's nesting, so
// equal defects and components arrive together and share a node. Returns 1 after a load; on a
// failed command or no output it returns 0 before the tree is touched.
int GetLevelInfo(const char *release, const char *level, TreeViewRec *view, Widget parent) {
    std::string rel = release, lev = level;  // the texts may live in the tree being replaced
    std::string clause = "releaseName in ('";
    sqlInside(clause, rel.c_str());
    clause += "') and levelName in  ('";
    sqlInside(clause, lev.c_str());
    clause += "') order by defectName,compName,pathName";
    std::string line = "Report -view bChangeView  -raw -where ";
    shellWord(line, clause.c_str());
    char *out = nullptr;
    if (!send_command(line.c_str(), &out, parent)) return 0;
    if (!out) {
        stdError(msgGet(1061, lev.c_str(), rel.c_str()), parent);
        return 0;
    }
    reset_tree(view);
    hold_tree(view, 1);
    Widget root = create_new_node(view, nullptr, rel.c_str(), 4, "", "", rel.c_str(), handle_button_event);
    // history_loaded colours the current node without a null test, so the root must be set here.
    view->currentNode = root;
    Widget levelNode = create_new_node(view, root, lev.c_str(), 0, "", "", rel.c_str(), handle_button_event);
    {
        RawWalk walk(out, parent);
        static const int sizes[5] = {48, 96, 588, 96, 48}, which[5] = {0, 1, 2, 3, 4};
        std::string f[5], prevDefect = HISTORY_MARKER, prevComp = HISTORY_MARKER;
        Widget track = nullptr, comp = nullptr;
        while (walk.next(5, sizes, which, f, 5, parent)) {
            if (f[0] != prevDefect) {
                prevDefect = f[0];
                // A new defect forgets the component: rows D1/C1 and D2/C1 need a C1 node under
                // each track, and without this the second row would land under D1.
                prevComp = HISTORY_MARKER;
                track = create_new_node(view, levelNode, f[0].c_str(), 1, "", "", rel.c_str(), handle_button_event);
            }
            if (f[1] != prevComp) {
                prevComp = f[1];
                comp = create_new_node(view, track, f[1].c_str(), 2, "", "", rel.c_str(), handle_button_event);
            }
            // f[3] is stored as the node's detail, which ShowFileContents later passes as the
            // version; f[4] appears only in the label.
            create_new_node(view, comp, f[2].c_str(), 7, f[3].c_str(), f[4].c_str(), rel.c_str(),
                            handle_button_event);
        }
    }
    hold_tree(view, 0);
    XtFree(out);
    SelectionBlock *block = &xlumen.selection[WIN_LEVEL_TREE];
    kill_list(block);
    // Level first, release second: level_open_dialog reads the keys in this order for its presets.
    add_link(block, 1, lev.c_str(), rel.c_str(), "", "");
    block->count = 1;
    history_loaded(view);
    return 1;
}

void level_TreeView(Widget, XtPointer callerWindow, XtPointer) {
    int caller = (int)(long)callerWindow;
    SelectionBlock *levels = &xlumen.selection[11];
    Widget over = caller >= 0 && caller < WIN_COUNT && xlumen.window[caller] ? xlumen.window[caller] : xlumen.appShell;
    // Two or more selected levels are refused whichever window asked, as a tree shows one level.
    if (levels->count >= 2) return stdError(msgGet(1057), over);
    std::string level, release;
    bool take = caller == 11 && levels->count >= 1 && levels->head;
    if (take) {
        level = levels->head->key[0] ? levels->head->key[0] : "";
        release = levels->head->key[1] ? levels->head->key[1] : "";
    }
    if (levelTreeView && xlumen.window[WIN_LEVEL_TREE]) {
        Widget s = levelTreeView->shell;
        if (XtIsRealized(s)) XMapRaised(XtDisplay(s), XtWindow(s));
        if (take) {
            set_cursor(150, s, nullptr);
            GetLevelInfo(release.c_str(), level.c_str(), levelTreeView, s);
            set_cursor(0, s, nullptr);
        }
        return;
    }
    levelTreeView =
        build_history_window(WIN_LEVEL_TREE, 453, 968, 61, 62, 31, 66, 67, 60, level_open_dialog);
    Widget shell = levelTreeView->shell;
    XtPopup(shell, XtGrabNone);
    if (take) {
        set_cursor(150, shell, nullptr);
        GetLevelInfo(release.c_str(), level.c_str(), levelTreeView, shell);
        set_cursor(0, shell, nullptr);
    }
    HardSetIcon(shell);
    setfocus(shell);
}
