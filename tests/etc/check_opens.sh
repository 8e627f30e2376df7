#!/bin/sh
# check_opens.sh - a tripwire over the sources of src/ and x11r5/: a file
# is written whole through a temporary and a rename (fileReplace,
# fileTempMake), or made new with O_EXCL.  Flagged:
#   1. every open that empties what is there (O_TRUNC): a file a reader
#      sees half-written, or another's file reached through a link;
#   2. every open that may create (O_CREAT) without O_EXCL: whatever is
#      there, a link to elsewhere included, is opened instead.
# A call is taken whole across its lines.  Usage: check_opens.sh <source
# dir>.  Prints each finding and exits 1 when there is one.
#
# The allowed calls, each by file and the call's text (blanks collapsed),
# with its reason:
#   Reopens of a fresh temporary that the same routine has just made with
#   O_EXCL under a random name (bindelta.cpp's delta temporaries, the
#   restore's copy, the archive's trailer copy): emptying it is emptying
#   its own file.
#   The archive medium named by the operator (runner.cpp: cpio's output is
#   the tape device or the archive file that the run is meant to write).
#   The removed-files list of an extraction, made in the extraction's own
#   target directory by descriptor, no link followed (levelextract.cpp).
#   The archive's worker record in the family home, no link followed
#   (workfiles.cpp): its reader takes a part of it for no record.
#   Lock files held by flock for the life of a process (alertd's queue,
#   fieldtool's run, the database session, the tool bus broker, the
#   family's tavod.lock, checked after its flock to be the file at its name):
#   shared by design, never written.
#   The client's log, opened to append (startup.cpp), and the output of
#   Show File Differences that the compare's shell redirection writes
#   (util.cpp: looked at first, no link followed).
src=${1:?usage: check_opens.sh <source dir>}
cd "$src" || exit 2

allowed='src/lib/server/vc/bindelta.cpp: open(temp, O_WRONLY | O_TRUNC | O_CLOEXEC)
src/restore/extract.cpp: open(temp.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW)
src/archive/medium.cpp: open(copy, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC)
src/archive/runner.cpp: open(outPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600)
src/lib/server/tx/levelextract.cpp: openat(extractState.rootFd, dosMode ? "TAVO.GON" : ".gone", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0640)
src/archive/workfiles.cpp: open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)
src/daemon/alertdqueue.cpp: open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)
src/tools/fieldtool/fieldtool.cpp: open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)
src/daemon/startup.cpp: open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600)
src/lib/server/db/sqlite/src/session.cpp: open((path + "-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)
x11r5/intg/toolbus/broker.cpp: open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)
x11r5/stal/startup.cpp: open(fileName, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666)
x11r5/stal/util.cpp: open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666)'

# Every open call of the sources as "file: call", comments taken out, one
# line each.
calls=$(find src x11r5 -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort | while read -r f; do
    perl -0777 -ne '
        s{//[^\n]*}{}g; s{/\*.*?\*/}{}gs;
        while (/\b(open(?:at|64)?)\s*(\((?:[^()]|\((?:[^()]|\([^()]*\))*\))*\))/g) {
            my $c = "$1$2"; $c =~ s/\s+/ /g; $c =~ s/\( /(/g;
            print "$ARGV: $c\n";
        }' "$f"
done)

# A call with O_EXCL makes its file new: nothing there is emptied.
findings=$(printf '%s\n' "$calls" | grep -E 'O_TRUNC|O_CREAT' | grep -v 'O_EXCL' | grep -vF -x "$allowed")
if [ -n "$findings" ]; then
    printf '%s\n' "$findings" | sed 's/^/an open that empties or may create what is there: /'
    exit 1
fi
exit 0
