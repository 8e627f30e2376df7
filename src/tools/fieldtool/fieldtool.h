// fieldtool.h - the field tool: the administration program that defines the
// configurable fields of defects, features, files and users of a family.
//
// One single-threaded process run as the family account, on a terminal (a
// numbered menu of questions and answers on standard input) or silently
// ("-s", as the restore program runs it).  Its results are the field table
// configField/<Object>ConfigTbl with its hidden copy, the report format file
// configField/<Object>ConfigFormat, and the columns and views of the family's
// database, changed through the database layer (the kind that install/mkdb
// names must be SQLITE).  tavod reads the files at its next start.
//
// The program state is one record, ft (fieldtool.cpp); the functions of the
// other files work on it.  Failures end the program through failExit with
// the exit status of the failure (ErrorHandle: a silent run ends with 99).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "configfield.h"

constexpr int FIELD_TABLE_MAX = 50;   // lines a field table may hold (all are kept and saved)
constexpr int ACTIVE_MAX = 20;        // active lines a table may hold
constexpr int NAME_MAX_CHARS = 15;    // column, attribute, label, title, type
constexpr int ANSWER_LINE_MAX = 4096; // bytes of one answer line that are kept
constexpr int TABLE_LINE_MAX = 255;   // bytes of a table line, its line end not counted
// The largest field table and report format file that are read: no valid
// table is longer (50 lines of 255 bytes, each with a carriage return and a
// newline), and a format file holds five sections of at most 1999
// characters, each with a comment line and its closing line of at most 999.
constexpr size_t TABLE_FILE_MAX = FIELD_TABLE_MAX * (TABLE_LINE_MAX + 2);
constexpr size_t FORMAT_FILE_MAX = 5 * (CONFIG_SECTION_MAX + 2 * (CONFIG_FORMAT_LINE_MAX + 2));
// The largest install/mkdb, config.ld and database template that are read.
// The shipped mkdb is some 12 KB and a template some 2 KB; config.ld holds
// a line of at most 127 characters for each configuration value of the
// family, and 8 MB is room for some 65000 of them.
constexpr size_t MKDB_FILE_MAX = 1 << 20;
constexpr size_t CONFIG_LD_MAX = 8 << 20;
constexpr size_t TEMPLATE_FILE_MAX = 1 << 20;

// One line of a field table in memory; every member a terminated text.
struct FieldLine {
    char active[16];
    char column[172];
    char attribute[172];
    char label[172];
    char title[173];
    char create[16];
    char required[16];
    char type[172];
};

// The object kinds and what belongs to each.
struct FieldObject {
    const char *name;             // "Defect"
    const char *table;            // its database table ("DEFECTS")
    const char *view;             // its view ("DEFECTVIEW"; USERS for users)
    bool hasDefault;              // shipped defaults under TAVO_HOME/install
    bool createFlags;             // false: Create and Required always "no" (files)
    const char *const *reservedColumns;  // NULL-terminated
    const char *const *reservedFlags;    // NULL-terminated, in testing order
};
extern const FieldObject fieldObjects[4];

// The state of the run.
struct FieldTool {
    int id = -1;                  // object kind, index of fieldObjects; -1 before the command line names one
    int silent = 0;               // 1 when the last argument is "-s"
    const char *program = "fieldtool";
    char home[256] = "";          // the family home (password entry of the real user id)
    char family[256] = "";        // the family name, the database login
    char tavoHome[256] = "";      // TAVO_HOME
    char databasetype[256] = "";  // "sqlite", "oracle", "informix", "sybase", "morva" or ""
    FieldLine longTbl[FIELD_TABLE_MAX] = {};
    int totalFields = 0;          // lines read
    bool loaded = false;          // ft.longTbl holds the family's table as it is on disk (read, saved or copied)
    int actCount = 0;             // of them active
    FieldLine current = {};       // the line being created or modified
    int except = -1;              // the line being modified, -1 while creating
    int insertFlag = 0;           // 1 while a created line is saved
    // Paths of the object (GetFileforObject).
    char tableFile[PATH_MAX] = "";      // configField/<Object>ConfigTbl
    char hiddenTable[PATH_MAX] = "";    // configField/.<Object>ConfigTbl
    char defaultTable[PATH_MAX] = "";   // install/<Object>ConfigTbl.default
    char formatFile[PATH_MAX] = "";     // configField/<Object>ConfigFormat
    char defaultFormat[PATH_MAX] = "";  // install/<Object>ConfigFormat.default
    char dbTemplate[PATH_MAX] = "";     // install/<Object>ConfigDBTemplate
    char statements[PATH_MAX] = "";     // configField/.<Object>ConfigDBTemplate
    char configLd[PATH_MAX] = "";       // config.ld of the family home
    char help[PATH_MAX] = "";           // install/ConfigFieldHelp
};
extern FieldTool ft;

