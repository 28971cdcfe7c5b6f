// The settings store: first run, reading, saving, the version check, every failure of a read or
// a save, and texts that must come back byte for byte. Each test uses a store file of its own
// in a fresh temporary folder, never the user's.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QSettings>
#include <map>

#include "SettingsExpect.h"
#include "TestSupport.h"
#include "app/AppState.h"
#include "settings/SettingsStore.h"
#include "settings/StoredSettings.h"
#include "text/Errors.h"

using namespace k32;
using namespace k32::test;

namespace {

// The 49 value names a full save writes; the first-run test checks that the store holds exactly
// this many keys and that each matches DefaultStore.
const char* const kValueNames[] = {
    "Sort", "SortDir", "DebugMode", "CSVSeperator", "DECSeperator", "IN", "OUT", "CSVHeader",
    "Version", "ENABLEHTML01", "ENABLEHTML02", "ENABLEHTML03", "ENABLEHTML04", "ENABLEHTML05",
    "ENABLEHTML06", "ENABLEHTML07", "ENABLEHTML08", "ENABLEHTML09", "ENABLEHTML10", "ENABLECSV01",
    "ENABLECSV02", "ENABLECSV03", "ENABLECSV04", "ENABLECSV05", "ENABLECSV06", "ENABLECSV07",
    "ENABLECSV08", "ENABLECSV09", "ENABLECSV10", "COLUMN01", "COLUMN02", "COLUMN03", "COLUMN04",
    "COLUMN05", "COLUMN06", "COLUMN07", "COLUMN08", "COLUMN09", "COLUMN10", "TOP", "TOPVALUE",
    "KEEPHISTORY", "HISTORYFILE", "METRICSFILE", "METRICSMAILBOXES", "ALERT", "ALERTDAYS",
    // Saved since the metrics file can carry the full names, and the alert a sender.
    "METRICSFULLNAME", "ALERTFROM"};

// What the store holds after a first run: the defaults, empty paths, the program's version.
std::map<std::string, std::string> DefaultStore() {
    std::map<std::string, std::string> values = {
        {"Sort", "5"},         {"SortDir", "1"},        {"DebugMode", "1"},
        {"CSVSeperator", ";"}, {"DECSeperator", "."},   {"IN", ""},
        {"OUT", ""},           {"CSVHeader", "Header"}, {"Version", "0.3.3"},
        {"TOP", "0"},          {"TOPVALUE", "0"},       {"KEEPHISTORY", "1"},
        {"HISTORYFILE", ""},   {"METRICSFILE", ""},     {"METRICSMAILBOXES", "100"},
        {"ALERT", ""},         {"ALERTDAYS", "30"},     {"ALERTFROM", ""}};
    values["METRICSFULLNAME"] = "0";
    for (int i = 1; i <= 10; ++i) {
        // Two-digit suffix: 3 gives "03", 10 gives "10"; by default slot n shows field n - 1, so
        // COLUMN03 holds "2".
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        values["ENABLEHTML" + n] = "1";
        values["ENABLECSV" + n] = "1";
        values["COLUMN" + n] = std::to_string(i - 1);
    }
    return values;
}

// Where the store's first-run message goes in these tests.
std::function<void(std::string_view)> g_message;

// The store's entries as the window calls them, on a program state.
void LoadStoredSettings(AppState& state) {
    // Inside this namespace, unqualified calls reach these wrappers, which pass the state's
    // settings and a context built from the state to the k32:: functions.
    RunContext ctx = ContextOf(state);
    std::string status;
    // status is copied to StoreStatusText even when the load throws, and the error then goes on;
    // the unwritable-store test reads the first-run text after a failed save.
    try {
        k32::LoadStoredSettings(state.settings, status, ctx, g_message);
    } catch (...) {
        state.StoreStatusText = status;
        throw;
    }
    state.StoreStatusText = status;
}
void ReadAllSettings(AppState& state) {
    RunContext ctx = ContextOf(state);
    k32::ReadAllSettings(state.settings, ctx);
}
void SaveAllSettings(AppState& state) {
    RunContext ctx = ContextOf(state);
    k32::SaveAllSettings(state.settings, ctx);
}
void SaveLastPaths(AppState& state) {
    k32::SaveLastPaths(state.settings);
}

class StoredSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A folder that does not exist yet: the first write must create it.
        path_ = dir_ / "config/Kestrama32.ini";
        ::setenv("KESTRAMA32_SETTINGS", path_.c_str(), 1);
        // Messages go into this fixture's list; TearDown clears g_message so the lambda, which
        // holds this, is not called after the fixture is gone.
        g_message = [this](std::string_view text) { messages_.emplace_back(text); };
    }
    // Unsetting the override keeps it from reaching tests that run later in the same process.
    void TearDown() override {
        ::unsetenv("KESTRAMA32_SETTINGS");
        g_message = nullptr;
    }

    // Writes a store file holding exactly `values` (plain texts without quotes or backslashes),
    // by hand: much faster than a synced write per value. Each call makes the store a new file:
    // Qt keeps a store it has read and reads it again only when its time stamp or size changed,
    // and two hand-written stores of one size within the same instant look alike to it.
    void Store(const std::map<std::string, std::string>& values) {
        // The map gives the values in name order, each quoted but not escaped, which is why quotes
        // and backslashes are ruled out.
        std::string ini = "[General]\n";
        for (const auto& [name, text] : values)
            ini += name + "=\"" + text + "\"\n";
        std::filesystem::create_directories(dir_ / "config");
        // path_ follows the new file, so RemoveValue and the checks on an error's place refer to
        // it.
        path_ = dir_ / ("config/Kestrama32-" + std::to_string(++stores_) + ".ini");
        ::setenv("KESTRAMA32_SETTINGS", path_.c_str(), 1);
        WriteFile(path_, ini);
    }
    void RemoveValue(const std::string& name) {
        // Opens the file at path_ directly as INI, outside the program's store functions;
        // QSettings writes the removal back when it goes out of scope.
        QSettings store(QString::fromStdString(path_), QSettings::IniFormat);
        store.remove(QString::fromStdString(name));
    }
    // Runs an action on the fixture's state and returns its error text, or "no error"; exceptions
    // of other types pass through.
    std::string ErrorOf(void (*action)(AppState&)) {
        try {
            action(state_);
        } catch (const KestramaError& e) {
            return e.what();
        }
        return "no error";
    }

    TempDir dir_;
    std::string path_;
    int stores_ = 0;
    AppState state_;
    std::vector<std::string> messages_;
};

