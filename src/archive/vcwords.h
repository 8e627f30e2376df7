// vcwords.h - the version-control words that the archive and restore
// programs share: the shell word of a version-control command of the
// family's installation, and the file kinds that the layer keeps in a
// directory of full copies and reverse deltas.
#pragma once

#include <string>

// The path of version-control command word (vcProgram, from TAVO_VCBIN) as
// one shell word.
std::string vcCommandWord(const char *word);

// 1 for the file kinds kept in a directory (binary, long, long special).
int isBinaryDirKind(int kind);
