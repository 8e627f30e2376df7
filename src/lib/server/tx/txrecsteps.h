// txrecsteps.h - the steps that the create and modify transactions of
// components and releases share: filling a new row's owner, dates, name and
// description, reading the rows of its process, taking its id, and the
// change of its owner in an update.
//
// Used only inside the transactions library; every function runs in the
// worker within the request's database transaction and returns 0 or the
// number of the message it loaded into msgBuff.
#pragma once

#include <cstdio>
#include <string>

#include "db.h"
#include "etc.h"
#include "session.h"
#include "txsteps.h"
#include "userlookup.h"

// The owner of a new row: the acting user, or the user of owner when the
// call gives one.  Returns 0 or userGet's refusal.
int newRowOwner(const char *owner, int *userId, char *msgBuff);

// Fills the owner, description, dates and name of a new component or
// release row (rec zero-filled by the caller): the owner as newRowOwner
// gives it, the description when given, the add date now and the last
// update equal to it.  Returns 0 or the owner's refusal.
template <class Row>
int fillNewRow(Row *rec, const char *name, const char *owner, const char *description, char *msgBuff) {
    int rc = newRowOwner(owner, &rec->userId, msgBuff);
    if (rc != 0) return rc;
    if (given(description)) snprintf(rec->description, sizeof rec->description, "%s", description);
    snprintf(rec->addDate, sizeof rec->addDate, "%s", now());
    snprintf(rec->lastUpdate, sizeof rec->lastUpdate, "%s", rec->addDate);
    snprintf(rec->name, sizeof rec->name, "%s", name);
    return 0;
}

// Reads the rows of process with getList into a new list (freed by the
// caller with listFree(list, free), refused or not).  Returns 0, or message
// missing (process) when the process has no rows.
int readProcessRows(int (*getList)(List *, const char *), const char *process, int missing, List **rows,
                    char *msgBuff);

// Takes one id of the "general" sequence under the sequence lock and
// commits it at once.  Returns 0, or 857 when the sequence gives none.
int takeGeneralId(int *id, char *msgBuff);

// Appends one assignment to the change list of an update.
void addAssignment(std::string &set, const char *assignment);

// The owner change of an update to owner (the row's owner now ownerId):
// looks the new owner up into newOwner, adds the userId assignment to set,
// reads the old owner into oldOwner and adds message changed (old login,
// owner) to changes.  Returns 0 or userGet's refusal.
int changeRowOwner(const char *owner, int ownerId, int changed, std::string &set, std::string &changes,
                   UserRecord *oldOwner, UserConfigRecord *newOwner, char *msgBuff);
