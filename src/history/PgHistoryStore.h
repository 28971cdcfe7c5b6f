#pragma once
// The history store in a PostgreSQL database, for several machines that share one history: the
// same tables and columns as the file store, the texts kept as UTF-8. The client library is
// loaded at run time (history/PgClient.h).
//
// No wait on the server is endless: connecting gives up after the connection's connect_timeout
// (kDefaultConnectSeconds when it names none), and every statement has a statement timeout on
// the server (kStatementSeconds unless the connection sets one itself) and, should the server
// stop answering altogether, the same time and kAnswerGraceSeconds more on this side. A stop
// asked for (HistoryStore::SetStop) closes the connection and raises RunStopped within a second;
// the server then ends the statement under way and rolls back an open transaction.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/ConnectionString.h"
#include "history/HistoryStore.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace k32 {

struct PgClient;

// Seconds to connect when neither the connection string, its service nor the environment
// (PGCONNECT_TIMEOUT) gives connect_timeout; per host of the string.
inline constexpr int kDefaultConnectSeconds = 10;
// The server's statement timeout, unless the connection sets one (options=-c statement_timeout=
// ..., or a setting of the user or database): far beyond the longest statement of a recording
// of a very large post office, a recorder that waits for another included.
inline constexpr int kStatementSeconds = 30 * 60;
// How much longer than its statement timeout a statement is waited for before the server is
// taken for gone.
inline constexpr int kAnswerGraceSeconds = 30;

class PgHistoryStore : public HistoryStore {
  public:
    // Connects, checks the schema version and creates the schema on first use; raises the
    // input/output error naming the connection string (without its password) on failure, and
    // RunStopped when a stop is asked for through `stop` (see SetStop).
    // Read-only, every transaction of the session is read-only and a missing schema is not
    // created: the store is then Empty().
    explicit PgHistoryStore(const std::string& conninfo, std::stop_token stop = {},
                            StoreAccess access = StoreAccess::ReadWrite);
    ~PgHistoryStore() override;
    PgHistoryStore(const PgHistoryStore&) = delete;
    PgHistoryStore& operator=(const PgHistoryStore&) = delete;

    std::vector<HistoryRun> Runs(const std::string& poName, const std::string& poPath) override;
    std::vector<HistoryRun> LatestRuns() override;
    std::optional<HistoryRun> RunBefore(const HistoryRun& run) override;
    std::vector<HistoryRun> AllRuns() override;
    bool ForgetRun(std::int64_t runId) override;
    std::vector<MailboxPoint> MailboxOverTime(const std::string& poName, const std::string& poPath,
                                              const std::string& username) override;
    bool HoldsRun(const HistoryRun& run) override;
    std::optional<std::string> AlertSentAt(const HistoryRun& run) override;
    void RememberAlertSent(const HistoryRun& run, const std::string& sentAt) override;
    void ForEachMailbox(std::int64_t runId, const EachMailbox& each) override;
    void ForEachSize(std::int64_t runId, const EachSize& each) override;
    void ForEachSizeAndLimits(std::int64_t runId, const EachSizeAndLimits& each) override;

  protected:
    void BeginWrite() override;
    std::int64_t RecordRun(const HistorySnapshot& snapshot) override;
    std::int64_t RecordRunRows(const HistoryRun& run, std::size_t count,
                               const FillMailbox& fill) override;
    void CommitWrite() override;
    void RollbackWrite() noexcept override;

  private:
    struct Finish {
        const PgClient* pq;
        void operator()(PGconn* c) const noexcept;
    };
    struct Clear {
        const PgClient* pq;
        void operator()(PGresult* r) const noexcept;
    };
    using Result = std::unique_ptr<PGresult, Clear>;
    using Clock = std::chrono::steady_clock;

    // Connects without blocking, within the connection's time.
    void Connect(const std::string& conninfo, const ConnectionShown& shown);
    // Sets the statement timeout unless the connection has one, and keeps it for Deadline.
    void SetStatementTimeout();
    // When the statement sent now must have ended.
    Clock::time_point Deadline() const;
    // Waits until the server's socket can be read (or written, when `output`), up to
    // `deadline`. A stop asked for closes the connection and raises RunStopped; a deadline that
    // passes closes it and raises the error (a write error when `writing`).
    void WaitSocket(bool output, Clock::time_point deadline, bool writing);
    // Closes the connection at once; the server rolls back an open transaction.
    void Abandon() noexcept;
    // Sends what the client library holds for the server.
    void Flush(Clock::time_point deadline, bool writing);
    // The next result of the statement sent last, or null at its end.
    PGresult* NextResult(Clock::time_point deadline, bool writing);
    // The statement's results read to its end: the first error, else the last result (a copy's
    // start ends it at once).
    PGresult* LastResult(Clock::time_point deadline, bool writing);
    // Raises when the connection was closed by a deadline or a stop before.
    void NeedConnection(bool writing) const;
    // Hands the library's copy data over, waiting while its buffer is full; false on failure.
    bool PutCopy(const std::function<int()>& put, Clock::time_point deadline);

    void CreateOrCheckSchema(bool create = true);
    // Raises the input/output error: what failed, then the server's or the library's reason.
    // A failed write rolls back the open transaction first.
    [[noreturn]] void Fail(const std::string& what, const std::string& detail) const;
    [[noreturn]] void FailWrite(const std::string& detail);
    // Runs a statement and checks that it ends as `want`; on any other end raises the error
    // (read or write, as `writing` says).
    Result Exec(const std::string& sql, int want, bool writing);
    Result Params(const char* sql, const std::vector<std::string>& values, int want, bool writing);
    // Every result of a statement passes here: returns it when its status is `want`, else
    // raises the error with the server's or the library's reason.
    Result Checked(PGresult* r, int want, bool writing);
    // Runs a query and hands its rows to `each` one at a time as they arrive (each a result of
    // one row), so that a large result is never held whole. A query that fails, at its start
    // or after some rows, raises the read error; the connection then takes the next statement.
    void ForEachRow(const std::string& sql, const std::vector<std::string>& values,
                    const std::function<void(const PGresult* row)>& each);
    // Reads and drops what is left of the statement sent last.
    void Drain() noexcept;
    void CopyMailboxes(std::int64_t runId, std::size_t count, const FillMailbox& fill);

    const PgClient& pq_;
    std::string where_;
    std::unique_ptr<PGconn, Finish> conn_;
    bool inTransaction_ = false;
    Clock::duration statementTime_ = std::chrono::seconds(kStatementSeconds);
};

}  // namespace k32
