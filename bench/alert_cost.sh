#!/usr/bin/env bash
# What /ALERT: adds to a batch run that keeps history, on a large log: the same run with and
# without it, in the same invocation, so that the figure does not depend on the machine.
#
#   bench/alert_cost.sh [BUILD_DIR] [MAILBOXES]
#
# Uses the large log of bench/batch_speed.sh (made when missing) and a copy of it dated a week
# earlier. Two cases, each from a history database made once and copied fresh (untimed) before
# every measured run: a week after a run of the same mailboxes (nothing to send, the usual week),
# and a post office's first run (every amber and red mailbox listed, the largest message). The
# alert's mail goes to a mail program that reads the message and keeps it, so that the time is
# the program's own, not the mail system's. The runs with and without /ALERT: are taken in turn,
# three of each; the cost is the ratio of the bests. Target: at most 2% dearer in each case.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
mailboxes=${2:-850000}
work=${BENCH_DIR:-$here/bench/out}
mkdir -p "$work"
log="$work/gw65-$mailboxes.log"
earlier="$work/gw65-$mailboxes-earlier.log"
program="$build/src/kestrama32"

if [ ! -f "$log" ]; then
    echo "making $log ($mailboxes mailboxes)..."
    "$build/src/kestrama32-dummylog" "$log" "$mailboxes" 3 --problems
fi
if [ ! -f "$earlier" ]; then
    # The same mailboxes a week before: only the header's date differs.
    { head -n 30 "$log" | sed 's/Processed on Saturday, May 31, 2003/Processed on Saturday, May 24, 2003/'
      tail -n +31 "$log"; } > "$earlier"
fi
cat "$log" "$earlier" > /dev/null  # into the page cache

mailer="$work/keep-mail.sh"
printf '#!/bin/sh\ncat > "%s/alert.eml"\n' "$work" > "$mailer"
chmod +x "$mailer"
export SENDMAIL="$mailer"

# SCENARIO TEMPLATE_DB: three runs without and three with /ALERT:, in turn, each from a fresh
# copy of TEMPLATE_DB (empty: a new database); prints the table's lines.
pair() {
    local name=$1 template=$2 without=() with=() i
    measure() {
        rm -f "$work"/alert-report.* "$work"/alert-report-trends.* "$work/alert.eml"
        rm -f "$work/alert-run.sqlite"
        [ -z "$template" ] || cp "$template" "$work/alert-run.sqlite"
        sync
        /usr/bin/time -f '%e' -o "$work/time.txt" "$program" "/IN:$log" \
            "/OUT:$work/alert-report" '/OPTIONS:5130;.' "/HISTORY:$work/alert-run.sqlite" "$@"
        tail -n 1 "$work/time.txt"
    }
    for i in 1 2 3; do
        without+=("$(measure)")
        with+=("$(measure /ALERT:postmaster@example.org)")
    done
    local least='NR == 1 || $1 < s {s = $1} END {print s}' off on listed=0 bytes=0
    off=$(printf '%s\n' "${without[@]}" | awk "$least")
    on=$(printf '%s\n' "${with[@]}" | awk "$least")
    if [ -f "$work/alert.eml" ]; then
        listed=$(grep -c -E '(entered (red|amber)|limit within [0-9]+ days)$' "$work/alert.eml" || true)
        bytes=$(stat -c %s "$work/alert.eml")
    fi
    echo "$name: the alert lists $listed mailboxes (message of $bytes bytes)"
    printf '  %-26s %6.2f s  (runs: %s)\n' "history run" "$off" "${without[*]}"
    printf '  %-26s %6.2f s  (runs: %s)\n' "history run with /ALERT:" "$on" "${with[*]}"
    awk -v a="$off" -v b="$on" 'BEGIN {
        c = (b / a - 1) * 100
        printf "  %-26s %+6.1f %%   target <= 2%%: %s\n", "cost of /ALERT:", c, (c <= 2) ? "met" : "MISSED"
    }'
}

# A week after a run of the same mailboxes: nothing entered a band, nothing to send (the usual
# week); but the previous run's bands are read to know it.
weekly="$work/alert-weekly.sqlite"
rm -f "$weekly"
"$program" "/IN:$earlier" "/OUT:$work/alert-report" '/OPTIONS:5130;.' "/HISTORY:$weekly"

echo "log: $mailboxes mailboxes"
pair "a week after the same mailboxes" "$weekly"
# A post office's first run: every amber and red mailbox is news, the largest message.
pair "a post office's first run" ""
rm -f "$weekly" "$work/alert-run.sqlite" "$work/time.txt" "$work"/alert-report.* \
    "$work"/alert-report-trends.* "$work/alert.eml"
