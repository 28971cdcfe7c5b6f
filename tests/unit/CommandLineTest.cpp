// The command line: window mode or a batch run, the two paths, the options, the column layout
// and the top count.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/AppState.h"
#include "app/CommandLine.h"
#include "text/Errors.h"

using namespace k32;
using namespace k32::test;

namespace {

const std::string kDefaultColumns = "/COLUMN:0123456789,HTML:1111111111,CSV:1111111111";

struct Parsed {
    AppState state;
    std::vector<std::string> messages;
};

// Parses into a fresh state whose settings hold values no default has, so that what the
// parser set is visible.
std::unique_ptr<Parsed> Parse(const std::vector<std::string>& params) {
    auto p = std::make_unique<Parsed>();
    p->state.settings.InputPath = "untouched in";
    p->state.settings.OutputBasePath = "untouched out";
    p->state.settings.Sort = 77;
    ParseCommandLine(p->state, params, "/opt/kestrama", &p->messages);
    return p;
}

std::string ConversionMessage(const std::vector<std::string>& params) {
    try {
        Parse(params);
    } catch (const KestramaError& e) {
        EXPECT_EQ(e.kind, ErrorKind::Conversion);
        return e.what();
    }
    return "no error";
}

std::string Codes(const ReportSettings& s) {
    std::string codes;
    for (const ColumnSlot& slot : s.columns)
        codes += slot.ColumnFieldCode.str();
    return codes;
}
std::string HtmlFlags(const ReportSettings& s) {
    std::string flags;
    for (const ColumnSlot& slot : s.columns)
        flags += slot.html ? '1' : '0';
    return flags;
}
std::string CsvFlags(const ReportSettings& s) {
    std::string flags;
    for (const ColumnSlot& slot : s.columns)
        flags += slot.csv ? '1' : '0';
    return flags;
}

}  // namespace

TEST(CommandLine, NoParametersIsWindowMode) {
    auto p = Parse({});
    EXPECT_TRUE(p->state.WindowMode);
    EXPECT_TRUE(p->messages.empty());
    EXPECT_EQ(p->state.settings.InputPath.str(), "untouched in");
    EXPECT_EQ(p->state.settings.Sort, 77);
}

TEST(CommandLine, DebugLogPathIsInTheProgramFolder) {
    struct Case {
        std::string folder, path;
    };
    const Case cases[] = {{"/opt/kestrama", "/opt/kestrama/debug32.txt"},
                          {"/opt/kestrama/", "/opt/kestrama/debug32.txt"},
                          {"/", "/debug32.txt"}};
    for (const Case& c : cases) {
        AppState state;
        ParseCommandLine(state, {}, c.folder);
        EXPECT_EQ(state.DebugLogPath.str(), c.path);
        ParseCommandLine(state, {"/IN:a", "/OUT:b", "/OPTIONS:5130;."}, c.folder);
        EXPECT_EQ(state.DebugLogPath.str(), c.path);
    }
}

TEST(CommandLine, AWrongNumberOfParametersKeepsWindowMode) {
    for (std::size_t n : {1u, 2u, 6u, 7u}) {
        std::vector<std::string> params(n, "/IN:x");
        auto p = Parse(params);
        EXPECT_TRUE(p->state.WindowMode) << n;
        EXPECT_EQ(p->messages,
                  std::vector<std::string>{"Incorrect parameters, running GUI version." +
                                           std::to_string(n)});
        EXPECT_EQ(p->state.settings.InputPath.str(), "untouched in");
        EXPECT_EQ(p->state.settings.Sort, 77);
    }
}

TEST(CommandLine, ThreeParametersStartABatchRun) {
    auto p = Parse({"/in:/tmp/Logs/X.log", "/out:/tmp/R", "/options:3010,,"});
    const ReportSettings& s = p->state.settings;
    EXPECT_FALSE(p->state.WindowMode);
    EXPECT_TRUE(p->messages.empty());
    // Paths keep the case they were typed in.
    EXPECT_EQ(s.InputPath.str(), "/tmp/Logs/X.log");
    EXPECT_EQ(s.OutputBasePath.str(), "/tmp/R");
    EXPECT_EQ(s.Sort, 3);
    EXPECT_EQ(s.SortDir, 0);
    EXPECT_EQ(s.DebugMode, 1);
    EXPECT_EQ(s.CSVHeader.str(), "Header");
    EXPECT_EQ(s.CSVSeperator.str(), ",");
    EXPECT_EQ(s.DECSeperator.str(), ",");
    EXPECT_EQ(Codes(s), "0123456789");
    EXPECT_EQ(HtmlFlags(s), "1111111111");
    EXPECT_EQ(CsvFlags(s), "1111111111");
    EXPECT_EQ(s.TOP, 0u);
    EXPECT_EQ(s.TOPVALUE, 0u);
}

