// benchfamily.h - a throw-away family with a real tavod for the benchmarks
// that time what a user runs (root only): the test sandbox's private
// namespaces and the family fixture of tests/support (family.h).
#pragma once

#include <string>

#include "family.h"

// Enters the sandbox with hosts as its /etc/hosts and makes a family whose
// superuser root works from host.  With BENCH_HOMES naming a directory the
// family's home lies in a new directory below it (removed at exit) rather
// than on the sandbox's tmpfs: for figures with the home on the family's
// own file system.  Returns 0, or 1 after saying on standard
// error, under the name program, what was missing.
int benchLiveFamily(const char *program, const char *hosts, const char *host, TestFamily *f);
