// linkage.cpp - linkage groups: tracks of one release that travel together
// into a level.  The transactions that couple a secondary track to a
// primary one (call 77) and take a track out of its group (call 78), and
// the group operations that the track cancel and the requisite closure use.
//
// Runs in the worker inside the request's database transaction.  Both
// tracks are read with their TRACKS rows locked until the commit; every
// refusal comes before the first write and is left for the connection's
// next commit or rollback.  Neither transaction sends a notification.
#include <cstdlib>
#include <cstring>

#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txtrack.h"

// Inserts the track's row.
int linkageAdd(int trackId, int groupId) {
    LinkageRecord row{trackId, groupId};
    dbgLinkageAdd(&row);
    return 0;
}

// The track's row: 0 or 1.
int linkageGet(int trackId, LinkageRecord *linkage) {
    *linkage = LinkageRecord{};
    if (dbgLinkageGetByTrack(linkage, trackId) == 0) return 0;
    *linkage = LinkageRecord{};
    return 1;
}

// The old group's rows take the new group id.
int linkageMergeGroups(int newGroupId, int oldGroupId) {
    if (newGroupId != oldGroupId) dbgLinkageMerge(oldGroupId, newGroupId);
    return 0;
}

// Takes the track out of its group; see txtrack.h.
int linkageDrop(const LinkageRecord *linkage) {
    dbgLinkageDeleteByTrack(linkage->trackId);
    List *rows = listNew();
    dbgLinkageGetByGroup(rows, linkage->groupId);
    if (listSize(rows) == 1) {
        dbgLinkageDeleteByGroup(linkage->groupId);
    } else if (listSize(rows) > 1 && linkage->trackId == linkage->groupId) {
        listRewind(rows);
        auto *first = static_cast<LinkageRecord *>(listGet(rows));
        linkageMergeGroups(first->trackId, linkage->groupId);
    }
    listFree(rows, free);
    return 0;
}

// True when links may be made or removed for the track.
static bool linkable(const TrackRecord *track) {
    return strcmp(track->state, TRACK_FIX) == 0 || strcmp(track->state, TRACK_INTEGRATE) == 0;
}

// Couples the secondary track to the primary track (call 77).  The same
// track as both is refused with 1741.
int txLinkageCreate(const char *release, const char *primary, const char *secondary, char *primaryKind,
                    char *secondaryKind, char *msgBuff) {
    const char *action = "LinkageCreate";
    status(action, argText(release), argText(primary), argText(secondary), nullptr);
    DefectRecord pItem, sItem;
    ReleaseRecord rel;
    TrackRecord pTrack, sTrack;
    int rc = trackGetLock(primary, release, &pItem, &rel, &pTrack, msgBuff);
    if (rc != 0) return rc;
    if ((rc = trackGetLock(secondary, release, &sItem, &rel, &sTrack, msgBuff)) != 0) return rc;
    if (!procConfig(&rel, PROC_LEVEL)) return msgLoad(msgBuff, 1289, rel.process, rel.name);
    trackCopyKind(primaryKind, &pItem);
    trackCopyKind(secondaryKind, &sItem);
    if (trackAccess(rel.compId, pTrack.userId, action, msgBuff) != 0 ||
        trackAccess(rel.compId, sTrack.userId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 393, rel.name, pItem.type, pItem.name, rel.name, sItem.type, sItem.name);
    }
    if (!linkable(&pTrack)) return msgLoad(msgBuff, 392, rel.name, pItem.type, pItem.name, pTrack.state);
    if (!linkable(&sTrack)) return msgLoad(msgBuff, 392, rel.name, sItem.type, sItem.name, sTrack.state);
    if (pTrack.id == sTrack.id) return msgLoad(msgBuff, 1741, rel.name, pItem.type, pItem.name);
    auto exitArgs = {release, primary, secondary, static_cast<const char *>(pItem.type),
                     static_cast<const char *>(sItem.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    LinkageRecord pLink, sLink;
    bool pIn = linkageGet(pTrack.id, &pLink) == 0;
    bool sIn = linkageGet(sTrack.id, &sLink) == 0;
    if (!pIn && !sIn) {
        linkageAdd(pTrack.id, pTrack.id);
        linkageAdd(sTrack.id, pTrack.id);
    } else if (pIn && !sIn) {
        linkageAdd(sTrack.id, pLink.groupId);
    } else if (!pIn && sIn) {
        linkageAdd(pTrack.id, sLink.groupId);
    } else {
        linkageMergeGroups(pLink.groupId, sLink.groupId);
    }
    if (int failed = dbCommit()) return failed;
    audit(action, argText(release), argText(primary), argText(secondary), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Takes the track out of its linkage group (call 78).
int txLinkageDelete(const char *release, const char *name, char *kindWord, char *msgBuff) {
    const char *action = "LinkageDelete";
    status(action, argText(release), argText(name), nullptr);
    DefectRecord item;
    ReleaseRecord rel;
    TrackRecord track;
    int rc = trackGetLock(name, release, &item, &rel, &track, msgBuff);
    if (rc != 0) return rc;
    trackCopyKind(kindWord, &item);
    if (!linkable(&track)) return msgLoad(msgBuff, 894, rel.name, item.type, item.name, track.state);
    if (trackAccess(rel.compId, track.userId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 394, rel.name, item.type, item.name);
    }
    LinkageRecord link;
    if (linkageGet(track.id, &link) != 0) return msgLoad(msgBuff, 397, rel.name, item.type, item.name);
    auto exitArgs = {release, name, static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    linkageDrop(&link);
    if (int failed = dbCommit()) return failed;
    audit(action, argText(release), argText(name), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}
