// cmdargs.cpp - the argument cursor of a command-line client: flag matching
// against the command's flag table and the readers of flag values, names,
// lists and texts, from the command line or from standard input.
//
// Every error here ends the process with exit status 1 (cmdError) after its
// message: a command line that cannot be read is never half acted on.
// Standard input is read at most once per run, as wide characters in the
// locale that msgInit set; a byte sequence that is no character of the
// locale ends the process with message 1150.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "cmd.h"
#include "etc.h"
#include "wide.h"

constexpr int STDIN_KEEP = CMD_STDIN_CHARS - 1;  // characters kept of one text or word

static struct {
    int last;         // the argument count
    char **token;     // the argument vector
    int cmdCurrent;   // index of the next argument to read
    int usedStdin;    // values taken from standard input so far
    bool lastExact;   // the last flag read equals its table entry
    wchar_t text[CMD_STDIN_CHARS];  // a text or word read from standard input
} cmd;

// Starts reading argv at index 1 and forgets the flags given, the action and
// the use of standard input.  Returns 0.
int cmdNew(int argc, char **argv) {
    cmd.last = argc;
    cmd.token = argv;
    cmd.cmdCurrent = 1;
    cmd.usedStdin = 0;
    cmd.lastExact = false;
    actionReset();
    return 0;
}

// Returns 1 when every argument has been read, else 0.
int cmdEnd() { return cmd.cmdCurrent >= cmd.last ? 1 : 0; }

// Writes text to standard error and ends the process with exit status 1.
void cmdError(const char *text) {
    error(text);
    exit(1);
}

// Writes message number (214 or 215) with value escaped (cmdValueError) and
// ends the process with exit status 1.
[[noreturn]] static void refuseValue(int number, const char *value) {
    cmdValueError(number, value);
    exit(1);
}

// True when arg looks like a flag: '-' or '+', at least one more character,
// no blank and no tab.
static bool flagLike(const char *arg) {
    if ((arg[0] != '-' && arg[0] != '+') || arg[1] == '\0') return false;
    return strpbrk(arg, " \t") == nullptr;
}

// Returns the row of arg in the table; see cmd.h.  An equal entry is taken
// at once; the entries that begin with the argument are counted apart for
// the earlier rows and the later ones, and the earlier rows decide when
// any of them is a candidate.
int cmdMatchFlag(const char *arg, int n, const CmdFlag *table, bool *exact, int later) {
    size_t length = strlen(arg);
    if (later <= 0 || later > n) later = n;
    int found[2] = {-1, -1}, count[2] = {0, 0};  // [0]: earlier rows, [1]: later rows
    *exact = false;
    for (int i = 0; i < n; i++) {
        if (strcmp(table[i].name, arg) == 0) {
            *exact = true;
            return i;
        }
        if (strncmp(table[i].name, arg, length) == 0) {
            int age = i < later ? 0 : 1;
            found[age] = i;
            count[age]++;
        }
    }
    int age = count[0] > 0 ? 0 : 1;
    if (count[age] > 1) return -2;
    return found[age];
}

// Appends word to the blank-separated words of buffer (CMD_FIELD_CHARS
// bytes).  Ends the process after message 214 when it does not fit.
static void appendFieldWord(char *buffer, const char *word) {
    size_t used = strlen(buffer), length = strlen(word);
    if (used + (used ? 1 : 0) + length >= static_cast<size_t>(CMD_FIELD_CHARS)) refuseValue(214, word);
    if (used) buffer[used++] = ' ';
    memcpy(buffer + used, word, length + 1);
}

// Returns the flag number of the next argument; see cmd.h.  With
// configurable fields an abbreviated flag is noted in cmdRun.fixedFlags, so
// that the server can refuse it when it also begins a field's name.
int cmdGetFlag(int n, const CmdFlag *table, int later) {
    if (cmdEnd()) cmdError(msgGet(201));
    const char *arg = cmd.token[cmd.cmdCurrent++];
    if (!flagLike(arg)) cmdError(msgGet(113, arg));
    bool exact = false;
    int found = cmdMatchFlag(arg, n, table, &exact, later);
    if (found == -2) cmdError(msgGet(116, arg));
    if (found < 0) cmdError(msgGet(115, arg));
    if (hadSet(found)) cmdError(msgGet(438, arg));
    cmd.lastExact = exact;
    if (!exact && cmdRun.command != nullptr && cmdRun.command->configFields) {
        appendFieldWord(cmdRun.fixedFlags, arg + 1);
    }
    return found;
}

