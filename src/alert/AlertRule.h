#pragma once
// Which mailboxes an alert names after a run that recorded history: those that entered the
// amber or red band since the previous run by date (a band worse than then, or not in that run
// at all, as at a post office's first run), and those whose projected days to their limit fell
// to the alert's days or fewer (more than that, or no projection, at the previous run). A
// mailbox that stays where it was is not named again, so a week in which nothing changed sends
// nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/Trends.h"

namespace k32 {

enum class AlertReason { EnteredRed, EnteredAmber, NearLimit };

struct AlertMailbox {
    std::string username, fullname;  // the history's UTF-8
    std::optional<double> sizeMb, limitMb, usedPct, daysToLimit;
    std::string limitDate;  // "YYYY-MM-DD"; empty when not projected
    AlertReason why = AlertReason::NearLimit;
};

// At most this many mailboxes are listed in a message; its subject counts them all.
inline constexpr std::size_t kAlertListed = 100;

// Why the alert names a row of the run's trends (its bandThen read from the previous run), or
// nothing.
std::optional<AlertReason> AlertReasonOf(const GrowthRow& row, double days);

// The mailboxes an alert names, from the rows of the run's trends as they come: all of them
// counted, at most `keep` kept: red ones first, then amber ones (the fullest first), then the
// ones near their limit (the soonest first); of equal rank, the earlier row first.
class AlertList {
  public:
    AlertList(double days, std::size_t keep = kAlertListed) : days_(days), keep_(keep) {}
    void Add(const GrowthRow& row);
    std::size_t Count() const { return count_; }
    double Days() const { return days_; }
    // The kept mailboxes, in their order.
    std::vector<AlertMailbox> Listed() const;

  private:
    struct Kept {
        int rank;          // 0 red, 1 amber, 2 near
        double order;      // within the rank, smaller first
        std::size_t seen;  // arrival, for ties
        AlertMailbox mailbox;
    };
    static bool Before(const Kept& a, const Kept& b);
    double days_;
    std::size_t keep_;
    std::size_t count_ = 0;
    std::vector<Kept> kept_;  // a heap whose top is the last of them
};

}  // namespace k32
