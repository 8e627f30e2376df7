// ILSutil.cpp - string functions that count and search in characters of
// the current locale: in a single-byte locale they are the plain byte
// functions; otherwise they work on wide characters and show message 1049
// once over the given parent when a text is not valid in the locale.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "stal.h"
#include "treeview.h"

// Shows the conversion error over parent (none: nothing).
static void conversionError(Widget parent) {
    if (parent) stdError(msgGet(1049), parent);
}

static bool singleByte() { return MB_CUR_MAX < 2; }

// Converts one character; 1, or 0 after the error.
int ConvertToWC(wchar_t *out, const char *mb, int maxBytes, Widget parent) {
    mbstate_t st{};
    size_t n = mbrtowc(out, mb, (size_t)maxBytes, &st);
    if (n == (size_t)-1 || n == (size_t)-2) return conversionError(parent), 0;
    return 1;
}

// Converts a text into at most maxWide wide characters (end mark
// included); 1, or 0 after the error.
int ConvertToWCString(wchar_t *out, const char *mb, int maxWide, Widget parent) {
    size_t n = mbstowcs(out, mb, (size_t)maxWide);
    if (n == (size_t)-1 || n >= (size_t)maxWide) return conversionError(parent), 0;
    out[n] = L'\0';
    return 1;
}

// Converts a wide text into at most maxBytes bytes (end mark included);
// 1, or 0 after the error.
int ConvertToMBString(char *out, const wchar_t *wide, int maxBytes, Widget parent) {
    size_t n = wcstombs(out, wide, (size_t)maxBytes);
    if (n == (size_t)-1 || n >= (size_t)maxBytes) return conversionError(parent), 0;
    out[n] = '\0';
    return 1;
}

// Number of characters of text; -1 when it cannot be converted.
int ILSstrlen(const char *text, Widget parent) {
    if (singleByte()) return (int)strlen(text);
    size_t bytes = strlen(text);
    std::wstring wide(bytes + 2, L'\0');
    if (!ConvertToWCString(wide.data(), text, (int)bytes + 2, parent)) return -1;
    return (int)wcslen(wide.c_str());
}

static wchar_t tokCopy[1024];
static wchar_t *tokScan;
static char *tokWrite;

// strtok in characters; the tokens are packed from the start of the text.
char *ILSstrtok(char *text, const char *delimiters, Widget parent, int *errorFlag) {
    *errorFlag = 0;
    if (singleByte()) return strtok(text, delimiters);
    if (text) {
        size_t bytes = strlen(text);
        int room = (int)(bytes + 2 < 1024 ? bytes + 2 : 1024);
        if (!ConvertToWCString(tokCopy, text, room, parent)) return *errorFlag = -1, nullptr;
        tokWrite = text;
        tokScan = tokCopy;
    }
    if (!tokWrite) return nullptr;
    wchar_t delims[100];
    if (!ConvertToWCString(delims, delimiters, 100, parent)) return *errorFlag = -1, nullptr;
    wchar_t *token = wcstok(text ? tokCopy : nullptr, delims, &tokScan);
    if (!token) {
        *tokWrite = '\0';
        return nullptr;
    }
    char *start = tokWrite;
    if (!ConvertToMBString(start, token, 1024, parent)) return *errorFlag = -1, nullptr;
    tokWrite = start + strlen(start) + 1;
    return start;
}

// Copies the first n characters of source and an end mark; none on failure.
char *ILSstrncpy(char *destination, const char *source, int n, Widget parent) {
    if (singleByte()) return strncpy(destination, source, (size_t)n);
    std::wstring wide((size_t)n + 2, L'\0');
    size_t got = mbstowcs(wide.data(), source, (size_t)n);
    if (got == (size_t)-1) return conversionError(parent), nullptr;
    wide[got < (size_t)n ? got : (size_t)n] = L'\0';
    if (!ConvertToMBString(destination, wide.c_str(), (n + 1) * 3, parent)) return nullptr;
    return destination;
}

// Bytes before the first character of text that is in reject; -1 on failure.
int ILSstrcspn(const char *text, const char *reject, Widget parent) {
    if (singleByte()) return (int)strcspn(text, reject);
    wchar_t wide[1024], set[100];
    if (!ConvertToWCString(wide, text, 1024, parent)) return -1;
    if (!ConvertToWCString(set, reject, 100, parent)) return -1;
    size_t k = wcscspn(wide, set);
    wide[k] = L'\0';
    char prefix[4096];
    if (!ConvertToMBString(prefix, wide, sizeof prefix, parent)) return -1;
    return (int)strlen(prefix);
}

// The first (last) occurrence of c in text in characters.
static char *findChar(const char *text, char c, Widget parent, int *errorFlag, bool last) {
    *errorFlag = 0;
    if (singleByte()) return const_cast<char *>(last ? strrchr(text, c) : strchr(text, c));
    wchar_t wide[1024], wc;
    char one[2] = {c, '\0'};
    if (!ConvertToWCString(wide, text, 1024, parent) || !ConvertToWC(&wc, one, (int)MB_CUR_MAX, parent))
        return *errorFlag = -1, nullptr;
    wchar_t *at = last ? wcsrchr(wide, wc) : wcschr(wide, wc);
    if (!at) return nullptr;
    *at = L'\0';
    char prefix[1024];
    if (!ConvertToMBString(prefix, wide, sizeof prefix, parent)) return *errorFlag = -1, nullptr;
    return const_cast<char *>(text) + strlen(prefix);
}

char *ILSstrchr(const char *text, char c, Widget parent, int *errorFlag) {
    return findChar(text, c, parent, errorFlag, false);
}

char *ILSstrrchr(const char *text, char c, Widget parent, int *errorFlag) {
    return findChar(text, c, parent, errorFlag, true);
}
