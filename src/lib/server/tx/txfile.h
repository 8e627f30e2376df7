// txfile.h - what the file transactions share: the file lookups by path or
// base name, the authority test of file actions, the session's track list,
// the tracking and common-file checks, the check-out rows, the change rows
// and the file type of a file.
//
// Everything runs in the worker inside the request's database transaction.
// Lookups zero-fill the caller's record first; every check returns 0 or the
// number of the message it appended to the request's message buffer.
#pragma once

#include <vector>

#include "db.h"
#include "vc.h"

constexpr int FULL_PATH_SIZE = 196;  // fullPathName: a PATH name and its terminator
constexpr int SID_TEXT_SIZE = 48;    // nuVersionSID

// The pending path name of the file that the last lookup found, and the SID
// that the running file transaction works on; both go to the audit lines and
// the user exits.
extern char fullPathName[FULL_PATH_SIZE];
extern char nuVersionSID[SID_TEXT_SIZE];

// One track of the session's track list, as it was when it was added.
struct TrackListEntry {
    TrackRecord track;
    char releaseName[32];  // the release name as the client gave it
    char trackName[32];    // the defect or feature name as the client gave it
    char kind[8];          // "defect" or "feature"
};

// The session's track list: filled by txFileTrackAdd (index 0 empties it),
// read by the file transactions, kept until the worker ends.
const std::vector<TrackListEntry> &fileTrackList();

// The operation that fileBindingCheck checks for.
enum CommonFileAction : int {
    COMMON_UNDO = 0,
    COMMON_CHECKIN = 1,
    COMMON_DELETE = 2,
    COMMON_RECREATE = 3,
    COMMON_RENAME = 4,
};

// Lookups.  fileFind: the file of the release by unique base name or by
// pending path (84, 834); fills fullPathName.  fileGet: the active release
// (475, 476), then fileFind, refusing a deleted file (81).  The ...Lock forms
// read the FILES row again with the row lock.  fileViewGet finds deleted
// files too.
int fileFind(const char *name, const char *releaseName, int releaseId, FileRecord *file, char *msgBuff);
int fileFindLock(const char *name, const char *releaseName, int releaseId, FileRecord *file, char *msgBuff);
int fileGet(const char *name, const char *releaseName, FileRecord *file, ReleaseRecord *release, char *msgBuff);
int fileGetLock(const char *name, const char *releaseName, FileRecord *file, ReleaseRecord *release,
                char *msgBuff);
int fileViewGet(const char *name, const char *releaseName, FileRecord *file, ReleaseRecord *release,
                char *msgBuff);

// 0 when the acting user is a superuser, ownerUserId or holds actionName on
// the component's access list; else 253 (actionName).
int fileAccess(int ownerUserId, int compId, const char *actionName, char *msgBuff);

// The tracking check: *tracking = 1 under tracking (set whatever the
// result); 331 under tracking without tracks, 332 without tracking with
// tracks.
int fileBindCheck(int trackCount, const ReleaseRecord *release, int *tracking, char *msgBuff);
// Every session track belongs to the release, else 588.
int fileTrackCheckRelease(const ReleaseRecord *release, char *msgBuff);
// Locks every session track again and refuses one not in "fix" (257).
int lockTracksCheckState(char *msgBuff);

// The file and its common files (full copies of their FILES rows, the
// other rows only when their release is under tracking; without
// includeDeleted only rows without a drop date).
std::vector<FileRecord> fileGetCommon(const FileRecord *file, int includeDeleted);
// The common-file check of an operation under tracking: 0, 384, a force
// message, a commonality message or 543.
int fileBindingCheck(const FileRecord *file, const std::vector<FileRecord> &common, int force,
                     CommonFileAction action, char *msgBuff);

// 1 when the FIX row of track and component is "complete", else 0.
int fileFixCheck(int trackId, int compId);
// Makes the fix record of track and component active when the release uses
// fix records.  Returns 0.
int fileFixUpdate(const ReleaseRecord *release, int trackId, int compId, int userId, const char *lastUpdate);

// Check-out rows.  filesOutGet: 0 found, 1 none (record zeroed).
// fileOutCheck: 85 (name, release, holder) when the file is checked out.
// filesOutAdd and filesOutDrop write the row and the holder's login.
int filesOutGet(int fileId, FilesOutRecord *out);
int fileOutCheck(int fileId, const char *name, const char *releaseName, char *msgBuff);
int filesOutAdd(int fileId, int versionId, const char *newSid);
int filesOutDrop(int fileId);

// The VERSIONS row of the source with SID: 0 or 600.
int versionGet(int sourceId, const char *sid, VersionRecord *version, char *msgBuff);
// The FileTypeCode of the file's type word.
int fileTypeGet(const FileRecord *file);
// 1 when TAVO_VCTYPE names SCCS.
bool fileVcIsSccs();