TEST(CommandLine, OptionsTable) {
    struct Case {
        std::string options;
        int sort, direction, debug;
        std::string placement, separator, decimal;
    };
    const Case cases[] = {
        {"/OPTIONS:5112;.", 5, 1, 1, "Disabled", ";", "."},
        {"/OPTIONS:0031@,", 0, 0, 3, "Footer", "@", ","},
        // Any digit is taken; a placement other than 0, 1 and 2 keeps "Header".
        {"/OPTIONS:9989#.", 9, 9, 8, "Header", "#", "."},
        // The options are upper-cased, the separators too.
        {"/options:5110x.", 5, 1, 1, "Header", "X", "."},
        // Blanks around the value are removed; the key may stand anywhere.
        {"xx/Options:  4022!?  ", 4, 0, 2, "Disabled", "!", "?"},
        // Missing positions keep their defaults.
        {"/OPTIONS:2", 2, 1, 1, "Header", ";", "."},
        {"/OPTIONS:", 5, 1, 1, "Header", ";", "."},
        {"/OPTIONS:0101", 0, 1, 0, "Footer", ";", "."},
        // Only the first six characters count.
        {"/OPTIONS:5110;.99", 5, 1, 1, "Header", ";", "."},
    };
    for (const Case& c : cases) {
        auto p = Parse({"/IN:a", "/OUT:b", c.options});
        const ReportSettings& s = p->state.settings;
        EXPECT_EQ(s.Sort, c.sort) << c.options;
        EXPECT_EQ(s.SortDir, c.direction) << c.options;
        EXPECT_EQ(s.DebugMode, c.debug) << c.options;
        EXPECT_EQ(s.CSVHeader.str(), c.placement) << c.options;
        EXPECT_EQ(s.CSVSeperator.str(), c.separator) << c.options;
        EXPECT_EQ(s.DECSeperator.str(), c.decimal) << c.options;
    }
}

TEST(CommandLine, OptionDigitsThatAreNoDigits) {
    EXPECT_EQ(ConversionMessage({"/IN:a", "/OUT:b", "/options:a110;."}),
              "/options:a110;.: position 1 (sort field) must be a digit, not 'a' "
              "('A' is not a valid integer value)");
    EXPECT_EQ(ConversionMessage({"/IN:a", "/OUT:b", "/OPTIONS:5-10;."}),
              "/OPTIONS:5-10;.: position 2 (sort direction) must be a digit, not '-' "
              "('-' is not a valid integer value)");
    EXPECT_EQ(ConversionMessage({"/IN:a", "/OUT:b", "/OPTIONS:51 0;."}),
              "/OPTIONS:51 0;.: position 3 (debug mode) must be a digit, not ' ' "
              "(' ' is not a valid integer value)");
}

