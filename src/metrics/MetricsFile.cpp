#include "metrics/MetricsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "commit/CommitRun.h"
#include "commit/LineWriter.h"
#include "commit/TemporaryFiles.h"
#include "history/HistoryRows.h"
#include "state/ProgramVersion.h"
#include "text/Errors.h"
#include "text/LogDates.h"

namespace k32 {

namespace {

constexpr double kBytesPerMb = 1024.0 * 1024.0;
// Larger than any file this program writes with a sensible number of listed mailboxes; a
// larger file at the path is not read back.
constexpr std::size_t kPreviousMax = 64u << 20;

constexpr std::string_view kSuccess = "kestrama32_run_success";
constexpr std::string_view kRunEnd = "kestrama32_run_end_timestamp_seconds";
constexpr std::string_view kLastSuccess = "kestrama32_last_success_timestamp_seconds";
constexpr std::string_view kBuildInfo = "kestrama32_build_info";
// Written by earlier versions: a failed run's file leaves it out, as it went stale as the log
// aged (kestrama32_mailbox_limit_reached_timestamp_seconds took its place).
constexpr std::string_view kSecondsToLimit = "kestrama32_mailbox_seconds_to_limit";

constexpr std::string_view kRunEndHelp = "When the run ended, in seconds since 1970-01-01 UTC.";
constexpr std::string_view kSuccessHelp =
    "1 when the run succeeded; 0 when it failed or its alert could not be sent (the figures "
    "are then the last good run's).";
constexpr std::string_view kLastSuccessHelp =
    "When the last successful run ended, in seconds since 1970-01-01 UTC.";
constexpr std::string_view kBuildInfoHelp = "The version of the program that wrote the file.";

std::string PoLabels(const RunMetrics& m) {
    return "po=\"" + EscapeLabelValue(m.po) + "\",po_path=\"" + EscapeLabelValue(m.poPath) + "\"";
}

void Family(std::string& out, std::string_view name, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" gauge\n");
}

void Sample(std::string& out, std::string_view name, std::string_view labels, double value) {
    out.append(name).append("{").append(labels).append("} ").append(SampleValue(value));
    out.push_back('\n');
}

// The series of one figure of each listed mailbox that has it.
template <typename Figure>
void MailboxFamily(std::string& out, const RunMetrics& m, const std::string& po,
                   std::string_view name, std::string_view help, Figure figure) {
    Family(out, name, help);
    for (const MetricsMailbox& box : m.listed) {
        const std::optional<double> v = figure(box);
        if (!v)
            continue;
        std::string labels = po + ",user=\"" + EscapeLabelValue(box.user) + "\"";
        if (m.withFullname)
            labels += ",fullname=\"" + EscapeLabelValue(box.fullname) + "\"";
        Sample(out, name, labels, *v);
    }
}

void BuildInfo(std::string& out, std::string_view poLabels) {
    Family(out, kBuildInfo, kBuildInfoHelp);
    std::string labels(poLabels);
    labels.append(labels.empty() ? "" : ",")
        .append("version=\"")
        .append(EscapeLabelValue(kProgramVersion))
        .append("\"");
    Sample(out, kBuildInfo, labels, 1);
}

std::optional<double> SecondsOfIso(const std::string& iso) {
    const std::optional<double> days = DaysOfIso(iso);
    if (!days)
        return std::nullopt;
    return std::round(*days * 86400);
}

// A red or amber mailbox of the table, before its texts are converted.
struct Candidate {
    std::uint32_t index;
    QuotaBand band;
    double usedPct;  // of the limit
};

}  // namespace

