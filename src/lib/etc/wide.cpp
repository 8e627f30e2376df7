// wide.cpp - wide-character helpers of the display lines and name splitting.
//
// Texts are converted to wide characters in the process's locale (set by
// msgInit), cut or split there, and converted back.  A text that does not
// convert ends the process after message 1150: no caller sees a failed
// conversion.
#include "wide.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "etc.h"
#include "msg.h"
#include "textcheck.h"

constexpr size_t DISPLAY_SIZE = 40000;

static struct {
    char display[DISPLAY_SIZE];  // the line of the last prepareDisplayString
    wchar_t *tokCopy;            // wcstok's private copy of its text
    wchar_t *tokNext;            // where the next token search starts
    bool tokDone;                // the end of the copy was reached
} wide;

// Returns the wide form of text in a new block.  An invalid multibyte
// sequence logs message 1150 and ends the process.
wchar_t *convertMBStoWCS(const char *text) {
    size_t n = strlen(text) * MB_CUR_MAX + 1;
    wchar_t *out = static_cast<wchar_t *>(space(n * sizeof(wchar_t)));
    if (mbstowcs(out, text, n) == static_cast<size_t>(-1)) exit(error(msgGet(1150)));
    return out;
}

// Returns the multibyte form of a wide text in a new block.  A character
// without multibyte form logs message 1150 and ends the process.
char *convertWCStoMBS(const wchar_t *widetext) {
    size_t n = tavo::wcslen(widetext) * MB_CUR_MAX + 1;
    char *out = static_cast<char *>(space(n));
    if (wcstombs(out, widetext, n) == static_cast<size_t>(-1)) exit(error(msgGet(1150)));
    return out;
}

// Returns text as a new wide text, cut after its first width characters when
// it is longer than width bytes.
wchar_t *trunc_for_print(const char *text, int width) {
    wchar_t *w = convertMBStoWCS(text);
    if (strlen(text) <= static_cast<size_t>(width)) return w;
    size_t chars = tavo::wcslen(w);
    size_t keep = static_cast<size_t>(width) < chars ? static_cast<size_t>(width) : chars;
    w[keep] = L'\0';
    return w;
}

// Returns a new text holding the last width characters of text (the whole
// text when it has no more).
char *trunc_left_for_print(const char *text, int width) {
    wchar_t *w = convertMBStoWCS(text);
    size_t chars = tavo::wcslen(w);
    size_t keep = width < 0 ? 0 : static_cast<size_t>(width);
    if (keep > chars) keep = chars;
    char *out = convertWCStoMBS(w + (chars - keep));
    free(w);
    return out;
}

// Builds one fixed-width display line from a catalog line format and string
// values.  Only the sequence of conversions matters: "%s" places its value
// whole; any other conversion places its value cut to the conversion's width
// and padded with blanks to that many columns.  Fields are separated by one
// blank and the line ends with a newline.  The line stays valid until the
// next call; it is never longer than its 40000-byte area.
const char *prepareDisplayString(const char *format, ...) {
    char *line = wide.display;
    memset(line, ' ', DISPLAY_SIZE);
    va_list ap;
    va_start(ap, format);
    size_t pos = 0;
    bool any = false;
    const size_t limit = DISPLAY_SIZE - 2;  // room for "\n" and the terminator
    for (const char *p = strchr(format, '%'); p; p = strchr(p + 1, '%')) {
        const char *value = va_arg(ap, const char *);
        if (value == nullptr) value = "";
        if (any) pos++;  // the blank behind the previous field
        any = true;
        if (pos > limit) pos = limit;
        if (p[1] == 's') {
            size_t n = strlen(value);
            if (n > limit - pos) n = limit - pos;
            memcpy(line + pos, value, n);
            pos += n;
            continue;
        }
        const char *digits = p + 1;
        while (*digits && !isdigit(static_cast<unsigned char>(*digits))) digits++;
        int width = atoi(digits);
        wchar_t *cut = trunc_for_print(value, width);
        size_t columns = tavo::wcslen(cut);
        char *mb = convertWCStoMBS(cut);
        size_t n = strlen(mb);
        if (n > limit - pos) n = limit - pos;
        memcpy(line + pos, mb, n);
        free(cut);
        free(mb);
        size_t field = n + (static_cast<size_t>(width) > columns ? static_cast<size_t>(width) - columns : 0);
        pos = (field > limit - pos) ? limit : pos + field;
    }
    va_end(ap);
    if (!any) {
        line[0] = '\0';
        return line;
    }
    line[pos] = '\n';
    line[pos + 1] = '\0';
    return line;
}

