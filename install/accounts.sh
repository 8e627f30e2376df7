# accounts.sh - sourced by mkfamily, rmfamily and mkdb: the account tools
# and the checks that the values of the command line go through.
#
# useradd and userdel refuse at once (exit status 1 or 10) while another one
# holds the lock of the account files; account_tool tries again for a while.
account_tool() {
    tries=0
    while :; do
        "$@" && return 0
        rc=$?
        case $rc in
        1 | 10) ;;
        *) return $rc ;;
        esac
        tries=$((tries + 1))
        [ $tries -lt 100 ] || return $rc
        sleep 0.1
    done
}

# one_line value: true when value holds no line end or other control
# character (names, hosts and paths go into SQL, the services file and
# file names, all of which read a line end as the start of something new).
one_line() {
    case $1 in
    *[[:cntrl:]]*) return 1 ;;
    esac
    return 0
}

# matches pattern value: true when value is one line and matches the
# extended regular expression pattern (anchored by the caller) as a whole.
matches() {
    one_line "$2" && printf '%s\n' "$2" | grep -Eq "$1"
}

# services_lock path: takes the lock of the services file path (flock on
# ".<name>.lock" beside it, made when missing and left there: a lock file
# removed while another run waits on it would let a third run in beside
# it) and holds it on descriptor 9 until the script ends.  Whoever reads
# the file to change it (the free port, the family's line) holds the lock
# from that read through the replacement.  Returns 1 when the lock file
# cannot be opened or the lock is not had within five minutes.
services_lock() {
    sl_path=$1
    [ ! -L "$sl_path" ] || sl_path=$(readlink -e -- "$1") || return 1
    sl_dir=$(dirname "$sl_path") && sl_base=$(basename "$sl_path") || return 1
    command exec 9>>"$sl_dir/.$sl_base.lock" || return 1
    flock -x -w 300 9
}

# file_replace path mode command [argument ...]: replaces the file path
# with what command writes on its standard output, whole or not at all: the
# text goes into a new temporary beside it (".<name>.XXXXXX.tmp", a random
# name, locked while it is written), which takes
# the mode (and, for root, the owner) of the file it replaces, or mode for
# a new file; it is synced, renamed over path, and the directory is synced.
# Every step up to the rename is checked (a failed sync of the directory
# after it cannot take the rename back and is not reported); on a failure
# the temporary goes, path is as it was and the status is 1.  A path that is a symbolic link is written through to
# the file that it names (the temporary beside that file; the link stays),
# as fileReplace does; a link to nothing, a directory or another kind of
# file in the file's place is not written (status 1).  A path that is a mount point of its own (a file
# bound over it, as a container or a test's private /etc/services does)
# cannot be renamed over: its new text is made whole first, then written
# into it in place and synced; should that write fail, the old text (kept
# in a copy) is written back.  command runs in the caller's shell, so it
# may be a function.
file_replace() {
    fr_path=$1 fr_mode=$2
    shift 2
    if [ -L "$fr_path" ]; then
        fr_path=$(readlink -e -- "$fr_path") || return 1
    fi
    [ ! -e "$fr_path" ] || [ -f "$fr_path" ] || return 1
    fr_dir=$(dirname "$fr_path") && fr_base=$(basename "$fr_path") || return 1
    if [ -e "$fr_path" ] && mountpoint -q "$fr_path" 2>/dev/null; then
        fr_new=$(mktemp "${TMPDIR:-/tmp}/.$fr_base.XXXXXX") || return 1
        fr_old=$(mktemp "${TMPDIR:-/tmp}/.$fr_base.XXXXXX") || { rm -f "$fr_new"; return 1; }
        if "$@" >"$fr_new" && cat "$fr_path" >"$fr_old"; then
            if cat "$fr_new" >"$fr_path" && sync "$fr_path"; then
                rm -f "$fr_new" "$fr_old"
                return 0
            fi
            cat "$fr_old" >"$fr_path"
            sync "$fr_path"
        fi
        rm -f "$fr_new" "$fr_old"
        return 1
    fi
    # The temporaries that killed writers left: a writer holds an flock on
    # its temporary while it works (as fileReplace does), so one that can be
    # locked has no writer left, whatever its process or machine.
    for fr_left in "$fr_dir/.$fr_base."??????.tmp; do
        [ -f "$fr_left" ] && [ ! -L "$fr_left" ] || continue
        { flock -n -s 6 && rm -f "$fr_left"; } 6<"$fr_left" 2>/dev/null || :
    done
    # A temporary of a random name that no one else can compute, made new
    # (O_CREAT|O_EXCL by set -C, mode 0600) and locked on descriptor 7
    # until it is renamed or removed.  A making that fails after the file
    # is there (its close) removes it.
    fr_tmp=""
    for fr_try in 1 2 3 4 5 6 7 8; do
        fr_rand=$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 6) && [ ${#fr_rand} -eq 6 ] || return 1
        fr_name=$fr_dir/.$fr_base.$fr_rand.tmp
        [ ! -e "$fr_name" ] && [ ! -L "$fr_name" ] || continue
        if (umask 077 && set -C && : >"$fr_name") 2>/dev/null; then
            fr_tmp=$fr_name
            break
        fi
        [ -f "$fr_name" ] && rm -f "$fr_name"
        return 1
    done
    [ -n "$fr_tmp" ] || return 1
    if { flock -x 7 && [ "$(stat -L -c %d:%i /dev/fd/7)" = "$(stat -c %d:%i "$fr_tmp" 2>/dev/null)" ] &&
        "$@" >&7 &&
        if [ -e "$fr_path" ]; then
            chmod --reference="$fr_path" "$fr_tmp" &&
                { [ "$(id -u)" -ne 0 ] || chown --reference="$fr_path" "$fr_tmp"; }
        else
            chmod "$(printf '%o' $(( 0$fr_mode & ~0$(umask) )))" "$fr_tmp"
        fi &&
        sync "$fr_tmp" && mv -f "$fr_tmp" "$fr_path"; } 7<>"$fr_tmp"; then
        # The rename is done: the new text is the file's.  The directory's
        # sync makes the name survive a crash of the machine; its failure
        # cannot take the rename back, and a caller told "failed" would
        # believe the old text still there, so it is not reported.
        sync "$fr_dir" 2>/dev/null || :
        return 0
    fi
    rm -f "$fr_tmp"
    return 1
}
