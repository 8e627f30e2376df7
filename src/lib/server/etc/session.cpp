// session.cpp - the session context of the worker's one connection (see
// session.h).  Runs in the worker; nothing here blocks or fails.
#include "session.h"

#include <sys/stat.h>

#include <cstring>

#include "pksv.h"
#include "svlog.h"

UserConfigRecord effectiveUser;
char realUnixLogin[LOGIN_SIZE];
int verboseFlag;
int sessionStarted;
char trackListString[TRACK_LIST_STRING_SIZE];

static struct {
    dev_t device;  // the identity of the connection of the last successful
    ino_t inode;   // session start (the socket's device and inode)
    int fd;               // the descriptor last found to be that connection,
    unsigned long serial;  // while the packet layer's connection number is this (0: none)
} connection;

// Puts the identity of the socket fd into *device and *inode.  Returns 0, or
// -1 when fd is no open descriptor.
static int socketIdentity(int fd, dev_t *device, ino_t *inode) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    *device = st.st_dev;
    *inode = st.st_ino;
    return 0;
}

// Returns the verbose flag of the last session start.
int isVerbose() { return verboseFlag; }

// Remembers that descriptor fd was found to be the session's connection
// while the packet layer holds its present connection.
static void rememberChecked(int fd) {
    connection.fd = fd;
    connection.serial = pkSvConnectionSerial();
}

// Marks the session started on connection fd.
void sessionMarkStarted(int fd) {
    sessionStarted = socketIdentity(fd, &connection.device, &connection.inode) == 0;
    connection.serial = 0;
    if (sessionStarted) rememberChecked(fd);
}

// Returns 1 when the session is started on connection fd.  The socket is
// looked at once per connection of the packet layer: as long as fd is the
// descriptor found to be the session's socket and the layer has not taken up
// another connection since (every accept, close or change of the descriptor
// resets it), it is the same socket.
int sessionStartedOn(int fd) {
    if (!sessionStarted) return 0;
    if (connection.serial != 0 && fd == connection.fd && pkSvConnectionSerial() == connection.serial) return 1;
    dev_t device;
    ino_t inode;
    if (socketIdentity(fd, &device, &inode) != 0) return 0;
    if (device != connection.device || inode != connection.inode) return 0;
    rememberChecked(fd);
    return 1;
}

// Clears the session context and the audit identity.
void sessionReset() {
    memset(&effectiveUser, 0, sizeof effectiveUser);
    realUnixLogin[0] = '\0';
    verboseFlag = 0;
    sessionStarted = 0;
    connection.device = 0;
    connection.inode = 0;
    connection.fd = -1;
    connection.serial = 0;
    trackListString[0] = '\0';
    auditInit("", "", "");
}
