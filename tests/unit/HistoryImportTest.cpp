// `kestrama32 history import`: many logs recorded at once, in the order of their dates, as batch
// runs with /HISTORY: record them one by one, and without any report.

#include <gtest/gtest.h>

#include <filesystem>

#include "SqliteQuery.h"
#include "TestSupport.h"
#include "testlog/DummyLog.h"

using namespace k32;
using namespace k32::test;
namespace fs = std::filesystem;

namespace {

// A dummy log of `count` mailboxes whose header gives `date` ("January 5, 2003") in place of
// the dummy's own date.
void WriteDatedLog(const std::string& path, const std::string& date, std::int64_t count) {
    WriteDummyLog(path, kDummyGW65, count, true);
    std::string bytes = ReadFile(path);
    const std::string own = "May 31, 2003";
    const std::size_t at = bytes.find(own);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, own.size(), date);
    WriteFile(path, bytes);
}

ProcessResult Import(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {Kestrama32(), "history", "import"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

// What the store holds of its runs and their mailboxes, but for the ids and the times of
// recording: the runs by date, the mailboxes by run date and username.
std::string Contents(const std::string& store) {
    return SqliteQuery(store,
                       "SELECT po_name, po_path, gw_version, language, processed_on, "
                       "processed_at, log_path, log_bytes, mailboxes, total_mb FROM runs "
                       "ORDER BY processed_at") +
           SqliteQuery(store,
                       "SELECT r.processed_at, m.username, m.fullname, m.size_mb, m.inbox, "
                       "m.outbox, m.wastebin, m.limit_mb, m.threshold_pct, m.exceeded, m.uid "
                       "FROM mailboxes m JOIN runs r ON r.id = m.run_id "
                       "ORDER BY r.processed_at, m.username");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

}  // namespace

// Logs given out of order are recorded by date, each as a batch run with /HISTORY: records it,
// and nothing but the store is written.
TEST(HistoryImport, RecordsLogsInDateOrderAsBatchRunsDo) {
    TempDir dir;
    fs::create_directory(dir / "logs");
    fs::create_directory(dir / "batch");
    const std::string may = dir / "logs/may.log", jan = dir / "logs/jan.log",
                      mar = dir / "logs/mar.log";
    WriteDatedLog(may, "May 31, 2003", 14);
    WriteDatedLog(jan, "January 5, 2003", 10);
    WriteDatedLog(mar, "March 2, 2003", 12);

    const std::string imported = dir / "imported.sqlite";
    const ProcessResult r = Import({"--history=" + imported, may, jan, mar});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{jan + ": recorded", mar + ": recorded", may + ": recorded",
                                        "3 logs: 3 recorded, 0 replaced, 0 skipped, 0 failed"}));
    // Recorded one after the other by date: the ids follow the dates.
    EXPECT_EQ(SqliteQuery(imported, "SELECT processed_at FROM runs ORDER BY id"),
              "2003-01-05T01:00:00\n2003-03-02T01:00:00\n2003-05-31T01:00:00\n");

    const std::string batch = dir / "batch.sqlite";
    for (const std::string& log : {jan, mar, may}) {
        const ProcessResult b = RunProcess({Kestrama32(), "/IN:" + log, "/OUT:" + dir / "batch/po",
                                            "/OPTIONS:5130;.", "/HISTORY:" + batch});
        ASSERT_EQ(b.exitCode, 0) << b.err;
    }
    EXPECT_EQ(Contents(imported), Contents(batch));
    EXPECT_NE(Contents(imported).find("|14|"), std::string::npos);  // not an empty store

    // No report beside the logs, the store or in the working folder.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().parent_path() == dir / "batch")
            continue;
        EXPECT_TRUE(name.ends_with(".log") || name.find(".sqlite") != std::string::npos ||
                    entry.is_directory())
            << name;
    }
}

