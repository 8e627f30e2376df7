// later.cpp - first forms of the services of the client's other parts that
// the shell calls: the list and tree window builders (they remember the
// where clause they were asked to run) and the tree windows' start-up.
//
// The object and tree windows replace
// these as their parts are built; the names and arguments are theirs.
#include <X11/Shell.h>
#include <Xm/Command.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "configfields.h"
#include "stal.h"

WindowOpening windowOpenings[WIN_COUNT];

// Remembers that window was asked to open with where.
void note_window_opening(int window, const char *where) {
    if (window < 0 || window >= WIN_COUNT) return;
    windowOpenings[window].count++;
    windowOpenings[window].where = where ? where : "";
    windowOpenings[window].hadWhere = where != nullptr;
}

// The tree windows' client data is a window number, not a where clause.
#define FIRST_FORM_TREE(name, number) \
    void name(Widget, XtPointer, XtPointer) { note_window_opening(number, nullptr); }
FIRST_FORM_TREE(comp_TreeView, 22)
FIRST_FORM_TREE(level_TreeView, 23)
FIRST_FORM_TREE(file_TreeView, 24)


// The tree windows' start-up (built with the tree windows).
void InitTreeView() {}
