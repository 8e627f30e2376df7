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
