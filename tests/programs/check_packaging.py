#!/usr/bin/env python3
"""Checks what the packages carry besides the programs, and the Debian packages themselves.

usage: check_packaging.py man MANPAGE...
       check_packaging.py desktop DESKTOP_FILE METAINFO_FILE ICON_FOLDER
       check_packaging.py debs BUILD_DIR SAMPLES DATA_FROM_WINDOW
       check_packaging.py systemd CMAKE BUILD_DIR SAMPLES BINDIR MANDIR

"man": the manual pages pass mandoc's lint (warnings and errors).
"desktop": the desktop entry passes desktop-file-validate, the metainfo appstreamcli's offline
validation, and the icons are an SVG and PNGs of 48, 128 and 256 pixels square.
"debs": cpack builds the two packages from the build; extracted with dpkg-deb into a temporary
root, the batch package runs a report equal to the build's, holds no Qt library, and the window
package holds the manual where the window program looks for it (DATA_FROM_WINDOW, relative to
its folder) and depends on the batch package; the programs pass hardening-check; the batch
package, installed into an empty root with its maintainer scripts, leaves only its conf file
after remove and nothing after purge, an enabled weekly timer included (check_install_cycle);
lintian finds no error in either package.
"systemd": the batch part installed into a temporary prefix; its template service and timer pass
`systemd-analyze verify`, systemd rates the service's sandbox at 4.5 or better, and the
service's command, given a conf file, starts the program with
exactly the intended arguments (blanks, ";", "#" and quotes in the values), refuses to run as
root or without the log or the reports' path, and, without options, makes the reports of a run
with the default settings and the history in the user's default store. With no service manager
running here, the command is run as systemd would run it (see unit_exec_start).
"""
import glob
import json
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile

SAMPLE = "english-gw652.log"


def run(argv, timeout=300, **kw):
    return subprocess.run(argv, capture_output=True, timeout=timeout, **kw)


def check(ok, message):
    if not ok:
        raise AssertionError(message)


def check_man(*pages):
    for page in pages:
        r = run(["mandoc", "-T", "lint", "-W", "warning", page])
        check(r.returncode == 0 and not r.stdout and not r.stderr,
              "%s: mandoc lint (exit %d):\n%s%s" % (page, r.returncode, r.stdout.decode(),
                                                    r.stderr.decode()))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", "%s: not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def check_desktop(desktop, metainfo, icons):
    r = run(["desktop-file-validate", desktop])
    check(r.returncode == 0 and not r.stdout.strip(),
          "desktop-file-validate: %s%s" % (r.stdout.decode(), r.stderr.decode()))
    r = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
    check(r.returncode == 0, "appstreamcli validate: %s%s" % (r.stdout.decode(), r.stderr.decode()))
    check(os.path.isfile(os.path.join(icons, "kestrama32.svg")), "no scalable icon")
    for size in (48, 128, 256):
        path = os.path.join(icons, "icons", "%dx%d" % (size, size), "kestrama32.png")
        check(png_size(path) == (size, size), "%s: %r" % (path, png_size(path)))


def reports(program, log, base, env=None, options="5130;."):
    r = run([program, "/IN:" + log, "/OUT:" + base, "/OPTIONS:" + options], env=env)
    check(r.returncode == 0 and not r.stderr, "%s: exit %d, %r" % (program, r.returncode, r.stderr))
    out = {}
    for ext in (".csv", ".mht"):
        with open(base + ext, "rb") as f:
            out[ext] = f.read()
        os.remove(base + ext)
    return out


