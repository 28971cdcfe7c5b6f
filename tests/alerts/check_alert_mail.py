#!/usr/bin/env python3
"""Alert e-mails of real batch runs, delivered by the machine's mail transfer agent and read back
from the receiving user's mailbox.

usage: check_alert_mail.py KESTRAMA32

Records five weekly logs of the post office Harbour (make_weeks.py: mailboxes growing, new, gone,
near and over their limits) with /HISTORY: and /ALERT:, then a log in Windows-1252 of a post
office with an accented name, alerting two addresses. Checked:

- a run sends one message when a mailbox entered the amber or red band since the run before it,
  or its projected days to the limit fell to 30 or fewer, and none when nothing did (as in the
  second week);
- the headers: To, the Subject with the count and the post office (encoded, the header block
  all ASCII, when the name is not), a Date of the time of sending, a Message-ID, MIME-Version
  1.0, multipart/mixed; the whole message read by the strict parser of Python's email package,
  the lines of its own headers at most 78 characters, encoded words at most 75;
- the text part, UTF-8 in quoted-printable: a table whose rows are the mailboxes computed here
  from the logs themselves, each listed once with its reason, full names with accents included;
- the attachment: the run's trend page, byte for byte;
- twenty recipients (spellings of the receiving user's address: the mail system delivers each)
  and a sender of FROM:, which is the From header and, as root, the envelope's (Return-path);
  the value of /ALERT: far past 255 bytes. Recording the same log again sends nothing and says
  so in one line;
- a mail program that fails: exit code 1, one line naming it and its exit status, and the
  reports and the history written all the same; the same log again then sends the alert;
- /ALERT: without /HISTORY:: exit code 2, and no message.

As root the mail goes to the system user k32alert (created when missing, its mailbox emptied
first); otherwise to the user's own mailbox, of which only the messages that arrive during the
test are read. After each run a marker message goes through the same mail program: the messages
that arrived before it are the run's.
"""
import datetime
import email
import email.policy
import fcntl
import mailbox
import math
import os
import pwd
import re
import sqlite3
import subprocess
import sys
import tempfile
import time
from collections import namedtuple
from contextlib import closing

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "trends"))
sys.dont_write_bytecode = True  # nothing written into the source tree
import make_weeks  # noqa: E402  (the weekly logs' templates, for the accented log too)

SENDMAIL = "/usr/sbin/sendmail"
RECEIVER = "k32alert"
DELIVERY_SECONDS = 30
WEEKS, MAILBOXES = 5, 60
CAPTIONS = ("User", "Full name", "Size (MB)", "Limit (MB)", "Used (%)", "Days to limit",
            "Limit reached on", "Why")
WHY = re.compile(r"(entered red|entered amber|limit within (\d+) days?)\s*\|?\s*$")
GREEN, AMBER, RED = 0, 1, 2  # no limit counts as green: only amber and red are entered

Box = namedtuple("Box", "fullname size limit threshold")
Log = namedtuple("Log", "path po day boxes")
Mail = namedtuple("Mail", "raw msg")
# The headers the program writes (the mail system adds others of its own).
OWN_HEADERS = ("to", "from", "subject", "date", "message-id", "auto-submitted", "mime-version",
               "content-type")
ENCODED_WORD = re.compile(r"=\?[^?\s]+\?[BbQq]\?[^?\s]*\?=")


# --- The logs, and what their alerts must hold, computed from the logs alone -------------------

def accented_log(path, day, po="Fjärd"):
    """A log in Windows-1252 in the weekly logs' format: the post office Fjärd (or `po`), one
    amber mailbox of Zoë Ångström, one green, one without a limit."""
    text = make_weeks.HEADER.format(
        processed=f"{day:%A, %B} {day.day}, {day.year} - 2:00 am").replace("Harbour", po)
    for user, name, limit_kb, kb in (("ZANGSTROM", "Zoë Ångström", 512000, 470000),
                                     ("BNOVAK", "Bo Novak", 512000, 100000),
                                     ("CLUND", "Camille Lund", None, 300000)):
        limit = (f"  Disk space management values:  Size Limit - {limit_kb}KB, Threshold - 90%\n"
                 if limit_kb else "")
        text += make_weeks.USER.format(user=user, fid="f0a", stamp=f"{day:%m/%d/%y} 02:00",
                                       name=name, limit=limit, kb=kb)
    with open(path, "wb") as f:
        f.write(text.replace("\n", "\r\n").encode("cp1252"))