// Archive changes kept until their commit (filekeep.cpp).  fileKeepRecover
// settles the changes of workers that died (the committed database decides)
// and commits its reads; every transaction that changes an archive calls it
// first, before it writes, and it makes fileKeepJudge the process's judge
// for vcKeepSettle.  fileKeepJudge answers vcKeepRecover's question for any
// program of the server (also the archive program), its answer made final;
// fileKeepVersionExists is its plain read of a version row.
void fileKeepRecover();
// Commits a kept change's transaction once its archive is on disk, else
// rolls back.  Returns 0, or 1846 (appended): the caller refuses.
int fileKeepCommit(char *msgBuff);
int fileKeepJudge(const VcKeepEvidence *evidence);
int fileKeepVersionExists(int versionId, long sourceId);
// Ends the kept archive change without its commit (vcKeepEnd(0)) when the
// guard goes out of scope, a put-back that fails appended to msgBuff (the
// transaction's answer; NULL: logged only); after the commit end() drops
// the keep.
struct FileKeepGuard {
    explicit FileKeepGuard(char *msgBuff = nullptr) : msgBuff(msgBuff) {}
    ~FileKeepGuard();
    void end();
    char *msgBuff;
};

// Change rows: one CHANGES row of the acting user (changeAdd), one per
// session track (fileAddChangeRecords).  Both return 0.
int changeAdd(int pathId, int trackId, int fileId, int versionId, const char *type);
int fileAddChangeRecords(int pathId, int fileId, int versionId, const char *type);

// One entry of a change list: a CHANGEEXTRACTVIEW row.
// changeComposite merges a change into the list (one entry per file);
// changeGetListByTrack merges the changes of a track; changeCommit copies a
// merged change into its FILES row.
int changeComposite(const ChangeExtractViewRecord *change, std::vector<ChangeExtractViewRecord> &list);
int changeGetListByTrack(int trackId, std::vector<ChangeExtractViewRecord> &list);
int changeGetList(const std::vector<InclusionRecord> &members, std::vector<ChangeExtractViewRecord> &list);
int changeCommit(const ChangeExtractViewRecord *change, const char *date);

// Appends the path marker of a successful check-out, lock, unlock or
// extraction: the byte 0x01 and the file's pending path name.
void filePathMarker(const FileRecord *file, char *msgBuff);

// Pending changes and paths.  fileChangePending: 1 when the file has a
// pending change (level 0, track in approve, fix or integrate);
// fileStatusChangePending the same for changes other than deltas.
// filePathExists: 1 when a file of the release has the pending path.
// fileOwnedByEffectiveUser: 1 when the acting user made the file's pending
// version (under tracking: a pending change of that version).
// fileChangeAvailable: 0, 379 (the change is in a level) or 375 (its track
// is not in fix).
int fileChangePending(int fileId);
int fileStatusChangePending(int fileId);
int filePathExists(int pathId, int releaseId);
int fileOwnedByEffectiveUser(const FileRecord *file, int tracking);
int fileChangeAvailable(const ChangeRecord *change, char *msgBuff);

// The path check of a file's path in a release: 0, or 1744 when a file of
// the release other than exceptFileId (0: none) has, as its committed or
// pending path, a directory of path or a path below path.  A file whose
// delete or re-create is pending still holds its paths.  A name is a file
// in one row and a directory in another row of no release.
int filePathCollision(const char *path, int releaseId, int exceptFileId, const char *releaseName, char *msgBuff);

// The rules of a path name that a file is given (create, migrate, rename):
// the path and its base name within their columns (1153, never cut), no
// blank at either end (1895), and only what a path name may hold (214).
// Returns 0 or the refusal.
int fileNewPathCheck(const char *path, char *msgBuff);

// The base name of path within the FILES column: 0, or 1153.
int fileBaseNameCheck(const char *path, char *msgBuff);

// True when text is a file mode: one to four octal digits, as many as the
// check-out and the extraction hand back to the client.
bool fileModeText(const char *text);

// Links the version (NULL: the source file's pending one) of the source
// file into the target release: onto the row of the same source there, or
// as a new common row (reserving its id, which commits, then checking
// again under fresh locks).  Neither commits the link nor notifies; sets
// nuVersionSID.  Returns 0 or the refusal.
int fileLink(const char *path, const char *fromRelease, const char *toRelease, const char *version,
             const ReleaseRecord *toReleaseRecord, FileRecord *file, const CompRecord *comp,
             ReleaseRecord *fromReleaseRecord, int tracking, char *msgBuff);
