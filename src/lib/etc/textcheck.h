// textcheck.h - the one test of the characters of every name and text that
// the system stores: the server's transactions and the administration
// tools call it, so that what one of them accepts no other refuses.
//
// A text is read as UTF-8 whatever the process's locale (the server's
// characters in every locale it runs in), so a byte of a multibyte
// character is never taken for '|' or a control.  Two strengths:
//   - a name (login, component, release, level, track, host, environment,
//     defect, file path, field name ...): no control character (C0, DEL,
//     C1), no '|' (the field separator of raw reports and field tables),
//     no Unicode separator (category Zs but the blank where a name may hold
//     one, Zl, Zp) and no format character (category Cf: zero-width
//     characters, direction marks and overrides, the byte-order mark ...),
//     none of which a user could see or type back to find the name again;
//   - a text (descriptions, remarks, notes): no control character and no
//     line or paragraph separator, but newline and tab where the field is a
//     text of lines; a text of one line (a reference, an abstract, a
//     description, a full name) holds no '|' either: it is one field of a
//     raw report's line, and the store would write it changed; nor, as a
//     name, a format character (category Cf), which would reorder or hide
//     what every other user sees of it in lists and reports.  A text of
//     lines keeps them (joiners that some scripts are written with).
// A name that only finds an object already stored (a view, a delete, the
// owner or parent named) is held only to what no stored name can hold and
// no argument can carry: '|' (the store writes it changed) and NUL.  Older
// servers stored names with controls and with bytes that are no UTF-8, and
// those names stay usable: a key may hold any other byte.  Every other kind
// refuses bytes that are no UTF-8 character.
#pragma once

#include <cstddef>

// What a text is, which decides what it may hold.
enum TextKind {
    TEXT_WORD,   // a name without blanks
    TEXT_NAME,   // a name that may hold the blank U+0020
    TEXT_LINE,   // a text of one line: no '|'
    TEXT_LINES,  // a text of lines: newline, tab and '|' as well
    TEXT_KEY,    // a name that finds a stored object: no '|', any other byte
};

// The results of textFault.
enum TextFault {
    TEXT_GOOD = 0,
    TEXT_REFUSED,   // a character the kind of text may not hold
    TEXT_NOT_UTF8,  // bytes that are no UTF-8 character
    TEXT_TOO_LONG,  // more bytes than the column holds
};

// The length in bytes of the UTF-8 character that begins at s (left bytes
// from s on, left > 0), its code point in *code; 0 when the bytes there are
// no character: a stray or missing continuation byte, an overlong form, a
// surrogate or a code point past U+10FFFF.
size_t utf8Character(const unsigned char *s, size_t left, char32_t *code);

// True when a text of kind may hold code point c.
bool textAllows(TextKind kind, char32_t c);

// The test of text as a kind of text for a column of size bytes (at most
// size - 1 bytes of text; 0 for no limit).  Returns TEXT_GOOD, or the first
// fault found (the width last) with the byte offset of the offending
// character in *offset (the text's length for TEXT_TOO_LONG) when offset is
// given.  NULL is good.
TextFault textFault(const char *text, TextKind kind, size_t size, size_t *offset);

// Writes into out (size bytes, at least 11) a short excerpt of text from the
// byte offset on for a message: at most ten bytes, every character a text
// of kind may not hold written by its code point as \uNNNN (\UNNNNNNNN past
// U+FFFF), every byte that is no UTF-8 character as \xNN and the backslash
// itself as \\, so that the message shows what was refused without sending
// it to the user's terminal, a character never reads as a stray byte, and a
// text that holds a backslash never reads as an escape.  Returns out.
char *textExcerpt(const char *text, size_t offset, TextKind kind, char *out, size_t size);

// Writes the whole of text into out (size bytes, at least 11) for a message,
// every character that no name holds and every byte that is no UTF-8
// character escaped as textExcerpt writes them; cut before the character
// that would not fit.  For a message that quotes a value a client sent.
// Returns out.
char *textEscape(const char *text, char *out, size_t size);
