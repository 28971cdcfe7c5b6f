// What only the store on a PostgreSQL server has: connection strings shown without their
// password, a database that holds other tables of the same names, a bulk copy the server
// refuses, and batch runs that share one history. (The text mapping between the log's bytes and
// the server's UTF-8 is tested with the core tests, unit/Cp1252Utf8Test.cpp.)
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "PgTestServer.h"
#include "TestSupport.h"
#include "history/HistoryStore.h"
#include "history/PgClient.h"
#include "history/PgHistoryStore.h"
#include "text/Cp1252Utf8.h"
#include "text/Errors.h"

using namespace k32;
using namespace k32::test;

namespace {

std::string Sample(const std::string& name) {
    return std::string(KESTRAMA_SAMPLES) + "/" + name;
}

TEST(PgHistoryStore, ConnectionStringsAreShownWithoutTheirPassword) {
    struct Case {
        std::string given, shown;
    };
    const std::vector<Case> cases = {
        {"postgresql://host/db", "postgresql://host/db"},
        {"postgresql://ann:s3cret@host:5433/db", "postgresql://ann@host:5433/db"},
        {"postgres://ann:s3cret@h1,h2/db?sslmode=require",
         "postgres://ann@h1,h2/db?sslmode=require"},
        {"postgresql:///db?host=/run/pg&password=s3cret&user=ann",
         "postgresql:///db?host=/run/pg&user=ann"},
        {"postgresql:///db?%70assword=s3cret", "postgresql:///db"},
        {"postgresql://ann@host/db?password=s3cret", "postgresql://ann@host/db"},
        {"postgresql://ann:s3?cret@host/db", "postgresql://ann@host/db"},
        {"postgresql://host/db?application_name=a@b", "postgresql://host/db?application_name=a@b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectionStringWithoutPassword(c.given), c.shown) << c.given;
}

TEST(PgHistoryStore, AServerThatCannotBeReachedIsOneLineWithoutThePassword) {
    TempDir dir;
    const std::string conninfo = "postgresql://ann:s3cret@/db?host=" + dir.path();
    try {
        OpenHistoryStore(conninfo);
        ADD_FAILURE() << "opened";
    } catch (const KestramaError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("cannot open the history database: "), std::string::npos) << message;
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_EQ(e.where, "postgresql://ann@/db?host=" + dir.path());
    }
}

TEST(PgHistoryStore, AMissingClientLibraryIsOneLine) {
    // The batch program in a mount namespace of its own, where the client library is an empty
    // file. That needs root and a system that allows it; elsewhere the case cannot be made.
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(LoadPgClient().connectdb), &info), 0);
    TempDir dir;
    const std::string script =
        std::string("mount --bind /dev/null '") + info.dli_fname + "' || exit 99; exec \"$@\"";
    const ProcessResult r =
        RunProcess({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh", Kestrama32(),
                    "/IN:" + Sample("english-gw652.log"), "/OUT:" + (dir / "po"), "/OPTIONS:5130;.",
                    "/HISTORY:postgresql://ann:s3cret@db.example/history"});
    if (r.exitCode == 99 || r.exitCode == 127 || r.err.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "cannot hide the client library here: " << r.err;
    EXPECT_EQ(r.exitCode, 1);
    const std::string line =
        "kestrama32: cannot write postgresql://ann@db.example/history: the PostgreSQL client "
        "library libpq.so.5 could not be loaded (Debian package libpq5): ";
    EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "po.csv"));
}

class PgServer : public testing::Test {
  protected:
    void SetUp() override {
        if (!SharedPgTestServer().SkipReason().empty())
            GTEST_SKIP() << SharedPgTestServer().SkipReason();
        ASSERT_TRUE(SharedPgTestServer().Running()) << SharedPgTestServer().Problem();
    }
    std::string NewDatabase(const std::string& name) {
        std::string conninfo = SharedPgTestServer().CreateDatabase(name);
        EXPECT_FALSE(conninfo.empty()) << SharedPgTestServer().Problem();
        return conninfo;
    }
};

