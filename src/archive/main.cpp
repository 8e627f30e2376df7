// main.cpp - tavoarchive: archives releases or levels of a family (see
// tavoarchive.cpp).  Usage: tavoarchive [-F]
#include "archive.h"

// Runs the program; never returns.
int main(int argc, char **argv) { archiveMain(argc, argv); }
