// trackcmd.h - what the command-line clients of the records hung on tracks
// share (Approval, Test, Fix, Linkage, Inclusion): the checks before the
// session in the order those commands make them, the walk over the -defect
// names and then the -feature names, and the login whose record is meant
// (which Verify uses too).
//
// Header-only; each program includes it once, after cmd.h.
#pragma once

#include <initializer_list>

#include "cmd.h"
#include "etc.h"
#include "namelimits.h"

namespace trackcmd {

// The checks that end the run with exit status 1, each command's in its
// own order: CHECK_FAMILY 121, CHECK_ITEMS 469 (neither defectFlag nor
// featureFlag given), CHECK_RELEASE 464 (haveRelease false), CHECK_NAMES
// the family address (214), the release name when releaseName is set
// (214), the effective login (214).
enum Check { CHECK_END, CHECK_FAMILY, CHECK_ITEMS, CHECK_RELEASE, CHECK_NAMES };

// Runs the checks of order.  Returns 0, or 1 after the first message.
inline int checks(std::initializer_list<Check> order, int defectFlag, int featureFlag, bool haveRelease,
                  const char *releaseName) {
    for (Check c : order) {
        switch (c) {
            case CHECK_FAMILY:
                if (cmdRun.family == nullptr) return error(msgGet(121));
                break;
            case CHECK_ITEMS:
                if (!hadFlag(defectFlag) && !hadFlag(featureFlag)) return error(msgGet(469));
                break;
            case CHECK_RELEASE:
                if (!haveRelease) return error(msgGet(464));
                break;
            case CHECK_NAMES:
                if (checkName(cmdRun.family, 64) != 0) return cmdValueError(214, cmdRun.family);
                if (releaseName != nullptr && checkColumnName(releaseName, RELEASE_NAME_LIMIT) != 0) {
                    return cmdValueError(214, releaseName);
                }
                if (cmdRun.effectiveLogin && checkName(cmdRun.effectiveLogin, 16) != 0) {
                    return cmdValueError(214, cmdRun.effectiveLogin);
                }
                break;
            case CHECK_END:
                return 0;
        }
    }
    return 0;
}

// Calls act with every -defect name, then every -feature name, in the
// order given.  Returns 0.
template <typename Act>
int eachItem(int defectFlag, int featureFlag, Act act) {
    for (int flag : {defectFlag, featureFlag}) {
        List *names = cmdList(flag);
        if (names == nullptr) continue;
        listRewind(names);
        while (!listEnd(names)) act(static_cast<const char *>(listGet(names)));
    }
    return 0;
}

// The login of the record acted on: the flag's value, else the effective
// login, else the real login.
inline const char *actingFor(int flag) {
    if (cmdValue(flag) != nullptr) return cmdValue(flag);
    return cmdRun.effectiveLogin != nullptr ? cmdRun.effectiveLogin : cmdRun.realLogin;
}

}  // namespace trackcmd
