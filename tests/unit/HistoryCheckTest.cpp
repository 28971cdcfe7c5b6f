// `kestrama32 history check`: the state, the output and the exit code of every outcome, on
// small stores filled through the store's interface with runs dated before now.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "TestSupport.h"
#include "history/HistoryStore.h"
#include "history/ThresholdRange.h"

using namespace k32;
using namespace k32::test;
namespace fs = std::filesystem;

namespace {

// A mailbox in the three runs of a post office: its size in each, its limit and threshold.
struct Box {
    // The account name, which the check's detail lines print, for example "amber 850/1000 MB".
    const char* username;
    // Sizes in MB for the three runs, oldest first, as RecordRuns records them; the growth from
    // one run to the next sets the days to the limit.
    double sizes[3];
    // Both stay empty for a mailbox without a limit; the "ok" case then counts it in nolimit
    // rather than green.
    std::optional<double> limitMb, thresholdPct;
};

// Boxes every post office of a case holds: one far under its limit, one without a limit.
const Box kFlat = {"flat", {100, 100, 100}, 1000, 80};
// Free has no limit or threshold, so it never turns red, amber or near, whatever its size.
const Box kFree = {"free", {50, 50, 50}, std::nullopt, std::nullopt};
// Over its warning threshold, not growing.
const Box kAmber = {"amber", {850, 850, 850}, 1000, 80};
// At its limit.
const Box kFull = {"full", {1000, 1000, 1000}, 1000, 80};
// 10 MB a day: 26 days to the limit at the last run, 19.5 from now.
const Box kGrowing = {"grow", {500, 570, 640}, 900, 80};
// 10 MB a day: 12 days to the limit at the last run, 5.5 from now.
const Box kFast = {"fast", {640, 710, 780}, 900, 90};

// The local date and time `days` before now, as the store keeps a run's date.
std::string DaysAgo(double days) {
    // The fraction of a day is kept as seconds before the cast: 6.5 days is 561600 seconds, so the
    // last run falls half a day off a whole day count.
    const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days * 86400);
    std::tm local{};
    // localtime_r fills the caller's tm rather than a shared one; the store's dates are local
    // time.
    localtime_r(&t, &local);
    char buffer[32];
    // Nineteen characters with no zone, such as 2024-01-31T08:00:00; the 32-byte buffer leaves
    // room for the terminating NUL.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    return buffer;
}

// Records three runs of the post office, a week apart, the last six and a half days ago.
void RecordRuns(HistoryStore& store, const std::string& po, const std::vector<Box>& boxes) {
    // 20.5, 13.5 and 6.5 days ago, seven days apart, oldest first. Each gap is seven days, so
    // kGrowing's 70 MB per gap is 10 MB a day, and the last run is 6.5 days old for the --max-age
    // cases.
    const double ago[] = {20.5, 13.5, 6.5};
    for (int i = 0; i < 3; ++i) {
        HistorySnapshot snap;
        snap.run.poName = po;
        snap.run.poPath = "/srv/" + po;
        snap.run.processedAt = DaysAgo(ago[i]);
        // The processing date and the recording date are set to the same moment, so every date the
        // check might read gives the same age.
        snap.run.processedOn = snap.run.processedAt;
        snap.run.recordedAt = snap.run.processedAt;
        for (const Box& b : boxes) {
            HistoryMailbox m;
            m.username = b.username;
            m.sizeMb = b.sizes[i];
            m.limitMb = b.limitMb;
            m.thresholdPct = b.thresholdPct;
            snap.mailboxes.push_back(m);
            // The post office total adds every mailbox's size in that run, including those without
            // a limit: Harbour with flat, free and amber comes to 1000 MB at the last run.
            snap.run.totalMb += b.sizes[i];
        }
        // The mailbox count of the run is the number of boxes given, three in most Harbour cases.
        snap.run.mailboxes = static_cast<std::int64_t>(boxes.size());
        // Each run is written and committed in its own transaction, so the store holds three
        // separate runs of the post office.
        HistoryStore::Transaction write = store.Begin();
        write.RecordRun(snap);
        write.Commit();
    }
}

}  // namespace