def read_log(path):
    """The post office, the day and the mailboxes of a log, sizes and limits in whole MB."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("cp1252")
    po = re.search(r"Post Office= *(.*?)\s*$", text, re.M).group(1)
    when = re.search(r"Processed on \w+, (\w+ \d+, \d+)", text).group(1)
    day = datetime.datetime.strptime(when, "%B %d, %Y").date()
    boxes, figures = {}, None
    for line in text.splitlines():
        if m := re.search(r"Checking user = (\S+).*\((.*)\)\s*$", line):
            figures = boxes[m.group(1)] = {"fullname": m.group(2), "limit": None,
                                           "threshold": None}
        elif m := re.search(r"Size Limit - (\d+)KB, Threshold - (\d+)%", line):
            figures.update(limit=int(m.group(1)) // 1024, threshold=int(m.group(2)))
        elif m := re.search(r"(\d+) kbytes in use", line):
            figures["size"] = int(m.group(1)) // 1024
    return Log(path, po, day, {user: Box(**f) for user, f in boxes.items()})


def band(box):
    if not box.limit:
        return GREEN
    used = box.size / box.limit * 100
    return RED if used >= 100 else AMBER if used >= box.threshold else GREEN


def days_to_limit(logs, user, limit):
    """The days until the least-squares line of the user's sizes over `logs` reaches `limit`:
    None with fewer than 3 sizes, a span under 7 days, or a line that does not rise."""
    points = [(log.day.toordinal(), log.boxes[user].size) for log in logs if user in log.boxes]
    if len(points) < 3 or points[-1][0] - points[0][0] < 7:
        return None
    n = len(points)
    mx, my = sum(x for x, _ in points) / n, sum(y for _, y in points) / n
    slope = (sum((x - mx) * (y - my) for x, y in points) /
             sum((x - mx) ** 2 for x, _ in points))
    if slope <= 0:
        return None
    now = my + slope * (logs[-1].day.toordinal() - mx)
    return 0.0 if now >= limit else (limit - now) / slope


def reasons(logs):
    """The mailboxes of the last of `logs` (in date order) that may be listed: {user: (must be
    listed, {why: projected days or None})}. Days between 30 and 31, now or at the run before,
    count either way (the days may be rounded to whole days first), and so does a projection of a
    mailbox already at its limit."""
    now, before = logs[-1], logs[-2] if len(logs) > 1 else None
    found = {}
    for user, box in now.boxes.items():
        why, must = {}, False
        was = band(before.boxes[user]) if before and user in before.boxes else GREEN
        if band(box) > was:
            why["entered " + ("red" if band(box) == RED else "amber")] = None
            must = True
        if box.limit:
            days = days_to_limit(logs, user, box.limit)
            then = days_to_limit(logs[:-1], user, box.limit)
            if days is not None and days < 31 and (then is None or then > 30):
                why["limit within"] = days
                must = must or (days <= 30 and (then is None or then >= 31) and
                                box.size < box.limit)
        if why:
            found[user] = (must, why)
    return found


# --- The mailbox ----------------------------------------------------------------------------

class Mailbox:
    def __init__(self):
        if os.geteuid() == 0:
            self.user = RECEIVER
            try:
                home = pwd.getpwnam(RECEIVER).pw_dir
            except KeyError:
                # A home that exists: the local delivery changes into it, and defers otherwise.
                subprocess.run(["useradd", "--system", "--home-dir", "/", "--no-create-home",
                                "--shell", "/usr/sbin/nologin", RECEIVER], check=True)
                home = "/"
            if not os.path.isdir(home):
                subprocess.run(["usermod", "--home", "/", RECEIVER], check=True)
            self.path = "/var/mail/" + RECEIVER
            if os.path.exists(self.path):
                os.truncate(self.path, 0)
        else:
            self.user = pwd.getpwuid(os.geteuid()).pw_name
            self.path = "/var/mail/" + self.user
        while (mails := self.read()) is None:
            time.sleep(0.05)
        self.seen = len(mails)
        self.markers = 0

    def read(self):
        """The messages in the mailbox; None while a delivery writes to it.

        A delivery writes only while it holds an fcntl lock on the file, so a shared one is
        enough to read whole messages. No lock file: the mailbox module's own unlock removes one
        that it did not make when it cannot write in /var/mail, the delivery's own."""
        if not os.path.exists(self.path):
            return []
        with open(self.path, "rb") as held:
            try:
                fcntl.lockf(held, fcntl.LOCK_SH | fcntl.LOCK_NB)
            except OSError:
                return None
            box = mailbox.mbox(self.path, create=False)
            raws = [box.get_bytes(key) for key in box.keys()]
            box.close()
        return [Mail(raw, email.message_from_bytes(raw, policy=email.policy.default))
                for raw in raws]

    def collect(self, least):
        """The messages that arrived since the last call, once a marker sent now and at least
        `least` others are in (or after DELIVERY_SECONDS)."""
        self.markers += 1
        marker = f"marker {self.markers}"
        subprocess.run([SENDMAIL, "-t", "-oi"], check=True,
                       input=f"To: {self.user}@localhost\nSubject: {marker}\n\n.\n".encode())
        deadline = time.monotonic() + DELIVERY_SECONDS
        new = others = []
        while time.monotonic() < deadline:
            mails = self.read()
            if mails is not None:
                new = mails[self.seen:]
                others = [m for m in new if m.msg["Subject"] != marker]
                if len(others) < len(new) and len(others) >= least:
                    break
            time.sleep(0.05)
        if len(others) == len(new):
            sys.exit(f"the marker sent to {self.user}@localhost did not reach {self.path} within "
                     f"{DELIVERY_SECONDS} s: is the mail transfer agent working (its log, "
                     "/var/log/exim4/mainlog)?")
        self.seen += len(new)
        return others


