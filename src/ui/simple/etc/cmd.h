// cmd.h - the framework of the command-line clients: the argument cursor,
// flag matching against the command's flag table, the readers and checks of
// flag values, the marks of the flags given, the one action of a run with the
// flags it requires and refuses, the output routines, and the run that every
// command's main routine follows.
//
// A command describes itself in constexpr tables: its flags (CmdFlag, the
// position is the flag number) and its action flags (CmdActionFlag), joined
// in a CmdCommand.  Its main routine is then
//
//     cmdStart(command, argc, argv);        // arguments, flag rules
//     if (cmdCheckFamily() != 0) return 1;  // -family, -become
//     ... the command's own checks ...
//     if (cmdSession() != 0) return 1;      // connect, session start
//     actionRun();                          // every object named
//     return cmdFinish();                   // disconnect, exit status
//
// and each per-object routine calls its request stub and hands the result to
// cmdObject.  Errors while reading the arguments end the process with exit
// status 1 (cmdError); the flag rules and the command's checks end the run
// with exit status 1 after writing all their messages; after that the exit
// status is the number of failed per-object actions.  Every message goes
// through the program's error routine (standard error for the clients,
// clerror.cpp).
#pragma once

#include <sys/types.h>

#include <cstdio>

#include "list.h"
#include "msg.h"
#include "namelimits.h"

constexpr int CMD_MAX_FLAGS = 64;        // the most flags of a command's table
constexpr int CMD_STDIN_CHARS = 16000;   // the standard-input buffer, in wide characters
constexpr int CMD_MAX_STATUS = 255;      // the highest exit status a process can report
constexpr int CMD_FIELD_CHARS = 4096;    // the configurable-field words of a run, with the terminator
constexpr int CMD_SHOWN_SIZE = 8192;     // a refused value as a message shows it (cmdEscape)

// How a flag's value is read.
enum class CmdValue : unsigned char {
    none,       // no value: the flag is only marked
    name,       // one name, cmdGetOption
    bytes,      // one name measured in bytes, cmdGetOptionMBS
    text,       // one text, or standard input for "-", cmdGetOptionText
    list,       // names up to the next flag, cmdGetOptionList
    listBytes,  // the same measured in bytes, cmdGetOptionListMBS
    column,     // one name of the name table (namelimits.h), cmdGetOptionColumn
    listColumn, // names of the name table up to the next flag, cmdGetOptionListColumn
    textColumn, // one text stored in a column of its own (namelimits.h), as text and
                // held to the column's bytes (CmdFlag::column)
};
// Short names of the name table's kinds for the commands' flag tables.
inline constexpr CmdValue VCOLUMN = CmdValue::column, VCOLUMNS = CmdValue::listColumn;

// What the characters of a flag's value are held to: the rule of the
// system's character test (textcheck.h) that the server applies to the
// argument the value becomes, so that a command line that the server would
// refuse for its characters is refused before anything is sent, and one
// that it takes is never refused here.
enum class CmdChars : unsigned char {
    key,    // names an object that exists (its owner, parent, release ...): no '|', any other byte
    name,   // a name that is stored (a created object, a new name): TEXT_NAME
    line,   // a text of one line that is stored (a description, an abstract): TEXT_LINE
    lines,  // a text of lines (remarks, a sizing): TEXT_LINES
    any,    // a text that the server takes as it is (a where clause): no character test
};

// One row of a command's flag table.  needBy and badBy hold one bit per row
// of the command's action table: bit a set means that action a requires
// (needBy) or refuses (badBy) the flag.
struct CmdFlag {
    const char *name;  // begins with "-"
    CmdValue value;
    int limit;         // the reader's limit (characters or bytes, plus one; a column's width)
    unsigned needBy;
    unsigned badBy;
    // The rule of the value's characters: a name finds an object unless the
    // row says it is stored; a text is a text of one line unless the row
    // says otherwise.
    CmdChars chars = value == CmdValue::text || value == CmdValue::textColumn ? CmdChars::line : CmdChars::key;
    int column = 0;    // textColumn: the width of the text's column (bytes plus one)
    // column: the message of a value whose bytes its column cannot hold,
    // the server's own for the value (1153, or a text's of the column table).
    int widthMessage = 1153;
};

// The row of a flag whose value is a text of the column table
// (namelimits.h): its characters and its bytes held to that text's row.
constexpr CmdFlag cmdTextFlag(const char *name, ColumnText text, unsigned needBy, unsigned badBy,
                              CmdChars chars = CmdChars::line) {
    return {name, CmdValue::textColumn, textChars(text), needBy, badBy, chars, textColumn(text)};
}

// The row of a flag whose value is a word of the column table that the
// server checks as a name (a track's target, a user's mail address): held
// to the column in characters (216) and in bytes with the server's message
// for that text (textMessage), then 214.
constexpr CmdFlag cmdColumnWordFlag(const char *name, ColumnText text, unsigned needBy, unsigned badBy,
                                    CmdChars chars = CmdChars::name) {
    return {name, CmdValue::column, textColumn(text), needBy, badBy, chars, 0, textMessage(text)};
}

