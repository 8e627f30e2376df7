// The character test of names and texts: one table of texts, each with
// what every kind of text makes of it, read as UTF-8 whatever the locale;
// the width of the column; and the excerpt that a refusal shows.
#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "textcheck.h"

namespace {

// G good, R refused, U no UTF-8.
constexpr char G = 'G', R = 'R', U = 'U';

// The verdict letter of a fault.
char letter(TextFault f) { return f == TEXT_GOOD ? G : f == TEXT_REFUSED ? R : f == TEXT_NOT_UTF8 ? U : '?'; }

TEST(TextCheck, EachKindOfTextHoldsWhatItMayAndNothingElse) {
    const struct {
        const char *text;
        char word, name, line, lines, key;  // the verdicts of TEXT_WORD .. TEXT_KEY
        size_t offset;                 // of the first refused character, when one is
    } cases[] = {
        {"plain", G, G, G, G, G, 0},
        {"caf\xc3\xa9 \xe2\x82\xac\xf0\x9f\x98\x80", R, G, G, G, G, 5},  // a blank, then é € and an emoji
        {"a|b", R, R, R, G, R, 1},  // a text of one line is one field of a raw report's line
        {"a\tb", R, R, R, G, G, 1},
        {"a\nb", R, R, R, G, G, 1},
        {"a\rb", R, R, R, R, G, 1},
        {"a\x1b[2Jb", R, R, R, R, G, 1},
        {"a\x7f", R, R, R, R, G, 1},
        {"a\xc2\x80", R, R, R, R, G, 1},
        {"ab\xc2\x9f", R, R, R, R, G, 2},
        {"a\xe2\x80\xa8", R, R, R, R, G, 1},   // line separator
        {"a\xe2\x80\xa9", R, R, R, R, G, 1},   // paragraph separator
        {"a\xc2\xa0z", R, R, G, G, G, 1},      // no-break space
        {"a\xe1\x9a\x80z", R, R, G, G, G, 1},  // Ogham space mark
        {"a\xe2\x80\x8az", R, R, G, G, G, 1},  // hair space
        {"a\xe2\x80\xafz", R, R, G, G, G, 1},  // narrow no-break space
        {"a\xe2\x81\x9fz", R, R, G, G, G, 1},  // medium mathematical space
        {"a\xe3\x80\x80z", R, R, G, G, G, 1},  // ideographic space
        {"a\xe2\x80\x8bz", R, R, R, G, G, 1},  // zero-width space
        {"a\xe2\x80\x8fz", R, R, R, G, G, 1},  // right-to-left mark
        {"a\xe2\x80\xaez", R, R, R, G, G, 1},  // right-to-left override
        {"a\xe2\x81\xa4z", R, R, R, G, G, 1},  // invisible plus
        {"a\xe2\x81\xa9z", R, R, R, G, G, 1},  // pop directional isolate
        {"a\xef\xbb\xbfz", R, R, R, G, G, 1},  // byte-order mark
        {"a\xc2\xadz", R, R, R, G, G, 1},      // soft hyphen
        {"a\xd8\x80z", R, R, R, G, G, 1},      // Arabic number sign
        {"a\xf3\xa0\x80\x81z", R, R, R, G, G, 1},  // language tag
        {"a\xe2\x80\x90z", G, G, G, G, G, 0},  // a hyphen, next to the spaces
        {"a\xe2\x80\xb0z", G, G, G, G, G, 0},  // per mille sign, after them
        {"a\xe2\x81\xb0z", G, G, G, G, G, 0},  // superscript zero, after the formats
        {"a\x85", U, U, U, U, G, 1},
        {"a\xc3", U, U, U, U, G, 1},
        {"a\xe2\x80", U, U, U, U, G, 1},
        {"a\xc0\xaf", U, U, U, U, G, 1},
        {"a\xe0\x80\xaf", U, U, U, U, G, 1},
        {"a\xed\xa0\x80", U, U, U, U, G, 1},
        {"a\xf4\x90\x80\x80", U, U, U, U, G, 1},
        {"a\xf8\x88\x80\x80\x80", U, U, U, U, G, 1},
        // A name that finds a stored object holds anything an older store
        // kept: every control, stray bytes; only '|' (above) never.
        {"\x01\x1f\x7f\xc2\x9b\xe2\x80\xae\xff|", R, R, R, R, R, 0},
    };
    for (const char *locale : {"C", "C.UTF-8"}) {
        ASSERT_NE(setlocale(LC_CTYPE, locale), nullptr);
        for (const auto &c : cases) {
            const char expected[] = {c.word, c.name, c.line, c.lines, c.key};
            const TextKind kinds[] = {TEXT_WORD, TEXT_NAME, TEXT_LINE, TEXT_LINES, TEXT_KEY};
            for (int k = 0; k < 5; k++) {
                SCOPED_TRACE(std::string(locale) + " kind " + std::to_string(k) + " " + c.text);
                size_t offset = 99;
                TextFault f = textFault(c.text, kinds[k], 0, &offset);
                EXPECT_EQ(letter(f), expected[k]);
                if (f != TEXT_GOOD && c.offset != 0) EXPECT_EQ(offset, c.offset);
            }
        }
    }
    setlocale(LC_CTYPE, "C");
    size_t offset = 0;
    EXPECT_EQ(textFault("\x01\x1f\x7f\xc2\x9b\xe2\x80\xae\xff|", TEXT_KEY, 0, &offset), TEXT_REFUSED);
    EXPECT_EQ(offset, 9u);
    EXPECT_EQ(textFault(nullptr, TEXT_WORD, 1, nullptr), TEXT_GOOD);
}

TEST(TextCheck, AColumnOfNBytesHoldsNMinusOneAndCharactersComeFirst) {
    EXPECT_EQ(textFault("abc", TEXT_NAME, 4, nullptr), TEXT_GOOD);
    size_t offset = 0;
    EXPECT_EQ(textFault("abcd", TEXT_NAME, 4, &offset), TEXT_TOO_LONG);
    EXPECT_EQ(offset, 4u);
    EXPECT_EQ(textFault("\xc3\xa9\xc3\xa9", TEXT_NAME, 4, nullptr), TEXT_TOO_LONG);  // bytes, not characters
    EXPECT_EQ(textFault("abcd\r", TEXT_LINE, 4, &offset), TEXT_REFUSED);
    EXPECT_EQ(offset, 4u);
    EXPECT_EQ(textFault("", TEXT_WORD, 1, nullptr), TEXT_GOOD);
}

TEST(TextCheck, AnExcerptShowsRefusedCharactersEscapedInTenBytesAtMost) {
    const struct {
        const char *text;
        size_t offset;
        TextKind kind;
        const char *excerpt;
    } cases[] = {
        {"a|bcdefghijklm", 1, TEXT_NAME, "|bcdefghij"},
        {"a\rb", 1, TEXT_NAME, "\\u000db"},
        {"a\x1b[2Jb", 1, TEXT_LINE, "\\u001b[2Jb"},
        {"a\xe2\x80\xa8m\xc3\xa9t", 1, TEXT_NAME, "\\u2028m\xc3\xa9t"},
        {"a\xe2\x80\xa8m\xc3\xa9t", 1, TEXT_LINE, "\\u2028m\xc3\xa9t"},
        {"a\xc2\xa0" "b", 1, TEXT_NAME, "\\u00a0b"},
        {"a\xc2\xa0" "b", 1, TEXT_LINE, "\xc2\xa0" "b"},
        {"a\xf3\xa0\x80\x81z", 1, TEXT_NAME, "\\U000e0001"},
        {"a\xffz\xff", 1, TEXT_NAME, "\\xffz\\xff"},
        {"a\xc3", 1, TEXT_NAME, "\\xc3"},
        // A character below U+0100 and the stray byte of the same value
        // are told apart: the character by its code point, the byte as a
        // byte.
        {"\xc2\x85\x85", 0, TEXT_NAME, "\\u0085\\x85"},
        {"\xc3\xbf\xff", 0, TEXT_LINE, "\xc3\xbf\\xff"},
        {"\t\x7f", 0, TEXT_LINES, "\t\\u007f"},
        // The backslash is doubled: a text spelled like an escape reads
        // apart from the character that the escape stands for.
        {"a\\u000d", 0, TEXT_NAME, "a\\\\u000d"},
        {"\\\r", 0, TEXT_LINE, "\\\\\\u000d"},
        {"\\x85\x85", 0, TEXT_NAME, "\\\\x85\\x85"},
        // A character that would pass ten bytes ends the excerpt before it.
        {"a\rbcdefg\xc3\xa9", 1, TEXT_NAME, "\\u000dbcde"},
        {"ab", 5, TEXT_NAME, ""},
    };
    for (const auto &c : cases) {
        char out[16];
        EXPECT_STREQ(textExcerpt(c.text, c.offset, c.kind, out, sizeof out), c.excerpt) << c.text;
    }
}

TEST(TextCheck, AnEscapedTextReadsAsItsOwnTextAndNoOther) {
    // Each pair of texts differs, and so must their escaped forms; each
    // escaped form is the text's own.
    const struct {
        const char *text;
        const char *escaped;
    } cases[] = {
        {"a\r", "a\\u000d"},
        {"a\\u000d", "a\\\\u000d"},
        {"\\", "\\\\"},
        {"\\\\", "\\\\\\\\"},
        {"k\xff", "k\\xff"},
        {"k\\xff", "k\\\\xff"},
        {"C:\\dir m|\xc3\xa9", "C:\\\\dir m|\xc3\xa9"},
    };
    for (const auto &c : cases) {
        char out[64];
        EXPECT_STREQ(textEscape(c.text, out, sizeof out), c.escaped) << c.text;
    }
    // A backslash that would not fit whole is left out, never half written.
    char small[11];
    EXPECT_STREQ(textEscape("abcdefghi\\", small, sizeof small), "abcdefghi");
}

}  // namespace
