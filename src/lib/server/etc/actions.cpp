// actions.cpp - the 137 action names.  The action number indexes the user-exit
// table and the name labels the action on the status board, in the audit
// log, in notifications and in authority checks.
#include <cstring>

#include "exits.h"

const char *const actionNames[ACTION_COUNT] = {
    "LevelCreate", "LevelAssign", "LevelCheck", "LevelCommit", "LevelDelete", "LevelExtract", "LevelModify",
    "LevelComplete", "LevelView",
    "CompCreate", "CompDelete", "CompExtract", "CompLink", "CompModify", "CompView", "CompRecreate", "CompUnlink",
    "LinkageCreate", "LinkageDelete",
    "UserCreate", "UserDelete", "UserModify", "UserView", "UserRecreate", "UserConfig",
    "FileAdd", "FileDelete", "FileDestroy", "FileLink", "FileModify", "FileExtract", "FileCheckOut", "FileForceOut",
    "FileCheckIn", "FileForceIn", "FileRename", "FileUnlock", "FileView", "FileRecreate", "FileResolve", "FileUndo",
    "FileLock", "FileLockForce", "FileUndoForce", "FileDeleteForce", "FileRecreaForce", "FileRenameForce",
    "FileConfig",
    "DefectOpen", "DefectCancel", "DefectModify", "DefectAccept", "DefectReturn", "DefectComment", "DefectReopen",
    "DefectClose", "DefectView", "DefectAssign", "DefectVerify", "DefectDesign", "DefectReview", "DefectSize",
    "DefectConfig",
    "FeatureOpen", "FeatureCancel", "FeatureModify", "FeatureAccept", "FeatureReturn", "FeatureComment",
    "FeatureReopen", "FeatureClose", "FeatureView", "FeatureAssign", "FeatureDesign", "FeatureSize",
    "FeatureReview", "FeatureVerify", "FeatureConfig",
    "TrackCreate", "TrackCancel", "TrackAssign", "TrackFix", "TrackIntegrate", "TrackComplete", "TrackView",
    "TrackModify", "TrackCheck", "TrackCommit", "TrackTest",
    "EnvCreate", "EnvDelete", "EnvModify",
    "ApprovalAbstain", "ApprovalCreate", "ApprovalAssign", "ApprovalDelete", "ApprovalReject", "ApprovalAccept",
    "AccessCreate", "AccessDelete", "AccessRestrict",
    "ApproverCreate", "ApproverDelete",
    "NotifyCreate", "NotifyDelete",
    "HostCreate", "HostDelete",
    "MemberCreate", "MemberDelete",
    "TestAccept", "TestAbstain", "TestReject", "TestAssign", "TestReady",
    "SizeCreate", "SizeDelete", "SizeAssign", "SizeAccept", "SizeReject",
    "Report",
    "VerifyAccept", "VerifyAbstain", "VerifyReject", "VerifyAssign", "VerifyReady",
    "FixComplete", "FixActive", "FixCreate", "FixDelete", "FixAssign",
    "ReleaseCreate", "ReleaseDelete", "ReleaseExtract", "ReleaseModify", "ReleaseRecreate", "ReleaseView",
    "ReleaseLink",
};

// Returns the action number of name (exact comparison), -1 for none.
int actionNameIndex(const char *name) {
    for (int i = 0; i < ACTION_COUNT; i++) {
        if (strcmp(actionNames[i], name) == 0) return i;
    }
    return -1;
}

// Returns the name of action number, NULL when it is out of range.
const char *actionIndexName(int number) {
    return number >= 0 && number < ACTION_COUNT ? actionNames[number] : nullptr;
}
