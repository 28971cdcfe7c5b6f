#pragma once
// Files that replace their targets together or not at all. Writers hand over their finished
// temporary files; CommitAll renames them over their targets one after the other. With a
// journal (SetJournal), a run killed at any moment of the commit leaves the next run on the same
// targets what it needs to finish the commit or undo it (RecoverFiles), so that whoever reads
// the targets finds all the previous files or all the new ones.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commit/FileJournal.h"
#include "commit/LineWriter.h"

namespace k32 {

class PendingFiles {
  public:
    PendingFiles() = default;
    PendingFiles(const PendingFiles&) = delete;
    PendingFiles& operator=(const PendingFiles&) = delete;
    // Removes the temporary files of a set that was never committed.
    ~PendingFiles();

    void Add(FinishedFile file) { files_.push_back(std::move(file)); }
    // Takes over the files and actions of `other`, which is left empty.
    void TakeFrom(PendingFiles& other) {
        for (auto& f : other.files_)
            files_.push_back(std::move(f));
        for (auto& a : other.afterCommit_)
            afterCommit_.push_back(std::move(a));
        other.files_.clear();
        other.afterCommit_.clear();
    }
    // An action that needs the new files in place (showing a report); runs after CommitAll.
    void AfterCommit(std::function<void()> action) { afterCommit_.push_back(std::move(action)); }
    // Commits through the journal at `path` (JournalPathOf), which records `facts` for the
    // recovery beside the files.
    void SetJournal(std::string path, std::vector<std::pair<std::string, std::string>> facts = {}) {
        journalPath_ = std::move(path);
        journalFacts_ = std::move(facts);
    }

    // Puts every file in place, then runs the actions. Raises the input/output error naming the
    // target that could not be replaced, or the folder or journal whose changes could not be
    // made durable. With a journal, holds the reports' lock (CommitLock) meanwhile, and refuses
    // to start while a journal that a recovery left is still there.
    //
    // `lastStep`, when given, commits what the files belong with (a database transaction); it
    // runs once every file is complete and the journal is written, before any target changes.
    // When it throws, no target has changed, no temporary file is left and its error passes
    // on. Once it has returned, the journal gets its commit mark, and the files must follow: a
    // rename that fails is tried again, and one that still fails leaves the journal and the
    // temporary files for the next run and raises its error.
    //
    // Without `lastStep`, a target that cannot be replaced puts every target replaced before it
    // back as it was (on a file system without hard links such a target keeps its new content)
    // and leaves no temporary file.
    void CommitAll(const std::function<void()>& lastStep = {});

  private:
    void RenameAllOrUndo();
    void RenameAllAfterCommit();

    std::vector<FinishedFile> files_;
    std::vector<std::function<void()>> afterCommit_;
    std::string journalPath_;
    std::vector<std::pair<std::string, std::string>> journalFacts_;
};

// What RecoverFiles did with a journal left by a killed run: nothing (there was none),
// finished its files, removed them, left a journal that is not this user's whole journal, or
// left everything as it was because the history could not be asked (Deferred).
enum class Recovery { None, Finished, Undone, Unreadable, Deferred };

struct RecoveryResult {
    Recovery what = Recovery::None;
    // Files at the journal's temporary names that the run did not write (another user's, or
    // another file than the one recorded): left alone.
    std::vector<std::string> refused;
};

// Reads the journal at `journalPath` that a killed commit left, if there is one, and puts its
// remaining files in place or removes them; then removes the journal. A journal with the commit
// mark is finished; one without asks `recorded` whether what the files belong with was
// committed (not asked when there are no facts: then the files are removed); when `recorded`
// gives no answer, nothing changes and Deferred is returned. Only the files that the run wrote
// are touched (this user's regular files with the recorded device and inode). Holds the
// reports' lock meanwhile. Raises the input/output error naming a file that cannot take its
// name or a folder whose changes cannot be made durable; the journal then stays for the next
// run.
RecoveryResult RecoverFiles(const std::string& journalPath,
                            const std::function<std::optional<bool>(const FileJournal&)>& recorded);

}  // namespace k32