inline const FieldObject &fieldObject() { return fieldObjects[ft.id]; }

// The texts of the tool's dialogue: catalog messages FIELD_TEXT_FIRST on,
// in the order of FieldText.
enum FieldText : int {
    T_MENU, T_SELECT_CREATE, T_SELECT_MODIFY, T_SELECT_REPORTS, T_CREATE_ACTION, T_REQUIRED_CREATE,
    T_MODIFY_TITLE, T_ACTIVE, T_MODIFY_CREATE, T_MODIFY_REQUIRED, T_TYPE, T_MODIFY_TYPE, T_NEW_PROPERTIES,
    T_ERROR, T_PRESS_ENTER, T_ERRORS_GENERATED, T_REFER_TO, T_AT_LINE, T_HEADING, T_ROW, T_DB_ERROR,
    T_DB_CHECK_LOG, T_NOT_IN_DB, T_CHECK_DONE, T_EDIT_FIRST, T_EDIT_AGAIN, T_ABOUT_STANZA, T_ABOUT_TABLE,
    T_COUNT
};
constexpr int FIELD_TEXT_FIRST = 1689;
const char *ftext(FieldText t);  // the unformatted text of t (msgFormat)

// fieldio.cpp: answers, errors and child programs.
void tprint(FILE *fp, FieldText t, ...);                  // prints text t with its arguments
int ReadString(char *out, size_t size, int limit);       // 1 answer, 0 none, -1 too long
int ReadWholeString(char *out, size_t size, int limit);  // the same for a whole line
int getAnswer(int defaultYes);                            // 1 yes, 0 no
int charCount(const char *text);                          // characters of the locale
void ErrorHandle(const char *text);                       // shows an error (a silent run ends with 99)
[[noreturn]] void failExit(int code, const char *text);   // ErrorHandle, then exit code
void clearScreen();
int msgInto(char *out, size_t size, int n, ...);          // message n left in out; n
int runProgram(const char *const argv[]);                 // fork and exec, waits; its exit status or -1
int makeTemp(char *path, size_t size, const char *prefix, const char *suffix);  // mkstemps: a descriptor or -1
// Reads the input file path whole into *text (fileReadBounded, within limit
// bytes, a symbolic link followed).  Returns 0; 1 when it is there but no
// regular file, larger than limit or replaced while read, with the reason
// (message 1796, 1797, 1798 or 1800) in *why; -1 when it cannot be read
// (missing among them), with errno.
int readToolFile(const char *path, size_t limit, std::string *text, std::string *why);

// fieldtable.cpp: the field table (configField/<Object>ConfigTbl).
int ValidFile(const char *path);             // 1 valid, 0 invalid (error shown), -2 cannot be read
int validTable(const std::string &text);     // ValidFile's check of a table's text: 1 or 0
int GetFiletoTable();                        // reads (and shows) the family's table; 0
void tableFromText(const std::string &text); // takes a table's lines into ft.longTbl, showing nothing
std::vector<std::string> tableColumns(const std::string &text);  // the column of each line of a table's text
void showTable();                            // shows ft.longTbl (interactive runs)
// Saves the table after a create or a modify, the previous one kept as the
// hidden copy.  Returns 0, or the number of the message left in failure
// (the table and its copy then hold what they held).
int saveConfig(char *failure, size_t size);
int checkKey(const char *value, int kind, int except);
int ColumnFixCheck(const char *column);
int AttrUsedCheck(const char *attribute, char *flag, size_t size);
int checkconfigName(const char *type);
int Meanfull_noSpace(const char *text, int limit);
int Meanfull_Space(const char *text, int limit);
// 1: a character no name holds ('|', a control, a separator, a format
// character); 2: no UTF-8; its offset in *offset when given.
int hasSeparatorOrControl(const char *text, size_t *offset = nullptr);
// Checks ft.current, as line ft.except (or a new line), with the check that
// the table reader makes of every line, against the other lines.  Returns 0,
// or 1 with the reader's message in failure.
int checkNewLine(char *failure, size_t size);
int isColumnName(const char *text);
void printFieldLine(const FieldLine &line);
void printHeading();

// fielddb.cpp: the database columns and views.
// 0, or 1 when it failed with nothing changed; keep: columns that the
// views hold beside the table's lines and newColumn.
int UpDB(const char *newColumn, const std::vector<std::string> &keep = {});
// Takes back an update: the views from ft.longTbl, the columns of drop
// dropped; 0, or 1 when it failed.
int DownDB(const std::vector<std::string> &drop);
int CheckAllinDB();                // 1 every column is in the table, else 0
int DupCheck(const char *column, int viewFlag);
int OneOfCheck(const char *column);

// fieldformat.cpp: the report format file.
void ReOrganize();