def check_debs(build, samples, data_from_window):
    with tempfile.TemporaryDirectory(prefix="k32-debs-") as work:
        # cpack strips the programs and finds their libraries: minutes on a busy machine.
        r = run(["cpack", "-G", "DEB", "-B", work], cwd=build, timeout=900)
        check(r.returncode == 0, "cpack: %s%s" % (r.stdout.decode()[-2000:], r.stderr.decode()))
        debs = {os.path.basename(p).split("_")[0]: p for p in glob.glob(os.path.join(work, "*.deb"))}
        check(sorted(debs) == ["kestrama32", "kestrama32-window"], "packages: %r" % sorted(debs))
        root = os.path.join(work, "root")
        for deb in debs.values():
            r = run(["dpkg-deb", "-x", deb, root])
            check(r.returncode == 0, "dpkg-deb -x %s: %r" % (deb, r.stderr))

        def fields(name, field):
            return run(["dpkg-deb", "-f", debs[name], field]).stdout.decode().strip()

        batch_depends = fields("kestrama32", "Depends")
        check("libc6" in batch_depends and "qt" not in batch_depends.lower(),
              "kestrama32 depends on %r" % batch_depends)
        window_depends = fields("kestrama32-window", "Depends")
        version = fields("kestrama32", "Version")
        check("kestrama32 (= %s)" % version in window_depends and "libqt6" in window_depends,
              "kestrama32-window depends on %r" % window_depends)

        # The same report from the extracted program as from the build, byte for byte once the
        # web report's own location is the same: both write to the same base in turn.
        log = os.path.join(samples, SAMPLE)
        base = os.path.join(work, "report")
        built = reports(os.path.join(build, "src", "kestrama32"), log, base)
        extracted = reports(os.path.join(root, "usr", "bin", "kestrama32"), log, base)
        check(built == extracted, "the packaged program's reports differ from the build's")
        r = run([os.path.join(root, "usr", "bin", "kestrama32"), "--version"])
        check(r.stdout.decode() == "kestrama32 %s\n" % version, "--version: %r" % r.stdout)

        window_folder = os.path.join(root, "usr", "libexec", "kestrama32")
        check(os.access(os.path.join(window_folder, "kestrama32-window"), os.X_OK),
              "no window program in the window package")
        manual = os.path.normpath(os.path.join(window_folder, data_from_window, "manual.mht"))
        check(os.path.isfile(manual), "the window program would not find its manual at %s" % manual)

        # The programs carry the hardening of Debian's own: PIE, stack protector, fortified
        # calls, full RELRO and immediate binding. Control-flow protection cannot show: the C
        # library's start files of Debian 12 lack its mark, so no program linked here has it.
        # The test log writer is built the same way, but none of its C library calls writes into
        # a buffer of a size the compiler knows, so none is fortified and the check cannot tell.
        for program, waive in ((os.path.join(root, "usr", "bin", "kestrama32"), []),
                               (os.path.join(window_folder, "kestrama32-window"), []),
                               (os.path.join(root, "usr", "bin", "kestrama32-dummylog"),
                                ["--nofortify"])):
            r = run(["hardening-check", "--nocfprotection"] + waive + [program])
            check(r.returncode == 0, "hardening-check:\n%s%s" % (r.stdout.decode(),
                                                                   r.stderr.decode()))

        check_install_cycle(work, debs["kestrama32"])

        r = run(["lintian", "--tag-display-limit", "0"] + sorted(debs.values()))
        lines = [l for l in r.stdout.decode().splitlines() if l[:2] in ("E:", "W:", "I:")]
        errors = [l for l in lines if l.startswith("E:")]
        check(not errors, "lintian errors:\n" + "\n".join(errors))
        for line in lines:
            print("lintian:", line)


def tree(root, skip=()):
    """Every file, folder and link below root, as paths relative to it, without those below the
    folders in skip."""
    found = set()
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = [d for d in dirs if os.path.normpath(os.path.join(rel, d)) not in skip]
        for name in dirs + files:
            found.add(os.path.normpath(os.path.join(rel, name)))
    return found