// The settings a first run gives, from the two default functions, with the given input and output
// paths; the version test passes the stored paths because those survive a reset.
ReportSettings Defaults(const std::string& in = "", const std::string& out = "") {
    ReportSettings s;
    SetDefaultSettings(s);
    SetDefaultHistorySettings(s);
    s.InputPath = in;
    s.OutputBasePath = out;
    return s;
}

// With a log capture at level 0, a first run logs only "Saving registry", shows its message once,
// sets the first-run status and writes the defaults.
TEST_F(StoredSettingsTest, FirstRunShowsItsMessageOnceAndStoresTheDefaults) {
    LogCapture log(state_, 0);
    ASSERT_FALSE(StoreKeyExists());
    LoadStoredSettings(state_);
    EXPECT_EQ(messages_, std::vector<std::string>{"First run, settings default settings."});
    EXPECT_EQ(state_.StoreStatusText, "No reg key found, first runtime, settings defaults.");
    EXPECT_EQ(log.lines, std::vector<std::string>{"Saving registry"});
    ExpectSameSettings(state_.settings, Defaults());

    ASSERT_TRUE(StoreKeyExists());
    QSettings raw(QString::fromStdString(path_), QSettings::IniFormat);
    // The equal key count shows that no value beyond kValueNames is written.
    EXPECT_EQ(raw.allKeys().size(), static_cast<qsizetype>(std::size(kValueNames)));
    const auto expected = DefaultStore();
    for (const char* name : kValueNames)
        EXPECT_EQ(ReadSettingValue(name), expected.at(name)) << name;

    // The next start finds the store and reads it without a message.
    AppState next;
    // The count stays at 1: reading an existing store shows no message.
    LoadStoredSettings(next);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(next.StoreStatusText, "Reg key exist, read settings.");
    ExpectSameSettings(next.settings, Defaults());
}

