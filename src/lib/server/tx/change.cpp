// change.cpp - change records: a CHANGES row per track for every change of
// a file in a release under tracking, and the gathering, merging and commit
// of the changes of tracks into their FILES rows.
//
// Runs in the worker inside the caller's database transaction; nothing here
// commits, loads a message or fails (a database error takes the fatal-error
// path of the database core).
#include <cstring>

#include "session.h"
#include "txfile.h"

// Inserts the acting user's CHANGES row of a change.  Returns 0.
int changeAdd(int pathId, int trackId, int fileId, int versionId, const char *type) {
    ChangeRecord change{};
    change.pathId = pathId;
    change.trackId = trackId;
    change.fileId = fileId;
    change.versionId = versionId;
    change.levelId = 0;
    snprintf(change.type, sizeof change.type, "%s", type);
    change.userId = effectiveUser.id;
    dbgChangeAdd(&change);
    return 0;
}

// One change row per session track, in list order.  Returns 0.
int fileAddChangeRecords(int pathId, int fileId, int versionId, const char *type) {
    for (const TrackListEntry &e : fileTrackList()) changeAdd(pathId, e.track.id, fileId, versionId, type);
    return 0;
}

// Merges change into the list, which holds at most one entry per file: a
// delete stays; a later delta raises the version; a rename takes the path;
// any other type takes only its type word.  Returns 0.
int changeComposite(const ChangeExtractViewRecord *change, std::vector<ChangeExtractViewRecord> &list) {
    for (ChangeExtractViewRecord &entry : list) {
        if (entry.fileId != change->fileId) continue;
        if (strcmp(entry.type, "delete") == 0) return 0;
        if (strcmp(change->type, "delta") == 0) {
            if (change->versionId > entry.versionId) {
                entry.versionId = change->versionId;
                memcpy(entry.versionSID, change->versionSID, sizeof entry.versionSID);
            }
        } else if (strcmp(change->type, "rename") == 0) {
            entry.pathId = change->pathId;
            memcpy(entry.pathName, change->pathName, sizeof entry.pathName);
            memcpy(entry.type, change->type, sizeof entry.type);
        } else {
            memcpy(entry.type, change->type, sizeof entry.type);
        }
        return 0;
    }
    list.push_back(*change);
    return 0;
}

// Merges every change of the track into the list; returns the list's size.
int changeGetListByTrack(int trackId, std::vector<ChangeExtractViewRecord> &list) {
    ChangeExtractViewRecord row{};
    dbgChangeextractviewGet(0, &row, trackId);
    while (dbgChangeextractviewGet(1, &row, trackId) == 0) changeComposite(&row, list);
    return static_cast<int>(list.size());
}

// Merges the changes of each member's track, in order; returns the size.
int changeGetList(const std::vector<InclusionRecord> &members, std::vector<ChangeExtractViewRecord> &list) {
    for (const InclusionRecord &m : members) changeGetListByTrack(m.trackId, list);
    return static_cast<int>(list.size());
}

// The commit step of each change type beyond the version and the date.
static constexpr struct {
    const char *type;
    int (*commit)(int id);
} commitSteps[] = {
    {"delete", dbgFileCommitDelete}, {"link", dbgFileCommitLink},     {"create", dbgFileCommitCreate},
    {"recreate", dbgFileCommitRecreate}, {"rename", dbgFileCommitRename},
};

// Copies a merged change into its FILES row.  Returns 0.
int changeCommit(const ChangeExtractViewRecord *change, const char *date) {
    dbgFileCommit(change->fileId, date, change->versionId);
    for (const auto &step : commitSteps) {
        if (strcmp(change->type, step.type) == 0) step.commit(change->fileId);
    }
    return 0;
}
