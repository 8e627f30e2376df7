// main.cpp - the program tavo, the X/Motif graphical client: start-up, then
// the toolkit's event loop, which it never leaves; it ends through Exit
// (status 0) or a toolkit error (status 1).
#include "stal.h"
#include "etc.h"

// Starts the client and runs its event loop.
int main(int argc, char **argv) {
    stdStart();
    int status = tavoStart(&argc, argv);
    if (status != 0) return status;
    XtAppMainLoop(xlumen.app);
    return stdEnd(0);
}
