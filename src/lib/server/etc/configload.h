// configload.h - what the readers of the configField files share and no
// caller needs: the rejection of a malformed file and the identifier test.
#pragma once

#include <string>

// Logs message 426 with message n (as one line) for the reason, the
// function's name and the file's path; returns n.
int configReject(int n, const char *function, const char *path);
// Reads the table or format file path whole into *text (within
// CONFIG_FILE_MAX bytes; a fifo or a device is never opened, nothing
// waits).  Returns 0 when read; 1 when it is missing or cannot be read (a
// directory among them), to be taken as missing; -1 after logging message
// 1828 with the reason when it is no regular file, larger than any such
// file, or replaced while it was read.
int configReadFile(const char *path, std::string *text);

// 1 when text is a plain SQL identifier (a letter or '_', then letters,
// digits and '_') and no keyword of the engine, else 0.
int configIsIdentifier(const char *text);
