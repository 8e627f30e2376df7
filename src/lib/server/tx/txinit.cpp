// txinit.cpp - the session start: who the client acts as, and whether it may.
//
// Runs in the worker, as the first call of every connection (call 14).  It
// blocks on the resolver (the reverse and forward lookups of the client's
// address) and on two database reads.  Refusals are messages in the
// request's message buffer; the request stub writes the UNAUTHORIZED audit
// entry for them.  A database error takes the fatal-error path.
//
// There is no password: a session is admitted when the effective user
// exists and is active and the real login at the client's host is on that
// user's host list.  What the server can check of the client's claims, it
// checks: the host name is the reverse name of the peer address only when
// that name leads back to the address (a name that does not is treated as
// unresolvable), and a client on this machine must own its end of the
// connection as the account of the real login it claims (the kernel's
// socket table names the owner, sockowner.cpp).  A remote client's real login remains its
// own claim.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "db.h"
#include "msg.h"
#include "netstate.h"
#include "netsv.h"
#include "session.h"
#include "sockowner.h"
#include "svlog.h"
#include "transactions.h"
#include "txfile.h"
#include "userlookup.h"

// The client's host name: the reverse name of the peer address, lower case,
// when that name leads back to the address.  NULL when the address has no
// such name, or its lookup did not end within the connection's time to
// start its session (logged).  The text is the wire layer's static buffer.
static const char *confirmedClientHost() { return netConfirmedClientHostName(); }

// Returns 1 when addr is an address of this machine (a socket can be bound
// to it).
static int isLocalAddress(const struct in_addr &addr) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    struct sockaddr_in probe;
    memset(&probe, 0, sizeof probe);
    probe.sin_family = AF_INET;
    probe.sin_addr = addr;
    int local = bind(fd, reinterpret_cast<struct sockaddr *>(&probe), sizeof probe) == 0;
    close(fd);
    return local;
}

// Returns 1 when the client may claim login as its real login: a client on
// another machine always may; a client on this machine only when the
// account named login owns the client's socket.
static int mayClaimLogin(const char *login) {
    const struct in_addr &peerAddr = netState.address.sin_addr;
    if (!isLocalAddress(peerAddr)) return 1;
    struct sockaddr_in ours;
    socklen_t length = sizeof ours;
    if (getsockname(netState.netFd, reinterpret_cast<struct sockaddr *>(&ours), &length) != 0 ||
        ours.sin_family != AF_INET) {
        return 0;
    }
    long owner = socketOwner(netState.address, ours);
    if (owner < 0) return 0;
    struct passwd *account = getpwnam(login);
    return account != nullptr && static_cast<long>(account->pw_uid) == owner;
}

// Forgets the acting user of a refused session start.
static void clearUser() { memset(&effectiveUser, 0, sizeof effectiveUser); }

// The session start; see transactions.h.  Returns 0, or 154, 151, 107 or 102
// (the first message loaded).
int txInit(const char *effectiveLogin, const char *realLogin, int verbose, char *msgBuff) {
    msgBuff[0] = '\0';
    sessionStarted = 0;
    verboseFlag = verbose;
    // Every archive that the session's calls use is first settled with the
    // database's answer (a change of a worker that ended).
    vcKeepSetJudge(fileKeepJudge);
    const char *real = realLogin ? realLogin : "";
    snprintf(realUnixLogin, sizeof realUnixLogin, "%s", real);
    const char *effective = effectiveLogin && effectiveLogin[0] ? effectiveLogin : real;

    int rc = userGet(effective, &effectiveUser, msgBuff);
    if (rc != 0) {
        const char *host = confirmedClientHost();
        if (host == nullptr) msgLoad(msgBuff, 107);
        auditInit(real, effective, host);
        clearUser();
        return rc;
    }
    const char *host = confirmedClientHost();
    if (host == nullptr) {
        auditInit(real, effective, "");
        clearUser();
        return msgLoad(msgBuff, 107);
    }
    HostRecord member;
    if (hostGet(effectiveUser.id, host, real, &member) != 0 || !mayClaimLogin(real)) {
        auditInit(real, effective, host);
        clearUser();
        return msgLoad(msgBuff, 102, real, host, effective);
    }
    auditInit(real, effective, member.name);
    if (int failed = dbCommit()) return failed;
    sessionMarkStarted(netState.netFd);
    return 0;
}
