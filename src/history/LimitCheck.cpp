/*
 * Works out how near one run's mailboxes are to their limits for a check. The previous run's sizes
 * are read first into a map keyed by the folded username. Then the run's rows are streamed through
 * ForEachSizeAndLimits: each row is counted in its band, and a straight line through its two sizes
 * is projected to its limit. Only the notable rows are kept, in the run's order.
 */
#include "history/LimitCheck.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_map>

namespace k32 {

namespace {

// Usernames match between runs whatever the letter case of A to Z, as mailbox names do.
std::string Folded(std::string_view name) {
    // Only the ASCII letters A to Z are folded; bytes of other letters stay as they are.
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::size_t LimitStanding::Within(double days) const {
    return static_cast<std::size_t>(
        std::count_if(notable.begin(), notable.end(), [days](const CheckedMailbox& m) {
            // Rows in red, and rows without a projection, are never counted.
            return m.band != QuotaBand::Red && m.daysLeft && *m.daysLeft <= days;
        }));
}

std::optional<double> DaysToLimitOfTwo(double dayThen, double sizeThen, double runDay,
                                       double sizeNow, double limit) {
    // This is tested before the span, so a mailbox at or over its limit gives 0 even when it did
    // not grow.
    if (sizeNow >= limit)
        return 0.0;
    const double span = runDay - dayThen;
    if (span <= 0 || sizeNow <= sizeThen)
        return std::nullopt;
    // Example: 400 MB on day 100 and 500 MB on day 110 is 10 MB a day; with a limit of 1000,
    // (1000-500)/10 = 50 days.
    return (limit - sizeNow) / ((sizeNow - sizeThen) / span);
}

LimitStanding StandingOf(HistoryStore& store, const HistoryRun& run,
                         const std::optional<HistoryRun>& previous, double now,
                         double horizonDays) {
    const double runDay = DaysOfIso(run.processedAt).value_or(now);
    // The projection counts from the run's date; the days gone since then are used up.
    const double elapsed = std::max(0.0, now - runDay);
    std::unordered_map<std::string, double> then;
    std::optional<double> dayThen;
    if (previous) {
        dayThen = DaysOfIso(previous->processedAt);
        // A previous run whose date cannot be read gives no sizes, so no mailbox gets a
        // projection.
        if (dayThen)
            store.ForEachSize(previous->id,
                              [&then](std::string_view username, std::optional<double> mb) {
                                  if (mb)
                                      then.try_emplace(Folded(username), *mb);
                              });
    }
    LimitStanding s;
    s.totalMb = run.totalMb;
    store.ForEachSizeAndLimits(run.id, [&](const HistoryStore::SizeAndLimits& m) {
        ++s.mailboxes;
        const QuotaBand band = BandOfFigures(m.exceeded, m.sizeMb, m.limitMb, m.thresholdPct);
        switch (band) {
            case QuotaBand::Green:
                ++s.bands.green;
                break;
            case QuotaBand::Amber:
                ++s.bands.amber;
                break;
            case QuotaBand::Red:
                ++s.bands.red;
                break;
            case QuotaBand::NoLimit:
                ++s.bands.noLimit;
                break;
        }
        std::optional<double> left;
        if (band != QuotaBand::Red && dayThen && m.sizeMb && m.limitMb && *m.limitMb > 0)
            if (const auto it = then.find(Folded(m.username)); it != then.end())
                if (const auto days =
                        DaysToLimitOfTwo(*dayThen, it->second, runDay, *m.sizeMb, *m.limitMb))
                    left = std::max(0.0, *days - elapsed);
        const bool near = left && *left <= horizonDays;
        if (band == QuotaBand::Red || band == QuotaBand::Amber || near)
            s.notable.push_back(
                {std::string(m.username), band, m.sizeMb, m.limitMb, near ? left : std::nullopt});
    });
    return s;
}

}  // namespace k32
