/*
 * The shared part of every history store: the write transaction that rolls back unless it is
 * committed, default readers that cut narrower views out of ForEachMailbox's whole rows, a default
 * recording that gathers rows into one snapshot, and the choice of store class from a location.
 * OpenHistoryStore and OpenHistoryStoreToRead send a server location to PgHistoryStore and
 * anything else to SqliteHistoryStore. An error of the server store's constructor that is not a
 * KestramaError, such as the client library failing to load, is raised again as an input/output
 * error naming the connection string without its password.
 */
#include "history/HistoryStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "history/PgHistoryStore.h"
#include "history/SqliteHistoryStore.h"
#include "text/Errors.h"

namespace k32 {

namespace {

// Creates the folders above the default file, as a first run needs them.
void MakeParentFolders(const std::string& file) {
    // The search starts at index 1, so a leading "/" gives no empty folder. Each later "/" gives
    // one prefix, shallowest first, and the file's own name is never made:
    // "/h/u/.local/share/kestrama32/history.sqlite" makes "/h", "/h/u", and so on up to
    // ".../kestrama32". A folder that exists (EEXIST) is passed over; any other error of mkdir is
    // raised, naming that folder.
    for (std::size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
        const std::string folder = file.substr(0, at);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            ThrowIoError(errno, folder, true);
    }
}

}  // namespace

// The moved-from transaction's pointer becomes null, so only the new object commits or rolls back.
HistoryStore::Transaction::Transaction(Transaction&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)) {}

HistoryStore::Transaction::~Transaction() {
    // The pointer is null after Commit or a move, so a committed transaction leaves the store
    // alone; RollbackWrite is noexcept, which keeps the destructor from throwing.
    if (store_)
        store_->RollbackWrite();
}

// Every recording call and Commit pass through here, so a transaction used after Commit or after a
// move raises logic_error instead of writing outside a transaction.
HistoryStore& HistoryStore::Transaction::Open() const {
    if (!store_)
        throw std::logic_error("the history store's transaction is already closed");
    return *store_;
}

std::int64_t HistoryStore::Transaction::RecordRun(const HistorySnapshot& snapshot) {
    return Open().RecordRun(snapshot);
}

std::int64_t HistoryStore::Transaction::RecordRunRows(const HistoryRun& run, std::size_t count,
                                                      const FillMailbox& fill) {
    return Open().RecordRunRows(run, count, fill);
}

void HistoryStore::Transaction::Commit() {
    // A commit that fails leaves the transaction to be rolled back with this object.
    Open().CommitWrite();
    // From here on Open raises, so a second Commit or a recording after it fails with logic_error.
    store_ = nullptr;
}

HistoryStore::Transaction HistoryStore::Begin() {
    // BeginWrite runs before any Transaction exists: a store that cannot begin raises, and there
    // is nothing to roll back.
    BeginWrite();
    return Transaction(*this);
}

void HistoryStore::SortByPostOffice(std::vector<HistoryRun>& runs) {
    // The fields are compared one after another by std::string's byte order. The id settles runs
    // with equal texts, so the order is fixed on every store.
    std::sort(runs.begin(), runs.end(), [](const HistoryRun& a, const HistoryRun& b) {
        return std::tie(a.poName, a.poPath, a.processedAt, a.id) <
               std::tie(b.poName, b.poPath, b.processedAt, b.id);
    });
}

std::vector<HistoryMailbox> HistoryStore::Mailboxes(std::int64_t runId) {
    std::vector<HistoryMailbox> out;
    // Moving the row is allowed because ForEachMailbox hands each callee a fresh row.
    ForEachMailbox(runId, [&out](HistoryMailbox& m) { out.push_back(std::move(m)); });
    return out;
}

void HistoryStore::ForEachSize(std::int64_t runId, const EachSize& each) {
    // The username's view points into the row `m`, which is gone once the call returns, so it is
    // valid only during `each`.
    ForEachMailbox(runId, [&each](HistoryMailbox& m) { each(m.username, m.sizeMb); });
}

void HistoryStore::ForEachSizeAndLimits(std::int64_t runId, const EachSizeAndLimits& each) {
    ForEachMailbox(runId, [&each](HistoryMailbox& m) {
        each({m.username, m.exceeded, m.sizeMb, m.limitMb, m.thresholdPct});
    });
}

std::int64_t HistoryStore::RecordRunRows(const HistoryRun& run, std::size_t count,
                                         const FillMailbox& fill) {
    // All `count` rows are allocated first and filled in order, each in a row of its own rather
    // than a reused one, so this default holds the whole run in memory before RecordRun.
    HistorySnapshot snapshot{run, std::vector<HistoryMailbox>(count)};
    for (std::size_t i = 0; i < count; ++i)
        fill(i, snapshot.mailboxes[i]);
    return RecordRun(snapshot);
}

std::unique_ptr<HistoryStore> OpenHistoryStore(const std::string& where, std::stop_token stop) {
    if (where.empty()) {
        const std::string file = DefaultHistoryFile();
        MakeParentFolders(file);
        return std::make_unique<SqliteHistoryStore>(file, std::move(stop));
    }
    if (IsServerLocation(where)) {
        try {
            return std::make_unique<PgHistoryStore>(where, std::move(stop));
        } catch (const KestramaError&) {
            throw;
        } catch (const std::exception& e) {
            // The client library is missing: one line naming the store and the reason.
            throw KestramaError(ErrorKind::InputOutput, e.what(),
                                ConnectionStringWithoutPassword(where));
        }
    }
    return std::make_unique<SqliteHistoryStore>(where, std::move(stop));
}

std::unique_ptr<HistoryStore> OpenHistoryStoreToRead(const std::string& where,
                                                     std::stop_token stop) {
    if (IsServerLocation(where)) {
        try {
            return std::make_unique<PgHistoryStore>(where, std::move(stop), StoreAccess::ReadOnly);
        } catch (const KestramaError&) {
            throw;
        } catch (const std::exception& e) {
            throw KestramaError(ErrorKind::InputOutput, e.what(),
                                ConnectionStringWithoutPassword(where));
        }
    }
    // A missing file (ENOENT) gives a null store without creating anything. Any other failure of
    // stat falls through to SqliteHistoryStore, which raises its own error.
    const std::string file = where.empty() ? DefaultHistoryFile() : where;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 && errno == ENOENT)
        return nullptr;
    return std::make_unique<SqliteHistoryStore>(file, std::move(stop), StoreAccess::ReadOnly);
}

// GCC 12 warns of an overlap in std::string's append that cannot happen here (a known false
// positive of -Wrestrict with -O3).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::string DefaultHistoryFile() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string file;
    // XDG_DATA_HOME counts only when it is absolute. A relative or empty value falls back to HOME,
    // and with neither the result is "./kestrama32/history.sqlite".
    if (data && *data == '/') {
        file.assign(data);
    } else if (home && *home) {
        file.assign(home);
        file.append("/.local/share");
    } else {
        file.assign(".");
    }
    file.append("/kestrama32/history.sqlite");
    return file;
}
#pragma GCC diagnostic pop

std::string HistoryStoreShown(const std::string& location) {
    if (location.empty())
        return DefaultHistoryFile();
    if (IsServerLocation(location))
        return ConnectionStringWithoutPassword(location);
    return location;
}

}  // namespace k32
