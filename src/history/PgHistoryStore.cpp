#include "history/PgHistoryStore.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "history/PgClient.h"
#include "state/StopCheck.h"
#include "text/Cp1252Utf8.h"
#include "text/Errors.h"

namespace k32 {

namespace {

// The tables of the file store, with the server's types. `seq` is the mailbox's place in its
// log (the file store keeps that order in its row ids); the schema version has a table of its
// own. The mailbox rows carry no foreign key: the server would check it row by row, which
// doubles the time of storing a large run. The store removes a run's mailboxes with the run.
// The runs whose alert e-mail was sent. Made with a new store, and added to an older one when
// an alert is first remembered: a program that does not know it reads and writes the store as
// before.
constexpr const char* kAlertsSentTable = R"(
CREATE TABLE IF NOT EXISTS alerts_sent (
    po_name      text NOT NULL,
    po_path      text NOT NULL,
    processed_on text NOT NULL,
    sent_at      text NOT NULL,
    PRIMARY KEY (po_name, po_path, processed_on)
);
)";

constexpr const char* kSchema = R"(
CREATE TABLE history_schema (version integer NOT NULL);
INSERT INTO history_schema (version) VALUES (1);
CREATE TABLE runs (
    id           bigserial PRIMARY KEY,
    po_name      text NOT NULL,
    po_path      text NOT NULL,
    gw_version   text NOT NULL,
    language     text NOT NULL,
    processed_on text NOT NULL,
    processed_at text NOT NULL,
    log_path     text NOT NULL,
    log_bytes    bigint NOT NULL,
    recorded_at  text NOT NULL,
    mailboxes    bigint NOT NULL,
    total_mb     double precision NOT NULL,
    UNIQUE (po_name, po_path, processed_on)
);
CREATE TABLE mailboxes (
    run_id        bigint NOT NULL,
    seq           integer NOT NULL,
    username      text NOT NULL,
    fullname      text NOT NULL,
    size_mb       double precision,
    inbox         double precision,
    outbox        double precision,
    wastebin      double precision,
    limit_mb      double precision,
    threshold_pct double precision,
    exceeded      text NOT NULL,
    uid           text NOT NULL
);
CREATE INDEX mailboxes_by_run ON mailboxes (run_id, seq);
CREATE INDEX runs_by_post_office ON runs (po_name, po_path, processed_at);
)";

// Advisory lock keys: one for creating the schema, and a class of keys for recording the runs
// of one post office (two recorders of the same log must not both insert it).
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(1261646664)";
constexpr const char* kPostOfficeLock =
    "SELECT pg_advisory_xact_lock(1261646665, hashtext($1 || E'\\n' || $2))";

constexpr const char* kRunColumns =
    "id, po_name, po_path, gw_version, language, processed_on, processed_at, log_path, "
    "log_bytes, recorded_at, mailboxes, total_mb";

// A message of the server or the client library on one line.
std::string OneLine(const char* message) {
    std::string s = message ? message : "";
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::int64_t IntOf(const char* text) {
    std::int64_t v = 0;
    std::string_view s(text);
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::optional<double> RealOf(const PgClient& pq, const PGresult* r, int row, int col) {
    if (pq.getisnull(r, row, col))
        return std::nullopt;
    std::string_view s(pq.getvalue(r, row, col));
    double v = 0;
    if (std::from_chars(s.data(), s.data() + s.size(), v).ec != std::errc())
        return std::nullopt;
    return v;
}

void AppendNumber(std::string& out, std::int64_t v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    out.append(buffer, end);
}

// The shortest text that reads back as the same number.
void AppendNumber(std::string& out, double v) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    out.append(buffer, end);
}

std::string NumberText(std::int64_t v) {
    std::string s;
    AppendNumber(s, v);
    return s;
}

std::string NumberText(double v) {
    std::string s;
    AppendNumber(s, v);
    return s;
}

bool IsUtf8(std::string_view s);

// Appends `bytes` as the server takes them (see ServerText).
void AppendServerText(std::string& out, std::string_view bytes) {
    if (IsUtf8(bytes))
        out.append(bytes);
    else
        AppendUtf8FromWindows1252(out, bytes);
}

// One field of a bulk-copy line: the text in UTF-8 with the copy format's escapes.
void AppendCopyText(std::string& line, std::string_view bytes) {
    const std::size_t start = line.size();
    AppendServerText(line, bytes);
    if (line.find_first_of("\\\t\n\r", start) == std::string::npos)
        return;
    std::string escaped;
    for (std::size_t i = start; i < line.size(); ++i) {
        switch (line[i]) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += line[i];
        }
    }
    line.resize(start);
    line += escaped;
}

