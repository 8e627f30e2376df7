// Feature.cpp - the Feature command: the main of the defect and feature client
// (itemcmd.cpp) for the features.
#include "etc.h"
#include "itemcmd.h"

// Runs the Feature command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    return stdEnd(itemcmd::itemMain(false, argc, argv));
}
