// clxfer.h - the client half of file transfer: a local file sent to the
// server inside a request (FileUpload: F, L size, A | N text Z, B ... B(empty),
// A | N text Z) and a file that the server offers after a reply, fetched with
// a P packet (FileDownload: B ... B(empty)).  Blocks are at most 2048 bytes.
//
// Runs in the command-line client on the one connection netFd and blocks on
// it.  The upload collects its messages in msgClient; the caller decides
// where they are written.
#pragma once

#include "msg.h"

// The transfer layer's message buffer: the upload's messages and the
// server's refusal text.
extern char msgClient[MSG_BUFF_SIZE];

// Sends the local file path as an upload, without following a symbolic
// link at its last component.  Returns 0 when the server took it, else 1,
// 428 (cannot be opened) or 1121 (no regular file, or no size; nothing was
// sent), the messages in msgClient.
int sendFileToServer(const char *path);

// Sends the download request and copies the blocks that follow into fd (open
// for writing) up to the empty block.  Returns 0, 1 when the request or a
// read fails, or 2 when a write to fd failed (the download was still read
// to its end).
int getFileFromServer(int fd);
int rqFileFromServer(int fd);

// Copies block packets into fd up to the empty block; after a failed write
// the rest is read and dropped, so the connection stays in step.  Returns 0,
// 1 (a failed read) or 2 (a failed write).
int netXferFromServer(int fd);
int xferFromNet(int fd);

// Sends fd in blocks of 2048 bytes and the empty block.  Returns 0 or 1.
int netXferToServer(int fd);
int xferToNet(int fd);

// Sends the file path as xferToNet does; 0 without sending anything when it
// cannot be opened (openFile has reported it).  Returns 0 or 1.
int pkSendXferFile(const char *path);

