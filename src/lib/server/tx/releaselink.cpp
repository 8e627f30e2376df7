// releaselink.cpp - the link of a release's files into another release
// (call 90, action "ReleaseLink"): every selected file of the source is
// linked into the target at the version of the mode, each file linked and
// committed by itself, so that a refused file leaves the others linked.
//
// Runs in the worker.  Under tracking the tracks sent before the call (the
// session's track list) carry the link; the source release is not changed.
#include <cstdlib>
#include <cstring>
#include <string>

#include "db.h"
#include "exits.h"
#include "extract.h"
#include "list.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txcomp.h"
#include "txextract.h"
#include "txfile.h"
#include "txrelease.h"
#include "txsteps.h"

// Links the selected files of release source into release target: the
// committed versions (committed), the files changed on date or later, or the
// current live files.  Returns 0, a refusal of the checks, or 1292 when some
// file was refused (its messages stay in msgBuff).
int txReleaseLink(const char *source, const char *target, int committed, const char *date, int trackCount,
                  char *msgBuff) {
    const char *action = "ReleaseLink";
    status(action, argText(target), nullptr);
    if (strcmp(argText(source), argText(target)) == 0) {
        return msgLoad(msgBuff, 1283, argText(source), argText(target));
    }
    ReleaseRecord toRel, fromRel;
    int rc = releaseGet(target, &toRel, msgBuff);
    if (rc != 0) return rc;
    if ((rc = releaseGet(source, &fromRel, msgBuff)) != 0) return rc;
    if ((rc = releaseAccess(&toRel, action, msgBuff)) != 0) return rc;
    if ((rc = releaseAccess(&fromRel, action, msgBuff)) != 0) return rc;
    int tracking = 0;
    if ((rc = fileBindCheck(trackCount, &toRel, &tracking, msgBuff)) != 0) return rc;
    if (given(date) && dateInvalid(date, msgBuff) != 0) return msgLoad(msgBuff, 1247);
    char where[256];
    releaseFileSelection(static_cast<long>(fromRel.id), committed, date, where, sizeof where);

    char trackText[TRACK_LIST_STRING_SIZE];
    getTrackListString(trackText);
    std::string committedText = std::to_string(committed);
    auto exitArgs = {argText(source), argText(target), committedText.c_str(), argText(date),
                     static_cast<const char *>(trackText)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;

    List *rows = listNew();
    dbGetList(TBL_FILEVIEW, where, rows);
    bool errors = false;
    listRewind(rows);
    while (!listEnd(rows)) {
        auto *row = static_cast<FileViewRecord *>(listGet(rows));
        const char *sid = committed ? row->versionSID : row->nuVersionSID;
        CompRecord comp{};
        dbgCompGetById(&comp, row->compId);
        // A file never committed has no committed path yet: it is named by
        // its pending one, which is what the file lookup finds it by.
        const char *path = row->pathName[0] != '\0' ? row->pathName : row->nuPathName;
        // fileLink reads the releases again into the records it is given,
        // so the names it gets are the arguments, never the records' own.
        FileRecord file{};
        dbgFileGetByIdLock(&file, row->id);
        if (fileLink(path, argText(source), argText(target), sid, &toRel, &file, &comp, &fromRel, tracking, msgBuff) == 0) {
            if (int failed = dbCommit()) return failed;
        } else {
            if (int failed = dbRollback()) return failed;
            errors = true;
        }
    }
    listFree(rows, free);

    CompRecord toComp{}, fromComp{};
    dbgCompGetById(&toComp, toRel.compId);
    dbgCompGetById(&fromComp, fromRel.compId);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(toComp.id, action)
        .subscribers(fromComp.id, action)
        .user(toRel.userId)
        .user(fromRel.userId)
        .send(msgGet(errors ? 1293 : 1284, argText(source), argText(target), effectiveUser.login));
    audit(action, argText(source), argText(target), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    if (errors) return msgLoad(msgBuff, 1292, argText(source), argText(target));
    return 0;
}
