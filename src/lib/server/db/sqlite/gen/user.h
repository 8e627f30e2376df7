// user.h - the record unit of USERS (UserRecord): the users of the family.
// A user is never removed: deleting marks DROPDATE, re-creating clears it,
// and every read returns deleted users too.
#pragma once

struct List;
struct UserRecord;

int dbgUserAdd(UserRecord *userRecord);
int dbgUserGetById(UserRecord *userRecord, int id);
int dbgUserGetByLogin(UserRecord *userRecord, const char *login);
int dbgUserExists(const char *login);
int dbgUserDrop(int id, const char *lastUpdate, const char *dropDate);
int dbgUserRecreate(int id, const char *lastUpdate);
int dbgUserModifyLogin(int id, const char *lastUpdate, const char *login);
int dbgUserModifyName(int id, const char *lastUpdate, const char *name);
int dbgUserModifyArea(int id, const char *lastUpdate, const char *area);
int dbgUserModifyAddress(int id, const char *lastUpdate, const char *address);
int dbgUserModifySuper(int id, const char *lastUpdate, const char *superUser);
int dbgUserModifyNameNull(int id, const char *lastUpdate);
int dbgUserModifyAreaNull(int id, const char *lastUpdate);
int dbgUserModifyId(int id, int newId);
int dbgUserGetList(List *list);
int dbgUserCountInvalidId(int id);
