// util.cpp - small helpers of every part of the client: the busy cursor, the
// text-field checks, the standard close callbacks, the client icon, shell
// lookups, path-prefix tests, temporary-file checks and printing a text.
#include <X11/Shell.h>
#include <X11/Xutil.h>
#include <Xm/Xm.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "stal.h"

constexpr int CURSOR_W = 19, CURSOR_H = 21, CURSOR_HOT_X = 9, CURSOR_HOT_Y = 10;
constexpr int ICON_SIZE = 50;

static struct {
    Pixmap icon;  // the client icon, made on the first HardSetIcon
} util;

// The rows of an hourglass of width w and height h as bits (LSB first), with
// frame when outline is set, filled when not (the mask).
static std::string hourglassBits(int w, int h, bool outline) {
    int bytesPerRow = (w + 7) / 8;
    std::string bits((size_t)bytesPerRow * h, '\0');
    for (int y = 0; y < h; y++) {
        int half = (y < h / 2) ? (h / 2 - y) : (y - h / 2);
        int span = 1 + half * (w / 2) / (h / 2);
        int left = w / 2 - span, right = w / 2 + span;
        for (int x = 0; x < w; x++) {
            bool inside = x >= left && x <= right;
            bool edge = x == left || x == right || y <= 1 || y >= h - 2;
            bool sand = (y > h / 2 + 3 && inside) || (y < h / 2 - 4 && y > 3 && inside);
            bool on = outline ? (inside && (edge || sand)) : (inside || y <= 1 || y >= h - 2);
            if (y <= 1 || y >= h - 2) on = true;
            if (on) bits[(size_t)y * bytesPerRow + x / 8] |= (char)(1 << (x % 8));
        }
    }
    return bits;
}

// The window of a widget, its parent's for a gadget.
static Window windowOf(Widget w) {
    if (!XtIsWidget(w)) w = XtParent(w);
    return XtIsRealized(w) ? XtWindow(w) : None;
}

// Puts the busy cursor on (on non-zero) or takes it off each widget of the
// list ended by none.
void set_cursor(int on, ...) {
    va_list ap;
    va_start(ap, on);
    for (Widget w = va_arg(ap, Widget); w; w = va_arg(ap, Widget)) {
        Window win = windowOf(w);
        if (win == None) continue;
        Display *d = XtDisplay(w);
        if (on) {
            std::string fg = hourglassBits(CURSOR_W, CURSOR_H, true), mask = hourglassBits(CURSOR_W, CURSOR_H, false);
            Pixmap src = XCreateBitmapFromData(d, win, fg.data(), CURSOR_W, CURSOR_H);
            Pixmap msk = XCreateBitmapFromData(d, win, mask.data(), CURSOR_W, CURSOR_H);
            XColor white, black;
            white.pixel = WhitePixelOfScreen(XtScreen(w));
            black.pixel = BlackPixelOfScreen(XtScreen(w));
            Colormap cmap = DefaultColormapOfScreen(XtScreen(w));
            XQueryColor(d, cmap, &white);
            XQueryColor(d, cmap, &black);
            Cursor c = XCreatePixmapCursor(d, src, msk, &white, &black, CURSOR_HOT_X, CURSOR_HOT_Y);
            XFreePixmap(d, src);
            XFreePixmap(d, msk);
            XDefineCursor(d, win, c);
            XFreeCursor(d, c);
            XmUpdateDisplay(w);
        } else {
            XUndefineCursor(d, win);
        }
    }
    va_end(ap);
}

// 1 for an absent, empty or all-blank text.
int is_blank(const char *text) {
    if (!text) return 1;
    for (; *text; text++)
        if (*text != ' ') return 0;
    return 1;
}

// ---- the words of a field ----
//
// A field that takes names holds them as words parted by blanks, tabs or
// line ends.  A word is taken as typed, quotes and backslashes included
// (o'k is the name o'k), unless it starts with a quote: a word that starts
// with ' runs to the closing ', with '\'' for a quote inside it (as the
// POSIX shell reads it), and one that starts with " runs to the closing ",
// with \ before " or \.  So a name with a blank in it, or one that starts
// with a quote, is written in single quotes.  Whatever fills a field with
// names (presets, Import, Choices) writes them with field_word; whatever
// reads one takes them with field_words, so a name reaches the program as
// the one argument it is.

