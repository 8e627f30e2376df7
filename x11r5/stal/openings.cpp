// openings.cpp - the record of the windows the client was asked to open:
// every window builder, raise and related list notes here how often each
// window was asked for and with which where clause.
#include "stal.h"

WindowOpening windowOpenings[WIN_COUNT];

// Remembers that window was asked to open with where.
void note_window_opening(int window, const char *where) {
    if (window < 0 || window >= WIN_COUNT) return;
    windowOpenings[window].count++;
    windowOpenings[window].where = where ? where : "";
    windowOpenings[window].hadWhere = where != nullptr;
}
