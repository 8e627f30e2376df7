// textcheck.cpp - the character test of names and texts (see textcheck.h):
// a UTF-8 reader independent of the locale, the table of the characters
// that no name holds, and the excerpt of a refused text for a message.
//
// Pure functions of their arguments: no state, no allocation, no message.
// Any process may call them (the server's worker, the tools, the clients).
#include "textcheck.h"

#include <cstdio>
#include <cstring>

namespace {

// A range of code points, both ends included.
struct CodeRange {
    char32_t first, last;
};

// The format characters (category Cf: zero-width characters, direction
// marks, embeddings, overrides and isolates, the byte-order mark, the soft
// hyphen, invisible operators, tags ...), which no name and no text of one
// line holds: they change how the text around them is shown in every list
// and report, without a mark of their own.  In code point order.
constexpr CodeRange formatRefused[] = {
    {0x00ad, 0x00ad},    // soft hyphen
    {0x0600, 0x0605},    // Arabic number signs
    {0x061c, 0x061c},    // Arabic letter mark
    {0x06dd, 0x06dd},    // Arabic end of ayah
    {0x070f, 0x070f},    // Syriac abbreviation mark
    {0x0890, 0x0891},    // Arabic pound and piastre marks above
    {0x08e2, 0x08e2},    // Arabic disputed end of ayah
    {0x180e, 0x180e},    // Mongolian vowel separator
    {0x200b, 0x200f},    // zero-width characters, direction marks
    {0x202a, 0x202e},    // direction embeddings and overrides
    {0x2060, 0x2064},    // word joiner, invisible operators
    {0x2066, 0x206f},    // direction isolates, deprecated formats
    {0xfeff, 0xfeff},    // zero-width no-break space (byte-order mark)
    {0xfff9, 0xfffb},    // interlinear annotation
    {0x110bd, 0x110bd},  // Kaithi number sign
    {0x110cd, 0x110cd},  // Kaithi number sign above
    {0x13430, 0x1343f},  // Egyptian hieroglyph format controls
    {0x1bca0, 0x1bca3},  // shorthand format controls
    {0x1d173, 0x1d17a},  // musical symbol format controls
    {0xe0001, 0xe0001},  // language tag
    {0xe0020, 0xe007f},  // tag characters
};

// The characters that no name holds beyond the controls and the format
// characters: the separators (category Zs but the blank, which the kind
// decides on, Zl and Zp), and the one unassigned code point among the
// invisible formats.  In code point order.
constexpr CodeRange nameRefused[] = {
    {0x00a0, 0x00a0},  // no-break space
    {0x1680, 0x1680},  // Ogham space mark
    {0x2000, 0x200a},  // the spaces of typography
    {0x2028, 0x2029},  // line and paragraph separators
    {0x202f, 0x202f},  // narrow no-break space
    {0x205f, 0x205f},  // medium mathematical space
    {0x2065, 0x2065},  // unassigned, among the invisible formats
    {0x3000, 0x3000},  // ideographic space
};

// True when c is a control character: C0, DEL or C1.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// True when c lies in one of the ranges of table (in code point order).
template <size_t N>
bool inRanges(const CodeRange (&table)[N], char32_t c) {
    for (const CodeRange &r : table) {
        if (c < r.first) return false;
        if (c <= r.last) return true;
    }
    return false;
}

}  // namespace

