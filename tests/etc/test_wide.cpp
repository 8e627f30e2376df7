// Wide-character helpers: cutting to a display width, display lines, name
// splitting, the library's own wide functions and failed conversions.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "wide.h"

namespace {

class Wide : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr); }
    void TearDown() override { setlocale(LC_ALL, "C"); }
};

std::string mb(wchar_t *w) {
    char *m = convertWCStoMBS(w);
    std::string s = m;
    free(m);
    free(w);
    return s;
}

TEST_F(Wide, TruncForPrintCutsByCharacters) {
    const std::string twenty = "abcdefghijklmnopqrst";
    EXPECT_EQ(mb(trunc_for_print(twenty.c_str(), 8)), "abcdefgh");
    EXPECT_EQ(mb(trunc_for_print(twenty.c_str(), 20)), twenty);
    // Six two-byte characters: twelve bytes, but six columns, fit in eight.
    const std::string six = "\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc";
    EXPECT_EQ(mb(trunc_for_print(six.c_str(), 8)), six);
    EXPECT_EQ(mb(trunc_for_print(six.c_str(), 3)), "\u00e4\u00f6\u00fc");
}

// The text conversions of the fixed lines count characters where printf
// counts bytes, in any locale, and never place part of a character.
TEST(PutColumns, CutsAndPadsByCharacters) {
    struct Case {
        const char *text;
        bool left;
        int width, precision;
        size_t room;
        const char *want;
    } cases[] = {
        {"abcdef", true, 4, 4, 64, "abcd"},
        {"ab", true, 4, 4, 64, "ab  "},
        {"ab", false, 4, 4, 64, "  ab"},
        {"abcdef", true, 0, -1, 64, "abcdef"},
        {"\u00e9\u00e9\u00e9", true, 2, 2, 64, "\u00e9\u00e9"},  // six bytes, three characters
        {"\u00e9", true, 3, 3, 64, "\u00e9  "},                   // padded to three characters
        {"\u20ac\u20ac", true, 5, 1, 64, "\u20ac    "},           // three-byte characters
        {"\u20ac\u20ac", true, 0, -1, 6, "\u20ac"},               // room for five bytes: one whole character
        {"a\xff" "b", true, 2, 2, 64, "a\xff"},                  // a stray byte counts as one character
        {"", true, 2, 2, 64, "  "},
    };
    for (const Case &c : cases) {
        char out[64];
        size_t n = putColumns(out, c.room, c.text, c.left, c.width, c.precision);
        EXPECT_STREQ(out, c.want) << c.text;
        EXPECT_EQ(n, strlen(c.want)) << c.text;
    }
}

TEST_F(Wide, TruncLeftKeepsTheEnd) {
    const std::string path = "/usr/local/src/tavo/lib/etc/x";  // 29 characters
    char *cut = trunc_left_for_print((path + "y").c_str(), 10);
    EXPECT_STREQ(cut, "/lib/etc/xy" + 1);
    free(cut);
    cut = trunc_left_for_print("abc", 10);
    EXPECT_STREQ(cut, "abc");
    free(cut);
    cut = trunc_left_for_print("x\u00e4\u00f6\u00fc", 2);
    EXPECT_STREQ(cut, "\u00f6\u00fc");
    free(cut);
}

TEST_F(Wide, DisplayStringPlacesFieldsOneBlankApart) {
    std::string remark(60, 'r');
    std::string line = prepareDisplayString("%-15.15s %-4.4s %s", "releaseA", "textlong", remark.c_str());
    EXPECT_EQ(line, "releaseA        text " + remark + "\n");
    // Multibyte values are padded by columns, not bytes.
    line = prepareDisplayString("%-4.4s|%s", "\u00e4\u00f6", "z");
    EXPECT_EQ(line, "\u00e4\u00f6   z\n");
    EXPECT_EQ(std::string(prepareDisplayString("no conversions")), "");
    // A value longer than the whole line area is cut, never overflows it.
    std::string huge(50000, 'h');
    line = prepareDisplayString("%s %s", huge.c_str(), "b");
    EXPECT_EQ(line.size(), 39999u);
    EXPECT_EQ(line.back(), '\n');
}

TEST_F(Wide, LeftRightSplit) {
    const struct { const wchar_t *text, *left, *right; } cases[] = {
        {L"", L"", L""},
        {L"joe@host", L"joe", L"host"},
        {L"joe:@:host@more", L"joe", L"host"},
        {L"@joe", L"@joe", L""},
        {L"plain", L"plain", L""},
    };
    for (const auto &c : cases) {
        wchar_t l[32], r[32];
        EXPECT_EQ(LeftRight_Split(c.text, l, r), 0);
        EXPECT_STREQ(l, c.left);
        EXPECT_STREQ(r, c.right);
    }
}

TEST_F(Wide, OwnWideFunctions) {
    wchar_t buf[16];
    tavo::wcscpy(buf, L"ab");
    tavo::wcscat(buf, L"cd");
    EXPECT_STREQ(buf, L"abcd");
    EXPECT_EQ(tavo::wcslen(buf), 4u);
    EXPECT_EQ(tavo::wcschr(buf, L'c'), buf + 2);
    EXPECT_EQ(tavo::wcschr(buf, L'\0'), buf + 4);
    EXPECT_EQ(tavo::wcschr(buf, L'z'), nullptr);
    EXPECT_EQ(tavo::wcwidth(0x4e2d), 1);
    EXPECT_EQ(tavo::wcswidth(buf, 2), 2);
    EXPECT_EQ(tavo::wcswidth(L"", 5), 0);
    EXPECT_EQ(tavo::iswcntrl(L'\n'), 1);
    EXPECT_EQ(tavo::iswcntrl(L'a'), 0);
    EXPECT_EQ(tavo::iswcntrl(0x2028), 0);
}

TEST_F(Wide, WcstokWorksOnAPrivateCopy) {
    const wchar_t text[] = L",a,,b,";
    EXPECT_STREQ(tavo::wcstok(text, L","), L"a");
    EXPECT_STREQ(tavo::wcstok(nullptr, L","), L"b");
    EXPECT_EQ(tavo::wcstok(nullptr, L","), nullptr);
    EXPECT_EQ(tavo::wcstok(nullptr, L","), nullptr);
    EXPECT_STREQ(text, L",a,,b,");
    EXPECT_STREQ(tavo::wcstok(L"x y", L" "), L"x");  // a new text starts over
    EXPECT_STREQ(tavo::wcstok(nullptr, L" "), L"y");
    EXPECT_EQ(tavo::wcstok(nullptr, L" "), nullptr);
}

TEST_F(Wide, InvalidMultibyteTextEndsWithMessage1150) {
    char *left = nullptr, *right = nullptr;
    EXPECT_EXIT(convertMBStoWCS("ok \xff\xfe"), ::testing::ExitedWithCode(1), "0010-804 An error occurred");
    EXPECT_EXIT(splitName("bad\xc3@host", &left, &right), ::testing::ExitedWithCode(1), "0010-804");
}

}  // namespace
