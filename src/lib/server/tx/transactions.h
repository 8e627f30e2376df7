// transactions.h - the transactions of the wire calls, as the request stubs
// call them.
//
// Every transaction takes the call's arguments by name in the call's order:
// strings NUL-terminated, NULL (or "") when the client did not give them;
// integers as the client sent them; remarks as the request's text; an
// uploaded file as the path of its stored copy.  Then come the out-value
// buffers, zero-filled by the stub (kind word KIND_WORD_SIZE bytes, new name
// NEW_NAME_SIZE, file mode FILE_MODE_SIZE), and the request's message buffer
// (MSG_BUFF_SIZE bytes) last.  Each returns 0 for success (warnings may be in
// the message buffer) or the number of the first message it appended.  A
// transaction writes its own status-board line and success audit line and
// runs the user exits of types 1 and 2; the stub runs types 0 and 3 and ends
// the database transaction after it returns (commit on 0, rollback
// otherwise).  View, listing and report transactions stream their text to
// the client themselves (xferTextBuff with netState.isFileReport and
// isNetReport).
#pragma once

constexpr int KIND_WORD_SIZE = 8;  // "defect" or "feature"
constexpr int NEW_NAME_SIZE = 32;  // the name of a defect or feature just opened
constexpr int FILE_MODE_SIZE = 5;  // a file's mode as octal digits

// Session.
int txInit(const char *effectiveLogin, const char *realLogin, int verbose, char *msgBuff);

// Access and notification lists.
int txAccessCreate(const char *login, const char *component, const char *authority, char *msgBuff);
int txAccessDelete(const char *login, const char *component, const char *authority, char *msgBuff);
int txAccessRestrict(const char *login, const char *component, const char *authority, char *msgBuff);
int txNotifyCreate(const char *login, const char *component, const char *interest, char *msgBuff);
int txNotifyDelete(const char *login, const char *component, const char *interest, char *msgBuff);

// Levels and their members.
int txLevelExtract(const char *level, const char *release, const char *root, const char *node, const char *spare,
                   int noKeywords, int full, int fileMask, int dirMask, const char *uid, const char *gid, int crlf,
                   char *msgBuff);
int txLevelCommit(const char *level, const char *release, char *msgBuff);
int txLevelCreate(const char *level, const char *release, const char *levelType, char *msgBuff);
int txLevelDelete(const char *level, const char *release, char *msgBuff);
int txLevelAssign(const char *level, const char *release, const char *owner, char *msgBuff);
int txLevelView(const char *level, const char *release, int viewForm, char *msgBuff);
int txLevelComplete(const char *level, const char *release, char *msgBuff);
int txLevelModify(const char *level, const char *newName, const char *release, const char *levelType, char *msgBuff);
int txLevelCheck(const char *level, const char *release, int longFlag, char *msgBuff);
int txMemberCreate(const char *level, const char *release, const char *name, char *kindWord, char *msgBuff);
int txMemberDelete(const char *level, const char *release, const char *name, char *kindWord, char *msgBuff);

// Users and host lists.
int txUserCreate(const char *login, const char *name, const char *area, const char *address, const char *superUser,
                 const char *fieldFlags, const char *fieldValues, char *msgBuff);
int txUserConfig(int raw, char *msgBuff);
int txUserDelete(const char *login, char *msgBuff);
int txUserModify(const char *login, const char *newLogin, const char *name, const char *area, const char *address,
                 const char *superUser, const char *fieldFlags, const char *fieldValues, char *msgBuff);
int txUserRecreate(const char *login, char *msgBuff);
int txUserView(const char *login, int viewForm, char *msgBuff);
int txHostCreate(const char *login, const char *hostEntry, char *msgBuff);
int txHostDelete(const char *login, const char *hostEntry, char *msgBuff);

// Components.
int txCompCreate(const char *component, const char *parent, const char *owner, const char *process,
                 const char *description, char *msgBuff);
int txCompDelete(const char *component, char *msgBuff);
int txCompModify(const char *component, const char *newName, const char *owner, const char *description,
                 const char *process, char *msgBuff);
int txCompRecreate(const char *component, const char *parent, char *msgBuff);
int txCompView(const char *component, int viewForm, char *msgBuff);
int txCompLink(const char *component, const char *parent, char *msgBuff);
int txCompUnlink(const char *component, const char *parent, char *msgBuff);

