// authority.h - the record unit of AUTHORITY (AuthorityRecord): the
// authority groups, one row per action of a named group.
#pragma once

struct AuthorityRecord;
struct List;

int dbgAuthorityAdd(AuthorityRecord *authorityRecord);
int dbgAuthorityExists(const char *name);
int dbgAuthorityGetByName(List *list, const char *name);
int dbgAuthorityGetList(int mode, AuthorityRecord *authorityRecord);
int dbgAuthorityDeleteAll();