void AppendCopyReal(std::string& line, const std::optional<double>& v) {
    if (v)
        AppendNumber(line, *v);
    else
        line += "\\N";
}

// Well-formed UTF-8 that the server takes: no NUL either.
bool IsUtf8(std::string_view s) {
    return IsValidUtf8(s) && s.find('\0') == std::string_view::npos;
}

// The history's texts are UTF-8 (history/HistoryRows.h) and go to the server as they are. The
// server refuses a text that is not well-formed UTF-8 or holds NUL, which a caller that made a
// text by hand may still pass: such a text is read as Windows-1252 rather than refused.
std::string ServerText(const std::string& text) {
    return IsUtf8(text) ? text : Utf8FromWindows1252(text);
}

}  // namespace

void PgHistoryStore::Finish::operator()(PGconn* c) const noexcept {
    pq->finish(c);
}

void PgHistoryStore::Clear::operator()(PGresult* r) const noexcept {
    pq->clear(r);
}

PgHistoryStore::PgHistoryStore(const std::string& conninfo, std::stop_token stop,
                               StoreAccess access)
    : pq_(LoadPgClient()), conn_(nullptr, Finish{&pq_}) {
    SetStop(std::move(stop));
    const ConnectionShown shown = ShowConnection(conninfo);
    where_ = shown.text;
    Connect(conninfo, shown);
    // The server's notices ("already exists, skipping") are no concern of the user's.
    pq_.setNoticeProcessor(
        conn_.get(), [](void*, const char*) {}, nullptr);
    Exec("SET client_encoding TO 'UTF8'", PGRES_COMMAND_OK, false);
    SetStatementTimeout();
    // The server itself then refuses any write of this session.
    if (access == StoreAccess::ReadOnly)
        Exec("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", PGRES_COMMAND_OK, false);
    CreateOrCheckSchema(access == StoreAccess::ReadWrite);
}

namespace {

// The connection's connect_timeout as the client library reads it (from the string, its
// service file or PGCONNECT_TIMEOUT), in seconds for each of its hosts; 0 waits without end, as
// the library does. The library waits at least two seconds.
std::chrono::seconds ConnectTime(const PgClient& pq, PGconn* conn) {
    PQconninfoOption* options = pq.conninfo(conn);
    if (!options)
        return std::chrono::seconds(kDefaultConnectSeconds);
    long seconds = kDefaultConnectSeconds;
    long hosts = 1;
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        const std::string_view keyword = o->keyword;
        if (keyword == "connect_timeout") {
            seconds = std::strtol(o->val, nullptr, 10);
            if (seconds == 1)
                seconds = 2;
        } else if (keyword == "host" || keyword == "hostaddr") {
            const std::string_view list = o->val;
            hosts = std::max<long>(
                hosts, 1 + static_cast<long>(std::count(list.begin(), list.end(), ',')));
        }
    }
    pq.conninfoFree(options);
    return std::chrono::seconds(seconds > 0 ? seconds * hosts : 0);
}

}  // namespace

void PgHistoryStore::Connect(const std::string& conninfo, const ConnectionShown& shown) {
    const char* const what = "cannot open the history database";
    // The connection is owned from here on: a constructor that throws closes it with its
    // members.
    conn_.reset(pq_.connectStart(ClientConnectionString(conninfo).c_str()));
    if (!conn_)
        Fail(what, "out of memory");
    if (pq_.status(conn_.get()) == CONNECTION_BAD)
        Fail(what, WithoutSecrets(OneLine(pq_.errorMessage(conn_.get())), shown));
    // The library leaves the time of a connection made step by step to its caller.
    const std::chrono::seconds time = ConnectTime(pq_, conn_.get());
    const Clock::time_point deadline =
        time.count() > 0 ? Clock::now() + time : Clock::time_point::max();
    for (PostgresPollingStatusType state = PGRES_POLLING_WRITING; state != PGRES_POLLING_OK;
         state = pq_.connectPoll(conn_.get())) {
        if (state == PGRES_POLLING_FAILED)
            Fail(what, WithoutSecrets(OneLine(pq_.errorMessage(conn_.get())), shown));
        if (StopRequested()) {
            Abandon();
            throw RunStopped{};
        }
        if (Clock::now() >= deadline) {
            Abandon();
            Fail(what,
                 "the server did not answer within " + std::to_string(time.count()) + " seconds");
        }
        pollfd p{pq_.socket(conn_.get()),
                 static_cast<short>(state == PGRES_POLLING_WRITING ? POLLOUT : POLLIN), 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        ::poll(&p, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 250)));
    }
    // Statements are sent and read without blocking, so that their waits can be bounded.
    if (pq_.setnonblocking(conn_.get(), 1) != 0)
        Fail(what, OneLine(pq_.errorMessage(conn_.get())));
}

