// memory.cpp - zero-filled memory that never fails to the caller, string
// copies, number text, token joining, text cleaning and environment settings.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "etc.h"
#include "msg.h"

static struct {
    char itoaBuff[16];  // the text of the last itoa
} memory;

// Returns n zero-filled bytes, released with free().  When memory runs out,
// message 111 is logged and the process ends with status 1; callers never
// test the result.
void *space(size_t n) {
    void *p = calloc(n ? n : 1, 1);
    if (p == nullptr) exit(error(msgGet(111)));
    return p;
}

// Returns a copy of text in a block from space().
char *strsave(const char *text) {
    size_t n = strlen(text);
    char *copy = static_cast<char *>(space(n + 1));
    memcpy(copy, text, n);
    return copy;
}

// Returns the decimal text of n in a static buffer that the next call
// overwrites.  The most negative value is handled through its unsigned
// magnitude.
char *itoa(int n) {
    char *buf = memory.itoaBuff;
    unsigned magnitude = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    int i = 0;
    do {
        buf[i++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (n < 0) buf[i++] = '-';
    buf[i] = '\0';
    for (int a = 0, b = i - 1; a < b; a++, b--) {
        char c = buf[a];
        buf[a] = buf[b];
        buf[b] = c;
    }
    return buf;
}

// Appends token to the text in buf, with separator in front of it unless buf
// is empty.  Returns 0.  The caller's buffer must hold the joined text.
int tavo_token(char *buf, const char *token, const char *separator) {
    if (buf[0] != '\0') strcat(buf, separator);
    strcat(buf, token);
    return 0;
}

// Replaces every tab and newline of text by a blank, in place; returns text.
char *cleanText(char *text) {
    for (char *p = text; *p; p++) {
        if (*p == '\t' || *p == '\n') *p = ' ';
    }
    return text;
}

// Lower-cases the first min(strlen(text), size - 1) characters of text and
// ends the text there.
void changeLower(char *text, int size) {
    if (size < 1) return;
    size_t limit = static_cast<size_t>(size - 1);
    size_t i = 0;
    for (; i < limit && text[i]; i++) {
        text[i] = static_cast<char>(tolower(static_cast<unsigned char>(text[i])));
    }
    text[i] = '\0';
}

// Returns the value of the environment variable name without leading and
// trailing blanks and tabs, as a new copy; NULL when it is unset, empty or
// holds only blanks and tabs.
char *env(const char *name) {
    const char *value = getenv(name);
    if (value == nullptr) return nullptr;
    while (*value == ' ' || *value == '\t') value++;
    size_t n = strlen(value);
    while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t')) n--;
    if (n == 0) return nullptr;
    char *copy = static_cast<char *>(space(n + 1));
    memcpy(copy, value, n);
    return copy;
}
