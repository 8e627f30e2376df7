// calltable.h - the calls of the wire protocol: call number, the transaction
// the call runs and the protocol versions it accepts.  This table is the
// contract between the server and the command-line clients: a call is known
// on the wire only by its number, and both sides read their numbers from here.
// The server's dispatcher (server/dispatch.h) and the tests read the same rows;
// the request stub of a call is "sv_" followed by the transaction's name and is
// plugged in by name (niInstall), so this table holds data only.
#pragma once

#include <string_view>

constexpr int niNumCalls = 103;  // valid call numbers are 0 to 102
constexpr int niMaxVers = 3;     // row width of the versions: count, then the versions

constexpr int PROTOCOL_2100 = 2100;  // sent by every client call but one
constexpr int PROTOCOL_2209 = 2209;  // adds the special and carriage-return flags

// One call.  versions is the call's row of niVersions: the number of accepted
// versions, then the versions in the order they are compared.
struct NiCall {
    int call;
    const char *transaction;  // the transaction's name, e.g. "txInit"; NULL in the closing row
    int versions[niMaxVers];
};

// Calls 0 to 102, indexed by call number, and a closing row 103 that is all
// zero.  Every call accepts 2100 and 2209; the two extract calls compare 2209
// first.
inline constexpr NiCall niCallTable[niNumCalls + 1] = {
    {0, "txAccessCreate", {2, 2100, 2209}},
    {1, "txAccessDelete", {2, 2100, 2209}},
    {2, "txApproverCreate", {2, 2100, 2209}},
    {3, "txApproverDelete", {2, 2100, 2209}},
    {4, "txNotifyCreate", {2, 2100, 2209}},
    {5, "txNotifyDelete", {2, 2100, 2209}},
    {6, "txLevelExtract", {2, 2209, 2100}},
    {7, "txLevelCommit", {2, 2100, 2209}},
    {8, "txLevelCreate", {2, 2100, 2209}},
    {9, "txLevelDelete", {2, 2100, 2209}},
    {10, "txLevelAssign", {2, 2100, 2209}},
    {11, "txLevelView", {2, 2100, 2209}},
    {12, "txMemberCreate", {2, 2100, 2209}},
    {13, "txMemberDelete", {2, 2100, 2209}},
    {14, "txInit", {2, 2100, 2209}},
    {15, "txEnvCreate", {2, 2100, 2209}},
    {16, "txEnvDelete", {2, 2100, 2209}},
    {17, "txEnvModify", {2, 2100, 2209}},
    {18, "txUserCreate", {2, 2100, 2209}},
    {19, "txUserConfig", {2, 2100, 2209}},
    {20, "txUserDelete", {2, 2100, 2209}},
    {21, "txUserModify", {2, 2100, 2209}},
    {22, "txUserRecreate", {2, 2100, 2209}},
    {23, "txUserView", {2, 2100, 2209}},
    {24, "txCompCreate", {2, 2100, 2209}},
    {25, "txCompDelete", {2, 2100, 2209}},
    {26, "txCompModify", {2, 2100, 2209}},
    {27, "txCompRecreate", {2, 2100, 2209}},
    {28, "txCompView", {2, 2100, 2209}},
    {29, "txDefectOpen", {2, 2100, 2209}},
    {30, "txDefectConfig", {2, 2100, 2209}},
    {31, "txDefectModify", {2, 2100, 2209}},
    {32, "txDefectView", {2, 2100, 2209}},
    {33, "txDefectChangeState", {2, 2100, 2209}},
    {34, "txDefectComment", {2, 2100, 2209}},
    {35, "txDefectAssign", {2, 2100, 2209}},
    {36, "txTrackCreate", {2, 2100, 2209}},
    {37, "txTrackAssign", {2, 2100, 2209}},
    {38, "txTrackChangeState", {2, 2100, 2209}},
    {39, "txTrackModify", {2, 2100, 2209}},
    {40, "txTrackView", {2, 2100, 2209}},
    {41, "txApprovalCreate", {2, 2100, 2209}},
    {42, "txApprovalDelete", {2, 2100, 2209}},
    {43, "txApprovalAssign", {2, 2100, 2209}},
    {44, "txApprovalChangeState", {2, 2100, 2209}},
    {45, "txTestChangeState", {2, 2100, 2209}},
    {46, "txTestAssign", {2, 2100, 2209}},
    {47, "txFileAdd", {2, 2100, 2209}},
    {48, "txFileDelete", {2, 2100, 2209}},
    {49, "txFileTrackAdd", {2, 2100, 2209}},
    {50, "txFileExtract", {2, 2100, 2209}},
    {51, "txFileCheckOut", {2, 2100, 2209}},
    {52, "txFileCheckIn", {2, 2100, 2209}},
    {53, "txFileRecreate", {2, 2100, 2209}},
    {54, "txFileUndo", {2, 2100, 2209}},
    {55, "txFileUnlock", {2, 2100, 2209}},
    {56, "txFileView", {2, 2100, 2209}},
    {57, "txFileLink", {2, 2100, 2209}},
    {58, "txFileRename", {2, 2100, 2209}},
    {59, "txHostCreate", {2, 2100, 2209}},
    {60, "txHostDelete", {2, 2100, 2209}},
    {61, "txSizeCreate", {2, 2100, 2209}},
    {62, "txSizeDelete", {2, 2100, 2209}},
    {63, "txSizeAssign", {2, 2100, 2209}},
    {64, "txSizeAccept", {2, 2100, 2209}},
    {65, "txSizeReject", {2, 2100, 2209}},
    {66, "txReport", {2, 2100, 2209}},
    {67, "txFeatureOpen", {2, 2100, 2209}},
    {68, "txFeatureConfig", {2, 2100, 2209}},
    {69, "txFeatureChangeState", {2, 2100, 2209}},
    {70, "txFeatureAssign", {2, 2100, 2209}},
    {71, "txFeatureComment", {2, 2100, 2209}},
    {72, "txFeatureModify", {2, 2100, 2209}},
    {73, "txFeatureView", {2, 2100, 2209}},
    {74, "txReportHelp", {2, 2100, 2209}},
    {75, "txCompLink", {2, 2100, 2209}},
    {76, "txCompUnlink", {2, 2100, 2209}},
    {77, "txLinkageCreate", {2, 2100, 2209}},
    {78, "txLinkageDelete", {2, 2100, 2209}},
    {79, "txFileDestroy", {2, 2100, 2209}},
    {80, "txTrackCheck", {2, 2100, 2209}},
    {81, "txReleaseCreate", {2, 2100, 2209}},
    {82, "txReleaseDelete", {2, 2100, 2209}},
    {83, "txReleaseRecreate", {2, 2100, 2209}},
    {84, "txReleaseModify", {2, 2100, 2209}},
    {85, "txReleaseView", {2, 2100, 2209}},
    {86, "txVerifyAssign", {2, 2100, 2209}},
    {87, "txVerifyChangeState", {2, 2100, 2209}},
    {88, "txLevelComplete", {2, 2100, 2209}},
    {89, "txReleaseExtract", {2, 2209, 2100}},
    {90, "txReleaseLink", {2, 2100, 2209}},
    {91, "txFixCreate", {2, 2100, 2209}},
    {92, "txFixDelete", {2, 2100, 2209}},
    {93, "txFixChangeState", {2, 2100, 2209}},
    {94, "txFixAssign", {2, 2100, 2209}},
    {95, "txFileResolve", {2, 2100, 2209}},
    {96, "txFileModify", {2, 2100, 2209}},
    {97, "txFileConfig", {2, 2100, 2209}},
    {98, "txLevelModify", {2, 2100, 2209}},
    {99, "txLevelCheck", {2, 2100, 2209}},
    {100, "txFileMigrate", {2, 2100, 2209}},
    {101, "txReportTest", {2, 2100, 2209}},
    {102, "txAccessRestrict", {2, 2100, 2209}},
    {0, nullptr, {0, 0, 0}},
};

