// layout.cpp - the column layouts of the twenty list windows: which fields
// of a view's raw report line are shown as columns, in which order, under
// which title, and the starting width of each column.
//
// The layouts are one constexpr table; `init_list` copies it into xlumen at
// start-up.  The configurable fields at the end of the defects, features,
// files and users lines are left untitled here and added by the
// configurable-field reader (configinfo.cpp).
#include <cstring>

#include "stal.h"

namespace {

constexpr int NONE = 0;  // a raw field without title

// The layout of one list window.
struct LayoutRow {
    int rawCount;            // fields of a raw line
    int titles[MAX_COLUMNS];  // title message by raw field, NONE for none
    int shown[MAX_COLUMNS];   // raw fields shown, left to right, ended by -1
};

constexpr int E = -1;  // end of a shown list

constexpr LayoutRow layouts[20] = {
    {6, {672, 705, 706, 669, 670, 703}, {0, 1, 4, 5, 2, 3, E}},
    {12, {690, 685, 694, 687, 688, 669, 696, 674, 704, 693, 663, NONE}, {0, 1, 2, 3, 6, 9, 7, 8, 10, E}},
    {4, {694, 667, 668, 669}, {0, 1, 2, 3, E}},
    {12, {694, 685, 680, 708, 689, 703, 693, 663, 690, NONE, NONE, NONE}, {8, 1, 4, 3, 5, 0, 2, 6, 7, E}},
    {13, {672, 687, 688, 669, 674, 676, 704, 678, 692}, {0, 1, 2, 3, 8, 4, 5, 6, 7, E}},
    {47, {690, 685, 672, 694, 687, 696, NONE, 695, 663, 664, 679, 680, NONE, 704, 674, NONE, NONE, NONE, 688, 669, 693,
          686},
     {0, 1, 2, 5, 21, 4, 7, 9, 20, 8, E}},
    {42, {690, 685, 672, 687, 688, 696, 663, 664, NONE, 704, 674, NONE, NONE, NONE, 669, 693, 686},
     {0, 1, 2, 5, 16, 3, 7, 15, 6, E}},
    {5, {679, 694, 699, 700, 669}, {0, 1, 2, 3, 4, E}},
    {37, {NONE, 694, 672, 673, 674, 676, 704, NONE, 675, 674, 676, 689, 682, 684}, {11, 1, 2, 8, 3, 12, 13, 9, 10, 6, E}},
    {13, {685, 694, 672, 696, 687, 669, 663, 674, 704, 688, 690, NONE, 693}, {10, 0, 1, 2, 3, 4, 12, 7, 8, 6, E}},
    {5, {665, 666, 705, 706, 669}, {0, 1, 2, 3, 4, E}},
    {10, {680, 694, 681, 687, 688, 669, 674, 673, 704, 696}, {0, 1, 9, 2, 3, 5, 6, 7, 8, E}},
    {8, {680, 694, 685, 693, 701, 702, 669, 690}, {0, 1, 7, 2, 3, 4, 5, 6, E}},
    {6, {672, 705, 706, 669, 707, 683}, {0, 1, 5, 2, 3, 4, E}},
    {15, {694, 672, 692, 687, 688, 669, 674, 676, 704, 678}, {0, 1, 3, 4, 5, 2, 6, 7, 8, 9, E}},
    {13, {685, 693, 672, 694, NONE, 674, 696, 688, 687, 669, 704, 690, 663}, {11, 0, 2, 3, 6, 8, 1, 5, 10, 12, E}},
    {12, {694, 690, 685, 679, 696, 674, 704, 687, 663, 700, 669, 693}, {1, 2, 0, 3, 7, 4, 11, 5, 6, 8, E}},
    {13, {694, 685, 693, 696, 698, 674, 687, 688, 669, 680, 704, 690, 663}, {11, 1, 0, 3, 4, 9, 6, 2, 5, 10, 12, E}},
    {31, {705, 706, 669, 707, 674, 676, 704, 697}, {0, 1, 2, 3, 7, 4, 5, 6, E}},
    {12, {685, 696, 674, 687, 669, 703, 688, 663, 704, 690, 693, 672}, {9, 0, 3, 11, 1, 5, 10, 2, 8, 7, E}},
};

}  // namespace

// The number of the first rawFieldCount display-map entries that name a
// raw field.
int get_num_fields(int rawFieldCount, const int *displayMap) {
    int n = 0;
    for (int i = 0; i < rawFieldCount && i < MAX_COLUMNS; i++) n += displayMap[i] != -1;
    return n;
}

// Fills the column layouts of windows 0 to 19 (windows 20 to 24 have none)
// and the key column names of every window's selection block.  Cannot fail.
void init_list() {
    for (int w = 0; w < WIN_COUNT; w++) {
        for (int c = 0; c < MAX_COLUMNS; c++) {
            xlumen.displayMap[w][c] = -1;
            xlumen.columnTitle[w][c] = nullptr;
        }
        xlumen.displayCount[w] = xlumen.baseDisplayCount[w] = 0;
        xlumen.rawFieldCount[w] = 0;
    }
    for (int w = 0; w < 20; w++) {
        const LayoutRow &row = layouts[w];
        int n = 0;
        while (n < MAX_COLUMNS && row.shown[n] != E) {
            xlumen.displayMap[w][n] = row.shown[n];
            n++;
        }
        xlumen.displayCount[w] = xlumen.baseDisplayCount[w] = n;
        xlumen.rawFieldCount[w] = row.rawCount;
        for (int f = 0; f < row.rawCount; f++)
            if (row.titles[f] != NONE) xlumen.columnTitle[w][f] = uiText(row.titles[f]);
    }
    for (int w = 0; w < WIN_COUNT; w++)
        for (int f = 0; f < MAX_COLUMNS; f++) {
            const char *t = xlumen.columnTitle[w][f];
            xlumen.baseWidth[w][f] = t ? get_dsp_width(t) + 1 : 1;
        }
    for (int w = 0; w < WIN_COUNT; w++)
        for (int k = 0; k < 4; k++) xlumen.selection[w].key[k] = windowRegistry[w].key[k];
}
