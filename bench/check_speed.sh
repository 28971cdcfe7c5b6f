#!/usr/bin/env bash
# What `kestrama32 history check` takes on a large store: 40 post offices with 52 weekly runs of
# 10,000 mailboxes each (20.8 million mailbox rows), every post office checked at once, best of
# three runs after one that brings the store into the page cache. The check reads the newest run
# and the one before it of each post office, not the whole year.
#
#   bench/check_speed.sh [BUILD_DIR] [POST_OFFICES] [RUNS] [MAILBOXES]
#
# The store is kept in bench/out (or $BENCH_DIR) and made again only when missing (about a
# minute). Target: at most 1 s, the default timeout of a monitoring agent being 10 s.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
pos=${2:-40}
runs=${3:-52}
mailboxes=${4:-10000}
work=${BENCH_DIR:-$here/bench/out}
mkdir -p "$work"
program="$build/src/kestrama32"
[ -x "$program" ] || { echo "missing $program: build the project first (./test.sh)" >&2; exit 1; }

store="$work/check-$pos-$runs-$mailboxes.sqlite"
if [ ! -f "$store" ]; then
    echo "making $store ($pos post offices, $runs runs of $mailboxes mailboxes)..."
    python3 "$here/tests/check/make_check_store.py" "$store" "$pos" "$runs" "$mailboxes"
fi
cat "$store" > /dev/null  # into the page cache

best=
for attempt in 0 1 2 3; do
    start=$(date +%s.%N)
    set +e
    "$program" history check --history="$store" > "$work/check-output.txt"
    state=$?
    set -e
    end=$(date +%s.%N)
    [ "$state" -le 2 ] || { echo "the check failed: $(head -n 1 "$work/check-output.txt")" >&2; exit 1; }
    [ "$attempt" -eq 0 ] && continue  # the first one warms up
    took=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc)" -eq 1 ]; then best=$took; fi
done
printf 'check of %s post offices x %s runs x %s mailboxes: %.3f s (target: 1 s) %s\n' \
    "$pos" "$runs" "$mailboxes" "$best" "$( [ "$(echo "$best <= 1" | bc)" -eq 1 ] && echo OK || echo OVER)"
printf 'output: %s bytes, first line: %s\n' "$(wc -c < "$work/check-output.txt")" \
    "$(head -n 1 "$work/check-output.txt" | cut -c 1-120)"
