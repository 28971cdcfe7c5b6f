#include "app/RunProcessing.h"

#include "alert/AlertMessage.h"
#include "alert/AlertRule.h"
#include "alert/AlertSwitch.h"
#include "alert/SendMail.h"
#include "analysis/Sorting.h"
#include "analysis/Totals.h"
#include "commit/CommitRun.h"
#include "commit/FileJournal.h"
#include "commit/PendingFiles.h"
#include "commit/TemporaryFiles.h"
#include "history/ConnectionString.h"
#include "history/HistoryStore.h"
#include "history/RecordHistory.h"
#include "logread/ExpireReader.h"
#include "logread/HeaderReader.h"
#include "logread/Keywords.h"
#include "logread/UserReaders.h"
#include "metrics/MetricsFile.h"
#include "report/CsvReport.h"
#include "report/MhtExpireReport.h"
#include "report/MhtMailboxReport.h"
#include "report/ResultGrid.h"
#include "state/DebugLog.h"
#include "state/KeywordTable.h"
#include "state/ParallelJobs.h"
#include "state/StopCheck.h"
#include "text/Cp1252Utf8.h"
#include "text/Errors.h"
#include "text/LogDates.h"
#include "text/TextHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>

namespace k32 {

RunRequest MakeRunRequest(const ReportSettings& settings, bool windowMode) {
    RunRequest request;
    request.settings = settings;
    request.inputPath = settings.InputPath.str();
    request.basePath = settings.OutputBasePath.str();
    request.history = {settings.KeepHistory, settings.HistoryFile};
    request.windowMode = windowMode;
    return request;
}

namespace {

void FormReportPaths(const std::string& base, RunSummary& sum) {
    sum.CsvReportPath = base + ".csv";
    sum.MhtReportPath = base + ".mht";
    sum.OutputFolder = OutputFolderOf(base);
}

// The metrics file of a run that asks for one: where it goes and when the run started.
struct MetricsTarget {
    const std::string& path;
    std::uint32_t maxNearLimit;
    bool fullname;
    std::chrono::steady_clock::time_point started;
};

// The alert e-mail of a run that asks for one, with history kept.
struct AlertTarget {
    std::vector<std::string> addresses;
    std::uint32_t days;
    std::string from;  // empty: the mail program's own sender
};

// The alert of the settings; addresses that do not read raise the conversion error saying so.
AlertTarget AlertTargetOf(const ReportSettings& settings) {
    try {
        std::string from;
        if (!settings.AlertFrom.empty()) {
            if (std::string problem = AlertAddressProblem(settings.AlertFrom); !problem.empty())
                throw KestramaError(ErrorKind::Conversion, "the sender " + problem);
            from = settings.AlertFrom;
        }
        return {ReadAlertSwitch(settings.AlertAddresses).addresses,
                std::min(settings.AlertDays, kMaxAlertDays), from};
    } catch (const KestramaError& e) {
        throw KestramaError(ErrorKind::Conversion,
                            std::string("the alert e-mail addresses cannot be used: ") + e.what());
    }
}

// What a mailbox run does besides writing its two reports; each part is optional.
struct RunExtras {
    HistoryStore* store = nullptr;  // the history the run is recorded in
    std::string logPath, storeLocation;
    const MetricsTarget* metrics = nullptr;
    const AlertTarget* alert = nullptr;  // only with a store
};

// Stages the metrics file from the table's figures, when one is asked for; `history` gives the
// days to the limit.
void StageMetrics(const MetricsTarget* metrics, std::optional<RunMetrics>& figures,
                  const HistoryRecording* history, PendingFiles& pending) {
    if (!metrics)
        return;
    if (history)
        AddReachingLimit(*figures, history->ReachingLimit(), metrics->maxNearLimit);
    figures->withFullname = metrics->fullname;
    figures->previousSuccess = PreviousLastSuccess(metrics->path);
    figures->endedAt = SecondsNow();
    figures->durationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - metrics->started).count();
    StageMetricsFile(metrics->path, MetricsText(*figures), pending);
}

// A run whose alert could not be sent is no success: its metrics file is written again with the
// success series 0 and the last success before it, the run's figures kept. A file that cannot
// be written is said; the run's own outcome stands.
void MarkAlertFailed(RunContext& ctx, const MetricsTarget& metrics, RunMetrics& figures,
                     const std::string& basePath) {
    figures.success = false;
    try {
        PendingFiles pending;
        StageMetricsFile(metrics.path, MetricsText(figures), pending);
        CommitRun(pending, {basePath, metrics.path});
    } catch (const KestramaError& e) {
        const std::string line = std::string("Metrics file not written: ") + e.what();
        AddProgressLine(ctx, line);
        if (ctx.notice)
            ctx.notice(line);
    }
}

// Sends the alert of a committed run when it names any mailbox and the store does not remember
// sending it already (the same log recorded again), the trend page just written attached; says
// what it did. Returns why the mail could not be sent, or empty.
std::string SendAlert(RunContext& ctx, const AlertTarget& alert, const AlertList& named,
                      const HistoryRecording& recording, HistoryStore& store,
                      const std::string& basePath) {
    if (named.Count() == 0) {
        AddDebugLine(ctx, "Alert",
                     "not sent: no mailbox entered amber or red or came within " +
                         std::to_string(alert.days) + " days of its limit");
        return {};
    }
    const HistoryRun run = recording.Recorded();
    if (const std::optional<std::string> sent = store.AlertSentAt(run)) {
        const std::string line =
            "Alert not sent: the alert of the run of " + run.processedAt.substr(0, 10) + " of " +
            ReadableUtf8FromStored(run.poName) + " was sent already, at " + *sent + " UTC";
        // Seen in a batch run too: a retry by a timer says why no mail came.
        AddProgressLine(ctx, line);
        AddDebugLine(ctx, "Alert", line);
        if (ctx.notice)
            ctx.notice(line);
        return {};
    }
    AlertMail mail;
    mail.to = alert.addresses;
    mail.from = alert.from;
    mail.sentAt = std::time(nullptr);
    mail.messageId = NewMessageId(mail.sentAt);
    mail.po = run.poName;
    mail.runDate = run.processedAt.substr(0, 10);
    if (recording.PreviousRun())
        mail.previousDate = recording.PreviousRun()->processedAt.substr(0, 10);
    mail.days = alert.days;
    mail.count = named.Count();
    mail.mailboxes = named.Listed();
    const std::string page = basePath + "-trends.html";
    mail.attachmentName = page.substr(page.rfind('/') + 1);
    std::ifstream in(page, std::ios::binary);
    mail.attachment.assign(std::istreambuf_iterator<char>(in), {});
    // The mail program is killed at its deadline or when the run is stopped.
    const std::string problem = !in && !in.eof() ? "the trend page could not be read: " + page
                                                 : SendMail(MailProgram(), AlertMessageText(mail),
                                                            ctx.stop, MailDeadline(), mail.from);
    const std::string line = problem.empty()
                                 ? "Alert sent to " + JoinAlertAddresses(mail.to) + ": " +
                                       AlertSubject(mail.count, ReadableUtf8FromStored(mail.po))
                                 : "The alert was not sent: " + problem;
    AddProgressLine(ctx, line);
    AddDebugLine(ctx, "Alert", line);
    // The mail is out: a store that cannot remember it only means that a re-run sends it again.
    if (problem.empty()) {
        try {
            store.RememberAlertSent(run, IsoUtc(mail.sentAt));
        } catch (const KestramaError& e) {
            const std::string warning =
                std::string("The history could not remember that the alert was sent: ") + e.what();
            AddProgressLine(ctx, warning);
            AddDebugLine(ctx, "Alert", warning);
            if (ctx.notice)
                ctx.notice(warning);
        }
    }
    // A stopped run ends as stopped; its reports and record are in place already.
    StopIfAsked(ctx);
    return problem.empty() ? std::string() : line;
}

// Both reports are written at the same time, each on its own thread into its own temporary
// file, and then replace the previous pair together: a run that fails on the way leaves both
// previous reports, never a new CSV beside an old web report.
//
// With history kept, the run's snapshot is recorded in an open transaction and the trend
// reports are staged beside them; the transaction commits only once every file is in place, and
// a failed commit puts the previous files back. So a run records its snapshot and replaces its
// reports, or does neither.
//
// The metrics file, when asked for, is staged last and committed with the other files. The
// alert, when asked for, is sent once all is committed; returns why it could not be, or empty.
std::string WriteMailboxReports(RunContext& ctx, const MailboxReportData& data,
                                const std::string& basePath, const RunExtras& extras = {}) {
    HistoryStore* const store = extras.store;
    const MetricsTarget* const metrics = extras.metrics;
    const RunFiles files{basePath, metrics ? metrics->path : std::string()};
    // The store records the run while the reports are written; an alert compares the bands
    // with the previous run's.
    std::optional<HistoryRecording> recording;
    if (store)
        recording.emplace(*store, data.table, data.summary, extras.logPath,
                          extras.alert != nullptr);
    PendingFiles csv, mht;
    // The metrics file's figures are taken from the table beside the writers.
    std::optional<RunMetrics> figures;
    std::vector<ParallelJob> jobs = {
        [&](RunContext& job) { StageCsvReport(job, data, csv); },
        [&](RunContext& job) { StageMhtMailboxReport(job, data, mht); }};
    if (metrics)
        jobs.push_back([&](RunContext&) { figures = MetricsOfTable(data.table, data.summary); });
    RunJobsInOrder(ctx, jobs);
    csv.TakeFrom(mht);
    // A stop asked for up to here leaves every earlier file and record as it was.
    StopIfAsked(ctx);
    if (!store) {
        StageMetrics(metrics, figures, nullptr, csv);
        CommitRun(csv, files);
        return {};
    }
    PendingFiles trends;
    // The alert's mailboxes are taken from the trends' rows as they come.
    std::optional<AlertList> named;
    EachRow watch;
    if (extras.alert) {
        named.emplace(extras.alert->days);
        watch = [&named](const GrowthRow& row) { named->Add(row); };
    }
    recording->Stage(ctx, basePath, data.settings.CSVSeperator.str(), trends,
                     data.settings.DECSeperator.str(), watch);
    csv.TakeFrom(trends);
    StageMetrics(metrics, figures, &*recording, csv);
    StopIfAsked(ctx);
    // The record commits first, then the files follow; the journal lets the next run finish
    // the files (or remove them, when the record did not get in) after a kill in between.
    // Where the record and the trend reports go. The debug log says it before the commit: a
    // debug log that fails then fails the run before anything changed, never after.
    const std::string& storeLocation = extras.storeLocation;
    const std::string where = HistoryStoreShown(storeLocation);
    const std::string trendFiles = basePath + "-trends.html, " + basePath + "-trends.csv";
    AddDebugLine(ctx, "Recording the run into", where);
    AddDebugLine(ctx, "Trend reports", trendFiles);
    CommitRun(csv, files, JournalFacts(storeLocation, recording->Recorded()),
              [&recording] { recording->Commit(); });
    AddProgressLine(ctx, "Recorded in the history: " + where);
    AddProgressLine(ctx, "Trend reports written: " + trendFiles);
    if (!extras.alert)
        return {};
    const std::string problem = SendAlert(ctx, *extras.alert, *named, *recording, *store, basePath);
    if (!problem.empty() && metrics)
        MarkAlertFailed(ctx, *metrics, *figures, basePath);
    return problem;
}

void SayRecovered(RunContext& ctx, const std::string& line) {
    AddProgressLine(ctx, line);
    AddDebugLine(ctx, "Recovery", line);
    if (ctx.notice)
        ctx.notice(line);
}

}  // namespace

