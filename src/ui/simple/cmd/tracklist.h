// tracklist.h - the session's track list as the File and Migrate clients
// send it before each file call: every -defect name, then every -feature
// name, numbered from 0.
//
// Header-only; each program includes it once, after cmd.h.
#pragma once

#include "cmd.h"
#include "txcl.h"

namespace tracklist {

// Sends the names of defectFlag, then of featureFlag, as the track list of
// release.  Returns the number of tracks, or -1 after a refusal (counted
// and shown).
inline int sendTracks(int defectFlag, int featureFlag, const char *release) {
    int index = 0;
    for (int flag : {defectFlag, featureFlag}) {
        List *names = cmdList(flag);
        if (names == nullptr) continue;
        listRewind(names);
        for (void *item; (item = listGet(names)) != nullptr;) {
            int rc = txFileTrackAdd(index, release, static_cast<const char *>(item), cmdRun.msg);
            if (rc != 0) {
                cmdObject(rc);
                return -1;
            }
            index++;
        }
    }
    return index;
}

}  // namespace tracklist
