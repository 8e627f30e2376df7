// filecmd.h - what the File and Migrate clients share: the rule of a file
// mode given with -mode, and the session's track list that they send
// before each file call (every -defect name, then every -feature name,
// numbered from 0).
//
// Header-only; each program includes it once, after cmd.h.
#pragma once

#include <cstring>

#include "cmd.h"
#include "txcl.h"

namespace filecmd {

// The limit of a mode: at most four octal digits, as many as a file mode
// has and as the server hands back.
inline constexpr int MODE_LIMIT = 5;
// The limit of -mode in the flag tables: longer than any mode, so that a
// mode of too many digits is refused by octalMode as a mode, not as a name.
inline constexpr int MODE_WORD_LIMIT = 16;

// True when text is a file mode: one to four octal digits.
inline bool octalMode(const char *text) {
    size_t n = strlen(text);
    return n >= 1 && n < MODE_LIMIT && strspn(text, "01234567") == n;
}

// Sends the names of defectFlag, then of featureFlag, as tracks of
// release, numbered from first on in the connection's track list.  Returns
// the number of tracks in the list after them, or -1 after a refusal
// (counted and shown).
inline int sendTracks(int defectFlag, int featureFlag, const char *release, int first = 0) {
    int index = first;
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

}  // namespace filecmd
