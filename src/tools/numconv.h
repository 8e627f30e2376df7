// numconv.h - the per-file step of the file-type conversion tool numconv,
// apart from its program so that the tests drive it.
#pragma once

struct FileViewRecord;

// Set by numconv's restart routine when a database error was rolled back;
// the step in hand then fails.
extern volatile int numconvDbFailed;

// Converts one current file of a release: a file kept as "binary" whose
// committed version is text with a line of 511 characters or more becomes
// "long" (the same binary directory holds both).  Any other file is left as
// it is with message 1238, 1239, 1240 or 1737 (no committed version yet)
// naming label appended to msgBuff.
// Returns 0 to go on, non-zero when the file could not be handled (its
// version not rebuilt, read or the type not changed; the message appended).
int convertFile(const FileViewRecord *row, const char *label, char *msgBuff);
// numconv's restart routine: notes the failure and returns 0.
int numconvRestart();
