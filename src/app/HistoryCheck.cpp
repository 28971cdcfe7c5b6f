#include "app/HistoryCheck.h"

#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <tuple>

#include "app/ErrorLines.h"
#include "app/HistoryCommand.h"
#include "app/Usage.h"
#include "history/HistoryStore.h"
#include "history/LimitCheck.h"
#include "history/ThresholdRange.h"
#include "text/Errors.h"

namespace k32 {

namespace {

const char* const kStateNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// The longest threshold taken, in days: a hundred years.
constexpr unsigned long kMaxDays = 36500;
// The longest timeout taken, in seconds: a day.
constexpr unsigned long kMaxTimeout = 86400;

// The most that a monitoring system keeps of a check's output, with room to spare for the line
// ends it counts and its own end mark.
constexpr std::size_t kMaxOutputBytes = 8000;
// The first line's share of the post offices' names: it stays short whatever their number.
constexpr std::size_t kSummaryBytes = 300;
// Mailboxes named per quota band in one post office's line (-v: kVerboseNamed).
constexpr std::size_t kNamed = 10, kVerboseNamed = 100;

// What the thresholds -w and -c are compared with, per post office.
enum class Figure { Standing, Red, Amber, Near, None };

struct CheckOptions {
    std::string location;
    std::optional<std::string> po, poPath;
    unsigned long warningDays = 30, criticalDays = 7;
    std::optional<unsigned long> warningAge, criticalAge;
    std::optional<ThresholdRange> warning, critical;
    Figure figure = Figure::Standing;
    bool figureGiven = false;
    std::optional<unsigned long> days;  // of --figure=near; the warning days when not given
    unsigned long timeout = 10;
    bool verbose = false;

