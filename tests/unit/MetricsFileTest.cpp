// The metrics file: label values escaped, sample values written, the figures of a mailbox table
// (bands, the listed mailboxes, UTF-8 names), the whole text, and a failed run's file made from
// the last one.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "TestSupport.h"
#include "app/RunProcessing.h"
#include "metrics/MetricsFile.h"
#include "testlog/DummyLog.h"
#include "text/Errors.h"

using namespace k32;
using namespace k32::test;

namespace {

// A mailbox row: username, full name, size, limit, threshold and the Exceeded text.
MailboxRecord Row(std::string user, std::string full, std::string size, std::string limit,
                  std::string threshold = "", std::string exceeded = "No") {
    MailboxRecord r;
    r[kUserName] = user;
    r[kFullName] = full;
    r[kSize] = size;
    r[kSizeLimit] = limit;
    r[kThreshold] = threshold;
    r[kExceeded] = exceeded;
    return r;
}

std::vector<std::string> Users(const RunMetrics& m) {
    std::vector<std::string> users;
    for (const MetricsMailbox& b : m.listed)
        users.push_back(b.user);
    return users;
}

}  // namespace

TEST(MetricsFile, LabelValuesAreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"Harbour", "Harbour"},
        {"", ""},
        {R"(FS1\MAIL:\grpwise)", R"(FS1\\MAIL:\\grpwise)"},
        {R"(Smith; Jo "JJ", Ann)", R"(Smith; Jo \"JJ\", Ann)"},
        {"two\nlines", R"(two\nlines)"},
        {"\\\"\n", R"(\\\"\n)"},
        // Other bytes, a carriage return and UTF-8 included, stay as they are.
        {"M\xC3\xBCller\r\t", "M\xC3\xBCller\r\t"},
    };
    for (const auto& [value, escaped] : cases)
        EXPECT_EQ(EscapeLabelValue(value), escaped) << value;
}

