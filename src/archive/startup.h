// startup.h - the start-up checks that the archive and restore programs
// share: the semaphore that keeps regular-mode daemons and a second run of
// the program out, and the environment that must agree with the family's
// database kind.
//
// Both run once, early in the single process, before any database
// connection; a refusal prints its messages and leaves the ending (through
// the program's own clean-up) to the caller.
#pragma once

#include <cstdio>

// The program's side of the exclusion: the letter of its semaphore
// (ftok(home, letter)) and the messages of its refusals.
struct ExclusionTexts {
    char letter;
    int forced;   // the warning of the force option
    int daemons;  // regular-mode daemons run (with the family name)
    int held;     // another run of the program holds the semaphore
    int failed;   // the semaphore could not be looked up or made
    int advice;   // what the operator may check, after each refusal
};

// Takes the program's semaphore for the family in home.  Without force, the
// daemon-count set ('l') is looked up before the semaphore is made with
// IPC_EXCL and again after (a regular-mode daemon that registered between
// is seen); with force, only the warning and the semaphore, made or taken
// as it is.  *semval gets the semaphore and *made 1 as soon as this run
// holds it (the caller's clean-up removes it, after a refusal too).
// Returns 0, or 1 after the refusal's messages on out.
int takeExclusion(const ExclusionTexts &texts, const char *home, const char *family, int force, FILE *out,
                  int *semval, int *made);

// What the start-up reads from the environment.
struct AdminEnvironment {
    char tavoHome[1024];  // TAVO_HOME
    char vcBin[1024];     // TAVO_VCBIN, "" when not set
    char database[16];    // the kind that install/mkdb names
    char vctype[8];       // TAVO_VCTYPE: "sccs", "SCCS", "pvcs" or "PVCS"
};

// Reads TAVO_HOME, the database kind from install/mkdb below it and
// TAVO_VCTYPE, and checks that the database installations the environment
// names agree with the kind (needDba: ORACLE_DBA must be set beside
// ORACLE_PASS).  Only the SQLITE kind runs on this machine.  Returns 0 with
// *e set, or 1 after the message of program on out.
int readAdminEnvironment(const char *program, FILE *out, int needDba, AdminEnvironment *e);

// 1 when ORACLE_PASS is not set (or blank): the database layer then refuses
// the login and only logs why, so the program prints message 1035 itself.
// Asked before the login, which takes the variable out of the environment.
int oraclePassMissing();