// Reads one UTF-8 character; see textcheck.h.
size_t utf8Character(const unsigned char *s, size_t left, char32_t *code) {
    size_t n;
    char32_t c, least;
    if (s[0] < 0x80) {
        *code = s[0];
        return 1;
    }
    if (s[0] >= 0xc2 && s[0] <= 0xdf) {
        n = 2, c = s[0] & 0x1f, least = 0x80;
    } else if (s[0] >= 0xe0 && s[0] <= 0xef) {
        n = 3, c = s[0] & 0x0f, least = 0x800;
    } else if (s[0] >= 0xf0 && s[0] <= 0xf4) {
        n = 4, c = s[0] & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (left < n) return 0;
    for (size_t i = 1; i < n; i++) {
        if ((s[i] & 0xc0) != 0x80) return 0;
        c = (c << 6) | (s[i] & 0x3f);
    }
    if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
    *code = c;
    return n;
}

// Whether a kind of text may hold c; see textcheck.h.
bool textAllows(TextKind kind, char32_t c) {
    switch (kind) {
    case TEXT_WORD:
        if (c == U' ') return false;
        [[fallthrough]];
    case TEXT_NAME:
        return !isControl(c) && c != U'|' && !inRanges(nameRefused, c) && !inRanges(formatRefused, c);
    case TEXT_LINE:
        if (inRanges(formatRefused, c)) return false;
        [[fallthrough]];
    case TEXT_LINES:
        if (c == U'\n' || c == U'\t' || c == U'|') return kind == TEXT_LINES;
        return !isControl(c) && c != 0x2028 && c != 0x2029;
    case TEXT_KEY:
        return c != U'|' && c != 0;
    }
    return false;
}

// Tests a name or text; see textcheck.h.
TextFault textFault(const char *text, TextKind kind, size_t size, size_t *offset) {
    if (text == nullptr) return TEXT_GOOD;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t length = strlen(text);
    for (size_t at = 0; at < length;) {
        char32_t c = 0;
        size_t n = utf8Character(bytes + at, length - at, &c);
        // A stored name may hold any byte: a key reads a stray byte as one.
        if (n == 0 && kind == TEXT_KEY) n = 1, c = bytes[at];
        TextFault fault = n == 0 ? TEXT_NOT_UTF8 : textAllows(kind, c) ? TEXT_GOOD : TEXT_REFUSED;
        if (fault != TEXT_GOOD) {
            if (offset != nullptr) *offset = at;
            return fault;
        }
        at += n;
    }
    if (size != 0 && length >= size) {
        if (offset != nullptr) *offset = length;
        return TEXT_TOO_LONG;
    }
    return TEXT_GOOD;
}

// Writes the excerpt of a refused text; see textcheck.h.
char *textExcerpt(const char *text, size_t offset, TextKind kind, char *out, size_t size) {
    constexpr size_t MOST = 10;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t length = strlen(text), used = 0;
    out[0] = '\0';
    for (size_t at = offset < length ? offset : length; at < length;) {
        char32_t c = 0;
        size_t n = utf8Character(bytes + at, length - at, &c);
        char piece[16];
        size_t pieceLength;
        if (n == 0) {
            pieceLength = static_cast<size_t>(snprintf(piece, sizeof piece, "\\x%02x", bytes[at]));
            n = 1;
        } else if (!textAllows(kind, c) && c != U'|') {
            // A character by its code point, so that it never reads as the
            // stray byte that \xNN writes.
            unsigned code = static_cast<unsigned>(c);
            int written = c < 0x10000 ? snprintf(piece, sizeof piece, "\\u%04x", code)
                                      : snprintf(piece, sizeof piece, "\\U%08x", code);
            pieceLength = static_cast<size_t>(written);
        } else if (c == U'\\') {
            // The escape character itself is doubled, so that a name spelled
            // with a backslash never reads as an escaped character.
            memcpy(piece, "\\\\", 2);
            pieceLength = 2;
        } else {
            memcpy(piece, text + at, n);
            pieceLength = n;
        }
        if (used + pieceLength > MOST || used + pieceLength >= size) break;
        memcpy(out + used, piece, pieceLength);
        used += pieceLength;
        out[used] = '\0';
        at += n;
    }
    return out;
}

// Writes the whole of text escaped for a message; see textcheck.h.
char *textEscape(const char *text, char *out, size_t size) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t length = strlen(text), used = 0;
    out[0] = '\0';
    for (size_t at = 0; at < length;) {
        char32_t c = 0;
        size_t n = utf8Character(bytes + at, length - at, &c);
        if (n == 0) n = 1;  // one byte that is no character, escaped alone
        char one[8], piece[16];
        memcpy(one, text + at, n);
        one[n] = '\0';
        size_t pieceLength = strlen(textExcerpt(one, 0, TEXT_NAME, piece, sizeof piece));
        if (used + pieceLength >= size) break;
        memcpy(out + used, piece, pieceLength + 1);
        used += pieceLength;
        at += n;
    }
    return out;
}