TEST_F(StoredSettingsTest, AnotherVersionOrNoneGivesTheDefaultsAndKeepsThePaths) {
    // An older version, one with a trailing space, an empty one and none at all each count as
    // another version, so the comparison is exact.
    for (const std::string version : {"0.3.2", "0.3.3 ", "", "missing"}) {
        SCOPED_TRACE(version);
        auto stored = DefaultStore();
        stored["Sort"] = "2";
        stored["CSVSeperator"] = ",";
        stored["IN"] = "/logs/po1.log";
        stored["OUT"] = "/reports/po1";
        stored["ENABLEHTML04"] = "0";
        stored["COLUMN02"] = "7";
        stored["TOP"] = "25";
        stored["Version"] = version;
        Store(stored);
        // Store writes Version as empty text first; removing it makes "missing" a separate case
        // from the empty one.
        if (version == "missing")
            RemoveValue("Version");

        AppState state;
        LogCapture log(state, 0);
        LoadStoredSettings(state);
        EXPECT_EQ(log.lines, (std::vector<std::string>{"Version mismatch, setting defaults",
                                                       "Saving registry"}));
        // Only the input and output paths survive; the other changed values return to their
        // defaults, which are written back, as Sort reading "5" again shows.
        ExpectSameSettings(state.settings, Defaults("/logs/po1.log", "/reports/po1"));
        EXPECT_EQ(ReadSettingValue("Version"), "0.3.3");
        EXPECT_EQ(ReadSettingValue("Sort"), "5");
        EXPECT_EQ(ReadSettingValue("IN"), "/logs/po1.log");
    }
}

TEST_F(StoredSettingsTest, OnlyExactZeroOrOneChangesAFlag) {
    struct Case {
        std::string stored;  // "missing" removes the value
        bool before, after;
    };
    // Only "0" and "1" set a flag; anything else, including " 1", "01", empty text and a missing
    // value, keeps the value held before the read, so both starting states are tried.
    const Case cases[] = {
        {"0", true, false},    {"1", false, true},        {"yes", true, true},
        {"yes", false, false}, {" 1", false, false},      {"1 ", false, false},
        {"", true, true},      {"missing", false, false}, {"01", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.stored + "' before " + std::to_string(c.before));
        Store(DefaultStore());
        WriteSettingValue("ENABLEHTML05", c.stored);
        WriteSettingValue("ENABLECSV05", c.stored);
        if (c.stored == "missing") {
            RemoveValue("ENABLEHTML05");
            RemoveValue("ENABLECSV05");
        }
        AppState state;
        state.settings.columns[4].html = c.before;
        state.settings.columns[4].csv = c.before;
        ReadAllSettings(state);
        EXPECT_EQ(state.settings.columns[4].html, c.after);
        EXPECT_EQ(state.settings.columns[4].csv, c.after);
        // Column slot 3 is untouched and keeps the stored "1".
        EXPECT_TRUE(state.settings.columns[3].html);
    }
}

// Removed text values read as empty: without COLUMN03 slot 2 is empty, while COLUMN04 still gives
// "3".
TEST_F(StoredSettingsTest, MissingTextValuesReadAsEmpty) {
    Store(DefaultStore());
    for (const char* name : {"COLUMN03", "CSVSeperator", "IN", "CSVHeader"})
        RemoveValue(name);
    ReadAllSettings(state_);
    EXPECT_EQ(state_.settings.columns[2].ColumnFieldCode, "");
    EXPECT_EQ(state_.settings.columns[3].ColumnFieldCode, "3");
    EXPECT_EQ(state_.settings.CSVSeperator, "");
    EXPECT_EQ(state_.settings.InputPath, "");
    EXPECT_EQ(state_.settings.CSVHeader, "");
}