TEST(CommandLine, KeyedPathValues) {
    struct Case {
        std::string parameter, key, value;
    };
    const Case cases[] = {
        {"/in:/home/Ann/Po1.log", "/IN:", "/home/Ann/Po1.log"},
        {"/IN:  /srv/a b.log  ", "/IN:", "/srv/a b.log"},
        {"xx/In:/a", "/IN:", "/a"},
        // Without the key the value starts after as many characters as the key has.
        {"abcdefg", "/IN:", "defg"},
        {"abcdefg", "/OUT:", "efg"},
        // Quotes are the shell's business: they stay.
        {"/IN:\"/tmp/a b.log\"", "/IN:", "\"/tmp/a b.log\""},
        {"/OUT:/Reports/Result", "/OUT:", "/Reports/Result"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyedValue(c.parameter, c.key), c.value) << c.parameter;
}

// A path parameter is never cut: cut at 255 bytes, it would name another file than the one
// typed (a CSV report named "...base.c" beside the folder meant). Up to 255 bytes it is taken
// whole; past that the command line is wrong, naming the switch and the limit.
TEST(CommandLine, PathParametersAreTakenWholeOrRefused) {
    struct Case {
        std::size_t in, out;
        std::string error;
    };
    const Case cases[] = {
        {255, 255, ""},
        {256, 20, "/IN: the parameter is 256 bytes long; at most 255 bytes can be used"},
        {300, 20, "/IN: the parameter is 300 bytes long; at most 255 bytes can be used"},
        {20, 256, "/OUT: the parameter is 256 bytes long; at most 255 bytes can be used"},
        {20, 400, "/OUT: the parameter is 400 bytes long; at most 255 bytes can be used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " " + std::to_string(c.out));
        const std::vector<std::string> params = {"/IN:" + std::string(c.in - 4, 'i'),
                                                 "/OUT:" + std::string(c.out - 5, 'o'),
                                                 "/OPTIONS:5130;."};
        if (c.error.empty()) {
            auto p = Parse(params);
            EXPECT_EQ(p->state.settings.InputPath.str(), std::string(c.in - 4, 'i'));
            EXPECT_EQ(p->state.settings.OutputBasePath.str(), std::string(c.out - 5, 'o'));
        } else {
            EXPECT_EQ(ConversionMessage(params), c.error);
        }
    }
    // A base path whose report names pass 255 bytes, and one whose names just fit.
    EXPECT_EQ(PathLengthProblem(std::string(252, 'o'), true),
              "the report names (the base path with \".csv\" or \".mht\") are 256 bytes long; "
              "at most 255 bytes can be used");
    EXPECT_EQ(PathLengthProblem(std::string(251, 'o'), true), "");
    EXPECT_EQ(PathLengthProblem(std::string(255, 'i'), false), "");
}

TEST(CommandLine, ColumnParameterByPosition) {
    struct Case {
        std::string parameter, codes, html, csv;
    };
    const Case cases[] = {
        {kDefaultColumns, "0123456789", "1111111111", "1111111111"},
        {"/COLUMN:9876543210,HTML:1111100000,CSV:0000011111", "9876543210", "1111100000",
         "0000011111"},
        // Any character but "0" turns a flag on; position 30 is the HTML flag of slot 6.
        {"/COLUMN:0123456789,HTML:00000x0000,CSV:0000000000", "0123456789", "0000010000",
         "0000000000"},
        // The keys are not checked; codes are taken as they are.
        {"/xxxxxx:ab3456789Z,yyyy:1100000000,zzz:1010101010", "ab3456789Z", "1100000000",
         "1010101010"},
        // Missing positions keep their defaults.
        {"/COLUMN:98", "9823456789", "1111111111", "1111111111"},
        {"/COLUMN:0123456789,HTML:00000", "0123456789", "0000011111", "1111111111"},
    };
    for (const Case& c : cases) {
        auto p = Parse({"/IN:a", "/OUT:b", "/OPTIONS:5130;.", c.parameter});
        EXPECT_FALSE(p->state.WindowMode);
        EXPECT_EQ(Codes(p->state.settings), c.codes) << c.parameter;
        EXPECT_EQ(HtmlFlags(p->state.settings), c.html) << c.parameter;
        EXPECT_EQ(CsvFlags(p->state.settings), c.csv) << c.parameter;
    }
}

TEST(CommandLine, ColumnCodesAboveAsciiAreTakenAsTheyAre) {
    auto p = Parse({"/IN:a", "/OUT:b", "/OPTIONS:5130;.",
                    "/COLUMN:\xE9"
                    "123456789,HTML:1,CSV:1"});
    EXPECT_EQ(p->state.settings.columns[0].ColumnFieldCode.str(), "\xE9");
}

TEST(CommandLine, FiveParametersApplyColumnsAndTop) {
    auto p = Parse({"/IN:a", "/OUT:b", "/OPTIONS:2030;.",
                    "/COLUMN:9876543210,HTML:1111100000,CSV:0000011111", "/TOP:2,ABOVE:500"});
    const ReportSettings& s = p->state.settings;
    EXPECT_FALSE(p->state.WindowMode);
    EXPECT_EQ(s.Sort, 2);
    EXPECT_EQ(Codes(s), "9876543210");
    EXPECT_EQ(HtmlFlags(s), "1111100000");
    EXPECT_EQ(CsvFlags(s), "0000011111");
    EXPECT_EQ(s.TOP, 2u);
    EXPECT_EQ(s.TOPVALUE, 500u);
}

TEST(CommandLine, TopParameter) {
    struct Case {
        std::string parameter;
        std::uint32_t top, above;
    };
    const Case cases[] = {
        {"/TOP:2,ABOVE:500", 2, 500},
        {"/top:0,above:0", 0, 0},
        {"/TOP:4294967295,ABOVE:4294967295", 4294967295u, 4294967295u},
        {"/TOP:+3,ABOVE:+4", 3, 4},
    };
    for (const Case& c : cases) {
        auto p = Parse({"/IN:a", "/OUT:b", "/OPTIONS:5130;.", kDefaultColumns, c.parameter});
        EXPECT_EQ(p->state.settings.TOP, c.top) << c.parameter;
        EXPECT_EQ(p->state.settings.TOPVALUE, c.above) << c.parameter;
    }
}

TEST(CommandLine, BadTopParametersAreCommandLineErrors) {
    for (const char* bad : {"/TOP:x,ABOVE:5", "/TOP:-1,ABOVE:5", "/TOP:,ABOVE:5", "/TOP:2",
                            "/TOP:2,ABOVE:", "/TOP:2,ABOVE:-1", "/TOP:2,ABOVE:4294967296",
                            "/TOP:4294967296,ABOVE:1", "/TOP:2,BELOW:5", "/TOP:2 ,ABOVE:5"}) {
        try {
            Parse({"/IN:a", "/OUT:b", "/OPTIONS:5130;.", kDefaultColumns, bad});
            ADD_FAILURE() << "no error for " << bad;
        } catch (const KestramaError& e) {
            EXPECT_EQ(e.kind, ErrorKind::Conversion) << bad;
        }
    }
}

// A password in the history switch is overwritten in the program's own arguments, byte for
// byte, whatever the form of the connection string; everything else stays as typed.
TEST(CommandLine, PasswordsAreHiddenInTheArguments) {
    struct Case {
        std::string history, shown;
        bool hidden;
    };
    const Case cases[] = {
        {"/HISTORY:postgresql://ann:S3cr3t@host/db", "/HISTORY:postgresql://ann:******@host/db",
         true},
        {"/history:POSTGRES://ann:S3cr3t@host/db", "/history:POSTGRES://ann:******@host/db", true},
        {"/HISTORY:  postgresql://u:pa@ss9@host/db", "/HISTORY:  postgresql://u:******@host/db",
         true},
        {"/HISTORY:postgresql://u:pa/ss8@/db?host=/tmp/sock",
         "/HISTORY:postgresql://u:******@/db?host=/tmp/sock", true},
        {"/HISTORY:postgresql://u:p%40ss@h/db", "/HISTORY:postgresql://u:******@h/db", true},
        {"/HISTORY:postgresql:///db?user=u&password=pw&port=5433",
         "/HISTORY:postgresql:///db?user=u&password=**&port=5433", true},
        {"/HISTORY:postgresql:///db?%70assword=pw", "/HISTORY:postgresql:///db?%70assword=**",
         true},
        {"/HISTORY:host=h password=Topsecret4 user=u", "/HISTORY:host=h password=********** user=u",
         true},
        {"/HISTORY:host=h password = 'a b\\'c' user=u",
         "/HISTORY:host=h password = ******** user=u", true},
        {"/HISTORY:host=h password='unterminated", "/HISTORY:host=h **********************", true},
        {"/HISTORY:postgresql:///?service=k32", "/HISTORY:postgresql:///?service=k32", false},
        {"/HISTORY:postgresql://host:5432/db?application_name=a@b",
         "/HISTORY:postgresql://host:5432/db?application_name=a@b", false},
        {"/HISTORY:/var/lib/k/password=x.sqlite", "/HISTORY:/var/lib/k/password=x.sqlite", false},
        {"/HISTORY:", "/HISTORY:", false},
        // Hidden already: by kestrama32, before it started the window program with it.
        {"/HISTORY:postgresql://ann:******@host/db", "/HISTORY:postgresql://ann:******@host/db",
         false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts = {"kestrama32", "/IN:a.log", "/OUT:b", "/OPTIONS:5130;.",
                                          c.history};
        std::vector<char*> argv;
        for (std::string& t : texts)
            argv.push_back(t.data());
        EXPECT_EQ(HidePasswordInArguments(static_cast<int>(argv.size()), argv.data()), c.hidden)
            << c.history;
        EXPECT_EQ(std::string(argv.back()), c.shown);
        EXPECT_EQ(std::string(argv[1]), "/IN:a.log");
    }
    // Not a history switch: left alone.
    std::string in = "/IN:postgresql://ann:S3cr3t@host/db";
    char* argv[] = {in.data(), in.data(), in.data(), in.data()};
    EXPECT_FALSE(HidePasswordInArguments(4, argv));
    EXPECT_EQ(in, "/IN:postgresql://ann:S3cr3t@host/db");
}

// A command line that is no batch run's starts the window with the same arguments: its history
// switches lose their passwords too, wherever they stand.
TEST(CommandLine, PasswordsAreHiddenWhateverTheCount) {
    const std::string url = "/HISTORY:postgresql://ann:S3cr3t@host/db";
    const std::string shown = "/HISTORY:postgresql://ann:******@host/db";
    const std::vector<std::vector<std::string>> lines = {
        {url},
        {"/IN:a.log", url},
        {url, "/IN:a.log", "/OUT:b", "/OPTIONS:5130;."},
        {"a", "b", "c", "d", "e", "f", url},
        {url, "/history:host=h password=S3cr3t"},
    };
    for (const std::vector<std::string>& line : lines) {
        std::vector<std::string> texts = {"kestrama32"};
        texts.insert(texts.end(), line.begin(), line.end());
        std::vector<char*> argv;
        for (std::string& t : texts)
            argv.push_back(t.data());
        EXPECT_TRUE(HidePasswordInArguments(static_cast<int>(argv.size()), argv.data()))
            << line.size();
        for (std::size_t i = 1; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].find("S3cr3t"), std::string::npos) << texts[i];
            if (line[i - 1] == url) {
                EXPECT_EQ(texts[i], shown);
            } else if (line[i - 1].find("S3cr3t") == std::string::npos) {
                EXPECT_EQ(texts[i], line[i - 1]);
            }
        }
        // The window program, started with them, finds nothing more to hide.
        EXPECT_FALSE(HidePasswordInArguments(static_cast<int>(argv.size()), argv.data()));
    }
}

// /HISTORY: and /METRICS: follow the three to five parameters of a batch run, in either order;
// the password of a history switch is hidden wherever of the two it stands.
TEST(CommandLine, HistoryAndMetricsSwitchesInEitherOrder) {
    struct Case {
        std::vector<std::string> last;
        bool keepHistory;
        std::string history, metrics;
        bool fullname = false;
    };
    const Case cases[] = {
        {{"/METRICS:/var/lib/textfile/po1.prom"}, false, "", "/var/lib/textfile/po1.prom"},
        {{"/metrics: po 1.prom "}, false, "", "po 1.prom"},
        {{"/HISTORY:h.sqlite", "/METRICS:m.prom"}, true, "h.sqlite", "m.prom"},
        {{"/METRICS:m.prom", "/HISTORY:"}, true, "", "m.prom"},
        // A last ",FULLNAME", in any case, asks for the full names; a comma elsewhere is the
        // file's.
        {{"/METRICS:/var/lib/textfile/po1.prom,FULLNAME"},
         false,
         "",
         "/var/lib/textfile/po1.prom",
         true},
        {{"/HISTORY:h", "/metrics:a,b.prom ,fullname"}, true, "h", "a,b.prom", true},
        {{"/METRICS:a,fullname.prom"}, false, "", "a,fullname.prom"},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& lead :
             {std::vector<std::string>{"/IN:a", "/OUT:b", "/OPTIONS:5130;."},
              std::vector<std::string>{"/IN:a", "/OUT:b", "/OPTIONS:5130;.", kDefaultColumns,
                                       "/TOP:3,ABOVE:0"}}) {
            std::vector<std::string> params = lead;
            params.insert(params.end(), c.last.begin(), c.last.end());
            EXPECT_TRUE(IsBatchCommandLine(params)) << c.last.front();
            auto p = Parse(params);
            const ReportSettings& s = p->state.settings;
            EXPECT_FALSE(p->state.WindowMode);
            EXPECT_EQ(s.KeepHistory, c.keepHistory) << c.last.front();
            EXPECT_EQ(s.HistoryFile, c.history) << c.last.front();
            EXPECT_EQ(s.MetricsFile, c.metrics) << c.last.front();
            EXPECT_EQ(s.MetricsMailboxes, kDefaultMetricsMailboxes);
            EXPECT_EQ(s.MetricsFullname, c.fullname) << c.last.front();
            EXPECT_EQ(s.TOP, lead.size() == 5 ? 3u : 0u);
        }
    }
    std::vector<std::string> texts = {"kestrama32",
                                      "/IN:a.log",
                                      "/OUT:b",
                                      "/OPTIONS:5130;.",
                                      "/HISTORY:postgresql://ann:S3cr3t@host/db",
                                      "/METRICS:m.prom"};
    std::vector<char*> argv;
    for (std::string& t : texts)
        argv.push_back(t.data());
    EXPECT_TRUE(HidePasswordInArguments(static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(texts[4], "/HISTORY:postgresql://ann:******@host/db");
    EXPECT_EQ(texts[5], "/METRICS:m.prom");
}

TEST(CommandLine, BadMetricsSwitchesAreCommandLineErrors) {
    const std::vector<std::string> lead = {"/IN:a", "/OUT:b", "/OPTIONS:5130;."};
    auto with = [&lead](std::vector<std::string> last) {
        std::vector<std::string> params = lead;
        params.insert(params.end(), last.begin(), last.end());
        return params;
    };
    for (const char* empty : {"/METRICS:", "/METRICS:  ", "/METRICS:,FULLNAME"})
        EXPECT_EQ(ConversionMessage(with({empty})),
                  "/METRICS: needs a file: /METRICS:<file>[,FULLNAME]")
            << empty;
    EXPECT_EQ(ConversionMessage(with({"/METRICS:a", "/metrics:b"})),
              "/METRICS: is given twice; give it once");
    EXPECT_EQ(ConversionMessage(with({"/HISTORY:a", "/HISTORY:b"})),
              "/HISTORY: is given twice; give it once");
    EXPECT_NE(ConversionMessage(with({"/METRICS:" + std::string(300, 'm')}))
                  .find("/METRICS: the parameter is"),
              std::string::npos);
    // Four last switches are one too many: not a batch run.
    EXPECT_FALSE(IsBatchCommandLine(with({kDefaultColumns, "/TOP:3,ABOVE:0",
                                          "/HISTORY:", "/METRICS:m", "/ALERT:a@b", "/METRICS:n"})));
}

// /ALERT: comes with /HISTORY:, in any order with the other last switches; what it names is
// checked before anything is read.
TEST(CommandLine, AlertSwitch) {
    const std::vector<std::string> lead = {"/IN:a", "/OUT:b", "/OPTIONS:5130;."};
    auto with = [&lead](std::vector<std::string> last) {
        std::vector<std::string> params = lead;
        params.insert(params.end(), last.begin(), last.end());
        return params;
    };
    for (const auto& last : std::vector<std::vector<std::string>>{
             {"/ALERT:a@b.org, c@d.org,DAYS:14", "/HISTORY:h"},
             {"/HISTORY:h", "/METRICS:m", "/alert:a@b.org,c@d.org,days:14"},
             {"/METRICS:m", "/ALERT:a@b.org,c@d.org,DAYS:14", "/HISTORY:h"}}) {
        auto p = Parse(with(last));
        const ReportSettings& s = p->state.settings;
        EXPECT_FALSE(p->state.WindowMode);
        EXPECT_EQ(s.AlertAddresses, "a@b.org, c@d.org") << last.front();
        EXPECT_EQ(s.AlertDays, 14u);
        EXPECT_EQ(s.HistoryFile, "h");
    }
    EXPECT_EQ(Parse(with({"/HISTORY:", "/ALERT:root"}))->state.settings.AlertDays,
              kDefaultAlertDays);
    EXPECT_EQ(ConversionMessage(with({"/ALERT:a@b"})),
              "/ALERT: needs /HISTORY: as well: an alert tells what changed since the previous "
              "run that the history holds");
    EXPECT_EQ(ConversionMessage(with({"/HISTORY:", "/ALERT:"})),
              "/ALERT: an address is empty; expected "
              "/ALERT:<address>[,<address>...][,DAYS:<days>][,FROM:<address>]");
    EXPECT_EQ(ConversionMessage(with({"/HISTORY:", "/ALERT:a@b\nBcc:c@d"}))
                  .rfind("/ALERT: \"a@b\nBcc:c@d\" holds a blank, a control character", 0),
              0u);
    EXPECT_EQ(ConversionMessage(with({"/ALERT:a", "/HISTORY:", "/ALERT:b"})),
              "/ALERT: is given twice; give it once");
}
