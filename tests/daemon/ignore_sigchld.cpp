// ignore_sigchld.cpp - runs a program with SIGCHLD ignored, the way a
// careless parent may leave it, for the test of tavod's start:
// "ignore_sigchld program [argument ...]".
#include <signal.h>
#include <unistd.h>

// Ignores SIGCHLD and executes argv[1] with the arguments behind it.
// Returns 127 when it cannot be executed.
int main(int argc, char **argv) {
    if (argc < 2) return 127;
    signal(SIGCHLD, SIG_IGN);
    execv(argv[1], argv + 1);
    return 127;
}
