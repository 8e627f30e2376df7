// main.cpp - tavorestore: loads an archive of tavoarchive into a new family.
#include "restore.h"

// The program: restoreMain never returns.
int main(int argc, char **argv) { restoreMain(argc, argv); }
