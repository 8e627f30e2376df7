// main.cpp - the program prefmover: carries the X resources of an earlier
// graphical client into the user's .tavorc (see migrate.cpp).
#include "prefmover.h"
#include "etc.h"

// Runs the migration.
int main(int argc, char **argv) {
    stdStart();
    return stdEnd(prefmoverMain(argc, argv));
}
