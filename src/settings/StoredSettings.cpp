/*
 * Reads and writes the report settings one named value at a time through the settings store.
 * LoadStoredSettings picks the path: a readable store file is read back whole by ReadAllSettings,
 * otherwise the defaults are set and saved so that the next start finds them. Numbers pass through
 * ReadNumber, which adds the store path and the value name to a conversion error, and flags are
 * stored as "0" and "1". The names SaveAllSettings writes are the ones ReadAllSettings reads, so a
 * name changed in one must be changed in the other.
 */
#include "settings/StoredSettings.h"

#include <string>

#include "settings/SettingsStore.h"
#include "state/DebugLog.h"
#include "state/ProgramVersion.h"
#include "state/ReportSettings.h"
#include "text/Convert.h"
#include "text/Errors.h"

namespace k32 {

namespace {

// "ENABLEHTML" and 3 give "ENABLEHTML03"; slots count from 1.
std::string SlotName(std::string_view group, std::size_t slot) {
    std::string name(group);
    // Always two digits: slot 0 gives "01", slot 9 gives "10".
    name += static_cast<char>('0' + (slot + 1) / 10);
    name += static_cast<char>('0' + (slot + 1) % 10);
    return name;
}

// A stored number through `convert`; a conversion error names the store and the value, so the
// user can find what to mend.
template <typename Convert>
auto ReadNumber(std::string_view name, Convert convert) {
    try {
        return convert(ReadSettingValue(name));
    } catch (KestramaError& e) {
        // Only an error without a place of its own gets the store's; the bare rethrow keeps the
        // same object, so its kind and text stay as raised.
        if (e.where.empty())
            e.where = SettingsStorePath() + ", value " + std::string(name);
        throw;
    }
}

std::uint8_t ReadByteValue(std::string_view name) {
    return ReadNumber(name, [](std::string_view text) {
        // Only the low byte is kept: "261" reads as 5, "-1" as 255.
        return static_cast<std::uint8_t>(StrToInt32(text) & 0xFF);
    });
}

std::uint32_t ReadCount(std::string_view name) {
    return ReadNumber(name, [](std::string_view text) { return StrToUInt32(text); });
}

// "0" turns the flag off, "1" on; any other text leaves it as it was.
void ReadFlag(std::string_view name, bool& flag) {
    // A missing value reads as empty text and so leaves the flag as it was.
    const std::string text = ReadSettingValue(name);
    if (text == "0")
        flag = false;
    else if (text == "1")
        flag = true;
}

void WriteFlag(std::string_view name, bool flag) {
    WriteSettingValue(name, flag ? "1" : "0");
}

}  // namespace

void LoadStoredSettings(ReportSettings& settings, std::string& statusText, RunContext& ctx,
                        const std::function<void(std::string_view)>& message) {
    // Only the file's presence decides; a file lacking some values still takes the read path,
    // where each missing value reads as empty.
    if (StoreKeyExists()) {
        statusText = "Reg key exist, read settings.";
        ReadAllSettings(settings, ctx);
        return;
    }
    statusText = "No reg key found, first runtime, settings defaults.";
    if (message)
        message("First run, settings default settings.");
    SetDefaultSettings(settings);
    SetDefaultHistorySettings(settings);
    // Saved at once, so the next start takes the read path.
    SaveAllSettings(settings, ctx);
}

void ReadAllSettings(ReportSettings& s, RunContext& ctx) {
    s.Sort = ReadByteValue("Sort");
    s.SortDir = ReadByteValue("SortDir");
    s.DebugMode = ReadByteValue("DebugMode");
    s.CSVSeperator = ReadSettingValue("CSVSeperator");
    s.DECSeperator = ReadSettingValue("DECSeperator");
    s.InputPath = ReadSettingValue("IN");
    s.OutputBasePath = ReadSettingValue("OUT");
    s.CSVHeader = ReadSettingValue("CSVHeader");
    // A mismatch replaces the values read so far, except the two paths, with defaults and saves
    // them, Version included; every read below then gets the value just saved.
    if (ReadSettingValue("Version") != kProgramVersion) {
        AddProgressLine(ctx, "Version mismatch, setting defaults");
        SetDefaultSettings(s);
        SetDefaultHistorySettings(s);
        SaveAllSettings(s, ctx);
    }
    for (std::size_t i = 0; i < kColumnSlots; ++i)
        ReadFlag(SlotName("ENABLEHTML", i), s.columns[i].html);
    for (std::size_t i = 0; i < kColumnSlots; ++i)
        ReadFlag(SlotName("ENABLECSV", i), s.columns[i].csv);
    for (std::size_t i = 0; i < kColumnSlots; ++i)
        s.columns[i].ColumnFieldCode = ReadSettingValue(SlotName("COLUMN", i));
    s.TOP = ReadCount("TOP");
    s.TOPVALUE = ReadCount("TOPVALUE");
    // Set before the flag is read, so a missing or unreadable KEEPHISTORY leaves history kept;
    // HistoryFile is then replaced by the stored one.
    SetDefaultHistorySettings(s);
    ReadFlag("KEEPHISTORY", s.KeepHistory);
    s.HistoryFile = ReadSettingValue("HISTORYFILE");
    s.MetricsFile = ReadSettingValue("METRICSFILE");
    // Settings saved before the metrics file existed have no count: the default.
    s.MetricsMailboxes = ReadSettingValue("METRICSMAILBOXES").empty()
                             ? kDefaultMetricsMailboxes
                             : ReadCount("METRICSMAILBOXES");
    // Off unless saved on (settings saved before it existed have none).
    s.MetricsFullname = false;
    ReadFlag("METRICSFULLNAME", s.MetricsFullname);
    s.AlertAddresses = ReadSettingValue("ALERT");
    // The empty test comes first, so a missing value gives the default instead of being converted.
    s.AlertDays =
        ReadSettingValue("ALERTDAYS").empty() ? kDefaultAlertDays : ReadCount("ALERTDAYS");
    s.AlertFrom = ReadSettingValue("ALERTFROM");
}

void SaveAllSettings(const ReportSettings& s, RunContext& ctx) {
    AddProgressLine(ctx, "Saving registry");
    WriteSettingValue("Sort", std::to_string(s.Sort));
    WriteSettingValue("SortDir", std::to_string(s.SortDir));
    WriteSettingValue("DebugMode", std::to_string(s.DebugMode));
    WriteSettingValue("CSVSeperator", s.CSVSeperator.view());
    WriteSettingValue("DECSeperator", s.DECSeperator.view());
    WriteSettingValue("IN", s.InputPath.view());
    WriteSettingValue("OUT", s.OutputBasePath.view());
    WriteSettingValue("CSVHeader", s.CSVHeader.view());
    // Saved with the settings, so the next ReadAllSettings finds no mismatch.
    WriteSettingValue("Version", kProgramVersion);
    for (std::size_t i = 0; i < kColumnSlots; ++i)
        WriteFlag(SlotName("ENABLEHTML", i), s.columns[i].html);
    for (std::size_t i = 0; i < kColumnSlots; ++i)
        WriteFlag(SlotName("ENABLECSV", i), s.columns[i].csv);
    for (std::size_t i = 0; i < kColumnSlots; ++i)
        WriteSettingValue(SlotName("COLUMN", i), s.columns[i].ColumnFieldCode.view());
    WriteSettingValue("TOP", std::to_string(s.TOP));
    WriteSettingValue("TOPVALUE", std::to_string(s.TOPVALUE));
    WriteFlag("KEEPHISTORY", s.KeepHistory);
    WriteSettingValue("HISTORYFILE", s.HistoryFile);
    WriteSettingValue("METRICSFILE", s.MetricsFile);
    WriteSettingValue("METRICSMAILBOXES", std::to_string(s.MetricsMailboxes));
    WriteFlag("METRICSFULLNAME", s.MetricsFullname);
    WriteSettingValue("ALERT", s.AlertAddresses);
    WriteSettingValue("ALERTDAYS", std::to_string(s.AlertDays));
    WriteSettingValue("ALERTFROM", s.AlertFrom);
}

// Only the two paths; every other stored value stays as it was.
void SaveLastPaths(const ReportSettings& settings) {
    WriteSettingValue("IN", settings.InputPath.view());
    WriteSettingValue("OUT", settings.OutputBasePath.view());
}

}  // namespace k32
