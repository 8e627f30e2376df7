// cleanup.cpp - the ends of a failed archive run: cleanUpAndExit for every
// failure, refusal, noted signal and database error, cleanUpAndExitNoMem
// when memory runs out, and the freeing of the id lists at a normal end.
//
// The clean-up reads the flags of the run (arch) to undo exactly what exists:
// the archive files this run made (never a file it did not make), for a
// file-system archive what the copying steps put into the destination, the
// archive semaphore set and the database connection.  Nothing here stops it:
// failed closes and deletions are ignored, a failed removal command is
// reported and the clean-up goes on; the exit status is always 1.  Once
// every archive step has ended (archiveComplete) the archive is the only
// copy of what the removal of archived objects may already have deleted,
// so a failure from then on keeps it.
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "archive.h"
#include "msg.h"
#include "runner.h"

// Frees a list of allocated items and sets it NULL.
void freeList(List **list) {
    if (*list == nullptr) return;
    forgetIdIndex(*list);
    listFree(*list, free);
    *list = nullptr;
}

// Frees the id lists of the run.
void freeArchiveLists() {
    for (List **l : {&arch.releaseIdList, &arch.levelIdList, &arch.trackIdList, &arch.trackIdHoldList, &arch.fileIdList,
                     &arch.pathIdList, &arch.defectFeatureIdList, &arch.destroyedSourceIdList})
        freeList(l);
}

// Closes and deletes the archive files that this run made.
static void removeArchiveFiles() {
    for (ArchiveFile &f : arch.files) {
        // A file whose descriptor a step closed keeps its stream unclosed:
        // the descriptor's number may belong to another file by now.
        if (f.fd >= 0 && f.fp != nullptr) fclose(f.fp);
        else if (f.fd >= 0) close(f.fd);
        f.fp = nullptr;
        f.fd = -1;
        if (f.made) unlink(f.path);
        f.made = 0;
    }
}

// Removes what the copying steps and the check of the copies put into the
// destination of a file-system archive, reporting each command that printed
// anything or failed.
static void removeCopies() {
    const struct {
        std::string pattern;
        int message;
    } removals[] = {{"/maps", 1359}, {"/*.ld", 1360},           {"/configField", 1361},
                    {"/vc", 1362},   {std::string("/") + READBACK_PREFIX + "*", 1362}};
    for (const auto &r : removals) {
        std::string cmd = "rm -fr " + shellWord(arch.fileSystemName) + r.pattern;
        int status = runShell(cmd);
        // A removal that failed without a word is reported by its status.
        if (stdOutBuf[0] != '\0') say(r.message, arch.program, arch.fileSystemName, stdOutBuf);
        if (stdErrBuf[0] != '\0' || status != 0)
            say(r.message, arch.program, arch.fileSystemName, commandFault(cmd, status).c_str());
    }
}

void removalFailed() { say(arch.removalCommitted ? 1376 : 1749); }

// The clean-up shared by both ends; runCommands says whether the removal
// commands of a file-system archive run.
[[noreturn]] static void cleanUp(int runCommands) {
    runnerHalt = 0;  // the clean-up's own commands must run
    say(1538);
    if (arch.createdFiles && !arch.archiveComplete) {
        removeArchiveFiles();
        if (runCommands && !isDeviceArchive()) removeCopies();
        dropWorkRecord();
    }
    say(1540);
    if (arch.semaphoreSet) {
        semctl(arch.semval, 0, IPC_RMID);
        arch.semaphoreSet = 0;
    }
    if (arch.connectedToDb) {
        say(1344);
        dbExit();
        arch.connectedToDb = 0;
    }
    if (runCommands && arch.deleteAfterArchive && arch.deleteStarted) removalFailed();
    msgClose();
    exit(1);
}

void cleanUpAndExit() { cleanUp(1); }
void cleanUpAndExitNoMem() { cleanUp(0); }
