// vcdriver - a small test driver of the version-control layer: runs one front
// operation on a scratch family home, the way a file transaction would, and
// prints its result and message text.  The tests run it as an unprivileged
// account; it also serves for trying the layer by hand.
//
// Usage: vcdriver HOME OPERATION ARGUMENTS...
//   create TYPE ID FILE          FILE is uploaded into a new session directory first
//   get TYPE ID SID OUT [TEXT]   keywords expand with TEXT when it is given
//   edit TYPE ID SID OUT|-lock   prints the SID of the delta to come
//   put TYPE ID SID FILE         FILE is uploaded into a new session directory first
//   unget TYPE ID SID
//   unput TYPE ID SID
//   lock TYPE ID SID             vcLockIsThere with the value of TAVO_VCTYPE
//   filetype FILE
// Prints "rc=N", a new SID or file type where there is one, then the message
// text.  Exit status 0 when the operation returned 0, else 1.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "msg.h"
#include "vc.h"

// Copies file into a new session directory below /var/tmp and makes that the
// session's temporary directory.  Returns the copy's path, "" on failure.
static std::string upload(const char *file) {
    char dir[] = "/var/tmp/tavodrvXXXXXX";
    if (mkdtemp(dir) == nullptr) return "";
    vcSessionSetTmpDir(dir);
    std::string copy = std::string(dir) + "/upload";
    if (vcCopy(file, copy.c_str()) != 0) return "";
    return copy;
}

static int usage() {
    fputs("usage: vcdriver HOME create|get|edit|put|unget|unput|lock|filetype ARGUMENTS...\n", stderr);
    return 2;
}

int main(int argc, char **argv) {
    if (argc < 3) return usage();
    vcSessionSetHome(argv[1]);
    std::string op = argv[2];
    static char msg[MSG_BUFF_SIZE];
    char sid[VC_SID_SIZE] = "";
    int rc;
    auto arg = [&](int i) { return i < argc ? argv[i] : nullptr; };
    if (op == "filetype" && arg(3)) {
        int type = -1;
        rc = vcFileType(argv[3], &type, argv[3], msg);
        printf("rc=%d\ntype=%d\n%s", rc, type, msg);
        return rc ? 1 : 0;
    }
    if (!arg(4)) return usage();
    int type = atoi(argv[3]);
    long id = atol(argv[4]);
    if (op == "create" && arg(5)) {
        std::string file = upload(argv[5]);
        rc = vcCreate(type, id, file.c_str(), msg);
    } else if (op == "get" && arg(6)) {
        rc = vcGet(type, id, argv[5], arg(7) ? 0 : 1, arg(7) ? argv[7] : "", argv[6], "", "", msg);
    } else if (op == "edit" && arg(6)) {
        bool lockOnly = strcmp(argv[6], "-lock") == 0;
        rc = vcGetEdit(type, id, argv[5], lockOnly ? "/dev/null" : argv[6], sid, lockOnly, msg);
        printf("sid=%s\n", sid);
    } else if (op == "put" && arg(6)) {
        std::string file = upload(argv[6]);
        rc = vcPut(type, id, argv[5], file.c_str(), msg);
    } else if (op == "unget" && arg(5)) {
        rc = vcUnGet(type, id, argv[5], msg);
    } else if (op == "unput" && arg(5)) {
        rc = vcUnPut(type, id, argv[5], msg);
    } else if (op == "lock" && arg(5)) {
        char *kind = env("TAVO_VCTYPE");
        rc = vcLockIsThere(type, id, argv[5], kind, msg);
        free(kind);
    } else {
        return usage();
    }
    printf("rc=%d\n%s", rc, msg);
    return rc ? 1 : 0;
}
