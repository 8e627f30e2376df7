// populate.h - the statement writers of the populate file (statements.cpp),
// called by the walk over the archived rows (populate.cpp).  Every writer
// appends one statement to TAVOarchive.dbData in an archive run and does
// nothing in an estimate run; none tests its own write (a full file system
// shows at the next commit point, at the latest when the file is flushed).
#pragma once

#include "archive.h"

int addLoginLineToDbPopFile();
int addCommitStmtToDbPopFile();
void writeReleaseInfoToDbPopFile(const ReleaseRecord *r);
void writeEnvInfoToDbPopFile(const EnvRecord *r);
void writeApproverInfoToDbPopFile(const ApproverRecord *r);
void writeLevelInfoToDbPopFile(const LevelRecord *r);
void writeInclusionInfoToDbPopFile(const InclusionRecord *r);
void writeTrackInfoToDbPopFile(const TrackRecord *r);
void writeChangeInfoToDbPopFile(const ChangeRecord *r);
void writeApprovalInfoToDbPopFile(const ApprovalRecord *r);
void writeFixInfoToDbPopFile(const FixRecord *r);
void writeTestInfoToDbPopFile(const TestRecord *r);
void writeLinkageInfoToDbPopFile(const LinkageRecord *r);
void writeDefectInfoToDbPopFile(const DefectRecord *r);
void writeFeatureInfoToDbPopFile(const DefectRecord *r);
void writeHistoryInfoToDbPopFile(const HistoryRecord *r);
void writeVerifyInfoToDbPopFile(const VerifyRecord *r);
void writeSizeInfoToDbPopFile(const SizeRecord *r);
// The file with the path id, version id and base name that the archive gives
// it (the pending columns take the same ids).
void writeFileInfoToDbPopFile(const FileRecord *r, int pathId, int versionId, const char *baseName);
void writePathInfoToDbPopFile(const PathRecord *r);
void writeCompInfoToDbPopFile(const CompRecord *r);
void writeCompMbrInfoToDbPopFile(const CompMemberRecord *r);
// A row of the notes data file TAVOarchive.notesData and of the versions
// data file TAVOarchive.versionsData (export.cpp); same statement form.
void writeNoteInfoToNotesFile(const NoteRecord *r);
void writeVersionInfoToVersionsFile(const VersionRecord *r);
// The user (user 1 under the id general.lastSerial + 1) and its hosts;
// counts the hosts in every run.
void writeUserAndHostInfoToDbPopFile(const UserRecord *r);
// Sequence (general, defect, source), Authority, Interest, Config and the
// two process tables; counts their rows in every run.  Returns 0 or 1.
int writeGlobalTablesToDbPopFile();

// One item of arch.sourceIdList: a source id and the ids of its archived
// VERSIONS rows (an id list).
struct SourceEntry {
    int sourceId;
    List *versions;
};

// The walk's list of archived user ids (populate.cpp).
List *populateUserIdList();
// The largest source id among the archived versions, 0 when none.
int findMaxSourceIdInVersionList();