std::string EscapeLabelValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string SampleValue(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    char buf[64];
    std::to_chars_result r;
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15)
        r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(value));
    else
        r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string MetricsText(const RunMetrics& m) {
    std::string out;
    const std::string po = PoLabels(m);
    Family(out, kRunEnd, kRunEndHelp);
    Sample(out, kRunEnd, po, m.endedAt);
    BuildInfo(out, po);
    // A post office that never had a successful run has no last success.
    if (const std::optional<double> last = m.success ? m.endedAt : m.previousSuccess) {
        Family(out, kLastSuccess, kLastSuccessHelp);
        Sample(out, kLastSuccess, po, *last);
    }
    if (m.logDate) {
        Family(out, "kestrama32_log_timestamp_seconds",
               "The date the log gives, in seconds since 1970-01-01, read as UTC.");
        Sample(out, "kestrama32_log_timestamp_seconds", po, *m.logDate);
    }
    Family(out, "kestrama32_run_duration_seconds", "How long the run took, in seconds.");
    Sample(out, "kestrama32_run_duration_seconds", po, m.durationSeconds);
    Family(out, kSuccess, kSuccessHelp);
    Sample(out, kSuccess, po, m.success ? 1 : 0);
    Family(out, "kestrama32_mailboxes", "Mailboxes in the post office.");
    Sample(out, "kestrama32_mailboxes", po, static_cast<double>(m.mailboxes));
    Family(out, "kestrama32_post_office_size_bytes", "The mailboxes' total size, in bytes.");
    Sample(out, "kestrama32_post_office_size_bytes", po, m.totalMb * kBytesPerMb);
    Family(out, "kestrama32_mailboxes_by_band",
           "Mailboxes per quota band: red at or over the limit, amber at or over the warning "
           "threshold, green under it, nolimit without a limit.");
    const std::pair<const char*, std::size_t> bands[] = {{"red", m.bands.red},
                                                         {"amber", m.bands.amber},
                                                         {"green", m.bands.green},
                                                         {"nolimit", m.bands.noLimit}};
    for (const auto& [band, count] : bands)
        Sample(out, "kestrama32_mailboxes_by_band", po + ",band=\"" + band + "\"",
               static_cast<double>(count));
    if (m.daysKnown) {
        Family(out, "kestrama32_mailboxes_near_limit",
               "Mailboxes under their limit that reach it within the days given, at their "
               "recorded growth.");
        for (std::size_t i = 0; i < std::size(kNearLimitDays); ++i)
            Sample(out, "kestrama32_mailboxes_near_limit",
                   po + ",within_days=\"" + std::to_string(kNearLimitDays[i]) + "\"",
                   static_cast<double>(m.nearLimit[i]));
    }
    Family(out, "kestrama32_mailboxes_unlisted",
           "Mailboxes near their limit that have no series of their own here, as the list of "
           "them is capped (every mailbox in red or amber has its series).");
    Sample(out, "kestrama32_mailboxes_unlisted", po, static_cast<double>(m.unlisted));
    MailboxFamily(
        out, m, po, "kestrama32_mailbox_size_bytes",
        "Size of a mailbox in red or amber or near its limit, in bytes.",
        [](const MetricsMailbox& b) -> std::optional<double> { return b.sizeMb * kBytesPerMb; });
    MailboxFamily(out, m, po, "kestrama32_mailbox_limit_bytes",
                  "Size limit of a mailbox in red or amber or near its limit, in bytes.",
                  [](const MetricsMailbox& b) -> std::optional<double> {
                      if (!b.limitMb)
                          return std::nullopt;
                      return *b.limitMb * kBytesPerMb;
                  });
    // Counted from the log's date, as the projection is; a timestamp does not age with the file.
    const double from = m.logDate.value_or(m.endedAt);
    if (m.daysKnown)
        MailboxFamily(out, m, po, "kestrama32_mailbox_limit_reached_timestamp_seconds",
                      "When a mailbox reaches its limit at its recorded growth (the log's date "
                      "when it has), in seconds since 1970-01-01 UTC.",
                      [from](const MetricsMailbox& b) -> std::optional<double> {
                          if (!b.daysToLimit)
                              return std::nullopt;
                          return std::round(from + *b.daysToLimit * 86400);
                      });
    return out;
}

namespace {

// Red first, then amber, the fullest first; of equal use, in the table's order.
bool ListedBefore(const Candidate& a, const Candidate& b) {
    if (a.band != b.band)
        return a.band == QuotaBand::Red;
    if (a.usedPct != b.usedPct)
        return a.usedPct > b.usedPct;
    return a.index < b.index;
}

// The red and amber mailboxes of `table` in the listed order; also counts the bands and the
// total into `m`.
std::vector<Candidate> RedAndAmber(const MailboxTable& table, RunMetrics& m) {
    std::vector<Candidate> found;
    for (std::uint32_t i = 1; i <= table.Count(); ++i) {
        const MailboxRecordView r = table.Get(i);
        const std::optional<double> size = FigureOf(r.field[kSize]);
        const std::optional<double> limit = FigureOf(r.field[kSizeLimit]);
        const QuotaBand band =
            BandOfFigures(r.field[kExceeded], size, limit, FigureOf(r.field[kThreshold]));
        m.totalMb += size.value_or(0);
        ++(band == QuotaBand::Red     ? m.bands.red
           : band == QuotaBand::Amber ? m.bands.amber
           : band == QuotaBand::Green ? m.bands.green
                                      : m.bands.noLimit);
        // Red and amber have a limit above 0.
        if (band == QuotaBand::Red || band == QuotaBand::Amber)
            found.push_back({i, band, size ? *size / *limit * 100 : 0});
    }
    std::sort(found.begin(), found.end(), ListedBefore);
    return found;
}

}  // namespace

