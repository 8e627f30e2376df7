// Release.cpp - the command-line client for releases: creates, deletes,
// re-creates, changes, shows, extracts and links the releases named on its
// command line, one transaction per release, over one session with the
// family's server.
//
// The run is the framework's (cmd.h) on the flag table of releaseflags.h;
// this file holds the command's own checks and the seven actions.  Every message goes to
// standard error, every reply text of a successful transaction and every
// -verbose success sentence to standard output.  The exit status is 1 for a
// failure before the first call, else the number of failed releases.
#include <cstdlib>
#include <cstring>

#include "cmd.h"
#include "etc.h"
#include "releaseflags.h"
#include "txcl.h"

namespace {

using namespace releaseflags;

struct {
    int numTracks;       // tracks sent for the current link
    char *envComponent;  // TAVO_COMPONENT once checkEnvComponent passed it
} rel;

// Returns the value of a flag, or NULL.
const char *value(int flag) { return cmdValue(flag); }

// Reads TAVO_COMPONENT for a create without -component and gives it the
// check of the -component value (the name check at the flag's limit), so
// that a value the flag would refuse is never sent.  Returns 0, or 1 after
// the name check's message and 214.
int checkEnvComponent() {
    if (!hadFlag(CREATE) || value(COMPONENT) != nullptr) return 0;
    rel.envComponent = env("TAVO_COMPONENT");
    if (rel.envComponent == nullptr) return 0;
    if (checkColumnName(rel.envComponent, releaseFlags[COMPONENT].limit, releaseFlags[COMPONENT].chars) != 0) {
        return cmdValueError(214, rel.envComponent);
    }
    return 0;
}

// Creates one release under -component, else TAVO_COMPONENT.  Returns 0, or
// 1 after message 117 when there is no component (no further release is
// tried).
int createRelease(void *item) {
    const char *release = static_cast<const char *>(item);
    if (checkRelLvlName(release, RELEASE_NAME_LIMIT) != 0) {
        cmdRun.errors++;
        return 0;
    }
    const char *component = value(COMPONENT) ? value(COMPONENT) : rel.envComponent;
    if (component == nullptr || component[0] == '\0') {
        cmdRun.errors += error(msgGet(117, "-component"));
        return 1;
    }
    int rc = txReleaseCreate(release, component, value(PROCESS), value(ENVIRONMENT), value(TESTER),
                             value(APPROVER), value(DESCRIPTION), value(OWNER), cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(465, release));
    return 0;
}

// Deletes one release.  Returns 0.
int deleteRelease(void *item) {
    const char *release = static_cast<const char *>(item);
    if (cmdObject(txReleaseDelete(release, cmdRun.msg)) == 0) cmdSuccess(msgGet(466, release));
    return 0;
}

// Changes one release; something to change must have been given.  Returns 0.
int modifyRelease(void *item) {
    const char *release = static_cast<const char *>(item);
    if (value(NAME) && checkRelLvlName(value(NAME), RELEASE_NAME_LIMIT) != 0) {
        cmdRun.errors++;
        return 0;
    }
    if (!hadFlag(NAME) && !hadFlag(COMPONENT) && !hadFlag(DESCRIPTION) && !hadFlag(OWNER) && !hadFlag(PROCESS)) {
        cmdRun.errors += error(msgGet(219));
        return 0;
    }
    int rc = txReleaseModify(release, value(NAME), value(COMPONENT), value(DESCRIPTION), value(PROCESS),
                             value(ENVIRONMENT), value(TESTER), value(APPROVER), value(OWNER), cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(467, release));
    return 0;
}

// Re-creates one deleted release.  Returns 0.
int recreateRelease(void *item) {
    const char *release = static_cast<const char *>(item);
    int rc = txReleaseRecreate(release, value(ENVIRONMENT), value(TESTER), value(APPROVER), cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(468, release));
    return 0;
}

// Shows one release (view kind 4 with -processInfo); the view's text goes to
// standard output as it arrives.  Returns 0.
int viewRelease(void *item) {
    const char *release = static_cast<const char *>(item);
    cmdObject(txReleaseView(release, hadFlag(PROCESSINFO) ? 4 : 0, cmdRun.msg));
    return 0;
}

// Extracts one release after testing -fmask, -dmask, -uid and -gid again
// for it.  Returns 0.
int extractRelease(void *item) {
    const char *release = static_cast<const char *>(item);
    int fileMode = 0, dirMode = 0;
    if (value(FMASK) && cmdOctalMode(value(FMASK), &fileMode) != 0) {
        cmdRun.errors += error(msgGet(836));
        return 0;
    }
    if (value(DMASK) && cmdOctalMode(value(DMASK), &dirMode) != 0) {
        cmdRun.errors += error(msgGet(837));
        return 0;
    }
    if (value(UID) && !isNumberString(value(UID))) {
        cmdRun.errors += error(msgGet(838));
        return 0;
    }
    if (value(GID) && !isNumberString(value(GID))) {
        cmdRun.errors += error(msgGet(839));
        return 0;
    }
    int rc = txReleaseExtract(release, value(ROOT), value(NODE), hadFlag(NOKEYS), hadFlag(COMMITTED), value(DATE),
                              fileMode, dirMode, value(UID), value(GID), hadFlag(CRLF), cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(485, release));
    return 0;
}

// Sends the tracks of a link, every -defect and then every -feature in the
// order given, with their index in the connection's track list.  Every
// reply text goes to standard error.  Returns 0, or the new failure count
// after the first refused track (the rest are not sent).
int sendTracksForFileLink() {
    rel.numTracks = 0;
    for (int flag : {DEFECT, FEATURE}) {
        List *tracks = cmdList(flag);
        if (tracks == nullptr) continue;
        listRewind(tracks);
        while (!listEnd(tracks)) {
            const char *track = static_cast<const char *>(listGet(tracks));
            int rc = txFileTrackAdd(rel.numTracks, value(TO), track, cmdRun.msg);
            if (cmdRun.msg[0] != '\0') out(cmdRun.msg, stderr);
            if (rc != 0) return ++cmdRun.errors;
            rel.numTracks++;
        }
    }
    return 0;
}

// Links one release to the -to release with the tracks given.  Returns 0.
int linkRelease(void *item) {
    const char *release = static_cast<const char *>(item);
    if (sendTracksForFileLink() != 0) return 0;
    int rc = txReleaseLink(release, value(TO), hadFlag(COMMITTED), value(DATE), rel.numTracks, cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(1248, release, value(TO)));
    return 0;
}

// The action routines: the per-release routine on every release named.
int create() { return listTraverse(cmdList(CREATE), createRelease); }
int del() { return listTraverse(cmdList(DELETE), deleteRelease); }
int extract() { return listTraverse(cmdList(EXTRACT), extractRelease); }
int rlink() { return listTraverse(cmdList(LINK), linkRelease); }
int modify() { return listTraverse(cmdList(MODIFY), modifyRelease); }
int recreate() { return listTraverse(cmdList(RECREATE), recreateRelease); }
int view() { return listTraverse(cmdList(VIEW), viewRelease); }

// The action flags, in the order of their bits C to V.
constexpr CmdActionFlag releaseActions[] = {
    {CREATE, create}, {DELETE, del},        {EXTRACT, extract}, {LINK, rlink},
    {MODIFY, modify}, {RECREATE, recreate}, {VIEW, view},
};

constexpr CmdCommand releaseCommand = {
    "Release", 470, releaseFlags, NUM_FLAGS, releaseActions,
    sizeof releaseActions / sizeof releaseActions[0], false,
};

}  // namespace

// Runs the Release command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(releaseCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (hadFlag(COMMITTED) && hadFlag(DATE)) return error(msgGet(486));
    if (checkEnvComponent() != 0) return 1;
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}
