// configload.h - what the readers of the configField files share and no
// caller needs: the rejection of a malformed file and the identifier test.
#pragma once

// Logs message 426 with message n (as one line) for the reason, the
// function's name and the file's path; returns n.
int configReject(int n, const char *function, const char *path);

// 1 when text is a plain SQL identifier (a letter or '_', then letters,
// digits and '_') and no keyword of the engine, else 0.
int configIsIdentifier(const char *text);
