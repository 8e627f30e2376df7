// state.cpp - the state block xlumen, the window registry and `initialize`.
//
// The registry is one constexpr-like table of the fixed values of each window
// number; `initialize` copies it into the block at start-up, before the
// toolkit is started.  Nothing here can fail: a missing catalogue only means
// that the built-in texts are shown.
#include <cstring>

#include "builders.h"
#include "query.h"
#include "stal.h"

// Defines the one state block that the task list, its dialogs and the window code share, and gives
// it its start values. Most of its arrays are indexed by window number, so a number such as
// WIN_TASKS leads to a window's shell, name, list and selection keys alike. The constant table
// supplies the fixed part of each entry, and the widget entries start null and are filled as
// windows are built. The start-up routine has to run before task(), which stores its shell in the
// window array: a later run would null that entry again.
XLumen xlumen;

// These share the Xt callback signature, so the table below can hold their addresses. The two tree
// views go in as builders, the others as default actions.
void level_TreeView(Widget, XtPointer, XtPointer);
void file_TreeView(Widget, XtPointer, XtPointer);
void accessActionCB(Widget, XtPointer, XtPointer);
void approvalActionCB(Widget, XtPointer, XtPointer);
void compActionCB(Widget, XtPointer, XtPointer);
void defectActionCB(Widget, XtPointer, XtPointer);
void featureActionCB(Widget, XtPointer, XtPointer);
void fileActionCB(Widget, XtPointer, XtPointer);
void fixActionCB(Widget, XtPointer, XtPointer);
void levelActionCB(Widget, XtPointer, XtPointer);
void levelMActionCB(Widget, XtPointer, XtPointer);
void notifyActionCB(Widget, XtPointer, XtPointer);
void releaseActionCB(Widget, XtPointer, XtPointer);
void sizingActionCB(Widget, XtPointer, XtPointer);
void testActionCB(Widget, XtPointer, XtPointer);
void trackActionCB(Widget, XtPointer, XtPointer);
void userActionCB(Widget, XtPointer, XtPointer);
void verifyActionCB(Widget, XtPointer, XtPointer);

// A row's position is its window number, so rows must stay in the order of the WIN_ constants. The
// first 20 rows are the list windows: the task dialogs offer exactly these, list position p
// standing for row p-1. Position 6, for example, gives row 5, "defect".
const WindowRegistryRow windowRegistry[WIN_COUNT] = {
    {"access", accessl, accessActionCB, " AccessView ", {"compName", "userLogin", "authorityName", nullptr}},
    {"approval", approval, approvalActionCB, " ApprovalView ", {"defectName", "releaseName", "userLogin", nullptr}},
    {"approver", approver, nullptr, " ApproverView ", {"releaseName", "userLogin", nullptr, nullptr}},
    {"change", change, nullptr, " ChangeView ", {nullptr, nullptr, nullptr, nullptr}},
    {"component", component, compActionCB, " CompView ", {"name", nullptr, nullptr, nullptr}},
    {"defect", defect, defectActionCB, " DefectView ", {"name", nullptr, nullptr, nullptr}},
    {"feature", feature, featureActionCB, " FeatureView ", {"name", nullptr, nullptr, nullptr}},
    {"environment", environment, nullptr, " EnvView ", {"name", "releaseName", nullptr, nullptr}},
    {"file", file, fileActionCB, " FileView ", {"nuPathName", "releaseName", nullptr, nullptr}},
    {"fix", fix, fixActionCB, " FixView ", {"defectName", "releaseName", "compName", nullptr}},
    {"host", host, nullptr, " HostView ", {"login", "name", "userLogin", nullptr}},
    {"level", level, levelActionCB, " LevelView ", {"name", "releaseName", nullptr, nullptr}},
    {"inclusion", inclusion, levelMActionCB, " InclusionView ", {"levelName", "releaseName", "defectName", nullptr}},
    {"notification", notify, notifyActionCB, " NotifyView ", {"compName", "userLogin", "interestName", nullptr}},
    {"release", release, releaseActionCB, " ReleaseView ", {"name", nullptr, nullptr, nullptr}},
    {"sizing", sizing, sizingActionCB, " SizeView ", {"featureName", "compName", "releaseName", nullptr}},
    {"test", test_rec, testActionCB, " TestView ", {"defectName", "releaseName", "envName", "userLogin"}},
    {"track", track, trackActionCB, " TrackView ", {"defectName", "releaseName", nullptr, nullptr}},
    {"user", user, userActionCB, " Users ", {"login", nullptr, nullptr, nullptr}},
    {"verification", verify, verifyActionCB, " VerifyView ", {"defectName", "userLogin", nullptr, nullptr}},
    {"information", information, nullptr, "", {nullptr, nullptr, nullptr, nullptr}},
    {"tavo", task, nullptr, "", {nullptr, nullptr, nullptr, nullptr}},
    {"CompTreeView", comp_TreeView, nullptr, "", {nullptr, nullptr, nullptr, nullptr}},
    {"LevelTreeView", level_TreeView, nullptr, "", {nullptr, nullptr, nullptr, nullptr}},
    {"FileTreeView", file_TreeView, nullptr, "", {nullptr, nullptr, nullptr, nullptr}},
};

// Fills the registry of xlumen and resets its start values; loads the
// default help pages and UI texts.  Called once, before the toolkit starts.
void initialize() {
    xlumen.configGeneration = 0;
    memset(xlumen.builtinFlags, 0, sizeof xlumen.builtinFlags);
    xlumen.findText[0] = '\0';
    getTavoHostname();
    for (int w = 0; w < WIN_COUNT; w++) {
        for (int b = 0; b < RECORD_BUTTONS; b++) xlumen.recordButton[w][b] = nullptr;
        // Null means that no shell exists yet; create_task_query returns early on such a window.
        xlumen.window[w] = nullptr;
        const WindowRegistryRow &row = windowRegistry[w];
        // Tasks are stored with this name, and task_listCB finds the window again by comparing it
        // with strcmp. A changed name would leave tasks already stored under the old one without a
        // match, ending in message 1008.
        snprintf(xlumen.windowName[w], sizeof xlumen.windowName[w], "%s", row.name);
        xlumen.windowBuilder[w] = row.builder;
        xlumen.defaultAction[w] = row.defaultAction;
        xlumen.listView[w] = row.listView;
        xlumen.queryTable[w] = nullptr;
        // Unused keys are null, but the "test" row fills all four, so a reader must stop at four
        // and not count on a closing null.
        for (int k = 0; k < 4; k++) xlumen.selection[w].key[k] = row.key[k];
    }
    init_help_default();
    init_msg_default();
    // Stays behind the loop, which nulls every queryTable entry and would wipe out tables set
    // earlier.
    init_query_tables();
}