// Takes a configurable field argument; see cmd.h.
int cmdGetField(int n, const CmdFlag *table) {
    if (cmdEnd()) return 0;
    const char *arg = cmd.token[cmd.cmdCurrent];
    if (arg[0] != '-' || !flagLike(arg)) return 0;
    bool exact = false;
    if (cmdMatchFlag(arg, n, table, &exact) != -1) return 0;
    cmd.cmdCurrent++;
    if (cmdEnd()) cmdError(msgGet(201));
    const char *value = cmd.token[cmd.cmdCurrent++];
    if (flagLike(value)) cmdError(msgGet(114, value));
    if (value[0] == '\0' || strpbrk(value, " \t") != nullptr) refuseValue(214, value);
    if (checkName(value, CMD_FIELD_CHARS, CmdChars::line) != 0) refuseValue(214, value);
    appendFieldWord(cmdRun.fieldValues, arg + 1);
    appendFieldWord(cmdRun.fieldValues, value);
    return 1;
}

// Appends flagName to text, one blank between when text is not empty,
// unless the last flag read matched its table entry exactly.  Returns 0.
int ldstring(char *text, const char *flagName) {
    if (!cmd.lastExact) tavo_token(text, flagName, " ");
    return 0;
}

// Takes the next argument as a value.  Ends the process with message 201
// when there is none.
static char *nextValue() {
    if (cmdEnd()) cmdError(msgGet(201));
    return cmd.token[cmd.cmdCurrent++];
}

// Counts a use of standard input; a second one ends the process with
// message 213.
static void takeStdin() {
    if (cmd.usedStdin++ > 0) cmdError(msgGet(213));
}

// Reads one wide character of standard input; WEOF at its end.  A sequence
// that is no character of the locale ends the process with message 1150.
static wint_t readWide() {
    errno = 0;
    wint_t c = fgetwc(stdin);
    if (c == WEOF && ferror(stdin) && errno == EILSEQ) exit(error(msgGet(1150)));
    return c;
}

// Returns a name value after flag-likeness and check; see cmd.h.
char *cmdGetOption(int limit, CmdChars chars) {
    char *value = nextValue();
    if (flagLike(value)) cmdError(msgGet(114, value));
    if (checkName(value, limit, chars) != 0) refuseValue(214, value);
    return value;
}

// Returns a name value measured in bytes; see cmd.h.
char *cmdGetOptionMBS(int limit, CmdChars chars) {
    char *value = nextValue();
    if (flagLike(value)) cmdError(msgGet(114, value));
    if (checkNameMBS(value, limit, chars) != 0) refuseValue(214, value);
    return value;
}

// Returns a name value of the name table; see cmd.h.
char *cmdGetOptionColumn(int limit, CmdChars chars, int widthMessage) {
    char *value = nextValue();
    if (flagLike(value)) cmdError(msgGet(114, value));
    if (checkColumnName(value, limit, chars, widthMessage) != 0) refuseValue(214, value);
    return value;
}

// Returns a text value: the argument, or for "-" all of standard input (the
// first 15999 characters kept, all of them counted, and a text of more
// refused as one of more characters than the buffer keeps, never cut);
// newlines at its end are removed after counting; with a column, its bytes
// are held to it.  Ends
// the process after 114, 213, 563 or 215 (also for a NUL in standard input,
// which no text can hold).
char *cmdGetOptionText(int limit, CmdChars chars, int column) {
    char *value = nextValue();
    if (flagLike(value)) cmdError(msgGet(114, value));
    char *text;
    int count = 0;
    if (strcmp(value, "-") == 0) {
        takeStdin();
        int kept = 0;
        bool nul = false;  // a NUL would end the text there and lose the rest
        for (wint_t c; (c = readWide()) != WEOF; count++) {
            if (c == L'\0') nul = true;
            if (kept < STDIN_KEEP) cmd.text[kept++] = static_cast<wchar_t>(c);
        }
        cmd.text[kept] = L'\0';
        text = convertWCStoMBS(cmd.text);
        if (nul) refuseValue(215, text);
        if (count > STDIN_KEEP && limit > CMD_STDIN_CHARS) limit = CMD_STDIN_CHARS;
    } else {
        wchar_t *wide = convertMBStoWCS(value);
        count = static_cast<int>(tavo::wcslen(wide));
        free(wide);
        text = value;
    }
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == '\n') text[--n] = '\0';
    if (n == 0) cmdError(msgGet(563));
    if (checkText(text, limit, count, chars, column) != 0) refuseValue(215, text);
    return text;
}

