#!/bin/sh
# test_leftover.sh - which test accounts scripts/test counts as left behind
# by a run (scripts/leftover-accounts), against a stand-in getent.
# Argument: the source tree.  Each case lists the accounts before the run
# and after it, with L for the id of a process that lives throughout, K for
# one that lives before and is killed during the run, D for one that is gone
# throughout; and the accounts the run must be blamed for.
set -eu
. "$1/scripts/leftover-accounts"

work=$(mktemp -d /tmp/tavo-leftover-XXXXXX)
live=""
cleanup() {
    for p in $live; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/bin"
printf '#!/bin/sh\n[ -f "%s/accounts" ] || exit 2\nsed "s/$/:x:4000:4000::\\/nonexistent:\\/bin\\/sh/" "%s/accounts"\n' \
    "$work" "$work" >"$work/bin/getent"
chmod 0755 "$work/bin/getent"
PATH="$work/bin:$PATH"

# A process id that no process has (a child that has ended, while no other
# took its id).
gone_pid() {
    while :; do
        sh -c 'exit 0' &
        p=$!
        wait "$p" || true
        [ -d "/proc/$p" ] || { echo "$p"; return; }
    done
}

failures=0
# check NAME BEFORE AFTER BLAMED: one case (accounts separated by spaces).
check() {
    sleep 600 &
    L=$!
    sleep 600 &
    K=$!
    live="$L $K"
    D=$(gone_pid)
    expand() { printf '%s\n' $1 | sed -e "s/L/$L/" -e "s/K/$K/" -e "s/D/$D/"; }
    expand "$2" | grep . >"$work/accounts" || : >"$work/accounts"
    test_accounts all | LC_ALL=C sort >"$work/before"
    kill "$K"
    wait "$K" 2>/dev/null || true
    expand "$3" | grep . >"$work/accounts" || : >"$work/accounts"
    test_accounts stale | LC_ALL=C sort >"$work/after"
    got=$(LC_ALL=C comm -13 "$work/before" "$work/after" | sed 's/^account //' | tr '\n' ' ')
    want=$(expand "$4" | LC_ALL=C sort | tr '\n' ' ')
    [ "$want" = " " ] && want=""
    if [ "$got" != "$want" ]; then
        echo "FAIL $1: blamed \"$got\", wanted \"$want\""
        failures=$((failures + 1))
    fi
    kill "$L" 2>/dev/null || true
    wait "$L" 2>/dev/null || true
    live=""
}

#     case                                   before               after                          blamed
check "a family's stale account"             ""                   "tvfDa"                        "tvfDa"
check "a named family's stale account"       ""                   "tvfDrb"                       "tvfDrb"
check "an installation test's account"       ""                   "tavotDa"                      "tavotDa"
check "a version control test's account"     ""                   "tavovcD"                      "tavovcD"
check "an account of a live test"            ""                   "tvfLa tavotLb tavovcL"        ""
check "stale before the run"                 "tvfDa tavotDa"      "tvfDa tavotDa"                ""
check "another run's, killed during this"    "tvfKa tavovcK"      "tvfKa tavovcK"                ""
check "one of many"                          "tvfLa"              "tvfLa tvfDb tvfKc"            "tvfDb tvfKc"
check "names of no test"                     ""                   "tvfD tvfDa1 tvf-Da root tavoD" ""

# No account list at all (getent fails): nothing is blamed, and the
# script goes on under set -e.
rm -f "$work/accounts"
[ -z "$(test_accounts stale)" ] || { echo "FAIL no account list: blamed something"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "all cases passed"
