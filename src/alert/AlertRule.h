#pragma once
// Which mailboxes an alert names after a run that recorded history: those that entered the
// amber or red band since the previous run by date (a band worse than then, or not in that run
// at all), and those whose projected days to their limit fell to the alert's days or fewer
// (more than that, or no projection, at the previous run). A mailbox that stays where it was
// is not named again, so a week in which nothing changed sends nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/HistoryStore.h"
#include "history/Trends.h"
#include "state/Records.h"

namespace k32 {

enum class AlertReason { EnteredRed, EnteredAmber, NearLimit };

struct AlertMailbox {
    std::string username, fullname;  // UTF-8
    std::optional<double> sizeMb, limitMb, usedPct, daysToLimit;
    std::string limitDate;  // "YYYY-MM-DD"; empty when not projected
    AlertReason why = AlertReason::NearLimit;
};

// A mailbox of the run in amber or red, with its band at the previous run (empty: it was not in
// that run).
struct BandedMailbox {
    std::string username, fullname;  // UTF-8
    QuotaBand now = QuotaBand::Amber;
    std::optional<QuotaBand> then;
    std::optional<double> sizeMb, limitMb;
};

// The mailboxes to name, red ones first, then amber ones (the fullest first), then the ones
// near their limit (the soonest first). `banded`: the run's amber and red mailboxes;
// `reaching`: its rows within the projection's horizon (GrowthRow::daysToLimitThen filled);
// `hasPrevious`: false for a post office's first run, whose amber and red mailboxes all count
// as entered.
std::vector<AlertMailbox> MailboxesToAlert(const std::vector<BandedMailbox>& banded,
                                           const std::vector<GrowthRow>& reaching, bool hasPrevious,
                                           double days);

// The run's amber and red mailboxes (each username once, its first mailbox), their names in
// UTF-8, with their bands in `previous` read from `store` (none: the first run).
std::vector<BandedMailbox> BandedMailboxesOf(const MailboxTable& table, TextEncoding encoding,
                                             HistoryStore& store,
                                             const std::optional<HistoryRun>& previous);

}  // namespace k32
