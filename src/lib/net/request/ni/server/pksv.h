// pksv.h - the server half of the packet layer: raw packets on the worker's
// client connection (netState.netFd), the typed readers and senders that the
// dispatcher, the transfers and the request stubs call, and the request pool.
//
// Every operation returns 0 on success and 1 on failure, with the failure
// logged through error() (pkSvGetTextBlock also returns -1 at the end of a
// text).  A failure leaves the stream in the middle of a packet: the caller
// ends the request and the conversation.  Nothing here sends a packet because
// of a failure.  A sender writes its packet before it returns, except inside
// a reply (pkSvBeginReply to pkSvEndReply), whose packets leave together;
// a packet must arrive whole within netState.watchDogTimeOut seconds, and a
// flush waits at most that long without progress (see pksv.cpp).
#pragma once

#include <cstddef>

#include "packet.h"

constexpr size_t TEXT_BUFF_SIZE = 32000;  // the request stubs' text argument buffer

// Raw reading and writing.
int pkSvRead(int n, char *buf);  // exactly n bytes into buf, then a NUL at buf[n]
int pkRead(int n, char *buf);    // the same; the server does not call it
int pkSvWrite(char type, int length, const char *data);
int pkSvGetHeader(char *type, int *length);

// The input buffer: reads take what the client sent ahead from it.
// pkSvResetInput drops it and forgets the connection's watchdog set-up; it
// must be called whenever netState.netFd is closed or replaced other than by
// netAccept and netShutdown (which call it).  pkSvVoidInput only marks the
// buffer void, so the next read drops it: safe in a signal handler that
// shuts the connection down.
void pkSvResetInput();
void pkSvVoidInput();
// Notes that the connection now in netState.netFd arrived ageMs
// milliseconds before it was taken (it waited in the listen queue), so that
// its time to start a session (netState.startTimeOut) counts from its
// arrival; the resets of the input keep that time while netFd holds it.
void pkSvArrived(long long ageMs);
// Gives the connection now in netState.netFd leftMs milliseconds from now to
// start its session, whatever its age (a call answered by netAccept).
void pkSvStartDueIn(long long leftMs);
// The milliseconds that the connection in netState.netFd has left to start
// its session (0 when they are up), -1 when no such limit applies.
long long pkSvStartTimeLeftMs();

// A number that stays the same while netState.netFd holds the same
// connection and changes at every reset of the input (a new or closed
// connection, or another descriptor in netState.netFd); 0 before the layer
// has read from or written to the descriptor.  What the session layer
// remembers of the connection it checked, so that it need not look at the
// socket again for every call.
unsigned long pkSvConnectionSerial();

// Replies: between pkSvBeginReply and pkSvEndReply the senders' packets wait
// in the reply buffer, leaving when it is full, before any read from the
// client and at pkSvEndReply (which returns 0 or the failed write's 1).
// pkSvFlush writes what waits; pkSvDiscard drops it (the connection goes).
int pkSvBeginReply();
int pkSvEndReply();
int pkSvFlush();
void pkSvDiscard();

// Typed readers.  A destination holds one byte more than its payload.
int pkSvGetCall(int length, int *call, int *version);
int pkSvGetLong(int *value);
int pkSvGetString(char *buf);  // buf: PK_STRING_SIZE + 1 bytes
int pkSvGetAllocatedString(char **str);
int pkSvGetTextBlock(char *buf);  // buf: PK_CHUNK_SIZE + 1 bytes; -1 at Z
int pkSvGetTextBuff(char *buf, size_t size = TEXT_BUFF_SIZE);
int pkSvGetBlock(char *buf, int *length);  // buf: PK_CHUNK_SIZE + 1 bytes
int pkSvGetXferFileRq();
int pkSvGetAck();
int pkSvGetText();

// Typed senders.
int pkSvSendLong(int n);
int pkSvSendString(const char *str);
int pkSvSendText(const char *text);
int pkSvSendEndOfText();
int pkSvSendBlock(const char *data, int length);
int pkSvSendAck();
int pkSvSendNak();
int pkSvSendCall(int call, int version);
int pkSvSendXferFileRq();
int pkSvSendFileGet();
int pkSvSendFilePut();
int pkSvSendKill();

// The request pool: zero-filled blocks that live until the next pkFree.
void *pkAllocate(size_t n);
int pkFree();
