// login.cpp - the login name and home directory of the account the process
// runs as.  In tavod that is the family name and the family home, from which
// most server paths are built.  Looked up once and kept for the process's life.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "etc.h"
#include "msg.h"

static struct {
    char *name;      // login name; NULL until looked up
    char *home;      // home directory; NULL until looked up
    bool inLookup;   // set while passwdInit runs, so error() does not recurse
} login;

// Looks up the password entry of the real user id and keeps copies of its
// login name and home directory.  Returns 0; a uid without an entry logs
// message 1146 and ends the process with status 1.
int passwdInit() {
    if (login.name) return 0;
    login.inLookup = true;
    struct passwd *pw = getpwuid(getuid());
    if (pw == nullptr) {
        endpwent();
        exit(error(msgGet(1146)));
    }
    char *name = strsave(pw->pw_name);
    char *home = strsave(pw->pw_dir);
    endpwent();
    login.name = name;
    login.home = home;
    login.inLookup = false;
    return 0;
}

// Returns the login name, looking it up first when needed.  While the lookup
// itself is failing it returns NULL, so that an error routine that names the
// login does not start the lookup again.
const char *passwdName() {
    if (login.name == nullptr && !login.inLookup) passwdInit();
    return login.name;
}

// Returns the home directory, looking it up first when needed (NULL while the
// lookup fails).
const char *passwdHome() {
    if (login.home == nullptr && !login.inLookup) passwdInit();
    return login.home;
}

// Sets the login name and home directory that passwdName and passwdHome
// report, in place of the lookup: for a program that acts for an account it
// does not run as, and for tests that give the process a scratch home.
void passwdSet(const char *name, const char *home) {
    free(login.name);
    free(login.home);
    login.name = strsave(name);
    login.home = strsave(home);
}
