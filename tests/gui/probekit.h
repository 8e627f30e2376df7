// probekit.h - what the client processes of the tests against a running
// tavod share: starting the client, letting it handle its events, writing
// a window as a PNG and printing the message boxes and list lines for the
// test program to read.  The probes live apart from the test program
// because the client and the server's libraries each bring their own
// message formatter.
#pragma once

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

// Starts the client with forkCM off and handles its first events; the
// status of tavoStart (0 when it started).  At the probe's end, a message
// box still open that printBoxes never printed fails the probe: it prints
// "unexpected box <text>" and ends with status 9.
int startProbeClient();
// Lets the toolkit handle what is pending for a while.
void pumpEvents();
// Writes the X window of shell (raised, and first moved to the screen's
// corner when toCorner is set) as the PNG png; 0 when it was written.
int writeShot(Widget shell, const char *png, bool toCorner = false);
// Prints "box <text>" for every managed message box under w and popped up
// from it; those boxes count as expected.  A box that the start-up left
// open is never printed here: it is always unexpected.
void printBoxes(Widget w);
// Prints "line <text>" for every line of list window window; returns the
// lines.
std::vector<std::string> printLines(int window);
