// netsv.h - the server side of the connection set-up: the listening TCP
// socket on the service named like the family, the System V semaphore that
// lets one process of the family at a time wait in accept(), the accepted
// connection (netState.netFd) and who the client is.
//
// Results are 0 or 1 (failures logged through error()) unless said otherwise.
#pragma once

#include <cstddef>

#include <sys/socket.h>

// Opens the listening socket on the TCP port of serviceName in the services
// database; the descriptor goes to *listenFd as soon as it exists.  Returns
// 0, or 1 after message 321 (no such service) or 110 ("socket",
// "setsockopt", "bind", "listen"); the text of the message also goes to why
// (size bytes) when why is not NULL.
int netInit(const char *serviceName, int *listenFd, char *why = nullptr, size_t size = 0);

// Creates or opens the accept semaphore, keyed by the home directory of the
// process's login and 'o', and sets it to 1 (free).  Returns 0, or 1 after
// semfail's text.
int CreateSemAccept();

// Takes (semrequest) and gives back (semclear) semaphore 0 of semId, both
// with SEM_UNDO.  Return 0, or 1 after semfail's text.
int semrequest(int semId);
int semclear(int semId);

// Reports a semaphore failure: prints text on standard output and logs it
// through error().  Returns 1.
int semfail(const char *text);

// accept() on listenFd while holding the accept semaphore; the semaphore is
// given back whatever accept() returned.  Returns accept()'s result, or -1
// when the semaphore could not be taken.
int myaccept(int listenFd, struct sockaddr *addr, socklen_t *addrLen);

// Waits for one client on listenFd and keeps the connection in
// netState.netFd and the peer in netState.address.  Returns 0, or 1 after
// message 110 ("accept").
int netAccept(int listenFd);

// The client's host name: the reverse name of its address, lower-cased and
// cut to 127 characters, when that name leads back to the address; in a
// static buffer valid until the next call.  The lookup runs in a child
// process and is waited for no longer than the connection has left to
// start its session (else the watchdog's time).  NULL when the address has
// no such name, or after message 1887 when the lookup did not end in time
// (the client is refused then, as one without a name).
const char *netConfirmedClientHostName();

// The client as log lines name it, never looked up for them: its host name
// once netConfirmedClientHostName found it for this connection, else its
// dotted address.
const char *netClientLogName();

// The client's address in dotted-decimal form, in a static buffer.
const char *netGetClientAddress();

// Closes the client connection.  Returns close()'s result (-1 when none).
int netShutdown();

// Shuts the client connection down (both ways) without closing it, so every
// later read and write fails, and voids the input that the packet layer read
// ahead.  Safe in a signal handler.
void netBreak();
