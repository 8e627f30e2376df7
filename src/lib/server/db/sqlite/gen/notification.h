// notification.h - the record unit of NOTIFICATION (NotifyRecord): the
// notification lists of the components.
#pragma once

struct NotifyRecord;

int dbgNotifyAdd(NotifyRecord *notifyRecord);
int dbgNotifyDelete(int compId, int userId, const char *interestName);
int dbgNotifyDeleteAll(int compId);
int dbgNotifyExists(int compId, int userId, const char *interestName);
