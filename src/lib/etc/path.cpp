// path.cpp - splitting paths and names, creating directory paths and making
// unique temporary names beside a file.
#include <unistd.h>
#include <wchar.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "etc.h"
#include "msg.h"
#include "wide.h"

// Returns a new copy of everything before the last '/' of path: "/" when the
// only '/' is the first character, NULL when path has none.
char *dirPath(const char *path) {
    const char *slash = strrchr(path, '/');
    if (slash == nullptr) return nullptr;
    if (slash == path) return strsave("/");
    size_t n = static_cast<size_t>(slash - path);
    char *copy = static_cast<char *>(space(n + 1));
    memcpy(copy, path, n);
    return copy;
}

// Returns a new copy of the part of path behind its last '/', or of the whole
// path when it has none.
char *basePath(const char *path) {
    const char *slash = strrchr(path, '/');
    return strsave(slash ? slash + 1 : path);
}

// Creates the directory path and every missing parent with mode, like
// mkdir -p.  Returns 0 when path is NULL, already a directory or was created,
// 1 when a mkdir failed (logged).  A directory that another process creates
// at the same moment counts as created.
int makePath(const char *path, mode_t mode) {
    if (path == nullptr || dirExists(path)) return 0;
    char *own = strsave(path);
    size_t n = strlen(own);
    while (n > 1 && own[n - 1] == '/') own[--n] = '\0';  // "a/b/" is "a/b"
    char *parent = dirPath(own);
    int rc = makePath(parent, mode);
    free(parent);
    if (rc == 0 && mkdir(own, mode) != 0 && !(errno == EEXIST && dirExists(own))) {
        rc = makeDir(own, mode);  // logs the failure
    }
    free(own);
    return rc;
}

// Splits name at ':' or '@' into a left and a right part, each a new copy.
// Returns 1 with both NULL when name holds no separator; else 0, with right
// NULL when nothing follows the separator.
int splitName(const char *name, char **left, char **right) {
    wchar_t *wide = convertMBStoWCS(name);
    size_t n = tavo::wcslen(wide) + 1;
    wchar_t *wl = static_cast<wchar_t *>(space(n * sizeof(wchar_t)));
    wchar_t *wr = static_cast<wchar_t *>(space(n * sizeof(wchar_t)));
    LeftRight_Split(wide, wl, wr);
    int rc = 0;
    if (tavo::wcslen(wl) == tavo::wcslen(wide)) {
        *left = nullptr;
        *right = nullptr;
        rc = 1;
    } else {
        *left = convertWCStoMBS(wl);
        *right = wr[0] ? convertWCStoMBS(wr) : nullptr;
    }
    free(wide);
    free(wl);
    free(wr);
    return rc;
}

// Puts into out the directory part of path with its last '/', followed by a
// unique name made from "bXXXXXX"; with no '/' in path the name alone.  The
// name is reserved by creating an empty file of mode 0600, which the caller
// may overwrite.  Returns 0, or 1 when no name could be made (logged).
int getTempName(const char *path, char *out) {
    const char *slash = strrchr(path, '/');
    size_t n = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    memcpy(out, path, n);
    strcpy(out + n, "bXXXXXX");
    int fd = mkstemp(out);
    if (fd < 0) return error(msgGet(110, errnoText(errno), "mkstemp"));
    close(fd);
    return 0;
}
