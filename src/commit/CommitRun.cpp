/*
 * Puts a run's staged files in place through the journal of its reports, finishes or undoes what a
 * killed run left there, and reads a previous file only when it is this user's own. CommitRun sets
 * the journal and its facts on the pending files, then commits them all. RecoverRun recovers the
 * old journal first; unless the history deferred it, it then removes stale temporaries of the
 * targets and of the journal.
 */
#include "commit/CommitRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "commit/TemporaryFiles.h"

namespace k32 {

std::vector<std::string> RunFiles::Targets() const {
    std::vector<std::string> targets{basePath + ".csv", basePath + ".mht",
                                     basePath + "-trends.html", basePath + "-trends.csv"};
    if (!metricsFile.empty())
        targets.push_back(metricsFile);
    return targets;
}

void CommitRun(PendingFiles& files, const RunFiles& run,
               std::vector<std::pair<std::string, std::string>> facts,
               const std::function<void()>& storeCommit) {
    // The journal and its facts are set before CommitAll, which commits through them.
    files.SetJournal(run.Journal(), std::move(facts));
    files.CommitAll(storeCommit);
}

RunRecovery RecoverRun(const RunFiles& run,
                       const std::function<std::optional<bool>(const FileJournal&)>& recorded) {
    RunRecovery done;
    const std::string journal = run.Journal();
    try {
        done.journal = RecoverFiles(journal, recorded);
    } catch (const CommitRefused&) {
        // Caught first, so a RecoveryDeferred keeps its own type instead of being rewrapped by the
        // branch below.
        throw;
    } catch (const KestramaError& e) {
        // A recovery that could not finish keeps its journal: nothing else may be written to
        // these reports until a later run finishes it.
        throw CommitRefused(e.kind, e.what(), e.where);
    }
    // Deferred leaves everything, stale temporaries included, for a later run.
    if (done.journal.what == Recovery::Deferred)
        return done;
    std::vector<std::string> mine = run.Targets();
    // WriteJournal stages the journal beside its name, so its temporaries are stale ones too.
    mine.push_back(journal);
    done.removed = RemoveStaleTemporaries(mine);
    return done;
}

std::optional<std::string> ReadOwnPreviousFile(const std::string& path, std::size_t maxBytes) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // The size is checked before any allocation: with maxBytes of 1 MiB, a 2 MiB file is refused
    // unread.
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        // A file that shrank since the fstat keeps only what was read; the text is cut to that
        // below.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

}  // namespace k32
