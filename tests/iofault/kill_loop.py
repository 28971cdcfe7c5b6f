#!/usr/bin/env python3
"""A run that keeps history and writes a metrics file in a folder of its own, killed before each
of its file-system calls in turn, and then the runs that recover what it left.

usage: kill_loop.py KESTRAMA32 SHIM SAMPLES_DIR

The shim (iofault.c, preloaded) kills the run (SIGKILL) just before its Nth counted call, for
every N of a clean run. After each kill:
  (a) a run with the history store moved away: when the killed run's journal has no commit mark
      it must exit 1 with one line naming the journal and change nothing; with the mark it
      finishes from the journal alone;
  (b) a run with the store back, and
  (c) `history report` on the base spelled another way (through ".." from another folder),
      in turns (b) then (c) or (c) then (b), so that each is the first to find a journal.
The runs in (a) and (b) read a log without statistics, so that they change nothing themselves
(but mark the metrics file failed, which keeps its figures). After (b) and (c) the reports, the
trend reports, the metrics file and the store tell the same story: the killed run's files and
record, or the previous ones and no record of it; and no temporary file is left in any folder.
"""
import contextlib
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

KESTRAMA32, SHIM, SAMPLES = sys.argv[1:4]
REPORTS = ("po1.csv", "po1.mht", "po1-trends.html", "po1-trends.csv")
# The metrics file's series that change from run to run (times) or with a failed run.
VARYING = ("kestrama32_run_end_timestamp_seconds", "kestrama32_run_duration_seconds",
           "kestrama32_run_success", "kestrama32_last_success_timestamp_seconds")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def main(root):
    out, metrics, state = (os.path.join(root, n) for n in ("out", "metrics", "state"))
    for d in (out, metrics, state):
        os.makedirs(d)
    program = os.path.join(root, os.path.basename(KESTRAMA32))
    shutil.copy2(KESTRAMA32, program)  # its debug log stays in the sandbox
    base, db = os.path.join(out, "po1"), os.path.join(root, "history.sqlite")
    prom = os.path.join(metrics, "po1.prom")
    first, second, empty = (os.path.join(root, n) for n in ("week1.log", "week2.log", "empty.log"))
    shutil.copyfile(os.path.join(SAMPLES, "english-gw652.log"), first)
    with open(first, "rb") as f:
        log = f.read()
    with open(second, "wb") as f:
        f.write(log.replace(b"March 7, 2005", b"March 14, 2005"))
    open(empty, "wb").close()
    elsewhere = os.path.join(root, "elsewhere")
    os.makedirs(elsewhere)

    def env_of(kill_at=0, calls_file=None):
        env = dict(os.environ, XDG_STATE_HOME=state,
                   ASAN_OPTIONS="verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", ""))
        if kill_at or calls_file:
            env.update(LD_PRELOAD=SHIM, IOFAULT_AT=str(kill_at), IOFAULT_ERRNO="KILL")
            if calls_file:
                env["IOFAULT_REPORT"] = calls_file
        return env

    def run(log_path, kill_at=0, calls_file=None):
        args = [program, "/IN:" + log_path, "/OUT:" + base, "/OPTIONS:5110;.", "/HISTORY:" + db,
                "/METRICS:" + prom]
        p = subprocess.run(args, env=env_of(kill_at, calls_file), capture_output=True, timeout=60)
        return p.returncode, p.stderr.decode("utf-8", "replace")

    def history_report():
        # The same reports, named from another folder and through "..".
        spelled = os.path.join("..", "out", "..", "out", "po1")
        p = subprocess.run([program, "history", "report", "--history=" + db, spelled],
                           env=env_of(), cwd=elsewhere, capture_output=True, timeout=60)
        return p.returncode, p.stderr.decode("utf-8", "replace")

    def normalized(text):
        return b"\n".join(l for l in text.split(b"\n")
                          if not any(l.startswith(v.encode()) for v in VARYING))

    def files():
        found = {n: open(os.path.join(out, n), "rb").read() for n in REPORTS
                 if os.path.exists(os.path.join(out, n))}
        if os.path.exists(prom):
            found["po1.prom"] = normalized(open(prom, "rb").read())
        return found

    def snapshot():
        """Every file of both folders, hidden ones included, as it is; but for the lock file,
        which a killed run leaves and the next one takes over."""
        return {os.path.join(d, n): open(os.path.join(d, n), "rb").read()
                for d in (out, metrics) for n in sorted(os.listdir(d)) if not n.endswith(".lock")}

    # Each connection is closed at once: one left open would keep the files that each round
    # replaces open in this process, and its next connection would read them.
    def runs():
        with contextlib.closing(sqlite3.connect(db)) as c:
            return [r[0] for r in c.execute("SELECT processed_on FROM runs ORDER BY id")]

    def settle():
        """Folds the store's write-ahead log into the file, so that the file alone is the store."""
        with contextlib.closing(sqlite3.connect(db)) as c:
            c.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        for suffix in ("-wal", "-shm"):
            if os.path.exists(db + suffix):
                os.remove(db + suffix)

    def move_store(src, dst):
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(src + suffix):
                os.rename(src + suffix, dst + suffix)

    def journal():
        names = [n for n in os.listdir(out) if n.endswith(".journal")]
        return open(os.path.join(out, names[0]), "rb").read() if names else None

    # The week after: the reports and the record the killed run would have made.
    check(run(first) == (0, ""), "first week: clean run failed")
    check(run(second) == (0, ""), "second week: clean run failed")
    after = files()
    # The week before: what stays when the killed run's record did not get in.
    for d in (out, metrics):
        shutil.rmtree(d)
        os.makedirs(d)
    os.remove(db)
    check(run(first) == (0, ""), "first week again: clean run failed")
    settle()
    before = files()
    check(set(before) == set(REPORTS) | {"po1.prom"} and set(after) == set(before),
          "reports missing")
    saved_out, saved_metrics = os.path.join(root, "saved-out"), os.path.join(root, "saved-metrics")
    shutil.copytree(out, saved_out)
    shutil.copytree(metrics, saved_metrics)
    shutil.copyfile(db, db + ".saved")

    calls_file = os.path.join(root, "calls")
    check(run(second, 0, calls_file) == (0, ""), "counted run failed")
    with open(calls_file) as f:
        calls = int(f.read())

    def agree(where):
        recorded = runs()
        now = files()
        if len(recorded) == 2:
            check(now == after, "%s: the record is in, the files are %s" % (
                where, [n for n in after if now.get(n) != after[n]]))
        else:
            check(len(recorded) == 1 and now == before, "%s: no record, the files are %s" % (
                where, [n for n in before if now.get(n) != before[n]]))

    def no_temporaries(where, folders):
        left = [n for d in folders for n in os.listdir(d) if n.startswith(".kestrama32-")]
        check(not left, "%s: left %s" % (where, left))

    counts = {"deferred": 0, "marked": 0, "found by history report": 0}
    for n in range(1, calls + 1):
        for d, saved in ((out, saved_out), (metrics, saved_metrics)):
            shutil.rmtree(d)
            shutil.copytree(saved, d)
        for suffix in ("-wal", "-shm"):
            if os.path.exists(db + suffix):
                os.remove(db + suffix)
        shutil.copyfile(db + ".saved", db)
        code, _ = run(second, n)
        where = "killed before call %d of %d" % (n, calls)
        if not check(code == -9, "%s: exit %s, not killed" % (where, code)):
            continue
        # (a) The store cannot be asked.
        left = journal()
        marked = left is not None and left.endswith(b"\ncommit\n")
        away = db + ".away"
        move_store(db, away)
        kept = snapshot()
        code, err = run(empty)
        move_store(away, db)
        if left is not None and not marked:
            counts["deferred"] += 1
            check(code == 1 and len(err.splitlines()) == 1 and ".journal" in err,
                  "%s, store away: exit %s, %r" % (where, code, err))
            now = snapshot()
            check(now == kept, "%s, store away: changed %s" % (
                where, sorted(set(n for n in set(now) | set(kept) if now.get(n) != kept.get(n)))))
        else:
            counts["marked"] += marked
            check(code == 3, "%s, store away: exit %s, %r" % (where, code, err))
            agree(where + ", store away")
            no_temporaries(where + ", store away", (out, metrics))
        # (b) and (c) in turns.
        steps = ("run", "report") if n % 2 else ("report", "run")
        for step in steps:
            had_journal = journal() is not None
            if step == "run":
                code, err = run(empty)
                check(code == 3, "%s, next run: exit %s, %r" % (where, code, err))
                lines = [l for l in err.splitlines() if l != "kestrama32: No statistics detected."]
            else:
                code, err = history_report()
                check(code == 0, "%s, history report: exit %s, %r" % (where, code, err))
                lines = err.splitlines()
                counts["found by history report"] += had_journal and not journal()
            check(len(lines) <= 1, "%s, %s: said %r" % (where, step, err))
            check(journal() is None, "%s, %s: the journal is left" % (where, step))
            agree("%s, %s" % (where, step))
            # `history report` knows no metrics file: its folder is cleaned by the next run.
            no_temporaries("%s, %s" % (where, step), (out, metrics) if step == "run" else (out,))
        no_temporaries(where, (out, metrics))
    print("%d kills: %s" % (calls, counts))
    check(counts["deferred"] > 0 and counts["marked"] > 0 and counts["found by history report"] > 0,
          "not every kind of journal was met: %s" % counts)


with tempfile.TemporaryDirectory(prefix="k32-kill-") as root:
    main(root)
for f in failures[:40]:
    print("FAIL:", f)
if len(failures) > 40:
    print("... and %d more" % (len(failures) - 40))
sys.exit(1 if failures else 0)
