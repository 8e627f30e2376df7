// msg.cpp - catalog messages with positional arguments and built-in defaults.
//
// Formatting is vsnprintf with the catalog text as the format, so "%1$s"
// conversions may reorder arguments.  A formatted text never runs past its
// buffer: message buffers are MSG_BUFF_SIZE bytes, and what does not fit in
// the space left is cut at the end of the buffer.
#include "msg.h"

#include <clocale>
#include <cstdio>
#include <cstring>

nl_catd catId = reinterpret_cast<nl_catd>(-1);

static struct {
    char shared[MSG_BUFF_SIZE];  // the buffer msgGet formats into
} msg;

// Opens tavo.cat through NLSPATH and LANG.  Returns 0 when the catalog is
// open, -1 when every text will come from the built-in table.
static int msgOpenCatalog() {
    catId = catopen("tavo.cat", 0);
    return catId == reinterpret_cast<nl_catd>(-1) ? -1 : 0;
}

// Sets the locale from the environment and opens tavo.cat through NLSPATH and
// LANG.  Returns 0 when the catalog is open, -1 when every text will come from
// the built-in table (not an error).
int msgInit() {
    setlocale(LC_ALL, "");
    return msgOpenCatalog();
}

// As msgInit, for a program that reads only some categories of its locale:
// sets the n categories of categories from the environment, the others
// stay "C".  Where a locale's categories are files of their own rather than
// one archive (C.UTF-8 on Debian), each category is a file read at every
// start.  Returns as msgInit.
int msgInitCategories(const int *categories, int n) {
    for (int i = 0; i < n; i++) setlocale(categories[i], "");
    return msgOpenCatalog();
}

// Closes the catalog; returns catclose's result (-1 when none was open).
int msgClose() {
    if (catId == reinterpret_cast<nl_catd>(-1)) return -1;
    int rc = catclose(catId);
    catId = reinterpret_cast<nl_catd>(-1);
    return rc;
}

// Returns the unformatted text of message n: the catalog's translation, or
// the built-in default.  The text is never freed or changed by the caller.
const char *msgFormat(int n) {
    if (n < 1 || n > MSG_COUNT) return "";
    const char *text = msgdefault[n - 1];
    if (catId == reinterpret_cast<nl_catd>(-1)) return text;
    return catgets(catId, 1, n, text);
}

// Appends message n formatted with ap behind the text in buf (size bytes);
// returns n.
int msgLoadV(char *buf, size_t size, int n, va_list ap) {
    size_t used = strnlen(buf, size);
    if (used + 1 >= size) return n;
    const char *format = msgFormat(n);
    if (strchr(format, '%') == nullptr) {  // nothing to format: copied as vsnprintf would
        size_t length = strnlen(format, size - used - 1);
        memcpy(buf + used, format, length);
        buf[used + length] = '\0';
        return n;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    vsnprintf(buf + used, size - used, format, ap);
#pragma GCC diagnostic pop
    return n;
}

// Appends message n, formatted with the arguments, to the message buffer buf
// (MSG_BUFF_SIZE bytes); returns n so that a refusal reads
// "return msgLoad(msgBuff, n, ...)".
int msgLoad(char *buf, int n, ...) {
    va_list ap;
    va_start(ap, n);
    msgLoadV(buf, MSG_BUFF_SIZE, n, ap);
    va_end(ap);
    return n;
}

// Replaces the text of the message buffer buf by message n; returns n.
int msgReLoad(char *buf, int n, ...) {
    buf[0] = '\0';
    va_list ap;
    va_start(ap, n);
    msgLoadV(buf, MSG_BUFF_SIZE, n, ap);
    va_end(ap);
    return n;
}

// Formats message n into the process's shared buffer and returns it; the text
// stays valid until the next msgGet.
char *msgGet(int n, ...) {
    msg.shared[0] = '\0';
    va_list ap;
    va_start(ap, n);
    msgLoadV(msg.shared, sizeof msg.shared, n, ap);
    va_end(ap);
    return msg.shared;
}
