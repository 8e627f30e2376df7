// main.cpp - tavoarchive: archives releases or levels of a family (see
// tavoarchive.cpp).  Usage: tavoarchive [-F]
#include "archive.h"
#include "etc.h"

// Runs the program; never returns.
int main(int argc, char **argv) {
    stdStart();
    archiveMain(argc, argv);  // ends the process by exit: stdStart's judgement is its end
}
