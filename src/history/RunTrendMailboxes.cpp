#include "history/RunTrendMailboxes.h"

#include <cmath>
#include <limits>

#include "history/HistoryRows.h"
#include "text/Cp1252Utf8.h"

namespace k32 {

namespace {

constexpr double kNoFigure = std::numeric_limits<double>::quiet_NaN();

double FigureOrNaN(std::string_view text) {
    return FigureOf(text).value_or(kNoFigure);
}

std::optional<double> FigureFrom(double v) {
    return std::isnan(v) ? std::nullopt : std::optional<double>(v);
}

}  // namespace

RunTrendMailboxes::RunTrendMailboxes(const MailboxTable& table, TextEncoding encoding)
    : table_(table) {
    figures_.reserve(table.Count());
    for (std::uint32_t i = 1; i <= table.Count(); ++i) {
        const MailboxRecordView r = table.Get(i);
        Figures f{FigureOrNaN(r.field[kSize]), FigureOrNaN(r.field[kSizeLimit]),
                  FigureOrNaN(r.field[kThreshold]), kAsInTable};
        const std::string_view username = r.field[kUserName], fullname = r.field[kFullName],
                               exceeded = r.field[kExceeded];
        if (!(IsPlainAscii(username) && IsPlainAscii(fullname) && IsPlainAscii(exceeded))) {
            f.converted = static_cast<std::uint32_t>(converted_.size());
            converted_.push_back({HistoryText(username, encoding), HistoryText(fullname, encoding),
                                  HistoryText(exceeded, encoding)});
        }
        figures_.push_back(f);
    }
}

TrendMailbox RunTrendMailboxes::At(std::size_t k) const {
    const Figures& f = figures_[k];
    TrendMailbox m{
        {}, {}, {}, FigureFrom(f.sizeMb), FigureFrom(f.limitMb), FigureFrom(f.thresholdPct)};
    if (f.converted != kAsInTable) {
        const std::array<std::string, 3>& texts = converted_[f.converted];
        m.username = texts[0];
        m.fullname = texts[1];
        m.exceeded = texts[2];
    } else {
        const MailboxRecordView r = table_.Get(static_cast<std::uint32_t>(k + 1));
        m.username = r.field[kUserName];
        m.fullname = r.field[kFullName];
        m.exceeded = r.field[kExceeded];
    }
    return m;
}

std::string_view RunTrendMailboxes::Username(std::size_t k) const {
    const Figures& f = figures_[k];
    if (f.converted != kAsInTable)
        return converted_[f.converted][0];
    return table_.Get(static_cast<std::uint32_t>(k + 1)).field[kUserName];
}

}  // namespace k32
