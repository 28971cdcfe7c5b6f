#!/usr/bin/env bash
# The window's resident memory from run to run on a 200,000-mailbox log, against the batch
# program's peak on the same log. Prints the figures; judges nothing.
#
#   bench/window_memory.sh [BUILD_DIR] [MAILBOXES] [RUNS]
#
# Needs a display: it starts its own virtual screen when DISPLAY is not set.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
mailboxes=${2:-200000}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "making the log in $work..."
"$build/src/kestrama32-dummylog" "$work/run.log" "$mailboxes" 4 --problems
cat "$work/run.log" > /dev/null  # into the page cache

export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
bench=("$build/bench/window_memory" "$build/src/kestrama32" "$work/run.log" "$work" "$runs")
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "${bench[@]}"
else
    "${bench[@]}"
fi
