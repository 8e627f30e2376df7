// cmdcheck.cpp - the checks of names and texts that the command-line clients
// apply to every value before it goes to the server.
//
// Names are measured in characters of the locale (the wide form) and in
// bytes (the column that holds them: twice the limit, less one); a name never
// holds '|' (the field separator of raw reports) or a control character, and
// a release or level name never holds '/' (it names a directory below maps/).
// Each check writes its one message through error() and returns 1; the
// caller adds its own (214 or 215) and decides what follows.
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "cmd.h"
#include "etc.h"
#include "wide.h"

// Returns the byte offset in text of its character number index (text is a
// valid multibyte string of more than index characters).
static size_t byteOffset(const char *text, size_t index) {
    mbstate_t state;
    memset(&state, 0, sizeof state);
    size_t offset = 0, length = strlen(text);
    for (size_t i = 0; i < index && offset < length; i++) {
        size_t n = mbrtowc(nullptr, text + offset, length - offset, &state);
        if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) break;
        offset += n;
    }
    return offset;
}

// The tests that every name passes after its length: no '|', for release
// and level names no '/', and no control character.  Returns 0, or 1 after
// message 218 with the name from the offending character on.
static int checkCharacters(const char *text, const wchar_t *wide, bool slash) {
    const char *bad = strchr(text, '|');
    if (bad == nullptr && slash) bad = strchr(text, '/');
    if (bad != nullptr) return error(msgGet(218, bad));
    for (size_t i = 0; wide[i] != L'\0'; i++) {
        if (tavo::iswcntrl(static_cast<wint_t>(wide[i]))) return error(msgGet(218, text + byteOffset(text, i)));
    }
    return 0;
}

// The name check in characters; slash also refuses '/'.  Returns 0 or 1.
static int checkNameChars(const char *text, int limit, bool slash) {
    wchar_t *wide = convertMBStoWCS(text);
    int chars = static_cast<int>(tavo::wcslen(wide));
    int bytes = static_cast<int>(strlen(text));
    int rc = 0;
    if (chars > limit - 1) {
        rc = error(msgGet(216, chars, limit - 1));
    } else if (bytes > 2 * limit - 1) {
        rc = error(msgGet(1153, bytes, 2 * limit - 1));
    } else {
        rc = checkCharacters(text, wide, slash);
    }
    free(wide);
    return rc;
}

// Checks a name of at most limit - 1 characters and 2 * limit - 1 bytes
// without '|' or control characters.  Returns 0, or 1 after 216, 1153 or
// 218.  A text that is not valid in the locale ends the process (1150).
int checkName(const char *text, int limit) { return checkNameChars(text, limit, false); }

// The same for release and level names, which also hold no '/'.
int checkRelLvlName(const char *text, int limit) { return checkNameChars(text, limit, true); }

// Checks a name measured in bytes: at most limit - 1 bytes, then the
// character tests of checkName.  Returns 0, or 1 after 216 or 218.
int checkNameMBS(const char *text, int limit) {
    int bytes = static_cast<int>(strlen(text));
    if (bytes > limit - 1) return error(msgGet(216, bytes, limit - 1));
    wchar_t *wide = convertMBStoWCS(text);
    int rc = checkCharacters(text, wide, false);
    free(wide);
    return rc;
}

// Checks a text of count characters (counted by the reader) against limit
// - 1 characters and 2 * limit - 1 bytes.  Returns 0, or 1 after 217 or 1154.
int checkText(const char *text, int limit, int count) {
    if (count > limit - 1) return error(msgGet(217, count, limit - 1));
    int bytes = static_cast<int>(strlen(text));
    if (bytes > 2 * limit - 1) return error(msgGet(1154, bytes, 2 * limit - 1));
    return 0;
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