def check_install_cycle(work, deb):
    """The batch package installed into an empty root, as dpkg installs it on a system (the
    maintainer scripts run outside a chroot with DPKG_ROOT set, as they do for a foreign root);
    a weekly timer enabled as the administrator enables it; then upgraded, removed and purged.
    Remove leaves only the conf file, purge nothing at all."""
    root = os.path.join(work, "installed")
    admin = os.path.join(root, "var", "lib", "dpkg")
    for sub in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, sub))
    open(os.path.join(admin, "status"), "w").close()
    # The folders that systemd's own package and a timer that ran make on every system.
    units = os.path.join(root, "etc", "systemd", "system")
    stamps = os.path.join(root, "var", "lib", "systemd", "timers")
    os.makedirs(units)
    os.makedirs(stamps)
    skip = {os.path.join("var", "lib", "dpkg"), os.path.join("var", "log")}
    before = tree(root, skip)

    def dpkg(*args):
        r = run(["dpkg", "--root=" + root, "--force-script-chrootless", "--force-depends",
                 "--log=/dev/null"] + list(args))
        check(r.returncode == 0, "dpkg %s: %s%s" % (" ".join(args), r.stdout.decode(),
                                                   r.stderr.decode()))

    conf = os.path.join("etc", "kestrama32", "harbour.conf")
    link = os.path.join("etc", "systemd", "system", "timers.target.wants",
                        "kestrama32@harbour.timer")
    stamp = os.path.join("var", "lib", "systemd", "timers", "stamp-kestrama32@harbour.timer")
    dpkg("-i", deb)
    r = run(["dpkg-query", "--root=" + root, "-W", "-f=${Conffiles}", "kestrama32"])
    check(r.stdout.decode().split()[:1] == ["/" + conf], "conffiles: %r" % r.stdout)
    check(not os.listdir(units), "installing enabled a unit: %r" % sorted(tree(units)))
    r = run(["systemctl", "--root=" + root, "enable", "kestrama32@harbour.timer"])
    check(r.returncode == 0 and os.path.islink(os.path.join(root, link)),
          "systemctl enable: %s" % r.stderr.decode())
    # What systemd keeps of a timer with Persistent= once it ran.
    open(os.path.join(root, stamp), "w").close()

    dpkg("-i", deb)
    check(os.path.islink(os.path.join(root, link)), "an upgrade disabled the timer")

    dpkg("-r", "kestrama32")
    left = tree(root, skip) - before
    check(left == {os.path.dirname(conf), conf, stamp}, "left after remove: %r" % sorted(left))

    dpkg("-P", "kestrama32")
    left = tree(root, skip) - before
    check(not left, "left after purge: %r" % sorted(left))


# systemd's own reader of NAME=value files. The environment.d generator reads its files with the
# parser that EnvironmentFile= uses and prints what it read, shell-quoted; it also expands "$" in
# values and drops empty ones, which the conf files of these cases avoid.
ENV_GENERATOR = "/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator"

# The weekly run as an administrator sets it up: blanks, ";" and "#" in the values, one value in
# quotes, comments of both kinds. Each case: the conf file's lines, the uid that `id -u` gives,
# and the arguments the program must get (None: it must not start; then exit code and a piece of
# the message).
ROOT_HINT = "refusing to run as root; choose the user: systemctl edit kestrama32@harbour.service"
UNIT_CASES = [
    ("every switch",
     ["# harbour: weekly", "; also a comment",
      "KESTRAMA32_IN=/srv/gw logs/harbour #2.log",
      'KESTRAMA32_OUT="/srv/weekly reports/harbour"',
      "KESTRAMA32_OPTIONS=5130;.",
      "KESTRAMA32_COLUMN=9876543210,HTML:1111111110,CSV:0111111111",
      "KESTRAMA32_TOP=50,ABOVE:1024",
      "KESTRAMA32_HISTORY=/srv/history/harbour 2026.sqlite  "],
     1000,
     ["/IN:/srv/gw logs/harbour #2.log", "/OUT:/srv/weekly reports/harbour", "/OPTIONS:5130;.",
      "/COLUMN:9876543210,HTML:1111111110,CSV:0111111111", "/TOP:50,ABOVE:1024",
      "/HISTORY:/srv/history/harbour 2026.sqlite"]),
    ("defaults, no history",
     ["KESTRAMA32_IN=/srv/gw/harbour.log", "KESTRAMA32_OUT=/srv/reports/harbour"],
     1000,
     ["/IN:/srv/gw/harbour.log", "/OUT:/srv/reports/harbour", "/OPTIONS:",
      "/COLUMN:0123456789,HTML:1111111111,CSV:1111111111", "/TOP:0,ABOVE:0"]),
    ("the default history store, a top count without columns",
     ["KESTRAMA32_IN=/srv/gw/harbour.log", "KESTRAMA32_OUT=/srv/reports/harbour",
      "KESTRAMA32_TOP=20,ABOVE:0", "KESTRAMA32_HISTORY=default"],
     1000,
     ["/IN:/srv/gw/harbour.log", "/OUT:/srv/reports/harbour", "/OPTIONS:",
      "/COLUMN:0123456789,HTML:1111111111,CSV:1111111111", "/TOP:20,ABOVE:0", "/HISTORY:"]),
    ("a history server",
     ["KESTRAMA32_IN=/srv/gw/harbour.log", "KESTRAMA32_OUT=/srv/reports/harbour",
      "KESTRAMA32_HISTORY='host=db1 dbname=history'"],
     1000,
     ["/IN:/srv/gw/harbour.log", "/OUT:/srv/reports/harbour", "/OPTIONS:",
      "/COLUMN:0123456789,HTML:1111111111,CSV:1111111111", "/TOP:0,ABOVE:0",
      "/HISTORY:host=db1 dbname=history"]),
    ("metrics and alert",
     ["KESTRAMA32_IN=/srv/gw/harbour.log", "KESTRAMA32_OUT=/srv/reports/harbour",
      "KESTRAMA32_HISTORY=default",
      "KESTRAMA32_METRICS=/var/lib/prometheus/node-exporter/harbour po.prom",
      "KESTRAMA32_ALERT=postmaster@example.org, ann@example.org,DAYS:14"],
     1000,
     ["/IN:/srv/gw/harbour.log", "/OUT:/srv/reports/harbour", "/OPTIONS:",
      "/COLUMN:0123456789,HTML:1111111111,CSV:1111111111", "/TOP:0,ABOVE:0", "/HISTORY:",
      "/METRICS:/var/lib/prometheus/node-exporter/harbour po.prom",
      "/ALERT:postmaster@example.org, ann@example.org,DAYS:14"]),
    ("no reports' path",
     ["KESTRAMA32_IN=/srv/gw/harbour.log"], 1000,
     None, 2, "KESTRAMA32_OUT: is not set in /etc/kestrama32/harbour.conf"),
    ("as root",
     ["KESTRAMA32_IN=/srv/gw/harbour.log", "KESTRAMA32_OUT=/srv/reports/harbour"], 0,
     None, 78, ROOT_HINT),
]