RunMetrics MetricsOfTable(const MailboxTable& table, const RunSummary& summary) {
    const TextEncoding e = summary.encoding;
    RunMetrics m;
    m.po = HistoryText(summary.postOfficeName.view(), e);
    m.poPath = HistoryText(summary.pathToPO.view(), e);
    if (const auto iso = ParseLogDate(HistoryText(summary.processedOn.view(), e)))
        m.logDate = SecondsOfIso(*iso);
    m.mailboxes = table.Count();
    // A series may be given once only: of two mailboxes of one username (a log that lists a
    // user twice), the first in the listed order is listed.
    std::unordered_set<std::string> seen;
    for (const Candidate& c : RedAndAmber(table, m)) {
        const MailboxRecordView r = table.Get(c.index);
        MetricsMailbox box;
        box.user = HistoryText(r.field[kUserName], e);
        if (!seen.insert(box.user).second)
            continue;
        box.fullname = HistoryText(r.field[kFullName], e);
        box.sizeMb = FigureOf(r.field[kSize]).value_or(0);
        box.limitMb = FigureOf(r.field[kSizeLimit]);
        box.red = c.band == QuotaBand::Red;
        m.listed.push_back(std::move(box));
    }
    return m;
}

void AddReachingLimit(RunMetrics& m, const std::vector<GrowthRow>& reachingLimit,
                      std::uint32_t maxNearLimit) {
    m.daysKnown = true;
    std::unordered_map<std::string_view, double> daysOf;
    for (const GrowthRow& row : reachingLimit) {
        if (!row.daysToLimit)
            continue;
        daysOf.emplace(row.username, *row.daysToLimit);
        for (std::size_t i = 0; i < std::size(kNearLimitDays); ++i)
            if (*row.daysToLimit <= kNearLimitDays[i])
                ++m.nearLimit[i];
    }
    std::unordered_set<std::string_view> seen;
    for (MetricsMailbox& box : m.listed) {
        seen.insert(box.user);
        // A mailbox at or over its limit has no time left (the projection leaves it out).
        if (box.red)
            box.daysToLimit = 0;
        else if (auto it = daysOf.find(box.user); it != daysOf.end())
            box.daysToLimit = it->second;
    }
    // Then the others, soonest first, as the history gives them (its texts are UTF-8 already);
    // only these are capped.
    std::vector<MetricsMailbox> more;
    for (const GrowthRow& row : reachingLimit) {
        if (!row.daysToLimit || !seen.insert(row.username).second)
            continue;
        if (more.size() >= maxNearLimit) {
            ++m.unlisted;
            continue;
        }
        more.push_back(
            {row.username, row.fullname, row.sizeNow.value_or(0), row.limitMb, row.daysToLimit});
    }
    for (MetricsMailbox& box : more)
        m.listed.push_back(std::move(box));
}

RunMetrics MetricsOfRun(const MailboxTable& table, const RunSummary& summary,
                        std::uint32_t maxNearLimit, const std::vector<GrowthRow>* reachingLimit) {
    RunMetrics m = MetricsOfTable(table, summary);
    if (reachingLimit)
        AddReachingLimit(m, *reachingLimit, maxNearLimit);
    return m;
}

namespace {

// Whether `line` is a sample of the series `name`.
bool IsSeries(std::string_view line, std::string_view name) {
    return line.starts_with(name) && line.size() > name.size() &&
           (line[name.size()] == '{' || line[name.size()] == ' ');
}

// Whether `line` is a sample, a HELP or a TYPE line of the family `name`.
bool IsOfFamily(std::string_view line, std::string_view name) {
    for (std::string_view comment : {"# HELP ", "# TYPE "})
        if (line.starts_with(comment)) {
            line.remove_prefix(comment.size());
            return line.starts_with(name) && line.size() > name.size() && line[name.size()] == ' ';
        }
    return IsSeries(line, name);
}

// A build information sample with this program's version. The version is the last label this
// program writes, so the last `version="` of the line starts it; a line without one stays.
std::string WithThisVersion(std::string_view line) {
    constexpr std::string_view kVersion = "version=\"";
    const std::size_t at = line.rfind(kVersion);
    if (at == std::string_view::npos || (line[at - 1] != ',' && line[at - 1] != '{'))
        return std::string(line);
    std::size_t close = at + kVersion.size();
    while (close < line.size() && line[close] != '"')
        close += line[close] == '\\' ? 2 : 1;
    if (close >= line.size())
        return std::string(line);
    return std::string(line.substr(0, at + kVersion.size())) + EscapeLabelValue(kProgramVersion) +
           std::string(line.substr(close));
}

}  // namespace