// Each log gets its line, whatever became of the others: one recorded before is replaced, an
// expire log and an empty log are skipped, a missing log fails the command but not the others.
TEST(HistoryImport, SaysWhatBecameOfEachLog) {
    TempDir dir;
    const std::string store = dir / "h.sqlite";
    const std::string may = dir / "may.log", jan = dir / "jan.log", empty = dir / "empty.log",
                      missing = dir / "missing.log";
    const std::string expire = std::string(KESTRAMA_SAMPLES) + "/english-gw652-expire.log";
    WriteDatedLog(may, "May 31, 2003", 10);
    WriteDatedLog(jan, "January 5, 2003", 11);
    WriteFile(empty, "");
    ASSERT_EQ(Import({"--history", store, may}).exitCode, 0);

    const ProcessResult r = Import({may, expire, "--history", store, empty, missing, jan});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    // Those that are not recorded first, in the order given; then the others by date.
    EXPECT_EQ(lines[0], expire + ": skipped: no statistics");
    EXPECT_EQ(lines[1], empty + ": skipped: no statistics");
    EXPECT_TRUE(lines[2].starts_with(missing + ": failed: cannot read " + missing + ": "))
        << lines[2];
    EXPECT_EQ(lines[3], jan + ": recorded");
    EXPECT_EQ(lines[4], may + ": replaced");
    EXPECT_EQ(lines[5], "5 logs: 1 recorded, 1 replaced, 2 skipped, 1 failed");
    EXPECT_EQ(SqliteQuery(store, "SELECT processed_at, mailboxes FROM runs ORDER BY processed_at"),
              "2003-01-05T01:00:00|11\n2003-05-31T01:00:00|10\n");
    EXPECT_EQ(SqliteQuery(store, "SELECT count(*) FROM mailboxes"), "21\n");
}

// A store that cannot be opened ends the command before any log is read, and the password of a
// server's connection string is never shown.
TEST(HistoryImport, AStoreThatCannotBeOpenedRecordsNothing) {
    TempDir dir;
    const std::string log = dir / "may.log";
    WriteDatedLog(log, "May 31, 2003", 10);
    for (const std::string& store :
         {dir / "no/such/folder/h.sqlite", std::string("postgresql://u:S3cr3t@127.0.0.1:1/db")}) {
        const ProcessResult r = Import({"--history=" + store, log});
        EXPECT_EQ(r.exitCode, 1) << store << r.err;
        EXPECT_EQ(r.out, "") << store;
        EXPECT_NE(r.err.find("kestrama32: cannot write "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("S3cr3t"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "no"));
}

// A wrong command line is one line on standard error and exit code 2; --help answers on
// standard output.
TEST(HistoryImport, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* out;  // a part of standard output, "" for none
        const char* err;  // a part of the one line on standard error, "" for none
    };
    const Case cases[] = {
        {{"history"}, 2, "", "kestrama32: history: no command given"},
        {{"history", "export"}, 2, "", "kestrama32: history: unknown command export"},
        {{"history", "import"}, 2, "", "kestrama32: history import: no log given"},
        {{"history", "import", "--bogus", "a.log"}, 2, "", "unknown option --bogus"},
        {{"history", "import", "-x", "a.log"}, 2, "", "unknown option -x"},
        {{"history", "import", "a.log", "--history"}, 2, "", "option --history needs a value"},
        {{"history", "--help"}, 0, "Usage: kestrama32 history import", ""},
        {{"history", "import", "--help"}, 0, "Usage: kestrama32 history import", ""},
        {{"history", "import", "a.log", "-h"}, 0, "Usage: kestrama32 history import", ""},
        {{"--help"}, 0, "kestrama32 history import|list|forget|report|mailbox", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {Kestrama32()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult r = RunProcess(argv);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << what << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << what << r.out;
        if (*c.err == '\0') {
            EXPECT_EQ(r.err, "") << what;
        } else {
            EXPECT_EQ(Lines(r.err).size(), 1u) << what << r.err;
            EXPECT_NE(r.err.find(c.err), std::string::npos) << what << r.err;
        }
    }
}