// An action routine: acts on every object named; returns 0 (its result is
// not the exit status; failures are counted in cmdRun.errors).
using CmdAction = int (*)();

// One action flag: its flag number and its routine.  The row's position is
// the action's bit in CmdFlag::needBy and badBy.
struct CmdActionFlag {
    int flag;
    CmdAction routine;
};

// A command: its name, usage message and tables.
struct CmdCommand {
    const char *name;
    int usage;                    // message number of the usage text
    const CmdFlag *flags;
    int numFlags;
    const CmdActionFlag *actions;
    int numActions;
    bool defaultRelease;          // TAVO_RELEASE gives the default release
    // The command takes the family's configurable fields: a "-name value"
    // pair whose flag is in no row of the table is a field argument.
    bool configFields = false;
    // The rows from this one on were added to the table after the command
    // had been in use (0: none were).  An abbreviation that worked then
    // keeps working: see cmdMatchFlag.
    int laterFlags = 0;
};

// The state of a run.  cmdStart sets every field; the values live until the
// process ends.
struct CmdRun {
    char msg[MSG_BUFF_SIZE];        // the message buffer of every request stub
    int errors;                     // failed per-object actions
    const char *realLogin;          // login of the process's real user
    char *effectiveLogin;           // -become, else TAVO_BECOME; NULL for none
    char *family;                   // -family, else TAVO_FAMILY; NULL for none
    char *defaultRelease;           // TAVO_RELEASE when the command reads it
    int verbose;                    // 1 when -verbose was given
    const CmdCommand *command;      // the command being run
    char *values[CMD_MAX_FLAGS];    // the value of each name or text flag given
    List *lists[CMD_MAX_FLAGS];     // the values of each list flag given
    // With configurable fields (CmdCommand::configFields): the flags of the
    // table given as abbreviations, without their "-", and the field
    // arguments, "name value" pairs; blank-separated words, "" for none.
    char fixedFlags[CMD_FIELD_CHARS];
    char fieldValues[CMD_FIELD_CHARS];
};
extern CmdRun cmdRun;

// The argument cursor (cmdargs.cpp).  cmdNew starts a new reading of the
// argument vector at index 1 and forgets the flags given, the action and the
// use of standard input; returns 0.  cmdEnd is 1 when every argument has been
// read.
int cmdNew(int argc, char **argv);
int cmdEnd();

// Returns the flag number of the next argument in the table of n flags, as
// cmdMatchFlag finds it (rows from later on added later).  Ends the process
// after message 113 (not a flag), 116 (not unique), 115 (no match) or 438
// (given before).
int cmdGetFlag(int n, const CmdFlag *table, int later = 0);
// The row of arg in the table of n flags: the entry equal to it (*exact set),
// else the one entry it is a leading part of; -1 for none, -2 when it is a
// leading part of two.  With later (not 0) the rows from later on came after
// the others: an abbreviation of exactly one earlier row is that row, even
// where it also begins a later one ("-t" stays -type when -to is added), so
// that every abbreviation that once worked still does; a later row is
// reached by an abbreviation that begins no earlier row, or by its name.
int cmdMatchFlag(const char *arg, int n, const CmdFlag *table, bool *exact, int later = 0);
// With configurable fields: when the next argument is a "-" flag that no
// row of the table matches, takes it and its value as a field argument into
// cmdRun.fieldValues and returns 1; else returns 0 and reads nothing.  A
// missing value ends the process after 201 or 114, a value holding a blank
// or a character that no text of one line holds (the server's rule for a
// field's value) after 214.
int cmdGetField(int n, const CmdFlag *table);

// Value readers.  Each takes the next argument; a missing one is message 201
// and the end of the process.  They return the argument text itself (values
// read from standard input are new copies) and end the process on a refused
// value, which the message shows escaped (cmdEscape).  chars is the rule of
// the value's characters (the flag's row).
char *cmdGetOption(int limit, CmdChars chars = CmdChars::key);     // checkName; 114 flag-like, 214 refused
char *cmdGetOptionMBS(int limit, CmdChars chars = CmdChars::key);  // checkNameMBS; 114, 214
// checkText; "-" reads standard input; 114, 213, 563, 215.  column, when
// given, is the width of the text's column: its bytes are held to it.
char *cmdGetOptionText(int limit, CmdChars chars = CmdChars::line, int column = 0);
// names up to the next flag; "-" adds the words of standard input; 202, 213, 214
List *cmdGetOptionList(int limit, CmdChars chars = CmdChars::key);
List *cmdGetOptionListMBS(int limit, CmdChars chars = CmdChars::key);
// A name of the name table, held to its column of limit bytes as the
// server holds it: checkColumnName; 114, 214.  The list form as
// cmdGetOptionList.
char *cmdGetOptionColumn(int limit, CmdChars chars = CmdChars::key, int widthMessage = 1153);
List *cmdGetOptionListColumn(int limit, CmdChars chars = CmdChars::key);

