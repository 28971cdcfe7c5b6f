/*
 * Computes the size figures of the run summary and how many rows the reports list. SumSizes can
 * run on the unsorted table, and ComputeTotals uses its sums when they are complete; otherwise it
 * reads the table again to raise the error. SelectAboveValue and ReportRows then settle the row
 * count.
 */
#include "analysis/Totals.h"

#include <algorithm>
#include <optional>

#include "state/ColumnTable.h"
#include "state/DebugLog.h"
#include "text/Convert.h"
#include "text/TextHelpers.h"

namespace k32 {

SizeSums SumSizes(const MailboxTable& table) {
    SizeSums sums;
    for (std::uint32_t i = 1; i <= table.Count(); ++i) {
        // Every record counts, a missing size ("-1") included.
        const std::optional<std::int64_t> v = TryStrToInt64(table.Get(i).field[kSize]);
        // Stops at the first bad size; the default result has `complete` false.
        if (!v)
            return {};
        // Starts from 0, so if every size is "-1" the largest is 0.
        sums.largest = std::max(sums.largest, *v);
        sums.total += *v;
    }
    sums.complete = true;
    return sums;
}

void ComputeTotals(RunContext& ctx, const MailboxTable& table, RunSummary& summary,
                   const SizeSums& sums) {
    AddDebugLine(ctx, "Calculation totals", "");
    const std::uint32_t count = table.Count();
    const SizeSums s = sums.complete ? sums : SumSizes(table);
    if (!s.complete) {
        // Raises the error of the first size in the present order that does not convert.
        for (std::uint32_t i = 1; i <= count; ++i)
            StrToInt64(table.Get(i).field[kSize]);
    }
    const std::int64_t largest = s.largest, total = s.total;
    std::int64_t average = 0;
    // Integer division truncates: a total of 10 over 3 records gives 3; an empty table keeps 0.
    if (count != 0)
        average = total / static_cast<std::int64_t>(count);
    summary.averageSize = IntToText(average);
    summary.largestSize = IntToText(largest);
    summary.totalSize = IntToText(total);
}

std::uint32_t SelectAboveValue(RunContext& ctx, const MailboxTable& table, const ReportSettings& s,
                               std::uint32_t topCount) {
    if (s.TOPVALUE == 0)
        return topCount;
    if (!IsNumberSortField(s.Sort))
        return topCount;  // the above value applies to number fields only
    AddProgressLine(ctx, "Top value calculation.");
    const std::size_t field = ColumnOfSortField(s.Sort)->field;
    std::uint32_t last = 0;
    // Finds the last position whose value reaches the above value, not a count: descending 900,
    // 500, 120 with 200 gives 2; negative values never qualify.
    for (std::uint32_t i = 1; i <= table.Count(); ++i) {
        std::int32_t k = StrToInt32(table.Get(i).field[field]);
        if (k >= 0 && static_cast<std::uint32_t>(k) >= s.TOPVALUE)
            last = i;
    }
    return last;
}

std::uint32_t ReportRows(std::uint32_t topCount, std::uint32_t count) {
    // A top count of 0, or one above the count, lists every record: top 10 of 4 gives 4.
    return topCount >= 1 && topCount <= count ? topCount : count;
}

}  // namespace k32
