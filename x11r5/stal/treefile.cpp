// treefile.cpp - the File Change History window (24): its builder and the
// loading of every recorded change of one file from the raw changeView
// lines (the file, a node per release, per level or "(NULL)", per track,
// and a node per version the track created).
#include <cstring>
#include <string>
#include <vector>

#include "stal.h"
#include "treeview.h"

// Fetches the recorded versions of one file as sorted text rows and turns them into a tree, in a
// window that is reused while it exists. file_TreeView takes the path and an optional release from
// window 8's selection, raises or builds the window, and calls get_file_change_history to fill it.
// The loader opens a new node where a row differs from the one before, so it relies on the sort
// order in the query. The old tree is replaced only once the command has returned output.
TreeViewRec *build_history_window(int window, int title, int icon, int menubarHelp, int clientHelp, int fileMenu,
                                  int fileHelp, int viewHelp, int helpEntry, XtCallbackProc openDialog);
void history_loaded(TreeViewRec *view);
extern const char *const HISTORY_MARKER;

// Returns 1 when a tree was loaded, which lets the dialog's OK button close the dialog, and 0 when
// the command failed or gave no output. A null release means all releases.
int get_file_change_history(const char *path, const char *release, TreeViewRec *view, Widget parent) {
    std::string p = path, rel = release ? release : "";
    std::string inner = "fileId in (select f.id from Files f, Path p where f.nuPathId=p.id and p.name='";
    sqlInside(inner, p.c_str());
    inner += "')";
    std::string clause;
    if (release) {
        clause = "releaseName='";
        sqlInside(clause, rel.c_str());
        clause += "' and " + inner + " order by levelName, versionSID ";
    } else {
        // The sort puts equal releases, then equal levels, next to each other, as the loop below
        // compares each row only with the previous one.
        clause = inner + " order by releaseName, levelName, versionSID";
    }
    std::string line = "Report -raw -view changeView -where ";
    shellWord(line, clause.c_str());
    char *out = nullptr;
    if (!send_command(line.c_str(), &out, parent)) return 0;
    if (!out) {
        stdError(msgGet(1060, p.c_str()), parent);
        return 0;
    }
    reset_tree(view);
    hold_tree(view, 1);
    Widget root = create_new_node(view, nullptr, p.c_str(), 5, "", "", "", handle_button_event);
    view->currentNode = root;
    {
        std::vector<wchar_t> wide(strlen(out) + 1);
        convertToWideChar(out, wide.data(), (int)wide.size(), parent);
        wchar_t *at = wide.data();
        // The marker differs from an empty string, so a first row with an empty level still opens
        // its "(NULL)" node instead of leaving levelNode null.
        std::string prevRel = HISTORY_MARKER, prevLevel = HISTORY_MARKER, prevDefect = HISTORY_MARKER;
        Widget relNode = nullptr, levelNode = nullptr, track = nullptr;
        bool first = true;
        // which picks the raw columns and sizes gives the buffer for each; column 4 is skipped, so
        // f[4] comes from column 5.
        static const int which[5] = {0, 1, 2, 3, 5}, sizes[5] = {48, 48, 48, 96, 48};
        while (at && *at) {
            wchar_t *fields[12];
            at = fill_raw_record(at, fields, 12);
            std::string f[5];
            for (int k = 0; k < 5; k++) {
                std::vector<char> b(sizes[k], '\0');
                convertToString(b.data(), fields[which[k]], sizes[k], parent);
                f[k] = b.data();
            }
            const std::string &r = f[0], &defect = f[1], &level = f[2], &sid = f[3], &type = f[4];
            if (r != prevRel) {
                // The root was created before a row was read, so the first row supplies its
                // release.
                if (first) {
                    TreeNodeRec *rr = nullptr;
                    XtVaGetValues(root, XmNuserData, &rr, nullptr);
                    snprintf(rr->release, sizeof rr->release, "%s", r.c_str());
                    first = false;
                }
                // Forgetting the level makes a new release open its own level node even when the
                // level name equals that of the last row; the level branch does the same for the
                // defect.
                prevLevel = HISTORY_MARKER;
                prevRel = r;
                relNode = create_new_node(view, root, r.c_str(), 4, "", "", r.c_str(), handle_button_event);
            }
            if (level != prevLevel) {
                prevDefect = HISTORY_MARKER;
                prevLevel = level;
                levelNode = level.empty()
                                ? create_new_node(view, relNode, "(NULL)", 6, "", "", r.c_str(), handle_button_event)
                                : create_new_node(view, relNode, level.c_str(), 0, "", "", r.c_str(),
                                                  handle_button_event);
            }
            // Rows within a level are sorted by version, not defect, so a defect can get several
            // track nodes: versions 1.1, 1.2 and 1.3 made by D1, D2 and D1 give three.
            if (defect != prevDefect) {
                prevDefect = defect;
                track = create_new_node(view, levelNode, defect.c_str(), 1, "", "", r.c_str(), handle_button_event);
            }
            create_new_node(view, track, p.c_str(), 3, sid.c_str(), type.c_str(), r.c_str(), handle_button_event);
        }
    }
    hold_tree(view, 0);
    XtFree(out);
    // The loaded path becomes the window's single selection, which file_open_dialog offers as its
    // preset.
    SelectionBlock *block = &xlumen.selection[WIN_FILE_TREE];
    kill_list(block);
    add_link(block, 1, p.c_str(), "", "", "");
    block->count = 1;
    history_loaded(view);
    return 1;
}

void file_TreeView(Widget, XtPointer callerWindow, XtPointer) {
    int caller = (int)(long)callerWindow;
    SelectionBlock *files = &xlumen.selection[8];
    Widget over = caller >= 0 && caller < WIN_COUNT && xlumen.window[caller] ? xlumen.window[caller] : xlumen.appShell;
    if (files->count >= 2) return stdError(msgGet(1057), over);
    std::string path, release;
    // Only a call from window 8 loads its selection; from elsewhere the window opens empty or is
    // raised unchanged.
    bool take = caller == 8 && files->count >= 1 && files->head;
    bool hasRelease = false;
    if (take) {
        path = files->head->key[0] ? files->head->key[0] : "";
        hasRelease = files->head->key[1] && *files->head->key[1];
        if (hasRelease) release = files->head->key[1];
    }
    auto load = [&](TreeViewRec *view) {
        set_cursor(150, view->shell, nullptr);
        get_file_change_history(path.c_str(), hasRelease ? release.c_str() : nullptr, view, view->shell);
        set_cursor(0, view->shell, nullptr);
    };
    if (fileTreeView && xlumen.window[WIN_FILE_TREE]) {
        Widget s = fileTreeView->shell;
        if (XtIsRealized(s)) XMapRaised(XtDisplay(s), XtWindow(s));
        if (take) load(fileTreeView);
        return;
    }
    fileTreeView = build_history_window(WIN_FILE_TREE, 454, 969, 69, 70, 32, 73, 74, 68, file_open_dialog);
    XtPopup(fileTreeView->shell, XtGrabNone);
    if (take) load(fileTreeView);
    HardSetIcon(fileTreeView->shell);
    setfocus(fileTreeView->shell);
}
