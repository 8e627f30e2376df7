// fieldformat.cpp - the report format file configField/<Object>ConfigFormat:
// its five sections (StanzaViewFormat, StanzaViewColumn, TableViewFormat,
// TableViewColumn, TableViewHeader, each closed by a line ":"; lines
// beginning with '#' are comments), the built-in formats, the checks of the
// sections against the object's view, and the editing of menu choice 3 with
// the operator's editor ($EDITOR, else vi) on a scratch copy.
//
// The editor runs as a child with an argument vector (the program and the
// copy's path).  The copy lies beside the format file, made as fileReplace
// makes its temporaries (".<file>.edit.XXXXXX.tmp", a new file of a random
// name, mode 0600, locked while the run holds it open): it is removed when
// the choice ends (or the run, when a failure ends it), and a copy that a
// killed run left is removed by the next format edit or replacement.  The
// sections are kept whole, within the server's limits; formats that the
// server would reject are never saved.
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "configfield.h"
#include "etc.h"
#include "fieldtool.h"
#include "msg.h"

constexpr int SECTION_COLUMNS_MAX = 100;  // columns a check handles per section

static struct {
    std::string section[5];  // the sections as last read, without their final newlines
    char copy[PATH_MAX];     // the scratch copy being edited, "" when none
    int held = -1;           // its descriptor, open (and so locked) until it goes
    bool atExit;             // removeCopy is registered
} fmt;

// Removes the scratch copy (also when a failure ends the run meanwhile).
static void removeCopy() {
    if (fmt.copy[0]) unlink(fmt.copy);
    fmt.copy[0] = '\0';
    if (fmt.held >= 0) close(fmt.held);
    fmt.held = -1;
}

// Reads one section from the file's text at *at into text: every line up
// to the next line beginning with ':' (or the end of the file) that does not
// begin with '#'; the final newline of a non-empty section is dropped.
static void GetFullLine(const std::string &file, size_t *at, std::string *text) {
    text->clear();
    while (*at < file.size()) {
        size_t end = file.find('\n', *at);
        end = end == std::string::npos ? file.size() : end + 1;
        std::string line = file.substr(*at, end - *at);
        *at = end;
        if (line[0] == ':') break;
        if (line[0] == '#') continue;
        *text += line;
    }
    if (!text->empty() && text->back() == '\n') text->pop_back();
}

// Reads the five sections of the format file path whole (within
// FORMAT_FILE_MAX bytes, never waiting on a fifo or a device; no section is
// cut).  Returns 0, or 1767 after showing it for a file larger than any
// format file.  A file that cannot be read ends the run (error 1580, exit
// 45).
static int getformat(const char *path) {
    std::string text;
    if (fileReadBounded(path, FORMAT_FILE_MAX, &text) != 0) {
        if (errno != EFBIG) failExit(45, msgGet(1580, path));
        ErrorHandle(msgGet(1767, static_cast<unsigned long>(FORMAT_FILE_MAX), ft.formatFile));
        return 1767;
    }
    size_t at = 0;
    for (std::string &s : fmt.section) GetFullLine(text, &at, &s);
    return 0;
}

// The text of a format file holding the five sections.
static std::string formatText() {
    static constexpr const char *names[5] = {"StanzaViewFormat", "StanzaViewColumn", "TableViewFormat",
                                             "TableViewColumn", "TableViewHeader"};
    std::string text;
    for (int i = 0; i < 5; i++) text += std::string("# ") + names[i] + "\n" + fmt.section[i] + "\n:\n";
    return text;
}

// Writes the five sections to path, replacing it whole: a file that cannot
// be written keeps its old formats and ends the run (error 1790, exit 44).
static void saveformat(const char *path) {
    std::string text = formatText();
    if (fileReplace(path, text.data(), text.size(), 0666) != 0) failExit(44, msgGet(1790, path, errnoText(errno)));
}

// Fills the sections with the object's built-in formats and saves them to
// path.
static void GetdefaultFormat(const char *path) {
    const ConfigObject &o = configObjects[ft.id];
    fmt.section[0] = msgFormat(o.stanzaMessage);
    fmt.section[1] = o.stanzaColumns;
    fmt.section[2] = msgFormat(o.tableMessage);
    fmt.section[3] = o.tableColumns;
    fmt.section[4] = msgFormat(o.headerMessage);
    saveformat(path);
}