// One table drives the command's full run through every result it can reach: exit 0 for OK, 1 for
// WARNING, 2 for CRITICAL and 3 for UNKNOWN, including every argument error.
TEST(HistoryCheck, EveryState) {
    enum class Store { None, Empty, Filled };
    struct Case {
        const char* what;
        Store store;
        std::vector<std::pair<std::string, std::vector<Box>>> pos;
        // Options added after the --history argument, which the loop always passes first.
        std::vector<std::string> args;  // after --history=STORE
        int exitCode;
        // The whole of standard output: "STORE" for the store's path, every age as AGE.
        const char* output;
    };
    // Full2 and full3 match kFull under other names, so one post office can hold three red
    // mailboxes for the critical range case.
    const Box kFull2 = {"full2", {1000, 1000, 1000}, 1000, 80};
    const Box kFull3 = {"full3", {1000, 1000, 1000}, 1000, 80};
    // The worked days follow kGrowing and kFast. Grow has 260 MB left at 10 MB a day: 26 days at
    // the run, 19.5 from now, printed as 20. So --warning-days=21 flags it and 19 does not. Fast
    // has 120 MB left: 12 days, 5.5 from now, inside the default 7 critical days but not inside
    // --critical-days=5. The age limits read whole days. --max-age=5 shows 518399, which is 6
    // times 86400 minus 1, so a run 6.5 days old is too old. --max-age=6 shows 604799 and passes
    // it.
    const Case cases[] = {
        {"ok",
         Store::Filled,
         {{"Harbour", {kFlat, kFree}}},
         {},
         0,
         "KESTRAMA32 OK - 1 post office, 2 mailboxes: 0 red, 0 amber, 0 within 30 days (Harbour) | "
         "red=0;;0;0 amber=0;0;;0 near=0;0;;0 green=1;;;0 nolimit=1;;;0 mailboxes=2;;;0 "
         "total=150MB;;;0 age=AGEs;;;0\n"},
        {"warning by amber",
         Store::Filled,
         {{"Harbour", {kFlat, kFree, kAmber}}},
         {},
         1,
         "KESTRAMA32 WARNING - 1 of 1 post office: Harbour (1 amber) | red=0;;0;0 amber=1;0;;0 "
         "near=0;0;;0 green=1;;;0 nolimit=1;;;0 mailboxes=3;;;0 total=1000MB;;;0 age=AGEs;;;0\n"
         "WARNING Harbour: 3 mailboxes, 1 amber - amber: amber 850/1000 MB\n"},
        // The days count from now: 26 days at the run, 19.5 now.
        {"warning by days",
         Store::Filled,
         {{"Harbour", {kFlat, kFree, kGrowing}}},
         {"--warning-days=21"},
         1,
         "KESTRAMA32 WARNING - 1 of 1 post office: Harbour (1 within 21 days) | red=0;;0;0 "
         "amber=0;0;;0 near=1;0;;0 green=2;;;0 nolimit=1;;;0 mailboxes=3;;;0 total=790MB;;;0 "
         "age=AGEs;;;0\n"
         "WARNING Harbour: 3 mailboxes, 1 within 21 days - within 21 days: grow 20 days\n"},
        {"not yet within the warning days",
         Store::Filled,
         {{"Harbour", {kFlat, kFree, kGrowing}}},
         {"--warning-days=19"},
         0,
         "KESTRAMA32 OK - 1 post office, 3 mailboxes: 0 red, 0 amber, 0 within 19 days (Harbour) | "
         "red=0;;0;0 amber=0;0;;0 near=0;0;;0 green=2;;;0 nolimit=1;;;0 mailboxes=3;;;0 "
         "total=790MB;;;0 age=AGEs;;;0\n"},
        {"critical by red",
         Store::Filled,
         {{"Harbour", {kFlat, kFree, kFull}}},
         {},
         2,
         "KESTRAMA32 CRITICAL - 1 of 1 post office: Harbour (1 red) | red=1;;0;0 amber=0;0;;0 "
         "near=0;0;;0 green=1;;;0 nolimit=1;;;0 mailboxes=3;;;0 total=1150MB;;;0 age=AGEs;;;0\n"
         "CRITICAL Harbour: 3 mailboxes, 1 red - red: full 1000/1000 MB\n"},
        {"critical by days",
         Store::Filled,
         {{"Harbour", {kFlat, kFree, kFast}}},
         {},
         2,
         "KESTRAMA32 CRITICAL - 1 of 1 post office: Harbour (1 within 7 days) | red=0;;0;0 "
         "amber=0;0;;0 near=1;0;;0 green=2;;;0 nolimit=1;;;0 mailboxes=3;;;0 total=930MB;;;0 "
         "age=AGEs;;;0\n"
         "CRITICAL Harbour: 3 mailboxes, 1 within 7 days - within 7 days: fast 6 days\n"},
        {"warning, not yet within the critical days",
         Store::Filled,
         {{"Harbour", {kFlat, kFree, kFast}}},
         {"--critical-days=5"},
         1,
         "KESTRAMA32 WARNING - 1 of 1 post office: Harbour (1 within 30 days) | red=0;;0;0 "
         "amber=0;0;;0 near=1;0;;0 green=2;;;0 nolimit=1;;;0 mailboxes=3;;;0 total=930MB;;;0 "
         "age=AGEs;;;0\n"
         "WARNING Harbour: 3 mailboxes, 1 within 30 days - within 30 days: fast 6 days\n"},
        {"critical, every count",
         Store::Filled,
         {{"Harbour", {kFull, kFast, kAmber, {"amber2", {850, 850, 850}, 1000, 80}, kGrowing}}},
         {},
         2,
         "KESTRAMA32 CRITICAL - 1 of 1 post office: Harbour (1 red, 2 amber, 1 within 7 days) | "
         "red=1;;0;0 amber=2;0;;0 near=2;0;;0 green=2;;;0 nolimit=0;;;0 mailboxes=5;;;0 "
         "total=4120MB;;;0 age=AGEs;;;0\n"
         "CRITICAL Harbour: 5 mailboxes, 1 red, 2 amber, 1 within 7 days - red: full 1000/1000 MB "
         "- amber: amber 850/1000 MB, amber2 850/1000 MB - within 7 days: fast 6 days\n"},
        {"critical by age",
         Store::Filled,
         {{"Harbour", {kFlat, kFree}}},
         {"--max-age=5"},
         2,
         "KESTRAMA32 CRITICAL - 1 of 1 post office: Harbour (last run 6 days ago) | red=0;;0;0 "
         "amber=0;0;;0 near=0;0;;0 green=1;;;0 nolimit=1;;;0 mailboxes=2;;;0 total=150MB;;;0 "
         "age=AGEs;;518399;0\n"
         "CRITICAL Harbour: 2 mailboxes, last run 6 days ago\n"},
        {"not older than the whole days of --max-age",
         Store::Filled,
         {{"Harbour", {kFlat, kFree}}},
         {"--max-age=6"},
         0,
         "KESTRAMA32 OK - 1 post office, 2 mailboxes: 0 red, 0 amber, 0 within 30 days (Harbour) | "
         "red=0;;0;0 amber=0;0;;0 near=0;0;;0 green=1;;;0 nolimit=1;;;0 mailboxes=2;;;0 "
         "total=150MB;;;0 age=AGEs;;604799;0\n"},
        {"the age alone, warning",
         Store::Filled,
         {{"Harbour", {kFull, kFree}}},
         {"--max-age=3,10", "--figure=none"},
         1,
         "KESTRAMA32 WARNING - 1 of 1 post office: Harbour (last run 6 days ago) | mailboxes=2;;;0 "
         "age=AGEs;345599;950399;0\n"
         "WARNING Harbour: 2 mailboxes, last run 6 days ago\n"},
        {"red under the warning range",
         Store::Filled,
         {{"Harbour", {kFull, kFree}}},
         {"-w", "1", "-c", "2"},
         0,
         "KESTRAMA32 OK - 1 post office, 2 mailboxes: 1 red, 0 amber, 0 within 30 days (Harbour) | "
         "red=1;1;2;0 amber=0;;;0 near=0;;;0 green=0;;;0 nolimit=1;;;0 mailboxes=2;;;0 "
         "total=1050MB;;;0 age=AGEs;;;0\n"},
        {"red over the critical range",
         Store::Filled,
         {{"Harbour", {kFull, kFull2, kFull3}}},
         {"-w", "1", "--critical=2"},
         2,
         "KESTRAMA32 CRITICAL - 1 of 1 post office: Harbour (3 red) | red=3;1;2;0 amber=0;;;0 "
         "near=0;;;0 green=0;;;0 nolimit=0;;;0 mailboxes=3;;;0 total=3000MB;;;0 age=AGEs;;;0\n"
         "CRITICAL Harbour: 3 mailboxes, 3 red - red: full 1000/1000 MB, full2 1000/1000 MB, full3 "
         "1000/1000 MB\n"},
        {"amber over 0",
         Store::Filled,
         {{"Harbour", {kAmber}}},
         {"--figure=amber", "-w", "0"},
         1,
         "KESTRAMA32 WARNING - 1 of 1 post office: Harbour (1 amber) | red=0;;;0 amber=1;0;;0 "
         "near=0;;;0 green=0;;;0 nolimit=0;;;0 mailboxes=1;;;0 total=850MB;;;0 age=AGEs;;;0\n"
         "WARNING Harbour: 1 mailbox, 1 amber - amber: amber 850/1000 MB\n"},
        {"near within the days given",
         Store::Filled,
         {{"Harbour", {kGrowing, kFlat}}},
         {"--figure=near", "--days=21", "-c", "0"},
         2,
         "KESTRAMA32 CRITICAL - 1 of 1 post office: Harbour (1 within 21 days) | red=0;;;0 "
         "amber=0;;;0 near=1;;0;0 green=2;;;0 nolimit=0;;;0 mailboxes=2;;;0 total=740MB;;;0 "
         "age=AGEs;;;0\n"
         "CRITICAL Harbour: 2 mailboxes, 1 within 21 days - within 21 days: grow 20 days\n"},
        {"inside a range",
         Store::Filled,
         {{"Harbour", {kFlat}}},
         {"-c", "@0:0"},
         2,
         "KESTRAMA32 CRITICAL - 1 of 1 post office: Harbour (0 red) | red=0;;@0:0;0 amber=0;;;0 "
         "near=0;;;0 green=1;;;0 nolimit=0;;;0 mailboxes=1;;;0 total=100MB;;;0 age=AGEs;;;0\n"
         "CRITICAL Harbour: 1 mailbox, 0 red\n"},
        {"under a lower end",
         Store::Filled,
         {{"Harbour", {kFull}}},
         {"-w", "5:"},
         1,
         "KESTRAMA32 WARNING - 1 of 1 post office: Harbour (1 red) | red=1;5:;;0 amber=0;;;0 "
         "near=0;;;0 green=0;;;0 nolimit=0;;;0 mailboxes=1;;;0 total=1000MB;;;0 age=AGEs;;;0\n"
         "WARNING Harbour: 1 mailbox, 1 red - red: full 1000/1000 MB\n"},
        {"every post office, the worst first",
         Store::Filled,
         {{"Harbour", {kFlat, kFree}}, {"Quay", {kAmber}}, {"Dock", {kFull}}},
         {},
         2,
         "KESTRAMA32 CRITICAL - 2 of 3 post offices: Dock (1 red), Quay (1 amber) | "
         "post_offices=3;;;0 troubled=2;;;0 red=1;;;0 amber=1;;;0 near=0;;;0 mailboxes=4;;;0 "
         "oldest_age=AGEs;;;0\n"
         "CRITICAL Dock: 1 mailbox, 1 red - red: full 1000/1000 MB\n"
         "WARNING Quay: 1 mailbox, 1 amber - amber: amber 850/1000 MB | dock_red=1;;0;0 "
         "dock_amber=0;0;;0 dock_near=0;0;;0 dock_age=AGEs;;;0 quay_red=0;;0;0 quay_amber=1;0;;0 "
         "quay_near=0;0;;0 quay_age=AGEs;;;0 harbour_red=0;;0;0 harbour_amber=0;0;;0 "
         "harbour_near=0;0;;0 harbour_age=AGEs;;;0\n"},
        {"names that labels and the text cannot hold as they are",
         Store::Filled,
         {{"Quay's=|", {kFlat}},
          {"Rathaus S\xc3\xbc"
           "d",
           {kFree}},
          {"rathaus-sued", {kFree}}},
         {"-v"},
         0,
         "KESTRAMA32 OK - 3 post offices, 3 mailboxes: 0 red, 0 amber, 0 within 30 days | "
         "post_offices=3;;;0 troubled=0;;;0 red=0;;;0 amber=0;;;0 near=0;;;0 mailboxes=3;;;0 "
         "oldest_age=AGEs;;;0\n"
         "OK Quay's=/: 1 mailbox, 0 red, 0 amber\n"
         "OK Rathaus S\xC3\xBC"
         "d: 1 mailbox, 0 red, 0 amber\n"
         "OK rathaus-sued: 1 mailbox, 0 red, 0 amber | quay_s_red=0;;0;0 quay_s_amber=0;0;;0 "
         "quay_s_near=0;0;;0 quay_s_age=AGEs;;;0 rathaus_sued_red=0;;0;0 rathaus_sued_amber=0;0;;0 "
         "rathaus_sued_near=0;0;;0 rathaus_sued_age=AGEs;;;0 rathaus_sued_2_red=0;;0;0 "
         "rathaus_sued_2_amber=0;0;;0 rathaus_sued_2_near=0;0;;0 rathaus_sued_2_age=AGEs;;;0\n"},
        {"one post office chosen",
         Store::Filled,
         {{"Harbour", {kFlat, kFree}}, {"Quay", {kFull}}},
         {"--po", "Harbour"},
         0,
         "KESTRAMA32 OK - 1 post office, 2 mailboxes: 0 red, 0 amber, 0 within 30 days (Harbour) | "
         "red=0;;0;0 amber=0;0;;0 near=0;0;;0 green=1;;;0 nolimit=1;;;0 mailboxes=2;;;0 "
         "total=150MB;;;0 age=AGEs;;;0\n"},
        {"no post office of that name",
         Store::Filled,
         {{"Harbour", {kFlat}}, {"Quay", {kFlat}}},
         {"--po=Dock"},
         3,
         "KESTRAMA32 UNKNOWN - the history holds no post office Dock (it holds Harbour, Quay)\n"},
        {"no store", Store::None, {}, {}, 3, "KESTRAMA32 UNKNOWN - no history store: STORE\n"},
        {"no runs",
         Store::Empty,
         {},
         {},
         3,
         "KESTRAMA32 UNKNOWN - the history holds no runs yet: STORE\n"},
        {"warning days under critical days",
         Store::Filled,
         {{"Harbour", {kFlat}}},
         {"--warning-days=5"},
         3,
         "KESTRAMA32 UNKNOWN - history check: --warning-days (5) is less than --critical-days (7) "
         "(see kestrama32 history check --help)\n"},
        {"days not a whole number",
         Store::Filled,
         {{"Harbour", {kFlat}}},
         {"--critical-days=-1"},
         3,
         "KESTRAMA32 UNKNOWN - history check: --critical-days takes a whole number of days from 0 "
         "to 36500, not \"-1\" (see kestrama32 history check --help)\n"},
        {"no range",
         Store::Filled,
         {{"Harbour", {kFlat}}},
         {"-w", "5:3"},
         3,
         "KESTRAMA32 UNKNOWN - history check: --warning takes a range (10, 10:, ~:10, 10:20, "
         "@10:20), not \"5:3\" (see kestrama32 history check --help)\n"},
        {"a figure without thresholds",
         Store::Filled,
         {{"Harbour", {kFlat}}},
         {"--figure=amber"},
         3,
         "KESTRAMA32 UNKNOWN - history check: --figure needs --warning or --critical (see "
         "kestrama32 history check --help)\n"},
        {"the age alone without an age",
         Store::Filled,
         {{"Harbour", {kFlat}}},
         {"--figure=none"},
         3,
         "KESTRAMA32 UNKNOWN - history check: --figure=none checks the age alone, and needs "
         "--max-age (see kestrama32 history check --help)\n"},
        {"no timeout",
         Store::Filled,
         {{"Harbour", {kFlat}}},
         {"-t", "0"},
         3,
         "KESTRAMA32 UNKNOWN - history check: --timeout takes a whole number of seconds from 1 to "
         "86400, not \"0\" (see kestrama32 history check --help)\n"},
        {"unknown option",
         Store::Filled,
         {{"Harbour", {kFlat}}},
         {"--age=3"},
         3,
         "KESTRAMA32 UNKNOWN - history check: unknown option --age=3 (see kestrama32 history "
         "check --help)\n"},
        {"no value",
         Store::Filled,
         {{"Harbour", {kFlat}}},
         {"--max-age"},
         3,
         "KESTRAMA32 UNKNOWN - history check: option --max-age needs a value (see kestrama32 "
         "history check --help)\n"},
        {"operand",
         Store::Filled,
         {{"Harbour", {kFlat}}},
         {"Harbour"},
         3,
         "KESTRAMA32 UNKNOWN - history check: unexpected argument Harbour (see kestrama32 history "
         "check --help)\n"},
    };
    // Each case gets a fresh directory and its own store, so no run of one case reaches another.
    for (const Case& c : cases) {
        TempDir dir;
        const std::string store = dir / "h.sqlite";
        // Empty opens a store and records nothing. None leaves no file at all, and the last check
        // below confirms the command did not create one.
        if (c.store == Store::Empty || c.store == Store::Filled) {
            auto s = OpenHistoryStore(store);
            for (const auto& [po, boxes] : c.pos)
                RecordRuns(*s, po, boxes);
        }
        // The binary runs as a separate process, so the test sees its real exit code and both
        // output streams.
        std::vector<std::string> argv = {Kestrama32(), "history", "check", "--history=" + store};
        // Case options go after --history, so the store path is always taken from the first
        // option.
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult r = RunProcess(argv);
        std::string output = c.output;
        // Only the first STORE is replaced; no expected output names the store more than once.
        if (const std::size_t at = output.find("STORE"); at != std::string::npos)
            output.replace(at, 5, store);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        // Ages depend on the moment the test runs, so the seconds are masked. The expected texts
        // also carry AGE after oldest_age= and the per-office labels such as dock_age=, since each
        // of those ends in age=.
        EXPECT_EQ(MaskSeconds(r.out, "age=", "AGE"), output) << c.what;
        // Every outcome, UNKNOWN errors included, is reported on standard output alone; standard
        // error stays empty in each case.
        EXPECT_EQ(r.err, "") << c.what;
        // Checking never creates a store: the file exists afterwards exactly when the case made
        // one.
        EXPECT_EQ(fs::exists(store), c.store != Store::None) << c.what;
    }
}