void RecoverInterruptedRun(RunContext& ctx, const std::string& basePath,
                           const std::string& historyLocation, const std::string& metricsFile) {
    const RunFiles files{basePath, metricsFile};
    const std::string journal = files.Journal();
    std::string unasked;
    const RunRecovery done = RecoverRun(files, [&](const FileJournal& j) -> std::optional<bool> {
        try {
            return JournalRunRecorded(j, historyLocation, ctx.stop);
        } catch (const KestramaError& e) {
            unasked = JournalStore(j) + " (" + e.what() +
                      (e.where.empty() ? std::string() : ": " + e.where) + ")";
            return std::nullopt;
        }
    });
    switch (done.journal.what) {
        case Recovery::None:
            break;
        case Recovery::Finished:
            SayRecovered(ctx, "An interrupted run's reports were put in place: " + basePath);
            break;
        case Recovery::Undone:
            SayRecovered(ctx,
                         "An interrupted run's unfinished reports were removed, as the history "
                         "does not hold its run: " +
                             basePath);
            break;
        case Recovery::Unreadable:
            SayRecovered(ctx,
                         "A journal beside the reports was not followed, as it is damaged or "
                         "not this user's: " +
                             journal);
            break;
        case Recovery::Deferred:
            // Nothing is changed: removing the files could undo a run that the history holds.
            // A later run that can ask the history finishes or removes them.
            throw RecoveryDeferred(
                ErrorKind::InputOutput,
                "an interrupted run's reports were left as they are, as the history database "
                "could not be asked whether it holds the run: " +
                    unasked + "; its journal: " + journal);
    }
    for (const std::string& refused : done.journal.refused)
        AddDebugLine(ctx, "Not a file of the interrupted run, left alone", refused);
    for (const std::string& removed : done.removed)
        AddDebugLine(ctx, "Removed a stale temporary file", removed);
}

