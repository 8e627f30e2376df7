// txextract.h - what the release and level extractions check about their
// target before extractInit (extract.h), and the file selection that the
// release extraction and the release link share.  Runs in the worker.
#pragma once

#include <cstddef>
#include <string>

// Decides the no-mount mode into *local (extractIsLocal) and checks the
// client's ids: for a local target given ids only add warning 1667, and a
// node other than this host under TAVO_NFS_DISABLE adds warning 1668; for a
// mounted target a uid or gid must be the acting user's own (and not 0), as
// the files are written under that account.  Returns 0, or 838 or 839.
int extractTargetChecks(const char *node, const char *uid, const char *gid, int *local, char *msgBuff);

// The where clause over FileView of a release's files as the release
// extraction and link select them, into where: changed on date or later
// (date texts compared through their keys, so the century window applies),
// committed, or current live files.  Returns 0, or 1 for an invalid date.
int releaseFileSelection(long releaseId, int committed, const char *date, char *where, size_t size);

// The texts of the extraction's numbers as its user exits get them, into
// texts: noKeywords and selection (the full or committed flag) in decimal,
// the file and directory masks in octal, crlf in decimal.
void extractExitTexts(std::string texts[5], int noKeywords, int selection, int fileMask, int dirMask, int crlf);

// Opens the extraction's target below root on node: extractTargetChecks
// (deciding *local), then extractInit with the masks, the ids and
// dosTarget.  Returns 0 or the refusal; *initRefused is true when
// extractInit refused, and the caller adds its own message after
// extractInit's.
int extractOpenTarget(const char *node, const char *root, int fileMask, int dirMask, const char *uid,
                      const char *gid, int dosTarget, int *local, bool *initRefused, char *msgBuff);