// A file that is no store is UNKNOWN, named on the one line.
TEST(HistoryCheck, UnreadableStoreIsUnknown) {
    // A named temporary directory holds the store, so the expected message can name its path.
    TempDir dir;
    const std::string store = dir / "h.sqlite";
    // 4096 bytes of letters form a file of a page's size that is no database, so opening it fails
    // while reading rather than because the file is missing.
    WriteFile(store, std::string(4096, 'x'));
    const ProcessResult r = RunProcess({Kestrama32(), "history", "check", "--history=" + store});
    EXPECT_EQ(r.exitCode, 3);
    // Only the start of the line is fixed; the reason after the colon comes from the database
    // library and is not compared.
    EXPECT_TRUE(r.out.starts_with("KESTRAMA32 UNKNOWN - cannot read " + store + ": ")) << r.out;
    // The whole report, reason included, must fit on one line, the single line a monitoring
    // plugin's status takes.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_EQ(r.err, "");
}

// The range notation of -w and -c: what each form alerts on, its ends included, and the texts
// that are no range.
TEST(HistoryCheck, ThresholdRanges) {
    // Each case is a range text, sample values with whether each alerts, and the text the parsed
    // range gives back.
    struct Case {
        const char* text;
        std::vector<std::pair<double, bool>> alerts;  // value, whether it alerts
        const char* normalised;
    };
    // The cases show the notation's rules. A bare "10" alerts outside 0 to 10, both ends included.
    // "10:" alerts only below 10, and "~:10" only above it. A leading @ turns a range around so
    // that it alerts inside, ends included. Two texts come back normalised: "@5" as "@0:5" and
    // ":5" as "5".
    const Case cases[] = {
        {"10", {{-1, true}, {0, false}, {10, false}, {10.5, true}}, "10"},
        {"0", {{0, false}, {1, true}}, "0"},
        {"10:", {{9.9, true}, {10, false}, {1e9, false}}, "10:"},
        {"~:10", {{-1e9, false}, {10, false}, {11, true}}, "~:10"},
        {"10:20", {{9, true}, {10, false}, {20, false}, {21, true}}, "10:20"},
        {"@10:20", {{9, false}, {10, true}, {20, true}, {21, false}}, "@10:20"},
        {"@5", {{0, true}, {5, true}, {6, false}, {-1, false}}, "@0:5"},
        {":5", {{-1, true}, {5, false}}, "5"},
        {"1.5:2.5", {{1.4, true}, {2, false}, {2.6, true}}, "1.5:2.5"},
        {"-5:-1", {{-6, true}, {-3, false}, {0, true}}, "-5:-1"},
    };
    for (const Case& c : cases) {
        // Parsing returns an empty optional instead of throwing, so a wrong text is checked with a
        // plain boolean test.
        const std::optional<ThresholdRange> r = ParseThresholdRange(c.text);
        ASSERT_TRUE(r) << c.text;
        for (const auto& [value, alerts] : c.alerts)
            EXPECT_EQ(r->Alerts(value), alerts) << c.text << " at " << value;
        EXPECT_EQ(r->Text(), c.normalised) << c.text;
    }
    // Rejected texts include reversed ends, an empty side, a third part, exponent notation, nan,
    // inf and a leading space. Only plain decimal ends are accepted.
    for (const char* wrong :
         {"", ":", "@", "20:10", "abc", "1e3", "10:x", "~", "~:", "1:2:3", "nan", "inf", " 5"})
        EXPECT_FALSE(ParseThresholdRange(wrong)) << wrong;
}

