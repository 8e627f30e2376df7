// stubs.h - the request stubs of the wire calls, one per call, named "sv_"
// and the name of the transaction they run.  Each takes the protocol
// version of its call packet and returns 0 when the whole reply was sent, 1
// when the connection must end (see stubframe.h).  The dispatcher finds them
// by name (niInstall, svInstallStubs).
#pragma once

#include "dispatch.h"
#include "stubframe.h"

// The stubs by the files that hold them: session and administration calls,
// defect and feature calls, file and track calls.  Each table pairs a
// transaction's name with its stub (for niInstall) or its description.
extern const NiStub svAdminStubs[];
extern const int svAdminStubCount;
extern const StubSpec *const svAdminSpecs;
extern const int svAdminSpecCount;
extern const NiStub svDefectStubs[];
extern const int svDefectStubCount;
extern const StubSpec *const svDefectSpecs;
extern const int svDefectSpecCount;
extern const NiStub svFileStubs[];
extern const int svFileStubCount;
extern const StubSpec *const svFileSpecs;
extern const int svFileSpecCount;

// Installs every request stub into the dispatcher's call table (niCalls).
// Returns 0.
int svInstallStubs();

// The description of call (0 to niNumCalls - 1), NULL for another number.
const StubSpec *svStubSpec(int call);

// The stubs, by call number.
int sv_txAccessCreate(int version);  // 0
int sv_txAccessDelete(int version);  // 1
int sv_txApproverCreate(int version);  // 2
int sv_txApproverDelete(int version);  // 3
int sv_txNotifyCreate(int version);  // 4
int sv_txNotifyDelete(int version);  // 5
int sv_txLevelExtract(int version);  // 6
int sv_txLevelCommit(int version);  // 7
int sv_txLevelCreate(int version);  // 8
int sv_txLevelDelete(int version);  // 9
int sv_txLevelAssign(int version);  // 10
int sv_txLevelView(int version);  // 11
int sv_txMemberCreate(int version);  // 12
int sv_txMemberDelete(int version);  // 13
int sv_txInit(int version);  // 14
int sv_txEnvCreate(int version);  // 15
int sv_txEnvDelete(int version);  // 16
int sv_txEnvModify(int version);  // 17
int sv_txUserCreate(int version);  // 18
int sv_txUserConfig(int version);  // 19
int sv_txUserDelete(int version);  // 20
int sv_txUserModify(int version);  // 21
int sv_txUserRecreate(int version);  // 22
int sv_txUserView(int version);  // 23
int sv_txCompCreate(int version);  // 24
int sv_txCompDelete(int version);  // 25
int sv_txCompModify(int version);  // 26
int sv_txCompRecreate(int version);  // 27
int sv_txCompView(int version);  // 28
int sv_txDefectOpen(int version);  // 29
int sv_txDefectConfig(int version);  // 30
int sv_txDefectModify(int version);  // 31
int sv_txDefectView(int version);  // 32
int sv_txDefectChangeState(int version);  // 33
int sv_txDefectComment(int version);  // 34
int sv_txDefectAssign(int version);  // 35
int sv_txTrackCreate(int version);  // 36
int sv_txTrackAssign(int version);  // 37
int sv_txTrackChangeState(int version);  // 38
int sv_txTrackModify(int version);  // 39
int sv_txTrackView(int version);  // 40
int sv_txApprovalCreate(int version);  // 41
int sv_txApprovalDelete(int version);  // 42
int sv_txApprovalAssign(int version);  // 43
int sv_txApprovalChangeState(int version);  // 44
int sv_txTestChangeState(int version);  // 45
int sv_txTestAssign(int version);  // 46
int sv_txFileAdd(int version);  // 47
int sv_txFileDelete(int version);  // 48
int sv_txFileTrackAdd(int version);  // 49
int sv_txFileExtract(int version);  // 50
int sv_txFileCheckOut(int version);  // 51
int sv_txFileCheckIn(int version);  // 52
int sv_txFileRecreate(int version);  // 53
int sv_txFileUndo(int version);  // 54
int sv_txFileUnlock(int version);  // 55
int sv_txFileView(int version);  // 56
int sv_txFileLink(int version);  // 57
int sv_txFileRename(int version);  // 58
int sv_txHostCreate(int version);  // 59
int sv_txHostDelete(int version);  // 60
int sv_txSizeCreate(int version);  // 61
int sv_txSizeDelete(int version);  // 62
int sv_txSizeAssign(int version);  // 63
int sv_txSizeAccept(int version);  // 64
int sv_txSizeReject(int version);  // 65
int sv_txReport(int version);  // 66
int sv_txFeatureOpen(int version);  // 67
int sv_txFeatureConfig(int version);  // 68
int sv_txFeatureChangeState(int version);  // 69
int sv_txFeatureAssign(int version);  // 70
int sv_txFeatureComment(int version);  // 71
int sv_txFeatureModify(int version);  // 72
int sv_txFeatureView(int version);  // 73
int sv_txReportHelp(int version);  // 74
int sv_txCompLink(int version);  // 75
int sv_txCompUnlink(int version);  // 76
int sv_txLinkageCreate(int version);  // 77
int sv_txLinkageDelete(int version);  // 78
int sv_txFileDestroy(int version);  // 79
int sv_txTrackCheck(int version);  // 80
int sv_txReleaseCreate(int version);  // 81
int sv_txReleaseDelete(int version);  // 82
int sv_txReleaseRecreate(int version);  // 83
int sv_txReleaseModify(int version);  // 84
int sv_txReleaseView(int version);  // 85
int sv_txVerifyAssign(int version);  // 86
int sv_txVerifyChangeState(int version);  // 87
int sv_txLevelComplete(int version);  // 88
int sv_txReleaseExtract(int version);  // 89
int sv_txReleaseLink(int version);  // 90
int sv_txFixCreate(int version);  // 91
int sv_txFixDelete(int version);  // 92
int sv_txFixChangeState(int version);  // 93
int sv_txFixAssign(int version);  // 94
int sv_txFileResolve(int version);  // 95
int sv_txFileModify(int version);  // 96
int sv_txFileConfig(int version);  // 97
int sv_txLevelModify(int version);  // 98
int sv_txLevelCheck(int version);  // 99
int sv_txFileMigrate(int version);  // 100
int sv_txReportTest(int version);  // 101
int sv_txAccessRestrict(int version);  // 102
