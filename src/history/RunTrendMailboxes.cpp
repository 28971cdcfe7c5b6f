/*
 * Makes a run's mailbox table readable as trend mailboxes, where mailbox k is table record k+1.
 * The constructor scans each record once; when any of a mailbox's username, full name or exceeded
 * text is not plain ASCII, all three are converted into the history's UTF-8 and kept, and their
 * index is noted. Other mailboxes keep kAsInTable and are viewed in the table. Figures are parsed
 * again on every call.
 */
#include "history/RunTrendMailboxes.h"

#include "history/HistoryRows.h"
#include "text/Cp1252Utf8.h"

namespace k32 {

RunTrendMailboxes::RunTrendMailboxes(const MailboxTable& table, TextEncoding encoding)
    : table_(table) {
    convertedAt_.reserve(table.Count());
    // Records are numbered from 1, and every record gets one entry, so Count equals the table's
    // count.
    for (std::uint32_t i = 1; i <= table.Count(); ++i) {
        const MailboxRecordView r = table.Get(i);
        const std::string_view username = r.field[kUserName], fullname = r.field[kFullName],
                               exceeded = r.field[kExceeded];
        std::uint32_t at = kAsInTable;
        if (!(IsPlainAscii(username) && IsPlainAscii(fullname) && IsPlainAscii(exceeded))) {
            at = static_cast<std::uint32_t>(converted_.size());
            converted_.push_back({HistoryText(username, encoding), HistoryText(fullname, encoding),
                                  HistoryText(exceeded, encoding)});
        }
        convertedAt_.push_back(at);
    }
}

TrendMailbox RunTrendMailboxes::At(std::size_t k) const {
    const MailboxRecordView r = Record(k);
    TrendMailbox m{r.field[kUserName],
                   r.field[kFullName],
                   r.field[kExceeded],
                   FigureOf(r.field[kSize]),
                   FigureOf(r.field[kSizeLimit]),
                   FigureOf(r.field[kThreshold])};
    // Size, limit and threshold always come from the table; only the texts are replaced.
    if (const std::uint32_t at = convertedAt_[k]; at != kAsInTable) {
        m.username = converted_[at][0];
        m.fullname = converted_[at][1];
        m.exceeded = converted_[at][2];
    }
    return m;
}

// Unlike At, this parses no figures.
std::string_view RunTrendMailboxes::Username(std::size_t k) const {
    if (const std::uint32_t at = convertedAt_[k]; at != kAsInTable)
        return converted_[at][0];
    return Record(k).field[kUserName];
}

std::optional<double> RunTrendMailboxes::SizeMb(std::size_t k) const {
    return FigureOf(Record(k).field[kSize]);
}

std::optional<double> RunTrendMailboxes::LimitMb(std::size_t k) const {
    return FigureOf(Record(k).field[kSizeLimit]);
}

}  // namespace k32
