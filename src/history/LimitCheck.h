#pragma once
// How near the mailboxes of a recorded run are to their limits, as a monitoring check reads it:
// the quota bands, and the days until each growing mailbox reaches its limit, counted from a
// given time rather than from the run's own date. Only the run and the one before it are read,
// so that a check of many post offices with years of runs stays quick.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "history/HistoryStore.h"
#include "history/Trends.h"

namespace k32 {

// A mailbox that the check may name: in red or amber, or growing towards its limit.
struct CheckedMailbox {
    std::string username;
    QuotaBand band = QuotaBand::NoLimit;
    std::optional<double> sizeMb, limitMb;
    // Days from `now` until the size reaches the limit on the line through the previous run's
    // size and this run's; 0 when that day is past. Empty for a mailbox that does not grow, has
    // no limit, or was not in the previous run.
    std::optional<double> daysLeft;
};

struct LimitStanding {
    std::size_t mailboxes = 0;
    double totalMb = 0;
    BandCounts bands;
    // The mailboxes in red or amber, and those not in red that reach their limit within
    // `horizonDays` of now, in the order the run holds them.
    std::vector<CheckedMailbox> notable;

    // Mailboxes not in red whose limit lies within `days` of now.
    std::size_t Within(double days) const;
};

// The standing of `run` (a run the store holds), projected from `previous` (the store's run
// before it, if any). `now` and the runs' dates are days since 1970-01-01 of the same clock; a
// run dated after `now` counts from its own date. Raises the store's error.
LimitStanding StandingOf(HistoryStore& store, const HistoryRun& run,
                         const std::optional<HistoryRun>& previous, double now, double horizonDays);

// The days from `runDay` until `sizeNow` reaches `limit` on the line through (`dayThen`,
// `sizeThen`) and (`runDay`, `sizeNow`): 0 when it is there already, empty when the line does
// not rise or the two days are the same.
std::optional<double> DaysToLimitOfTwo(double dayThen, double sizeThen, double runDay,
                                       double sizeNow, double limit);

}  // namespace k32
