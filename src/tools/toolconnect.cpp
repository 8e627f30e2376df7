// toolconnect.cpp - the connection routine of ageclear and pathmend.
//
// TAVO_FAMILY may carry a host and a port after further "@" signs; the text
// before the first "@" is the family's login.  The login is cut at the
// first wide character "@" of the locale, so that no byte inside a
// multibyte character counts.  The database is <home>/db/<login>.db of that
// account's home.  Values longer than the tools' host variables are
// refused with message 108 and the layer's general error code.
#include <pwd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "db.h"
#include "etc.h"
#include "msg.h"
#include "tools.h"

// The longest database password the tools accept.
constexpr size_t TOOL_PASSWORD_MAX = 20;
// The layer's code for a refusal of its own.
constexpr int TOOL_REFUSED = -1;

// Prints message 108 with the layer's general code and why.  Returns 1.
static int refuse(const char *why) { return error(msgGet(108, TOOL_REFUSED, why)); }

// The login part of a TAVO_FAMILY value, in *login.  Returns 0, or 1 when
// the value is no text of the locale.
static int familyLogin(const char *value, std::string *login) {
    size_t n = mbstowcs(nullptr, value, 0);
    if (n == static_cast<size_t>(-1)) return 1;
    std::vector<wchar_t> wide(n + 1);
    mbstowcs(wide.data(), value, n + 1);
    if (wchar_t *at = wcschr(wide.data(), L'@')) *at = L'\0';
    size_t m = wcstombs(nullptr, wide.data(), 0);
    if (m == static_cast<size_t>(-1)) return 1;
    std::vector<char> text(m + 1);
    wcstombs(text.data(), wide.data(), m + 1);
    *login = text.data();
    return 0;
}

int toolConnect(int missingMessage, size_t loginMax) {
    const char *family = getenv("TAVO_FAMILY");
    if (family == nullptr || family[0] == '\0') return error(msgGet(missingMessage));
    std::string login;
    if (familyLogin(family, &login) != 0) return error(msgGet(1150));
    if (login.empty()) return refuse("the family's login is empty");
    if (login.size() > loginMax) return refuse("the family's login is too long");
    const char *password = getenv("ORACLE_PASS");
    if (password && strlen(password) > TOOL_PASSWORD_MAX) return refuse("the password is too long");
    struct passwd *pw = getpwnam(login.c_str());
    if (pw == nullptr) return refuse("no account of the family's login");
    std::string home = pw->pw_dir;
    passwdSet(login.c_str(), home.c_str());
    dbProgram.serverRestart = nullptr;  // a database error ends the tool (status 1)
    return dbInitAt(home.c_str(), login.c_str());
}
