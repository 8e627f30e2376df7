// query.h - the query dialog of the list windows: the query-field tables
// (one header and its rows per window), the where-clause builder that turns
// the state of the rows into one where clause, and the dialog that holds
// the rows (reportCB.cpp).
//
// The builder works on plain row states and knows no widgets: the dialog
// reads its widgets into QueryRowState records and hands them over.
#pragma once

#include <X11/Intrinsic.h>

#include <string>

constexpr int QUERY_CONFIG_ROWS = 20;   // configurable rows of windows 5, 6, 8 and 18
constexpr int QUERY_VALUE_CHARS = 1024; // characters of one row's value, terminator included
constexpr int QUERY_WHERE_LIMIT = 4096; // a clause must stay below this many characters
constexpr int QUERY_ERROR_LIMIT = 4096; // error text, terminator included

// Operators in the order the rows keep their buttons.
enum QueryOperator { OP_IN, OP_NOT_IN, OP_LIKE, OP_EQ, OP_NE, OP_LT, OP_GT, OP_BETWEEN, OP_NULL, OP_COUNT };
// Sort choices in the order of the sort menu.
enum QuerySort { SORT_NONE, SORT_FIRST, SORT_SECOND, SORT_THIRD };
// Choice of a yes/no/both row.
enum QueryToggle { TOGGLE_YES, TOGGLE_NO, TOGGLE_BOTH };

constexpr int ROW_END = 0, ROW_TOGGLE = 1, ROW_QUERY = 2;
constexpr int FLAG_LIST = 4, FLAG_OFFERS_NO = 8, FLAG_WHOLE = 16;

// One row of a query-field table.
struct QueryFieldRec {
    int kind;                    // ROW_QUERY, ROW_TOGGLE or ROW_END
    const char *label;           // set at start-up from labelMessage
    const char *column;          // column; a toggle row's whole condition
    int flags;
    const char *choicesCommand;  // none: no Choices...
    const char *choicesTitle;    // set at start-up from titleMessage
    int numeric;                 // 1: entries go without quotes
    Widget labelWidget;
    Widget value;                // toggle row: the Yes toggle
    Widget op[OP_COUNT];         // toggle row: [0] No (or none), [1] Both, [2] the radio box
    Widget opMenu;
    Widget sort[4];
    Widget sortMenu;
    Widget choices;
    Widget opPulldown;
    Widget sortPulldown;
    int labelMessage;            // catalogue message of the label
    int titleMessage;            // catalogue message of the choices title, 0 for none
};

// The header of a window's query-field table.
struct QueryViewRec {
    const char *reportCommand;
    int window;
    int helpEntry;
    Widget commandBox;
    Widget applyButton;
    Widget cmdBoxToggle;
    int fixedRows;
    int configRows;
    int configGeneration;
    const char *title;
    Widget dialog;
    QueryFieldRec *rows;
    Widget configForm;
    Widget holder[3];            // sort pulldowns of the rows holding First, Second, Third
    Widget spare;
    Pixel topShadow, bottomShadow;
    int titleMessage;
    int capacity;                // rows of the array, the end row included
    Widget scrolledArea;
    Widget rowForm;
};

// The state of one row as the builder reads it.
struct QueryRowState {
    int kind;
    const char *label;
    const char *column;
    int flags;
    int numeric;
    const char *value;  // none counts as empty
    int op;             // QueryOperator
    int sort;           // QuerySort
    int toggle;         // QueryToggle
};

// Appends one row's condition to where, its messages to errors and its
// column to the key list its sort choice names (keys[0..2]).
void buildWhere(std::string &where, std::string &errors, std::string keys[3], const QueryRowState &row);
// The whole clause of rows (up to an end row or count) with its order by.
void report_where_rows(const QueryRowState *rows, int count, std::string &where, std::string &errors);

extern QueryViewRec *const queryTables[20];
// Fills titles, help entries, labels and choices titles of the tables and
// hands them to xlumen.
void init_query_tables();

// The dialog side.
void report_where(QueryViewRec *dialog, std::string &where, std::string &errors);
int get_selection(QueryViewRec *dialog, std::string &out);
int get_command(QueryViewRec *dialog, std::string &out);
void reportCB(Widget w, XtPointer dialog, XtPointer callData);
void cmd_boxCB(Widget w, XtPointer dialog, XtPointer callData);
int process_ENTER(QueryViewRec *dialog, const char *where, int close, int remember);
void report_create(Widget w, XtPointer dialog, XtPointer callData);
void formClearCB(Widget w, XtPointer dialog, XtPointer callData);
void no_sortCB(Widget w, XtPointer dialog, XtPointer callData);
void firstCB(Widget w, XtPointer dialog, XtPointer callData);
void secondCB(Widget w, XtPointer dialog, XtPointer callData);
void thirdCB(Widget w, XtPointer dialog, XtPointer callData);
void toggle_commandBox(Widget w, XtPointer dialog, XtPointer callData);
void create_open_config_fields(QueryViewRec *dialog);
int choices_present(QueryViewRec *dialog);
void report_choices(Widget w, XtPointer dialog, XtPointer callData);
// Sets a query row's value, operator and sort choice as a user would
// (sort through its callback); used by the dialog's Clear.
void set_query_row(QueryViewRec *dialog, int row, const char *value, int op, int sort);
// The height of the scrolled area for rows that need h pixels.
int query_area_height(int h);
