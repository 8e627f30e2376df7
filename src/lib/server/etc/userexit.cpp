// userexit.cpp - user exits: the family administrator's programs that run
// before a request, after its checks, after its commit and after a failure.
//
// The table configExits is loaded from "config/userExits" once by the daemon
// parent and only read by the slots and workers.  A user exit runs in the
// worker as a child with an argument vector (never through a shell); what it
// prints comes back in the request's message text, and its exit code can
// veto the action.  The program that runs is exactly the file that was
// checked: $HOME/bin/<name>, owned by the family and executable.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "etc.h"
#include "exits.h"
#include "msg.h"

char *configExits[ACTION_COUNT][USER_EXIT_TYPES];
int actionIndex = -1;
int lastUserExit = -1;

constexpr size_t EXIT_LINE_SIZE = 2083;  // a line of the file, newline included
constexpr size_t EXIT_LINE_MAX = EXIT_LINE_SIZE - 1;  // its characters before the newline
// The largest user-exit file that is read: a line for each exit of every
// action, many times over, with room for long comments.
constexpr size_t EXIT_FILE_MAX = size_t{1} << 20;
constexpr int EXIT_ARGV_MAX = 64;        // argv strings, the closing NULL included

// Skips leading blanks and non-printable characters.
static const char *skipJunk(const char *p) {
    while (*p && (*p == ' ' || !isprint(static_cast<unsigned char>(*p)))) p++;
    return p;
}

// Returns the word of text at *pos delimited by blanks and tabs and moves
// *pos behind the one delimiter that ends it; false when text has no word.
static bool nextWord(const std::string &text, size_t *pos, std::string *word) {
    size_t start = text.find_first_not_of(" \t", *pos);
    if (start == std::string::npos) return false;
    size_t end = text.find_first_of(" \t", start);
    *word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    *pos = end == std::string::npos ? text.size() : end + 1;
    return true;
}

