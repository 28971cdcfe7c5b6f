// The metrics file: label values escaped, sample values written, the figures of a mailbox table
// (bands, the listed mailboxes, UTF-8 names), the whole text, and a failed run's file made from
// the last one.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>

#include <unistd.h>

#include "TestSupport.h"
#include "app/RunProcessing.h"
#include "metrics/MetricsFile.h"
#include "state/ProgramVersion.h"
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

// Every mailbox is counted in its band; the red and amber ones are all listed, red first, the
// fullest first, then the near-limit ones, soonest first, at most as many as asked; those left
// out are counted.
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

    EXPECT_EQ(kept.unlisted, 0u);
    // Counted over every mailbox under its limit that the history projects: AMBER in 3 days,
    // NEAR in 12.
    EXPECT_EQ(kept.nearLimit[0], 1u);
    EXPECT_EQ(kept.nearLimit[1], 2u);
    EXPECT_EQ(kept.nearLimit[2], 2u);

    // The cap leaves out near-limit mailboxes only: a mailbox still in red or amber keeps its
    // series however small the cap.
    const RunMetrics capped = MetricsOfRun(table, sum, 0, &reaching);
    EXPECT_EQ(Users(capped), (std::vector<std::string>{"RED2", "RED1", "NOSIZE", "AMBER"}));
    EXPECT_EQ(capped.unlisted, 1u);
    EXPECT_EQ(capped.nearLimit[2], 2u);
    EXPECT_EQ(MetricsOfRun(table, sum, 1, &reaching).unlisted, 0u);

    // A user the log lists twice is listed once (a repeated series spoils the whole file for
    // its readers), the fuller entry kept.
    table.Append(Row("RED1", "Rob Red", "500", "100", "80"));
    const RunMetrics twice = MetricsOfRun(table, sum, 0, nullptr);
    EXPECT_EQ(Users(twice), (std::vector<std::string>{"RED1", "RED2", "NOSIZE", "AMBER"}));
    EXPECT_EQ(twice.listed[0].sizeMb, 500);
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
    m.nearLimit[0] = 1;
    m.nearLimit[1] = 2;
    m.nearLimit[2] = 3;
    m.unlisted = 4;
    m.listed = {{"DSMITH", R"(Smith; Jo "JJ")", 600, 500, 0},
                {"CX", "C X", 60, std::nullopt, {}},
                {"NEAR", "N", 90, 100, 1.5}};
    const std::string po = R"(po="Harbour",po_path="FS1\\MAIL:\\h")";
    const std::string expected =
        "# HELP kestrama32_run_end_timestamp_seconds When the run ended, in seconds since "
        "1970-01-01 UTC.\n"
        "# TYPE kestrama32_run_end_timestamp_seconds gauge\n"
        "kestrama32_run_end_timestamp_seconds{" +
        po +
        "} 1770606000\n"
        "# HELP kestrama32_build_info The version of the program that wrote the file.\n"
        "# TYPE kestrama32_build_info gauge\n"
        "kestrama32_build_info{" +
        po + ",version=\"" + std::string(kProgramVersion) +
        "\"} 1\n"
        "# HELP kestrama32_last_success_timestamp_seconds When the last successful run ended, "
        "in seconds since 1970-01-01 UTC.\n"
        "# TYPE kestrama32_last_success_timestamp_seconds gauge\n"
        "kestrama32_last_success_timestamp_seconds{" +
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
        "# HELP kestrama32_run_success 1 when the run succeeded; 0 when it failed or its alert "
        "could not be sent (the figures are then the last good run's).\n"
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
        "# HELP kestrama32_mailboxes_near_limit Mailboxes under their limit that reach it within "
        "the days given, at their recorded growth.\n"
        "# TYPE kestrama32_mailboxes_near_limit gauge\n"
        "kestrama32_mailboxes_near_limit{" +
        po +
        ",within_days=\"7\"} 1\n"
        "kestrama32_mailboxes_near_limit{" +
        po +
        ",within_days=\"30\"} 2\n"
        "kestrama32_mailboxes_near_limit{" +
        po +
        ",within_days=\"90\"} 3\n"
        "# HELP kestrama32_mailboxes_unlisted Mailboxes near their limit that have no series of "
        "their own here, as the list of them is capped (every mailbox in red or amber has its "
        "series).\n"
        "# TYPE kestrama32_mailboxes_unlisted gauge\n"
        "kestrama32_mailboxes_unlisted{" +
        po +
        "} 4\n"
        "# HELP kestrama32_mailbox_size_bytes Size of a mailbox in red or amber or near its "
        "limit, in bytes.\n"
        "# TYPE kestrama32_mailbox_size_bytes gauge\n"
        "kestrama32_mailbox_size_bytes{" +
        po +
        ",user=\"DSMITH\"} 629145600\n"
        "kestrama32_mailbox_size_bytes{" +
        po +
        ",user=\"CX\"} 62914560\n"
        "kestrama32_mailbox_size_bytes{" +
        po +
        ",user=\"NEAR\"} 94371840\n"
        "# HELP kestrama32_mailbox_limit_bytes Size limit of a mailbox in red or amber or near "
        "its limit, in bytes.\n"
        "# TYPE kestrama32_mailbox_limit_bytes gauge\n"
        "kestrama32_mailbox_limit_bytes{" +
        po +
        ",user=\"DSMITH\"} 524288000\n"
        "kestrama32_mailbox_limit_bytes{" +
        po +
        ",user=\"NEAR\"} 104857600\n"
        "# HELP kestrama32_mailbox_limit_reached_timestamp_seconds When a mailbox reaches its "
        "limit at its recorded growth (the log's date when it has), in seconds since 1970-01-01 "
        "UTC.\n"
        "# TYPE kestrama32_mailbox_limit_reached_timestamp_seconds gauge\n"
        "kestrama32_mailbox_limit_reached_timestamp_seconds{" +
        po +
        ",user=\"DSMITH\"} 1770602400\n"
        "kestrama32_mailbox_limit_reached_timestamp_seconds{" +
        po + ",user=\"NEAR\"} 1770732000\n";
    EXPECT_EQ(MetricsText(m), expected);

    // The full name only when asked for, escaped.
    m.withFullname = true;
    std::string text = MetricsText(m);
    EXPECT_NE(text.find(R"(,user="DSMITH",fullname="Smith; Jo \"JJ\""} 629145600)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"(,user="NEAR",fullname="N"} 1770732000)"), std::string::npos);

    // A run that failed after its figures (its alert not sent) gives the last success before
    // it, or none when there was none.
    m.success = false;
    m.previousSuccess = 1770000000;
    text = MetricsText(m);
    EXPECT_NE(text.find("kestrama32_last_success_timestamp_seconds{" + po + "} 1770000000\n"),
              std::string::npos);
    EXPECT_NE(text.find("kestrama32_run_success{" + po + "} 0\n"), std::string::npos);
    m.previousSuccess.reset();
    EXPECT_EQ(MetricsText(m).find("last_success"), std::string::npos);

    // Without history there are no near-limit counts and no limit times; without a log date no
    // log time, and the limit times count from the run's end.
    m.logDate.reset();
    EXPECT_NE(MetricsText(m).find(",user=\"NEAR\",fullname=\"N\"} 1770735600\n"),
              std::string::npos);
    m.daysKnown = false;
    text = MetricsText(m);
    for (const char* absent :
         {"limit_reached", "near_limit", "seconds_to_limit", "kestrama32_log_timestamp_seconds"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    EXPECT_NE(text.find("kestrama32_mailboxes_unlisted{"), std::string::npos);
}

// A failed run sets success to 0 and the run's end to its own, keeping every other line: the
// last good figures and the last success.
TEST(MetricsFile, FailedRunKeepsTheLastFigures) {
    const FailedRunLabels labels{"harbour", "/logs/harbour.log"};
    RunMetrics m;
    m.po = "Harbour";
    m.poPath = "P";
    m.endedAt = 100;
    m.mailboxes = 5;
    const std::string good = MetricsText(m);
    const std::string failed = FailedRunText(good, 250.5, labels);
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
    EXPECT_NE(failed.find("kestrama32_last_success_timestamp_seconds{po=\"Harbour\",po_path=\"P\"} "
                          "100\n"),
              std::string::npos);
    // Failing again changes nothing but the time.
    EXPECT_EQ(FailedRunText(failed, 250.5, labels), failed);

    // A file of an earlier version: its build becomes this program's, in its place or after
    // the rest, and its time-to-limit series (which went stale as the log aged) is dropped.
    const std::string success =
        "# HELP kestrama32_run_success 1 when the run succeeded.\n"
        "# TYPE kestrama32_run_success gauge\n"
        "kestrama32_run_success{po=\"H\"} 1\n";
    const std::string secondsToLimit =
        "# HELP kestrama32_mailbox_seconds_to_limit Time until a mailbox reaches its limit.\n"
        "# TYPE kestrama32_mailbox_seconds_to_limit gauge\n"
        "kestrama32_mailbox_seconds_to_limit{po=\"H\",user=\"A\"} 86400\n";
    const std::string failedSuccess =
        "# HELP kestrama32_run_success 1 when the run succeeded.\n"
        "# TYPE kestrama32_run_success gauge\n"
        "kestrama32_run_success{po=\"H\"} 0\n";
    const std::string version = std::string(kProgramVersion);
    const std::pair<std::string, std::string> earlier[] = {
        {"kestrama32_build_info{po=\"H\",version=\"0.0.1\"} 1\n" + success + secondsToLimit,
         "kestrama32_build_info{po=\"H\",version=\"" + version + "\"} 1\n" + failedSuccess},
        {"kestrama32_build_info{po=\"a,version=\\\"b\",version=\"0.0.1\"} 1\n" + success,
         "kestrama32_build_info{po=\"a,version=\\\"b\",version=\"" + version + "\"} 1\n" +
             failedSuccess},
        {success + secondsToLimit,
         failedSuccess +
             "# HELP kestrama32_build_info The version of the program that wrote the file.\n"
             "# TYPE kestrama32_build_info gauge\n"
             "kestrama32_build_info{po=\"H\",version=\"" +
             version + "\"} 1\n"},
    };
    for (const auto& [previous, text] : earlier)
        EXPECT_EQ(FailedRunText(previous, 3, labels), text) << previous;

    // No usable last file: the run's end, the build and the success alone, named after the
    // metrics file and the log, never with an empty post office.
    const std::string po = R"(po="harbour",po_path="/logs/harbour.log")";
    const std::string alone =
        "# HELP kestrama32_run_end_timestamp_seconds When the run ended, in seconds since "
        "1970-01-01 UTC.\n"
        "# TYPE kestrama32_run_end_timestamp_seconds gauge\n"
        "kestrama32_run_end_timestamp_seconds{" +
        po +
        "} 7\n"
        "# HELP kestrama32_build_info The version of the program that wrote the file.\n"
        "# TYPE kestrama32_build_info gauge\n"
        "kestrama32_build_info{" +
        po + ",version=\"" + std::string(kProgramVersion) +
        "\"} 1\n"
        "# HELP kestrama32_run_success 1 when the run succeeded; 0 when it failed or its alert "
        "could not be sent (the figures are then the last good run's).\n"
        "# TYPE kestrama32_run_success gauge\n"
        "kestrama32_run_success{" +
        po + "} 0\n";
    for (const std::string& previous :
         {std::string(), std::string("not metrics at all\n"),
          std::string("kestrama32_run_successor{po=\"x\"} 1\n"), std::string("\0\0\n", 3)})
        EXPECT_EQ(FailedRunText(previous, 7, labels), alone) << previous;
}

// The labels of a first failed run come from the metrics file's name, which is unique in the
// collector's folder, and from the log's path.
TEST(MetricsFile, FailedRunLabelsAreNeverEmpty) {
    struct Case {
        std::string metrics, po;
    };
    const Case cases[] = {{"/var/lib/textfile/harbour.prom", "harbour"},
                          {"harbour.prom", "harbour"},
                          {"/x/harbour.txt", "harbour.txt"},
                          {"/x/.prom", ".prom"},
                          {"/x/a\"b.prom", "a\"b"}};
    for (const Case& c : cases) {
        const FailedRunLabels labels = FailedRunLabelsOf(c.metrics, "/logs/h.log");
        EXPECT_EQ(labels.po, c.po) << c.metrics;
        EXPECT_EQ(labels.poPath, "/logs/h.log");
    }
}

TEST(MetricsFile, LastSuccessIsReadBack) {
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"kestrama32_last_success_timestamp_seconds{po=\"H\"} 1770606000.5\n", 1770606000.5},
        {"# HELP kestrama32_last_success_timestamp_seconds x\n"
         "kestrama32_last_success_timestamp_seconds 12",
         12},
        {"kestrama32_last_success_timestamp_seconds{po=\"H\"} NaN\n", std::nullopt},
        {"kestrama32_last_success_timestamp_seconds{po=\"H\"} 12x\n", std::nullopt},
        {"kestrama32_last_success_timestamp_secondsx{po=\"H\"} 12\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(LastSuccessOf(text), value) << text;

    TempDir dir;
    EXPECT_EQ(PreviousLastSuccess(dir / "none.prom"), std::nullopt);
    WriteFile(dir / "own.prom", cases[0].first);
    EXPECT_EQ(PreviousLastSuccess(dir / "own.prom"), 1770606000.5);
    // A link is not followed.
    std::filesystem::create_symlink(dir / "own.prom", dir / "link.prom");
    EXPECT_EQ(PreviousLastSuccess(dir / "link.prom"), std::nullopt);
}

// The folder is checked before the run reads its log: it must be a folder this user can
// create files in.
TEST(MetricsFile, FolderIsChecked) {
    TempDir dir;
    std::filesystem::create_directory(dir / "locked");
    std::filesystem::permissions(
        dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    WriteFile(dir / "file", "");
    struct Case {
        std::string path, where;  // empty `where`: no error
    };
    const Case cases[] = {
        {dir / "po.prom", ""},
        {dir / "missing/po.prom", dir / "missing"},
        {dir / "file/po.prom", dir / "file"},
        {dir / "locked/po.prom", ::geteuid() == 0 ? "" : dir / "locked"},
    };
    for (const Case& c : cases) {
        try {
            CheckMetricsFolder(c.path);
            EXPECT_EQ(c.where, "") << c.path;
        } catch (const KestramaError& e) {
            EXPECT_EQ(e.kind, ErrorKind::InputOutput);
            EXPECT_EQ(e.where, c.where) << c.path << ": " << e.what();
        }
    }
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
}

TEST(MetricsFile, FailedRunFileReplacesTheLastOne) {
    TempDir dir;
    const FailedRunLabels labels{"po", "po.log"};
    const std::string path = dir / "po.prom";
    WriteFailedRunMetrics(path, 7, labels);
    EXPECT_EQ(ReadFile(path), FailedRunText("", 7, labels));
    RunMetrics m;
    m.po = "Harbour";
    const std::string good = MetricsText(m);
    {
        PendingFiles pending;
        StageMetricsFile(path, good, pending);
        EXPECT_EQ(ReadFile(path), FailedRunText("", 7, labels));  // not before the commit
        pending.CommitAll();
    }
    EXPECT_EQ(ReadFile(path), good);
    WriteFailedRunMetrics(path, 9, labels);
    EXPECT_EQ(ReadFile(path), FailedRunText(good, 9, labels));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator{}),
              1);
    // A folder that does not exist: the error names the file.
    try {
        WriteFailedRunMetrics(dir / "no/such.prom", 9, labels);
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

    const std::optional<double> lastSuccess = LastSuccessOf(ReadFile(dir / "po.prom"));
    ASSERT_TRUE(lastSuccess);

    EXPECT_THROW(run(dir / "missing.log"), KestramaError);
    EXPECT_EQ(success(), "0");
    EXPECT_NE(ReadFile(dir / "po.prom").find("kestrama32_mailboxes{"), std::string::npos);
    EXPECT_EQ(LastSuccessOf(ReadFile(dir / "po.prom")), lastSuccess);

    run(dir / "po.log");
    EXPECT_EQ(success(), "1");
    EXPECT_GT(LastSuccessOf(ReadFile(dir / "po.prom")), lastSuccess);
    EXPECT_EQ(run(dir / "plain.log").outcome, RunOutcome::NoStatistics);
    EXPECT_EQ(success(), "0");
}