void PgHistoryStore::SetStatementTimeout() {
    // The session's own timeout stands; "0" (none) is replaced. The timeout in force comes back
    // in seconds. A server that can (PostgreSQL 14 on) also looks every second, while it works
    // on a statement, whether this side is still there: a connection closed by a stop then ends
    // the statement at once, where it would otherwise go on until it next sent something.
    const Result r = Exec(
        "SELECT extract(epoch FROM (CASE WHEN current_setting('statement_timeout') = '0' "
        "THEN set_config('statement_timeout', '" +
            std::to_string(kStatementSeconds) +
            "s', false) ELSE current_setting('statement_timeout') END)::interval), "
            "(SELECT set_config(name, '1s', false) FROM pg_settings "
            "WHERE name = 'client_connection_check_interval' AND setting = '0')",
        PGRES_TUPLES_OK, false);
    double seconds = 0;
    const std::string_view text = pq_.getvalue(r.get(), 0, 0);
    std::from_chars(text.data(), text.data() + text.size(), seconds);
    statementTime_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::max(seconds, 1.0)));
}

PgHistoryStore::Clock::time_point PgHistoryStore::Deadline() const {
    return Clock::now() + statementTime_ + std::chrono::seconds(kAnswerGraceSeconds);
}

// The client library's own cancel request is not used: it waits, without a time limit, for the
// server to answer it, which a server that has stopped answering never does.
void PgHistoryStore::Abandon() noexcept {
    conn_.reset();
    inTransaction_ = false;
}

void PgHistoryStore::NeedConnection(bool writing) const {
    if (!conn_)
        Fail(writing ? "cannot write the history database" : "cannot read the history database",
             "the connection to the server was closed");
}

void PgHistoryStore::WaitSocket(bool output, Clock::time_point deadline, bool writing) {
    for (;;) {
        if (StopRequested()) {
            Abandon();
            throw RunStopped{};
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            Abandon();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                statementTime_ + std::chrono::seconds(kAnswerGraceSeconds));
            Fail(
                writing ? "cannot write the history database" : "cannot read the history database",
                "the server did not answer within " + std::to_string(seconds.count()) + " seconds");
        }
        pollfd p{pq_.socket(conn_.get()), static_cast<short>(POLLIN | (output ? POLLOUT : 0)), 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        const int n =
            ::poll(&p, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 250)));
        // A socket in error is ready too: the library then reads the reason.
        if (n > 0 || (n < 0 && errno != EINTR))
            return;
    }
}

void PgHistoryStore::Flush(Clock::time_point deadline, bool writing) {
    for (;;) {
        const int left = pq_.flush(conn_.get());
        if (left <= 0)
            return;  // sent, or failed: the result then says why
        WaitSocket(true, deadline, writing);
        // The server may be waiting for its own output to be read first.
        if (pq_.consumeInput(conn_.get()) == 0)
            return;
    }
}

PGresult* PgHistoryStore::NextResult(Clock::time_point deadline, bool writing) {
    Flush(deadline, writing);
    while (pq_.isBusy(conn_.get())) {
        WaitSocket(false, deadline, writing);
        if (pq_.consumeInput(conn_.get()) == 0)
            break;  // the connection failed: the result says so
    }
    return pq_.getResult(conn_.get());
}

PGresult* PgHistoryStore::LastResult(Clock::time_point deadline, bool writing) {
    Result kept(nullptr, Clear{&pq_});
    while (PGresult* r = NextResult(deadline, writing)) {
        // The first error stands; the server runs nothing after it.
        if (kept && pq_.resultStatus(kept.get()) == PGRES_FATAL_ERROR) {
            pq_.clear(r);
            continue;
        }
        kept.reset(r);
        const ExecStatusType status = pq_.resultStatus(r);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
            break;  // the copy's data comes next
    }
    return kept.release();
}

PgHistoryStore::~PgHistoryStore() {
    RollbackWrite();
}

