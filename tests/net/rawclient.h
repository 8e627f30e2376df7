// rawclient.h - a raw-packet client for tests: drives a server connection
// packet by packet, the way the command-line clients do, and can send what no
// client sends (bad headers, wrong types, oversized payloads).  Test code only.
//
// Every read waits at most RawClient::timeoutMs (10 s) and then fails, so a
// test never hangs on a silent server.  Functions return 0 for success and -1
// for a wire failure (connection closed, time-out, malformed packet), except
// where said otherwise.
//
// Connecting
//   RawClient c;  rawConnect(&c, "127.0.0.1", port)  or
//                 rawConnectService(&c, "127.0.0.1", "family")   (services database)
//   rawClose(&c)                       closes; also done by a new rawConnect
// Raw packets
//   rawSendBytes(&c, data, n)          exactly these bytes
//   rawSend(&c, 'S', payload)          header "%c%c%.4d" and payload, any length
//   rawRecv(&c, &type, &payload)       one packet
//   rawExpect(&c, 'A')                 0 when the next packet is of that type
//   rawPeerClosed(&c)                  1 when the server has closed (reads EOF)
// A call, the way the clients make it
//   rawCall(&c, call, version)         sends C "call,version"; returns 'A', 'N' or -1
//   rawSendString(&c, s)               S (NULL and "" both send length 0)
//   rawSendLong(&c, v)                 L with "%ld"
//   rawSendText(&c, text)              T chunks of 2048 and Z
//   rawUpload(&c, data, &refusal)      F, L size, then B blocks of 2048 and an
//                                      empty B; returns 0 (A, A), 1 (refused:
//                                      N, the text into refusal) or -1.
//                                      rawUploadAs announces another size.
//   rawReadLong / rawReadString / rawReadText (T.. up to Z; chunk sizes kept)
//   rawReadReply(&c, nOut, &reply)     L rc, nOut S out-values, text up to Z
//   rawReadViewReply(&c, nOut, &reply) the same after the view text (T.. Z)
//   rawDownload(&c, &data, &blocks)    P, then B blocks up to the empty one
//   rawKill(&c)                        K
// Test environment
//   Private namespaces with their own services and hosts files come from the
//   test sandbox (sandbox.h: sandboxEnter with SandboxFiles).
//   rawListen(&listenFd, &port)        a listener on 127.0.0.1, kernel's port
#pragma once

#include <string>
#include <vector>

struct RawClient {
    int fd = -1;
    int timeoutMs = 10000;
};

struct RawReply {
    long rc = -1;                      // the return code
    std::vector<std::string> outValues;  // the S packets after it
    std::string text;                  // the message text up to Z
    std::string viewText;              // rawReadViewReply: the view text before it
};

int rawConnect(RawClient *c, const char *host, int port, const char *from = nullptr);
int rawConnectService(RawClient *c, const char *host, const char *service);
void rawClose(RawClient *c);

int rawSendBytes(RawClient *c, const void *data, size_t n);
int rawSend(RawClient *c, char type, const std::string &payload = std::string());
int rawRecv(RawClient *c, char *type, std::string *payload);
int rawExpect(RawClient *c, char type, std::string *payload = nullptr);
int rawPeerClosed(RawClient *c);

int rawCall(RawClient *c, int call, int version);
int rawSendString(RawClient *c, const char *s);
int rawSendLong(RawClient *c, long v);
int rawSendText(RawClient *c, const std::string &text);
int rawUpload(RawClient *c, const std::string &data, std::string *refusal = nullptr);
int rawUploadAs(RawClient *c, long announced, const std::string &data, std::string *refusal = nullptr);
int rawReadLong(RawClient *c, long *v);
int rawReadString(RawClient *c, std::string *s);
int rawReadText(RawClient *c, std::string *text, std::vector<int> *chunks = nullptr);
int rawReadReply(RawClient *c, int outValues, RawReply *reply);
int rawReadViewReply(RawClient *c, int outValues, RawReply *reply);
int rawDownload(RawClient *c, std::string *data, std::vector<int> *blocks = nullptr);
int rawKill(RawClient *c);

int rawListen(int *listenFd, int *port);
