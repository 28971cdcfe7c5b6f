#include "commit/PendingFiles.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "text/Errors.h"

namespace k32 {

namespace {

// A second name for the file at `target` (a link, so the file itself is untouched, and a
// symbolic link stays a link): the way back if a later file of the set cannot be put in place.
// The link is a temporary file of the target and is held under its lock like one, so that no
// cleaner takes it for a stale file. Empty when there is no such file, or when the file system
// has no hard links.
struct Previous {
    std::string name;
    UniqueFd lock;
};

Previous KeepPrevious(const std::string& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        Previous keep{TemporaryNameBeside(target), {}};
        if (::link(target.c_str(), keep.name.c_str()) != 0) {
            if (errno != EEXIST)
                return {};
            continue;
        }
        // A symbolic link cannot be opened without following it; no cleaner opens it either.
        keep.lock =
            UniqueFd(::open(keep.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!keep.lock)
            return keep;
        while (::flock(keep.lock.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat named {};
        if (::lstat(keep.name.c_str(), &named) == 0)
            return keep;  // still there: no cleaner took it before the lock
    }
    return {};
}

struct Replaced {
    std::string target;
    Previous previous;  // its kept name, empty when there was none
    bool hadPrevious;
};

// Renames `from` over `to`; a failure is tried twice more, as after a commit the rename must
// happen. 0 or the error.
int RenameInsisting(const std::string& from, const std::string& to, int tries) {
    int err = 0;
    for (int i = 0; i < tries; ++i) {
        if (std::rename(from.c_str(), to.c_str()) == 0)
            return 0;
        err = errno;
        if (err == ENOENT || err == EISDIR || err == ENOTDIR)
            break;
    }
    return err;
}

}  // namespace

PendingFiles::~PendingFiles() {
    for (const FinishedFile& f : files_)
        if (!f.temporary.empty())
            ::unlink(f.temporary.c_str());
}

void PendingFiles::CommitAll(const std::function<void()>& lastStep) {
    const bool journal = !journalPath_.empty();
    std::optional<CommitLock> lock;
    if (journal) {
        lock.emplace(journalPath_);
        // A journal of this user's that a recovery left (it could not ask the history) stays
        // until a recovery finishes it: written over, its files would be lost. Another user's
        // file at the name is replaced by the new journal.
        struct stat st {};
        if (::lstat(journalPath_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            throw CommitRefused(ErrorKind::InputOutput,
                                "an interrupted run's journal is still to be finished",
                                journalPath_);
    }
    // A folder at a target's name cannot be replaced: found before anything is committed.
    for (const FinishedFile& f : files_) {
        struct stat st {};
        if (::lstat(f.target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            ThrowIoError(EISDIR, f.target, true);
    }
    if (journal) {
        // Without a last step the journal is committed as it is written.
        FileJournal j{journalFacts_, {}, true, !lastStep};
        for (const FinishedFile& f : files_) {
            struct stat st {};
            const int got = f.lock ? ::fstat(f.lock.get(), &st) : ::lstat(f.temporary.c_str(), &st);
            if (got != 0)
                ThrowIoError(errno, f.target, true);
            j.files.push_back({CanonicalPath(f.temporary), CanonicalPath(f.target),
                               static_cast<std::uint64_t>(st.st_dev),
                               static_cast<std::uint64_t>(st.st_ino)});
        }
        WriteJournal(journalPath_, j);
    }
    std::exception_ptr failure;
    if (lastStep) {
        try {
            lastStep();
        } catch (...) {
            if (journal)
                RemoveJournal(journalPath_);
            throw;
        }
        if (journal) {
            // The commit point of the files: from here the next run finishes them from the
            // journal alone. A mark that cannot be written is said once the files are in place:
            // the record is committed, so the files follow it all the same (should they not,
            // the journal without its mark has the next run ask the history).
            try {
                MarkJournalCommitted(journalPath_);
            } catch (const KestramaError&) {
                failure = std::current_exception();
            }
        }
        RenameAllAfterCommit();
    } else {
        RenameAllOrUndo();
    }
    // The new names on disk before the journal goes: a power cut then finds one or the other.
    // Every folder that got a file is made durable. The files are in place by now whatever
    // fails here, so the journal goes all the same, and the first failure is raised at the end.
    std::vector<std::string> folders;
    for (const FinishedFile& f : files_) {
        const std::string folder = FolderOf(f.target);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    files_.clear();
    auto fail = [&failure](int err, const std::string& path) {
        if (failure)
            return;
        try {
            ThrowIoError(err, path);
        } catch (const KestramaError&) {
            failure = std::current_exception();
        }
    };
    for (const std::string& folder : folders)
        if (const int err = SyncFolderOf(folder + "."); err != 0)
            fail(err, folder.empty() ? "." : folder);
    if (journal)
        if (const int err = RemoveJournal(journalPath_); err != 0)
            fail(err, journalPath_);
    if (failure)
        std::rethrow_exception(failure);
    for (auto& action : afterCommit_)
        action();
    afterCommit_.clear();
}

void PendingFiles::RenameAllOrUndo() {
    std::vector<Replaced> done;
    // Puts back every target replaced so far.
    auto undo = [&done] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            // A way back that cannot be taken is kept: it holds the previous content.
            if (!it->previous.name.empty())
                std::rename(it->previous.name.c_str(), it->target.c_str());
            else if (!it->hadPrevious)
                ::unlink(it->target.c_str());
        }
    };
    for (std::size_t i = 0; i < files_.size(); ++i) {
        FinishedFile& f = files_[i];
        struct stat st {};
        Replaced r{f.target, {}, ::lstat(f.target.c_str(), &st) == 0};
        // The last file needs no way back when nothing after it can fail.
        if (i + 1 < files_.size())
            r.previous = KeepPrevious(f.target);
        if (const int err = RenameInsisting(f.temporary, f.target, 1); err != 0) {
            if (!r.previous.name.empty())
                ::unlink(r.previous.name.c_str());
            undo();
            if (!journalPath_.empty())
                RemoveJournal(journalPath_);
            ThrowIoError(err, f.target, true);  // the destructor removes the temporaries
        }
        done.push_back(std::move(r));
        f.temporary.clear();
        f.lock.Reset();
    }
    for (const Replaced& r : done)
        if (!r.previous.name.empty())
            ::unlink(r.previous.name.c_str());
}

void PendingFiles::RenameAllAfterCommit() {
    int firstError = 0;
    std::string failed;
    for (FinishedFile& f : files_) {
        if (const int err = RenameInsisting(f.temporary, f.target, 3); err != 0) {
            if (firstError == 0) {
                firstError = err;
                failed = f.target;
            }
            continue;
        }
        f.temporary.clear();
        f.lock.Reset();
    }
    if (firstError == 0)
        return;
    // The record is committed: the files that could not follow stay, with the journal, for
    // the next run to put in place. Without a journal they are removed.
    if (!journalPath_.empty())
        for (FinishedFile& f : files_)
            f.temporary.clear();
    ThrowIoError(firstError, failed, true);
}

namespace {

// True when `path` is a file that this user's run wrote: a regular file of this user's with
// the device and inode the journal recorded (when it recorded them). A file at the name that
// another user put there after the run's own file took its name is never touched.
bool IsFileOfJournal(const std::string& path, const FileJournal::File& f) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if (f.device == 0 && f.inode == 0)
        return true;
    return static_cast<std::uint64_t>(st.st_dev) == f.device &&
           static_cast<std::uint64_t>(st.st_ino) == f.inode;
}

}  // namespace

RecoveryResult RecoverFiles(
    const std::string& journalPath,
    const std::function<std::optional<bool>(const FileJournal&)>& recorded) {
    CommitLock lock(journalPath);
    RecoveryResult result;
    const std::optional<FileJournal> journal = ReadJournal(journalPath);
    if (!journal)
        return result;
    if (!journal->readable) {
        // Not ours to follow; removed only when it is a file of this user's.
        struct stat st {};
        if (::lstat(journalPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            RemoveJournal(journalPath);
        result.what = Recovery::Unreadable;
        return result;
    }
    bool forward = journal->committed;
    if (!forward) {
        // Without the mark the history decides; when it cannot be asked, nothing changes.
        const std::optional<bool> in =
            recorded && !journal->facts.empty() ? recorded(*journal) : std::optional<bool>(false);
        if (!in) {
            result.what = Recovery::Deferred;
            return result;
        }
        forward = *in;
    }
    std::vector<std::string> folders{FolderOf(journalPath)};
    for (const FileJournal::File& f : journal->files) {
        const std::string folder = FolderOf(f.target);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
        struct stat st {};
        if (::lstat(f.temporary.c_str(), &st) != 0)
            continue;  // already in place, or removed
        if (!IsFileOfJournal(f.temporary, f)) {
            result.refused.push_back(f.temporary);
            continue;
        }
        if (!forward) {
            ::unlink(f.temporary.c_str());
            continue;
        }
        // A file that cannot take its name keeps the journal: the next run tries again.
        if (const int err = RenameInsisting(f.temporary, f.target, 3); err != 0)
            ThrowIoError(err, f.target, true);
    }
    for (const std::string& folder : folders)
        if (const int err = SyncFolderOf(folder + "."); err != 0)
            ThrowIoError(err, folder);
    if (const int err = RemoveJournal(journalPath); err != 0)
        ThrowIoError(err, journalPath);
    result.what = forward ? Recovery::Finished : Recovery::Undone;
    return result;
}

}  // namespace k32
