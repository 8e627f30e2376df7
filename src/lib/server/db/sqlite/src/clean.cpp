// clean.cpp - cleaning of user text before it reaches SQL: for a literal
// inside single quotes (fixUpString: quotes doubled, '|' to '!', tab and
// newline to a blank) and for a stored value (pclean: the same without the
// quotes).
//
// The text is cleaned as characters of the current locale (converted to wide
// characters and back), so a byte of a multibyte character is never taken
// for '|'.  A text that is not a valid multibyte string of the locale (any
// byte above 127 in the C locale) is cleaned byte by byte instead of ending
// the process: in every encoding the system meets, such bytes are single
// characters or parts of UTF-8 sequences, which never hold '|', tab or
// newline.  Texts of any length are cleaned whole.
// Every result handed back is a new text from space(), owned by the caller.
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "dbcore.h"
#include "etc.h"
#include "wide.h"

// True when text holds one of the bytes '|', tab and newline (a quick test
// before the conversion; false means certainly clean).
static bool mayNeedCleaning(const char *text) { return strpbrk(text, "|\t\n") != nullptr; }

// Cleans text character by character; doubleQuotes also doubles every
// single quote.  Returns a new text.
// Cleans text byte by byte (a text that is no valid multibyte string).
static char *cleanBytes(const char *text, bool doubleQuotes) {
    size_t n = strlen(text), quotes = 0;
    if (doubleQuotes)
        for (size_t i = 0; i < n; i++) quotes += text[i] == '\'';
    char *out = static_cast<char *>(space(n + quotes + 1));
    size_t o = 0;
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        if (c == '\'' && doubleQuotes) out[o++] = '\'';
        if (c == '|') c = '!';
        else if (c == '\t' || c == '\n') c = ' ';
        out[o++] = c;
    }
    return out;
}

// The wide-character form of text, or NULL when it is not a valid multibyte
// string of the locale.  Freed with free().
static wchar_t *toWide(const char *text) {
    size_t n = mbstowcs(nullptr, text, 0);
    if (n == static_cast<size_t>(-1)) return nullptr;
    wchar_t *wide = static_cast<wchar_t *>(space((n + 1) * sizeof(wchar_t)));
    mbstowcs(wide, text, n + 1);
    return wide;
}

static char *clean(const char *text, bool doubleQuotes) {
    if (text == nullptr) text = "";
    wchar_t *wide = toWide(text);
    if (wide == nullptr) return cleanBytes(text, doubleQuotes);
    size_t n = tavo::wcslen(wide);
    size_t quotes = 0;
    if (doubleQuotes)
        for (size_t i = 0; i < n; i++) quotes += wide[i] == L'\'';
    wchar_t *out = static_cast<wchar_t *>(space((n + quotes + 1) * sizeof(wchar_t)));
    size_t o = 0;
    for (size_t i = 0; i < n; i++) {
        wchar_t c = wide[i];
        if (c == L'\'' && doubleQuotes) out[o++] = L'\'';
        if (c == L'|') c = L'!';
        else if (c == L'\t' || c == L'\n') c = L' ';
        out[o++] = c;
    }
    out[o] = L'\0';
    char *result = convertWCStoMBS(out);
    free(out);
    free(wide);
    return result;
}

// The text for use inside single quotes of an SQL statement: quotes doubled,
// '|' to '!', tab and newline to a blank.  A new text.
char *fixUpString(const char *text) { return clean(text, true); }

// The text with '|' to '!' and tab and newline to a blank, quotes untouched.
// A new text.
char *fixUpStringStatic(const char *text) { return clean(text, false); }

// 1 when the text holds the character '|', tab or newline, else 0.
int weirdStatic(const char *text) {
    if (text == nullptr || !mayNeedCleaning(text)) return 0;
    wchar_t *wide = toWide(text);
    if (wide == nullptr) return 1;
    int found = 0;
    for (const wchar_t *p = wide; *p && !found; p++) found = *p == L'|' || *p == L'\t' || *p == L'\n';
    free(wide);
    return found;
}

// The text to bind as a stored value: the text itself when it is empty or
// needs no cleaning, else a cleaned copy (fixUpStringStatic) that the caller
// may free.
const char *pclean(const char *text) {
    if (text == nullptr || text[0] == '\0' || !weirdStatic(text)) return text;
    return fixUpStringStatic(text);
}
