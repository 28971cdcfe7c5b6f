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
    for (const MetricsMailbox& box : m.listed)
        if (const std::optional<double> v = figure(box))
            Sample(out, name,
                   po + ",user=\"" + EscapeLabelValue(box.user) + "\",fullname=\"" +
                       EscapeLabelValue(box.fullname) + "\"",
                   *v);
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
    Family(out, kRunEnd, "When the run ended, in seconds since 1970-01-01 UTC.");
    Sample(out, kRunEnd, po, m.endedAt);
    if (m.logDate) {
        Family(out, "kestrama32_log_timestamp_seconds",
               "The date the log gives, in seconds since 1970-01-01, read as UTC.");
        Sample(out, "kestrama32_log_timestamp_seconds", po, *m.logDate);
    }
    Family(out, "kestrama32_run_duration_seconds", "How long the run took, in seconds.");
    Sample(out, "kestrama32_run_duration_seconds", po, m.durationSeconds);
    Family(out, kSuccess,
           "1 when the run succeeded; 0 when it failed (the figures are then the "
           "last good run's).");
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
    if (m.daysKnown)
        MailboxFamily(out, m, po, "kestrama32_mailbox_seconds_to_limit",
                      "Time until a mailbox reaches its limit at its recorded growth, in "
                      "seconds.",
                      [](const MetricsMailbox& b) -> std::optional<double> {
                          if (!b.daysToLimit)
                              return std::nullopt;
                          return std::round(*b.daysToLimit * 86400);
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

// The first `keep` red and amber mailboxes of `table` in the listed order, kept in a heap of
// that size rather than all of them (a post office may have hundreds of thousands in red);
// `dropped` tells whether there were more. With `m`, also counts the bands and the total.
std::vector<Candidate> FirstCandidates(const MailboxTable& table, std::size_t keep, RunMetrics* m,
                                       bool& dropped) {
    std::vector<Candidate> heap;  // the last of those kept on top
    heap.reserve(keep);
    dropped = false;
    for (std::uint32_t i = 1; i <= table.Count(); ++i) {
        const MailboxRecordView r = table.Get(i);
        const std::optional<double> size = FigureOf(r.field[kSize]);
        const std::optional<double> limit = FigureOf(r.field[kSizeLimit]);
        const QuotaBand band =
            BandOfFigures(r.field[kExceeded], size, limit, FigureOf(r.field[kThreshold]));
        if (m) {
            m->totalMb += size.value_or(0);
            ++(band == QuotaBand::Red     ? m->bands.red
               : band == QuotaBand::Amber ? m->bands.amber
               : band == QuotaBand::Green ? m->bands.green
                                          : m->bands.noLimit);
        }
        if (band != QuotaBand::Red && band != QuotaBand::Amber)
            continue;
        // Red and amber have a limit above 0.
        const Candidate c{i, band, size ? *size / *limit * 100 : 0};
        if (heap.size() < keep) {
            heap.push_back(c);
            std::push_heap(heap.begin(), heap.end(), ListedBefore);
            continue;
        }
        dropped = true;
        if (keep == 0 || !ListedBefore(c, heap.front()))
            continue;
        std::pop_heap(heap.begin(), heap.end(), ListedBefore);
        heap.back() = c;
        std::push_heap(heap.begin(), heap.end(), ListedBefore);
    }
    std::sort_heap(heap.begin(), heap.end(), ListedBefore);
    return heap;
}

}  // namespace

RunMetrics MetricsOfTable(const MailboxTable& table, const RunSummary& summary,
                          std::uint32_t maxListed) {
    const TextEncoding e = summary.encoding;
    RunMetrics m;
    m.po = HistoryText(summary.postOfficeName.view(), e);
    m.poPath = HistoryText(summary.pathToPO.view(), e);
    if (const auto iso = ParseLogDate(HistoryText(summary.processedOn.view(), e)))
        m.logDate = SecondsOfIso(*iso);
    m.mailboxes = table.Count();
    std::size_t keep = std::min<std::size_t>(maxListed, table.Count());
    bool dropped = false;
    std::vector<Candidate> firsts = FirstCandidates(table, keep, &m, dropped);
    // A series may be given once only: of two mailboxes of one username (a log that lists a
    // user twice), the first is listed, and the places it leaves are taken by the next ones.
    std::unordered_set<std::string> seen;
    for (;;) {
        m.listed.clear();
        seen.clear();
        std::size_t repeated = 0;
        for (const Candidate& c : firsts) {
            if (m.listed.size() >= maxListed)
                break;
            const MailboxRecordView r = table.Get(c.index);
            MetricsMailbox box;
            box.user = HistoryText(r.field[kUserName], e);
            if (!seen.insert(box.user).second) {
                ++repeated;
                continue;
            }
            box.fullname = HistoryText(r.field[kFullName], e);
            box.sizeMb = FigureOf(r.field[kSize]).value_or(0);
            box.limitMb = FigureOf(r.field[kSizeLimit]);
            box.red = c.band == QuotaBand::Red;
            m.listed.push_back(std::move(box));
        }
        if (repeated == 0 || !dropped)
            break;
        keep += repeated;
        firsts = FirstCandidates(table, keep, nullptr, dropped);
    }
    return m;
}

void AddReachingLimit(RunMetrics& m, const std::vector<GrowthRow>& reachingLimit,
                      std::uint32_t maxListed) {
    m.daysKnown = true;
    std::unordered_map<std::string_view, double> daysOf;
    for (const GrowthRow& row : reachingLimit)
        if (row.daysToLimit)
            daysOf.emplace(row.username, *row.daysToLimit);
    std::unordered_set<std::string_view> seen;
    for (MetricsMailbox& box : m.listed) {
        seen.insert(box.user);
        // A mailbox at or over its limit has no time left (the projection leaves it out).
        if (box.red)
            box.daysToLimit = 0;
        else if (auto it = daysOf.find(box.user); it != daysOf.end())
            box.daysToLimit = it->second;
    }
    // Then the others, soonest first, as the history gives them (its texts are UTF-8 already).
    std::vector<MetricsMailbox> more;
    for (const GrowthRow& row : reachingLimit) {
        if (m.listed.size() + more.size() >= maxListed)
            break;
        if (!row.daysToLimit || !seen.insert(row.username).second)
            continue;
        more.push_back(
            {row.username, row.fullname, row.sizeNow.value_or(0), row.limitMb, row.daysToLimit});
    }
    for (MetricsMailbox& box : more)
        m.listed.push_back(std::move(box));
}

RunMetrics MetricsOfRun(const MailboxTable& table, const RunSummary& summary,
                        std::uint32_t maxListed, const std::vector<GrowthRow>* reachingLimit) {
    RunMetrics m = MetricsOfTable(table, summary, maxListed);
    if (reachingLimit)
        AddReachingLimit(m, *reachingLimit, maxListed);
    return m;
}

std::string FailedRunText(std::string_view previous, double endedAt) {
    std::string out;
    bool hadSuccess = false;
    // Each sample line of the two series gets its new value; its name and labels stay.
    while (!previous.empty()) {
        const std::size_t end = previous.find('\n');
        std::string_view line = previous.substr(0, end);
        previous.remove_prefix(end == std::string_view::npos ? previous.size() : end + 1);
        const auto isSeries = [&line](std::string_view name) {
            return line.starts_with(name) && line.size() > name.size() &&
                   (line[name.size()] == '{' || line[name.size()] == ' ');
        };
        const bool success = isSeries(kSuccess);
        const std::size_t valueAt = line.rfind(' ');
        if ((success || isSeries(kRunEnd)) && valueAt != std::string_view::npos) {
            hadSuccess = hadSuccess || success;
            out.append(line.substr(0, valueAt + 1)).append(success ? "0" : SampleValue(endedAt));
        } else {
            out.append(line);
        }
        out.push_back('\n');
    }
    if (hadSuccess)
        return out;
    out.clear();
    const std::string po = "po=\"\",po_path=\"\"";
    Family(out, kRunEnd, "When the run ended, in seconds since 1970-01-01 UTC.");
    Sample(out, kRunEnd, po, endedAt);
    Family(out, kSuccess,
           "1 when the run succeeded; 0 when it failed (the figures are then the "
           "last good run's).");
    Sample(out, kSuccess, po, 0);
    return out;
}

void StageMetricsFile(const std::string& path, std::string_view text, PendingFiles& pending) {
    LineWriter writer(path, LineWriter::Mode::Replace);
    // The format's lines end in a line feed alone, so the text goes in as it is.
    writer.Put(text);
    pending.Add(writer.Finish());
}

void StageFailedRunMetrics(const std::string& path, double endedAt, PendingFiles& pending) {
    // Only this user's own regular file is read: a link or another user's file at the name must
    // not have its content copied into the new file.
    const std::string previous = ReadOwnPreviousFile(path, kPreviousMax).value_or(std::string());
    StageMetricsFile(path, FailedRunText(previous, endedAt), pending);
}

void WriteFailedRunMetrics(const std::string& path, double endedAt,
                           const std::string& reportsBase) {
    PendingFiles pending;
    StageFailedRunMetrics(path, endedAt, pending);
    if (reportsBase.empty())
        pending.CommitAll();
    else
        CommitRun(pending, {reportsBase, path});
}

double SecondsNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace k32