// Writes text to standard error and ends the process with exit status 1.
[[noreturn]] void cmdError(const char *text);

// Checks of names and texts (cmdcheck.cpp).  Each returns 0 for a valid
// value, or 1 after writing its message through error(): 1851 for a name
// and 1850 for a text whose characters break rule chars, with an excerpt
// from that character on, escaped.
int checkName(const char *text, int limit, CmdChars chars = CmdChars::key);     // 216, 1153, 1851, 1850
int checkRelLvlName(const char *text, int limit);  // a new name: 216, 1153, 1851 (also '/', a leading '.')
int checkNameMBS(const char *text, int limit, CmdChars chars = CmdChars::key);  // 216 (bytes), 1851, 1850
// A name stored in a column of limit bytes (the name table): at most limit
// - 1 characters (216) and limit - 1 bytes (1153, the server's own refusal
// of a name its column cannot hold), then rule chars.
// widthMessage: the message for the bytes (1153, or 1154 for a text of the
// column table that the server measures as a text).
int checkColumnName(const char *text, int limit, CmdChars chars = CmdChars::key,
                    int widthMessage = 1153);  // 216, 1153, 1851, 1850
// A text of count characters: at most limit - 1 characters (217), and at
// most column - 1 bytes (1154, the server's own refusal of a text its
// column cannot hold) or, with no column given, 2 * limit - 1 bytes; then
// rule chars.
int checkText(const char *text, int limit, int count, CmdChars chars = CmdChars::line,
              int column = 0);  // 217, 1154, 1850
// Writes text into out (size bytes, at least 11) with every character that
// no name holds, and every byte that is no UTF-8 character, escaped as
// textExcerpt writes them; cut before the character that does not fit.
// Returns out.
char *cmdEscape(const char *text, char *out, size_t size);
// Writes message number (214, or 215 with an excerpt of ten bytes) with
// value escaped through error().  Returns 1.
int cmdValueError(int number, const char *value);
int isNumberString(const char *text);              // 1 for digits only, the empty text too
// Reads an octal file or directory mask as the extraction takes it (-fmask,
// -dmask): 0 with the mode when it is 1 to 0777, else 1.
int cmdOctalMode(const char *text, int *mode);

// Flags given and the action (cmdaction.cpp).
int hadFlag(int flag);  // 1 when the flag was given, else 0
int hadSet(int flag);   // 1 when already marked; else marks it, 0
int actionSet(CmdAction action, const int *badFlags, const int *needFlags);  // 119 ends the process
int actionCheckFlags(const CmdFlag *table);  // 0, or non-zero after 120 or every 117 and 118
int actionNeedFlags(const CmdFlag *table);   // required flags missing (117 each)
int actionBadFlags(const CmdFlag *table);    // refused flags given (118 each)
int actionRun();                             // the routine's result; 0 when there is none
void actionReset();                          // forgets the flags given and the action (cmdNew)

// Fills the lists of action a of command (flag numbers in ascending order,
// ended by -1; each holds CMD_MAX_FLAGS + 1 entries): the flags it refuses
// and the flags it requires.  Returns 0.
int cmdActionLists(const CmdCommand &command, int a, int *badFlags, int *needFlags);

// Output (cmdout.cpp).  out writes text to stream, flushes it and empties the
// text; returns 0.  ldstring (cmdargs.cpp) appends flagName to text (one
// blank between) unless the last flag read matched its table entry exactly;
// returns 0.
int out(char *text, FILE *stream);
int changeFileMode(const char *path, mode_t mode);  // 0, or -1 after 1140 on standard output
int ldstring(char *text, const char *flagName);

// The run (cmdrun.cpp).
// Opens the catalogue, writes the usage message and ends with 1 when there
// are no arguments, takes the real login and the defaults of the environment,
// reads every argument into cmdRun and tests the flag rules (ending with 1
// when one is broken).  Returns only when all passed.
void cmdStart(const CmdCommand &command, int argc, char **argv);
// The checks of every command: a family (121), the family address and the
// effective login pass their name checks (214).  Returns 0, or 1.
int cmdCheckFamily();
// Connects to the family's server and starts the session; a non-empty reply
// text goes to standard error.  Returns 0, or 1 (disconnected again when the
// session was refused).
int cmdSession();
// The end of the action for one object: a non-zero rc counts one failure and
// sends the reply text (cmdRun.msg) to standard error; zero sends it to
// standard output.  Returns rc.
int cmdObject(int rc);
// Writes the success text of an object to standard output when -verbose was
// given.  Returns 0.
int cmdSuccess(char *text);
// Disconnects and returns the exit status of the run.
int cmdFinish();
// The exit status for a count of failures: the count, held at 255 so that
// 256 failures never read as success.
int cmdExitStatus(int errors);

// The value of a flag given (NULL when it was not, or takes no value), and
// the list of a list flag (NULL when not given).
const char *cmdValue(int flag);
List *cmdList(int flag);
