#pragma once
// The one way a run puts its files in place: every file a run writes (the CSV, the web report,
// the expire report, the trend reports, the metrics file) is staged as a temporary file and
// committed together through the journal of its reports, with the history's record when there
// is one; and every run on the same reports first finishes or undoes what a killed run left.
// Mailbox runs, expire runs, runs of both kinds, re-sorts, failed runs (their metrics file) and
// `history report` all meet at the same journal and lock, however they spell the reports' path.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commit/FileJournal.h"
#include "commit/PendingFiles.h"
#include "text/Errors.h"

namespace k32 {

// The files of the reports at `basePath` (and the metrics file, when the run has one).
struct RunFiles {
    std::string basePath, metricsFile;

    std::string Journal() const { return JournalPathOf(basePath); }
    // The files a run on these reports may write: the CSV, the web report, the two trend
    // reports, the metrics file.
    std::vector<std::string> Targets() const;
};

// Raised when a killed run's journal could not be finished or undone because the history
// could not be asked: everything is left as it was, for a later run.
struct RecoveryDeferred : CommitRefused {
    using CommitRefused::CommitRefused;
};

// Commits `files` through the journal of `run`: `storeCommit`, when given, commits the history
// record that `facts` describe, after the journal is on disk and before any file is renamed.
// See PendingFiles::CommitAll.
void CommitRun(PendingFiles& files, const RunFiles& run,
               std::vector<std::pair<std::string, std::string>> facts = {},
               const std::function<void()>& storeCommit = {});

// What RecoverRun did: the journal's recovery, and the stale temporary files it removed.
struct RunRecovery {
    RecoveryResult journal;
    std::vector<std::string> removed;
};

// Recovers what a killed run on `run`'s reports left (RecoverFiles over its journal), then
// removes the stale temporary files of its targets in every folder they lie in. A recovery that
// could not ask the history removes nothing (RecoveryDeferred); one that fails part-way keeps
// its journal and raises CommitRefused with the error.
RunRecovery RecoverRun(const RunFiles& run,
                       const std::function<std::optional<bool>(const FileJournal&)>& recorded);

// The content of the previous file at `path` when it is a regular file of this user's of at most
// `maxBytes`; none otherwise (another user's file, a link, a file that cannot be read). A link at
// the name is never followed.
std::optional<std::string> ReadOwnPreviousFile(const std::string& path, std::size_t maxBytes);

}  // namespace k32