def unit_exec_start(unit_file, unit_name):
    """The ExecStart= command of a unit file as systemd runs it, for the syntax this unit uses:
    continued lines, quoted words, %i, %n and %%, and "$$" for the shell's "$". Anything else
    systemd would read differently fails here rather than being read wrongly."""
    with open(unit_file) as f:
        text = f.read().replace("\\\n", " ")
    lines = [l for l in text.splitlines() if l.startswith("ExecStart=")]
    check(len(lines) == 1, "%s: %d ExecStart= lines" % (unit_file, len(lines)))
    line = lines[0][len("ExecStart="):]
    instance = unit_name.split("@", 1)[1].rsplit(".", 1)[0]
    specifiers = {"%": "%", "i": instance, "n": unit_name}

    def specifier(m):
        check(m.group(1) in specifiers, "unit uses the specifier %%%s" % m.group(1))
        return specifiers[m.group(1)]

    line = re.sub(r"%(.)", specifier, line)
    check("\\" not in line, "a backslash in ExecStart=, which systemd unescapes")
    check(not re.search(r"(?<!\$)\$(?!\$)", line.replace("$$", "")),
          "ExecStart= has a \"$\" that systemd would expand itself")
    return [word.replace("$$", "$") for word in shlex.split(line)]


def conf_environment(conf_lines, work):
    folder = os.path.join(work, "config", "environment.d")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "50-harbour.conf"), "w") as f:
        f.write("\n".join(conf_lines) + "\n")
    r = run([ENV_GENERATOR], env={"XDG_CONFIG_HOME": os.path.join(work, "config"),
                                  "XDG_CONFIG_DIRS": os.path.join(work, "none")})
    check(r.returncode == 0 and not r.stderr, "environment generator: %r" % r.stderr)
    env = {}
    for line in r.stdout.decode().splitlines():
        key, value = line.split("=", 1)
        if key.startswith("KESTRAMA32_"):
            env[key] = shlex.split(value)[0] if value else ""
    return env


def fake_id(folder, uid):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "id"), "w") as f:
        f.write("#!/bin/sh\necho %d\n" % uid)
    os.chmod(os.path.join(folder, "id"), 0o755)
    return folder


def run_unit(command, conf_lines, uid, work, home, extra_env=None):
    env = conf_environment(conf_lines, work)
    env.update(PATH=fake_id(os.path.join(work, "uid%d" % uid), uid) + ":/usr/bin:/bin",
               HOME=home, **(extra_env or {}))
    return run(command, env=env)


def unit_setting(unit_file, name):
    with open(unit_file) as f:
        values = [l.split("=", 1)[1].strip() for l in f.read().splitlines()
                  if l.startswith(name + "=")]
    check(len(values) == 1, "%s: %d %s= lines" % (unit_file, len(values), name))
    return values[0]


