#pragma once
// The run's figures as a metrics file in the text exposition format (version 0.0.4), for a
// collector that reads the files of a folder: one file per post office, replaced whole (a
// temporary file beside it, then a rename) so that a reader never sees half a file.
//
// Every series is labelled with the post office (`po`, `po_path`); the listed mailboxes also
// with `user` and `fullname`. Sizes are in bytes (the log's figures are whole megabytes), times in
// seconds.

#include <cstdint>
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
    std::optional<double> limitMb, daysToLimit;
    bool red = false;  // at or over its limit
};

struct RunMetrics {
    std::string po, poPath;  // UTF-8
    double endedAt = 0;      // seconds since 1970-01-01 UTC
    std::optional<double> logDate;
    double durationSeconds = 0;
    bool success = true;
    std::uint64_t mailboxes = 0;
    double totalMb = 0;
    BandCounts bands;
    // The days to the limit exist only with history kept; without, that series is left out.
    bool daysKnown = false;
    std::vector<MetricsMailbox> listed;
};

// A label value as the format writes it between its quotes: backslash, double quote and line
// feed escaped, every other byte as it is.
std::string EscapeLabelValue(std::string_view value);

// A sample value: whole numbers without a fraction or exponent, others in their shortest form.
std::string SampleValue(double value);

// The whole file.
std::string MetricsText(const RunMetrics& metrics);

// The figures of a mailbox run: counts, total and bands over every mailbox of `table`, and at
// most `maxListed` mailboxes listed: those in red, then in amber, the fullest first. Texts are
// turned into UTF-8 from the log's encoding. The times are left to the caller. Reads the table
// only, so it may run beside the report writers.
RunMetrics MetricsOfTable(const MailboxTable& table, const RunSummary& summary,
                          std::uint32_t maxListed);

// With history kept: the days to the limit of the listed mailboxes (0 for red ones), and after
// them, up to `maxListed` in all, the other mailboxes of `reachingLimit` (from the history,
// soonest first).
void AddReachingLimit(RunMetrics& m, const std::vector<GrowthRow>& reachingLimit,
                      std::uint32_t maxListed);

// MetricsOfTable, then AddReachingLimit when `reachingLimit` is given (history kept).
RunMetrics MetricsOfRun(const MailboxTable& table, const RunSummary& summary,
                        std::uint32_t maxListed, const std::vector<GrowthRow>* reachingLimit);

// The file after a failed run, from the text of the last file (empty: none): the success
// series 0 and the run's end `endedAt`, every other line kept, so that the last good figures
// stay. A previous text without a success series gives a file of those two series alone, with
// empty post-office labels.
std::string FailedRunText(std::string_view previous, double endedAt);

// Writes `text` to a temporary file beside `path` and hands it to `pending` to take its name.
// Raises the input/output error naming `path`.
void StageMetricsFile(const std::string& path, std::string_view text, PendingFiles& pending);

// Stages a failed run's file (FailedRunText over the file now at `path`) into `pending`. A
// previous file that is not this user's own regular file, cannot be read, or is larger than any
// this program writes, counts as none. Raises the input/output error naming `path`.
void StageFailedRunMetrics(const std::string& path, double endedAt, PendingFiles& pending);

// A failed run's file, replacing the file at `path` at once; with `reportsBase`, through the
// journal and lock of the run's reports there (CommitRun). Raises the input/output error.
void WriteFailedRunMetrics(const std::string& path, double endedAt,
                           const std::string& reportsBase = {});

// Seconds since 1970-01-01 UTC, with their fraction.
double SecondsNow();

}  // namespace k32