// A check past its --timeout ends UNKNOWN at once, whatever it waits for: here the open of a
// store that is a named pipe nobody writes to.
TEST(HistoryCheck, TimeoutIsUnknown) {
    // The store path is a FIFO, so the open waits for a writer that never comes. Only the timeout
    // can end the check.
    TempDir dir;
    const std::string store = dir / "h.sqlite";
    // Mode 0600 makes the pipe readable by this user, so the open blocks instead of failing with a
    // permission error.
    ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
    const ProcessResult r =
        RunProcess({Kestrama32(), "history", "check", "--history=" + store, "-t", "1"});
    EXPECT_EQ(r.exitCode, 3);
    // The message keeps the plural "seconds" for a count of 1, and the expected text matches it as
    // printed.
    EXPECT_EQ(r.out, "KESTRAMA32 UNKNOWN - the check timed out after 1 seconds\n");
}

// A store file that is empty is UNKNOWN and stays empty: reading never writes a schema.
TEST(HistoryCheck, EmptyStoreStaysEmpty) {
    // An empty file is a different case from a missing store and from a file that is no database,
    // and it has its own message.
    TempDir dir;
    const std::string store = dir / "h.sqlite";
    WriteFile(store, "");
    const ProcessResult r = RunProcess({Kestrama32(), "history", "check", "--history=" + store});
    EXPECT_EQ(r.exitCode, 3);
    // The message says that no run is recorded yet, instead of reporting a read failure.
    EXPECT_EQ(r.out, "KESTRAMA32 UNKNOWN - the history store is empty, no run recorded yet: " +
                         store + "\n");
    // A size of zero shows the check wrote no schema into the file.
    EXPECT_EQ(fs::file_size(store), 0u);
    // The directory still holds the store file alone, so the check left no journal or other file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
