// ownpid.cpp - this process's id without a system call each time it is
// asked (etc.h).  The database layer's owner check runs on every statement
// and the audit stamps every entry, so both ask often; a fork handler makes
// the child of every fork ask the kernel again.
#include <pthread.h>
#include <unistd.h>

#include "etc.h"

// The kept id, 0 once a fork made it the parent's.
static pid_t keptPid = 0;

// The fork handler of the child: the kept id is the parent's.
static void forgetPid() { keptPid = 0; }

// This process's id.  Without the fork handler in place (it could not be
// registered) every call asks the kernel.
pid_t ownPid() {
    static const bool watched = pthread_atfork(nullptr, nullptr, forgetPid) == 0;
    if (!watched) return getpid();
    if (keptPid == 0) keptPid = getpid();
    return keptPid;
}