    unsigned long NearDays() const { return days.value_or(warningDays); }
};

// The text of a line: a '|' would start the performance data and a line end would end the
// line, so neither is passed on.
std::string TextOf(std::string s) {
    for (char& c : s)
        if (c == '|')
            c = '/';
        else if (c == '\n' || c == '\r')
            c = ' ';
    return s;
}

// Writes the one line of `state` and returns the state as the exit code.
int Say(int state, const std::string& text) {
    alarm(0);
    std::cout << "KESTRAMA32 " << kStateNames[state] << " - " << TextOf(text) << std::endl;
    return std::cout ? state : kCheckUnknown;
}

int WrongUsage(const std::string& message) {
    return Say(kCheckUnknown,
               "history check: " + message + " (see kestrama32 history check --help)");
}

// A whole number as given to a switch: digits only, at most `most`.
std::optional<unsigned long> WholeOf(const std::string& text, unsigned long most) {
    unsigned long v = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || at != end || v > most)
        return std::nullopt;
    return v;
}

enum : int {
    kPo = 'p',
    kPoPath = 'P',
    kWarningDays = 'W',
    kCriticalDays = 'C',
    kMaxAge = 'a',
    kFigure = 'f',
    kDays = 'd',
};

// Parses `args` into `out`; the exit code when the check ends here (--help, --version, a wrong
// command line).
std::optional<int> ParseCheckOptions(std::vector<std::string> args, CheckOptions& out) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const option options[] = {{"history", required_argument, nullptr, 'H'},
                              {"po", required_argument, nullptr, kPo},
                              {"po-path", required_argument, nullptr, kPoPath},
                              {"warning-days", required_argument, nullptr, kWarningDays},
                              {"critical-days", required_argument, nullptr, kCriticalDays},
                              {"max-age", required_argument, nullptr, kMaxAge},
                              {"warning", required_argument, nullptr, 'w'},
                              {"critical", required_argument, nullptr, 'c'},
                              {"figure", required_argument, nullptr, kFigure},
                              {"days", required_argument, nullptr, kDays},
                              {"timeout", required_argument, nullptr, 't'},
                              {"verbose", no_argument, nullptr, 'v'},
                              {"version", no_argument, nullptr, 'V'},
                              {"help", no_argument, nullptr, 'h'},
                              {nullptr, 0, nullptr, 0}};
    const int argc = static_cast<int>(args.size());
    opterr = 0;
    optind = 0;
    for (;;) {
        const int c = getopt_long(argc, argv.data(), ":hw:c:t:vV", options, nullptr);
        if (c == -1)
            break;
        const std::string value = optarg ? optarg : "";
        switch (c) {
            case 'H':
                out.location = value;
                continue;
            case kPo:
                out.po = value;
                continue;
            case kPoPath:
                out.poPath = value;
                continue;
            case kWarningDays:
            case kCriticalDays:
            case kDays: {
                const char* name = c == kWarningDays    ? "--warning-days"
                                   : c == kCriticalDays ? "--critical-days"
                                                        : "--days";
                const std::optional<unsigned long> days = WholeOf(value, kMaxDays);
                if (!days)
                    return WrongUsage(std::string(name) +
                                      " takes a whole number of days from 0 to " +
                                      std::to_string(kMaxDays) + ", not \"" + value + "\"");
                if (c == kWarningDays)
                    out.warningDays = *days;
                else if (c == kCriticalDays)
                    out.criticalDays = *days;
                else
                    out.days = days;
                continue;
            }
            case kMaxAge: {
                // CRITICAL days, or WARNING,CRITICAL.
                const std::size_t comma = value.find(',');
                const std::optional<unsigned long> first =
                    WholeOf(value.substr(0, comma), kMaxDays);
                const std::optional<unsigned long> second =
                    comma == std::string::npos ? first : WholeOf(value.substr(comma + 1), kMaxDays);
                if (!first || !second || *first > *second)
                    return WrongUsage("--max-age takes DAYS or WARNING,CRITICAL days from 0 to " +
                                      std::to_string(kMaxDays) + ", the first not over the " +
                                      "second, not \"" + value + "\"");
                if (comma != std::string::npos)
                    out.warningAge = first;
                out.criticalAge = second;
                continue;
            }
            case 'w':
            case 'c': {
                const std::optional<ThresholdRange> range = ParseThresholdRange(value);
                if (!range)
                    return WrongUsage(std::string(c == 'w' ? "--warning" : "--critical") +
                                      " takes a range (10, 10:, ~:10, 10:20, @10:20), not \"" +
                                      value + "\"");
                (c == 'w' ? out.warning : out.critical) = range;
                continue;
            }
            case kFigure:
                out.figureGiven = true;
                if (value == "red")
                    out.figure = Figure::Red;
                else if (value == "amber")
                    out.figure = Figure::Amber;
                else if (value == "near")
                    out.figure = Figure::Near;
                else if (value == "none")
                    out.figure = Figure::None;
                else
                    return WrongUsage("--figure takes red, amber, near or none, not \"" + value +
                                      "\"");
                continue;
            case 't': {
                const std::optional<unsigned long> seconds = WholeOf(value, kMaxTimeout);
                if (!seconds || *seconds == 0)
                    return WrongUsage("--timeout takes a whole number of seconds from 1 to " +
                                      std::to_string(kMaxTimeout) + ", not \"" + value + "\"");
                out.timeout = *seconds;
                continue;
            }
            case 'v':
                out.verbose = true;
                continue;
            case 'V':
                std::cout << VersionText() << std::flush;
                return std::cout ? kCheckOk : kCheckUnknown;
            case 'h':
                std::cout << HistoryUsageText() << std::flush;
                return std::cout ? kCheckOk : kCheckUnknown;
            case ':':
                return WrongUsage(std::string("option ") + argv[optind - 1] + " needs a value");
            default:
                return WrongUsage("unknown option " +
                                  (optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                               : std::string(argv[optind - 1])));
        }
    }
    if (optind < argc)
        return WrongUsage(std::string("unexpected argument ") + argv[optind]);
    if (out.warningDays < out.criticalDays)
        return WrongUsage("--warning-days (" + std::to_string(out.warningDays) +
                          ") is less than --critical-days (" + std::to_string(out.criticalDays) +
                          ")");
    const bool thresholds = out.warning || out.critical;
    if (out.figure == Figure::None && thresholds)
        return WrongUsage("--figure=none takes no --warning or --critical");
    if (out.figureGiven && out.figure != Figure::None && !thresholds)
        return WrongUsage("--figure needs --warning or --critical");
    if (out.figure == Figure::None && !out.criticalAge)
        return WrongUsage("--figure=none checks the age alone, and needs --max-age");
    if (thresholds && !out.figureGiven)
        out.figure = Figure::Red;
    if (out.days && out.figure != Figure::Near)
        return WrongUsage("--days goes with --figure=near");
    return std::nullopt;
}