void PgHistoryStore::CreateOrCheckSchema(bool create) {
    Exec("BEGIN", PGRES_COMMAND_OK, false);
    inTransaction_ = true;
    // Two first runs at once: the second waits here and then finds the schema made.
    if (create)
        Exec(kSchemaLock, PGRES_TUPLES_OK, true);
    const Result found = Exec(
        "SELECT to_regclass('history_schema') IS NOT NULL, "
        "to_regclass('runs') IS NOT NULL OR to_regclass('mailboxes') IS NOT NULL",
        PGRES_TUPLES_OK, true);
    const bool versioned = *pq_.getvalue(found.get(), 0, 0) == 't';
    const bool tables = *pq_.getvalue(found.get(), 0, 1) == 't';
    if (versioned) {
        const Result v = Exec("SELECT max(version) FROM history_schema", PGRES_TUPLES_OK, true);
        const bool none = pq_.getisnull(v.get(), 0, 0);
        const std::int64_t version = none ? 0 : IntOf(pq_.getvalue(v.get(), 0, 0));
        RollbackWrite();
        if (none)
            throw KestramaError(ErrorKind::InputOutput,
                                "not a history database: its schema version is missing", where_,
                                ErrorCode::NotAHistoryStore);
        if (version > kHistorySchemaVersion)
            Fail("history database of a newer version (" + std::to_string(version) +
                     "); this program reads version " + std::to_string(kHistorySchemaVersion),
                 "");
        return;
    }
    if (tables) {
        // Tables of the same names but no version: another program's, which are left alone.
        RollbackWrite();
        throw KestramaError(ErrorKind::InputOutput,
                            "not a history database: it holds a table runs or mailboxes without "
                            "a history schema version",
                            where_, ErrorCode::NotAHistoryStore);
    }
    if (!create) {
        RollbackWrite();
        empty_ = true;
        return;
    }
    Exec(kSchema, PGRES_COMMAND_OK, true);
    Exec(kAlertsSentTable, PGRES_COMMAND_OK, true);
    Exec("COMMIT", PGRES_COMMAND_OK, true);
    inTransaction_ = false;
}

void PgHistoryStore::Fail(const std::string& what, const std::string& detail) const {
    throw KestramaError(ErrorKind::InputOutput, detail.empty() ? what : what + ": " + detail,
                        where_);
}

void PgHistoryStore::FailWrite(const std::string& detail) {
    RollbackWrite();
    Fail("cannot write the history database", detail);
}

PgHistoryStore::Result PgHistoryStore::Checked(PGresult* raw, int want, bool writing) {
    Result r(raw, Clear{&pq_});
    if (r && pq_.resultStatus(r.get()) == want)
        return r;
    std::string detail;
    if (!r) {
        detail = OneLine(pq_.errorMessage(conn_.get()));
    } else {
        const char* state = pq_.resultErrorField(r.get(), PG_DIAG_SQLSTATE);
        // The server's disk is full (or its quota is used up).
        if (state && std::string_view(state) == "53100") {
            if (writing)
                RollbackWrite();
            throw KestramaError(ErrorKind::InputOutput, "Disk full", where_);
        }
        detail = OneLine(pq_.resultErrorMessage(r.get()));
    }
    r.reset();
    if (writing)
        FailWrite(detail);
    Fail("cannot read the history database", detail);
}

PgHistoryStore::Result PgHistoryStore::Exec(const std::string& sql, int want, bool writing) {
    NeedConnection(writing);
    const Clock::time_point deadline = Deadline();
    if (pq_.sendQuery(conn_.get(), sql.c_str()) != 1)
        return Checked(nullptr, want, writing);
    return Checked(LastResult(deadline, writing), want, writing);
}

PgHistoryStore::Result PgHistoryStore::Params(const char* sql,
                                              const std::vector<std::string>& values, int want,
                                              bool writing) {
    NeedConnection(writing);
    std::vector<const char*> p;
    p.reserve(values.size());
    for (const std::string& v : values)
        p.push_back(v.c_str());
    const Clock::time_point deadline = Deadline();
    if (pq_.sendQueryParams(conn_.get(), sql, static_cast<int>(p.size()), nullptr, p.data(),
                            nullptr, nullptr, 0) != 1)
        return Checked(nullptr, want, writing);
    return Checked(LastResult(deadline, writing), want, writing);
}

void PgHistoryStore::BeginWrite() {
    Exec("BEGIN", PGRES_COMMAND_OK, true);
    inTransaction_ = true;
}