def allowed_system_calls(unit_file):
    """The system calls that the service's SystemCallFilter= allows, its groups expanded as the
    systemd here lists them."""
    out = run(["systemd-analyze", "syscall-filter"]).stdout.decode()
    groups, group = {}, None
    for line in out.splitlines():
        if line.startswith("@"):
            group = groups.setdefault(line.split()[0], [])
        elif group is not None and line.strip() and not line.strip().startswith("#"):
            group.append(line.strip())

    def expand(name, seen):
        if not name.startswith("@"):
            return {name}
        check(name in groups, "systemd knows no system call group %s" % name)
        if name in seen:
            return set()
        seen.add(name)
        return set().union(*(expand(member, seen) for member in groups[name]))

    allowed = set()
    for name in unit_setting(unit_file, "SystemCallFilter").split():
        allowed |= expand(name, set())
    return allowed


def check_run_in_filter(command, service, work, home, log, base):
    """A weekly run with history, metrics and an alert, its system calls and those of the mail
    program it starts traced: the run writes all of it, and calls nothing that the service's
    system call filter would refuse."""
    metrics = os.path.join(work, "node-exporter", "harbour.prom")
    os.makedirs(os.path.dirname(metrics))
    mail_program = os.path.join(work, "sendmail")
    mail = os.path.join(work, "alert.eml")
    with open(mail_program, "w") as f:
        f.write("#!/bin/sh\ncat > '%s'\n" % mail)
    os.chmod(mail_program, 0o755)
    trace = os.path.join(work, "trace")
    conf = ["KESTRAMA32_IN=" + log, "KESTRAMA32_OUT=" + base, "KESTRAMA32_HISTORY=default",
            "KESTRAMA32_METRICS=" + metrics, "KESTRAMA32_ALERT=postmaster@example.org,DAYS:90"]
    r = run_unit([shutil.which("strace"), "-f", "-qq", "-o", trace] + command, conf, 1000, work,
                 home, {"SENDMAIL": mail_program})
    check(r.returncode == 0 and not r.stderr, "traced run: exit %d, %r" % (r.returncode, r.stderr))
    for made in (base + ".csv", base + ".mht", metrics, mail,
                 os.path.join(home, ".local", "share", "kestrama32", "history.sqlite")):
        check(os.path.isfile(made), "the traced run made no %s" % made)
    with open(trace) as f:
        called = set(re.findall(r"^\d+ +(?:<\.\.\. )?([a-z0-9_]+)[( ]", f.read(), re.M))
    refused = sorted(called - allowed_system_calls(service))
    check(called and not refused, "the filter would refuse %r" % refused)


# The drop-in that kestrama32(1) has the administrator write with `systemctl edit`: the user, and
# the user's home folder below /home writable for the default history store.
ADMIN_DROP_IN = """[Service]
User=gwreports
Group=gwreports
ReadWritePaths=/home/gwreports
"""
WORST_EXPOSURE = 4.5


def check_sandbox(work, service):
    """systemd's own rating of the service's sandbox, offline from the unit files: at most 4.5
    as shipped (where it still counts the service as root) and with the administrator's
    drop-in, which must also be read without a complaint."""
    root = os.path.join(work, "units-root")
    units = os.path.join(root, "usr", "lib", "systemd", "system")
    os.makedirs(units)
    shutil.copy(service, units)
    for name, drop_in in (("kestrama32@harbour.service", None),
                          ("kestrama32@office2.service", ADMIN_DROP_IN)):
        if drop_in:
            folder = os.path.join(root, "etc", "systemd", "system", name + ".d")
            os.makedirs(folder)
            with open(os.path.join(folder, "override.conf"), "w") as f:
                f.write(drop_in)
        r = run(["systemd-analyze", "security", "--offline=yes", "--root=" + root, "--no-pager",
                 name])
        out = r.stdout.decode()
        m = re.search(r"Overall exposure level for %s: ([0-9.]+) " % re.escape(name), out)
        check(r.returncode == 0 and m and not r.stderr,
              "systemd-analyze security %s (exit %d): %s%s" % (name, r.returncode, out[-600:],
                                                              r.stderr.decode()))
        check(float(m.group(1)) <= WORST_EXPOSURE,
              "%s: exposure %s, more than %s:\n%s" % (name, m.group(1), WORST_EXPOSURE, out))


