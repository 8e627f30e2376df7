// benchutil.h - what the benchmark programs share: a clock, running a
// program without a shell, and a scratch family database to measure on.
#pragma once

#include <string>
#include <vector>

// Seconds on the monotonic clock.
double benchSeconds();

// Runs argv[0] (a path, or a name looked up in PATH) with argv, standard
// output to the file out when given.  Returns its exit status, or -1.
int benchRun(const std::vector<std::string> &argv, const char *out = nullptr);

// Writes text to path, replacing what it held.
void benchWriteFile(const std::string &path, const std::string &text);
// The bytes of path, "" when it cannot be read.
std::string benchReadFile(const std::string &path);
// The size of path in bytes, -1 when it is not there.
long benchFileSize(const std::string &path);

// Makes a scratch family named family with the family-creation script below
// a new directory in /tmp (its home in *home, the directory in *dir) and logs
// into its database.  Returns 0, or 1 when either fails.
int benchFamily(const char *family, std::string *dir, std::string *home);

// The file system type of path as a word ("ext4", "tmpfs", ...), for the
// benchmarks' lines that say where their files lie.
std::string benchFsType(const std::string &path);