// Places text into out (room bytes, room > 0, always terminated) as a text
// conversion of a fixed line prints it, counting characters where printf
// counts bytes: cut after its first precision characters (whole when
// precision is negative), then padded with blanks to width characters, on
// the right when left is set, else on the left.  The texts of the system are
// UTF-8 whatever the locale, so a character is one UTF-8 sequence (a byte
// that begins none counts as one character); a text is never cut inside a
// character, also where room runs out.  Returns the bytes placed.
size_t putColumns(char *out, size_t room, const char *text, bool left, int width, int precision) {
    const auto *s = reinterpret_cast<const unsigned char *>(text ? text : "");
    size_t length = strlen(reinterpret_cast<const char *>(s)), bytes = 0;
    int chars = 0;
    while (bytes < length && (precision < 0 || chars < precision)) {
        char32_t code;
        size_t n = utf8Character(s + bytes, length - bytes, &code);
        bytes += n ? n : 1;
        chars++;
    }
    int pad = width > chars ? width - chars : 0;
    size_t pos = 0;
    auto blanks = [&](int n) {
        for (; n > 0 && pos + 1 < room; n--) out[pos++] = ' ';
    };
    if (!left) blanks(pad);
    size_t take = bytes < room - 1 - pos ? bytes : room - 1 - pos;
    if (take < bytes) {  // room ran out: step back to a character's start
        while (take > 0 && (s[take] & 0xc0) == 0x80) take--;
    }
    memcpy(out + pos, s, take);
    pos += take;
    if (left) blanks(pad);
    out[pos] = '\0';
    return pos;
}

// Returns non-zero when c separates the two parts of a name.
static bool isNameSeparator(wchar_t c) { return c == L':' || c == L'@'; }

// Splits a wide text at its first ':' or '@' that is not its first character
// into left and right (caller's buffers of at least the text's length + 1).
// Separators directly following the first are skipped; the right part ends at
// its next separator.  Returns 0.
int LeftRight_Split(const wchar_t *text, wchar_t *left, wchar_t *right) {
    left[0] = L'\0';
    right[0] = L'\0';
    if (text[0] == L'\0') return 0;
    size_t i = 1;
    while (text[i] && !isNameSeparator(text[i])) i++;
    wmemcpy(left, text, i);
    left[i] = L'\0';
    while (text[i] && isNameSeparator(text[i])) i++;
    size_t start = i;
    if (text[i]) i++;
    while (text[i] && !isNameSeparator(text[i])) i++;
    wmemcpy(right, text + start, i - start);
    right[i - start] = L'\0';
    return 0;
}

namespace tavo {

// Number of characters before the terminator.
size_t wcslen(const wchar_t *w) {
    size_t n = 0;
    while (w[n]) n++;
    return n;
}

// Copies from to to, terminator included; returns to.
wchar_t *wcscpy(wchar_t *to, const wchar_t *from) {
    size_t i = 0;
    do {
        to[i] = from[i];
    } while (from[i++]);
    return to;
}

// Appends from behind the text in to; returns to.
wchar_t *wcscat(wchar_t *to, const wchar_t *from) {
    wcscpy(to + wcslen(to), from);
    return to;
}

// The first c in w (the terminator for c = 0), or NULL.
const wchar_t *wcschr(const wchar_t *w, wchar_t c) {
    for (;; w++) {
        if (*w == c) return w;
        if (*w == L'\0') return nullptr;
    }
}

// Every character is one display column.
int wcwidth(wchar_t) { return 1; }

// Number of characters among the first n.
int wcswidth(const wchar_t *w, size_t n) {
    size_t i = 0;
    while (i < n && w[i]) i++;
    return static_cast<int>(i);
}

// The single-byte control class for codes up to 255; 0 above.
int iswcntrl(wint_t c) { return c <= 255 ? (::iscntrl(static_cast<int>(c)) ? 1 : 0) : 0; }

// Tokenises a private copy of w (NULL continues the last text); the caller's
// text is never changed.  A token points into the copy and stays valid until
// the copy is freed by a new text or the end of the tokens.
wchar_t *wcstok(const wchar_t *w, const wchar_t *delimiters) {
    if (w != nullptr) {
        free(wide.tokCopy);
        size_t n = wcslen(w) + 1;
        wide.tokCopy = static_cast<wchar_t *>(space(n * sizeof(wchar_t)));
        wcscpy(wide.tokCopy, w);
        wide.tokNext = wide.tokCopy;
        wide.tokDone = false;
    }
    if (wide.tokCopy == nullptr) return nullptr;
    if (wide.tokDone) {
        free(wide.tokCopy);
        wide.tokCopy = nullptr;
        return nullptr;
    }
    wchar_t *p = wide.tokNext;
    while (*p && wcschr(delimiters, *p)) p++;
    if (*p == L'\0') {
        free(wide.tokCopy);
        wide.tokCopy = nullptr;
        return nullptr;
    }
    wchar_t *token = p;
    while (*p && !wcschr(delimiters, *p)) p++;
    if (*p) {
        *p = L'\0';
        wide.tokNext = p + 1;
    } else {
        wide.tokDone = true;
    }
    return token;
}

}  // namespace tavo
