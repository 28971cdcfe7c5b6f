#pragma once
// Largest, average and total mailbox size of the sorted table, and the number of rows the
// reports list.

#include <cstdint>

#include "state/Records.h"
#include "state/ReportSettings.h"
#include "state/RunContext.h"

namespace k32 {

// The total and the largest of the sizes (field 5) of every record. `complete` is false when a
// size does not convert; the figures are then not to be used.
struct SizeSums {
    std::int64_t total = 0, largest = 0;
    bool complete = false;
};

// Sums the sizes in the table's present order, never raising an error. Meant for the table as
// read, before it is sorted: its records then lie in memory one after the other, so that this pass
// reads memory in order, while a pass in sorted order jumps about a large table's memory and
// takes several times as long. The sums hold for the same records in any order.
SizeSums SumSizes(const MailboxTable& table);

// Sums field 5 of every record into the run summary (whole megabytes). A size that does not
// convert raises the conversion error and leaves the summary as it was. With complete `sums` of
// the same records (SumSizes before the sort), the table is not read again; otherwise it is read
// in its present order, and the first size in that order that does not convert is the one named.
void ComputeTotals(RunContext& ctx, const MailboxTable& table, RunSummary& summary,
                   const SizeSums& sums = {});

// With an above value and a number sort field, this run's report top count: the position of the
// last record whose sort value reaches the above value (0 when none does). Otherwise `topCount`
// unchanged. The user's TOP setting is not changed.
std::uint32_t SelectAboveValue(RunContext& ctx, const MailboxTable& table,
                               const ReportSettings& settings, std::uint32_t topCount);

// The number of records the reports list: the top count when it is 1..count, else count.
std::uint32_t ReportRows(std::uint32_t topCount, std::uint32_t count);

}  // namespace k32
