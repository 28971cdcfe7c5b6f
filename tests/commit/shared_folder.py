#!/usr/bin/env python3
"""Runs by root into a sticky, world-writable folder, where another local user plants files.

usage: shared_folder.py KESTRAMA32 SHIM SAMPLES_DIR

Needs root and useradd (skipped otherwise, exit 77). The other user's steps run through runuser.
  - A run killed between its renames leaves a temporary file's name free; the other user puts a
    file there; the next run must not put that file in place of a report.
  - Files of the other user's at the reports' names, with set-user-ID and set-group-ID bits: the
    new reports are root's, without those bits, with the umask's mode.
  - The other user holds a lock on the folder: the run does not wait for it. The other user's
    file at the lock file's name: the run fails at once, naming it. The other user's file at
    the journal's name: not followed, and the run goes on.
  - A failed run's metrics file: the previous file is a link to a private file, or the other
    user's file; its content is not copied into the new file.
"""
import os
import pwd
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

KESTRAMA32, SHIM, SAMPLES = sys.argv[1:4]
USER = "k32other"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def as_other(*command, wait=True):
    args = ["runuser", "-u", USER, "--"] + list(command)
    if not wait:
        # A group of its own, so that the whole of it can be ended.
        return subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
    return subprocess.run(args, capture_output=True, timeout=30)