std::int64_t PgHistoryStore::RecordRun(const HistorySnapshot& snap) {
    return PgHistoryStore::RecordRunRows(
        snap.run, snap.mailboxes.size(),
        [&snap](std::size_t i, HistoryMailbox& m) { m = snap.mailboxes[i]; });
}

std::int64_t PgHistoryStore::RecordRunRows(const HistoryRun& r, std::size_t count,
                                           const FillMailbox& fill) {
    const std::string poName = ServerText(r.poName);
    const std::string poPath = ServerText(r.poPath);
    const std::string processedOn = ServerText(r.processedOn);
    Params(kPostOfficeLock, {poName, poPath}, PGRES_TUPLES_OK, true);
    Params(
        "WITH gone AS (DELETE FROM runs WHERE po_name=$1 AND po_path=$2 AND processed_on=$3 "
        "RETURNING id) DELETE FROM mailboxes WHERE run_id IN (SELECT id FROM gone)",
        {poName, poPath, processedOn}, PGRES_COMMAND_OK, true);
    const Result inserted = Params(
        "INSERT INTO runs (po_name, po_path, gw_version, language, processed_on, "
        "processed_at, log_path, log_bytes, recorded_at, mailboxes, total_mb) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) RETURNING id",
        {poName, poPath, ServerText(r.gwVersion), ServerText(r.language), processedOn,
         ServerText(r.processedAt), ServerText(r.logPath), NumberText(r.logBytes),
         ServerText(r.recordedAt), NumberText(r.mailboxes), NumberText(r.totalMb)},
        PGRES_TUPLES_OK, true);
    const std::int64_t id = IntOf(pq_.getvalue(inserted.get(), 0, 0));
    CopyMailboxes(id, count, fill);
    return id;
}

// The rows go to the server as they are filled, a quarter of a megabyte at a time: a run's
// mailboxes are never all in memory.
void PgHistoryStore::CopyMailboxes(std::int64_t runId, std::size_t count, const FillMailbox& fill) {
    Exec(
        "COPY mailboxes (run_id, seq, username, fullname, size_mb, inbox, outbox, wastebin, "
        "limit_mb, threshold_pct, exceeded, uid) FROM STDIN",
        PGRES_COPY_IN, true);
    PGconn* conn = conn_.get();
    const Clock::time_point deadline = Deadline();
    // Ends the copy when it cannot go on, so that the connection can roll back. A server that
    // does not answer then, or a stop, closes the connection, which rolls back too.
    auto abandon = [&]() noexcept {
        if (!conn_)
            return;
        try {
            if (PutCopy([&] { return pq_.putCopyEnd(conn, "the history store was not written"); },
                        deadline))
                while (PGresult* extra = NextResult(deadline, true))
                    pq_.clear(extra);
        } catch (...) {
            Abandon();
        }
    };
    std::string failure;
    try {
        std::string chunk;
        chunk.reserve(1 << 18);
        const std::string id = NumberText(runId);
        std::int64_t seq = 0;
        HistoryMailbox m;
        for (std::size_t i = 0; i < count; ++i) {
            fill(i, m);
            chunk += id;
            chunk += '\t';
            AppendNumber(chunk, ++seq);
            chunk += '\t';
            AppendCopyText(chunk, m.username);
            chunk += '\t';
            AppendCopyText(chunk, m.fullname);
            for (const auto* v :
                 {&m.sizeMb, &m.inbox, &m.outbox, &m.wastebin, &m.limitMb, &m.thresholdPct}) {
                chunk += '\t';
                AppendCopyReal(chunk, *v);
            }
            chunk += '\t';
            AppendCopyText(chunk, m.exceeded);
            chunk += '\t';
            AppendCopyText(chunk, m.uid);
            chunk += '\n';
            if (chunk.size() >= (1 << 18) || i + 1 == count) {
                if (!PutCopy(
                        [&] {
                            return pq_.putCopyData(conn, chunk.data(),
                                                   static_cast<int>(chunk.size()));
                        },
                        deadline)) {
                    failure = OneLine(pq_.errorMessage(conn));
                    break;
                }
                chunk.clear();
            }
        }
    } catch (...) {
        abandon();
        RollbackWrite();
        throw;
    }
    if (!failure.empty()) {
        abandon();
        FailWrite(failure);
    }
    // A wait that ends with a stop or past the deadline closes the connection, which rolls
    // back.
    if (!PutCopy([&] { return pq_.putCopyEnd(conn, nullptr); }, deadline)) {
        failure = OneLine(pq_.errorMessage(conn));
        abandon();
        FailWrite(failure);
    }
    // The copy's own result, then nothing more.
    Result end(NextResult(deadline, true), Clear{&pq_});
    while (PGresult* extra = NextResult(deadline, true))
        pq_.clear(extra);
    Checked(end.release(), PGRES_COMMAND_OK, true);
}

