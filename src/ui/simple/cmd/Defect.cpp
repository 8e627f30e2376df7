// Defect.cpp - the Defect command: the main of the defect and feature client
// (itemcmd.cpp) for the defects.
#include "etc.h"
#include "itemcmd.h"

// Runs the Defect command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    return stdEnd(itemcmd::itemMain(true, argc, argv));
}
