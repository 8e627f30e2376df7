// cmdcheck.cpp - the checks of names and texts that the command-line clients
// apply to every value before it goes to the server, and the escaped form
// in which a refused value is shown.
//
// Names are measured in characters of the locale (the wide form) and in
// bytes (the column that holds them: twice the limit, less one).  Their
// characters, and those of texts, pass the system's one character test
// (textcheck.h) with the rule that the server applies to the argument the
// value becomes (CmdChars): a name that is stored holds no control, '|',
// Unicode separator but the blank or format character; a name that only
// finds a stored object holds no control and no '|', so that a name stored
// under an older, looser rule can still be viewed and deleted; a text holds
// no control but the newline and tab of a text of lines, and no line or
// paragraph separator.  A release or level name never holds '/' nor begins
// with '.' (it names a directory below maps/).  Each check writes its one message through
// error() and returns 1; the caller adds its own (214 or 215, with the
// value escaped by cmdEscape) and decides what follows.  A refused
// character is never written to the terminal as it is.
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "cmd.h"
#include "etc.h"
#include "textcheck.h"
#include "wide.h"

// The kind of text of the common test for a rule of the flag table.
static TextKind textKind(CmdChars chars) {
    switch (chars) {
    case CmdChars::key: return TEXT_KEY;
    case CmdChars::name: return TEXT_NAME;
    case CmdChars::line: return TEXT_LINE;
    case CmdChars::lines:
    case CmdChars::any: break;
    }
    return TEXT_LINES;
}

// The character test of text by rule chars, then for release and level
// names (slash) no '/' and no leading '.'.  Returns 0, or 1 after message
// 1851 (a name) or 1850 (a text) with an excerpt from the refused character
// on, escaped as the server escapes it.
static int checkCharacters(const char *text, CmdChars chars, bool slash) {
    if (chars == CmdChars::any) return 0;
    TextKind kind = textKind(chars);
    size_t offset = 0;
    char excerpt[16];
    bool isName = chars == CmdChars::key || chars == CmdChars::name;
    if (textFault(text, kind, 0, &offset) != TEXT_GOOD) {
        if (!isName) return error(msgGet(1850, textExcerpt(text, offset, kind, excerpt, sizeof excerpt)));
        return error(msgGet(1851, textExcerpt(text, offset, TEXT_NAME, excerpt, sizeof excerpt)));
    }
    const char *bad = slash ? strchr(text, '/') : nullptr;
    if (slash && text[0] == '.') bad = text;  // ".", ".." and hidden names below maps/
    if (bad != nullptr) return error(msgGet(1851, textExcerpt(text, bad - text, TEXT_NAME, excerpt, sizeof excerpt)));
    return 0;
}

// The name check in characters, then in bytes against maxBytes (message
// widthMessage); slash also refuses '/'.  Returns 0 or 1.
static int checkNameChars(const char *text, int limit, int maxBytes, CmdChars chars, bool slash,
                          int widthMessage = 1153) {
    wchar_t *wide = convertMBStoWCS(text);
    int count = static_cast<int>(tavo::wcslen(wide));
    free(wide);
    int bytes = static_cast<int>(strlen(text));
    if (count > limit - 1) return error(msgGet(216, count, limit - 1));
    if (bytes > maxBytes) return error(msgGet(widthMessage, bytes, maxBytes));
    return checkCharacters(text, chars, slash);
}

// Checks a name of at most limit - 1 characters and 2 * limit - 1 bytes
// whose characters pass rule chars.  Returns 0, or 1 after 216, 1153, 1851
// or 1850.  A text that is not valid in the locale ends the process (1150).
int checkName(const char *text, int limit, CmdChars chars) {
    return checkNameChars(text, limit, 2 * limit - 1, chars, false);
}

// The same for the name of a new release or level, a stored name that also
// holds no '/'.
int checkRelLvlName(const char *text, int limit) {
    return checkNameChars(text, limit, 2 * limit - 1, CmdChars::name, true);
}

// The check of a name of the name table: limit is its column's width, so
// the bytes are held to it as the characters are.  Returns 0, or 1 after
// 216, widthMessage (1153 or 1154), 1851 or 1850.
int checkColumnName(const char *text, int limit, CmdChars chars, int widthMessage) {
    return checkNameChars(text, limit, limit - 1, chars, false, widthMessage);
}

// Checks a name measured in bytes: at most limit - 1 bytes, then the
// character test of rule chars.  Returns 0, or 1 after 216, 1851 or 1850.
int checkNameMBS(const char *text, int limit, CmdChars chars) {
    int bytes = static_cast<int>(strlen(text));
    if (bytes > limit - 1) return error(msgGet(216, bytes, limit - 1));
    return checkCharacters(text, chars, false);
}

// Writes text into out (size bytes, at least 11) for a message, every
// character that no name holds and every byte that is no UTF-8 character
// escaped as the common excerpt writes it (\xNN, \uNNNN, \UNNNNNNNN); the
// text is cut before the character that would not fit.  Returns out.
char *cmdEscape(const char *text, char *out, size_t size) { return textEscape(text, out, size); }

// Writes message number (214 or 215) with value escaped (cmdEscape; an
// excerpt of ten bytes at most for 215, which shows no more) through
// error().  Returns 1.
int cmdValueError(int number, const char *value) {
    char shown[CMD_SHOWN_SIZE];
    if (number == 215) return error(msgGet(number, textExcerpt(value, 0, TEXT_NAME, shown, sizeof shown)));
    return error(msgGet(number, cmdEscape(value, shown, sizeof shown)));
}

// Checks a text of count characters (counted by the reader) against limit
// - 1 characters and the bytes of its column (column - 1; with no column,
// 2 * limit - 1), then its characters by rule chars.  Returns 0, or 1
// after 217, 1154, 1850 or 1851.
int checkText(const char *text, int limit, int count, CmdChars chars, int column) {
    if (count > limit - 1) return error(msgGet(217, count, limit - 1));
    int bytes = static_cast<int>(strlen(text));
    int most = column > 0 ? column - 1 : 2 * limit - 1;
    if (bytes > most) return error(msgGet(1154, bytes, most));
    return checkCharacters(text, chars, false);
}

// Returns 1 when text holds only the digits 0 to 9 (the empty text too),
// else 0.
int isNumberString(const char *text) {
    for (; *text != '\0'; text++) {
        if (*text < '0' || *text > '9') return 0;
    }
    return 1;
}

// Reads an octal mode the way the extraction takes it: leading blanks, an
// optional sign, the digits 0 to 7 (what follows is ignored).  Returns 0
// with the mode when it is 1 to 0777, else 1.
int cmdOctalMode(const char *text, int *mode) {
    while (*text == ' ' || *text == '\t') text++;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (*text < '0' || *text > '7') return 1;
    long v = 0;
    for (; *text >= '0' && *text <= '7'; text++) {
        if (v <= 0777) v = v * 8 + (*text - '0');
    }
    if (negative) v = -v;
    if (v < 1 || v > 0777) return 1;
    *mode = static_cast<int>(v);
    return 0;
}