bool PgHistoryStore::PutCopy(const std::function<int()>& put, Clock::time_point deadline) {
    for (;;) {
        const int done = put();
        if (done != 0)
            return done == 1;
        // The library's buffer is full: some of it goes to the server first.
        WaitSocket(true, deadline, true);
        if (pq_.consumeInput(conn_.get()) == 0 || pq_.flush(conn_.get()) < 0)
            return false;
    }
}

void PgHistoryStore::CommitWrite() {
    Exec("COMMIT", PGRES_COMMAND_OK, true);
    inTransaction_ = false;
}

void PgHistoryStore::RollbackWrite() noexcept {
    if (inTransaction_ && conn_) {
        inTransaction_ = false;
        // A server that does not answer, or a stop, closes the connection instead: the server
        // then rolls back itself.
        try {
            if (StopRequested() || pq_.sendQuery(conn_.get(), "ROLLBACK") != 1)
                Abandon();
            else
                pq_.clear(LastResult(Deadline(), true));
        } catch (...) {
            Abandon();
        }
    }
    inTransaction_ = false;
}

void PgHistoryStore::Drain() noexcept {
    try {
        const Clock::time_point deadline = Deadline();
        while (conn_)
            if (PGresult* extra = NextResult(deadline, false))
                pq_.clear(extra);
            else
                break;
    } catch (...) {
        Abandon();
    }
}

void PgHistoryStore::ForEachRow(const std::string& sql, const std::vector<std::string>& values,
                                const std::function<void(const PGresult* row)>& each) {
    NeedConnection(false);
    PGconn* conn = conn_.get();
    std::vector<const char*> p;
    p.reserve(values.size());
    for (const std::string& v : values)
        p.push_back(v.c_str());
    const Clock::time_point deadline = Deadline();
    if (pq_.sendQueryParams(conn, sql.c_str(), static_cast<int>(p.size()), nullptr, p.data(),
                            nullptr, nullptr, 0) != 1)
        Fail("cannot read the history database", OneLine(pq_.errorMessage(conn)));
    try {
        // Without it the rows would come as one result, all of them in memory.
        if (pq_.setSingleRowMode(conn) != 1)
            Fail("cannot read the history database", OneLine(pq_.errorMessage(conn)));
        for (;;) {
            Result r(NextResult(deadline, false), Clear{&pq_});
            if (r && pq_.resultStatus(r.get()) == PGRES_SINGLE_TUPLE) {
                each(r.get());
                continue;
            }
            // The end of the rows, or the error that ended them.
            Checked(r.release(), PGRES_TUPLES_OK, false);
            break;
        }
    } catch (...) {
        Drain();
        throw;
    }
    Drain();
}

namespace {

HistoryRun RunOf(const PgClient& pq, const PGresult* r) {
    auto text = [&](int c) { return std::string(pq.getvalue(r, 0, c)); };
    HistoryRun run;
    run.id = IntOf(pq.getvalue(r, 0, 0));
    run.poName = text(1);
    run.poPath = text(2);
    run.gwVersion = text(3);
    run.language = text(4);
    run.processedOn = text(5);
    run.processedAt = text(6);
    run.logPath = pq.getvalue(r, 0, 7);
    run.logBytes = IntOf(pq.getvalue(r, 0, 8));
    run.recordedAt = text(9);
    run.mailboxes = IntOf(pq.getvalue(r, 0, 10));
    run.totalMb = RealOf(pq, r, 0, 11).value_or(0);
    return run;
}

// The mailbox whose columns (username to uid, as ForEachMailbox reads them) start at `first`.
HistoryMailbox MailboxOf(const PgClient& pq, const PGresult* r, int first) {
    auto text = [&](int c) { return std::string(pq.getvalue(r, 0, first + c)); };
    HistoryMailbox m;
    m.username = text(0);
    m.fullname = text(1);
    m.sizeMb = RealOf(pq, r, 0, first + 2);
    m.inbox = RealOf(pq, r, 0, first + 3);
    m.outbox = RealOf(pq, r, 0, first + 4);
    m.wastebin = RealOf(pq, r, 0, first + 5);
    m.limitMb = RealOf(pq, r, 0, first + 6);
    m.thresholdPct = RealOf(pq, r, 0, first + 7);
    m.exceeded = text(8);
    m.uid = text(9);
    return m;
}

// A username with A to Z made small, and nothing else changed, as the file store's NOCASE does:
// the server's lower() would follow its locale.
constexpr const char* kFoldedUsername =
    "translate(%s, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')";

std::string Folded(const char* what) {
    std::string s = kFoldedUsername;
    return s.replace(s.find("%s"), 2, what);
}

}  // namespace

