// sockowner.h - the account that owns the other end of a TCP connection on
// this machine, which the session start compares with the real login that
// a local client claims.
#pragma once

#include <netinet/in.h>

// The uid of the owner of the socket whose own end is peer and whose other
// end is us (both IPv4, as the server's accepted socket sees them), or -1
// when this machine has no such socket.  Asks the kernel for that one socket
// (sock_diag over netlink, an AF_INET socket or an AF_INET6 one bound to the
// IPv4-mapped address); where the kernel cannot answer that way, reads its
// socket tables instead.
long socketOwner(const struct sockaddr_in &peer, const struct sockaddr_in &us);

// The two ways of socketOwner, for the tests: the kernel's answer for the
// one socket (-2 when the kernel cannot be asked) and the search of the
// socket table files (/proc/net/tcp, then tcp6).
long socketOwnerByDiag(const struct sockaddr_in &peer, const struct sockaddr_in &us);
long socketOwnerByTable(const struct sockaddr_in &peer, const struct sockaddr_in &us);
