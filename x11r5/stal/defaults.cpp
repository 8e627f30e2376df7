// defaults.cpp - the default (double-click) actions of the list windows:
// the window's command template filled with the first selected line in list
// order, run under the busy cursor, its output in the Information window
// and its error text in an error box over the window.  The Level Members
// window opens the Change History of its selected members instead.
#include "stal.h"

void inclusion_show_change_history(Widget, XtPointer, XtPointer);

// Runs the template for the first selected line of the window; nothing
// without a selection.  A line too long for the command buffer gives
// message 1100.
static void runDefault(int window, void (*fill)(char *, SelectionRecord *)) {
    SelectionRecord *first = anySelection(window) ? xlumen.selection[window].head : nullptr;
    if (!first) return;
    char command[4096];
    fill(command, first);
    Widget shell = xlumen.window[window] ? xlumen.window[window] : xlumen.appShell;
    if (!*command) return stdError(msgGet(1100, 4095), shell);
    execute_program(command, shell);
}

#define DEFAULT_ACTION(name, window, fill) \
    void name(Widget, XtPointer, XtPointer) { runDefault(window, fill); }

// The double-click actions of the windows with a template (list, client
// data and call data are not used).
DEFAULT_ACTION(accessActionCB, 0, fillAccessTemplate)
DEFAULT_ACTION(approvalActionCB, 1, fillApprovalTemplate)
DEFAULT_ACTION(compActionCB, 4, fillComponentTemplate)
DEFAULT_ACTION(defectActionCB, 5, fillDefectTemplate)
DEFAULT_ACTION(featureActionCB, 6, fillFeatureTemplate)
DEFAULT_ACTION(fileActionCB, 8, fillFileContentTemplate)
DEFAULT_ACTION(fixActionCB, 9, fillFixTemplate)
DEFAULT_ACTION(levelActionCB, 11, fillLevelTemplate)
DEFAULT_ACTION(notifyActionCB, 13, fillNotifyTemplate)
DEFAULT_ACTION(releaseActionCB, 14, fillReleaseDetailsTemplate)
DEFAULT_ACTION(sizingActionCB, 15, fillSizingDetailsTemplate)
DEFAULT_ACTION(testActionCB, 16, fillTestTemplate)
DEFAULT_ACTION(trackActionCB, 17, fillTrackDetailsTemplate)
DEFAULT_ACTION(userActionCB, 18, fillUserTemplate)
DEFAULT_ACTION(verifyActionCB, 19, fillVerifyTemplate)

// Double-click in the Level Members window: the Change History of the
// selected members; nothing without a selection.
void levelMActionCB(Widget w, XtPointer clientData, XtPointer callData) {
    if (anySelection(12)) inclusion_show_change_history(w, clientData, callData);
}