// 1 when element fits column: the age of defects and features takes a
// conversion with 'd', every other column one with 's'.
static int MatchCheck(const std::string &column, const std::string &element) {
    bool number = ft.id <= 1 && strcasecmp(column.c_str(), "age") == 0;
    return element.find(number ? 'd' : 's') != std::string::npos;
}

// Splits text at any character of separators, dropping empty pieces.
static std::vector<std::string> splitAt(const std::string &text, const char *separators) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t a = text.find_first_not_of(separators, i);
        if (a == std::string::npos) break;
        size_t b = text.find_first_of(separators, a);
        if (b == std::string::npos) b = text.size();
        out.push_back(text.substr(a, b - a));
        i = b;
    }
    return out;
}

// The elements of a stanza format: every '%' starts one that runs up to the
// next blank, tab or newline.
static std::vector<std::string> stanzaElements(const std::string &format) {
    std::vector<std::string> out;
    for (size_t p = format.find('%'); p != std::string::npos; p = format.find('%', p + 1)) {
        size_t e = format.find_first_of(" \t\n", p);
        out.push_back(format.substr(p, e == std::string::npos ? std::string::npos : e - p));
    }
    return out;
}

// 0 when every section has text, else 1 after error 1614.
static int verifySection() {
    for (const std::string &s : fmt.section)
        if (s.empty()) {
            ErrorHandle(msgGet(1614));
            return 1;
        }
    return 0;
}

// Checks a column section against the view and its format's elements:
// 0, 1 for an unknown column (error badColumn), 2 for counts that differ
// (error badCount), 3 for an element that does not fit its column.
static int verifyPair(const std::string &columnText, const std::vector<std::string> &elements, int badColumn,
                      int badCount, FieldText about) {
    std::vector<std::string> columns = splitAt(columnText, " ,");
    if (columns.size() > static_cast<size_t>(SECTION_COLUMNS_MAX)) columns.resize(SECTION_COLUMNS_MAX);
    for (const std::string &c : columns)
        if (!DupCheck(c.c_str(), 1)) {
            ErrorHandle(msgGet(badColumn, c.c_str()));
            return 1;
        }
    if (elements.size() != columns.size()) {
        ErrorHandle(msgGet(badCount));
        return 2;
    }
    for (size_t i = 0; i < columns.size(); i++)
        if (!MatchCheck(columns[i], elements[i])) {
            tprint(stdout, about, columns[i].c_str(), elements[i].c_str());
            ErrorHandle(msgGet(1632));
            return 3;
        }
    return 0;
}

// The stanza sections' check; 0, 1, 2 or 3 as verifyPair.
static int verifyStanza() {
    fputs(msgGet(1618), stdout);
    return verifyPair(fmt.section[1], stanzaElements(fmt.section[0]), 1619, 1620, T_ABOUT_STANZA);
}

// The table sections' check; 0, 1, 2 or 3 as verifyPair.
static int verifyTable() {
    fputs(msgGet(1615), stdout);
    std::vector<std::string> elements;
    for (const std::string &e : splitAt(fmt.section[2], " "))
        if (e.find_first_not_of("\t\n") != std::string::npos) elements.push_back(e);
    return verifyPair(fmt.section[3], elements, 1616, 1617, T_ABOUT_TABLE);
}

// 0 when all sections pass, else the first failing check's result.
static int verifyAll() {
    int rc = verifySection();
    if (rc == 0) rc = verifyStanza();
    if (rc == 0) rc = verifyTable();
    return rc;
}

// The modification time of path in *t; ends the run with code after error
// 1631 when the file cannot be examined.
static void modifiedAt(const char *path, struct timespec *t, int code) {
    struct stat st;
    if (stat(path, &st) != 0) failExit(code, msgGet(1631));
    *t = st.st_mtim;
}

