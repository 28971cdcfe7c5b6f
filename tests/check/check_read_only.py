#!/usr/bin/env python3
"""The commands that only read the history store, run as a user who may read the store but not
write its folder: the check, list, report and mailbox do their work and leave every byte of the
folder as it was, whether a recorder has the store open (its write-ahead log beside it) or not.
An empty store file is UNKNOWN to the check and stays 0 bytes.

    check_read_only.py KESTRAMA32

Needs root (to run the commands as another user); exits 77 (skipped) otherwise.
"""
import hashlib
import os
import pathlib
import pwd
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_check_store  # noqa: E402

READER = "nobody"


def snapshot(folder):
    """Every file of the folder: its name, size, mode and a digest of its bytes."""
    files = {}
    for p in sorted(pathlib.Path(folder).iterdir()):
        st = p.stat()
        files[p.name] = (st.st_size, st.st_mode, hashlib.sha256(p.read_bytes()).hexdigest())
    return files


def run_as_reader(*args):
    return subprocess.run(["runuser", "-u", READER, "--", *args], capture_output=True, text=True,
                          timeout=60)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if os.geteuid() != 0:
        print("skipped: needs root to run the commands as another user")
        return 77
    program = sys.argv[1]
    failures = []

    def expect(what, ok, detail=""):
        if not ok:
            failures.append(f"{what}: {detail}")

    with tempfile.TemporaryDirectory() as top:
        os.chmod(top, 0o755)
        folder = os.path.join(top, "store")
        out = os.path.join(top, "out")
        os.mkdir(folder, 0o755)
        os.mkdir(out, 0o755)
        # The reports go to a folder of the reader's own.
        os.chown(out, pwd.getpwnam(READER).pw_uid, -1)
        store = os.path.join(folder, "history.sqlite")
        make_check_store.make(store, 3, 4, 20)
        os.chmod(store, 0o644)
        # A recording store is in WAL mode; the one made here is too, as the program keeps it.
        db = sqlite3.connect(store)
        db.execute("PRAGMA journal_mode=WAL")
        db.close()
        empty = os.path.join(folder, "empty.sqlite")
        open(empty, "w").close()

        for recorder in (False, True):
            holder = None
            if recorder:
                # A recorder at work: the write-ahead log and its index lie beside the store.
                holder = sqlite3.connect(store)
                holder.execute("PRAGMA journal_mode=WAL")
                holder.execute("UPDATE runs SET log_bytes = log_bytes + 1")
                holder.commit()
                for end in ("-wal", "-shm"):
                    os.chmod(store + end, 0o644)
            when = "with a recorder" if recorder else "alone"
            before = snapshot(folder)
            r = run_as_reader(program, "history", "check", f"--history={store}")
            expect(f"check {when}: state", r.returncode == 2, r.stdout + r.stderr)
            expect(f"check {when}: summary",
                   r.stdout.startswith("KESTRAMA32 CRITICAL - 2 of 3 post offices: "), r.stdout)
            r = run_as_reader(program, "history", "list", f"--history={store}")
            expect(f"list {when}", r.returncode == 0 and "Harbour" in r.stdout, r.stdout + r.stderr)
            r = run_as_reader(program, "history", "mailbox", f"--history={store}", "user3")
            expect(f"mailbox {when}", r.returncode == 0 and r.stdout.count("\n") == 13,
                   r.stdout + r.stderr)
            r = run_as_reader(program, "history", "report", f"--history={store}", "--po",
                              "Quay", os.path.join(out, f"quay-{int(recorder)}"))
            expect(f"report {when}", r.returncode == 0, r.stdout + r.stderr)
            expect(f"report {when}: files",
                   os.path.exists(os.path.join(out, f"quay-{int(recorder)}-trends.html")))
            expect(f"folder unchanged {when}", snapshot(folder) == before,
                   f"{before} then {snapshot(folder)}")
            if holder:
                holder.close()

        r = run_as_reader(program, "history", "check", f"--history={empty}")
        expect("empty store: state", r.returncode == 3, r.stdout)
        expect("empty store: line", r.stdout == "KESTRAMA32 UNKNOWN - the history store is "
               f"empty, no run recorded yet: {empty}\n", r.stdout)
        expect("empty store: 0 bytes", os.path.getsize(empty) == 0)
        r = run_as_reader(program, "history", "list", f"--history={empty}")
        expect("empty store: list", r.returncode == 0 and "no runs yet" in r.stdout,
               r.stdout + r.stderr)
        expect("empty store: still 0 bytes", os.path.getsize(empty) == 0)

    for f in failures:
        print("FAILED", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
