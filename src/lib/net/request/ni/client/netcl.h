// netcl.h - the client's one connection to its family's server: the family
// address, connecting, ending the session, and the mark of a connection that
// is out of step.
//
// A family address (the -family value or TAVO_FAMILY) is the family name,
// optionally '@' and the server's host, optionally another '@' and the port:
// "family", "family@host", "family@host@port".  Without a host the server is
// found under the family's name; without a port the port is that of the
// "tcp" service named like the family.
//
// Results are 0 or 1; every failure has written its message to standard
// error through the program's error routine.
#pragma once

// The three fields of a family address; each points into the split text,
// NULL when the field is absent.
struct FamilyAddress {
    char *family;
    char *host;
    char *port;
};

// Splits text in place at its '@' characters: a run of several '@' is one
// separator, separators at the start or the end are ignored, and anything
// behind the third field is ignored.  Returns 0 (also for an empty text,
// which gives no family).
int familyAddressSplit(char *text, FamilyAddress *address);

// Reads a port field the way strtol with base 0 does (decimal, octal after a
// leading 0, hexadecimal after 0x).  Returns 0 with the port, or 1 when
// characters remain behind the number or it is not 1 to 65535.
int familyAddressPort(const char *text, int *port);

// Resolves the family address (split in place) and connects to the server;
// the connection goes to netFd (pkcl.h).  Returns 0, or 1 after message 320
// (host unknown), 463 (bad port), 321 (no such service), 322 (no socket) or
// 323 (the connection failed).
int netConnect(char *address);

// Ends the session: sends the kill packet, unless the connection is out of
// step, and closes the connection.  Returns 0.
int netDisconnect();

// Closes netFd (when open) and forgets it, and clears the out-of-step mark.
// Returns close()'s result, or -1 when there was no connection.
int netShutdown();

// The connection is out of step once a call failed in the middle: a packet
// was not written, or a reply was not read whole.  From then on no request
// stub uses it.  netMarkBroken sets the mark; netIsBroken returns it (1 or 0).
void netMarkBroken();
int netIsBroken();