// Now as days since 1970-01-01 on the local clock: runs are dated as their logs' headers give
// the time, in the post office's local time.
double LocalNowInDays() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<double>(timegm(&local)) / 86400.0;
}

std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
std::string Days(unsigned long n) {
    return Count(n, "day", "days");
}

// The figure in the fewest digits that read back as it.
std::string FigureOf(double v) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}
// A size or a number of days as the long output shows it: whole, rounded.
std::string Whole(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
    return buffer;
}

// The newest run of one post office and what the check found in it.
struct PostOfficeCheck {
    HistoryRun run;
    std::string name;   // as the text names it
    std::string label;  // as the performance data names it
    LimitStanding standing;
    double ageDays = 0;
    bool staleWarning = false, staleCritical = false;
    int state = kCheckOk;
    // The mailboxes within the days that the text counts, and those days.
    std::size_t near = 0;
    unsigned long nearDays = 0;
};

void Evaluate(PostOfficeCheck& p, const CheckOptions& o) {
    const LimitStanding& s = p.standing;
    const auto whole = static_cast<unsigned long>(std::max(0.0, std::floor(p.ageDays)));
    p.staleCritical = o.criticalAge && whole > *o.criticalAge;
    p.staleWarning = o.warningAge && whole > *o.warningAge;
    int state = p.staleCritical ? kCheckCritical : p.staleWarning ? kCheckWarning : kCheckOk;
    p.nearDays = o.NearDays();
    p.near = s.Within(static_cast<double>(p.nearDays));
    if (o.figure == Figure::Standing) {
        // Any mailbox in red, or reaching its limit within the critical days, is CRITICAL; any
        // in amber, or within the warning days, is WARNING.
        const std::size_t critical = s.Within(static_cast<double>(o.criticalDays));
        if (s.bands.red > 0 || critical > 0)
            state = kCheckCritical;
        else if (s.bands.amber > 0 || p.near > 0)
            state = std::max(state, static_cast<int>(kCheckWarning));
        if (critical > 0) {
            p.near = critical;
            p.nearDays = o.criticalDays;
        }
    } else if (o.figure != Figure::None) {
        const double v = static_cast<double>(o.figure == Figure::Red     ? s.bands.red
                                             : o.figure == Figure::Amber ? s.bands.amber
                                                                         : p.near);
        if (o.critical && o.critical->Alerts(v))
            state = kCheckCritical;
        else if (o.warning && o.warning->Alerts(v))
            state = std::max(state, static_cast<int>(kCheckWarning));
    }
    p.state = state;
}

