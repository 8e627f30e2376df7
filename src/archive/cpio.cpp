// cpio.cpp - the one pass that writes a device archive: cpio reads the
// cpio list (TAVOarchive.CPIOlist, every path relative to the family home,
// where the dialogue keeps the working directory) in the family home and writes the archive to the device on
// the operator's terminal, where it reports and asks for further volumes;
// then the operator inspects its results and continues or quits.  The
// archive's work files are on the device by then and are removed whatever
// the answer.
//
// cpio runs without a shell, its standard input opened on the list and its
// standard output on the device, and it speaks to the operator, who judges
// its report; the program itself ends the run when cpio could not be
// started, its exit status was not 0, or the archive on the device is not
// one that tavorestore restores whole (restorable.cpp: the device read back
// where it can be read again, else cpio's count of entries), and then
// removes the work files through the clean-up path.
#include <unistd.h>

#include <cstring>
#include <string>

#include "answers.h"
#include "archive.h"
#include "msg.h"
#include "runner.h"

// The answers read before the question gives up: an operator's input that
// has ended can answer nothing any more.
constexpr int CPIO_QUESTION_LIMIT = 100;

int getUserInput() { return askGoOnOrQuit(arch.in, arch.out, arch.deleteAfterArchive ? 1488 : 1487); }

// The work files that the device holds now, by archive file index.
static int onDevice(int index) {
    switch (index) {
    case AF_CPIO:
    case AF_DBDATA:
    case AF_INFO:
    case AF_USERS:
    case AF_VCCLEAN:
        return 1;
    case AF_EXPORT:
        return strcmp(arch.database, "oracle") == 0;
    case AF_NOTES:
    case AF_VERSIONS:
        return strcmp(arch.database, "oracle") != 0;
    default:
        return 0;
    }
}

int runCPIO() {
    if (checkShellDir(arch.familyHomeDir, arch.out) != 0) return 1;
    say(1342, arch.deviceName);

    // cpio reads the list itself and writes the device itself, in the
    // family home, where the list's relative paths start: no pipeline hides
    // its status.  -v names each entry as it is written, which is how a
    // device that cannot be read again is checked.
    std::string err;
    int status = runWithFiles({"cpio", "-o", "-v"}, arch.familyHomeDir, arch.files[AF_CPIO].path, arch.deviceName,
                              arch.out, &err);
    archiveHaltPoint();  // a cpio stopped by a signal ends the run as the signal's
    if (status == -2) return say(1877, arch.deviceName, err.c_str()), 1;
    // A cpio that failed (the device could not be opened or written) left
    // no whole archive: the operator is not asked to go on, least of all to
    // the removal.
    if (status != 0) return say(1719, status, arch.deviceName), 1;
    if (checkDeviceWritten(err) != 0) return 1;

    int answer = GO_INVALID;
    for (int asked = 0; answer == GO_INVALID && asked < CPIO_QUESTION_LIMIT; asked++) answer = getUserInput();
    if (answer != GO_ON) answer = 1;

    for (int i = 0; i < AF_COUNT; i++) {
        ArchiveFile &f = arch.files[i];
        if (!onDevice(i) || f.path[0] == '\0') continue;
        if (f.fd >= 0 && f.fp != nullptr) fclose(f.fp);
        else if (f.fd >= 0) close(f.fd);
        f.fp = nullptr;
        f.fd = -1;
        unlink(f.path);
        f.made = 0;
    }
    if (answer == 1 && isPvcs()) removePvcsCleanupFile();
    arch.createdFiles = 0;
    dropWorkRecord();
    return answer;
}
