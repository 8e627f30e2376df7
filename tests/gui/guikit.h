// guikit.h - the test kit of the graphical client: an Xvfb server on a free
// display, a directory of recording programs on PATH, a fresh process for
// each start of the client, event pumping, pressing dialog buttons through
// their callbacks, reading what boxes show, and screenshots under build/.
#pragma once

#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would meet

#include "needs.h"

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <functional>
#include <string>
#include <vector>

// A private X server (Xvfb) on a display number it picks itself.
struct XvfbServer {
    pid_t pid = -1;
    std::string display;  // ":N"
    // Starts the server; "" or why it could not start.
    std::string start();
    void stop();
    ~XvfbServer() { stop(); }
};

// One run of a recording program, as it logged itself.
struct RecordedCall {
    std::vector<std::string> argv;  // argv[0] is the program's name
    std::string family, become, top;  // TAVO_FAMILY, TAVO_BECOME, TAVO_TOP ("(unset)" when unset)
    std::string input;
};

// A temporary directory with the recording programs, a home directory and a
// working directory; removed at the end.
struct GuiSandbox {
    std::string root, bin, rec, home, work;
    GuiSandbox();
    ~GuiSandbox();
    // Canned output of program (file name part "Report" or "Report.help").
    void can(const std::string &program, const std::string &out, const std::string &err = "", int status = 0);
    // Writes the user's .tavorc.
    void tavorc(const std::string &text);
    std::string readTavorc() const;
    std::vector<RecordedCall> calls() const;
    // Points HOME, PATH, TAVO_REC_DIR and the working directory at the sandbox.
    void enter(const std::string &display) const;
};

// Runs body in a new process (a fresh client state); the test fails when
// the body had a failure or the process did not end normally.
void inChild(const std::function<void()> &body);

// Starts the client in process with the given extra arguments (forkCM off);
// the status of tavoStart.
int startClient(std::vector<std::string> args = {});

// Lets the toolkit handle events for about ms milliseconds.
void pump(int ms = 300);

// Every widget under (and popped up from) root whose name is name.
std::vector<Widget> findWidgets(Widget root, const char *name);
// The managed message boxes ("message") under root, in creation order.
std::vector<Widget> messageBoxes(Widget root);
// The whole text of a message box, lines joined by newlines.
std::string boxText(Widget box);
// The text of a compound string (freed here), separators as newlines.
std::string compoundText(XmString s);
// The kind of a message box (XmDIALOG_ERROR, ...).
unsigned char boxType(Widget box);
// Whether a widget and its shell are shown (managed and popped up).
bool shown(Widget w);

// The text of the current Information window ("" when none is open).
std::string infoText();
// The Information windows that are open.
int infoWindowCount();

// The texts of the managed message boxes under root, in creation order;
// with type (XmDIALOG_ERROR, ...) only those of that kind.
std::vector<std::string> boxTexts(Widget root, int type = -1);
// The texts of the error boxes under root, in creation order.
std::vector<std::string> errorTexts(Widget root);
// Destroys every message box under root and lets the toolkit settle.
void clearBoxes(Widget root);

// The label text of a label, button or cascade.
std::string labelOf(Widget w);
// The mnemonic of a button as its keysym's name ("" for none).
std::string mnemonicOf(Widget w);
// The children of a composite widget that are not being destroyed, in order.
std::vector<Widget> children(Widget parent);
// The pulldown of a cascade button.
Widget subMenu(Widget cascade);
// Every widget in the tree under root, popups included.
int countWidgets(Widget root);
// The column-title line of list window w as it reads.
std::string titleLine(int w);
// The items of a list widget as they read.
std::vector<std::string> listItems(Widget list);

// Selects positions (1-based) of list window w, each added to the
// selection, and calls the list's selection callbacks as the presses would.
void selectLines(int w, const std::vector<int> &positions);
// Makes lines the selection of window w: each line's keys in order, the
// missing ones empty, positions counting from 1.
void setSelection(int w, const std::vector<std::vector<const char *>> &lines);
// A push button (name name, unmanaged) carrying window w as its userData,
// as a menu item of that window does.
Widget menuItem(int w, const char *name = "button");

// Calls the activate callbacks of a push button as a press would.
void press(Widget button);
// Presses OK of a dialog, or Apply with apply set.
void pressOk(Widget dialog, bool apply = false);
// Calls the callbacks of a dialog's resource (XmNokCallback, ...).
void pressDialog(Widget dialog, const char *callbackName);

// The pointer and keys of a user (xdotool through the XTEST extension):
// moves the pointer to the middle of w (a widget or gadget, shown) and
// clicks button count times, then lets the client handle what came.
void userClick(Widget w, int button = 1, int count = 1);
// Moves the pointer to (x, y) of w and clicks button there count times.
void userClickAt(Widget w, int x, int y, int button = 1, int count = 1);
// Opens the menu-bar pulldown of shell labelled menu with a click and
// clicks its item labelled item (a cascade's item: "Cascade/Item"); fails
// the test when one is missing.
void userMenu(Widget shell, const std::string &menu, const std::string &item);
// Presses keys (xdotool key names such as "F5" or "ctrl+c") in turn.
void userKeys(const std::string &keys);

// Writes the window of shell as build/gui-shots/<name>.png.
void screenshot(Widget shell, const std::string &name);
// Writes an X window of display as build/gui-shots/<name>.png.
void screenshotWindow(const std::string &display, unsigned long window, const std::string &name);

// The kit's Xvfb, started once per test program and stopped at its end;
// a test that cannot have it fails (TEST_CANNOT_RUN).
extern XvfbServer *kitServer;
#define NEED_XVFB()                                                     \
    do {                                                                \
        if (!kitServer) TEST_CANNOT_RUN("Xvfb could not be started");  \
    } while (0)
