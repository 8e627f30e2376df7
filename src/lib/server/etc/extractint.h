// extractint.h - what the extraction files share among themselves and not
// with their callers.
#pragma once

#include <string>

// The path as the user sees it on the node: remoteDir, "/" unless it ends
// with one, then below (a path relative to the target).
std::string extractClientPath(const char *below);

// Runs program with argv (argv[0] included, NULL-terminated) in a child with
// standard input, output and error on /dev/null, under the worker's own ids;
// its pid is in gc_pid while it runs.  Returns 0 when it exited with 0, its
// exit status, 128 + the signal that killed it, or -1 when it could not be
// started (message 110 logged).
int extractRunProgram(const char *program, const char *const argv[]);

// Removes the private scratch directory of this process, if it made one.
void extractScratchRemove();
// Closes the target's directories that extractFile keeps open (they belong
// to the root being closed).
void extractForgetDirs();

// Opens path once as the directory to write under: O_PATH, O_DIRECTORY and
// O_NOFOLLOW (its last component may not be a link), close-on-exec.
// Returns the descriptor or -1 with errno set.
int extractOpenRoot(const char *path);

// Closes the state's opened root, if any.
void extractCloseRoot();

// Marks every descriptor above 2 close-on-exec (close_range, else one at a
// time): a child that takes another identity calls it before it runs
// anything, so no program inherits a descriptor of the server.
void extractInheritNothing();
