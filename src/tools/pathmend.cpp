// pathmend.cpp - the version-file locator: prints where below the family's
// vc directory the archive of one file of a release lies.  It looks the file
// up in FILEVIEW and changes nothing; messages go to standard output only.
// A path or release name longer than its column names no file (message
// 914).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db.h"
#include "etc.h"
#include "msg.h"
#include "tools.h"

// The longest login that pathmend accepts from TAVO_FAMILY.
constexpr size_t PATHMEND_LOGIN_MAX = 20;

// Prints the location of filePathName in releaseName; exits 1 for a wrong
// command line, a missing TAVO_FAMILY or a database error, else 0.
int main(int argc, char **argv) {
    stdStart();
    msgInit();
    if (argc != 3) {
        fputs(msgGet(913), stdout);
        return 1;
    }
    const char *path = argv[1], *release = argv[2];
    if (toolConnect(915, PATHMEND_LOGIN_MAX) != 0) return 1;
    dbTransactionMode(DB_TX_READ);

    static DbStatement lookup = {FILEVIEW_SELECT " WHERE NUPATHNAME=?1 AND RELEASENAME=?2"};
    FileViewRecord row{};
    int found = strlen(path) < sizeof row.nuPathName && strlen(release) < sizeof row.releaseName &&
                dbRead(lookup, tableFileView, &row, {path, release}) == 0;
    if (!found) {
        fputs(msgGet(914), stdout);
    } else {
        std::string file, dir;
        int n = pathLocation(row.sourceId, row.type, getenv("TAVO_VCTYPE"), &file, &dir);
        if (n == 917) fputs(msgGet(917, path, release, file.c_str(), dir.c_str()), stdout);
        else if (n == 916) fputs(msgGet(916, path, release, dir.c_str()), stdout);
        else fputs(msgGet(918, path, release), stdout);
    }
    dbExit();
    msgClose();
    return stdEnd(0);
}