namespace {

void RecoverInterruptedRun(RunContext& ctx, const RunRequest& request) {
    RecoverInterruptedRun(ctx, request.basePath, request.history.location,
                          request.settings.MetricsFile);
}

// Points the readers' encoding scan of `ctx` at evidence of its own while it lives; the run's
// encoding is what the readers saw.
class EncodingScope {
  public:
    explicit EncodingScope(RunContext& ctx) : ctx_(ctx), before_(ctx.encodingSeen) {
        ctx.encodingSeen = &seen_;
    }
    ~EncodingScope() { ctx_.encodingSeen = before_; }
    EncodingScope(const EncodingScope&) = delete;
    EncodingScope& operator=(const EncodingScope&) = delete;
    TextEncoding Encoding() const { return seen_.Encoding(); }

  private:
    RunContext& ctx_;
    EncodingEvidence* before_;
    EncodingEvidence seen_;
};

void DoneWritingFiles(RunContext& ctx) {
    if (!ctx.windowMode)
        return;
    AddProgressLine(ctx, "Done writing files, check the tabs for the results");
    AddProgressLine(ctx, "");
}

// The window's grid shows what the CSV report holds; a batch run has none.
void FillGridOf(RunContext& ctx, RunResult& result) {
    if (ctx.windowMode)
        result.grid = FillResultGrid(ctx, result.log.mailboxes);
}

void RunMailboxBranch(RunContext& ctx, const RunRequest& request, const KeywordTable& keywords,
                      RunResult& result, std::chrono::steady_clock::time_point started) {
    AddDebugLine(ctx, "Statistics detected", "yes");
    RunSummary& sum = result.log.summary;
    const LogHeader& header = result.log.header;
    ReadMailboxHeader(ctx, header, keywords, sum);
    // A history store that cannot be used fails the run before the log is read.
    std::unique_ptr<HistoryStore> store;
    if (request.history.keep)
        store = OpenHistoryStore(request.history.location, ctx.stop);
    // So do alert addresses that are not addresses (a settings file edited by hand).
    const ReportSettings& settings = request.settings;
    std::optional<AlertTarget> alert;
    if (store && !settings.AlertAddresses.empty())
        alert = AlertTargetOf(settings);
    MailboxTable table = ReadMailboxes(ctx, request.inputPath, keywords, sum, request.readPlan);
    // Summed while the records still lie in memory in order; a size that does not convert is
    // then named by the totals after the sort, as before.
    const SizeSums sizes = SumSizes(table);
    SortMailboxes(ctx, table, settings.Sort, settings.SortDir);
    ComputeTotals(ctx, table, sum, sizes);
    AddProgressLine(ctx, "Done processing");
    const std::uint32_t top = SelectAboveValue(ctx, table, settings, result.topCount);
    const MetricsTarget metrics{settings.MetricsFile, settings.MetricsMailboxes,
                                settings.MetricsFullname, started};
    RunExtras extras{store.get(), request.inputPath, request.history.location,
                     settings.MetricsFile.empty() ? nullptr : &metrics, alert ? &*alert : nullptr};
    result.alertProblem = WriteMailboxReports(
        ctx, {table, sum, settings, ReportRows(top, table.Count())}, request.basePath, extras);
    result.log.mailboxes = std::move(table);
    result.topCount = top;
    result.historyRecorded = store != nullptr;
    FillGridOf(ctx, result);
    DoneWritingFiles(ctx);
}

void RunExpireBranch(RunContext& ctx, const RunRequest& request, KeywordTable& keywords,
                     RunResult& result) {
    AddProgressLine(ctx, "exp detected");
    RunSummary& sum = result.log.summary;
    {
        EncodingScope scan(ctx);
        result.log.expires =
            RunExpReport3(ctx, request.inputPath, keywords, result.log.header, sum);
        sum.encoding = scan.Encoding();
    }
    // The General Information table shows what this log's header gives.
    const LogHeader& header = result.log.header;
    sum.processedOn = ReadProcessedOn(ctx, header, keywords);
    sum.pathToPO = ReadPathToPO(ctx, header, keywords);
    sum.postOfficeName = ReadPostOfficeName(ctx, header, keywords);
    const ExpireReportData data{result.log.expires, sum, request.settings,
                                ReportRows(result.topCount, result.log.expires.Count())};
    // Through the journal and lock of the reports, as every file of a run.
    PendingFiles pending;
    StageMhtExpireReport(ctx, data, pending);
    CommitRun(pending, {request.basePath, request.settings.MetricsFile});
    DoneWritingFiles(ctx);
}

// The reports' folder must exist before the log is read: a mistyped destination fails at once,
// not after reading a large log. An empty folder is the working folder.
void CheckOutputFolder(const std::string& folder) {
    if (folder.empty())
        return;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw KestramaError(ErrorKind::InputOutput, "Path not found", folder);
}

// Opens the log once for reading, so that a log that cannot be read is reported before the
// reports' folder is looked at. (Without blocking: a FIFO without a writer is refused when it
// is read.)
void CheckLogReadable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        ThrowIoError(errno, path);
    ::close(fd);
}

}  // namespace