# --- Runs and their messages -----------------------------------------------------------------

def kestrama_run(kestrama, log, base, switches, sendmail=SENDMAIL):
    return subprocess.run([kestrama, "/IN:" + log, "/OUT:" + base, "/OPTIONS:5130;."] + switches,
                          capture_output=True, text=True, env=dict(os.environ, SENDMAIL=sendmail))


def table_rows(text):
    """(user, why, days or None, line) of each row of the text's table: the lines after its
    header up to a blank line, those that end in a reason."""
    lines = text.splitlines()
    for at, line in enumerate(lines):
        place = 0
        for caption in CAPTIONS:
            place = line.find(caption, place)
            if place < 0:
                break
        if place >= 0:
            break
    else:
        return None
    rows = []
    for line in lines[at + 1:]:
        if rows and not line.strip():
            break
        if m := WHY.search(line):
            days = int(m.group(2)) if m.group(2) else None
            rows.append((line.strip(" |").split()[0].strip("|"),
                         "limit within" if days is not None else m.group(1), days, line))
    return rows


def check_mail(mail, log, base, addresses, expected):
    """The problems of one alert message of the run of `log`, and the rows of its table."""
    msg, problems = mail.msg, []
    say = problems.append
    to = [(a.username, a.domain) for a in msg["To"].addresses] if msg["To"] else []
    # A bare local part comes back qualified with the machine's own domain.
    if [u for u, _ in to] != [a.split("@")[0] for a in addresses] or any(
            "@" in a and a.split("@")[1] != d for a, (_, d) in zip(addresses, to)):
        say(f"To: {msg['To']}, expected {', '.join(addresses)}")
    if not mail.raw.split(b"\n\n", 1)[0].isascii():
        say("the header block is not all ASCII")
    if msg["MIME-Version"] != "1.0" or not msg["Date"] or not msg["Date"].datetime:
        say(f"MIME-Version: {msg['MIME-Version']}, Date: {msg['Date']}")
    elif abs(time.time() - msg["Date"].datetime.timestamp()) > 600:
        say(f"Date: {msg['Date']} is not the time of sending")
    if not re.fullmatch(r"<[^<>@\s]+@[A-Za-z0-9.-]+>", str(msg["Message-ID"] or "")):
        say(f"Message-ID: {msg['Message-ID']!r}")
    try:
        strict = email.message_from_bytes(mail.raw, policy=email.policy.strict)
        for name in ("Subject", "To", "Date", "Message-ID", "From"):
            str(strict[name] or "")
    except Exception as e:  # noqa: BLE001  (whatever the strict parser raises is the finding)
        say(f"the strict parser refuses the message: {type(e).__name__}: {e}")
    say_long_lines(mail.raw, say)
    if msg.get_content_type() != "multipart/mixed":
        return problems + [f"Content-Type: {msg.get_content_type()}"], []
    parts = list(msg.iter_parts())
    if len(parts) != 2:
        return problems + [f"{len(parts)} parts, expected 2"], []
    text, page = parts
    if (text.get_content_type(), text.get_content_charset(),
            str(text["Content-Transfer-Encoding"]).lower()) != (
            "text/plain", "utf-8", "quoted-printable"):
        say(f"the text part: {text['Content-Type']}, {text['Content-Transfer-Encoding']}")
    rows = table_rows(text.get_content()) if text.get_content_type() == "text/plain" else None
    if rows is None:
        return problems + ["the text part holds no table header with " + ", ".join(CAPTIONS)], []

    n = len(rows)
    subject = (f"Kestrama 32: {n} mailbox of {log.po} near its limit" if n == 1 else
               f"Kestrama 32: {n} mailboxes of {log.po} near their limit")
    if msg["Subject"] != subject:
        say(f"Subject: {msg['Subject']!r}, expected {subject!r}")
    users = [user for user, *_ in rows]
    for user in sorted({u for u in users if users.count(u) > 1}):
        say(f"{user} listed {users.count(user)} times")
    for user, why, days, line in rows:
        allowed = expected.get(user, (False, {}))[1]
        if why not in allowed:
            say(f"{user} listed as {why!r}; allowed: {sorted(allowed) or 'not listed'}")
        elif why == "limit within":
            # The days as the table may give them, rounded either way; the reason names them or
            # the 30 days that make a mailbox near.
            projected = allowed[why]
            near = {math.floor(projected), math.ceil(projected), round(projected)}
            if days not in near | {30}:
                say(f"{user}: limit within {days} days, projected {projected:.1f}")
            if not {str(d) for d in near} & set(line.replace("|", " ").split()):
                say(f"the row of {user} does not give its {projected:.1f} days to the limit")
        if user in log.boxes and log.boxes[user].fullname not in line:
            say(f"the row of {user} does not hold {log.boxes[user].fullname!r}: {line!r}")
    for user in sorted(u for u, (must, _) in expected.items() if must and u not in users):
        why = expected[user][1]
        say(f"{user} is not listed; it " + " and ".join(
            k if d is None else f"has its {k} {d:.1f} days" for k, d in sorted(why.items())))

    name = os.path.basename(base) + "-trends.html"
    if (page.get_content_type(), page.get_content_disposition(), page.get_filename()) != (
            "text/html", "attachment", name):
        say(f"the attachment: {page['Content-Type']}; {page['Content-Disposition']}; "
            f"expected text/html, attachment, {name}")
    with open(base + "-trends.html", "rb") as f:
        if page.get_payload(decode=True) != f.read():
            say(f"the attachment differs from {name} as the run wrote it")
    return problems, rows