// Releases.
int txReleaseCreate(const char *release, const char *component, const char *process, const char *environment,
                    const char *tester, const char *approver, const char *description, const char *owner,
                    char *msgBuff);
int txReleaseDelete(const char *release, char *msgBuff);
int txReleaseRecreate(const char *release, const char *environment, const char *tester, const char *approver,
                      char *msgBuff);
int txReleaseModify(const char *release, const char *newName, const char *component, const char *description,
                    const char *process, const char *environment, const char *tester, const char *approver,
                    const char *owner, char *msgBuff);
int txReleaseView(const char *release, int viewForm, char *msgBuff);
int txReleaseExtract(const char *release, const char *root, const char *node, int noKeywords, int committed,
                     const char *date, int fileMask, int dirMask, const char *uid, const char *gid, int crlf,
                     char *msgBuff);
int txReleaseLink(const char *release, const char *targetRelease, int committed, const char *date, int trackCount,
                  char *msgBuff);

// Reports.
int txReport(const char *viewName, const char *where, int reportForm, char *msgBuff);
int txReportHelp(char *msgBuff);
int txReportTest(char *msgBuff);

// Approvers, environments, approvals and tests.
int txApproverCreate(const char *login, const char *release, char *msgBuff);
int txApproverDelete(const char *login, const char *release, char *msgBuff);
int txEnvCreate(const char *environment, const char *release, const char *tester, char *msgBuff);
int txEnvDelete(const char *environment, const char *release, char *msgBuff);
int txEnvModify(const char *environment, const char *release, const char *tester, char *msgBuff);
int txApprovalCreate(const char *release, const char *name, const char *approver, char *msgBuff);
int txApprovalDelete(const char *release, const char *name, const char *approver, char *msgBuff);
int txApprovalAssign(const char *release, const char *name, const char *approver, const char *newApprover,
                     char *msgBuff);
int txApprovalChangeState(const char *release, const char *name, const char *approver, const char *stateWord,
                          char *msgBuff);
int txTestChangeState(const char *name, const char *tester, const char *release, const char *environment,
                      const char *stateWord, char *kindWord, char *msgBuff);
int txTestAssign(const char *name, const char *tester, const char *newTester, const char *release,
                 const char *environment, char *kindWord, char *msgBuff);

// Defects and features.
int txDefectOpen(const char *component, const char *prefix, const char *severity, const char *reference,
                 const char *environment, const char *remarks, const char *level, const char *abstract,
                 const char *release, const char *fieldFlags, const char *fieldValues, char *newName,
                 const char *name, char *msgBuff);
int txDefectConfig(int raw, char *msgBuff);
int txDefectModify(const char *defect, const char *newName, const char *severity, const char *environment,
                   const char *prefix, const char *reference, const char *level, const char *abstract,
                   const char *originator, const char *answer, const char *remarks, const char *release,
                   const char *fieldFlags, const char *fieldValues, char *msgBuff);
int txDefectView(const char *defect, int viewForm, char *msgBuff);
int txDefectChangeState(const char *defect, const char *stateWord, const char *duplicateOf, const char *answer,
                        const char *remarks, char *msgBuff);
int txDefectComment(const char *defect, const char *remarks, char *msgBuff);
int txDefectAssign(const char *defect, const char *component, const char *owner, const char *remarks, char *msgBuff);
int txFeatureOpen(const char *component, const char *prefix, const char *reference, const char *remarks,
                  const char *abstract, const char *fieldFlags, const char *fieldValues, char *newName,
                  const char *name, char *msgBuff);
int txFeatureConfig(int raw, char *msgBuff);
int txFeatureChangeState(const char *feature, const char *stateWord, const char *duplicateOf, const char *remarks,
                         char *msgBuff);
int txFeatureAssign(const char *feature, const char *component, const char *owner, const char *remarks,
                    char *msgBuff);
int txFeatureComment(const char *feature, const char *remarks, char *msgBuff);
int txFeatureModify(const char *feature, const char *newName, const char *prefix, const char *reference,
                    const char *abstract, const char *originator, const char *remarks, const char *fieldFlags,
                    const char *fieldValues, char *msgBuff);
int txFeatureView(const char *feature, int viewForm, char *msgBuff);