// How the names of a list are measured: in characters (checkName), in
// bytes (checkNameMBS) or as names of the name table (checkColumnName).
enum class Measure { characters, bytes, column };

// The name check of measure.  Returns 0, or 1 after its message.
static int measured(const char *name, int limit, Measure measure, CmdChars chars) {
    switch (measure) {
    case Measure::bytes: return checkNameMBS(name, limit, chars);
    case Measure::column: return checkColumnName(name, limit, chars);
    case Measure::characters: break;
    }
    return checkName(name, limit, chars);
}

// Reads the words of standard input (separated by white space) into list,
// each checked with the name check of measure by rule chars (bytes:
// checkNameMBS on the bytes as read; else checkName or checkColumnName on
// the wide word converted back).  A word
// longer than the buffer is refused with its real length (216) before 214;
// a word holding a NUL is refused (214), as it would be cut there.
static void readStdinWords(List *list, int limit, Measure measure, CmdChars chars) {
    bool bytes = measure == Measure::bytes;
    takeStdin();
    for (;;) {
        int kept = 0, count = 0;
        bool nul = false;  // a NUL would cut the word there
        char *word;
        if (bytes) {
            char *buf = reinterpret_cast<char *>(cmd.text);
            int c;
            while ((c = getc(stdin)) != EOF && isspace(c)) {
            }
            for (; c != EOF && !isspace(c); c = getc(stdin), count++) {
                if (c == '\0') nul = true;
                if (kept < STDIN_KEEP) buf[kept++] = static_cast<char>(c);
            }
            if (count == 0) return;
            buf[kept] = '\0';
            word = strsave(buf);
        } else {
            wint_t c;
            while ((c = readWide()) != WEOF && iswspace(c)) {
            }
            for (; c != WEOF && !iswspace(c); c = readWide(), count++) {
                if (c == L'\0') nul = true;
                if (kept < STDIN_KEEP) cmd.text[kept++] = static_cast<wchar_t>(c);
            }
            if (count == 0) return;
            cmd.text[kept] = L'\0';
            word = convertWCStoMBS(cmd.text);
        }
        if (count > kept) {
            error(msgGet(216, count, limit - 1));
            refuseValue(214, word);
        }
        int refused = nul || measured(word, limit, measure, chars);
        if (refused != 0) refuseValue(214, word);
        listAppend(list, word);
    }
}

// Reads the values of a list flag: every argument up to the next flag-like
// one (which stays for cmdGetFlag); "-" adds the words of standard input.
// Returns the new list; ends the process after 202 (no value), 213 or 214.
static List *getList(int limit, Measure measure, CmdChars chars) {
    List *list = listNew();
    while (!cmdEnd()) {
        char *arg = cmd.token[cmd.cmdCurrent];
        if (flagLike(arg)) break;
        cmd.cmdCurrent++;
        if (strcmp(arg, "-") == 0) {
            readStdinWords(list, limit, measure, chars);
            continue;
        }
        int refused = measured(arg, limit, measure, chars);
        if (refused != 0) refuseValue(214, arg);
        listAppend(list, arg);
    }
    if (listSize(list) == 0) cmdError(msgGet(202));
    return list;
}

// Returns the list of names of a list flag; see getList.
List *cmdGetOptionList(int limit, CmdChars chars) { return getList(limit, Measure::characters, chars); }

// Returns the list of byte-measured names of a list flag; see getList.
List *cmdGetOptionListMBS(int limit, CmdChars chars) { return getList(limit, Measure::bytes, chars); }

// Returns the list of names of the name table of a list flag; see getList.
List *cmdGetOptionListColumn(int limit, CmdChars chars) { return getList(limit, Measure::column, chars); }