TEST(MetricsFile, SampleValues) {
    const std::pair<double, std::string> cases[] = {
        {0, "0"},           {1, "1"},   {524288000, "524288000"}, {1797003600.25, "1797003600.25"},
        {0.5, "0.5"},       {-3, "-3"}, {1e20, "1e+20"},          {std::nan(""), "NaN"},
        {INFINITY, "+Inf"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(SampleValue(value), text) << text;
}

// Every mailbox is counted in its band; the red, amber and near-limit ones are listed, red
// first, the fullest first, then the soonest to their limit, at most as many as asked.
TEST(MetricsFile, FiguresOfAMailboxTable) {
    MailboxTable table;
    table.Append(Row("GREEN", "Gus Green", "10", "100", "80"));
    table.Append(Row("AMBER", "Amy Amber", "85", "100", "80"));
    table.Append(Row("RED1", "Rob Red", "120", "100", "80"));
    table.Append(Row("RED2", "Rita Red", "300", "100", "80"));
    table.Append(Row("NOLIMIT", "Nat None", "900", ""));
    table.Append(Row("NEAR", "Ned Near", "50", "100", "80"));
    table.Append(Row("NOSIZE", "Sam Size", "", "100", "", "Size"));
    RunSummary sum;
    sum.postOfficeName = "Harbour";
    sum.pathToPO = R"(FS1\MAIL:\grpwise\harbour)";
    sum.processedOn = "Monday, February 9, 2026 - 2:00 am";

    const RunMetrics plain = MetricsOfRun(table, sum, 100, nullptr);
    EXPECT_EQ(plain.po, "Harbour");
    EXPECT_EQ(plain.poPath, R"(FS1\MAIL:\grpwise\harbour)");
    EXPECT_EQ(plain.mailboxes, 7u);
    EXPECT_EQ(plain.totalMb, 10 + 85 + 120 + 300 + 900 + 50);
    EXPECT_EQ(plain.bands.red, 3u);
    EXPECT_EQ(plain.bands.amber, 1u);
    EXPECT_EQ(plain.bands.green, 2u);
    EXPECT_EQ(plain.bands.noLimit, 1u);
    EXPECT_FALSE(plain.daysKnown);
    // A red mailbox without a size (the Exceeded text says so) is listed after the fuller ones.
    EXPECT_EQ(Users(plain), (std::vector<std::string>{"RED2", "RED1", "NOSIZE", "AMBER"}));
    ASSERT_TRUE(plain.logDate);
    EXPECT_EQ(*plain.logDate, 1770602400);  // 2026-02-09T02:00:00Z
    EXPECT_EQ(plain.listed[0].fullname, "Rita Red");
    EXPECT_EQ(plain.listed[0].limitMb, 100);

    // With history, the mailboxes within the horizon of their limit join the list.
    std::vector<GrowthRow> reaching(2);
    reaching[0].username = "AMBER";
    reaching[0].daysToLimit = 3;
    reaching[1].username = "NEAR";
    reaching[1].fullname = "Ned Near";
    reaching[1].sizeNow = 50;
    reaching[1].limitMb = 100;
    reaching[1].daysToLimit = 12;
    const RunMetrics kept = MetricsOfRun(table, sum, 100, &reaching);
    EXPECT_TRUE(kept.daysKnown);
    EXPECT_EQ(Users(kept), (std::vector<std::string>{"RED2", "RED1", "NOSIZE", "AMBER", "NEAR"}));
    // Red is at the limit already: no time left, projected or not.
    for (std::size_t k : {0, 1, 2})
        EXPECT_EQ(kept.listed[k].daysToLimit, 0) << k;
    EXPECT_EQ(kept.listed[3].daysToLimit, 3);
    EXPECT_EQ(kept.listed[4].daysToLimit, 12);
    EXPECT_EQ(kept.listed[4].fullname, "Ned Near");
    EXPECT_EQ(kept.listed[4].sizeMb, 50);
    EXPECT_EQ(kept.listed[4].limitMb, 100);

    EXPECT_EQ(Users(MetricsOfRun(table, sum, 2, &reaching)),
              (std::vector<std::string>{"RED2", "RED1"}));
    EXPECT_TRUE(MetricsOfRun(table, sum, 0, &reaching).listed.empty());

    // A user the log lists twice is listed once (a repeated series spoils the whole file for
    // its readers), the fuller entry kept, and the next mailbox takes the freed place.
    table.Append(Row("RED1", "Rob Red", "500", "100", "80"));
    EXPECT_EQ(Users(MetricsOfRun(table, sum, 3, nullptr)),
              (std::vector<std::string>{"RED1", "RED2", "NOSIZE"}));
    EXPECT_EQ(MetricsOfRun(table, sum, 3, nullptr).listed[0].sizeMb, 500);
}

// Names reach the file in UTF-8: from Windows-1252 unless the log was UTF-8.
TEST(MetricsFile, NamesAreUtf8) {
    MailboxTable table;
    table.Append(Row("M\xDCLLER", "J\xFCrgen M\xFCller", "120", "100"));
    RunSummary sum;
    sum.postOfficeName = "K\xF6ln";
    RunMetrics m = MetricsOfRun(table, sum, 100, nullptr);
    EXPECT_EQ(m.po, "K\xC3\xB6ln");
    ASSERT_EQ(m.listed.size(), 1u);
    EXPECT_EQ(m.listed[0].user, "M\xC3\x9CLLER");
    EXPECT_EQ(m.listed[0].fullname, "J\xC3\xBCrgen M\xC3\xBCller");
    EXPECT_FALSE(m.logDate);

    MailboxTable utf8;
    utf8.Append(Row("M\xC3\x9CLLER", "J\xC3\xBCrgen", "120", "100"));
    sum.postOfficeName = "K\xC3\xB6ln";
    sum.encoding = TextEncoding::Utf8;
    m = MetricsOfRun(utf8, sum, 100, nullptr);
    EXPECT_EQ(m.po, "K\xC3\xB6ln");
    EXPECT_EQ(m.listed[0].user, "M\xC3\x9CLLER");
}

TEST(MetricsFile, WholeText) {
    RunMetrics m;
    m.po = "Harbour";
    m.poPath = R"(FS1\MAIL:\h)";
    m.endedAt = 1770606000;
    m.logDate = 1770602400;
    m.durationSeconds = 1.5;
    m.mailboxes = 3;
    m.totalMb = 610;
    m.bands = {1, 1, 0, 1};  // green, amber, red, no limit
    m.daysKnown = true;
    m.listed = {{"DSMITH", R"(Smith; Jo "JJ")", 600, 500, 0}, {"CX", "C X", 60, std::nullopt, {}}};
    const std::string po = R"(po="Harbour",po_path="FS1\\MAIL:\\h")";
    const std::string expected =
        "# HELP kestrama32_run_end_timestamp_seconds When the run ended, in seconds since "
        "1970-01-01 UTC.\n"
        "# TYPE kestrama32_run_end_timestamp_seconds gauge\n"
        "kestrama32_run_end_timestamp_seconds{" +
        po +
        "} 1770606000\n"
        "# HELP kestrama32_log_timestamp_seconds The date the log gives, in seconds since "
        "1970-01-01, read as UTC.\n"
        "# TYPE kestrama32_log_timestamp_seconds gauge\n"
        "kestrama32_log_timestamp_seconds{" +
        po +
        "} 1770602400\n"
        "# HELP kestrama32_run_duration_seconds How long the run took, in seconds.\n"
        "# TYPE kestrama32_run_duration_seconds gauge\n"
        "kestrama32_run_duration_seconds{" +
        po +
        "} 1.5\n"
        "# HELP kestrama32_run_success 1 when the run succeeded; 0 when it failed (the figures "
        "are then the last good run's).\n"
        "# TYPE kestrama32_run_success gauge\n"
        "kestrama32_run_success{" +
        po +
        "} 1\n"
        "# HELP kestrama32_mailboxes Mailboxes in the post office.\n"
        "# TYPE kestrama32_mailboxes gauge\n"
        "kestrama32_mailboxes{" +
        po +
        "} 3\n"
        "# HELP kestrama32_post_office_size_bytes The mailboxes' total size, in bytes.\n"
        "# TYPE kestrama32_post_office_size_bytes gauge\n"
        "kestrama32_post_office_size_bytes{" +
        po +
        "} 639631360\n"
        "# HELP kestrama32_mailboxes_by_band Mailboxes per quota band: red at or over the limit, "
        "amber at or over the warning threshold, green under it, nolimit without a limit.\n"
        "# TYPE kestrama32_mailboxes_by_band gauge\n"
        "kestrama32_mailboxes_by_band{" +
        po +
        ",band=\"red\"} 0\n"
        "kestrama32_mailboxes_by_band{" +
        po +
        ",band=\"amber\"} 1\n"
        "kestrama32_mailboxes_by_band{" +
        po +
        ",band=\"green\"} 1\n"
        "kestrama32_mailboxes_by_band{" +
        po +
        ",band=\"nolimit\"} 1\n"
        "# HELP kestrama32_mailbox_size_bytes Size of a mailbox in red or amber or near its "
        "limit, in bytes.\n"
        "# TYPE kestrama32_mailbox_size_bytes gauge\n"
        "kestrama32_mailbox_size_bytes{" +
        po +
        R"(,user="DSMITH",fullname="Smith; Jo \"JJ\""} )"
        "629145600\n"
        "kestrama32_mailbox_size_bytes{" +
        po +
        ",user=\"CX\",fullname=\"C X\"} 62914560\n"
        "# HELP kestrama32_mailbox_limit_bytes Size limit of a mailbox in red or amber or near "
        "its limit, in bytes.\n"
        "# TYPE kestrama32_mailbox_limit_bytes gauge\n"
        "kestrama32_mailbox_limit_bytes{" +
        po +
        R"(,user="DSMITH",fullname="Smith; Jo \"JJ\""} )"
        "524288000\n"
        "# HELP kestrama32_mailbox_seconds_to_limit Time until a mailbox reaches its limit at its "
        "recorded growth, in seconds.\n"
        "# TYPE kestrama32_mailbox_seconds_to_limit gauge\n"
        "kestrama32_mailbox_seconds_to_limit{" +
        po +
        R"(,user="DSMITH",fullname="Smith; Jo \"JJ\""} )"
        "0\n";
    EXPECT_EQ(MetricsText(m), expected);
    // Without history there is no days series; without a log date no log time.
    m.daysKnown = false;
    m.logDate.reset();
    const std::string text = MetricsText(m);
    EXPECT_EQ(text.find("seconds_to_limit"), std::string::npos);
    EXPECT_EQ(text.find("kestrama32_log_timestamp_seconds"), std::string::npos);
}