// The post office's counts in short: "2 red, 1 amber, 3 within 30 days, last run 9 days ago".
// The figure checked is always there; the others when they are not 0.
std::string CountsOf(const PostOfficeCheck& p, const CheckOptions& o) {
    const LimitStanding& s = p.standing;
    std::string out;
    auto add = [&out](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
    if (s.bands.red > 0 || o.figure == Figure::Red)
        add(std::to_string(s.bands.red) + " red");
    if (s.bands.amber > 0 || o.figure == Figure::Amber)
        add(std::to_string(s.bands.amber) + " amber");
    if (p.near > 0 || o.figure == Figure::Near)
        add(std::to_string(p.near) + " within " + Days(p.nearDays));
    if (p.staleWarning || p.staleCritical)
        add("last run " + Days(static_cast<unsigned long>(std::max(0.0, std::floor(p.ageDays)))) +
            " ago");
    return out.empty() ? "0 red, 0 amber" : out;
}

// One post office's line of the long output: its state, counts and the mailboxes in trouble.
std::string LongLineOf(const PostOfficeCheck& p, const CheckOptions& o) {
    std::string line = std::string(kStateNames[p.state]) + " " + p.name + ": " +
                       Count(p.standing.mailboxes, "mailbox", "mailboxes") + ", " + CountsOf(p, o);
    const std::size_t most = o.verbose ? kVerboseNamed : kNamed;
    std::vector<const CheckedMailbox*> red, amber, near;
    for (const CheckedMailbox& m : p.standing.notable) {
        if (m.band == QuotaBand::Red)
            red.push_back(&m);
        else if (m.daysLeft && *m.daysLeft <= static_cast<double>(p.nearDays))
            near.push_back(&m);
        if (m.band == QuotaBand::Amber)
            amber.push_back(&m);
    }
    auto used = [](const CheckedMailbox* m) {
        return m->sizeMb && m->limitMb && *m->limitMb > 0 ? *m->sizeMb / *m->limitMb : 0.0;
    };
    // The fullest first; the nearest to the limit first.
    auto fullest = [&used](const CheckedMailbox* a, const CheckedMailbox* b) {
        return used(a) > used(b);
    };
    std::stable_sort(red.begin(), red.end(), fullest);
    std::stable_sort(amber.begin(), amber.end(), fullest);
    std::stable_sort(near.begin(), near.end(),
                     [](const CheckedMailbox* a, const CheckedMailbox* b) {
                         return *a->daysLeft < *b->daysLeft;
                     });
    auto list = [&](const char* what, const std::vector<const CheckedMailbox*>& boxes, bool days) {
        if (boxes.empty())
            return;
        line += std::string(" - ") + what + ": ";
        for (std::size_t i = 0; i < boxes.size() && i < most; ++i) {
            const CheckedMailbox& m = *boxes[i];
            line += (i ? ", " : "") + m.username + " ";
            if (days)
                line += Days(static_cast<unsigned long>(std::ceil(*m.daysLeft)));
            else
                line += (m.sizeMb ? Whole(*m.sizeMb) : "?") + "/" +
                        (m.limitMb ? Whole(*m.limitMb) : "?") + " MB";
        }
        if (boxes.size() > most)
            line += " and " + std::to_string(boxes.size() - most) + " more";
    };
    list("red", red, false);
    list("amber", amber, false);
    list(("within " + Days(p.nearDays)).c_str(), near, true);
    return TextOf(line);
}

// A label of the performance data from a post office's name: lower-case letters, digits and
// '_' only, which survive every cleaning of a monitoring system's macros and need no quotes.
// The letters of German and French names keep a readable spelling.
std::string LabelOf(const std::string& name) {
    static const std::pair<const char*, const char*> kLetters[] = {
        {"\xc3\xa4", "ae"}, {"\xc3\xb6", "oe"}, {"\xc3\xbc", "ue"}, {"\xc3\x84", "ae"},
        {"\xc3\x96", "oe"}, {"\xc3\x9c", "ue"}, {"\xc3\x9f", "ss"}, {"\xc3\xa9", "e"},
        {"\xc3\xa8", "e"},  {"\xc3\xaa", "e"},  {"\xc3\xa0", "a"},  {"\xc3\xa2", "a"},
        {"\xc3\xa7", "c"},  {"\xc3\xb4", "o"},  {"\xc3\xae", "i"},  {"\xc3\xbb", "u"},
        {"\xc3\x89", "e"}};
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += c;
            ++i;
            continue;
        }
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
            ++i;
            continue;
        }
        std::string spelled = "_";
        std::size_t width = 1;
        for (const auto& [utf8, ascii] : kLetters)
            if (name.compare(i, 2, utf8) == 0) {
                spelled = ascii;
                width = 2;
            }
        if (width == 1)  // the rest of a character of several bytes goes with it
            while (i + width < name.size() && (name[i + width] & 0xC0) == 0x80)
                ++width;
        if (spelled != "_" || (!out.empty() && out.back() != '_'))
            out += spelled;
        i += width;
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.empty() ? "po" : out;
}

// One value of the performance data: label=value[unit];warn;crit;0.
std::string Perf(const std::string& label, const std::string& value, const std::string& warn = {},
                 const std::string& crit = {}) {
    return label + "=" + value + ";" + warn + ";" + crit + ";0";
}

