// intent.h - the records of kept archive changes (<home>/vc/.intent, kept
// by the version-control layer until a change's database commit) as the
// archive and restore programs see them: which entry stands for a change
// of a version-control file that is not settled.
#pragma once

#include <string>

// Looks for an entry of <home>/vc/.intent that stands for a change not
// settled: a record (a source id as its name), a record or keep set aside
// for the family administrator (".bad." in its name), or a record that a
// live command is writing (a ".new" file whose flock is held).  A keep
// without its record and a keep being dropped hold no change (the archive
// is changed only once the record is there) and do not count.  Never
// waits: entries are opened without blocking and tested with a flock that
// does not wait.  Returns 0 when there is none (also when vc/.intent is not
// there), or 1 with the entry's path in *entry and the message of the
// reason in *why: 1781 a live command holds it, 1782 it was set aside,
// 1783 its archive was not put back, 1784 vc/.intent itself is a symbolic
// link or no directory.
int unsettledIntent(const char *home, std::string *entry, int *why);
