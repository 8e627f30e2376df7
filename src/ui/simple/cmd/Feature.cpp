// Feature.cpp - the Feature command: the main of the defect and feature client
// (itemcmd.cpp) for the features.
#include "itemcmd.h"

// Runs the Feature command.  Returns the exit status.
int main(int argc, char **argv) { return itemcmd::itemMain(false, argc, argv); }
