// builders.h - the builders of the object list windows, the trees and the
// Information window, as the menus, the window registry and the dispatchers
// name them (callbacks of the form (widget, client data, call data)).
#pragma once

#include <X11/Intrinsic.h>

void accessl(Widget, XtPointer, XtPointer);
void approval(Widget, XtPointer, XtPointer);
void approver(Widget, XtPointer, XtPointer);
void change(Widget, XtPointer, XtPointer);
void component(Widget, XtPointer, XtPointer);
void defect(Widget, XtPointer, XtPointer);
void feature(Widget, XtPointer, XtPointer);
void environment(Widget, XtPointer, XtPointer);
void file(Widget, XtPointer, XtPointer);
void fix(Widget, XtPointer, XtPointer);
void host(Widget, XtPointer, XtPointer);
void level(Widget, XtPointer, XtPointer);
void inclusion(Widget, XtPointer, XtPointer);
void notify(Widget, XtPointer, XtPointer);
void release(Widget, XtPointer, XtPointer);
void sizing(Widget, XtPointer, XtPointer);
void test_rec(Widget, XtPointer, XtPointer);
void track(Widget, XtPointer, XtPointer);
void user(Widget, XtPointer, XtPointer);
void verify(Widget, XtPointer, XtPointer);
void information(Widget, XtPointer, XtPointer);
void comp_TreeView(Widget, XtPointer, XtPointer);
void level_TreeView(Widget, XtPointer, XtPointer);
void file_TreeView(Widget, XtPointer, XtPointer);