def lock_of(base):
    h = 0xcbf29ce484222325
    for c in os.path.basename(base).encode():
        h = ((h ^ c) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return os.path.join(os.path.dirname(base), ".kestrama32-%016x.lock" % h)


def main(root):
    os.chmod(root, 0o755)
    shared, private = os.path.join(root, "shared"), os.path.join(root, "private")
    os.makedirs(shared)
    os.chmod(shared, 0o1777)
    os.makedirs(private, mode=0o700)
    log, empty = os.path.join(private, "po.log"), os.path.join(private, "empty.log")
    shutil.copyfile(os.path.join(SAMPLES, "english-gw652.log"), log)
    open(empty, "wb").close()
    db, base, prom = (os.path.join(private, "h.sqlite"), os.path.join(shared, "po"),
                      os.path.join(shared, "po.prom"))
    other = pwd.getpwnam(USER).pw_uid

    def run(log_path, env=None, timeout=60):
        args = [KESTRAMA32, "/IN:" + log_path, "/OUT:" + base, "/OPTIONS:5110;.",
                "/HISTORY:" + db, "/METRICS:" + prom]
        # The shim is loaded before a sanitizer's runtime, which must not refuse it.
        sanitizer = "verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", "")
        p = subprocess.run(args, capture_output=True, timeout=timeout,
                           env=dict(os.environ, XDG_STATE_HOME=private, ASAN_OPTIONS=sanitizer,
                                    **(env or {})))
        return p.returncode, p.stderr.decode("utf-8", "replace")

    def clean():
        for n in os.listdir(shared):
            os.remove(os.path.join(shared, n))
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(db + suffix):
                os.remove(db + suffix)

    os.umask(0o022)

    # A killed run's renamed temporary: its name taken by the other user's file.
    clean()
    trace = os.path.join(private, "trace")
    check(run(log, {"LD_PRELOAD": SHIM, "IOFAULT_TRACE": trace})[0] == 0, "traced run failed")
    with open(trace) as f:
        renames = [l.split() for l in f if l.split()[1] == "rename"]
    os.remove(trace)
    # The journal's own rename comes first; the run is killed before its second report's.
    kill_at = int(renames[2][0])
    clean()
    code, _ = run(log, {"LD_PRELOAD": SHIM, "IOFAULT_AT": str(kill_at), "IOFAULT_ERRNO": "KILL"})
    journal = lock_of(base)[:-len(".lock")] + ".journal"
    first_report = None
    if os.path.exists(journal):
        for line in open(journal).read().splitlines():
            words = line.split(" ")
            if words[0] == "file" and words[2] == os.path.join(shared, "po.csv"):
                first_report = words[1]
    if check(code == -9, "killed run: exit %s" % code) and check(
            first_report and not os.path.exists(first_report),
            "no journal naming the first report, or its temporary is still there"):
        written = open(os.path.join(shared, "po.csv"), "rb").read()
        as_other("sh", "-c", "printf 'planted\\r\\n' > '%s'" % first_report)
        check(os.stat(first_report).st_uid == other, "the other user's file was not planted")
        code, err = run(empty)
        check(code == 3, "recovery after the planted file: exit %s, %r" % (code, err))
        st = os.stat(os.path.join(shared, "po.csv"))
        check(st.st_uid == 0 and open(os.path.join(shared, "po.csv"), "rb").read() == written,
              "the planted file was put in place of po.csv")
        check(os.path.exists(first_report), "the planted file was removed")

    # The other user's files at the reports' names, with set-user-ID and set-group-ID bits.
    clean()
    names = ("po.csv", "po.mht", "po-trends.html", "po-trends.csv", "po.prom")
    for n in names:
        path = os.path.join(shared, n)
        as_other("sh", "-c", "echo planted > '%s' && chmod 6777 '%s'" % (path, path))
    code, err = run(log)
    check(code == 0 and err == "", "run over the other user's files: exit %s, %r" % (code, err))
    for n in names:
        st = os.lstat(os.path.join(shared, n))
        check(st.st_uid == 0 and stat.S_IMODE(st.st_mode) == 0o644,
              "%s: owner %d, mode %o" % (n, st.st_uid, stat.S_IMODE(st.st_mode)))

    # The other user holds the folder, then plants a file at the lock file's name.
    holder = as_other("flock", "-s", shared, "sleep", "30", wait=False)
    time.sleep(0.5)
    try:
        code, err = run(log, timeout=20)
        check(code == 0 and err == "", "folder held by the other user: exit %s, %r" % (code, err))
    except subprocess.TimeoutExpired:
        check(False, "folder held by the other user: the run waited")
    finally:
        os.killpg(holder.pid, signal.SIGKILL)
        holder.wait()
    lock = lock_of(base)
    as_other("touch", lock)
    before = {n: open(os.path.join(shared, n), "rb").read() for n in names}
    code, err = run(log, timeout=20)
    check(code == 1 and len(err.splitlines()) == 1 and lock in err,
          "the other user's lock file: exit %s, %r" % (code, err))
    check(all(open(os.path.join(shared, n), "rb").read() == before[n] for n in names),
          "the other user's lock file: the reports changed")
    os.remove(lock)
    # The other user's file at the journal's name is not followed, and does not stop the run.
    journal = lock[:-len(".lock")] + ".journal"
    as_other("sh", "-c", "printf 'kestrama32 journal 2\nend\ncommit\n' > '%s'" % journal)
    code, err = run(log, timeout=20)
    check(code == 0 and len(err.splitlines()) == 1 and journal in err,
          "the other user's journal: exit %s, %r" % (code, err))
    check(not os.path.exists(journal), "the other user's journal: a journal is left")

    # A failed run's metrics file over a link to a private file, or over the other user's file.
    secret = os.path.join(private, "secret.prom")
    with open(secret, "w") as f:
        f.write('kestrama32_run_success{po="secret"} 1\nsecret_value 42\n')
    os.chmod(secret, 0o600)
    for kind in ("link", "other user's file"):
        os.remove(prom)
        if kind == "link":
            as_other("ln", "-s", secret, prom)
        else:
            as_other("sh", "-c", "printf 'kestrama32_run_success{po=\"theirs\"} 1\\n"
                     "their_value 7\\n' > '%s'" % prom)
        code, _ = run(empty)
        check(code == 3, "failed run over a %s: exit %s" % (kind, code))
        text = open(prom, "rb").read() if not os.path.islink(prom) else b"(still a link)"
        check(b"secret" not in text and b"theirs" not in text and b"value" not in text,
              "failed run over a %s copied it: %r" % (kind, text))
        check(os.stat(prom).st_uid == 0, "failed run over a %s: not root's file" % kind)


if os.geteuid() != 0 or not shutil.which("runuser"):
    print("needs root and runuser")
    sys.exit(77)
created = False
try:
    pwd.getpwnam(USER)
except KeyError:
    if subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", USER],
                      capture_output=True).returncode != 0:
        print("useradd failed")
        sys.exit(77)
    created = True
try:
    with tempfile.TemporaryDirectory(prefix="k32-shared-") as root:
        main(root)
finally:
    if created:
        subprocess.run(["userdel", USER], capture_output=True)
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