def instrumented(build):
    """Whether the build is one of the sanitizers', whose run-time calls what it needs."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        return bool(re.search(r"^KESTRAMA_(SANITIZE|TSAN|FUZZ):BOOL=ON$", f.read(), re.M))


def check_systemd(cmake, build, samples, bindir, mandir):
    with tempfile.TemporaryDirectory(prefix="k32-systemd-") as work:
        prefix = os.path.join(work, "prefix")
        r = run([cmake, "--install", build, "--component", "batch", "--prefix", prefix])
        check(r.returncode == 0, "install: %s" % r.stderr.decode())
        units = os.path.join(prefix, "lib", "systemd", "system")
        service = os.path.join(units, "kestrama32@.service")
        timer = os.path.join(units, "kestrama32@.timer")
        # Documentation= names the manual page, which verify looks up with man.
        r = run(["systemd-analyze", "verify", service, timer],
                env=dict(os.environ, MANPATH=os.path.join(prefix, mandir)))
        check(r.returncode == 0 and not r.stdout and not r.stderr,
              "systemd-analyze verify (exit %d): %s%s" % (r.returncode, r.stdout.decode(),
                                                         r.stderr.decode()))
        with open(timer) as f:
            check("OnCalendar=weekly\n" in f.read(), "the timer is not weekly")
        check_sandbox(work, service)

        program = os.path.join(prefix, bindir, "kestrama32")
        command = unit_exec_start(service, "kestrama32@harbour.service")
        check(("exec %s " % program) in command[2],
              "the service does not start the installed program: %r" % command)

        # A real run first: from a conf file with blanks in both paths and no options, the
        # installed program makes the reports of a run with the default settings (the same
        # bytes; both write to the same base in turn) and the history in the user's default store.
        log = os.path.join(work, "gw logs", "harbour #2.log")
        os.makedirs(os.path.dirname(log))
        shutil.copy(os.path.join(samples, SAMPLE), log)
        base = os.path.join(work, "weekly reports", "harbour")
        os.makedirs(os.path.dirname(base))
        home = os.path.join(work, "home")
        r = run_unit(command, ["KESTRAMA32_IN=" + log, 'KESTRAMA32_OUT="%s"' % base,
                               "KESTRAMA32_HISTORY=default"], 1000, work, home)
        check(r.returncode == 0 and not r.stderr, "service run: exit %d, %r"
              % (r.returncode, r.stderr))
        for made in (base + "-trends.html",
                     os.path.join(home, ".local", "share", "kestrama32", "history.sqlite")):
            check(os.path.isfile(made), "the service run made no %s" % made)
        with open(base + ".csv", "rb") as f:
            service_reports = {".csv": f.read()}
        with open(base + ".mht", "rb") as f:
            service_reports[".mht"] = f.read()
        for ext in (".csv", ".mht"):
            os.remove(base + ext)
        check(service_reports == reports(program, log, base, options="5110;.",
                                         env=dict(os.environ, HOME=home)),
              "the service's reports differ from those of a run with the default settings")

        if not instrumented(build):
            check_run_in_filter(command, service, work, home, log, base)

        # Then the program replaced by one that writes down its arguments.
        argv_file = os.path.join(work, "argv.json")
        with open(program, "w") as f:
            f.write("#!%s\nimport json, sys\nwith open(%r, 'w') as f:\n"
                    "    json.dump(sys.argv[1:], f)\n" % (sys.executable, argv_file))
        for name, conf, uid, expected, *failure in UNIT_CASES:
            if os.path.exists(argv_file):
                os.remove(argv_file)
            r = run_unit(command, conf, uid, work, home)
            if expected is None:
                code, message = failure
                check(r.returncode == code and message in r.stderr.decode(),
                      "%s: exit %d, %r" % (name, r.returncode, r.stderr))
                check(not os.path.exists(argv_file), "%s: the program was started" % name)
                continue
            check(r.returncode == 0 and not r.stderr,
                  "%s: exit %d, %r" % (name, r.returncode, r.stderr))
            with open(argv_file) as f:
                got = json.load(f)
            check(got == expected, "%s: arguments %r, expected %r" % (name, got, expected))


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    {"man": check_man, "desktop": check_desktop, "debs": check_debs,
     "systemd": check_systemd}[mode](*args)
    print("%s: passed" % mode)


if __name__ == "__main__":
    main()
