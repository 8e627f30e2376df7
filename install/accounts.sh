# accounts.sh - sourced by mkfamily and rmfamily.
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