TEST_F(StoredSettingsTest, NumbersConvertStrictlyAndAFailedOneStopsTheRead) {
    struct Case {
        std::string name, stored;  // "missing" removes the value
        std::string error;         // empty: reads
    };
    // Sort and SortDir keep the low 8 bits: 300 - 256 = 44, and -1 gives 255. TOP takes unsigned
    // 32-bit text only: 4294967295 reads, while -1 and 4294967296 fail. A missing value reads as
    // '' and fails like empty text.
    const Case cases[] = {
        {"Sort", "300", ""},  // low 8 bits: 44
        {"Sort", "-1", ""},   // low 8 bits: 255
        {"Sort", "missing", "'' is not a valid integer value"},
        {"SortDir", "1x", "'1x' is not a valid integer value"},
        {"DebugMode", " 1", "' 1' is not a valid integer value"},
        {"Sort", "99999999999", "'99999999999' is not a valid integer value"},
        {"TOP", "4294967295", ""},
        {"TOP", "12a", "'12a' is not a valid integer value"},
        {"TOP", "-1", "'-1' is not a valid integer value"},
        {"TOP", "4294967296", "'4294967296' is not a valid integer value"},
        {"TOPVALUE", "", "'' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "=" + c.stored);
        auto stored = DefaultStore();
        // These three differ from the defaults, so the checks below can tell whether the read got
        // past them.
        stored["CSVSeperator"] = "#";
        stored["COLUMN10"] = "4";
        stored["TOP"] = "7";
        stored[c.name] = c.stored;
        Store(stored);
        if (c.stored == "missing")
            RemoveValue(c.name);

        AppState state;
        // Values the read would overwrite, set first so that a read which stops early leaves them
        // visible.
        state.settings.CSVSeperator = "before";
        state.settings.TOPVALUE = 99;
        std::string error = "";
        try {
            ReadAllSettings(state);
        } catch (const KestramaError& e) {
            EXPECT_EQ(e.kind, ErrorKind::Conversion);
            // The error's place names the store file and the value.
            EXPECT_EQ(e.where, path_ + ", value " + c.name);
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        // Going by these checks, Sort, SortDir and DebugMode are read before CSVSeperator, and
        // COLUMN10 and TOP are read before TOPVALUE.
        const bool numberFirst = c.name == "Sort" || c.name == "SortDir" || c.name == "DebugMode";
        if (c.error.empty()) {
            // A full read replaces the preset 99 with the stored "0".
            EXPECT_EQ(state.settings.TOPVALUE, 0u);
        } else if (numberFirst) {
            // Nothing after the failed value is read.
            EXPECT_EQ(state.settings.CSVSeperator, "before");
        } else {
            // Everything before it stays read; TOPVALUE after TOP is not.
            EXPECT_EQ(state.settings.CSVSeperator, "#");
            EXPECT_EQ(state.settings.columns[9].ColumnFieldCode, "4");
            if (c.name == "TOP") {
                EXPECT_EQ(state.settings.TOPVALUE, 99u);
            }
        }
    }
    // The successful rows of the table, once more for their values.
    Store(DefaultStore());
    // Sort must read as 44, SortDir as 255, and the largest TOP as itself.
    WriteSettingValue("Sort", "300");
    WriteSettingValue("SortDir", "-1");
    WriteSettingValue("TOP", "4294967295");
    ReadAllSettings(state_);
    EXPECT_EQ(state_.settings.Sort, 44);
    EXPECT_EQ(state_.settings.SortDir, 255);
    EXPECT_EQ(state_.settings.TOP, 4294967295u);
}

// Each line gets a file named by its length (13, 23 and 14), so no two stores look alike to Qt;
// the read fails on COLUMN04, after COLUMN03 and before COLUMN05.
TEST_F(StoredSettingsTest, AValueThatIsNotPlainTextIsADataTypeError) {
    // Written by hand: a value with an unquoted comma is a list, "@Rect" a typed value.
    for (const std::string line : {"COLUMN04=1, 2", "COLUMN04=@Rect(1 2 3 4)", "COLUMN04=a,b,c"}) {
        SCOPED_TRACE(line);
        std::string ini = "[General]\n";
        for (const auto& [name, text] : DefaultStore())
            if (name != "COLUMN04" && name != "CSVSeperator")
                ini += name + "=" + text + "\n";
        ini += "CSVSeperator=\";\"\n" + line + "\n";
        std::filesystem::create_directories(dir_ / "config");
        const std::string own = dir_ / ("config/" + std::to_string(line.size()) + ".ini");
        WriteFile(own, ini);
        ::setenv("KESTRAMA32_SETTINGS", own.c_str(), 1);

        AppState state;
        try {
            ReadAllSettings(state);
            ADD_FAILURE() << "no error";
        } catch (const KestramaError& e) {
            EXPECT_STREQ(e.what(), "Invalid data type for 'COLUMN04'");
        }
        // COLUMN03, read before the failing value, gives "2"; COLUMN05 is not reached, so slot 4
        // stays empty.
        EXPECT_EQ(state.settings.columns[2].ColumnFieldCode, "2");
        EXPECT_EQ(state.settings.columns[4].ColumnFieldCode, "");
    }
}

// The first-run save fails on Sort, the first value written, while the status still shows the
// first-run text; SaveLastPaths fails too, and no store comes into being.
TEST_F(StoredSettingsTest, AStoreThatCannotBeWrittenIsASetDataError) {
    // Places even the superuser cannot write: below a plain file, or a folder in the file's place.
    WriteFile(dir_ / "plain", "x");
    std::filesystem::create_directories(dir_ / "folder.ini");
    for (const std::string& place : {dir_ / "plain/Kestrama32.ini", dir_ / "folder.ini"}) {
        SCOPED_TRACE(place);
        ::setenv("KESTRAMA32_SETTINGS", place.c_str(), 1);
        AppState state;
        try {
            LoadStoredSettings(state);
            ADD_FAILURE() << "no error";
        } catch (const KestramaError& e) {
            EXPECT_STREQ(e.what(), "Failed to set data for 'Sort'");
        }
        EXPECT_EQ(state.StoreStatusText, "No reg key found, first runtime, settings defaults.");
        EXPECT_THROW(SaveLastPaths(state), KestramaError);
        EXPECT_FALSE(StoreKeyExists());
    }
}

TEST_F(StoredSettingsTest, AReadOnlyStoreKeepsItsValuesAfterAFailedWrite) {
    // The superuser ignores file modes, so the write would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes read-only files";
    Store(DefaultStore());
    // Only the owner may read, and nobody may write.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
    try {
        WriteSettingValue("Sort", "2");
        ADD_FAILURE() << "no error";
    } catch (const KestramaError& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'Sort'");
    }
    // The value that could not be written does not show in later reads.
    EXPECT_EQ(ReadSettingValue("Sort"), "5");
}

// Sort and TOP change in memory, but the store keeps their defaults; only IN and OUT take the new
// paths.
TEST_F(StoredSettingsTest, SaveLastPathsWritesOnlyInAndOut) {
    Store(DefaultStore());
    state_.settings = Defaults("/new/in.log", "/new/out");
    state_.settings.Sort = 2;
    state_.settings.TOP = 9;
    SaveLastPaths(state_);
    auto expected = DefaultStore();
    expected["IN"] = "/new/in.log";
    expected["OUT"] = "/new/out";
    for (const char* name : kValueNames)
        EXPECT_EQ(ReadSettingValue(name), expected.at(name)) << name;
}

TEST_F(StoredSettingsTest, AwkwardTextsComeBackByteForByte) {
    // Texts with meaning to INI or QSettings (commas, semicolons, equals signs, hashes, quotes,
    // backslashes, a leading @), spaces at the ends, control characters, bytes that are not UTF-8,
    // an inner NUL, 255 characters and the empty text; each is written to IN and read back.
    const std::string texts[] = {
        ",",
        ";",
        "a,b",
        "a, b;c",
        "=",
        "#",
        "\"",
        "\\",
        "@",
        "@ByteArray(x)",
        "@Variant(x)",
        "/home/ann/Post Office #1/log=a\\b.log",
        " lead and trail ",
        "tab\tand\r\nline ends",
        "\"quoted\", 'single'",
        "M\xC3\xBCller/\xE2\x82\xAC",  // valid UTF-8
        "caf\xE9 \x80\xFF",            // not UTF-8: Windows-1252 bytes
        std::string("nul\0inside", 10),
        std::string(255, 'x'),
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        WriteSettingValue("IN", text);
        EXPECT_EQ(ReadSettingValue("IN"), text);
    }

    // The whole model through a save and a read.
    ReportSettings s = Defaults("/logs/a b/\"po\" $1.log", "/reports/po,1;x");
    // Values away from the defaults: TOP is the largest unsigned 32-bit value, and two slots share
    // field code "2".
    s.Sort = 9;
    s.SortDir = 0;
    s.DebugMode = 3;
    s.CSVSeperator = ",";
    s.DECSeperator = ";";
    s.CSVHeader = "Footer";
    s.columns[2].ColumnFieldCode = "2";
    s.columns[6].ColumnFieldCode = "2";
    s.columns[0].html = false;
    s.columns[9].csv = false;
    s.TOP = 4294967295u;
    s.TOPVALUE = 123456;
    state_.settings = s;
    SaveAllSettings(state_);
    // Figures are stored as decimal text, and a cleared flag as "0".
    EXPECT_EQ(ReadSettingValue("TOPVALUE"), "123456");
    EXPECT_EQ(ReadSettingValue("ENABLEHTML01"), "0");
    AppState fresh;
    // A fresh state read from the saved store must equal s in every field ExpectSameSettings
    // compares.
    ReadAllSettings(fresh);
    ExpectSameSettings(fresh.settings, s);
}

// The override wins when it is set and not empty. Otherwise XDG_CONFIG_HOME is used only when it
// is an absolute path, and failing that the .config folder under HOME; the program's folder and
// file follow either one.
TEST(SettingsStorePathTest, TheOverrideThenTheConfigFolderThenHome) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    struct Case {
        const char* own;  // KESTRAMA32_SETTINGS, nullptr for unset
        const char* xdg;  // XDG_CONFIG_HOME, nullptr for unset
        std::string expected;
    };
    const Case cases[] = {
        {"/tmp/own.ini", "/xdg", "/tmp/own.ini"},
        {"", "/xdg", "/xdg/Kestrama32/Kestrama32.ini"},
        {nullptr, "/xdg", "/xdg/Kestrama32/Kestrama32.ini"},
        {nullptr, "relative", std::string(home) + "/.config/Kestrama32/Kestrama32.ini"},
        {nullptr, nullptr, std::string(home) + "/.config/Kestrama32/Kestrama32.ini"},
    };
    // XDG_CONFIG_HOME is saved and put back afterwards; the override is simply unset.
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string xdgBefore = savedXdg ? savedXdg : "";
    for (const Case& c : cases) {
        c.own ? ::setenv("KESTRAMA32_SETTINGS", c.own, 1) : ::unsetenv("KESTRAMA32_SETTINGS");
        c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(SettingsStorePath(), c.expected);
    }
    ::unsetenv("KESTRAMA32_SETTINGS");
    savedXdg ? ::setenv("XDG_CONFIG_HOME", xdgBefore.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