std::optional<double> LastSuccessOf(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!IsSeries(line, kLastSuccess))
            continue;
        const std::string_view value = line.substr(line.rfind(' ') + 1);
        double v = 0;
        const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
        if (r.ec == std::errc() && r.ptr == value.data() + value.size() && std::isfinite(v))
            return v;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> PreviousLastSuccess(const std::string& path) {
    // Only this user's own regular file is read, as for a failed run's file.
    const std::optional<std::string> previous = ReadOwnPreviousFile(path, kPreviousMax);
    return previous ? LastSuccessOf(*previous) : std::nullopt;
}

FailedRunLabels FailedRunLabelsOf(const std::string& metricsPath, const std::string& logPath) {
    std::string name = metricsPath.substr(metricsPath.rfind('/') + 1);
    if (name.size() > 5 && name.ends_with(".prom"))
        name.resize(name.size() - 5);
    return {name, logPath};
}

std::string FailedRunText(std::string_view previous, double endedAt,
                          const FailedRunLabels& labels) {
    std::string out;
    // The labels of the success series, as the build information's go when the last file has
    // none.
    std::optional<std::string> poLabels;
    bool hadBuildInfo = false;
    // Each sample line of the two series gets its new value; its name and labels stay. The
    // build information becomes this program's, in its place.
    while (!previous.empty()) {
        const std::size_t end = previous.find('\n');
        std::string_view line = previous.substr(0, end);
        previous.remove_prefix(end == std::string_view::npos ? previous.size() : end + 1);
        if (IsOfFamily(line, kSecondsToLimit))
            continue;
        if (IsSeries(line, kBuildInfo)) {
            hadBuildInfo = true;
            out.append(WithThisVersion(line)).push_back('\n');
            continue;
        }
        const bool success = IsSeries(line, kSuccess);
        const std::size_t valueAt = line.rfind(' ');
        if ((success || IsSeries(line, kRunEnd)) && valueAt != std::string_view::npos) {
            if (success) {
                std::string_view labelText =
                    line.substr(kSuccess.size(), valueAt - kSuccess.size());
                if (labelText.size() >= 2 && labelText.front() == '{' && labelText.back() == '}')
                    poLabels = std::string(labelText.substr(1, labelText.size() - 2));
                else
                    poLabels = std::string();
            }
            out.append(line.substr(0, valueAt + 1)).append(success ? "0" : SampleValue(endedAt));
        } else {
            out.append(line);
        }
        out.push_back('\n');
    }
    if (poLabels) {
        if (!hadBuildInfo)
            BuildInfo(out, *poLabels);
        return out;
    }
    out.clear();
    const std::string po = "po=\"" + EscapeLabelValue(labels.po) + "\",po_path=\"" +
                           EscapeLabelValue(labels.poPath) + "\"";
    Family(out, kRunEnd, kRunEndHelp);
    Sample(out, kRunEnd, po, endedAt);
    BuildInfo(out, po);
    Family(out, kSuccess, kSuccessHelp);
    Sample(out, kSuccess, po, 0);
    return out;
}

void StageMetricsFile(const std::string& path, std::string_view text, PendingFiles& pending) {
    LineWriter writer(path, LineWriter::Mode::Replace);
    // The format's lines end in a line feed alone, so the text goes in as it is.
    writer.Put(text);
    pending.Add(writer.Finish());
}

void StageFailedRunMetrics(const std::string& path, double endedAt, const FailedRunLabels& labels,
                           PendingFiles& pending) {
    // Only this user's own regular file is read: a link or another user's file at the name must
    // not have its content copied into the new file.
    const std::string previous = ReadOwnPreviousFile(path, kPreviousMax).value_or(std::string());
    StageMetricsFile(path, FailedRunText(previous, endedAt, labels), pending);
}

void WriteFailedRunMetrics(const std::string& path, double endedAt, const FailedRunLabels& labels,
                           const std::string& reportsBase) {
    PendingFiles pending;
    StageFailedRunMetrics(path, endedAt, labels, pending);
    if (reportsBase.empty())
        pending.CommitAll();
    else
        CommitRun(pending, {reportsBase, path});
}

void CheckMetricsFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw KestramaError(ErrorKind::InputOutput, "Metrics folder not found", folder);
    // Asked of the system, which knows the folder's access list as well as its mode bits.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw KestramaError(ErrorKind::InputOutput,
                            "Metrics folder not writable by this user (the metrics file is "
                            "replaced through a new file beside it)",
                            folder);
}

double SecondsNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace k32
