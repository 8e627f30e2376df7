// exits.h - the action names of the server, the user exits attached to them
// and the runners through which a worker starts child programs.
#pragma once

#include <sys/types.h>

#include <csignal>

constexpr int ACTION_COUNT = 137;
constexpr int USER_EXIT_TYPES = 4;

// The kinds of user exit, by when they run.
enum UserExitType {
    USER_EXIT_BEFORE = 0,     // in the request stub, before the transaction
    USER_EXIT_CHECKED = 1,    // in the transaction, after its checks
    USER_EXIT_COMMITTED = 2,  // in the transaction, after its commit
    USER_EXIT_FAILED = 3,     // in the request stub, after a failure
};

extern const char *const actionNames[ACTION_COUNT];
extern char *configExits[ACTION_COUNT][USER_EXIT_TYPES];  // program lines or NULL
extern int actionIndex;   // action number of the request being served
extern int lastUserExit;  // last UserExitType run for the request, -1 for none
extern volatile pid_t gc_pid;  // the child the worker is waiting for, or 0
// 1 while gc_pid leads a process group of its own (a user exit, whose own
// children belong to it): the signal handlers kill the whole group.
extern volatile sig_atomic_t gc_group;
// Set by the signal handlers when they note a halt or a restart, cleared
// with the noted signals (sigForget): a wait for a child's output ends at
// once, whoever else still holds the pipe.
extern volatile sig_atomic_t gc_stop;

int actionNameIndex(const char *name);
const char *actionIndexName(int number);

int userExitInit();
int userExitLoad(const char *path);
int userExit(char *msgBuf, const char *programLine, ...);

using ExecFunction = int (*)(const char *program, char *const argv[]);
int cmdRun(ExecFunction execFunction, int outFd, const char *program, char *const argv[], char *msgBuf);
int mywait(pid_t pid);
int tavoSystem(const char *commandLine);
int run(const char *commandLine);
int cpFile(const char *from, const char *to);
void GetEffectiveLogin(const char *login, gid_t *gid, uid_t *uid);
