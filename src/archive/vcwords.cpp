// vcwords.cpp - the version-control words of the archive and restore
// programs (see vcwords.h).
#include "vcwords.h"

#include "runner.h"
#include "vc.h"

std::string vcCommandWord(const char *word) {
    char path[VC_PATH_SIZE] = "";
    vcProgram(word, path);
    return shellWord(path);
}

int isBinaryDirKind(int kind) { return kind == VC_BINARY || kind == VC_LONG || kind == VC_LONGSP; }
