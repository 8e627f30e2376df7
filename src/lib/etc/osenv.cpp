// osenv.cpp - the seam through which tests make system calls fail (etc.h).
//
// A file of its own, so that a program that replaces its files through
// fileReplace (which writes and renames through the seam) needs nothing
// else of the library: neither the error routine nor the message catalog
// that the logging wrappers of file.cpp bring in.
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "etc.h"

// The real calls; a test replaces a pointer and puts it back.
OsEnv osEnv = {::statvfs, ::fork, ::write, ::rename, ::fsync, ::flock};