void ReadMailboxHeader(RunContext& ctx, const LogHeader& header, const KeywordTable& keywords,
                       RunSummary& sum) {
    sum.versionText = ReadVersion(ctx, header, keywords);
    sum.groupWise5 = IsGroupWise5(sum.versionText.view());
    sum.processedOn = ReadProcessedOn(ctx, header, keywords);
    sum.pathToPO = ReadPathToPO(ctx, header, keywords);
    sum.postOfficeName = ReadPostOfficeName(ctx, header, keywords);
}

// The reader is chosen by the first three characters of the version text.
MailboxTable ReadMailboxes(RunContext& ctx, const std::string& path, const KeywordTable& keywords,
                           RunSummary& sum, const ReadPlan& plan) {
    EncodingScope scan(ctx);
    std::string_view prefix = sum.versionText.view().substr(0, 3);
    MailboxTable table;
    if (prefix == "5.5") {
        table = ReadUsersGW55(ctx, path, keywords, plan);
    } else {
        if (prefix != "6.0" && prefix != "6.5" && prefix != "7.0" && prefix != "8.0")
            AddProgressLine(ctx, "No compatible version found, trying anyway");
        table = ReadUsersGW6(ctx, path, keywords, plan);
    }
    sum.encoding = scan.Encoding();
    return table;
}

