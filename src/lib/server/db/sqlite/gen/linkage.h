// linkage.h - the record unit of LINKAGES (LinkageRecord): the linkage
// groups of tracks that must go into a level together, one row per member
// track naming its group.
#pragma once

struct LinkageRecord;
struct List;

int dbgLinkageAdd(LinkageRecord *linkageRecord);
int dbgLinkageDeleteByTrack(int trackId);
int dbgLinkageDeleteByGroup(int groupId);
int dbgLinkageGetByTrack(LinkageRecord *linkageRecord, int trackId);
int dbgLinkageGetByGroup(List *list, int groupId);
int dbgLinkageMerge(int groupId, int mergeid);
int dbgLinkageGetListForTrack(int mode, LinkageRecord *linkageRecord, int trackId);
