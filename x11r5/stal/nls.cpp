// nls.cpp - the two catalogues of the client and their built-in texts,
// message formatting into the shared buffer, compound strings and the
// one-column display-width rule.
//
// Texts come from tavoui.cat (labels, titles, errors) and tavohelp.cat (help
// pages), set 1, with the tables of uimsgtexts.def and helptexts.def as their
// defaults; a catalogue that does not open leaves every text at its default.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "stal.h"

const char *msg_entries[UI_MSG_COUNT + 1];
HelpEntry help_entries[HELP_COUNT];

static struct {
    std::string pages[HELP_COUNT];  // the composed default pages
} nls;

// Fills msg_entries[1..1099] from the data file; numbers without an entry get
// the empty text.
void init_msg_default() {
    for (int n = 1; n <= UI_MSG_COUNT; n++) msg_entries[n] = "";
#define UIMSG(n, text) msg_entries[n] = text;
#include "uimsgtexts.def"
#undef UIMSG
}

// Fills help_entries[1..435]: set 1, number = index, no widget, the page made
// of its title, an empty line and its body.
void init_help_default() {
    for (int n = 1; n < HELP_COUNT; n++) help_entries[n] = {1, n, nullptr, nullptr};
#define HELPPAGE(n, title, body)                                  \
    nls.pages[n] = std::string(title) + "\n\n" + (body);          \
    help_entries[n].defaultText = nls.pages[n].c_str();
#include "helptexts.def"
#undef HELPPAGE
    for (int n = 1; n < HELP_COUNT; n++)
        if (help_entries[n].defaultText == nullptr) help_entries[n].defaultText = "";
}

// Opens a message catalogue by name; the failure value of catopen when it
// cannot be opened.
nl_catd catalogOpen(const char *name, int flag) { return catopen(name, flag); }

// The text of a message of the catalogue, or defaultText; never reports.
const char *catalogGet(nl_catd catalog, int set, int number, const char *defaultText) {
    if (catalog == (nl_catd)-1 || catalog == nullptr) return defaultText;
    return catgets(catalog, set, number, defaultText);
}

// Closes a catalogue opened by catalogOpen.
void catalogClose(nl_catd catalog) {
    if (catalog != (nl_catd)-1 && catalog != nullptr) catclose(catalog);
}

// The text of UI message number (set 1) with its built-in default.
const char *uiText(int number) {
    if (number < 1 || number > UI_MSG_COUNT) return "";
    return catalogGet(xlumen.uiCatalog, 1, number, msg_entries[number]);
}

// Formats UI message number with the arguments into the shared message
// buffer and returns the buffer (valid until the next msgGet).
char *msgGet(int number, ...) {
    xlumen.msgBuff[0] = '\0';
    va_list ap;
    va_start(ap, number);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    vsnprintf(xlumen.msgBuff, sizeof xlumen.msgBuff, uiText(number), ap);
#pragma GCC diagnostic pop
    va_end(ap);
    return xlumen.msgBuff;
}

// A new compound string of text with a line break at every newline; the
// caller frees it with XmStringFree.
XmString createNLstring(const char *text) {
    return XmStringCreateLtoR(const_cast<char *>(text), const_cast<char *>(XmSTRING_DEFAULT_CHARSET));
}

// The text of the first segment of a compound string, XtMalloc'd (the caller
// frees it); none for a string without a segment.
char *getNLstring(XmString string) {
    XmStringContext context;
    if (string == nullptr || !XmStringInitContext(&context, string)) return nullptr;
    char *text = nullptr;
    XmStringCharSet charset = nullptr;
    XmStringDirection direction;
    Boolean separator;
    if (!XmStringGetNextSegment(context, &text, &charset, &direction, &separator)) text = nullptr;
    if (charset) XtFree(charset);
    XmStringFreeContext(context);
    return text;
}

// The number of characters of a multibyte text, counting stops once it
// passes maximum; -1 for a sequence that is no character of the locale.
int get_MB_strlen(const char *text, int maximum) {
    int count = 0;
    mblen(nullptr, 0);
    for (;;) {
        int len = mblen(text, MB_CUR_MAX);
        if (len < 0) return -1;
        if (len == 0 || count > maximum) return count;
        text += len;
        count++;
    }
}

// The display width of a multibyte text: one column per character; its byte
// length when it holds an invalid sequence.
int get_dsp_width(const char *text) {
    size_t n = strlen(text);
    size_t wide = mbstowcs(nullptr, text, 0);
    if (wide == (size_t)-1) return (int)n;
    return (int)wide;
}

// Converts a multibyte text to at most count wide characters (terminator
// included).  On a conversion error, or a text that does not fit, shows
// message 1049 over parent and leaves both texts empty.
void convertToWideChar(char *text, wchar_t *wideBuffer, int count, Widget parent) {
    if (count <= 0) return;
    size_t n = text ? mbstowcs(wideBuffer, text, (size_t)count) : 0;
    if (n == (size_t)-1 || n >= (size_t)count) {
        if (parent) stdError(msgGet(1049), parent);
        wideBuffer[0] = L'\0';
        if (text) text[0] = '\0';
        return;
    }
    wideBuffer[n] = L'\0';
}

// Converts a wide text into a multibyte text in buffer of size bytes;
// nothing for an absent text.  On a conversion error, or a result of size
// bytes or more, shows message 1049 over parent and empties both.
void convertToString(char *buffer, wchar_t *wideText, int size, Widget parent) {
    if (!wideText || size <= 0) return;
    size_t need = wcstombs(nullptr, wideText, 0);
    if (need == (size_t)-1 || need >= (size_t)size) {
        if (parent) stdError(msgGet(1049), parent);
        buffer[0] = '\0';
        wideText[0] = L'\0';
        return;
    }
    wcstombs(buffer, wideText, (size_t)size);
}

// The display width of one wide character: every character counts 1.
int getwc_dsp_width(wchar_t, Widget) { return 1; }

// The display width of the first n characters of a wide text; 0 for none.
int getw_dsp_width(const wchar_t *wideText, int n, Widget) {
    if (!wideText) return 0;
    int w = 0;
    while (w < n && wideText[w]) w++;
    return w;
}