def say_long_lines(raw, say):
    """Lines of the program's own headers over 78 characters, encoded words over 75."""
    field = None
    for line in raw.split(b"\n\n", 1)[0].decode("ascii", "replace").split("\n"):
        if line[:1] not in (" ", "\t"):
            field = line.split(":", 1)[0].lower()
        if field not in OWN_HEADERS:
            continue
        if len(line) > 78:
            say(f"a header line of {len(line)} characters: {line!r}")
        for word in ENCODED_WORD.findall(line):
            if len(word) > 75:
                say(f"an encoded word of {len(word)} characters: {word!r}")


def spellings(user, count):
    """Up to `count` addresses of `user` that the mail system delivers to one mailbox each: the
    letters of the local part in other cases, at localhost and at the machine's name."""
    letters = [i for i, c in enumerate(user) if c.isalpha()]
    found = []
    for domain in ("localhost", os.uname().nodename):
        for mask in range(2 ** min(len(letters), 10)):
            chars = list(user.lower())
            for bit, at in enumerate(letters[:10]):
                if mask >> bit & 1:
                    chars[at] = chars[at].upper()
            found.append("".join(chars) + "@" + domain)
            if len(found) == count:
                return found
    return found


def alert_run(kestrama, box, log, history, base, switches, addresses, got=None):
    """Runs `log` with /ALERT:; the problems of its messages, and the reasons of its rows. The
    messages are added to `got` when given."""
    done = kestrama_run(kestrama, log.path, base, switches)
    if done.returncode != 0:
        return [f"exit {done.returncode}: {done.stderr.strip()}"], set()
    expected = reasons(history)
    must = any(m for m, _ in expected.values())
    mails = box.collect(len(addresses) if must else 0)
    if len(mails) not in ((len(addresses),) if must else (0, len(addresses)) if expected else (0,)):
        should = "one message" if must else "no message" if not expected else "one or none"
        return [f"{len(mails)} messages for {len(addresses)} address(es); expected {should}"
                f" ({', '.join(sorted(expected)) or 'nothing entered'})"], set()
    problems, whys = [], set()
    if got is not None:
        got.extend(mails)
    if len({str(mail.msg["Message-ID"]) for mail in mails}) > 1:
        problems.append("the copies are not one message: their Message-IDs differ")
    for mail in mails:
        wrong, rows = check_mail(mail, log, base, addresses, expected)
        problems += wrong
        whys |= {why for _, why, *_ in rows}
    # Each address has its copy in the mailbox: one line for what is wrong with both.
    return list(dict.fromkeys(problems)), whys | ({"no message"} if not mails else set())