// The thresholds of the figure `f` as the performance data gives them.
std::pair<std::string, std::string> ThresholdsOf(Figure f, const CheckOptions& o) {
    if (o.figure == Figure::Standing) {
        if (f == Figure::Red)
            return {"", "0"};
        if (f == Figure::Amber || f == Figure::Near)
            return {"0", ""};
        return {};
    }
    if (f != o.figure)
        return {};
    return {o.warning ? o.warning->Text() : "", o.critical ? o.critical->Text() : ""};
}

// The age in whole seconds, with the thresholds of --max-age: a run is late once it is a whole
// day past them.
std::string AgePerf(const std::string& label, double ageDays, const CheckOptions& o) {
    auto limit = [](const std::optional<unsigned long>& days) {
        return days ? std::to_string(*days * 86400 + 86399) : std::string();
    };
    return Perf(label, Whole(std::max(0.0, ageDays * 86400)) + "s", limit(o.warningAge),
                limit(o.criticalAge));
}

// The values of one post office, each label after `prefix`; all of them when `full`.
std::string PerfdataOf(const PostOfficeCheck& p, const std::string& prefix, bool full,
                       const CheckOptions& o) {
    const LimitStanding& s = p.standing;
    std::string out;
    auto add = [&](const char* what, const std::string& value, Figure f = Figure::None) {
        const auto [warn, crit] = ThresholdsOf(f, o);
        out += (out.empty() ? "" : " ") + Perf(prefix + what, value, warn, crit);
    };
    // The age alone reads no mailbox: it has no counts to give.
    if (o.figure == Figure::None) {
        if (full)
            add("mailboxes", std::to_string(s.mailboxes));
        return out + (out.empty() ? "" : " ") + AgePerf(prefix + "age", p.ageDays, o);
    }
    add("red", std::to_string(s.bands.red), Figure::Red);
    add("amber", std::to_string(s.bands.amber), Figure::Amber);
    add("near", std::to_string(s.Within(static_cast<double>(o.NearDays()))), Figure::Near);
    if (full) {
        add("green", std::to_string(s.bands.green));
        add("nolimit", std::to_string(s.bands.noLimit));
        add("mailboxes", std::to_string(s.mailboxes));
        add("total", FigureOf(s.totalMb) + "MB");
    }
    out += " " + AgePerf(prefix + "age", p.ageDays, o);
    return out;
}

// The reason of a store's error as one line: "cannot read STORE: ...".
std::string ReasonOf(const KestramaError& e, const std::string& store) {
    const std::string prefix = "kestrama32: ";
    std::string reason;
    for (const std::string& line : ErrorLines(e, store))
        reason += (reason.empty() ? "" : ", ") +
                  (line.starts_with(prefix) ? line.substr(prefix.size()) : line);
    return reason;
}

