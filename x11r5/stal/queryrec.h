// queryrec.h - the query-field table of a list window: the header record
// of its Open List dialog and one row record per search row.  The tables
// are static data of the windows; every field is one machine word and the
// widget fields stay none until the dialog is built.
#pragma once

#include <X11/Intrinsic.h>

// One row of a query-field table.
struct QueryFieldRec {
    int kind;                    // 2 query row, 1 yes/no/both row, 0 end of the table
    const char *label;           // the row's label (from the catalogue at the first build)
    const char *column;          // column of the view, or a whole condition for a yes/no/both row
    int flags;                   // 16 one whole value, 8 offers No, 4 a list of values
    const char *choicesCommand;  // command whose output offers values, or none
    const char *choicesTitle;    // names the offered values
    int numeric;                 // 1: values written without quotes
    Widget labelWidget;
    Widget value;
    Widget operatorButton[9];    // in, not in, like, =, <>, <, >, between, is null
    Widget operatorMenu;
    Widget sortButton[4];        // No Sort, First, Second, Third
    Widget sortMenu;
    Widget choicesButton;
    Widget operatorPulldown;
    Widget sortPulldown;
};

// The header of a query-field table.
struct QueryViewRec {
    const char *reportCommand;  // "Report -view defectView" and so on; kept with the table
    int window;                 // 0 to 19
    int helpEntry;              // help entry of the dialog
    Widget commandBox;
    Widget applyButton;
    Widget cmdBoxToggle;
    int fixedRows;              // static rows built into the dialog
    int configRows;             // configurable rows built
    int configGeneration;       // the configuration generation of the configurable rows
    const char *title;          // dialog title (from the catalogue at the first build)
    Widget dialog;              // the built dialog, none until built and again after the window closed
    QueryFieldRec *rows;
    Widget configForm;
    Widget firstHolder;
    Widget secondHolder;
    Widget thirdHolder;
    Widget spare;
    Pixel topShadow;
    Pixel bottomShadow;
};
