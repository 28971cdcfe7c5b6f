/*
 * Judges each growth row for a reason to alert and keeps, among the rows that have one, at most
 * `keep_` in a heap whose front is the kept row that sorts last, so a newcomer only has to beat
 * that one row. Rows sort by rank (the reason's value), then by order, then by arrival; Listed
 * copies and sorts them.
 */
#include "alert/AlertRule.h"

#include <algorithm>

namespace k32 {

namespace {

int Severity(QuotaBand band) {
    switch (band) {
        case QuotaBand::Red:
            return 2;
        case QuotaBand::Amber:
            return 1;
        case QuotaBand::Green:
        case QuotaBand::NoLimit:
            break;
    }
    return 0;
}

}  // namespace

std::optional<AlertReason> AlertReasonOf(const GrowthRow& row, double days) {
    const int now = Severity(row.band);
    // No band at the previous run, as at a post office's first run, counts as entering the band.
    if (now > 0 && (!row.bandThen || Severity(*row.bandThen) < now))
        return now == 2 ? AlertReason::EnteredRed : AlertReason::EnteredAmber;
    // Under the limit, and reaching it within the days where it did not at the previous run.
    if (row.band != QuotaBand::Red && row.daysToLimit && *row.daysToLimit <= days &&
        (!row.daysToLimitThen || *row.daysToLimitThen > days))
        return AlertReason::NearLimit;
    return std::nullopt;
}

bool AlertList::Before(const Kept& a, const Kept& b) {
    if (a.rank != b.rank)
        return a.rank < b.rank;
    if (a.order != b.order)
        return a.order < b.order;
    return a.seen < b.seen;
}

void AlertList::Add(const GrowthRow& row) {
    const std::optional<AlertReason> why = AlertReasonOf(row, days_);
    if (!why)
        return;
    // Numbers every qualifying row in the order of Add, so rows equal in rank and order keep that
    // order.
    const std::size_t seen = count_++;
    const int rank = static_cast<int>(*why);
    // The fullest first among the entered ones, the soonest first among the near ones.
    const double order =
        *why == AlertReason::NearLimit ? *row.daysToLimit : -row.usedPct.value_or(0);
    const auto worse = [](const Kept& a, const Kept& b) { return Before(a, b); };
    // Full: a row not sorting before the current last is dropped; with keep_ 0 every row is.
    if (kept_.size() == keep_) {
        if (keep_ == 0 || !Before({rank, order, seen, {}}, kept_.front()))
            return;
        std::pop_heap(kept_.begin(), kept_.end(), worse);
        kept_.pop_back();
    }
    AlertMailbox m{row.username, row.fullname,    row.sizeNow,   row.limitMb,
                   row.usedPct,  row.daysToLimit, row.limitDate, *why};
    // A red row is at its limit already: no days left, no date.
    if (*why == AlertReason::EnteredRed) {
        m.daysToLimit = 0;
        m.limitDate.clear();
    }
    kept_.push_back({rank, order, seen, std::move(m)});
    std::push_heap(kept_.begin(), kept_.end(), worse);
}

std::vector<AlertMailbox> AlertList::Listed() const {
    // A copy, because the heap is not in sorted order and Listed is const.
    std::vector<Kept> sorted = kept_;
    std::sort(sorted.begin(), sorted.end(), Before);
    std::vector<AlertMailbox> listed;
    listed.reserve(sorted.size());
    for (Kept& k : sorted)
        listed.push_back(std::move(k.mailbox));
    return listed;
}

}  // namespace k32
