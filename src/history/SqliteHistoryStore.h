#pragma once
// The history store in an SQLite file, in WAL mode, so that runs read it while another records.
// Recordings into one file take turns: each holds the file's write lock from its first row to
// its commit, and the others wait for it (HistoryStore::Begin).

#include <chrono>
#include <string>

#include "history/HistoryStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace k32 {

class SqliteHistoryStore : public HistoryStore {
  public:
    // Opens or creates the file; raises the input/output error naming it on failure. A stop
    // asked for through `stop` interrupts the opening and any later statement (SetStop).
    // Read-only, the file must exist and nothing is written: not its schema, not its journal
    // mode, and no file is made beside it.
    explicit SqliteHistoryStore(const std::string& path, std::stop_token stop = {},
                                StoreAccess access = StoreAccess::ReadWrite);
    ~SqliteHistoryStore() override;
    SqliteHistoryStore(const SqliteHistoryStore&) = delete;
    SqliteHistoryStore& operator=(const SqliteHistoryStore&) = delete;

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
    // Makes a new store file with its schema at the path, which does not exist.
    void CreateNew();
    // Opens the connection, checks the schema version and creates or upgrades the schema.
    void Open();
    // Opens the connection read-only and checks the schema version.
    void OpenToRead();
    [[noreturn]] void Fail(const std::string& what) const;
    // Rolls back an open transaction and raises the write error ("Disk full" for a full disk).
    [[noreturn]] void FailWrite();
    void Exec(const char* sql);
    int PageSize();
    // Steps a statement: true for a row, false at its end. Any other result raises the error
    // with SQLite's reason (the write error, after rolling back, when `writing`), so that a
    // failed read never passes for the end of the rows.
    bool Step(sqlite3_stmt* st, bool writing);
    // Replaces a run of the same post office and processed-on text by `run`, without its
    // mailboxes; returns its id.
    std::int64_t RecordRunOnly(const HistoryRun& run);

    // Waits while another connection holds the file (see HistoryStore::Begin); 0 gives up.
    static int Busy(void* self, int count);
    // Interrupts a statement under way once a stop is asked for; SQLite calls it every few
    // thousand steps of a statement.
    static int Progress(void* self);
    // Raises RunStopped, after rolling back an open transaction, when a stop was asked for:
    // a statement that failed then failed because it was interrupted.
    void ThrowIfStopped();

    std::string path_;
    sqlite3* db_ = nullptr;
    bool inTransaction_ = false;
    std::chrono::steady_clock::time_point busySince_;
    bool waitNoticed_ = false, waitStopped_ = false;
};

}  // namespace k32