// Returns the row of call, or NULL when call is not 0 to 102.
constexpr const NiCall *niFindCall(int call) {
    return call >= 0 && call < niNumCalls ? &niCallTable[call] : nullptr;
}

// Returns the row of the call that runs transaction, or NULL when none does.
constexpr const NiCall *niFindTransaction(std::string_view transaction) {
    for (int i = 0; i < niNumCalls; i++) {
        if (transaction == niCallTable[i].transaction) return &niCallTable[i];
    }
    return nullptr;
}

// Returns 1 when call accepts version, else 0 (also for an unknown call).
constexpr int niAcceptsVersion(int call, int version) {
    const NiCall *row = niFindCall(call);
    if (row == nullptr) return 0;
    for (int i = 1; i <= row->versions[0] && i < niMaxVers; i++) {
        if (row->versions[i] == version) return 1;
    }
    return 0;
}

// The table's shape is checked when it is compiled: every row sits at its own
// number, names a transaction once, and accepts both versions.
constexpr bool niTableIsSound() {
    for (int i = 0; i < niNumCalls; i++) {
        const NiCall &row = niCallTable[i];
        if (row.call != i || row.transaction == nullptr) return false;
        if (std::string_view(row.transaction).substr(0, 2) != "tx") return false;
        if (niFindTransaction(row.transaction) != &row) return false;
        if (!niAcceptsVersion(i, PROTOCOL_2100) || !niAcceptsVersion(i, PROTOCOL_2209)) return false;
    }
    const NiCall &last = niCallTable[niNumCalls];
    return last.transaction == nullptr && last.versions[0] == 0;
}
static_assert(niTableIsSound(), "the call table is out of shape");
