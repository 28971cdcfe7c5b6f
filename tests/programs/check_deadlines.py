#!/usr/bin/env python3
"""Checks that a batch run never hangs on what it waits for.

usage: check_deadlines.py KESTRAMA32 SAMPLES

- A history server that takes the connection and never answers: a batch run gives up after the
  default connect timeout of ten seconds with exit code 1 and one line naming the server, and
  `history check` with UNKNOWN (exit code 3); a SIGTERM while the run waits for the server ends
  it within a second, by that signal.
- A mail program that never ends (a script whose own child sleeps): the run kills it at the
  mail deadline (KESTRAMA32_MAIL_TIMEOUT) with exit code 1, one line naming it, and the reports
  and the history in place; a SIGTERM while the mail program runs ends the run within a second,
  by that signal. Neither leaves a process of the mail program behind.
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = "english-gw652.log"
MARK = "7311"  # the sleep of the mail program's child, to find it in the process table


def check(ok, message):
    if not ok:
        raise AssertionError(message)


class SilentServer:
    """Takes every connection on the loopback address and never says a word."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                self.held.append(self.sock.accept()[0])
            except OSError:
                return


def timed(argv, env=None):
    start = time.monotonic()
    done = subprocess.run(argv, capture_output=True, text=True, env=env, timeout=120)
    return done, time.monotonic() - start


def left_behind(script):
    """The processes still running the mail program, or its child."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if script.encode() in argv or (b"sleep" in argv[0] and MARK.encode() in argv):
            found.append((pid, argv))
    return found


def stopped_within(p, start, limit):
    """Waits for `p`; how long after `start` it ended."""
    try:
        p.wait(timeout=30)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    took = time.monotonic() - start
    check(took < limit, "the run ended %.2f s after SIGTERM" % took)
    return took


def check_server(kestrama32, samples, work):
    server = SilentServer()
    where = "host=127.0.0.1 port=%d dbname=k32 user=ann" % server.port
    run = [kestrama32, "/IN:" + os.path.join(samples, SAMPLE), "/OUT:" + os.path.join(work, "po"),
           "/OPTIONS:5130;.", "/HISTORY:" + where]
    done, took = timed(run)
    lines = done.stderr.splitlines()
    check(done.returncode == 1 and 9 <= took < 15,
          "batch run: exit %d after %.1f s: %s" % (done.returncode, took, done.stderr))
    check(len(lines) == 1 and "did not answer within 10 seconds" in lines[0]
          and "127.0.0.1" in lines[0], "batch run: standard error %r" % done.stderr)
    check(not os.path.exists(os.path.join(work, "po.csv")), "batch run: a report was written")

    # The check's own timeout (10 s unless given) would end it as the connection gives up: a
    # longer one lets the connection's own deadline speak.
    done, took = timed([kestrama32, "history", "check", "-t", "30",
                        "--history=postgresql://ann:s3cret@127.0.0.1:%d/k32" % server.port])
    check(done.returncode == 3 and took < 12, "history check: exit %d after %.1f s: %s"
          % (done.returncode, took, done.stdout))
    check(done.stdout.startswith("KESTRAMA32 UNKNOWN - ") and done.stdout.count("\n") == 1
          and "did not answer" in done.stdout and "s3cret" not in done.stdout,
          "history check: %r" % done.stdout)

    p = subprocess.Popen(run, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(1.5)  # well into the wait for the server
    start = time.monotonic()
    p.send_signal(signal.SIGTERM)
    took = stopped_within(p, start, 1.0)
    err = p.stderr.read()
    check(p.returncode == -signal.SIGTERM, "SIGTERM while connecting: exit %d: %s"
          % (p.returncode, err))
    check("stopped by SIGTERM" in err, "SIGTERM while connecting: standard error %r" % err)
    return took


def mail_program(work):
    script = os.path.join(work, "k32-silent-mailer")
    with open(script, "w") as f:
        f.write("#!/bin/sh\ntouch \"$0.started\"\nsleep %s\n" % MARK)
    os.chmod(script, 0o755)
    return script


def weekly_log(work):
    made = subprocess.run([sys.executable, os.path.join(HERE, "..", "trends", "make_weeks.py"),
                           os.path.join(work, "logs"), "1", "20"],
                          capture_output=True, text=True, check=True)
    return made.stdout.split()[0]


def check_mail(kestrama32, work):
    script = mail_program(work)
    log = weekly_log(work)
    env = dict(os.environ, SENDMAIL=script, KESTRAMA32_MAIL_TIMEOUT="2")

    def argv(name):
        return [kestrama32, "/IN:" + log, "/OUT:" + os.path.join(work, name), "/OPTIONS:5130;.",
                "/HISTORY:" + os.path.join(work, name + ".sqlite"), "/ALERT:k32@localhost"]

    done, took = timed(argv("deadline"), env)
    named = [line for line in done.stderr.splitlines() if script in line]
    check(done.returncode == 1 and 2 <= took < 10,
          "mail deadline: exit %d after %.1f s: %s" % (done.returncode, took, done.stderr))
    check(len(named) == 1 and "did not end within 2 seconds" in named[0],
          "mail deadline: standard error %r" % done.stderr)
    for suffix in (".csv", ".mht", "-trends.html", "-trends.csv", ".sqlite"):
        check(os.path.exists(os.path.join(work, "deadline" + suffix)),
              "mail deadline: no deadline%s" % suffix)
    check(not left_behind(script), "mail deadline: left behind %r" % left_behind(script))

    env["KESTRAMA32_MAIL_TIMEOUT"] = "60"
    started = script + ".started"
    os.unlink(started)
    p = subprocess.Popen(argv("stopped"), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True)
    for _ in range(600):
        if os.path.exists(started) or p.poll() is not None:
            break
        time.sleep(0.05)
    check(os.path.exists(started), "SIGTERM during the mail: the mail program never started")
    time.sleep(0.2)
    start = time.monotonic()
    p.send_signal(signal.SIGTERM)
    took = stopped_within(p, start, 1.0)
    err = p.stderr.read()
    check(p.returncode == -signal.SIGTERM and "stopped by SIGTERM" in err,
          "SIGTERM during the mail: exit %d: %s" % (p.returncode, err))
    check(not left_behind(script), "SIGTERM during the mail: left behind %r"
          % left_behind(script))
    return took


def main():
    kestrama32, samples = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        connect = check_server(kestrama32, samples, work)
        mail = check_mail(kestrama32, work)
    print("deadlines: passed (SIGTERM ended the run %.2f s into a connect, %.2f s into the mail)"
          % (connect, mail))


if __name__ == "__main__":
    main()
