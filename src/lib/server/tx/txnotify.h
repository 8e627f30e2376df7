// txnotify.h - the notification lists of components: who is mailed about
// what happens to a component and everything below it.  A member subscribes
// a user to an interest group (a named set of actions) on a component; the
// notification daemon mails the subscribers.
//
// Used inside the transactions library and by the report transaction,
// which names the display callbacks in its table.
#pragma once

#include <cstdio>

struct CompRecord;

// 1 when the user has a member of the interest group on the component,
// else 0.
int notifyExists(int compId, int userId, const char *interest);
// 0 for a superuser, the component's owner, or when the access lists grant
// action on the component; else message 129 (action, component name).
int notifyAccess(const CompRecord *comp, const char *action, char *msgBuff);

// Display callbacks of NotifyView, NotifyUpView and NotifyDownView.
int notifyViewSDisplay(void *row, const char *format, FILE *stream);
int notifyViewRDisplay(void *row, const char *format, FILE *stream);
int notifyViewTDisplay(void *row, const char *format, FILE *stream);
int notifyUpViewSDisplay(void *row, const char *format, FILE *stream);
int notifyUpViewRDisplay(void *row, const char *format, FILE *stream);
int notifyUpViewTDisplay(void *row, const char *format, FILE *stream);
int notifyDownViewSDisplay(void *row, const char *format, FILE *stream);
int notifyDownViewRDisplay(void *row, const char *format, FILE *stream);
int notifyDownViewTDisplay(void *row, const char *format, FILE *stream);