std::vector<HistoryRun> PgHistoryStore::AllRuns() {
    const std::string sql = std::string("SELECT ") + kRunColumns + " FROM runs";
    std::vector<HistoryRun> runs;
    ForEachRow(sql, {}, [&](const PGresult* r) { runs.push_back(RunOf(pq_, r)); });
    SortByPostOffice(runs);
    return runs;
}

bool PgHistoryStore::ForgetRun(std::int64_t runId) {
    Transaction write = Begin();
    const std::string id = NumberText(runId);
    const Result po =
        Params("SELECT po_name, po_path FROM runs WHERE id=$1", {id}, PGRES_TUPLES_OK, true);
    if (pq_.ntuples(po.get()) == 0)
        return false;
    // The post office's lock, as a recording takes it: a recording of its runs under way is
    // waited for, and none starts until this one has committed.
    Params(kPostOfficeLock, {pq_.getvalue(po.get(), 0, 0), pq_.getvalue(po.get(), 0, 1)},
           PGRES_TUPLES_OK, true);
    const Result gone =
        Params("DELETE FROM runs WHERE id=$1 RETURNING id", {id}, PGRES_TUPLES_OK, true);
    const bool found = pq_.ntuples(gone.get()) > 0;
    Params("DELETE FROM mailboxes WHERE run_id=$1", {id}, PGRES_COMMAND_OK, true);
    write.Commit();
    return found;
}

std::vector<MailboxPoint> PgHistoryStore::MailboxOverTime(const std::string& poName,
                                                          const std::string& poPath,
                                                          const std::string& username) {
    const std::string sql =
        "SELECT r.id, r.po_name, r.po_path, r.gw_version, r.language, r.processed_on, "
        "r.processed_at, r.log_path, r.log_bytes, r.recorded_at, r.mailboxes, r.total_mb, "
        "m.username, m.fullname, m.size_mb, m.inbox, m.outbox, m.wastebin, m.limit_mb, "
        "m.threshold_pct, m.exceeded, m.uid FROM runs r JOIN mailboxes m ON m.run_id = r.id "
        "WHERE r.po_name=$1 AND r.po_path=$2 AND " +
        Folded("m.username") + " = " + Folded("$3") +
        " ORDER BY r.processed_at COLLATE \"C\", r.id, m.seq";
    std::vector<MailboxPoint> points;
    ForEachRow(sql, {ServerText(poName), ServerText(poPath), ServerText(username)},
               [&](const PGresult* r) {
                   points.push_back({RunOf(pq_, r), MailboxOf(pq_, r, 12)});
               });
    return points;
}

std::vector<HistoryRun> PgHistoryStore::Runs(const std::string& poName, const std::string& poPath) {
    // Ordered by bytes, as the file store orders its texts, whatever the database's collation.
    const std::string sql = std::string("SELECT ") + kRunColumns +
                            " FROM runs WHERE po_name=$1 AND po_path=$2 "
                            "ORDER BY processed_at COLLATE \"C\", id";
    std::vector<HistoryRun> runs;
    ForEachRow(sql, {ServerText(poName), ServerText(poPath)},
               [&](const PGresult* r) { runs.push_back(RunOf(pq_, r)); });
    return runs;
}

std::vector<HistoryRun> PgHistoryStore::LatestRuns() {
    const std::string sql = std::string("SELECT DISTINCT ON (po_name, po_path) ") + kRunColumns +
                            " FROM runs ORDER BY po_name, po_path, processed_at COLLATE \"C\" "
                            "DESC, id DESC";
    std::vector<HistoryRun> runs;
    ForEachRow(sql, {}, [&](const PGresult* r) { runs.push_back(RunOf(pq_, r)); });
    // By the log's own bytes, as the file store sorts them.
    std::sort(runs.begin(), runs.end(), [](const HistoryRun& a, const HistoryRun& b) {
        return std::tie(a.poName, a.poPath) < std::tie(b.poName, b.poPath);
    });
    return runs;
}