// The whole output of the checked post offices, worst first, within kMaxOutputBytes.
std::string OutputOf(std::vector<PostOfficeCheck>& checks, int state, const CheckOptions& o) {
    std::stable_sort(
        checks.begin(), checks.end(), [](const PostOfficeCheck& a, const PostOfficeCheck& b) {
            return std::tuple(a.state, a.standing.bands.red, a.standing.bands.amber, a.near) >
                   std::tuple(b.state, b.standing.bands.red, b.standing.bands.amber, b.near);
        });
    const std::size_t n = checks.size();
    const std::size_t troubled = static_cast<std::size_t>(
        std::count_if(checks.begin(), checks.end(),
                      [](const PostOfficeCheck& p) { return p.state != kCheckOk; }));
    std::size_t mailboxes = 0, red = 0, amber = 0, near = 0;
    double oldest = 0;
    for (const PostOfficeCheck& p : checks) {
        mailboxes += p.standing.mailboxes;
        red += p.standing.bands.red;
        amber += p.standing.bands.amber;
        near += p.standing.Within(static_cast<double>(o.NearDays()));
        oldest = std::max(oldest, p.ageDays);
    }
    std::string summary = "KESTRAMA32 " + std::string(kStateNames[state]) + " - ";
    if (troubled == 0) {
        summary += Count(n, "post office", "post offices") + ", " +
                   Count(mailboxes, "mailbox", "mailboxes") + ": " + std::to_string(red) +
                   " red, " + std::to_string(amber) + " amber, " + std::to_string(near) +
                   " within " + Days(o.NearDays());
        if (n == 1)
            summary += " (" + TextOf(checks.front().name) + ")";
    } else {
        summary +=
            std::to_string(troubled) + " of " + Count(n, "post office", "post offices") + ": ";
        std::size_t told = 0;
        for (; told < troubled; ++told) {
            const std::string part =
                TextOf(checks[told].name) + " (" + CountsOf(checks[told], o) + ")";
            if (told > 0 && summary.size() + part.size() > kSummaryBytes)
                break;
            summary += (told ? ", " : "") + part;
        }
        if (told < troubled)
            summary += ", and " + std::to_string(troubled - told) + " more";
    }
    if (n == 1)
        return summary + " | " + PerfdataOf(checks.front(), "", true, o) + "\n" +
               (checks.front().state != kCheckOk || o.verbose ? LongLineOf(checks.front(), o) + "\n"
                                                              : "");

    // Every post office together on the first line; then each, worst first, as long as the
    // output has room: its line (when it is in trouble, or with -v) and its values.
    std::string perf =
        Perf("post_offices", std::to_string(n)) + " " + Perf("troubled", std::to_string(troubled)) +
        " " + Perf("red", std::to_string(red)) + " " + Perf("amber", std::to_string(amber)) + " " +
        Perf("near", std::to_string(near)) + " " + Perf("mailboxes", std::to_string(mailboxes)) +
        " " + AgePerf("oldest_age", oldest, o);
    std::string out = summary + " | " + perf + "\n";
    std::string lines, values;
    std::vector<std::string> labels;
    std::size_t shown = 0;
    constexpr std::size_t kLeftOutLine = 80;
    for (; shown < n; ++shown) {
        const PostOfficeCheck& p = checks[shown];
        // Two post offices whose labels come out the same are told apart by a number.
        std::string label = p.label;
        for (int k = 2; std::find(labels.begin(), labels.end(), label) != labels.end(); ++k)
            label = p.label + "_" + std::to_string(k);
        const std::string line =
            p.state != kCheckOk || o.verbose ? LongLineOf(p, o) + "\n" : std::string();
        const std::string value =
            (values.empty() ? "" : " ") + PerfdataOf(p, label + "_", false, o);
        if (out.size() + lines.size() + line.size() + values.size() + value.size() + 4 +
                kLeftOutLine >
            kMaxOutputBytes)
            break;
        labels.push_back(label);
        lines += line;
        values += value;
    }
    if (shown < n)
        lines += "and " + Count(n - shown, "more post office", "more post offices") +
                 " left out, to keep the output within 8 KB\n";
    else if (lines.empty())
        lines += "every post office is OK\n";
    lines.pop_back();
    return out + lines + " | " + values + "\n";
}