// Whether c parts two words of a field.
static bool wordBreak(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Reads the word at *p that starts with a quote into word and moves *p
// past it; false when its quote is not closed.
static bool quotedWord(const char *&p, std::string &word) {
    char q = *p++;
    for (;;) {
        if (!*p) return false;
        if (*p == q) {
            p++;
            if (q == '\'' && strncmp(p, "\\''", 3) == 0) {
                word += '\'';  // '\'' inside a single-quoted name
                p += 3;
                continue;
            }
            while (*p && !wordBreak(*p)) word += *p++;  // text glued on after the quote
            return true;
        }
        if (q == '"' && *p == '\\' && (p[1] == '"' || p[1] == '\\')) p++;
        word += *p++;
    }
}

// Reads the words of a field's text into words (emptied first): 0, or
// 1285 (the message number, not loaded) when a quote that opens a word is
// not closed; words then hold the words before it.
int field_words(const char *text, std::vector<std::string> &words) {
    words.clear();
    const char *p = text ? text : "";
    for (;;) {
        while (wordBreak(*p)) p++;
        if (!*p) return 0;
        std::string word;
        if (*p == '\'' || *p == '"') {
            if (!quotedWord(p, word)) return 1285;
        } else {
            while (*p && !wordBreak(*p)) word += *p++;
        }
        words.push_back(word);
    }
}

// The text that stands for name in a field: the name itself when
// field_words reads it back so, else the name in single quotes (' as
// '\'').  No name (or the empty one) is the empty text: a field left
// empty, as a line without that key leaves it.
std::string field_word(const char *name) {
    const char *n = name ? name : "";
    if (!*n || (!strpbrk(n, " \t\n") && *n != '\'' && *n != '"')) return n;
    std::string quoted = "'";
    for (; *n; n++) {
        if (*n == '\'') quoted += "'\\''";
        else quoted += *n;
    }
    return quoted + "'";
}

// Appends name to the text of a field of names, a blank before it when
// the text is not empty; no name or the empty one adds nothing.
void field_append(std::string &text, const char *name) {
    if (!name || !*name) return;
    if (!text.empty()) text += ' ';
    text += field_word(name);
}

// Leaves the first word of text (field_words) in place and returns text;
// a text whose quote is not closed is left as it is.
char *remove_blanks(char *text) {
    if (!text || !*text) return text;
    std::vector<std::string> words;
    if (field_words(text, words)) return text;
    std::string first = words.empty() ? "" : words[0];
    memcpy(text, first.c_str(), first.size() + 1);
    return text;
}

// The number of words of a text (field_words); -1 for a text whose quote
// is not closed.
static int wordCount(const char *text) {
    std::vector<std::string> words;
    if (field_words(text, words)) return -1;
    return (int)words.size();
}

// 1 when text holds at most one word; else 0, with message 999 (two words)
// or 1285 (a quote not closed) in an error box over parent (none: no box).
int issingle(const char *text, Widget parent) {
    int n = wordCount(text);
    if (n >= 0 && n <= 1) return 1;
    if (parent) stdError(msgGet(n < 0 ? 1285 : 999, text), parent);
    return 0;
}

// 1 when every quote of a field of names is closed; else 0, with message
// 1285 in an error box over parent (none: no box).
int words_closed(const char *text, Widget parent) {
    if (wordCount(text) >= 0) return 1;
    if (parent) stdError(msgGet(1285, text), parent);
    return 0;
}

// Appends message 999 naming text to errorBuffer when text holds two or more
// words; returns errorBuffer.
char *check_single(const char *text, char *errorBuffer) {
    if (int n = wordCount(text); n < 0 || n > 1) strcat(errorBuffer, msgGet(999, text));
    return errorBuffer;
}

// Pops down the parent of the calling widget (a dialog's shell) and syncs.
void cancelCB(Widget w, XtPointer, XtPointer) {
    Widget shell = XtParent(w);
    if (XtIsShell(shell)) XtPopdown(shell);
    else XtUnmanageChild(w);
    XSync(XtDisplay(w), False);
}

// Unmanages the widget given as client data.
void unmanageCB(Widget, XtPointer child, XtPointer) { XtUnmanageChild(static_cast<Widget>(child)); }

// Clears the shell's focus redirection and gives it the client icon.
void setfocus(Widget shell) {
    XtSetKeyboardFocus(shell, None);
    HardSetIcon(shell);
}

// Gives the shell's window the client icon, made on the first call.
void HardSetIcon(Widget shell) {
    if (!XtIsRealized(shell)) return;
    Display *d = XtDisplay(shell);
    if (util.icon == None) {
        std::string bits = hourglassBits(ICON_SIZE, ICON_SIZE, true);
        util.icon = XCreateBitmapFromData(d, XtWindow(shell), bits.data(), ICON_SIZE, ICON_SIZE);
    }
    char *iconName = nullptr;
    XGetIconName(d, XtWindow(shell), &iconName);
    XSetStandardProperties(d, XtWindow(shell), nullptr, iconName, util.icon, nullptr, 0, nullptr);
    if (iconName) XFree(iconName);
}

// The nearest window-manager shell at or above w; none when there is none.
Widget GetTopShell(Widget w) {
    while (w && !XtIsWMShell(w)) w = XtParent(w);
    return w;
}

// The root of the widget's tree.
Widget find_top(Widget w) {
    while (w && XtParent(w)) w = XtParent(w);
    return w;
}

// The index of w among count widgets; 0 when it is not there.
int find_index(Widget *widgets, Widget w, int count) {
    for (int i = 0; i < count; i++)
        if (widgets[i] == w) return i;
    return 0;
}

// The window number whose slot holds shell; 25 when none does.
int get_window_ndx(Widget shell) {
    for (int w = 0; w < WIN_COUNT; w++)
        if (shell && xlumen.window[w] == shell) return w;
    return NO_WINDOW;
}

// Removes one trailing "/" in place.
static void dropSlash(char *text) {
    size_t n = strlen(text);
    if (n > 0 && text[n - 1] == '/') text[n - 1] = '\0';
}

// 1 when path is prefix or lies in the directory prefix; both lose one
// trailing "/" in place.
int get_pathTop(char *prefix, char *path) {
    dropSlash(prefix);
    dropSlash(path);
    size_t p = strlen(prefix), q = strlen(path);
    if (p > q) return 0;
    if (strcmp(prefix, path) == 0) return 1;
    return strncmp(prefix, path, p) == 0 && path[p] == '/';
}

// Removes the prefix's length and then one "/" from the front of path.
void remove_prefix(char *path, const char *prefix) {
    size_t p = strlen(prefix);
    if (strlen(path) < p) return;
    char *rest = path + p;
    if (*rest == '/') rest++;
    memmove(path, rest, strlen(rest) + 1);
}

// 1 when the file can be opened for writing, never through a symbolic
// link (it is created when missing; what it holds is left as it is: its
// writer empties it when it writes).
// The open never waits: a fifo that nobody reads is not writable (ENXIO)
// rather than a client held until someone opens it.
int is_tmp_writable(const char *path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

// The size of a file in bytes; -1 when it cannot be examined.
long get_file_size(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 ? (long)st.st_size : -1L;
}

// Print button of a text window: writes the text to a temporary file in
// /var/tmp, pipes it to the print command and removes the file.
void printBufCB(Widget w, XtPointer clientData, XtPointer) {
    const char *text = static_cast<const char *>(clientData);
    char path[] = "/var/tmp/InfoWindowXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return stdError(msgGet(1010, "/var/tmp/"), w);
    size_t len = strlen(text);
    bool whole = write(fd, text, len) == (ssize_t)len;
    if (close(fd) != 0) whole = false;
    if (!whole) {
        unlink(path);
        return stdError(msgGet(1010, "/var/tmp/"), w);
    }
    std::string command = std::string("/bin/cat ") + path + " | " + getUdbPrintCommand();
    char *output, *errors;
    lumen_command(command.c_str(), &output, &errors, nullptr);
    if (errors) stdError(errors, w);
    XtFree(errors), XtFree(output);
    unlink(path);
}

// Does nothing; a callback for items without an action.
void do_nothing() {}

// The bits (LSB first) of a size x size picture drawn by inside(x, y).
template <typename Inside>
static char *pictureBits(int size, Inside inside) {
    int row = (size + 7) / 8;
    char *bits = static_cast<char *>(calloc((size_t)row * size, 1));
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            if (inside(x, y)) bits[y * row + x / 8] |= (char)(1 << (x % 8));
    return bits;
}

// Puts one bitmap picture into the toolkit's image cache under name.
static void installPicture(Display *d, const char *name, int size, char *bits) {
    XImage *image = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 1, XYBitmap, 0, bits, size, size, 8,
                                 (size + 7) / 8);
    image->byte_order = LSBFirst;
    image->bitmap_bit_order = LSBFirst;
    XmInstallImage(image, const_cast<char *>(name));
}

// Makes the pictures that the client looks up by name ("tavo.error",
// "tavo.info", "tavo.icon", "tavo.tree") known to the image search; files
// of the same names on the search path are not consulted for them.
void installPictures(Display *d) {
    constexpr int S = 40;
    auto ring = [](int x, int y) {
        int dx = x - S / 2, dy = y - S / 2, r2 = dx * dx + dy * dy;
        return r2 <= 19 * 19 && r2 >= 15 * 15;
    };
    installPicture(d, "tavo.error", S, pictureBits(S, [&](int x, int y) {
                       int dx = x - S / 2, dy = y - S / 2;
                       bool cross = (abs(dx - dy) <= 2 || abs(dx + dy) <= 2) && dx * dx + dy * dy < 11 * 11;
                       return ring(x, y) || cross;
                   }));
    installPicture(d, "tavo.info", S, pictureBits(S, [&](int x, int y) {
                       bool dot = (x - S / 2) * (x - S / 2) + (y - 11) * (y - 11) <= 5;
                       bool bar = abs(x - S / 2) <= 2 && y >= 16 && y <= 30;
                       return ring(x, y) || dot || bar;
                   }));
    std::string glass = hourglassBits(ICON_SIZE, ICON_SIZE, true);
    for (const char *name : {"tavo.icon", "tavo.tree"}) {
        char *bits = static_cast<char *>(malloc(glass.size()));
        memcpy(bits, glass.data(), glass.size());
        installPicture(d, name, ICON_SIZE, bits);
    }
}
