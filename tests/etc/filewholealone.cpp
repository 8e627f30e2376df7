// filewholealone.cpp - a program that replaces and reads a file through the
// common routines and links nothing else of the library: no error routine
// of its own, no message catalog (as the graphical client and prefmover,
// which have neither).  It links only when the routines need nothing more.
// Exit status 0 when a replaced file reads back whole.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "etc.h"

// Replaces the file named by the argument and reads it back.
int main(int argc, char **argv) {
    if (argc != 2) return 2;
    const char text[] = "*family:\tfam\n";
    std::string back;
    if (fileReplace(argv[1], text, strlen(text), 0600) != 0) return perror("fileReplace"), 1;
    if (fileReadBounded(argv[1], 100, &back) != 0) return perror("fileReadBounded"), 1;
    unlink(argv[1]);
    return back == text ? 0 : 1;
}
