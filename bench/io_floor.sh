#!/usr/bin/env bash
# The I/O floor of a batch run: what any program must do to read the log and write its two
# reports. Reads LOG, then writes CSV_BYTES and MHT_BYTES to floor.csv and floor.mht in FOLDER
# (new files), each made durable with fsync.
#
#   bench/io_floor.sh LOG CSV_BYTES MHT_BYTES FOLDER
set -euo pipefail
cat "$1" > /dev/null
dd if=/dev/zero of="$4/floor.csv" bs=1M count="$2" iflag=count_bytes conv=fsync status=none
dd if=/dev/zero of="$4/floor.mht" bs=1M count="$3" iflag=count_bytes conv=fsync status=none