// A failed run sets success to 0 and the run's end to its own, keeping every other line.
TEST(MetricsFile, FailedRunKeepsTheLastFigures) {
    RunMetrics m;
    m.po = "Harbour";
    m.poPath = "P";
    m.endedAt = 100;
    m.mailboxes = 5;
    const std::string good = MetricsText(m);
    const std::string failed = FailedRunText(good, 250.5);
    std::string expected = good;
    auto replace = [&expected](const std::string& from, const std::string& to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("kestrama32_run_success{po=\"Harbour\",po_path=\"P\"} 1\n",
            "kestrama32_run_success{po=\"Harbour\",po_path=\"P\"} 0\n");
    replace("kestrama32_run_end_timestamp_seconds{po=\"Harbour\",po_path=\"P\"} 100\n",
            "kestrama32_run_end_timestamp_seconds{po=\"Harbour\",po_path=\"P\"} 250.5\n");
    EXPECT_EQ(failed, expected);
    // Failing again changes nothing but the time.
    EXPECT_EQ(FailedRunText(failed, 250.5), failed);

    // No usable last file: the two series alone.
    const std::string alone =
        "# HELP kestrama32_run_end_timestamp_seconds When the run ended, in seconds since "
        "1970-01-01 UTC.\n"
        "# TYPE kestrama32_run_end_timestamp_seconds gauge\n"
        "kestrama32_run_end_timestamp_seconds{po=\"\",po_path=\"\"} 7\n"
        "# HELP kestrama32_run_success 1 when the run succeeded; 0 when it failed (the figures "
        "are then the last good run's).\n"
        "# TYPE kestrama32_run_success gauge\n"
        "kestrama32_run_success{po=\"\",po_path=\"\"} 0\n";
    for (const std::string& previous :
         {std::string(), std::string("not metrics at all\n"),
          std::string("kestrama32_run_successor{po=\"x\"} 1\n"), std::string("\0\0\n", 3)})
        EXPECT_EQ(FailedRunText(previous, 7), alone) << previous;
}

TEST(MetricsFile, FailedRunFileReplacesTheLastOne) {
    TempDir dir;
    const std::string path = dir / "po.prom";
    WriteFailedRunMetrics(path, 7);
    EXPECT_EQ(ReadFile(path), FailedRunText("", 7));
    RunMetrics m;
    m.po = "Harbour";
    const std::string good = MetricsText(m);
    {
        PendingFiles pending;
        StageMetricsFile(path, good, pending);
        EXPECT_EQ(ReadFile(path), FailedRunText("", 7));  // not before the commit
        pending.CommitAll();
    }
    EXPECT_EQ(ReadFile(path), good);
    WriteFailedRunMetrics(path, 9);
    EXPECT_EQ(ReadFile(path), FailedRunText(good, 9));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator{}),
              1);
    // A folder that does not exist: the error names the file.
    try {
        WriteFailedRunMetrics(dir / "no/such.prom", 9);
        ADD_FAILURE() << "no error";
    } catch (const KestramaError& e) {
        EXPECT_EQ(e.kind, ErrorKind::InputOutput);
        EXPECT_NE(e.where.find("no/such.prom"), std::string::npos) << e.where;
    }
}

