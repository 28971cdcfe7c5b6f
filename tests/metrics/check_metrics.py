#!/usr/bin/env python3
"""The metrics files of real batch runs, read by the tools that consume them.

usage: check_metrics.py promtool|served KESTRAMA32 LOGS_DIR

Records the logs of LOGS_DIR (three runs of the post office Harbour, weeks apart, and one of a
second post office, Lighthouse) with /HISTORY: and /METRICS:, each post office into a file of
its own in one folder, the switches in either order.

promtool: `promtool check metrics` passes on both files, after good runs and after a failed
one; the failed run's file says 0 for success and keeps the last good figures and the last
success. Also: a run whose alert cannot be sent says 0 for success; a failed first run names its
post office after its file; full names only when asked for; a metrics folder that is missing or
not writable fails the run at once, before any report is written.

served: a node exporter started on 127.0.0.1 with only its textfile collector, pointed at the
folder, serves the series of both post offices side by side, the escaped labels read back as
they were in the log.
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

RUNS = ("harbour-1", "harbour-2", "lighthouse-1", "harbour-3")
HARBOUR = 'po="Harbour",po_path="FS1\\\\MAIL:\\\\grpwise\\\\harbour"'
DSMITH = 'user="DSMITH"'
DSMITH_FULLNAME = 'user="DSMITH",fullname="Smith; Jo \\"JJ\\", Ann"'
VERSION = re.search(r'kProgramVersion = "([^"]+)"', open(os.path.join(
    os.path.dirname(__file__), "..", "..", "src", "state", "ProgramVersion.h")).read()).group(1)


def record(kestrama, logs, out, part=""):
    """Runs the four logs; returns the folder of the metrics files."""
    folder = os.path.join(out, "textfile")
    os.mkdir(folder)
    store = os.path.join(out, "history.sqlite")
    for number, run in enumerate(RUNS):
        metrics = "/METRICS:" + os.path.join(folder, run.split("-")[0] + ".prom") + part
        history = "/HISTORY:" + store
        last = [metrics, history] if number % 2 else [history, metrics]
        subprocess.run([kestrama, "/IN:" + os.path.join(logs, run + ".log"),
                        "/OUT:" + os.path.join(out, run), "/OPTIONS:5130;."] + last, check=True)
    return folder


LABEL = re.compile(r'(\w+)="((?:[^"\\]|\\.)*)"')


def key(series):
    """A series with its labels in name order, as an exporter serves them."""
    name, _, labels = series.partition("{")
    if not labels:
        return name
    return name + "{" + ",".join(sorted('%s="%s"' % m for m in LABEL.findall(labels))) + "}"


def samples(text):
    """The sample lines of a file or a page: {series with its labels in order: value}."""
    found = {}
    for line in text.splitlines():
        if line and not line.startswith("#"):
            series, value = line.rsplit(" ", 1)
            found[key(series)] = float(value)
    return found


def expect(found, series, value):
    series = key(series)
    assert series in found, "missing %s among\n%s" % (series, "\n".join(sorted(found)))
    assert found[series] == value, "%s: %r, expected %r" % (series, found[series], value)


def check_harbour(found):
    expect(found, "kestrama32_run_success{%s}" % HARBOUR, 1)
    expect(found, "kestrama32_mailboxes{%s}" % HARBOUR, 5)
    expect(found, "kestrama32_log_timestamp_seconds{%s}" % HARBOUR, 1770602400)
    expect(found, 'kestrama32_mailboxes_by_band{%s,band="red"}' % HARBOUR, 1)
    expect(found, 'kestrama32_mailboxes_by_band{%s,band="nolimit"}' % HARBOUR, 1)
    expect(found, "kestrama32_mailbox_size_bytes{%s,%s}" % (HARBOUR, DSMITH), 600 << 20)
    expect(found, "kestrama32_mailbox_limit_bytes{%s,%s}" % (HARBOUR, DSMITH), 500 << 20)
    # Red: the limit was reached at the log's date.
    expect(found, "kestrama32_mailbox_limit_reached_timestamp_seconds{%s,%s}" % (HARBOUR, DSMITH),
           1770602400)
    expect(found, 'kestrama32_build_info{%s,version="%s"}' % (HARBOUR, VERSION), 1)
    for days, count in ((7, 0), (30, 0), (90, 1)):
        expect(found, 'kestrama32_mailboxes_near_limit{%s,within_days="%d"}' % (HARBOUR, days),
               count)
    expect(found, "kestrama32_mailboxes_unlisted{%s}" % HARBOUR, 0)
    success = key("kestrama32_last_success_timestamp_seconds{%s}" % HARBOUR)
    assert found[success] == found[key("kestrama32_run_end_timestamp_seconds{%s}" % HARBOUR)]
    assert not any("fullname=" in s or "seconds_to_limit" in s for s in found), found


def promtool(path):
    with open(path, "rb") as f:
        r = subprocess.run(["promtool", "check", "metrics"], stdin=f, capture_output=True,
                           text=True)
    assert r.returncode == 0, "promtool on %s: %s%s" % (path, r.stdout, r.stderr)


def check_promtool(kestrama, logs):
    with tempfile.TemporaryDirectory() as out:
        folder = record(kestrama, logs, out)
        assert sorted(os.listdir(folder)) == ["harbour.prom", "lighthouse.prom"], \
            os.listdir(folder)
        for name in ("harbour.prom", "lighthouse.prom"):
            promtool(os.path.join(folder, name))
        harbour = os.path.join(folder, "harbour.prom")
        with open(harbour, encoding="utf-8") as f:
            good = samples(f.read())
        check_harbour(good)
        # A log that cannot be read: the run fails, the file says so and keeps the figures.
        r = subprocess.run([kestrama, "/IN:" + os.path.join(out, "missing.log"),
                            "/OUT:" + os.path.join(out, "harbour-3"), "/OPTIONS:5130;.",
                            "/METRICS:" + harbour], capture_output=True, text=True)
        assert r.returncode == 1, r
        promtool(harbour)
        with open(harbour, encoding="utf-8") as f:
            failed = samples(f.read())
        expect(failed, "kestrama32_run_success{%s}" % HARBOUR, 0)
        end = key("kestrama32_run_end_timestamp_seconds{%s}" % HARBOUR)
        assert failed[end] >= good[end], (failed[end], good[end])
        for series, value in good.items():
            if not series.startswith(("kestrama32_run_success", "kestrama32_run_end")):
                expect(failed, series, value)
        assert sorted(os.listdir(folder)) == ["harbour.prom", "lighthouse.prom"]
    check_first_failures(kestrama)
    check_alert_failed(kestrama, logs)
    check_fullname(kestrama, logs)
    check_folder(kestrama, logs)
    print("promtool passes on both post offices' files, after a failed run too")


def check_first_failures(kestrama):
    """Two post offices whose first runs fail: each file names its own post office, and the
    collector gets no two series alike."""
    with tempfile.TemporaryDirectory() as out:
        names = {}
        for po in ("harbour", "lighthouse"):
            path = os.path.join(out, po + ".prom")
            r = subprocess.run([kestrama, "/IN:" + os.path.join(out, po + ".log"),
                                "/OUT:" + os.path.join(out, po), "/OPTIONS:5130;.",
                                "/METRICS:" + path], capture_output=True, text=True)
            assert r.returncode == 1, r
            promtool(path)
            with open(path, encoding="utf-8") as f:
                found = samples(f.read())
            labels = 'po="%s",po_path="%s"' % (po, os.path.join(out, po + ".log"))
            expect(found, "kestrama32_run_success{%s}" % labels, 0)
            expect(found, 'kestrama32_build_info{%s,version="%s"}' % (labels, VERSION), 1)
            assert not any("last_success" in s for s in found), found
            names[po] = set(found)
        assert not names["harbour"] & names["lighthouse"], names


def check_alert_failed(kestrama, logs):
    """An alert that cannot be sent: the run fails, and so does its metrics file."""
    with tempfile.TemporaryDirectory() as out:
        path = os.path.join(out, "harbour.prom")
        r = subprocess.run([kestrama, "/IN:" + os.path.join(logs, "harbour-1.log"),
                            "/OUT:" + os.path.join(out, "harbour"), "/OPTIONS:5130;.",
                            "/HISTORY:" + os.path.join(out, "h.sqlite"), "/METRICS:" + path,
                            "/ALERT:ops@example.org"],
                           capture_output=True, text=True,
                           env=dict(os.environ, SENDMAIL=os.path.join(out, "no-mailer")))
        assert r.returncode == 1 and "alert was not sent" in r.stderr, r
        promtool(path)
        with open(path, encoding="utf-8") as f:
            found = samples(f.read())
        expect(found, "kestrama32_run_success{%s}" % HARBOUR, 0)
        expect(found, "kestrama32_mailboxes{%s}" % HARBOUR, 5)
        # No run of this post office has succeeded yet.
        assert not any("last_success" in s for s in found), found


def check_fullname(kestrama, logs):
    with tempfile.TemporaryDirectory() as out:
        folder = record(kestrama, logs, out, ",FULLNAME")
        harbour = os.path.join(folder, "harbour.prom")
        promtool(harbour)
        with open(harbour, encoding="utf-8") as f:
            found = samples(f.read())
        expect(found, "kestrama32_mailbox_size_bytes{%s,%s}" % (HARBOUR, DSMITH_FULLNAME),
               600 << 20)


def check_folder(kestrama, logs):
    """A metrics folder the run cannot write into: one line naming it, and nothing written."""
    with tempfile.TemporaryDirectory() as out:
        os.chmod(out, 0o755)
        locked = os.path.join(out, "locked")
        os.mkdir(locked, 0o555)
        # Root may write anywhere: the locked folder is then tried by another user.
        other = ["runuser", "-u", "nobody", "--"] if os.geteuid() == 0 else []
        for runner, folder in (([], os.path.join(out, "missing")), (other, locked)):
            r = subprocess.run(runner + [kestrama, "/IN:" + os.path.join(logs, "harbour-1.log"),
                                         "/OUT:" + os.path.join(out, "harbour"),
                                         "/OPTIONS:5130;.",
                                         "/METRICS:" + os.path.join(folder, "harbour.prom")],
                               capture_output=True, text=True)
            assert r.returncode != 0, r
            lines = r.stderr.strip().splitlines()
            assert len(lines) == 1 and folder in lines[0] and "Metrics folder" in lines[0], r
            assert sorted(os.listdir(out)) == ["locked"], os.listdir(out)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def scrape(url, deadline):
    while True:
        try:
            with urllib.request.urlopen(url, timeout=5) as page:
                return page.read().decode("utf-8")
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def check_served(kestrama, logs):
    exporter = shutil.which("prometheus-node-exporter") or shutil.which("node_exporter")
    assert exporter, "prometheus-node-exporter is not installed"
    with tempfile.TemporaryDirectory() as out:
        folder = record(kestrama, logs, out)
        port = free_port()
        server = subprocess.Popen(
            [exporter, "--collector.disable-defaults", "--collector.textfile",
             "--collector.textfile.directory=" + folder,
             "--web.listen-address=127.0.0.1:%d" % port],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            page = scrape("http://127.0.0.1:%d/metrics" % port, time.monotonic() + 20)
        finally:
            server.terminate()
            _, err = server.communicate(timeout=10)
        found = samples(page)
        check_harbour(found)
        expect(found, "node_textfile_scrape_error", 0)
        # The two post offices side by side in each family.
        offices = {m.group(1) for s in found
                   for m in [re.match(r'kestrama32_mailboxes\{po="([^"]*)"', s)] if m}
        assert offices == {"Harbour", "Lighthouse"}, (offices, err)
    print("the node exporter serves both post offices side by side")


def main():
    mode, kestrama, logs = sys.argv[1:4]
    {"promtool": check_promtool, "served": check_served}[mode](kestrama, logs)


if __name__ == "__main__":
    main()
