// txdefectpriv.h - the checks and helpers that the defect and feature
// transactions share between their files (opening, changing, viewing).
#pragma once

#include <string>

// Refuses a name that holds a character that no name holds (1851, see
// checkNameCharacters) or that is longer than the column (1153).  Returns 0 or the message number.
int checkItemName(const char *name, char *msgBuff);

// Refuses free texts longer than their columns (1153, 1154) and an abstract
// that is no text of the locale (1156).  NULL passes.  Returns 0 or the
// message number.
int checkItemTexts(const char *reference, const char *environment, const char *level, const char *abstract,
                   char *msgBuff);

// The abstract derived from remarks: their first line, narrower than the
// display limit of the locale and within the abstract column.
std::string abstractFromRemarks(const char *remarks);

struct DefectRecord;
struct ReleaseRecord;

// The release of a defect or feature into rel: cleared for release id 0
// (no release; its name in the texts is empty), else read by id.  Returns
// 0, or 1 when no release has the id.
int itemRelease(const DefectRecord *item, ReleaseRecord *rel);
