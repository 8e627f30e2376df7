// medium.h - an archive read as tavorestore reads it.  Both programs use
// these routines: tavorestore on the medium it restores from, tavoarchive on
// the archive it has just written, read back from where it was written,
// before it removes anything, so that the two can never disagree about what
// an archive holds.
//
// Single-threaded; the listing runs cpio through the command runner
// (runner.h) and waits for it.  Nothing here prints: a refusal is returned
// as the number of its catalog message with the entry or the reason.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// One entry of a cpio archive: its name as stored, its kind ('-' a plain
// file, 'd' a directory, another letter for the rest) and its link count.
struct MediumEntry {
    std::string name;
    char kind;
    long links;
};

// name without its leading "./" parts.
std::string plainEntryName(const std::string &name);

// A new private temporary file (mkstemp, 0600) whose path begins with
// stem; "" on failure.
std::string privateTempFile(const std::string &stem);

// 1 when entry name lies in vc/.intent, where the version-control layer keeps
// the records of archive changes until their commit ("." and empty
// components are passed over, as the file system passes them over).
int intentEntry(const std::string &name);

// Lists the cpio archive in the plain file path (cpio -it and -itv) into
// *entries and checks every entry as the restore does.  Returns 0, or the
// message of the refusal with the entry in *entry: 1415 (the archive cannot
// be listed), 1724 (an absolute name, a ".." component, a control character,
// or a kind other than a plain file or a directory), 1786 (a record of an
// unsettled change), 1870 (a plain file with more than one link: cpio would
// make the restored files one file).
// The listing's own files are made by mkstemp from stem (a path prefix in a
// directory of the program's, whose leftovers it removes) and removed again.
int listMedium(const std::string &path, const std::string &stem, std::vector<MediumEntry> *entries,
               std::string *entry);

// The line of an archive's list file (lines as read, without their line
// ends) that names archive work file name, matched by whole names as the
// archive writes them: the work files lie in one directory, the one of the
// information file, which the archive names last but for the list itself;
// the list is always "./TAVOarchive.CPIOlist".  A level map or a
// version-control file whose last component happens to be such a name is
// never taken for it.  Returns 0 with the line in *entry, or 1.
int findListEntry(const std::vector<std::string> &lines, const char *name, std::string *entry);

// Copies the cpio archive read from device (once, from its start) into the
// new file copy, up to and including cpio's trailer, and no more than limit
// bytes.  Returns 0, or 1 with the reason (a catalog text) in *why: the
// device cannot be read, its data is no cpio archive, the archive ends before
// its trailer, or it is larger than limit.
int copyMediumToTrailer(const char *device, const char *copy, long long limit, std::string *why);

// Compares every plain-file entry of the cpio archive in the plain file copy
// (one that copyMediumToTrailer made) byte for byte with the file of the same
// name below directory root.  Returns 0 when each holds exactly the bytes of
// its file; 1 with the entry in *entry when one differs (another length,
// other bytes, a file that cannot be read), or 1 with an empty *entry and
// the reason (a catalog text) in *why when the archive cannot be read.
int compareMediumWithTree(const char *copy, const std::string &root, std::string *entry, std::string *why);

// Reads the cpio archive on device once, from its start, from the medium
// itself (what cpio wrote synced, and what the kernel caches of the device
// dropped first), and, as it reads, checks every entry as listMedium does
// and compares every plain file byte for byte with the file of its name
// below root; no copy of the medium is made.  A noted termination signal
// ends the read.  Returns 0 with the entries in *entries; 1 with the
// reason (a catalog text) in *why when the medium cannot be read or holds
// no whole cpio archive; 1769 with the entry in *entry when a file differs
// from the family's; 1724, 1786 or 1870 with the entry (listMedium's
// refusals).
int readBackMedium(const char *device, const std::string &root, std::vector<MediumEntry> *entries,
                   std::string *entry, std::string *why);

// The bytes a copy of a medium may take in directory dir: half of the room
// free there (the extraction needs as much again).  0 when it cannot be told.
long long mediumRoom(const char *dir);

// Syncs path to the disk: a plain file, or a directory with everything below
// it (links below it are not followed), then the directory that holds it.
// path itself may be a link: what it leads to is synced.  A file
// that cannot be synced because of its kind (a tape) counts as synced.
// Returns 0, or -1 with the path that failed in *failed and errno set.
int syncTree(const std::string &path, std::string *failed);

// The work files that every archive holds and that the restore cannot do
// without: the user list, the populate file and the information file; the
// notes and versions data files as well where the database kind writes them
// (withData).
std::vector<std::string> requiredArchiveFiles(int withData);

// Checks an archive in directory dir as the restore takes it: each required
// work file (requiredArchiveFiles) a plain file there, and every entry below
// dir a plain file of one link or a directory, none a record of an unsettled
// change.  Returns 0, or the message of the refusal with the path in *entry:
// 1731 (a required file is missing or no plain file), 1724 (another kind of
// entry, or a file of more than one link), 1786 (such a record).
int checkArchiveDirectory(const std::string &dir, int withData, std::string *entry);

// One delta of an archive's clean-up file TAVOarchive.VCcleanup: a delta of
// a version that the archive does not keep, which the restore removes from
// the restored version-control file.
struct CleanupDelta {
    long sourceId;
    int kind;
    std::string sid;
};
// 1 when kind is one that the archive writes for the family's version
// control (pvcs 1 PVCS).
int cleanupKind(int kind, int pvcs);
// Parses one line of the clean-up file (without its line end) into *d:
// "<source id> : <kind> <SID>", the SID by the version layer's own rule
// (vcSidIsValid).  Returns 0, or 1 when it is not a line that the archive
// writes.
int parseCleanupLine(const std::string &line, int pvcs, CleanupDelta *d);
// The longest line of the clean-up file that the restore reads.
inline constexpr size_t CLEANUP_LINE_MAX = 40000;
// Reads the clean-up file fp whole: its two header lines, then one delta a
// line, each line ended by its newline and no longer than lineMax.  Returns
// 0 with the deltas in *deltas, or 1 when any line is not one that the
// archive writes (nothing is then in *deltas).
int readCleanupFile(FILE *fp, int pvcs, size_t lineMax, std::vector<CleanupDelta> *deltas);