// Sizing, verification and fix records.
int txSizeCreate(const char *name, const char *component, const char *release, char *msgBuff);
int txSizeDelete(const char *name, const char *component, const char *release, char *msgBuff);
int txSizeAssign(const char *name, const char *component, const char *release, const char *newOwner, char *msgBuff);
int txSizeAccept(const char *name, const char *component, const char *release, const char *sizing, char *msgBuff);
int txSizeReject(const char *name, const char *component, const char *release, char *msgBuff);
int txVerifyAssign(const char *name, const char *verifier, const char *newVerifier, char *kindWord, char *msgBuff);
int txVerifyChangeState(const char *name, const char *verifier, const char *stateWord, char *kindWord,
                        char *msgBuff);
int txFixCreate(const char *name, const char *release, const char *component, const char *owner, char *kindWord,
                char *msgBuff);
int txFixDelete(const char *name, const char *release, const char *component, char *kindWord, char *msgBuff);
int txFixChangeState(const char *name, const char *release, const char *component, const char *stateWord,
                     char *kindWord, char *msgBuff);
int txFixAssign(const char *name, const char *release, const char *component, const char *newOwner, char *kindWord,
                char *msgBuff);

// Tracks and linkage groups.
int txTrackCreate(const char *release, const char *name, const char *target, const char *owner, char *kindWord,
                  char *msgBuff);
int txTrackAssign(const char *release, const char *name, const char *newOwner, char *kindWord, char *msgBuff);
int txTrackChangeState(const char *release, const char *name, const char *stateWord, char *kindWord,
                       char *msgBuff);
int txTrackModify(const char *release, const char *name, const char *target, char *kindWord, char *msgBuff);
int txTrackView(const char *release, const char *name, int viewForm, char *msgBuff);
int txTrackCheck(const char *release, const char *name, const char *level, char *msgBuff);
int txLinkageCreate(const char *release, const char *primary, const char *secondary, char *primaryKind,
                    char *secondaryKind, char *msgBuff);
int txLinkageDelete(const char *release, const char *name, char *kindWord, char *msgBuff);

// Files.
int txFileAdd(const char *path, const char *upload, const char *release, const char *component, int binary,
              const char *remarks, const char *olderRemarks, int trackCount, int special, const char *fileMode,
              char *msgBuff);
int txFileDelete(const char *path, const char *release, int force, int trackCount, int common, char *msgBuff);
int txFileTrackAdd(int index, const char *release, const char *name, char *msgBuff);
int txFileExtract(const char *path, const char *fileName, const char *release, int keywords, const char *version,
                  char *fileMode, char *msgBuff);
int txFileCheckOut(const char *path, const char *fileName, const char *release, int force, int lockOnly,
                   char *fileMode, char *msgBuff);
int txFileCheckIn(const char *path, const char *upload, const char *release, int force, const char *remarks,
                  const char *olderRemarks, int trackCount, int common, int special, char *msgBuff);
int txFileRecreate(const char *path, const char *release, int force, int trackCount, int common, char *msgBuff);
int txFileUndo(const char *path, const char *release, int force, int trackCount, int common, char *msgBuff);
int txFileUnlock(const char *path, const char *release, char *msgBuff);
int txFileView(const char *path, const char *release, int viewForm, char *msgBuff);
int txFileLink(const char *path, const char *release, const char *targetRelease, const char *version,
               int trackCount, char *msgBuff);
int txFileRename(const char *path, const char *release, const char *newPath, int force, int trackCount, int common,
                 char *msgBuff);
int txFileDestroy(const char *path, const char *release, char *msgBuff);
int txFileResolve(const char *baseName, const char *release, int quiet, char *msgBuff);
int txFileModify(const char *path, const char *release, const char *component, const char *fileMode,
                 const char *fieldFlags, const char *fieldValues, char *msgBuff);
int txFileConfig(int raw, char *msgBuff);
int txFileMigrate(const char *path, const char *upload, const char *release, const char *component, int trackCount,
                  const char *sid, const char *fileMode, char *msgBuff);

// The session's track list as the user exits of the file and link calls get
// it: the names of its defects and features in list order, separated by one
// blank, at most TRACK_LIST_STRING_SIZE - 1 characters (the first name that
// does not fit ends the text); empty without a list.  Writes into buffer
// (TRACK_LIST_STRING_SIZE bytes) and returns it.
char *getTrackListString(char *buffer);
