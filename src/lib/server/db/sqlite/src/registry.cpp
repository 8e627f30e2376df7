// registry.cpp - the table registry: every table and view of the database
// by a fixed number, its lookup key, its name in SQL and the size of one of
// its rows in memory.  The numbers are part of the interface (callers and
// the report table name tables by them), so the order never changes.
//
// Constant data, shared freely; getTableIndex reports through the program's
// error routine.
#include <cctype>
#include <cstring>
#include <string>

#include "dbcore.h"
#include "etc.h"
#include "msg.h"

constexpr int WITH_VALUES = static_cast<int>(sizeof(ConfigFieldValues));

const TableRegistryEntry tables[TABLE_COUNT + 1] = {
    {"", "", 0},
    {"accesstable", "AccessTable", sizeof(AccessRecord)},
    {"accessdownview", "AccessDownView", sizeof(AccessDownViewRecord)},
    {"accessfastview", "AccessFastView", sizeof(AccessFastViewRecord)},
    {"accessupview", "AccessUpView", sizeof(AccessUpViewRecord)},
    {"accessview", "AccessView", sizeof(AccessViewRecord)},
    {"approvals", "Approvals", sizeof(ApprovalRecord)},
    {"approvalview", "ApprovalView", sizeof(ApprovalViewRecord)},
    {"approvers", "Approvers", sizeof(ApproverRecord)},
    {"approverview", "ApproverView", sizeof(ApproverViewRecord)},
    {"authority", "Authority", sizeof(AuthorityRecord)},
    {"inclusions", "Inclusions", sizeof(InclusionRecord)},
    {"inclusionview", "InclusionView", sizeof(InclusionViewRecord)},
    {"levels", "Levels", sizeof(LevelRecord)},
    {"levelview", "LevelView", sizeof(LevelViewRecord)},
    {"changeextractview", "ChangeExtractView", sizeof(ChangeExtractViewRecord)},
    {"changes", "Changes", sizeof(ChangeRecord)},
    {"changeview", "ChangeView", sizeof(ChangeViewRecord)},
    {"compmembers", "CompMembers", sizeof(CompMemberRecord)},
    {"compmemberview", "CompMemberView", sizeof(CompMemberViewRecord)},
    {"components", "Components", sizeof(CompRecord)},
    {"compview", "CompView", sizeof(CompViewRecord)},
    {"config", "Config", sizeof(ConfigRecord)},
    {"linkages", "Linkages", sizeof(LinkageRecord)},
    {"defectdownview", "DefectDownView", sizeof(DefectDownViewRecord) + WITH_VALUES},
    {"defects", "Defects", sizeof(DefectRecord) + WITH_VALUES},
    {"defectview", "DefectView", sizeof(DefectViewRecord) + WITH_VALUES},
    {"featuredownview", "FeatureDownView", sizeof(DefectDownViewRecord) + WITH_VALUES},
    {"featureview", "FeatureView", sizeof(DefectViewRecord) + WITH_VALUES},
    {"environments", "Environments", sizeof(EnvRecord)},
    {"envview", "EnvView", sizeof(EnvViewRecord)},
    {"files", "Files", sizeof(FileRecord) + WITH_VALUES},
    {"filesout", "FilesOut", sizeof(FilesOutRecord)},
    {"filesoutview", "FilesOutView", sizeof(FilesOutViewRecord)},
    {"fileview", "FileView", sizeof(FileViewRecord) + WITH_VALUES},
    {"fix", "Fix", sizeof(FixRecord)},
    {"fixview", "FixView", sizeof(FixViewRecord)},
    {"fixdownview", "FixDownView", sizeof(FixDownViewRecord)},
    {"history", "History", sizeof(HistoryRecord)},
    {"historyview", "HistoryView", sizeof(HistoryViewRecord)},
    {"hosts", "Hosts", sizeof(HostRecord)},
    {"hostview", "HostView", sizeof(HostViewRecord)},
    {"interest", "Interest", sizeof(InterestRecord)},
    {"mapextractview", "MapExtractView", sizeof(MapExtractViewRecord)},
    {"maps", "Maps", sizeof(MapRecord)},
    {"notes", "Notes", sizeof(NoteRecord)},
    {"noteview", "NoteView", sizeof(NoteViewRecord)},
    {"notification", "Notification", sizeof(NotifyRecord)},
    {"notifydownview", "NotifyDownView", sizeof(NotifyDownViewRecord)},
    {"notifyfastview", "NotifyFastView", sizeof(NotifyFastViewRecord)},
    {"notifyupview", "NotifyUpView", sizeof(NotifyUpViewRecord)},
    {"notifyview", "NotifyView", sizeof(NotifyViewRecord)},
    {"path", "Path", sizeof(PathRecord)},
    {"releases", "Releases", sizeof(ReleaseRecord)},
    {"releaseview", "ReleaseView", sizeof(ReleaseViewRecord)},
    {"sequence", "Sequence", sizeof(SequenceRecord)},
    {"sizes", "Sizes", sizeof(SizeRecord)},
    {"sizeview", "SizeView", sizeof(SizeViewRecord)},
    {"tests", "Tests", sizeof(TestRecord)},
    {"testview", "TestView", sizeof(TestViewRecord)},
    {"tracks", "Tracks", sizeof(TrackRecord)},
    {"trackview", "TrackView", sizeof(TrackViewRecord)},
    {"users", "Users", sizeof(UserRecord) + WITH_VALUES},
    {"verify", "Verify", sizeof(VerifyRecord)},
    {"verifyview", "VerifyView", sizeof(VerifyViewRecord)},
    {"versions", "Versions", sizeof(VersionRecord)},
    {"bchangeview", "BchangeView", sizeof(BchangeViewRecord)},
    {"bcompview", "CompView", sizeof(CompViewRecord)},
    {"cfgrelproc", "Cfgrelproc", sizeof(ProcessConfigRecord)},
    {"cfgcomproc", "Cfgcomproc", sizeof(ProcessConfigRecord)},
    {nullptr, nullptr, 0},
};

static_assert(TBL_SEQUENCE == 55 && TBL_USERS == 62 && TBL_CFGCOMPROC == 69, "registry numbers moved");

// The SQL name of registry entry index, or NULL for an index outside it.
const char *getTableName(int index) {
    if (index < 0 || index >= TABLE_COUNT) return nullptr;
    return tables[index].name;
}

// The row size of registry entry index, or 0 for an index outside it.
int getTableSize(int index) {
    if (index < 0 || index >= TABLE_COUNT) return 0;
    return tables[index].size;
}

// Finds the entry whose key begins with name (any case): 0 and its index in
// *index when exactly one does; 1 after logging message 407 (more than one)
// or 409 (none).  At the second match *index holds the last match.
int getTableIndex(const char *name, int *index) {
    std::string lower = name ? name : "";
    for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    int matches = 0;
    for (int i = 0; tables[i].key; i++) {
        if (strncmp(tables[i].key, lower.c_str(), lower.size()) != 0) continue;
        *index = i;
        if (++matches == 2) return error(msgGet(407, lower.c_str()));
    }
    if (matches == 0) return error(msgGet(409, lower.c_str()));
    return 0;
}
