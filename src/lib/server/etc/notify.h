// notify.h - the writing side of the family's notification queue.
//
// A transaction queues a notification after its commit with notifyInit, any
// number of notifyAddUserId and notifyAddSubscribers, notifyRemoveAddress
// for the acting user, and notifySend with the mail text.  alertd mails it.
#pragma once

extern char tFileName[2048];  // the "t." control file being written

char *notifyMakeName(const char *prefix);
int notifyInit();
int notifyAddUserId(int userId);
int notifyAddSubscribers(int componentId, const char *actionName);
int notifyRemoveAddress(const char *address);
int notifySend(const char *text);
