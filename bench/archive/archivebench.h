// archivebench.h - what the archive and restore benchmarks share: the
// benchmark family's release and the archive state of a populate walk over
// it, as the program sets it from its dialogue.
#pragma once

#include <string>

// Fills the session's family with release r1 (id 10): 10 committed complete
// levels, tracks complete tracks with defects each, changesPerTrack changes
// a track on files files, and defects defects; in one transaction.
void archiveBenchRelease(int tracks, int changesPerTrack, int files, int defects);

// Sets the archive state of a release archive (archiving 1) or estimate
// (0) of r1 of family, whose home is home, into the new directory dest; the
// program's messages go to /dev/null.
void archiveBenchState(const std::string &home, const char *family, int archiving, const std::string &dest);