def main():
    kestrama = os.path.abspath(sys.argv[1])
    if not os.access(SENDMAIL, os.X_OK):
        sys.exit(f"{SENDMAIL} is missing: the tests need a local mail transfer agent")
    box = Mailbox()
    failures, seen = [], set()
    with tempfile.TemporaryDirectory() as tmp:
        made = subprocess.run([sys.executable, os.path.join(HERE, "..", "trends", "make_weeks.py"),
                               os.path.join(tmp, "logs"), str(WEEKS), str(MAILBOXES)],
                              capture_output=True, text=True, check=True)
        logs = [read_log(path) for path in made.stdout.split()]
        store = os.path.join(tmp, "history.sqlite")
        address = box.user + "@localhost"
        alert = "/ALERT:" + address
        for week, log in enumerate(logs, 1):
            switches = ["/HISTORY:" + store, alert] if week % 2 else [alert, "/HISTORY:" + store]
            problems, whys = alert_run(kestrama, box, log, logs[:week],
                                       os.path.join(tmp, f"harbour-{week}"), switches, [address])
            failures += [f"week {week}: {p}" for p in problems]
            seen |= whys
        for kind in ("no message", "entered amber", "entered red", "limit within"):
            if kind not in seen and not failures:
                failures.append(f"no week gave {kind!r}: the weekly logs no longer test it")

        # An accented post office and full name, read from Windows-1252, to two addresses.
        path = os.path.join(tmp, "fjard.log")
        accented_log(path, logs[-1].day + datetime.timedelta(days=7))
        fjard = read_log(path)
        addresses = [address, box.user]
        problems, _ = alert_run(kestrama, box, fjard, [fjard], os.path.join(tmp, "fjard"),
                                ["/ALERT:" + ",".join(addresses), "/HISTORY:" + store], addresses)
        failures += [f"Fjärd: {p}" for p in problems]

        # Twenty recipients and a sender, a post office whose encoded name takes three lines of
        # the Subject; then the same log recorded again, which sends nothing.
        path = os.path.join(tmp, "twenty.log")
        accented_log(path, logs[-1].day + datetime.timedelta(days=14),
                     po="Fjärd Rathaus Süd Nebenstelle am Hafenbecken Österreich")
        twenty = read_log(path)
        recipients = spellings(box.user, 20)
        sender = "kestrama32-alerts@example.org"
        switches = ["/ALERT:" + ",".join(recipients) + ",FROM:" + sender,
                    "/HISTORY:" + os.path.join(tmp, "twenty.sqlite")]
        got = []
        problems, _ = alert_run(kestrama, box, twenty, [twenty], os.path.join(tmp, "twenty"),
                                switches, recipients, got)
        if len(switches[0]) <= 255:
            problems.append(f"/ALERT: is {len(switches[0])} bytes long: no test of more than 255")
        for mail in got[:1]:
            if [a.addr_spec for a in mail.msg["From"].addresses] != [sender]:
                problems.append(f"From: {mail.msg['From']}, expected {sender}")
            if os.geteuid() == 0 and mail.msg["Return-path"] != f"<{sender}>":
                problems.append(f"Return-path: {mail.msg['Return-path']}, expected <{sender}>")
        failures += [f"twenty recipients: {p}" for p in problems]
        done = kestrama_run(kestrama, twenty.path, os.path.join(tmp, "twenty"), switches)
        said = [line for line in (done.stdout + done.stderr).splitlines() if "sent already" in line]
        if done.returncode != 0 or len(said) != 1:
            failures.append(f"the same log again: exit {done.returncode}, lines {said}; expected 0 "
                            f"and one line saying the alert was sent already")
        if again := box.collect(0):
            failures.append(f"the same log again sent {len(again)} messages; expected none")

        # The mail program fails: the run says so, and keeps its reports and its history.
        failed = os.path.join(tmp, "failed")
        done = kestrama_run(kestrama, logs[0].path, failed,
                            ["/HISTORY:" + failed + ".sqlite", alert], sendmail="/bin/false")
        named = [line for line in done.stderr.splitlines() if "/bin/false" in line]
        if done.returncode != 1 or len(named) != 1 or not re.search(r"\b1\b", named[0]):
            failures.append(f"mail program /bin/false: exit {done.returncode}, standard error "
                            f"{done.stderr!r}; expected 1 and one line naming it and status 1")
        for suffix in (".csv", ".mht", "-trends.html", "-trends.csv"):
            if not os.path.exists(failed + suffix):
                failures.append(f"mail program /bin/false: no {os.path.basename(failed + suffix)}")
        if os.path.exists(failed + ".sqlite"):
            with closing(sqlite3.connect(failed + ".sqlite")) as db:
                runs = db.execute("SELECT po_name, processed_at FROM runs").fetchall()
        else:
            runs = []
        if runs != [("Harbour", "2026-01-05T02:00:00")]:
            failures.append(f"mail program /bin/false: the history holds {runs}")
        # The alert that did not go out is not remembered: the same log again sends it.
        problems, whys = alert_run(kestrama, box, logs[0], logs[:1], failed,
                                   ["/HISTORY:" + failed + ".sqlite", alert], [address])
        failures += [f"after /bin/false, the same log again: {p}" for p in problems]
        if "no message" in whys:
            failures.append("after /bin/false, the same log again sent no message")

        # /ALERT: without a history to compare with is a command-line error.
        done = kestrama_run(kestrama, logs[1].path, os.path.join(tmp, "nohistory"), [alert])
        if done.returncode != 2 or "/ALERT:" not in done.stderr:
            failures.append(f"/ALERT: without /HISTORY:: exit {done.returncode}, "
                            f"standard error {done.stderr!r}; expected 2, naming /ALERT:")
        if stray := box.collect(0):
            failures.append(f"messages after the last alert: {[m.msg['Subject'] for m in stray]}")
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print(f"{WEEKS} weeks of Harbour, one of Fjärd and one to twenty recipients: the alerts "
          f"delivered to {box.path} as expected, the same log again sending nothing; a failed "
          "mail program and /ALERT: without /HISTORY: as expected")


if __name__ == "__main__":
    main()
