// What only the store on a PostgreSQL server has: connection strings shown without their
// password, a database that holds other tables of the same names, a bulk copy the server
// refuses, batch runs that share one history, and the time limits of a server that does not
// answer or a wait that is stopped. (The text mapping between the log's bytes and
// the server's UTF-8 is tested with the core tests, unit/Cp1252Utf8Test.cpp.)
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <thread>

#include "PgTestServer.h"
#include "SilentServer.h"
#include "TestSupport.h"
#include "history/HistoryStore.h"
#include "history/PgClient.h"
#include "history/PgHistoryStore.h"
#include "state/StopCheck.h"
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
        {"POSTGRESQL://u:Topsecret6@host/db", "postgresql://u@host/db"},
        {"postgresql:///?service=k32&sslpassword=s3cret", "postgresql:///?service=k32"},
        // The keyword=value form, rebuilt from the options as the client library read them.
        {"host=h user=u password=Topsecret4", "user=u host=h"},
        {"host=/run/pg  password='a b' application_name='x y'",
         "host=/run/pg application_name='x y'"},
        {"service=k32", "service=k32"},
        // A password that the library reads partly as the host list, the port or the database,
        // and strings it cannot read, are not shown at all.
        {"postgresql://u:pa@ss9@host/db", "postgresql:// (connection string not shown)"},
        {"postgresql://u:pa/ss8@/db?host=/tmp/sock", "postgresql:// (connection string not shown)"},
        {"postgresql://ann:s3?c/ret@host/db", "postgresql:// (connection string not shown)"},
        {"host=h password=Top secret4", "(connection string not shown)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectionStringWithoutPassword(c.given), c.shown) << c.given;
}

// No message names a password, whole or in part: not the connection string as shown, not the
// lines of a batch run that cannot reach the server (standard error, the debug log), and the
// warning about the password on the command line comes first. The batch program runs from a
// folder of its own, so that its debug log is written there.
TEST(PgHistoryStore, NoMessageShowsThePassword) {
    TempDir dir;
    const std::string sock = dir / "no-server";
    std::filesystem::create_directory(sock);
    struct Case {
        std::string conninfo;
        std::vector<std::string> secrets;
    };
    const std::vector<Case> cases = {
        {"postgresql://u:pa/ss8@/db?host=" + sock, {"pa/ss8", "ss8"}},
        {"POSTGRESQL://u:Topsecret6@/db?host=" + sock, {"Topsecret6"}},
        {"host=" + sock + " user=u password=Topsecret4", {"Topsecret4"}},
        {"postgresql://u:pa@ss9@/db?host=" + sock, {"pa@ss9", "ss9"}},
        {"host=" + sock + " password='a b'", {"a b"}},
        {"host=" + sock + " password=Top s3cret4", {"s3cret4"}},
        {"postgresql://u:p%40ss%2Fw0rd@/db?host=" + sock, {"p%40ss%2Fw0rd", "p@ss/w0rd", "w0rd"}},
        {"postgresql:///db?host=" + sock + "&password=qu3ry9", {"qu3ry9"}},
        {"postgresql:///db?host=" + sock + "&%70assword=esc4ped", {"esc4ped"}},
        {"postgresql:///?service=k32nothere&password=svc5ecret", {"svc5ecret"}},
        {"service=k32nothere password=svc6ecret", {"svc6ecret"}},
        {"postgresql://ann:s3?c/ret@/db?host=" + sock, {"s3?c/ret", "c/ret"}},
    };
    const std::string program = dir / "kestrama32";
    std::filesystem::copy_file(Kestrama32(), program);
    for (const Case& c : cases) {
        const std::string shown = ConnectionStringWithoutPassword(c.conninfo);
        const ProcessResult r =
            RunProcess({program, "/IN:" + Sample("english-gw652.log"), "/OUT:" + (dir / "po"),
                        "/OPTIONS:5110;.", "/HISTORY:" + c.conninfo},
                       dir.path());
        const std::string debugLog = ReadFile(dir / "debug32.txt");
        EXPECT_EQ(r.exitCode, 1) << c.conninfo << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("kestrama32: a password on the command line can be seen", 0), 0u)
            << r.err;
        EXPECT_NE(r.err.find("cannot open the history database"), std::string::npos) << r.err;
        EXPECT_NE(debugLog.find("Run ended with error"), std::string::npos) << debugLog;
        for (const std::string& secret : c.secrets) {
            EXPECT_EQ(shown.find(secret), std::string::npos) << c.conninfo << "\n" << shown;
            EXPECT_EQ(r.err.find(secret), std::string::npos) << c.conninfo << "\n" << r.err;
            EXPECT_EQ(debugLog.find(secret), std::string::npos) << c.conninfo << "\n" << debugLog;
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "po.csv"));
    }
    // A keyword=value string names a server, never a file in the working folder.
    const ProcessResult r =
        RunProcess({program, "/IN:" + Sample("english-gw652.log"), "/OUT:" + (dir / "po"),
                    "/OPTIONS:5110;.", "/HISTORY:service=k32nothere"},
                   dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err,
              "kestrama32: cannot write service=k32nothere: cannot open the history database: "
              "definition of service \"k32nothere\" not found\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "service=k32nothere"));
}

