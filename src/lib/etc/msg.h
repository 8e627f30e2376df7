// msg.h - access to the message catalog tavo.cat (set 1) with built-in texts.
//
// Every visible text of the server programs, the command-line clients and the
// administration tools is a numbered message.  A program opens the catalog once
// with msgInit; every message whose translation is missing (or every message,
// when no catalog opens) comes from the built-in table msgdefault, which is
// generated from msgtexts.def.
#pragma once

#include <nl_types.h>

#include <cstdarg>
#include <cstddef>

constexpr int MSG_COUNT = 1930;          // messages 1 .. MSG_COUNT of set 1
constexpr size_t MSG_BUFF_SIZE = 40000;  // every message buffer of the system

extern nl_catd catId;                         // (nl_catd)-1 while no catalog is open
extern const char *const msgdefault[MSG_COUNT];  // entry n-1 is message n

int msgInit();
int msgInitCategories(const int *categories, int n);
int msgClose();
const char *msgFormat(int n);
int msgLoad(char *buf, int n, ...);
int msgReLoad(char *buf, int n, ...);
char *msgGet(int n, ...);

// The bounded primitive behind msgLoad: appends message n, formatted with ap,
// to the text in buf, a buffer of size bytes; returns n.
int msgLoadV(char *buf, size_t size, int n, va_list ap);