// Returns true when name may name a program of the family's bin directory:
// a name with '/' or ".." could reach outside it.
static bool isBinName(const std::string &name) {
    return name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

// Loads config/userExits of the family home into configExits.  Returns 0, or
// 1 after logging the message of the first faulty line.
int userExitInit() {
    std::string path = std::string(passwdHome()) + "/config/userExits";
    return userExitLoad(path.c_str());
}

// Loads the user-exit file path into configExits (see userExitInit).  The
// file is read whole first, within EXIT_FILE_MAX bytes and without waiting:
// one that is no regular file or larger than that is refused with message
// 1829 and its reason, a missing one with 626.  Returns 0, or 1 after the
// message of the refusal or of the first faulty line.
int userExitLoad(const char *path) {
    std::string whole;
    if (fileReadBounded(path, EXIT_FILE_MAX, &whole) != 0) {
        std::string why;
        if (!fileReadRefusal(errno, EXIT_FILE_MAX, &why)) return error(msgGet(626, path));
        return error(msgGet(1829, path, why.c_str()));
    }
    for (auto &row : configExits) {
        for (char *&cell : row) {
            free(cell);
            cell = nullptr;
        }
    }
    // Whole lines, however long: an over-long line is judged as one line and
    // never split into pieces that would each be read as a line.
    int rc = 0;
    for (size_t at = 0; rc == 0 && at < whole.size();) {
        size_t end = whole.find('\n', at);
        end = end == std::string::npos ? whole.size() : end + 1;
        std::string line = whole.substr(at, end - at);
        at = end;
        size_t text = line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0);
        if (text > EXIT_LINE_MAX) {
            size_t start = line.find_first_not_of(" \t");
            std::string first = skipJunk(line.c_str() + (start == std::string::npos ? line.size() : start));
            if (!first.empty() && first[0] == '#') continue;  // a comment, whatever its length
            rc = error(msgGet(1003));
            break;
        }
        size_t pos = 0;
        std::string word;
        if (!nextWord(line, &pos, &word)) {
            rc = error(msgGet(627));
            break;
        }
        if (word == "\n") continue;  // a blank line
        std::string action = skipJunk(word.c_str());
        if (action.empty() && line.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        if (!action.empty() && action[0] == '#') continue;
        if (!action.empty() && action.back() == '\n') action.pop_back();

        if (!nextWord(line, &pos, &word)) {
            rc = error(msgGet(628));
            break;
        }
        std::string typeWord = skipJunk(word.c_str());
        if (!typeWord.empty() && typeWord.back() == '\n') typeWord.pop_back();
        if (typeWord.empty() || !isdigit(static_cast<unsigned char>(typeWord[0]))) {
            rc = error(msgGet(623, typeWord.c_str()));
            break;
        }
        long type = strtol(typeWord.c_str(), nullptr, 10);

        std::string rest = pos < line.size() ? line.substr(pos) : "";
        size_t cut = rest.find_first_of("#\n");
        if (cut != std::string::npos) rest.resize(cut);
        std::string program = skipJunk(rest.c_str());
        if (program.empty()) {
            rc = error(msgGet(629));
            break;
        }
        std::string name = program.substr(0, program.find_first_of(" \t"));
        if (!isBinName(name)) {
            rc = error(msgGet(624, name.c_str()));
            break;
        }
        int number = actionNameIndex(action.c_str());
        if (number < 0) {
            rc = error(msgGet(621, action.c_str()));
            break;
        }
        if (type < 0 || type >= USER_EXIT_TYPES) {
            rc = error(msgGet(622, static_cast<int>(type)));
            break;
        }
        free(configExits[number][type]);
        configExits[number][type] = strsave(program.c_str());
    }
    return rc;
}

// Runs the user exit of programLine with the caller's arguments (strings up
// to NULL) behind its fixed ones.  What it prints and any message of its own
// are appended to msgBuf.  Returns 0 when the program exited with 0, else
// the number of the message loaded (624, 625, 1139, 1137, 875, 876) or 1.
int userExit(char *msgBuf, const char *programLine, ...) {
    std::string line = programLine ? programLine : "";
    size_t pos = 0;
    std::string name;
    if (!nextWord(line, &pos, &name)) return error(msgGet(620));

    std::vector<std::string> words;
    words.push_back(name);
    for (size_t p = pos; p < line.size();) {  // fixed arguments: blank-separated
        size_t start = line.find_first_not_of(' ', p);
        if (start == std::string::npos) break;
        size_t end = line.find(' ', start);
        words.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        p = end == std::string::npos ? line.size() : end;
    }
    va_list ap;
    va_start(ap, programLine);
    for (const char *arg = va_arg(ap, const char *); arg; arg = va_arg(ap, const char *)) words.emplace_back(arg);
    va_end(ap);
    if (words.size() > EXIT_ARGV_MAX - 1) words.resize(EXIT_ARGV_MAX - 1);
    std::vector<char *> argv;
    for (auto &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    if (!isBinName(name)) return msgLoad(msgBuf, 624, name.c_str());
    char *home = env("HOME");
    std::string path = std::string(home ? home : passwdHome()) + "/bin/" + name;
    free(home);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return msgLoad(msgBuf, 624, path.c_str());
    if (!(st.st_mode & S_IXUSR)) return msgLoad(msgBuf, 625, path.c_str());
    if (st.st_uid != getuid()) return msgLoad(msgBuf, 1139, path.c_str());

    int status = cmdRun([](const char *program, char *const av[]) { return execv(program, av); }, -1, path.c_str(),
                        argv.data(), msgBuf);
    if (status == 0) return 0;
    if (status == -1) return msgLoad(msgBuf, 1137, name.c_str());
    if (status & 0xff) return msgLoad(msgBuf, 876, name.c_str(), static_cast<int>(static_cast<signed char>(status & 0xff)));
    return msgLoad(msgBuf, 875, name.c_str(), static_cast<int>(static_cast<signed char>((status >> 8) & 0xff)));
}
