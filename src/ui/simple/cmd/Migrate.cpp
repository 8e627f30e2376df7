// Migrate.cpp - the command-line client of the file migration: uploads a
// local SCCS archive ("s." file) and has the server bring it into a release
// as a new file with its versions, dates, authors and comments up to
// -version (by default the archive's newest version), over one session with
// the family's server.
//
// The run is the framework's (cmd.h) on the flag table below.  The
// defects and features named are sent as the session's track list before
// the call.  The file mode is -mode, or else the archive's own mode.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cmd.h"
#include "etc.h"
#include "filecmd.h"
#include "namelimits.h"
#include "txcl.h"

namespace {

enum MigrateFlag { ARCHIVE, BECOME, COMPONENT, CREATE, DEFECT, FAMILY, FEATURE, MODE, RELEASE, VERBOSE, VERSION,
                   NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;
constexpr unsigned CR = 1u << 0;  // the one action
using filecmd::MODE_WORD_LIMIT;

constexpr CmdFlag migrateFlags[] = {
    {"-archive", VNAME, 1024, CR, 0}, {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},    {"-component", VCOLUMN, COMPONENT_NAME_LIMIT, CR, 0},
    {"-create", VNAME, 196, 0, 0, CmdChars::name},    {"-defect", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},    {"-family", VNAME, 64, 0, 0},
    {"-feature", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},    {"-mode", VNAME, MODE_WORD_LIMIT, 0, 0}, {"-release", VCOLUMN, RELEASE_NAME_LIMIT, CR, 0},
    {"-verbose", VNONE, 0, 0, 0},     {"-version", VNAME, 48, 0, 0},
};

// Sends the defects and features named as the session's track list.
// Returns the number of tracks, or -1 after a refusal (counted and shown).
int sendTracks() { return filecmd::sendTracks(DEFECT, FEATURE, cmdValue(RELEASE)); }

// Uploads the archive and migrates it.  Returns 0.
int create() {
    const char *name = cmdValue(CREATE), *archive = cmdValue(ARCHIVE);
    // The archive itself is sent, never what a symbolic link of that name
    // points to (the upload does not follow one either).
    struct stat st;
    if (lstat(archive, &st) != 0 || access(archive, R_OK) != 0) {
        cmdRun.errors++;
        error(msgGet(428, archive));
        return 0;
    }
    if (!S_ISREG(st.st_mode)) {
        cmdRun.errors++;
        error(msgGet(1896, archive));
        return 0;
    }
    char mode[8];
    snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 0777));
    int tracks = sendTracks();
    if (tracks < 0) return 0;
    int rc = txFileMigrate(name, archive, cmdValue(RELEASE), cmdValue(COMPONENT), tracks, cmdValue(VERSION),
                           cmdValue(MODE) ? cmdValue(MODE) : mode, cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(87, name));
    return 0;
}

constexpr CmdActionFlag migrateActions[] = {{CREATE, create}};

constexpr CmdCommand migrateCommand = {
    "Migrate", 851, migrateFlags, NUM_FLAGS, migrateActions, 1, false,
};

}  // namespace

// Runs the Migrate command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(migrateCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (cmdValue(MODE) && !filecmd::octalMode(cmdValue(MODE))) {
        error(msgGet(214, cmdValue(MODE)));
        return 1;
    }
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}
