// numconv.cpp - the file-type conversion tool: every current file of one
// release kept as binary under SCCS whose content is text with a line
// longer than 510 characters becomes a file of the type long.
//
// Run by hand as the family account on the server; it talks to the database
// directly.  Reports go to standard output, one per file; failures of the
// server library go to the system log through the server's error routine
// (no log of its own is opened).  A database error is logged and rolled
// back by the layer, the restart routine notes it, and the file in hand
// fails: the run ends with message 540 and status 255 without a commit.  So
// does a run whose final commit fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db.h"
#include "etc.h"
#include "msg.h"
#include "numconv.h"
#include "txrelease.h"

// Converts the files of the release named on the command line; the exit
// statuses are those of the tool's usage (0, 1, 219, 220, 255).
int main(int argc, char **argv) {
    stdStart();
    msgInit();
    if (argc != 2) {
        fputs(msgGet(1236), stdout);
        return 1;
    }
    dbProgram.serverRestart = numconvRestart;
    if (dbInit() != 0) return 1;
    static char msgBuff[MSG_BUFF_SIZE];
    msgBuff[0] = '\0';
    char *vcType = env("TAVO_VCTYPE");
    bool sccs = vcType && (strcmp(vcType, "sccs") == 0 || strcmp(vcType, "SCCS") == 0);
    free(vcType);
    if (!sccs) {
        fputs(msgGet(1237), stdout);
        return 1;
    }
    const char *name = argv[1];
    ReleaseRecord release{};
    int rc = strlen(name) < sizeof release.name ? releaseGet(name, &release, msgBuff) : msgLoad(msgBuff, 475, name);
    if (rc != 0) {
        printf("%s\n", msgBuff);
        return rc;
    }
    CompRecord comp{};
    dbgCompGetById(&comp, release.compId);

    char where[128];
    snprintf(where, sizeof where, "releaseId=%d and dropDate is null and nuDropDate is null", release.id);
    List *files = listNew();
    dbGetList(TBL_FILEVIEW, where, files);
    listRewind(files);
    bool failed = numconvDbFailed;
    while (!failed && !listEnd(files)) {
        auto *row = static_cast<FileViewRecord *>(listGet(files));
        char label[512];
        snprintf(label, sizeof label, "%s, %s, %s", row->pathName, comp.name, row->releaseName);
        failed = convertFile(row, label, msgBuff) != 0 || numconvDbFailed;
        if (failed) break;
        printf("%s\n", msgBuff);
        fflush(stdout);
        msgBuff[0] = '\0';
    }
    listFree(files, free);
    // The conversions count only once committed: a commit that fails (a
    // full disk) has rolled every one of them back.
    if (failed || dbCommit() != 0) {
        msgLoad(msgBuff, 540, name);
        printf("%s\n", msgBuff);
        return 255;
    }
    msgClose();
    return stdEnd(0);
}
