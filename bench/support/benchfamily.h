// benchfamily.h - a throw-away family with a real tavod for the benchmarks
// that time what a user runs (root only): the test sandbox's private
// namespaces and the family fixture of tests/support (family.h).
#pragma once

#include <string>

#include "family.h"

// Enters the sandbox with hosts as its /etc/hosts and makes a family whose
// superuser root works from host.  The homes lie on the machine's disk (a
// new directory below BENCH_HOMES, default /var/tmp, said on standard
// output and removed at the program's end, by a keeper process when the
// program is killed, with every process of its sandbox), not in the
// sandbox's tmpfs.  Returns 0, or 1 after saying on standard
// error, under the name program, what was missing.
int benchLiveFamily(const char *program, const char *hosts, const char *host, TestFamily *f);
