// releaseextract.cpp - the extraction of a release's files (call 89, action
// "ReleaseExtract") into a directory tree: the current version of every live
// file, the committed version of every committed file, or the current
// version of every file changed on a date or later.
//
// Runs in the worker inside a read transaction; the files are written by the
// forked child of extractRun (extract.h) under the acting user's account, in
// a local directory or through a mounted client directory.  Nothing in the
// database changes.
#include <pwd.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "exits.h"
#include "extract.h"
#include "list.h"
#include "msg.h"
#include "svlog.h"
#include "transactions.h"
#include "txextract.h"
#include "txrelease.h"
#include "txsteps.h"

namespace {

// What the writing child extracts.
struct ReleaseJob {
    std::vector<ExtractItem> items;
    int noKeywords;
    int crlf;
    int local;
    int dosTarget;
    const char *release;
};

// The child's body: every selected file in list order; the first failure
// ends it with message 540 after the file's own messages.
int extractReleaseFiles(void *context, char *msg) {
    auto *job = static_cast<ReleaseJob *>(context);
    int rc = extractFiles(job->items.data(), static_cast<int>(job->items.size()), job->noKeywords, job->crlf, msg,
                          job->local, job->dosTarget);
    if (rc != 0) msgLoad(msg, 540, job->release);
    return rc;
}

// 0 when a client's id text is absent or names the acting user's own id
// (the child writes as that account); else 1.
int ownId(const char *text, bool group) {
    if (!given(text)) return 0;
    if (text[strspn(text, "0123456789")] != '\0') return 1;
    const struct passwd *pw = getpwnam(gEffectiveUserLogin);
    if (pw == nullptr) return 1;
    long id = strtol(text, nullptr, 10);
    long own = group ? static_cast<long>(pw->pw_gid) : static_cast<long>(pw->pw_uid);
    return id == own && id != 0 ? 0 : 1;
}

}  // namespace

// The target checks of the release and level extractions; see txextract.h.
int extractTargetChecks(const char *node, const char *uid, const char *gid, int *local, char *msgBuff) {
    *local = extractIsLocal(argText(node));
    bool nodeSaysLocal = strcmp(argText(node), "NOMOUNT") == 0 || strcmp(argText(node), "nomount") == 0;
    if (*local && !nodeSaysLocal) {
        struct utsname self{};
        uname(&self);
        if (strncmp(argText(node), self.nodename, strlen(self.nodename)) != 0)
            msgLoad(msgBuff, 1668, self.nodename, argText(node));
    }
    if (*local) {
        if (given(uid) || given(gid)) msgLoad(msgBuff, 1667);
        return 0;
    }
    // The files are written as the acting user: other ids are refused.
    if (ownId(gid, true) != 0) return msgLoad(msgBuff, 839);
    if (ownId(uid, false) != 0) return msgLoad(msgBuff, 838);
    return 0;
}

// The exit texts of an extraction; see txextract.h.
void extractExitTexts(std::string texts[5], int noKeywords, int selection, int fileMask, int dirMask, int crlf) {
    texts[0] = std::to_string(noKeywords);
    texts[1] = std::to_string(selection);
    texts[2] = std::string(12, '\0');
    texts[3] = std::string(12, '\0');
    texts[4] = std::to_string(crlf);
    texts[2].resize(snprintf(texts[2].data(), texts[2].size(), "%o", static_cast<unsigned>(fileMask)));
    texts[3].resize(snprintf(texts[3].data(), texts[3].size(), "%o", static_cast<unsigned>(dirMask)));
}

// The opening of an extraction's target; see txextract.h.
int extractOpenTarget(const char *node, const char *root, int fileMask, int dirMask, const char *uid,
                      const char *gid, int dosTarget, int *local, bool *initRefused, char *msgBuff) {
    *initRefused = false;
    int rc = extractTargetChecks(node, uid, gid, local, msgBuff);
    if (rc != 0) return rc;
    char localRoot[EXTRACT_PATH_SIZE];
    snprintf(localRoot, sizeof localRoot, "%s", argText(root));
    if ((rc = extractInit(argText(node), localRoot, static_cast<mode_t>(fileMask), static_cast<mode_t>(dirMask),
                          uid, gid, dosTarget, msgBuff, *local)) != 0) {
        *initRefused = true;
    }
    return rc;
}

