/*
 * Answers the command line's requests for information rather than a run. InfoRequested looks
 * through the parameters for the help and version switches, UsageText gives the help screen and
 * VersionText the version line. Both texts end in a newline, so a caller can write them as they
 * are.
 */
#include "app/Usage.h"

namespace k32 {

// Checks every parameter, so a switch counts wherever it stands. The match is exact and
// case-sensitive: "-help", "--Help" or "/?" are ordinary parameters. An empty list gives None.
InfoRequest InfoRequested(const std::vector<std::string>& params) {
    bool version = false;
    for (const std::string& p : params) {
        // Returning at once makes help win over version in either order: {"-V", "--help"} and
        // {"--help", "-V"} both give Help.
        if (p == "--help" || p == "-h")
            return InfoRequest::Help;
        // A version switch is only remembered, not returned, so that a help switch later in the
        // list can still win.
        if (p == "--version" || p == "-V")
            version = true;
    }
    // Version only when a version switch was seen and no help switch was; otherwise None, and the
    // caller goes on to the normal command line.
    return version ? InfoRequest::Version : InfoRequest::None;
}

// The help screen for --help and -h: the syntax, what each switch means, examples and the exit
// codes.
std::string UsageText() {
    // A raw string, so the quotes, semicolons and the trailing "\" of the examples print exactly
    // as written. The text begins right after the opening delimiter, so there is no blank first
    // line. It ends with a newline before the closing delimiter.
    return R"(Usage: kestrama32
       kestrama32 /IN:LOG /OUT:BASE /OPTIONS:SDMCXY [/COLUMN:...] [/TOP:N,ABOVE:V]
                  [/HISTORY:[FILE]] [/METRICS:FILE] [/ALERT:ADDRESS[,...][,DAYS:N][,FROM:A]]
       kestrama32 history import|list|forget|report|mailbox [--history=FILE|URL] ...
       kestrama32 --help | --version

Turns a GWCheck log with mailbox or expire statistics into a web report (BASE.mht) and a
CSV report (BASE.csv). Without parameters it opens the window.

  /IN:LOG          the GWCheck log to read
  /OUT:BASE        the reports' path without extension; its folder must exist
  /OPTIONS:SDMCXY  six characters (quote them in a shell: /OPTIONS:"5110;.")
                     S  sort field: 0 Username, 1 Fullname, 2 Inbox, 3 Outbox, 4 Wastebin,
                        5 Size, 6 UID
                     D  sort direction: 0 ascending, 1 descending
                     M  debug mode: 0 disk and screen, 1 disk only, 2 screen only, 3 off
                     C  CSV captions: 0 header, 1 footer, 2 none
                     X  CSV separator character
                     Y  decimal separator character
  /COLUMN:CCCCCCCCCC,HTML:FFFFFFFFFF,CSV:FFFFFFFFFF
                   ten column codes, then which of them the web and the CSV report show
                   (0 hides the column, any other character shows it). Codes: 0 Username,
                   1 Fullname, 2 Size, 3 Inbox, 4 Outbox, 5 Wastebin, 6 Sizelimit,
                   7 Threshold, 8 Exceeded, 9 UID
  /TOP:N,ABOVE:V   list only the first N mailboxes (0: all), or, with V above 0, the
                   leading mailboxes whose sort field is above V (after /COLUMN:)
  /HISTORY:[FILE]  also record the run in a history store and write BASE-trends.html and
                   BASE-trends.csv (last, in any order with /METRICS: and /ALERT:;
                   without FILE, the default store).
                   A PostgreSQL connection string ("postgresql://USER@HOST/DB" or
                   "host=HOST dbname=DB") names a store on a server. Keep its password
                   off the command line, where other users of this machine can see it:
                   in ~/.pgpass (or the file PGPASSFILE names), in PGPASSWORD, or in a
                   service file ("postgresql:///?service=NAME")
  /METRICS:FILE    also write the run's figures for a metrics collector (Prometheus text
                   format) to FILE, replaced whole: run time, duration, success, mailbox
                   count, total size, mailboxes per quota band, and the mailboxes in red or
                   amber or near their limit (at most 100). In any order with /HISTORY:
                   and /ALERT:. A failed run sets the success series to 0 and keeps the
                   last figures
  /ALERT:ADDRESS[,ADDRESS...][,DAYS:N][,FROM:SENDER]
                   with /HISTORY:, e-mail the addresses when mailboxes entered the amber
                   or red band since the previous run by date, or their projected days to
                   the limit fell to N (default 30, at most 90) or fewer: a table of them
                   and the trend page attached, handed to $SENDMAIL (else
                   /usr/sbin/sendmail) as "-t -oi" (with FROM:, "-f SENDER" and a From
                   header). Any number of addresses. Nothing is sent when nothing changed,
                   or when the alert of the same log was sent already
  history import   record many logs into the history store at once, in the order of
                   their dates, without reports; history list, forget, report and
                   mailbox show the recorded runs, delete one, write the trend reports
                   and one mailbox's sizes from the store alone (kestrama32 history
                   --help tells more)
  -h, --help       show this text
  -V, --version    show the version

Examples:
  kestrama32 /IN:/var/log/gw/po1.log /OUT:/srv/reports/po1 /OPTIONS:"5110;."
  kestrama32 /IN:po1.log /OUT:po1 /OPTIONS:"2112,," \
             /COLUMN:0123456789,HTML:1111111111,CSV:1111111111 /TOP:50,ABOVE:0

Exit codes:
  0  the reports were written
  1  an error ended the run (a file could not be read or written, a value did not convert),
     or the alert could not be handed to the mail program (the reports and the history
     were written)
  2  the command line was wrong, or the window could not be shown
  3  the log holds no statistics; nothing was written
)";
}

// The version line for --version and -V.
std::string VersionText() {
    // Joins the program name with the KESTRAMA_VERSION macro, which the build must define as a C
    // string for this concatenation to compile. The newline matches the help text's ending.
    return std::string("kestrama32 ") + KESTRAMA_VERSION + "\n";
}

}  // namespace k32
