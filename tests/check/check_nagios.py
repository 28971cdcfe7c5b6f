#!/usr/bin/env python3
"""The check as a monitoring system runs it: a real Nagios 4 started on loopback, with its own
configuration in a temporary folder, checks stores of 3 and of 120 post offices every few
seconds. Nagios's own status data must then hold what the check wrote: the state, the whole
summary, the long output and every value of the performance data.

    check_nagios.py KESTRAMA32

Needs root (Nagios runs as an unprivileged user) and the nagios4 program; exits 77 (skipped)
otherwise.
"""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_check_store  # noqa: E402

NAGIOS = "/usr/sbin/nagios4"
USER, GROUP = "nobody", "nogroup"

CONFIG = """log_file={d}/nagios.log
cfg_file={d}/objects.cfg
object_cache_file={d}/objects.cache
precached_object_file={d}/objects.precache
resource_file={d}/resource.cfg
status_file={d}/status.dat
status_update_interval=1
nagios_user={user}
nagios_group={group}
check_external_commands=0
command_file={d}/nagios.cmd
lock_file={d}/nagios.lock
temp_file={d}/nagios.tmp
temp_path={d}
check_result_path={d}/checkresults
query_socket={d}/nagios.qh
state_retention_file={d}/retention.dat
retain_state_information=0
interval_length=1
check_workers=1
enable_notifications=0
enable_event_handlers=0
process_performance_data=0
check_service_freshness=0
max_service_check_spread=1
service_inter_check_delay_method=n
host_inter_check_delay_method=n
illegal_macro_output_chars=`~$&|'"<>
"""

OBJECTS = """define command {{
    command_name kestrama32_check
    command_line {program} history check --history=$ARG1$
}}
define command {{
    command_name nothing
    command_line /bin/true
}}
define timeperiod {{
    timeperiod_name always
    alias always
    sunday 00:00-24:00
    monday 00:00-24:00
    tuesday 00:00-24:00
    wednesday 00:00-24:00
    thursday 00:00-24:00
    friday 00:00-24:00
    saturday 00:00-24:00
}}
define contact {{
    contact_name operator
    alias operator
    service_notification_period always
    host_notification_period always
    service_notification_options n
    host_notification_options n
    service_notification_commands nothing
    host_notification_commands nothing
}}
define host {{
    host_name mailhost
    address 127.0.0.1
    check_command nothing
    max_check_attempts 1
    check_interval 3600
    active_checks_enabled 0
    check_period always
    notification_period always
    contacts operator
}}
"""

SERVICE = """define service {{
    host_name mailhost
    service_description {name}
    check_command kestrama32_check!{store}
    max_check_attempts 1
    check_interval 3
    retry_interval 3
    check_period always
    notification_period always
    contacts operator
}}
"""


def status_of(path):
    """The servicestatus blocks of status.dat by service description."""
    services = {}
    block = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.endswith("{"):
                block = {} if line.strip().startswith("servicestatus") else None
            elif line.strip() == "}":
                if block is not None and "service_description" in block:
                    services[block["service_description"]] = block
                block = None
            elif block is not None and "=" in line:
                key, value = line.strip().split("=", 1)
                block[key] = value
    return services


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if os.geteuid() != 0 or not os.access(NAGIOS, os.X_OK):
        print("skipped: needs root and " + NAGIOS)
        return 77
    program = os.path.abspath(sys.argv[1])
    failures = []

    def expect(what, ok, detail=""):
        if not ok:
            failures.append(f"{what}: {detail}")

    work = tempfile.mkdtemp()
    nagios = None
    try:
        os.chmod(work, 0o755)
        stores = {}
        for count in (3, 120):
            stores[f"k32_{count}"] = os.path.join(work, f"history-{count}.sqlite")
            make_check_store.make(stores[f"k32_{count}"], count, 3, 12)
        conf = os.path.join(work, "nagios")
        os.mkdir(conf)
        os.mkdir(os.path.join(conf, "checkresults"))
        with open(os.path.join(conf, "nagios.cfg"), "w") as f:
            f.write(CONFIG.format(d=conf, user=USER, group=GROUP))
        with open(os.path.join(conf, "resource.cfg"), "w") as f:
            f.write("$USER1$=/usr/lib/nagios/plugins\n")
        with open(os.path.join(conf, "objects.cfg"), "w") as f:
            f.write(OBJECTS.format(program=program))
            for name, store in stores.items():
                f.write(SERVICE.format(name=name, store=store))
        uid = pwd.getpwnam(USER).pw_uid
        for root, dirs, files in os.walk(conf):
            for name in [root] + [os.path.join(root, x) for x in dirs + files]:
                os.chown(name, uid, -1)
        check = subprocess.run([NAGIOS, "-v", os.path.join(conf, "nagios.cfg")],
                               capture_output=True, text=True)
        if check.returncode != 0:
            print(check.stdout + check.stderr)
            return 1
        nagios = subprocess.Popen(["runuser", "-u", USER, "--", NAGIOS,
                                   os.path.join(conf, "nagios.cfg")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        status_file = os.path.join(conf, "status.dat")
        deadline = time.monotonic() + 60
        services = {}
        while time.monotonic() < deadline:
            time.sleep(1)
            if os.path.exists(status_file):
                services = status_of(status_file)
                if all(services.get(n, {}).get("has_been_checked") == "1" for n in stores):
                    break
        for name, store in stores.items():
            s = services.get(name)
            if not s or s.get("has_been_checked") != "1":
                failures.append(f"{name}: never checked ({s})")
                continue
            # The same check by hand, as the same user, for what Nagios must have kept.
            r = subprocess.run(["runuser", "-u", USER, "--", program, "history", "check",
                                f"--history={store}"], capture_output=True, text=True)
            lines = r.stdout.rstrip("\n").split("\n")
            first, _, perf = lines[0].partition(" | ")
            long_lines, long_perf = [], []
            for i, line in enumerate(lines[1:]):
                text, bar, values = line.partition(" | ")
                if long_perf or bar:
                    long_perf.append(values if bar else line)
                    if bar:
                        long_lines.append(text)
                else:
                    long_lines.append(text)
            expect(f"{name}: output within 8 KB", len(r.stdout.encode()) <= 8192,
                   len(r.stdout.encode()))
            expect(f"{name}: state", s.get("current_state") == str(r.returncode),
                   f"{s.get('current_state')} against {r.returncode}")
            expect(f"{name}: summary", s.get("plugin_output") == first,
                   f"{s.get('plugin_output')!r} against {first!r}")
            expect(f"{name}: long output",
                   s.get("long_plugin_output") == "\\n".join(long_lines),
                   f"{s.get('long_plugin_output')!r} against {long_lines!r}")
            kept = s.get("performance_data", "").split()
            given = (perf + " " + " ".join(long_perf)).split()
            # The ages grow between the two runs of the check: compared by label.
            strip = lambda v: v.split("=")[0] if "age=" in v else v  # noqa: E731
            expect(f"{name}: every perfdata value", [strip(v) for v in kept] ==
                   [strip(v) for v in given], f"{kept} against {given}")
            print(f"{name}: state {s.get('current_state')}, {len(kept)} perfdata values, "
                  f"{len(long_lines)} long output lines")
            expect(f"{name}: labels need no quotes", all("'" not in v for v in kept), kept)
    finally:
        if nagios:
            nagios.terminate()
            try:
                nagios.wait(timeout=10)
            except subprocess.TimeoutExpired:
                nagios.kill()
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAILED", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
