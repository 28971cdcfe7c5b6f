#pragma once
// The mailboxes of a run just read, as the trends read them, straight from the run's table: the
// texts are viewed where they lie and the figures read as they are asked for. Only the texts
// that are not plain ASCII are held a second time, in the history's UTF-8, which is how the
// earlier runs' texts come from the store.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "history/Trends.h"
#include "state/Records.h"
#include "text/EncodingScan.h"

namespace k32 {

class RunTrendMailboxes final : public TrendMailboxes {
  public:
    // Views `table`, which must outlive this object; its texts are in `encoding`.
    RunTrendMailboxes(const MailboxTable& table, TextEncoding encoding);
    std::size_t Count() const override { return convertedAt_.size(); }
    TrendMailbox At(std::size_t k) const override;
    std::string_view Username(std::size_t k) const override;
    std::optional<double> SizeMb(std::size_t k) const override;
    std::optional<double> LimitMb(std::size_t k) const override;

  private:
    static constexpr std::uint32_t kAsInTable = 0xFFFFFFFF;
    MailboxRecordView Record(std::size_t k) const {
        return table_.Get(static_cast<std::uint32_t>(k + 1));
    }
    const MailboxTable& table_;
    // Of each mailbox, the index of its texts in converted_, or kAsInTable.
    std::vector<std::uint32_t> convertedAt_;
    // Username, full name and exceeded text of a mailbox with a text that is not plain ASCII.
    std::vector<std::array<std::string, 3>> converted_;
};

}  // namespace k32
