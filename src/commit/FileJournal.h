#pragma once
// The journal of a set of files that replace their targets together. It is written, complete
// and on disk, before the first target changes, and removed once every target is in place; a
// run killed in between leaves it for the next run on the same reports, which reads it first
// and either puts the remaining files in place or removes them (see PendingFiles.h). Besides
// the files it holds facts that decide which of the two (which history record the files belong
// to); this layer keeps them without reading them.
//
// The commit point is the journal's commit mark: a line appended and made durable once what the
// files belong with (the history record) is committed, before the first target changes. A
// journal with the mark is finished by the next run from the journal alone; one without it
// lets the history decide. The journal records each temporary file's device and inode, so that
// a recovery renames only the very files the run wrote.
//
// Commits and recoveries of one set of reports hold its lock (CommitLock), so that a journal
// found by a run is never one that a live run is still working through.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commit/TemporaryFiles.h"
#include "text/Errors.h"

namespace k32 {

struct FileJournal {
    struct File {
        std::string temporary, target;
        // The temporary file's device and inode when it was written; both 0 in the journals of
        // earlier versions, which did not record them.
        std::uint64_t device = 0, inode = 0;
    };
    std::vector<std::pair<std::string, std::string>> facts;
    std::vector<File> files;
    // False for a file at the journal's name that is not a whole journal of this program.
    bool readable = true;
    // True once the commit mark is in: the files must take their names.
    bool committed = false;

    // The value of a fact; empty when there is none.
    std::string Fact(std::string_view key) const;
};

// Where the journal of the reports of `basePath` lies: a hidden file beside them, named from the
// folder as the file system resolves it, so that every spelling of the same reports (relative,
// absolute, through links or "..") finds the same journal.
std::string JournalPathOf(const std::string& basePath);

// Writes the journal at `path` through a temporary file, on disk before it takes its name; with
// `journal.committed` the commit mark is written with it. Raises the input/output error naming
// `path`.
void WriteJournal(const std::string& path, const FileJournal& journal);

// Appends the commit mark to the journal at `path` and makes it durable. Raises the
// input/output error naming `path`.
void MarkJournalCommitted(const std::string& path);

// The journal at `path`; none when there is no such file. A file that is not this user's own
// whole journal of this program, or whose files are not named as temporary files of their
// targets, is not readable: nothing is done after it.
std::optional<FileJournal> ReadJournal(const std::string& path);

// Removes the journal and makes the removal durable; 0 or the error.
int RemoveJournal(const std::string& path);

// Makes the renames and removals in the folder of `path` durable; 0 or the error.
int SyncFolderOf(const std::string& path);

// Raised when the reports may not be changed now (their lock cannot be had, or a killed run's
// journal waits for the history): whatever else the run would write to them is not tried.
struct CommitRefused : KestramaError {
    using KestramaError::KestramaError;
};

// The lock of the reports whose journal is `journalPath`: a file beside the journal (".lock"
// in place of ".journal") that only this user can open, held while the object lives and
// removed as it is let go. Another user's file at its name, or a lock still held by another run
// after `wait`, raises CommitRefused naming the lock file (and the process holding it), rather
// than waiting for ever.
class CommitLock {
  public:
    static constexpr std::chrono::seconds kWait{120};
    explicit CommitLock(const std::string& journalPath,
                        std::chrono::milliseconds wait = std::chrono::milliseconds(kWait));
    ~CommitLock();
    CommitLock(const CommitLock&) = delete;
    CommitLock& operator=(const CommitLock&) = delete;

  private:
    std::string path_;
    UniqueFd fd_;
};

// The path of the lock file of the reports whose journal is `journalPath`.
std::string LockPathOf(const std::string& journalPath);

}  // namespace k32
