#pragma once
// The one set of user-adjustable values that every run reads. The model validates nothing:
// values outside their lists are stored unchanged, and each user says what they do.

#include <array>
#include <cstdint>
#include <string>

#include "text/Text.h"

namespace k32 {

// One report column: the field it shows ("0" Username ... "9" UID) and in which reports.
struct ColumnSlot {
    Text ColumnFieldCode;
    bool html = false;
    bool csv = false;
};

inline constexpr std::size_t kColumnSlots = 10;

inline constexpr std::uint32_t kDefaultMetricsMailboxes = 100;
// An alert names the mailboxes whose projected days to their limit fell to this many or fewer.
inline constexpr std::uint32_t kDefaultAlertDays = 30;
inline constexpr std::uint32_t kMaxAlertDays = 90;

struct ReportSettings {
    std::uint8_t Sort = 5;  // 0 Username, 1 Fullname, 2 Inbox, 3 Outbox, 4 Wastebin, 5 Size, 6 UID
    std::uint8_t SortDir = 1;    // 0 Ascending, 1 Descending
    std::uint8_t DebugMode = 0;  // 0 Disk / Screen, 1 Disk only, 2 Screen only, 3 Off
    Text CSVSeperator = ";";
    Text DECSeperator = ".";  // digit-group separator of the web reports
    Text CSVHeader;           // "Header", "Footer" or "Disabled"
    std::array<ColumnSlot, kColumnSlots> columns;
    std::uint32_t TOP = 0;       // 0: no limit
    std::uint32_t TOPVALUE = 0;  // 0: off
    Text InputPath;
    Text OutputBasePath;
    // Keeping history: the run is recorded in the history store, and the trend reports are
    // written beside the two reports. An empty HistoryFile is the default store file.
    bool KeepHistory = false;
    std::string HistoryFile;
    // The run's figures for a metrics collector, replaced by every run; empty: none written.
    std::string MetricsFile;
    // At most this many mailboxes near their limit are listed in it, besides every mailbox in
    // red or amber.
    std::uint32_t MetricsMailboxes = kDefaultMetricsMailboxes;
    // Whether the listed mailboxes carry their full name as a label: personal data, so off
    // unless asked for.
    bool MetricsFullname = false;
    // Where an alert e-mail goes after a run that recorded history: addresses separated by
    // commas; empty: no alert.
    std::string AlertAddresses;
    // The days to the limit at or under which a mailbox is alerted (0 to kMaxAlertDays).
    std::uint32_t AlertDays = kDefaultAlertDays;
    // The alert's sender (its From header and envelope sender); empty: the mail program's own,
    // the user the run runs as.
    std::string AlertFrom;
};

// Every field to its default; the two paths, the metrics file and the alert addresses and sender
// are not touched.
void SetDefaultSettings(ReportSettings& s);

// The history settings the window starts with: history kept, in the default store. A batch run
// keeps history only when its command line asks for it.
void SetDefaultHistorySettings(ReportSettings& s);

}  // namespace k32