// What tells whether a store file was written to: its size and time of change. None for a
// store on a server, a file that cannot be looked at, or one read under the locks of a recorder
// at work (its write-ahead log beside it), which keep what is read whole.
std::optional<std::tuple<off_t, time_t, long>> FileStamp(const std::string& location) {
    struct stat st {};
    const std::string file = HistoryStoreShown(location);
    if (IsServerLocation(location) || ::stat((file + "-wal").c_str(), &st) == 0 ||
        ::stat(file.c_str(), &st) != 0)
        return std::nullopt;
    return std::tuple(st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// The check of the store, read once. `changed` is set when the store file was written to while
// it was read: a file read without a recorder at work is read without locks, and a recorder
// that starts and copies its log into the file meanwhile may have mixed two states into what was
// read.
int CheckOnce(const CheckOptions& o, bool& changed) {
    std::vector<PostOfficeCheck> checks;
    const auto stampBefore = FileStamp(o.location);
    try {
        const std::unique_ptr<HistoryStore> store = OpenHistoryStoreToRead(o.location);
        if (!store)
            return Say(kCheckUnknown, "no history store: " + HistoryStoreShown(o.location));
        if (store->Empty())
            return Say(kCheckUnknown, "the history store is empty, no run recorded yet: " +
                                          HistoryStoreShown(o.location));
        std::vector<HistoryRun> latest = store->LatestRuns();
        // By the texts as the runs hold them, whatever the database's collation.
        std::sort(latest.begin(), latest.end(), [](const HistoryRun& a, const HistoryRun& b) {
            return std::tie(a.poName, a.poPath) < std::tie(b.poName, b.poPath);
        });
        if (latest.empty())
            return Say(kCheckUnknown,
                       "the history holds no runs yet: " + HistoryStoreShown(o.location));
        for (const HistoryRun& r : latest)
            if ((!o.po || r.poName == *o.po) && (!o.poPath || r.poPath == *o.poPath))
                checks.push_back(
                    {r, r.poName, LabelOf(r.poName), {}, 0, false, false, kCheckOk, 0, 0});
        if (checks.empty()) {
            // Named as the other commands name them: by name, with the path for namesakes.
            std::string held;
            for (const HistoryRun& r : latest) {
                const bool shared =
                    std::count_if(latest.begin(), latest.end(),
                                  [&r](const HistoryRun& q) { return q.poName == r.poName; }) > 1;
                held += (held.empty() ? "" : ", ") + r.poName +
                        (shared ? " (" + r.poPath + ")" : std::string());
            }
            std::string named = o.po ? *o.po : std::string();
            if (o.poPath)
                named += (o.po ? " (" : "(") + *o.poPath + ")";
            return Say(kCheckUnknown,
                       "the history holds no post office " + named + " (it holds " + held + ")");
        }
        const double now = LocalNowInDays();
        const double horizon = static_cast<double>(std::max(o.warningDays, o.NearDays()));
        for (PostOfficeCheck& p : checks) {
            // The age alone reads no mailbox.
            if (o.figure != Figure::None)
                p.standing = StandingOf(*store, p.run, store->RunBefore(p.run), now, horizon);
            else
                p.standing.mailboxes =
                    static_cast<std::size_t>(std::max<std::int64_t>(0, p.run.mailboxes));
            p.ageDays = now - DaysOfIso(p.run.processedAt).value_or(now);
            Evaluate(p, o);
            // Two post offices of one name are told apart by their paths.
            if (std::count_if(checks.begin(), checks.end(), [&p](const PostOfficeCheck& q) {
                    return q.run.poName == p.run.poName;
                }) > 1)
                p.name = p.run.poName + " (" + p.run.poPath + ")";
        }
    } catch (const KestramaError& e) {
        return Say(kCheckUnknown, ReasonOf(e, HistoryStoreShown(o.location)));
    } catch (const std::exception& e) {
        // Whatever fails, the monitoring system gets a state it knows.
        return Say(kCheckUnknown, e.what());
    }
    changed = FileStamp(o.location) != stampBefore;
    if (changed)
        return kCheckUnknown;
    int state = kCheckOk;
    for (const PostOfficeCheck& p : checks)
        state = std::max(state, p.state);
    const std::string output = OutputOf(checks, state, o);
    alarm(0);
    std::cout << output << std::flush;
    return std::cout ? state : kCheckUnknown;
}

// The line that a check past its time writes, made before the time starts: the signal's
// handler may only write it out.
char timeoutLine[128];
std::size_t timeoutLength = 0;

extern "C" void OnTimeout(int) {
    // Whatever the check was waiting for, the monitoring system gets UNKNOWN in time.
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, timeoutLine, timeoutLength);
    ::_exit(kCheckUnknown);
}

void StartTimeout(unsigned long seconds) {
    timeoutLength = static_cast<std::size_t>(
        std::snprintf(timeoutLine, sizeof timeoutLine,
                      "KESTRAMA32 UNKNOWN - the check timed out after %lu seconds\n", seconds));
    struct sigaction action {};
    action.sa_handler = OnTimeout;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    alarm(static_cast<unsigned>(seconds));
}

}  // namespace

int HistoryCheckCommand(const std::vector<std::string>& args) {
    CheckOptions o;
    if (const auto done = ParseCheckOptions(args, o))
        return *done;
    StartTimeout(o.timeout);
    // A store written to while it was read is read again; the timeout bounds the tries.
    for (;;) {
        bool changed = false;
        const int state = CheckOnce(o, changed);
        if (!changed)
            return state;
    }
}

}  // namespace k32