std::string OutputFolderOf(const std::string& basePath) {
    auto slash = basePath.rfind('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return basePath.substr(0, slash);
}

namespace {

// Says a line the user must see, in the window and in a batch run alike.
void SayToUser(RunContext& ctx, const std::string& line) {
    AddProgressLine(ctx, line);
    if (ctx.notice)
        ctx.notice(line);
}

// A run that asked for a metrics file and wrote no mailbox figures marks the file failed, the
// last good figures kept. A file that cannot be written is said; the run's own outcome stands.
void MarkMetricsFailed(RunContext& ctx, const RunRequest& request) {
    const std::string& path = request.settings.MetricsFile;
    try {
        WriteFailedRunMetrics(path, SecondsNow(), FailedRunLabelsOf(path, request.inputPath),
                              request.basePath);
    } catch (const KestramaError& e) {
        SayToUser(ctx, std::string("Metrics file not written: ") + e.what());
    }
}

RunResult RunLog(const RunRequest& request, RunContext& ctx) {
    const auto started = std::chrono::steady_clock::now();
    RunResult result;
    RunSummary& sum = result.log.summary;
    FormReportPaths(request.basePath, sum);
    result.topCount = request.settings.TOP;
    CheckLogReadable(request.inputPath);
    CheckOutputFolder(sum.OutputFolder.str());
    RecoverInterruptedRun(ctx, request);
    const std::uint64_t sourceFileSize = FileSizeOf(request.inputPath);
    if (ctx.windowMode) {
        AddProgressLine(ctx, "Opening file: " + request.inputPath);
        AddProgressLine(ctx, "Source FileSize : " + std::to_string(sourceFileSize));
    }
    KeywordTable keywords = EnglishKeywordTable();
    result.log.header = ReadLogHeader(ctx, request.inputPath, keywords);
    DetectLogLanguage(ctx, result.log.header, keywords, sum);
    const bool mailbox = IsMailboxStatistics(result.log.header, keywords);
    const bool expire = IsExpireStatistics(result.log.header, keywords);
    if (mailbox)
        RunMailboxBranch(ctx, request, keywords, result, started);
    if (expire)
        RunExpireBranch(ctx, request, keywords, result);
    result.mailboxRun = mailbox;
    result.expireRun = expire;
    if (mailbox || expire) {
        result.outcome = RunOutcome::ReportsWritten;
        return result;
    }
    AddDebugLine(ctx, "Statistics detected", "no");
    result.outcome = RunOutcome::NoStatistics;
    return result;
}

}  // namespace

RunResult RunProcessing(const RunRequest& request, RunContext& ctx) {
    const std::string& metrics = request.settings.MetricsFile;
    if (metrics.empty())
        return RunLog(request, ctx);
    // A folder the file cannot be written into fails the run before the log is read, and
    // leaves no failed run's file to write.
    CheckMetricsFolder(metrics);
    RunResult result;
    try {
        result = RunLog(request, ctx);
    } catch (const RunStopped&) {
        // Closing the window stops the run; that is no failure of the post office's run.
        throw;
    } catch (const CommitRefused&) {
        // The reports may not be changed now (their lock is another's, or a killed run's files
        // wait for the history): the metrics file, one of their files, neither.
        throw;
    } catch (...) {
        MarkMetricsFailed(ctx, request);
        throw;
    }
    if (result.outcome == RunOutcome::NoStatistics)
        MarkMetricsFailed(ctx, request);
    else if (!result.mailboxRun)
        SayToUser(ctx, "The log holds no mailbox statistics; the metrics file is left as it was: " +
                           metrics);
    return result;
}

RunResult ReSortAndRewrite(const RunRequest& request, RunContext& ctx) {
    const RunResult& last = *request.resortOf;
    RunResult result;
    result.outcome = RunOutcome::ReportsWritten;
    result.mailboxRun = true;
    result.log.header = last.log.header;
    result.log.summary = last.log.summary;
    result.topCount = last.topCount;
    result.log.mailboxes = last.log.mailboxes.Clone();
    MailboxTable& table = result.log.mailboxes;
    // The reports are rewritten where the last run wrote them, whatever the destination box
    // holds now; the journal and the recovery go with them.
    std::string base = result.log.summary.CsvReportPath.str();
    if (base.ends_with(".csv"))
        base.resize(base.size() - 4);
    else
        base = request.basePath;
    RecoverInterruptedRun(ctx, base, request.history.location, request.settings.MetricsFile);
    SortMailboxes(ctx, table, request.settings.Sort, request.settings.SortDir);
    WriteMailboxReports(
        ctx,
        {table, result.log.summary, request.settings, ReportRows(result.topCount, table.Count())},
        base);
    FillGridOf(ctx, result);
    return result;
}

RunResult RunExpireReportOnly(const RunRequest& request, RunContext& ctx) {
    RunResult result;
    KeywordTable keywords = EnglishKeywordTable();
    result.log.expires =
        RunExpReport3(ctx, request.inputPath, keywords, result.log.header, result.log.summary);
    return result;
}

}  // namespace k32
