#pragma once
// The run's figures as a metrics file in the text exposition format (version 0.0.4), for a
// collector that reads the files of a folder: one file per post office, replaced whole (a
// temporary file beside it, then a rename) so that a reader never sees half a file.
//
// Every series is labelled with the post office (`po`, `po_path`); the listed mailboxes also
// with `user`, and with `fullname` only when asked for (a full name is personal data, and the
// collector keeps its series under rules of its own). Sizes are in bytes (the log's figures are
// whole megabytes), times in seconds since 1970-01-01 UTC.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit/PendingFiles.h"
#include "history/Trends.h"
#include "state/Records.h"

namespace k32 {

// A mailbox listed in the file: red, amber, or reaching its limit within the horizon.
struct MetricsMailbox {
    std::string user, fullname;  // UTF-8
    double sizeMb = 0;
    // The days from the log's date until the mailbox reaches its limit (0 when it has).
    std::optional<double> limitMb, daysToLimit;
    bool red = false;  // at or over its limit
};

// The horizons of the near-limit counts, in days.
inline constexpr int kNearLimitDays[] = {7, 30, 90};

struct RunMetrics {
    std::string po, poPath;  // UTF-8
    double endedAt = 0;      // seconds since 1970-01-01 UTC
    std::optional<double> logDate;
    double durationSeconds = 0;
    // A run whose alert could not be sent is no success either.
    bool success = true;
    // The end of the last successful run before this one (from the previous file); given as
    // the last success when this run failed.
    std::optional<double> previousSuccess;
    std::uint64_t mailboxes = 0;
    double totalMb = 0;
    BandCounts bands;
    // The days to the limit exist only with history kept; without, those series are left out.
    bool daysKnown = false;
    // With history kept: the mailboxes under their limit that reach it within each of
    // kNearLimitDays, counted over every mailbox, listed or not.
    std::uint64_t nearLimit[std::size(kNearLimitDays)] = {};
    // The near-limit mailboxes left out of `listed` by its cap.
    std::uint64_t unlisted = 0;
    bool withFullname = false;  // the `fullname` label on the listed mailboxes
    std::vector<MetricsMailbox> listed;
};

// A label value as the format writes it between its quotes: backslash, double quote and line
// feed escaped, every other byte as it is.
std::string EscapeLabelValue(std::string_view value);

// A sample value: whole numbers without a fraction or exponent, others in their shortest form.
std::string SampleValue(double value);

// The whole file.
std::string MetricsText(const RunMetrics& metrics);

// The figures of a mailbox run: counts, total and bands over every mailbox of `table`, and
// every mailbox in red or amber listed (red first, the fullest first), however many: a mailbox
// that is still red keeps its series from run to run. Texts are turned into UTF-8 from the
// log's encoding. The times are left to the caller. Reads the table only, so it may run beside
// the report writers.
RunMetrics MetricsOfTable(const MailboxTable& table, const RunSummary& summary);

// With history kept: the days to the limit of the listed mailboxes (0 for red ones), the
// near-limit counts, and after the listed ones at most `maxNearLimit` more mailboxes of
// `reachingLimit` (from the history, soonest first); those left out are counted as unlisted.
void AddReachingLimit(RunMetrics& m, const std::vector<GrowthRow>& reachingLimit,
                      std::uint32_t maxNearLimit);

// MetricsOfTable, then AddReachingLimit when `reachingLimit` is given (history kept).
RunMetrics MetricsOfRun(const MailboxTable& table, const RunSummary& summary,
                        std::uint32_t maxNearLimit, const std::vector<GrowthRow>* reachingLimit);

// The last-success time a metrics file's text gives, if any.
std::optional<double> LastSuccessOf(std::string_view text);

// The last-success time of the file at `path`, read as StageFailedRunMetrics reads it.
std::optional<double> PreviousLastSuccess(const std::string& path);

// The post-office labels of a failed run's file when no earlier file gives them: the metrics
// file's name without its ".prom" (unique in the collector's folder) and the log's path, so
// that two such files never make the same series.
struct FailedRunLabels {
    std::string po, poPath;
};
FailedRunLabels FailedRunLabelsOf(const std::string& metricsPath, const std::string& logPath);

// The file after a failed run, from the text of the last file (empty: none): the success
// series 0 and the run's end `endedAt`, the build information of this program, every other
// line kept, so that the last good figures and the last success stay. A previous text without
// a success series gives a file of the run's end, the build and the success alone, labelled
// with `labels`.
std::string FailedRunText(std::string_view previous, double endedAt, const FailedRunLabels& labels);

// Writes `text` to a temporary file beside `path` and hands it to `pending` to take its name.
// Raises the input/output error naming `path`.
void StageMetricsFile(const std::string& path, std::string_view text, PendingFiles& pending);

// Stages a failed run's file (FailedRunText over the file now at `path`) into `pending`. A
// previous file that is not this user's own regular file, cannot be read, or is larger than any
// this program writes, counts as none. Raises the input/output error naming `path`.
void StageFailedRunMetrics(const std::string& path, double endedAt, const FailedRunLabels& labels,
                           PendingFiles& pending);

// A failed run's file, replacing the file at `path` at once; with `reportsBase`, through the
// journal and lock of the run's reports there (CommitRun). Raises the input/output error.
void WriteFailedRunMetrics(const std::string& path, double endedAt, const FailedRunLabels& labels,
                           const std::string& reportsBase = {});

// The folder of the metrics file `path` must exist and take new files of this user (the file
// is replaced through a new file beside it): raises the input/output error naming the folder.
void CheckMetricsFolder(const std::string& path);

// Seconds since 1970-01-01 UTC, with their fraction.
double SecondsNow();

}  // namespace k32
