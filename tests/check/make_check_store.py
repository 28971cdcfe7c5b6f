#!/usr/bin/env python3
"""Makes a history store of many post offices for the monitoring check: weekly runs, the newest
one day ago, every mailbox growing a little each week, and in some post offices a few mailboxes
in red, in amber or growing fast towards their limit.

    make_check_store.py STORE POST_OFFICES RUNS MAILBOXES

The rows are made by the database itself, which keeps a store of millions of rows quick to make.
"""
import datetime
import os
import sqlite3
import sys

SCHEMA = """
CREATE TABLE runs (
    id INTEGER PRIMARY KEY, po_name TEXT NOT NULL, po_path TEXT NOT NULL,
    gw_version TEXT NOT NULL, language TEXT NOT NULL, processed_on TEXT NOT NULL,
    processed_at TEXT NOT NULL, log_path TEXT NOT NULL, log_bytes INTEGER NOT NULL,
    recorded_at TEXT NOT NULL, mailboxes INTEGER NOT NULL, total_mb REAL NOT NULL,
    UNIQUE (po_name, po_path, processed_on));
CREATE TABLE mailboxes (
    run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, username TEXT NOT NULL,
    fullname TEXT NOT NULL, size_mb REAL, inbox REAL, outbox REAL, wastebin REAL,
    limit_mb REAL, threshold_pct REAL, exceeded TEXT NOT NULL, uid TEXT NOT NULL);
CREATE INDEX mailboxes_by_run ON mailboxes (run_id);
CREATE INDEX runs_by_post_office ON runs (po_name, po_path, processed_at);
PRAGMA user_version=1;
"""

# Names of post offices as operators give them, with blanks and letters outside ASCII.
NAMES = ["Harbour", "Rathaus Süd", "Quay", "Dock 7", "Markt-Nord", "Café Central"]


def po_name(i):
    base = NAMES[i % len(NAMES)]
    return base if i < len(NAMES) else f"{base} {i // len(NAMES) + 1}"


def make(path, pos, runs, mailboxes):
    for end in ("", "-wal", "-shm", "-journal"):
        if os.path.exists(path + end):
            os.remove(path + end)
    db = sqlite3.connect(path)
    db.executescript(SCHEMA)
    newest = datetime.datetime.now().replace(microsecond=0) - datetime.timedelta(days=1)
    run_rows = []
    for p in range(pos):
        for r in range(runs):
            at = (newest - datetime.timedelta(weeks=runs - 1 - r)).isoformat()
            run_rows.append((p * runs + r + 1, po_name(p), f"/srv/po{p}", "6.5", "EN", at, at,
                             f"/logs/po{p}-{r}.log", 1000, at, mailboxes, 0.0, p, r))
    db.executemany("INSERT INTO runs VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                   [row[:12] for row in run_rows])
    db.execute("CREATE TEMP TABLE week (id INTEGER, po INTEGER, week INTEGER)")
    db.executemany("INSERT INTO week VALUES (?,?,?)", [(row[0], row[12], row[13]) for row in run_rows])
    # Mailbox k of a post office: 1000 MB limit, 80% threshold; 300 MB plus 2 MB a week. In
    # every third post office mailbox 0 is red, 1 and 2 amber, and 3 grows 60 MB a week from
    # 500 MB (reaching its limit within weeks); every seventh has 3 red mailboxes.
    db.execute(f"""
        WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < {mailboxes - 1})
        INSERT INTO mailboxes
        SELECT w.id, 'user' || k.n, 'User ' || k.n,
               CASE WHEN w.po % 3 = 0 AND k.n = 0 THEN 1010
                    WHEN w.po % 7 = 1 AND k.n < 3 THEN 1020
                    WHEN w.po % 3 = 0 AND k.n IN (1, 2) THEN 850
                    WHEN w.po % 3 = 0 AND k.n = 3 THEN
                        min(990, 500 + 60 * (w.week - {runs - 1} + 8))
                    ELSE 300 + 2 * w.week + (k.n % 50) END,
               NULL, NULL, NULL, 1000, 80, '', 'uid' || k.n
        FROM week w CROSS JOIN k ORDER BY w.id, k.n""")
    db.execute("UPDATE runs SET total_mb = (SELECT sum(size_mb) FROM mailboxes WHERE run_id = runs.id)")
    db.commit()
    db.close()


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    make(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
