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
