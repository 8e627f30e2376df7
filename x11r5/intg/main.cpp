// main.cpp - the program softtavo, the graphical client that serves the
// requests of other tools over the tool bus; "softtavo -scope HOST".
#include "softtavo.h"
#include "etc.h"

// Runs the integrated client until the tool bus's loop ends.
int main(int argc, char **argv) {
    stdStart();
    return stdEnd(softtavoMain(&argc, argv));
}
