#!/bin/sh
# Builds the packet fuzzer with clang's libFuzzer and AddressSanitizer in a
# scratch directory and runs it for a bounded time.  Fails on a crash, an
# overrun, a leak, or a transfer directory left behind in /var/tmp.
# As root the run happens in a private mount namespace with a tmpfs of its
# own on /var/tmp, so the check sees only the fuzzer's directories and the
# machine's /var/tmp is not touched.
# Usage: run-fuzz.sh clang++ source-root generated-dir work-dir seconds
set -eu
CXX=$1 SRC=$2 GEN=$3 WORK=$4 SECONDS=$5

if [ "$(id -u)" -eq 0 ] && [ -z "${FUZZ_PRIVATE_TMP:-}" ] && command -v unshare >/dev/null; then
  FUZZ_PRIVATE_TMP=1 exec unshare -m --propagation private sh -c \
    'mount -t tmpfs -o size=512m tmpfs /var/tmp && exec sh "$0" "$@"' "$0" "$@"
fi

rm -rf "$WORK"
mkdir -p "$WORK/corpus"
"$CXX" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$SRC/src/lib/etc" -I"$SRC/src/lib/net/request/ni" -I"$SRC/src/lib/net/request/ni/server" \
  "$SRC/fuzz/net/fuzz_packet.cpp" \
  "$SRC"/src/lib/net/request/ni/packet.cpp "$SRC"/src/lib/net/request/ni/server/*.cpp \
  "$SRC/src/lib/etc/list.cpp" "$SRC/src/lib/etc/msg.cpp" "$SRC/src/lib/etc/login.cpp" \
  "$SRC/src/lib/etc/memory.cpp" "$SRC/src/lib/etc/path.cpp" "$SRC/src/lib/etc/file.cpp" "$SRC/src/lib/etc/osenv.cpp" \
  "$SRC/src/lib/etc/checksum.cpp" "$SRC/src/lib/etc/wide.cpp" "$SRC/src/lib/etc/textcheck.cpp" "$SRC/src/lib/etc/tempfile.cpp" \
  "$SRC/src/lib/etc/ownpid.cpp" "$SRC/src/lib/etc/fdwrite.cpp" "$GEN/msgdefault.cpp" \
  -o "$WORK/fuzz_packet"

# Seeds: a session of the dispatcher (first byte odd) and a run of the typed
# readers (first byte even).
printf '\001\001C000714,2100\001S0003abc\001L00015\001T0002hi\001Z0000\001C000747,2209\001S0001p\001F0000\001L00013\001B0003abc\001B0000\001L0003420\001P0000\001K0000' > "$WORK/corpus/session"
printf '\000\001L0002-5\001S0000\001S0001x\001T0001a\001Z0000\001B0001b\001F0000' > "$WORK/corpus/readers"

before=$(ls -d /var/tmp/tavo* 2>/dev/null | wc -l)
[ -n "${FUZZ_PRIVATE_TMP:-}" ] && echo "fuzzing with a private /var/tmp"
"$WORK/fuzz_packet" -max_total_time="$SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -dict="$SRC/fuzz/net/packet.dict" -artifact_prefix="$WORK/" "$WORK/corpus"
after=$(ls -d /var/tmp/tavo* 2>/dev/null | wc -l)
if [ "$after" -gt "$before" ]; then
  echo "transfer directories left behind in /var/tmp: $before before, $after after" >&2
  exit 1
fi
rm -rf "$WORK"