std::optional<HistoryRun> PgHistoryStore::RunBefore(const HistoryRun& run) {
    std::optional<HistoryRun> before;
    ForEachRow(std::string("SELECT ") + kRunColumns +
                   " FROM runs WHERE po_name=$1 AND po_path=$2 AND processed_at COLLATE \"C\" < "
                   "$3 ORDER BY processed_at COLLATE \"C\" DESC, id DESC LIMIT 1",
               {ServerText(run.poName), ServerText(run.poPath), ServerText(run.processedAt)},
               [&](const PGresult* r) { before = RunOf(pq_, r); });
    return before;
}

bool PgHistoryStore::HoldsRun(const HistoryRun& r) {
    bool found = false;
    ForEachRow(
        "SELECT 1 FROM runs WHERE id=$1 AND po_name=$2 AND po_path=$3 AND processed_on=$4 AND "
        "recorded_at=$5",
        {NumberText(r.id), ServerText(r.poName), ServerText(r.poPath), ServerText(r.processedOn),
         ServerText(r.recordedAt)},
        [&found](const PGresult*) { found = true; });
    return found;
}

// One query reads a run in one snapshot: a run recorded again meanwhile is read whole or not at
// all.
void PgHistoryStore::ForEachMailbox(std::int64_t runId, const EachMailbox& each) {
    ForEachRow(
        "SELECT username, fullname, size_mb, inbox, outbox, wastebin, limit_mb, threshold_pct, "
        "exceeded, uid FROM mailboxes WHERE run_id=$1 ORDER BY seq",
        {NumberText(runId)}, [&](const PGresult* r) {
            HistoryMailbox m = MailboxOf(pq_, r, 0);
            each(m);
        });
}

void PgHistoryStore::ForEachSize(std::int64_t runId, const EachSize& each) {
    ForEachRow("SELECT username, size_mb FROM mailboxes WHERE run_id=$1 ORDER BY seq",
               {NumberText(runId)},
               [&](const PGresult* r) { each(pq_.getvalue(r, 0, 0), RealOf(pq_, r, 0, 1)); });
}

void PgHistoryStore::ForEachSizeAndLimits(std::int64_t runId, const EachSizeAndLimits& each) {
    ForEachRow(
        "SELECT username, size_mb, limit_mb, threshold_pct, exceeded FROM mailboxes "
        "WHERE run_id=$1 ORDER BY seq",
        {NumberText(runId)}, [&](const PGresult* r) {
            each({pq_.getvalue(r, 0, 0), pq_.getvalue(r, 0, 4), RealOf(pq_, r, 0, 1),
                  RealOf(pq_, r, 0, 2), RealOf(pq_, r, 0, 3)});
        });
}

std::optional<std::string> PgHistoryStore::AlertSentAt(const HistoryRun& r) {
    // A store of an earlier version may not have the table yet: then nothing was sent.
    bool table = false;
    ForEachRow("SELECT 1 WHERE to_regclass('alerts_sent') IS NOT NULL", {},
               [&table](const PGresult*) { table = true; });
    if (!table)
        return std::nullopt;
    std::optional<std::string> sentAt;
    ForEachRow(
        "SELECT sent_at FROM alerts_sent WHERE po_name=$1 AND po_path=$2 AND processed_on=$3",
        {ServerText(r.poName), ServerText(r.poPath), ServerText(r.processedOn)},
        [&](const PGresult* row) { sentAt = pq_.getvalue(row, 0, 0); });
    return sentAt;
}

void PgHistoryStore::RememberAlertSent(const HistoryRun& r, const std::string& sentAt) {
    Transaction write = Begin();
    // The schema's lock: two runs that add the table at once would otherwise clash.
    Exec(kSchemaLock, PGRES_TUPLES_OK, true);
    Exec(kAlertsSentTable, PGRES_COMMAND_OK, true);
    Params(
        "INSERT INTO alerts_sent (po_name, po_path, processed_on, sent_at) VALUES ($1, $2, $3, "
        "$4) ON CONFLICT (po_name, po_path, processed_on) DO UPDATE SET sent_at=EXCLUDED.sent_at",
        {ServerText(r.poName), ServerText(r.poPath), ServerText(r.processedOn), ServerText(sentAt)},
        PGRES_COMMAND_OK, true);
    write.Commit();
}

}  // namespace k32
