// xfer.h - bulk data on a worker's connection besides the small arguments and
// replies of a request: view text streamed to the client while a transaction
// runs (ViewText), a file that the client sends inside a request
// (FileUpload), and a file that a transaction prepared and the client fetches
// with a P packet afterwards (FileDownload), with the connection's transfer
// directory below /var/tmp that holds uploads until the version-control layer
// has taken them.
//
// Wire forms (every block and chunk at most 2048 bytes):
//   ViewText      server: T ... (while the transaction runs), Z (by the stub)
//   FileUpload    client: F, L size; server: A | N text Z;
//                 client: B ... B(empty); server: A | N text Z
//   FileDownload  client: P; server: B ... B(empty)  (no A, no N)
//
// Results are 0 or 1, failures logged through error(); a refusal's message
// also goes into the request's message buffer (netState.msgBuff).
#pragma once

#include <sys/types.h>

#include <cstdio>

constexpr size_t REPORT_BUFF_SIZE = 40000;  // the report buffers that xferTextBuff flushes
constexpr const char *TMP_DIR_PREFIX = "/var/tmp/tavo";  // every transfer directory begins so

// Flushes the report text in buf (REPORT_BUFF_SIZE bytes, cut at 39999
// characters): when it is not empty, prints it to stream when toStream is
// set, sends it as T packets when toNet is set, and empties buf.  A failed
// send abandons the session through netState.restart and does not return.
void xferTextBuff(FILE *stream, char *buf, int toStream, int toNet);

// Receives one FileUpload into a new file of a new transfer directory and
// names it for the transaction (netSetFileName; netGetFileName gives it).
// Returns 0 when the file arrived complete; 1 otherwise: the client then got
// N, the message (412, 1124, 1125, 927, 928) and Z, and the directory is gone
// - except when the F or L packet could not be read, no directory could be
// made or the new file could not be given to the server's user, which send
// nothing.
int getFileFromClient();

// The file that the next P packet sends.
void netSetFileName(const char *path);  // names it and clears deleteAfterSend
void netDeleteFileAfterSend();          // delete it once it has been sent
const char *netGetFileName();           // the named file, "" when none
void netRemoveFile();                   // unlinks the named file and forgets it

// Serves a P packet: sends the named file as B blocks and the empty B, then
// deletes it when deleteAfterSend is set.  Returns 0, or 1 after message 427
// (no file opens; nothing is sent) or a failed read or send.
int sv_rqFileFromServer();

// The transfer directory: a new directory /var/tmp/tavoXXXXXX of mode 0700
// (mode's owner bits) given to the real user and group; a directory still
// remembered from an earlier upload is removed first.  Returns 0 or 1.
int createTmpDir(mode_t mode);
// Removes the remembered directory with everything in it, but only a name
// directly below /var/tmp beginning with "tavo"; forgets it when it is gone.
// Returns 0 when removed, 1 when there was none, the name is not such a name
// or the removal failed.
int removeTmpDir();
void setTmpDirName(const char *path);
const char *getTmpDirName();  // "" when none
void clearTmpDirName();       // forgets the name, keeps the directory

// Receives B blocks into the open fd until the empty B; fd is closed in any
// case.  With expected of 0 or more, a block that takes the file past
// expected bytes is refused at once with message 1125.  On failure the named
// file is deleted.  Returns 0 or 1.
int netXferFromClient(int fd, const char *path, long long expected = -1);
// The checksum of the last upload, summed as it arrived, when path is still
// the file it was written to (the same device and inode, size and
// modification time: a rename keeps them, a write changes them).  Returns 0
// with the text (CHECKSUM_SIZE bytes) in out, else 1.
int uploadCheckSum(const char *path, char *out);
// Sends the open fd as B blocks of one read each and the empty B.  Returns 0
// or 1.
int xferToNet(int fd);
