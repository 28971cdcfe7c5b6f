#include "alert/AlertRule.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "history/HistoryRows.h"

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

std::vector<AlertMailbox> MailboxesToAlert(const std::vector<BandedMailbox>& banded,
                                           const std::vector<GrowthRow>& reaching, bool hasPrevious,
                                           double days) {
    std::unordered_map<std::string, const GrowthRow*> projected;
    for (const GrowthRow& r : reaching)
        projected.emplace(r.username, &r);

    std::vector<AlertMailbox> entered;
    std::unordered_set<std::string> named;
    for (const BandedMailbox& m : banded) {
        const int now = Severity(m.now);
        if (now == 0 || (hasPrevious && m.then && Severity(*m.then) >= now))
            continue;
        if (!named.insert(m.username).second)
            continue;
        AlertMailbox a{m.username, m.fullname,
                       m.sizeMb,   m.limitMb,
                       {},         {},
                       {},         now == 2 ? AlertReason::EnteredRed : AlertReason::EnteredAmber};
        if (m.sizeMb && m.limitMb && *m.limitMb > 0)
            a.usedPct = *m.sizeMb / *m.limitMb * 100;
        if (now == 2) {
            a.daysToLimit = 0;
        } else if (const auto p = projected.find(m.username); p != projected.end()) {
            a.daysToLimit = p->second->daysToLimit;
            a.limitDate = p->second->limitDate;
        }
        entered.push_back(std::move(a));
    }
    // Red before amber; of each, the fullest first (of equal use, in the run's order).
    std::stable_sort(entered.begin(), entered.end(),
                     [](const AlertMailbox& a, const AlertMailbox& b) {
                         if (a.why != b.why)
                             return a.why == AlertReason::EnteredRed;
                         return a.usedPct.value_or(0) > b.usedPct.value_or(0);
                     });

    // `reaching` comes soonest first.
    for (const GrowthRow& r : reaching) {
        if (!r.daysToLimit || *r.daysToLimit > days)
            continue;
        if (r.daysToLimitThen && *r.daysToLimitThen <= days)
            continue;
        if (!named.insert(r.username).second)
            continue;
        entered.push_back({r.username, r.fullname, r.sizeNow, r.limitMb, r.usedPct, r.daysToLimit,
                           r.limitDate, AlertReason::NearLimit});
    }
    return entered;
}

std::vector<BandedMailbox> BandedMailboxesOf(const MailboxTable& table, TextEncoding encoding,
                                             HistoryStore& store,
                                             const std::optional<HistoryRun>& previous) {
    std::vector<BandedMailbox> banded;
    std::unordered_map<std::string, std::size_t> at;
    for (std::uint32_t i = 1; i <= table.Count(); ++i) {
        const MailboxRecordView r = table.Get(i);
        const std::optional<double> size = FigureOf(r.field[kSize]),
                                    limit = FigureOf(r.field[kSizeLimit]);
        const QuotaBand band =
            BandOfFigures(r.field[kExceeded], size, limit, FigureOf(r.field[kThreshold]));
        if (band != QuotaBand::Amber && band != QuotaBand::Red)
            continue;
        std::string username = HistoryText(r.field[kUserName], encoding);
        if (at.contains(username))
            continue;
        at.emplace(username, banded.size());
        banded.push_back({std::move(username), HistoryText(r.field[kFullName], encoding), band,
                          std::nullopt, size, limit});
    }
    // Only the previous run's rows of these usernames are looked at; its first mailbox of a
    // username stands for it, as in the trends.
    if (previous && !banded.empty())
        store.ForEachMailbox(previous->id, [&](HistoryMailbox& m) {
            const auto found = at.find(m.username);
            if (found == at.end())
                return;
            BandedMailbox& b = banded[found->second];
            if (!b.then)
                b.then = BandOf(m);
        });
    return banded;
}

}  // namespace k32