// The file selection of a release; see txextract.h.
int releaseFileSelection(long releaseId, int committed, const char *date, char *where, size_t size) {
    if (given(date)) {
        char key[16];
        if (dateArgumentKey(date, key) != 0) return 1;
        std::string column(64, '\0');
        column.resize(snprintf(column.data(), column.size(), DATE_KEY_SQL, "lastUpdate"));
        snprintf(where, size, "releaseId=%ld and dropDate is null and nuDropDate is null and %s>'%s'", releaseId,
                 column.c_str(), key);
    } else if (committed) {
        snprintf(where, size, "releaseId=%ld and addDate is not null and dropDate is null", releaseId);
    } else {
        snprintf(where, size, "releaseId=%ld and dropDate is null and nuDropDate is null", releaseId);
    }
    return 0;
}

// Extracts the files of a release into root on node (or on this host).
int txReleaseExtract(const char *release, const char *root, const char *node, int noKeywords, int committed,
                     const char *date, int fileMask, int dirMask, const char *uid, const char *gid, int crlf,
                     char *msgBuff) {
    const char *action = "ReleaseExtract";
    status(action, argText(release), nullptr);
    ReleaseRecord rel;
    int rc = releaseGet(release, &rel, msgBuff);
    if (rc != 0) return rc;
    if ((rc = releaseAccess(&rel, action, msgBuff)) != 0) return rc;
    if (given(date) && dateInvalid(date, msgBuff) != 0) return msgLoad(msgBuff, 540, release);
    char where[256];
    releaseFileSelection(static_cast<long>(rel.id), committed, date, where, sizeof where);
    int dosTarget = extractIsDosTarget(argText(root));
    int dosMode = crlf != 0 || dosTarget;

    std::string args[5];
    extractExitTexts(args, noKeywords, committed, fileMask, dirMask, crlf);
    auto exitArgs = {argText(release), argText(root), argText(node), args[0].c_str(), args[1].c_str(),
                     argText(date), args[2].c_str(), args[3].c_str(), argText(uid), argText(gid),
                     args[4].c_str()};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;

    int local = 0;
    bool initRefused;
    if ((rc = extractOpenTarget(node, root, fileMask, dirMask, uid, gid, dosTarget, &local, &initRefused, msgBuff)) !=
        0) {
        if (initRefused) msgLoad(msgBuff, 540, release);
        return rc;
    }
    // The rows without their configurable values, which the extraction
    // never reads: a block of a quarter the size per file, so that the
    // worker's memory, and the fork of the writing child, stay small.
    List *rows = listNew();
    dbGetListOf(TBL_FILEVIEW, where, sizeof(FileViewRecord), rows);
    if (int failed = dbCommit()) return failed;

    // The rows stay in the list while the child runs; the texts live here.
    ReleaseJob job{{}, noKeywords, dosMode, local, dosTarget, release};
    std::vector<std::string> keywordTexts;
    keywordTexts.reserve(static_cast<size_t>(listSize(rows)));
    listRewind(rows);
    while (!listEnd(rows)) {
        auto *row = static_cast<FileViewRecord *>(listGet(rows));
        bool current = given(date) || !committed;
        keywordTexts.push_back(std::string(row->pathName) + ", " + row->compName + ", " + row->releaseName);
        job.items.push_back({row, static_cast<long>(row->sourceId), current ? row->nuVersionSID : row->versionSID,
                             current ? row->nuPathName : row->pathName, keywordTexts.back().c_str()});
    }
    rc = extractRun(extractReleaseFiles, &job, msgBuff);
    extractEnd(local);
    listFree(rows, free);
    if (rc != 0) return rc;
    audit(action, argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}
