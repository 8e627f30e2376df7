// main.cpp - tavorestore: loads an archive of tavoarchive into a new family.
#include "restore.h"
#include "etc.h"

// The program: restoreMain never returns.
int main(int argc, char **argv) {
    stdStart();
    restoreMain(argc, argv);  // ends the process by exit: stdStart's judgement is its end
}
