// wide.h - wide-character conversions, cutting texts to a display width,
// fixed-width display lines and the splitting of two-part names.
//
// Every character counts as one display column.  The library's own versions of
// the standard wide-character functions live in namespace tavo, beside (not in
// place of) the C library's, and differ from them where noted in wide.cpp.
#pragma once

#include <cstddef>
#include <cwchar>

wchar_t *convertMBStoWCS(const char *text);
char *convertWCStoMBS(const wchar_t *wide);
wchar_t *trunc_for_print(const char *text, int width);
char *trunc_left_for_print(const char *text, int width);
const char *prepareDisplayString(const char *format, ...);
int LeftRight_Split(const wchar_t *wide, wchar_t *left, wchar_t *right);
size_t putColumns(char *out, size_t room, const char *text, bool left, int width, int precision);

namespace tavo {
size_t wcslen(const wchar_t *wide);
wchar_t *wcscpy(wchar_t *to, const wchar_t *from);
wchar_t *wcscat(wchar_t *to, const wchar_t *from);
const wchar_t *wcschr(const wchar_t *wide, wchar_t c);
int wcwidth(wchar_t c);
int wcswidth(const wchar_t *wide, size_t n);
int iswcntrl(wint_t c);
wchar_t *wcstok(const wchar_t *wide, const wchar_t *delimiters);
}  // namespace tavo
