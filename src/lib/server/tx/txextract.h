// txextract.h - what the release and level extractions check about their
// target before extractInit (extract.h).  Runs in the worker.
#pragma once

// Decides the no-mount mode into *local (extractIsLocal) and checks the
// client's ids: for a local target given ids only add warning 1667, and a
// node other than this host under TAVO_NFS_DISABLE adds warning 1668; for a
// mounted target a uid or gid must be the acting user's own (and not 0), as
// the files are written under that account.  Returns 0, or 838 or 839.
int extractTargetChecks(const char *node, const char *uid, const char *gid, int *local, char *msgBuff);