// Which server locations hold a password, for the window that refuses to keep one.
TEST(PgHistoryStore, PasswordsAreFoundInEveryForm) {
    struct Case {
        std::string conninfo;
        bool password;
    };
    const Case cases[] = {
        {"postgresql://u:pw@host/db", true},
        {"POSTGRES://u:pw@host/db", true},
        {"postgresql://u:pa/ss8@/db", true},
        {"postgresql:///db?password=pw", true},
        {"postgresql:///db?%70assword=pw", true},
        {"host=h password=pw", true},
        {"host=h sslpassword='a b'", true},
        {"postgresql://u@host/db", false},
        {"postgresql://u:@host/db", false},
        {"postgresql:///?service=k32", false},
        {"postgresql://host:5432/db?application_name=a@b", false},
        {"service=k32 user=ann", false},
        {"/var/lib/k/password=x.sqlite", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasPassword(c.conninfo), c.password) << c.conninfo;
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

// The monitoring check of a server it cannot reach is UNKNOWN: its one line on standard output,
// the password in no output, and nothing on standard error (no warning about the password).
TEST(PgHistoryStore, ACheckOfAServerThatCannotBeReachedIsUnknown) {
    TempDir dir;
    const ProcessResult r =
        RunProcess({Kestrama32(), "history", "check",
                    "--history=postgresql://ann:s3cret@/db?host=" + dir.path()});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out.rfind("KESTRAMA32 UNKNOWN - cannot read postgresql://ann@/db?host=" +
                              dir.path() + ": cannot open the history database: ",
                          0),
              0u)
        << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The connection's own connect_timeout bounds the wait, with one line that names the server
// and never its password.
TEST(PgHistoryStore, ASilentServerFailsAtTheConnectTimeout) {
    const SilentServer server;
    const auto start = std::chrono::steady_clock::now();
    try {
        OpenHistoryStore(server.Conninfo(" password=s3cret connect_timeout=2"));
        ADD_FAILURE() << "opened";
    } catch (const KestramaError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("cannot open the history database: the server did not answer "
                               "within 2 seconds"),
                  std::string::npos)
            << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_EQ(e.where.find("s3cret"), std::string::npos) << e.where;
        EXPECT_NE(e.where.find("host=127.0.0.1"), std::string::npos) << e.where;
    }
    const double took = SecondsSince(start);
    EXPECT_GE(took, 1.9);
    EXPECT_LT(took, 5);
}

// A stop asked for while connecting ends the wait within a second, the default timeout of ten
// seconds notwithstanding.
TEST(PgHistoryStore, AStopEndsTheConnectWithinASecond) {
    const SilentServer server;
    std::stop_source stop;
    std::jthread closer([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(OpenHistoryStore(server.Conninfo(), stop.get_token()), RunStopped);
    EXPECT_LT(SecondsSince(start), 1.3);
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
    // After the warning about the password on the command line, the one line of the error; the
    // connection string is shown without its password, as its text alone allows.
    const std::string lines =
        "kestrama32: a password on the command line can be seen by other users of this "
        "machine; keep it in ~/.pgpass (or the file that PGPASSFILE names), in PGPASSWORD, or in "
        "a service file (/HISTORY:postgresql:///?service=NAME)\n"
        "kestrama32: cannot write postgresql://ann@db.example/history: the PostgreSQL client "
        "library libpq.so.5 could not be loaded (Debian package libpq5): ";
    EXPECT_EQ(r.err.rfind(lines, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    // A keyword=value string cannot be read without the library: it is not shown.
    const ProcessResult keywords =
        RunProcess({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh", Kestrama32(),
                    "/IN:" + Sample("english-gw652.log"), "/OUT:" + (dir / "po"), "/OPTIONS:5130;.",
                    "/HISTORY:host=db.example password=s3cret"});
    EXPECT_EQ(keywords.exitCode, 1);
    EXPECT_NE(keywords.err.find("kestrama32: cannot write (connection string not shown): the "
                                "PostgreSQL client library libpq.so.5 could not be loaded"),
              std::string::npos)
        << keywords.err;
    EXPECT_EQ(keywords.err.find("s3cret"), std::string::npos) << keywords.err;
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
        EXPECT_EQ(e.code, ErrorCode::NotAHistoryStore);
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

// The check reads a store on a server as it reads one in a file: the same run, the same line.
TEST_F(PgServer, ACheckGivesTheLineOfTheSameRunInAFile) {
    const std::string conninfo = NewDatabase("check");
    TempDir dir;
    const std::string file = dir / "h.sqlite";
    for (const std::string& store : {conninfo, file}) {
        const ProcessResult b =
            RunProcess({Kestrama32(), "/IN:" + Sample("english-gw652.log"), "/OUT:" + (dir / "po"),
                        "/OPTIONS:5130;.", "/HISTORY:" + store});
        ASSERT_EQ(b.exitCode, 0) << b.err;
    }
    const ProcessResult onServer =
        RunProcess({Kestrama32(), "history", "check", "--history=" + conninfo});
    const ProcessResult inFile =
        RunProcess({Kestrama32(), "history", "check", "--history=" + file});
    EXPECT_EQ(onServer.out.rfind("KESTRAMA32 ", 0), 0u) << onServer.out;
    EXPECT_NE(onServer.out.find(" Harbour"), std::string::npos) << onServer.out;
    // The age of the run, in seconds, may have grown between the two checks.
    EXPECT_EQ(MaskSeconds(onServer.out, "age=", ""), MaskSeconds(inFile.out, "age=", ""));
    EXPECT_EQ(onServer.exitCode, inFile.exitCode);
    EXPECT_LE(onServer.exitCode, 2);
    EXPECT_EQ(onServer.err, "");
}

// A statement that waits on the server (here for a lock that another session holds) ends within
// a second of a stop, and the server ends it too, its client gone: nothing of it goes on waiting
// there.
TEST_F(PgServer, AStopEndsAStatementThatWaitsOnTheServer) {
    const std::string conninfo = NewDatabase("stopped_wait");
    OpenHistoryStore(conninfo);  // the schema is made
    const PgClient& pq = LoadPgClient();
    std::unique_ptr<PGconn, void (*)(PGconn*)> holder(pq.connectdb(conninfo.c_str()), pq.finish);
    auto query = [&](const char* sql) {
        std::unique_ptr<PGresult, void (*)(PGresult*)> r(pq.exec(holder.get(), sql), pq.clear);
        EXPECT_EQ(pq.resultStatus(r.get()), PGRES_TUPLES_OK) << pq.resultErrorMessage(r.get());
        return std::string(pq.ntuples(r.get()) ? pq.getvalue(r.get(), 0, 0) : "");
    };
    // The lock that opening a store takes while it checks the schema.
    query("SELECT pg_advisory_lock(1261646664)");
    std::stop_source stop;
    std::jthread closer([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(OpenHistoryStore(conninfo, stop.get_token()), RunStopped);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 1.5);
    std::string waiting;
    for (int i = 0; i < 150; ++i) {
        waiting = query(
            "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND "
            "datname = current_database()");
        if (waiting == "0")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(waiting, "0");
    query("SELECT pg_advisory_unlock(1261646664)");
}

// The connection's own statement timeout stands: a statement that waits longer is ended by the
// server, with the server's reason.
TEST_F(PgServer, TheConnectionsOwnStatementTimeoutStands) {
    const std::string conninfo = NewDatabase("own_statement_timeout");
    OpenHistoryStore(conninfo);
    const PgClient& pq = LoadPgClient();
    std::unique_ptr<PGconn, void (*)(PGconn*)> holder(pq.connectdb(conninfo.c_str()), pq.finish);
    pq.clear(pq.exec(holder.get(), "SELECT pg_advisory_lock(1261646664)"));
    const auto start = std::chrono::steady_clock::now();
    try {
        OpenHistoryStore(conninfo + "&options=-c%20statement_timeout%3D1s");
        ADD_FAILURE() << "opened";
    } catch (const KestramaError& e) {
        EXPECT_NE(std::string(e.what()).find("statement timeout"), std::string::npos) << e.what();
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 5);
    pq.clear(pq.exec(holder.get(), "SELECT pg_advisory_unlock(1261646664)"));
}

}  // namespace