// The run itself marks its metrics file, so a run from the window says the same as a batch run:
// 1 after a good run; 0, the good figures kept, after a run that fails or finds no statistics.
TEST(MetricsFile, EveryRunMarksItsOwnSuccess) {
    TempDir dir;
    WriteDummyLog(dir / "po.log", kDummyGW652, 5, false);
    WriteFile(dir / "plain.log",
              CrLf({"Novell GroupWise - GWCHKSRV - Version 6.5.2", "  Processed on Monday",
                    "*** Processing post office 'PO' ***"}));
    ReportSettings settings;
    SetDefaultSettings(settings);
    settings.DebugMode = 3;
    settings.OutputBasePath = dir / "po";
    settings.MetricsFile = dir / "po.prom";
    const auto run = [&](const std::string& log) {
        settings.InputPath = log;
        ContextCapture capture;
        return RunProcessing(MakeRunRequest(settings, true), capture.ctx);
    };
    const auto success = [&] {
        const std::string text = ReadFile(dir / "po.prom");
        const auto at = text.find("\nkestrama32_run_success{");
        return text.substr(text.find("} ", at) + 2, 1);
    };
    run(dir / "po.log");
    EXPECT_EQ(success(), "1");

    EXPECT_THROW(run(dir / "missing.log"), KestramaError);
    EXPECT_EQ(success(), "0");
    EXPECT_NE(ReadFile(dir / "po.prom").find("kestrama32_mailboxes{"), std::string::npos);

    run(dir / "po.log");
    EXPECT_EQ(success(), "1");
    EXPECT_EQ(run(dir / "plain.log").outcome, RunOutcome::NoStatistics);
    EXPECT_EQ(success(), "0");
}
