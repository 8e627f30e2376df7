// pkmirror.cpp - the client's mirror images of server-side packet
// operations: reading a call, an allocated string and the start of an
// upload, and answering a call.  None of the command-line clients calls them;
// they exist for tools and tests that play the other side of a connection
// with the client's layer.  They live in a file of their own so that a
// program that does not call them does not carry them (and pkRead, which the
// server library also defines, never meets the server's in one program).
#include <cstdio>
#include <cstring>

#include "etc.h"
#include "msg.h"
#include "pkcl.h"

// The same as pkClRead.  Returns 0 or 1.
int pkRead(int length, char *buf) { return pkClRead(length, buf); }

// Reads the payload of a call packet of length bytes (its header already
// read) and parses "call,version".  Returns 0, or 1 for a failed read, a
// payload over 11 bytes or one that is not two numbers.
int pkClGetCall(int length, int *call, int *version) {
    char buf[PK_NUMBER_SIZE + 1];
    if (length < 0 || length > PK_NUMBER_SIZE) return 1;
    if (pkClRead(length, buf) != 0) return 1;
    return pkParseCall(buf, length, call, version) == 0 ? 0 : 1;
}

// Reads an S packet; *text becomes a new copy (strsave; the caller frees
// it) or NULL for the empty string.  Returns 0 or 1 (*text NULL).
int pkClGetAllocatedString(char **text) {
    char buf[PK_BUFF_SIZE];
    *text = nullptr;
    if (pkClGetString(buf, sizeof buf) != 0) return 1;
    if (buf[0] != '\0') *text = strsave(buf);
    return 0;
}

// Reads one header: 0 for an F packet, 1 for any other.  A header that
// cannot be read writes message 897 through error() first.
int pkClGetXferFileRq() {
    char type;
    int length;
    if (pkClGetHeader(&type, &length) != 0) return error(msgGet(897, "pkClGetHeader", "pkClGetXferFileRq"));
    return type == PK_UPLOAD && length == 0 ? 0 : 1;
}

// Send the empty A and N packets.  Each returns 0 or 1.
int pkClSendAck() { return pkClWrite(PK_ACK, 0, nullptr); }
int pkClSendNak() { return pkClWrite(PK_NAK, 0, nullptr); }