// Runs the operator's editor ($EDITOR, else vi) on path and waits for it.
static void edit(const char *path) {
    clearScreen();
    const char *editor = getenv("EDITOR");
    if (editor == nullptr || editor[0] == '\0') editor = "vi";
    const char *argv[] = {editor, path, nullptr};
    runProgram(argv);
    // An editor that saves by a rename leaves a new file at the name: the
    // lock that marks the copy as held moves to it.
    int now = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (now >= 0 && flock(now, LOCK_EX | LOCK_NB) == 0) {
        if (fmt.held >= 0) close(fmt.held);
        fmt.held = now;
    } else if (now >= 0) {
        close(now);  // the same file, still held by fmt.held
    }
}

// What checkCopy found.
enum CopyCheck { COPY_GOOD, COPY_VIEW, COPY_REJECTED };

// Reads the sections of the scratch copy and checks them: against the
// view (verifyAll), then as the server reads a format file.  Returns
// COPY_GOOD; COPY_VIEW when the view's check failed (error shown; the
// formats may be saved all the same); COPY_REJECTED after showing error
// 1767 or 1766 when the server would not take them, which are never saved.
static CopyCheck checkCopy() {
    if (getformat(fmt.copy) != 0) return COPY_REJECTED;
    CopyCheck rc = verifyAll() == 0 ? COPY_GOOD : COPY_VIEW;
    std::string text = formatText();
    if (confFormatFileCheck(text.data(), text.size()) == 0) return rc;
    ErrorHandle(msgGet(1766, CONFIG_FORMAT_LINE_MAX, CONFIG_SECTION_MAX, ft.formatFile));
    return COPY_REJECTED;
}

// Makes the scratch copy beside the format file (see the file's head
// comment), after removing those that killed runs left.  Returns its
// descriptor, held in fmt.held until removeCopy, with its path in
// fmt.copy; or -1.
static int makeCopy() {
    std::string base = std::string(ft.formatFile) + ".edit", path;
    int fd = fileTempMake(base.c_str(), 0600, &path);
    if (fd < 0) return -1;
    if (path.size() >= sizeof fmt.copy) {
        unlink(path.c_str());
        close(fd);
        return -1;
    }
    snprintf(fmt.copy, sizeof fmt.copy, "%s", path.c_str());
    return fmt.held = fd;
}

// Menu choice 3: edits the object's report formats on a scratch copy,
// checks them against the view and saves them to the family's file (also
// when the view's check failed and the operator chose not to edit again).
// Formats that the server would reject are not saved: the file keeps its
// old ones.
void ReOrganize() {
    if (access(ft.formatFile, F_OK) != 0) {
        printf("%s\n", msgGet(1580, ft.formatFile));
        fputs(msgGet(1621), stdout);
        GetdefaultFormat(ft.formatFile);
    }
    if (!fmt.atExit) atexit(removeCopy);
    fmt.atExit = true;
    char *copy = fmt.copy;
    std::string text;
    int fd = makeCopy();
    if (fd < 0) copy[0] = '\0';
    bool copied = fd >= 0 && fileReadBounded(ft.formatFile, FORMAT_FILE_MAX, &text) == 0 &&
                  writeWhole(fd, text.data(), text.size()) == 0 && fsync(fd) == 0;
    if (!copied) {
        removeCopy();
        ErrorHandle(msgGet(1630));
        return;
    }
    clearScreen();
    CopyCheck checked = checkCopy();
    bool again;
    if (checked == COPY_GOOD) {
        struct timespec before, after;
        modifiedAt(copy, &before, 41);
        edit(copy);
        modifiedAt(copy, &after, 42);
        again = before.tv_sec != after.tv_sec || before.tv_nsec != after.tv_nsec;
    } else {
        fputs(ftext(T_EDIT_FIRST), stdout);
        again = getAnswer(1);
        if (again) edit(copy);
    }
    if (again) {
        checked = checkCopy();
        while (checked != COPY_GOOD) {
            fputs(ftext(T_EDIT_AGAIN), stdout);
            if (!getAnswer(1)) break;
            edit(copy);
            checked = checkCopy();
        }
    }
    if (checked != COPY_REJECTED) saveformat(ft.formatFile);
    removeCopy();
}