TEST_F(PgServer, TablesOfAnotherProgramAreLeftAlone) {
    const std::string conninfo = NewDatabase("foreign_tables");
    // A store made with the shorter scheme name, whose tables are then renamed away and
    // replaced by another program's table named runs.
    {
        auto store = OpenHistoryStore("postgres" + conninfo.substr(conninfo.find(':')));
        HistoryStore::Transaction write = store->Begin();
        write.RecordRun({});
        write.Commit();
    }
    ProcessResult r =
        RunProcess({SharedPgTestServer().ServerProgram("psql"), "-Atq", "-d", conninfo, "-c",
                    "DROP TABLE mailboxes, runs, history_schema; "
                    "CREATE TABLE runs (x integer); INSERT INTO runs VALUES (42)"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    try {
        OpenHistoryStore(conninfo);
        ADD_FAILURE() << "opened";
    } catch (const KestramaError& e) {
        EXPECT_NE(std::string(e.what()).find("not a history database"), std::string::npos)
            << e.what();
    }
    r = RunProcess({SharedPgTestServer().ServerProgram("psql"), "-Atq", "-d", conninfo, "-c",
                    "SELECT x FROM runs; SELECT to_regclass('mailboxes') IS NULL"});
    EXPECT_EQ(r.out, "42\nt\n");
}

TEST_F(PgServer, ARefusedBulkCopyLeavesNothingAndTheStoreGoesOn) {
    const std::string conninfo = NewDatabase("refused_copy");
    auto store = OpenHistoryStore(conninfo);
    // The server refuses one mailbox row in the middle of a large copy.
    const ProcessResult r =
        RunProcess({SharedPgTestServer().ServerProgram("psql"), "-Atq", "-d", conninfo, "-c",
                    "ALTER TABLE mailboxes ADD CHECK (username <> 'REFUSED')"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    HistorySnapshot snap;
    snap.run.poName = "PO";
    snap.run.processedOn = "Monday";
    snap.mailboxes.resize(120000);
    for (std::size_t i = 0; i < snap.mailboxes.size(); ++i)
        snap.mailboxes[i].username = "U" + std::to_string(i);
    snap.mailboxes[100000].username = "REFUSED";
    try {
        HistoryStore::Transaction write = store->Begin();
        write.RecordRun(snap);
        ADD_FAILURE() << "recorded";
    } catch (const KestramaError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write the history database: "),
                  std::string::npos)
            << e.what();
        EXPECT_EQ(e.where, conninfo);
    }
    EXPECT_TRUE(store->LatestRuns().empty());
    // The same connection records the next run.
    snap.mailboxes[100000].username = "U100000";
    HistoryStore::Transaction write = store->Begin();
    const std::int64_t id = write.RecordRun(snap);
    write.Commit();
    // Read back whole and in the log's order.
    const auto boxes = store->Mailboxes(id);
    ASSERT_EQ(boxes.size(), snap.mailboxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].username != snap.mailboxes[i].username)
            FAIL() << i << ": " << boxes[i].username;
}

// The rows of a large run come as the server sends them; a server that goes away part way is
// an error, never a run cut short.
TEST_F(PgServer, AServerThatGoesAwayMidReadIsAnErrorNotAShortRun) {
    const std::string conninfo = NewDatabase("gone_mid_read");
    HistorySnapshot snap;
    snap.run.poName = "PO";
    snap.mailboxes.resize(300000);
    for (std::size_t i = 0; i < snap.mailboxes.size(); ++i)
        snap.mailboxes[i].username = "U" + std::to_string(i);
    std::int64_t id = 0;
    {
        auto store = OpenHistoryStore(conninfo);
        HistoryStore::Transaction write = store->Begin();
        id = write.RecordRun(snap);
        write.Commit();
    }
    const auto ends = [&](HistoryStore& store, const std::function<void()>& atFirstRow) {
        std::size_t rows = 0;
        auto count = [&] {
            if (rows++ == 0)
                atFirstRow();
        };
        store.ForEachSize(id, [&](std::string_view, std::optional<double>) { count(); });
        return rows;
    };
    // Read whole while the server stays.
    EXPECT_EQ(ends(*OpenHistoryStore(conninfo), [] {}), snap.mailboxes.size());

    auto store = OpenHistoryStore(conninfo);
    std::size_t rows = 0;
    try {
        rows = ends(*store, [&] {
            // The server ends the store's connection while the rows are on their way.
            const ProcessResult r = RunProcess(
                {SharedPgTestServer().ServerProgram("psql"), "-Atq", "-d", conninfo, "-c",
                 "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                 "WHERE datname = current_database() AND pid <> pg_backend_pid()"});
            EXPECT_EQ(r.out, "t\n") << r.err;
        });
        ADD_FAILURE() << "read " << rows << " rows";
    } catch (const KestramaError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot read the history database: "),
                  std::string::npos)
            << e.what();
        EXPECT_EQ(e.where, conninfo);
    }
}

TEST_F(PgServer, BatchRunsOfTwoPostOfficesShareOneHistory) {
    const std::string conninfo = NewDatabase("batch");
    TempDir dir;
    std::string other = ReadFile(Sample("english-gw652.log"));
    other.replace(other.find("Post Office= Harbour"), 20, "Post Office= Lighthouse");
    WriteFile(dir / "other.log", other);
    auto batch = [&](const std::string& in, const std::string& out) {
        return RunProcess(
            {Kestrama32(), "/IN:" + in, "/OUT:" + out, "/OPTIONS:5130;.", "/HISTORY:" + conninfo});
    };
    ProcessResult r = batch(Sample("english-gw652.log"), dir / "a");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* file : {"a.csv", "a.mht", "a-trends.html", "a-trends.csv"})
        EXPECT_TRUE(std::filesystem::exists(dir / file)) << file;
    EXPECT_NE(ReadFile(dir / "a-trends.html").find("Trends start with the next run"),
              std::string::npos);
    r = batch(dir / "other.log", dir / "b");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string html = ReadFile(dir / "b-trends.html");
    for (const char* part : {"Post offices in this history", "Harbour", "Lighthouse"})
        EXPECT_NE(html.find(part), std::string::npos) << part;
}

}  // namespace
