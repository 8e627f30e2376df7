// fieldio.cpp - the field tool's dialogue with its operator: reading word,
// line and yes/no answers from standard input, showing errors (on standard
// error, or into an error file in a silent run), running the child programs
// (clear, the editor, more) with an argument vector, scratch files made by
// mkstemp, and messages left in a caller's buffer.
//
// The end of standard input in the middle of a dialogue ends the run with
// status 0, as the menu's exit would: no answer is ever invented for it.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "etc.h"
#include "fieldtool.h"
#include "msg.h"

static_assert(FIELD_TEXT_FIRST + T_COUNT - 1 <= MSG_COUNT, "the dialogue's texts are in the catalog");

// The unformatted catalog text of t.
const char *ftext(FieldText t) { return msgFormat(FIELD_TEXT_FIRST + t); }

// Prints text t of the tool, formatted with the arguments, on fp.  The
// texts are catalog messages, never operator input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void tprint(FILE *fp, FieldText t, ...) {
    va_list ap;
    va_start(ap, t);
    vfprintf(fp, ftext(t), ap);
    va_end(ap);
}
#pragma GCC diagnostic pop

// Reads an input file whole within limit bytes; see fieldtool.h.
int readToolFile(const char *path, size_t limit, std::string *text, std::string *why) {
    if (fileReadBounded(path, limit, text) == 0) return 0;
    int e = errno;
    if (!fileReadRefusal(e, limit, why)) return errno = e, -1;
    return 1;
}

// Leaves message n, formatted with the arguments, in out (size bytes,
// replacing what it held).  Returns n.
int msgInto(char *out, size_t size, int n, ...) {
    va_list ap;
    va_start(ap, n);
    out[0] = '\0';
    msgLoadV(out, size, n, ap);
    va_end(ap);
    return n;
}

// Reads one line of standard input without its newline into line.  At the
// end of the input the run ends (status 0).
static void readLine(std::string *line) {
    line->clear();
    int c;
    while ((c = getchar()) != EOF && c != '\n')
        if (line->size() < static_cast<size_t>(ANSWER_LINE_MAX)) line->push_back(static_cast<char>(c));
    if (c == EOF && line->empty()) {
        fflush(stdout);
        msgClose();
        exit(0);
    }
}

// The number of characters of text in the locale (bytes when a text is no
// valid multibyte text).
int charCount(const char *text) {
    if (MB_CUR_MAX == 1) return static_cast<int>(strlen(text));
    size_t n = mbstowcs(nullptr, text, 0);
    return n == static_cast<size_t>(-1) ? static_cast<int>(strlen(text)) : static_cast<int>(n);
}

// Keeps answer in out (size bytes) when it has at most limit characters.
// Returns 1 kept, 0 for an empty answer, -1 too long.
static int keepAnswer(const std::string &answer, char *out, size_t size, int limit) {
    out[0] = '\0';
    if (answer.empty()) return 0;
    if (charCount(answer.c_str()) > limit || answer.size() >= size) return -1;
    memcpy(out, answer.c_str(), answer.size() + 1);
    return 1;
}

// A word answer: the first blank-separated word of the next line (the rest
// of the line is dropped).  Returns 1 with the word in out, 0 for an empty
// line, -1 for a word of more than limit characters.
int ReadString(char *out, size_t size, int limit) {
    std::string line;
    readLine(&line);
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) return keepAnswer("", out, size, limit);
    size_t b = line.find_first_of(" \t", a);
    return keepAnswer(line.substr(a, b == std::string::npos ? std::string::npos : b - a), out, size, limit);
}

// A line answer: the whole next line, blanks included.  Returns as
// ReadString.
int ReadWholeString(char *out, size_t size, int limit) {
    std::string line;
    readLine(&line);
    return keepAnswer(line, out, size, limit);
}

// A yes/no answer with a default: an empty answer takes the default, a word
// beginning with y or Y is yes, n or N no; any other word (or one longer
// than 10 characters) takes the default too.  Returns 1 for yes, 0 for no.
int getAnswer(int defaultYes) {
    char word[64];
    int rc = ReadString(word, sizeof word, 10);
    if (rc != 1) return defaultYes;
    if (word[0] == 'y' || word[0] == 'Y') return 1;
    if (word[0] == 'n' || word[0] == 'N') return 0;
    return defaultYes;
}

// Makes a scratch file of the temporary directory (TMPDIR, else /tmp) whose
// name begins with prefix and ends with suffix (mode 0600).  Returns its
// open descriptor with the name in path, or -1.
int makeTemp(char *path, size_t size, const char *prefix, const char *suffix) {
    const char *dir = getenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0') dir = "/tmp";
    int n = snprintf(path, size, "%s/%sXXXXXX%s", dir, prefix, suffix);
    if (n < 0 || static_cast<size_t>(n) >= size) return -1;
    return mkstemps(path, static_cast<int>(strlen(suffix)));
}

// Shows an error.  Interactive: on standard error, then waits for Enter.
// Silent: writes the text into a new error file and ends the run with 99
// after naming the file on standard error.
void ErrorHandle(const char *text) {
    if (!ft.silent) {
        fflush(stdout);
        tprint(stderr, T_ERROR, text);
        tprint(stderr, T_PRESS_ENTER);
        int c;
        while ((c = getchar()) != EOF && c != '\n') {
        }
        return;
    }
    char path[PATH_MAX];
    int fd = makeTemp(path, sizeof path, "CFerrlog", "");
    if (fd >= 0) {
        FILE *fp = fdopen(fd, "w");
        if (fp) {
            fprintf(fp, "\n%s", text);
            fclose(fp);
        } else {
            close(fd);
        }
    }
    fflush(stdout);
    tprint(stderr, T_ERRORS_GENERATED);
    tprint(stderr, T_REFER_TO, fd >= 0 ? path : "/tmp");
    exit(99);
}

// Shows the error and ends the run with code (a silent run with 99).
void failExit(int code, const char *text) {
    ErrorHandle(text);
    exit(code);
}

// Runs argv[0] (found on PATH) with argv and waits for it, with the tool's
// standard input and output.  Returns its exit status, or -1 when it could
// not be run or did not end normally.
int runProgram(const char *const argv[]) {
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execvp(argv[0], const_cast<char *const *>(argv));
        _exit(127);
    }
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Clears the screen of an interactive run on a terminal (on anything else
// there is no screen to clear).
void clearScreen() {
    if (ft.silent || !isatty(STDOUT_FILENO)) return;
    const char *argv[] = {"clear", nullptr};
    runProgram(argv);
}
