// Reports that replace their previous versions together or not at all, under temporary names
// nobody can plant a link at, and links at the reports' own names replaced, never followed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "commit/FileJournal.h"
#include "commit/LineWriter.h"
#include "commit/PendingFiles.h"
#include "commit/TemporaryFiles.h"
#include "text/Errors.h"

using namespace k32;
using namespace k32::test;
namespace fs = std::filesystem;

namespace {

// Hands a finished file with `content` for `target` to `pending`.
void Stage(PendingFiles& pending, const std::string& target, const std::string& content) {
    LineWriter out(target, LineWriter::Mode::Replace);
    out.WriteLine(content);
    pending.Add(out.Finish());
}

}  // namespace

TEST(PendingFiles, ReplacesEveryTargetAndThenRunsTheActions) {
    TempDir dir;
    WriteFile(dir / "r.csv", "old csv\r\n");
    bool shown = false;
    {
        PendingFiles pending;
        Stage(pending, dir / "r.csv", "new csv");
        Stage(pending, dir / "r.mht", "new mht");
        pending.AfterCommit([&] { shown = ReadFile(dir / "r.mht") == "new mht\r\n"; });
        EXPECT_EQ(ReadFile(dir / "r.csv"), "old csv\r\n");
        pending.CommitAll();
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(ReadFile(dir / "r.csv"), "new csv\r\n");
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"r.csv", "r.mht"}));
}

TEST(PendingFiles, AFailingTargetLeavesEveryTargetAsItWas) {
    // The second target's name is taken by a folder, so it cannot be replaced; the first target
    // gets its previous content back, or is removed again when it had none.
    struct Case {
        const char* name;
        bool csvExisted;
    };
    for (const Case& c : {Case{"previous csv", true}, Case{"no previous csv", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.csvExisted)
            WriteFile(dir / "r.csv", "old csv\r\n");
        fs::create_directory(dir / "r.mht");
        bool shown = false;
        {
            PendingFiles pending;
            Stage(pending, dir / "r.csv", "new csv");
            Stage(pending, dir / "r.mht", "new mht");
            pending.AfterCommit([&] { shown = true; });
            try {
                pending.CommitAll();
                ADD_FAILURE() << "no error";
            } catch (const KestramaError& e) {
                EXPECT_EQ(e.kind, ErrorKind::InputOutput);
                EXPECT_EQ(e.where, dir / "r.mht");
            }
        }
        EXPECT_FALSE(shown);
        EXPECT_TRUE(fs::is_directory(dir / "r.mht"));
        if (c.csvExisted) {
            EXPECT_EQ(ReadFile(dir / "r.csv"), "old csv\r\n");
            EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"r.csv", "r.mht"}));
        } else {
            EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"r.mht"});
        }
    }
}

TEST(PendingFiles, ASetNeverCommittedLeavesNoTemporary) {
    TempDir dir;
    WriteFile(dir / "r.csv", "old csv\r\n");
    {
        PendingFiles pending;
        Stage(pending, dir / "r.csv", "new csv");
        Stage(pending, dir / "r.mht", "new mht");
    }
    EXPECT_EQ(ReadFile(dir / "r.csv"), "old csv\r\n");
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"r.csv"});
}

TEST(PendingFiles, LinksAtTheTargetsAreReplacedNotFollowed) {
    TempDir dir;
    WriteFile(dir / "victim", "someone else's file\n");
    fs::create_symlink(dir / "victim", dir / "r.csv");
    fs::create_symlink(dir / "victim", dir / "r.mht");
    {
        PendingFiles pending;
        Stage(pending, dir / "r.csv", "new csv");
        pending.CommitAll();
    }
    LineWriter single(dir / "r.mht", LineWriter::Mode::Replace);
    single.WriteLine("new mht");
    single.Commit();
    EXPECT_EQ(ReadFile(dir / "victim"), "someone else's file\n");
    for (const char* name : {"r.csv", "r.mht"}) {
        EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
    }
    EXPECT_EQ(ReadFile(dir / "r.mht"), "new mht\r\n");
}

TEST(PendingFiles, TemporaryNamesDifferEveryTimeAndStayBesideTheTarget) {
    TempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        const std::string name = TemporaryNameBeside(dir / "report.csv");
        EXPECT_EQ(fs::path(name).parent_path(), fs::path(dir.path()));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50u);
}

namespace {

// A finished temporary file for `target` whose writer is gone (killed after finishing it): the
// file stays, and nobody holds it.
std::string LeftByAKilledWriter(const std::string& target, const std::string& content) {
    LineWriter out(target, LineWriter::Mode::Replace);
    out.WriteLine(content);
    FinishedFile f = out.Finish();
    f.lock.Reset();
    return f.temporary;
}

}  // namespace

// What the files belong with (a database transaction) commits before any target changes, and
// a commit that fails leaves the targets, and no journal and no temporary file.
TEST(PendingFiles, TheLastStepCommitsBeforeAnyTargetChanges) {
    for (bool commitFails : {false, true}) {
        SCOPED_TRACE(commitFails ? "commit fails" : "commit succeeds");
        TempDir dir;
        WriteFile(dir / "r.csv", "old csv\r\n");
        const std::string journal = JournalPathOf(dir / "r");
        bool sawOld = false;
        {
            PendingFiles pending;
            Stage(pending, dir / "r.csv", "new csv");
            Stage(pending, dir / "r.mht", "new mht");
            pending.SetJournal(journal, {{"store", "h.sqlite"}});
            auto commit = [&] {
                sawOld = ReadFile(dir / "r.csv") == "old csv\r\n" && !fs::exists(dir / "r.mht") &&
                         fs::exists(journal);
                if (commitFails)
                    throw KestramaError(ErrorKind::InputOutput, "disk full", "h.sqlite");
            };
            if (commitFails)
                EXPECT_THROW(pending.CommitAll(commit), KestramaError);
            else
                pending.CommitAll(commit);
        }
        EXPECT_TRUE(sawOld);
        EXPECT_EQ(ReadFile(dir / "r.csv"), commitFails ? "old csv\r\n" : "new csv\r\n");
        const std::set<std::string> left =
            commitFails ? std::set<std::string>{"r.csv"} : std::set<std::string>{"r.csv", "r.mht"};
        EXPECT_EQ(FolderEntries(dir.path()), left);
    }
}

namespace {

// The journal's entry of a finished temporary file: its names, device and inode.
FileJournal::File EntryOf(const std::string& temporary, const std::string& target) {
    struct stat st {};
    EXPECT_EQ(::lstat(temporary.c_str(), &st), 0);
    return {temporary, target, static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

// A run killed while its files replaced the previous ones: the next run finishes the commit
// when the journal holds the commit mark, or when its record got in; removes the new files when
// the record did not get in; and changes nothing when the history cannot be asked.
TEST(PendingFiles, TheNextRunFinishesOrUndoesAKilledCommit) {
    enum class Left { BothTemporaries, OneAlreadyInPlace };
    enum class Store { NotAsked, Recorded, NotRecorded, Unreachable };
    struct Case {
        const char* name;
        bool withFacts, marked;
        Store store;
        Left left;
        Recovery want;
    };
    const Case cases[] = {
        {"reports only", false, true, Store::NotAsked, Left::BothTemporaries, Recovery::Finished},
        {"marked", true, true, Store::NotAsked, Left::BothTemporaries, Recovery::Finished},
        {"marked, killed between renames", true, true, Store::NotAsked, Left::OneAlreadyInPlace,
         Recovery::Finished},
        {"no mark, record in", true, false, Store::Recorded, Left::BothTemporaries,
         Recovery::Finished},
        {"no mark, record not in", true, false, Store::NotRecorded, Left::BothTemporaries,
         Recovery::Undone},
        {"no mark, store unreachable", true, false, Store::Unreachable, Left::BothTemporaries,
         Recovery::Deferred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "r.csv", "old csv\r\n");
        WriteFile(dir / "r.mht", "old mht\r\n");
        FileJournal j;
        if (c.withFacts)
            j.facts = {{"run-id", "7"}};
        j.committed = c.marked;
        j.files = {EntryOf(LeftByAKilledWriter(dir / "r.csv", "new csv"), dir / "r.csv"),
                   EntryOf(LeftByAKilledWriter(dir / "r.mht", "new mht"), dir / "r.mht")};
        const std::string journal = JournalPathOf(dir / "r");
        WriteJournal(journal, j);
        if (c.left == Left::OneAlreadyInPlace)
            fs::rename(j.files[0].temporary, j.files[0].target);
        const std::set<std::string> before = FolderEntries(dir.path());
        bool asked = false;
        const RecoveryResult done =
            RecoverFiles(journal, [&](const FileJournal& found) -> std::optional<bool> {
                asked = true;
                EXPECT_EQ(found.Fact("run-id"), "7");
                if (c.store == Store::Unreachable)
                    return std::nullopt;
                return c.store == Store::Recorded;
            });
        EXPECT_EQ(done.what, c.want);
        EXPECT_EQ(asked, c.store != Store::NotAsked);
        if (c.want == Recovery::Deferred) {
            EXPECT_EQ(FolderEntries(dir.path()), before);
            EXPECT_EQ(ReadFile(dir / "r.csv"), "old csv\r\n");
            continue;
        }
        const bool finished = c.want == Recovery::Finished;
        EXPECT_EQ(ReadFile(dir / "r.csv"), finished ? "new csv\r\n" : "old csv\r\n");
        EXPECT_EQ(ReadFile(dir / "r.mht"), finished ? "new mht\r\n" : "old mht\r\n");
        EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"r.csv", "r.mht"}));
        EXPECT_EQ(RecoverFiles(journal, {}).what, Recovery::None);
    }
}

// The journal and its commit mark read back as written; a mark cut by a crash counts as none.
TEST(FileJournal, RoundTripWithTheCommitMark) {
    TempDir dir;
    const std::string journal = JournalPathOf(dir / "r");
    FileJournal j;
    j.facts = {{"store", "/var/lib/h file.sqlite"}, {"po-name", "PO\\1"}};
    const std::string temporary = TemporaryNameBeside(dir / "r.csv");
    j.files = {{temporary, dir / "r.csv", 2049, 1234567890123ull}};
    WriteJournal(journal, j);
    std::optional<FileJournal> read = ReadJournal(journal);
    ASSERT_TRUE(read && read->readable);
    EXPECT_FALSE(read->committed);
    EXPECT_EQ(read->facts, j.facts);
    ASSERT_EQ(read->files.size(), 1u);
    EXPECT_EQ(read->files[0].temporary, temporary);
    EXPECT_EQ(read->files[0].device, 2049u);
    EXPECT_EQ(read->files[0].inode, 1234567890123ull);
    MarkJournalCommitted(journal);
    read = ReadJournal(journal);
    ASSERT_TRUE(read && read->readable);
    EXPECT_TRUE(read->committed);
    const std::string text = ReadFile(journal);
    WriteFile(journal, text.substr(0, text.size() - 3));
    read = ReadJournal(journal);
    ASSERT_TRUE(read && read->readable);
    EXPECT_FALSE(read->committed);
}

// Every spelling of the same reports finds the same journal: relative or absolute, with ".."
// or through a link to the folder.
TEST(FileJournal, ThePathFollowsTheFolderNotItsSpelling) {
    TempDir dir;
    fs::create_directory(dir / "out");
    fs::create_symlink(dir / "out", dir / "link");
    const std::string journal = JournalPathOf(dir / "out/po1");
    EXPECT_EQ(journal.front(), '/');
    EXPECT_EQ(JournalPathOf(dir / "out/../out/po1"), journal);
    EXPECT_EQ(JournalPathOf(dir / "link/po1"), journal);
    const fs::path was = fs::current_path();
    fs::current_path(dir / "out");
    EXPECT_EQ(JournalPathOf("po1"), journal);
    EXPECT_EQ(JournalPathOf("./po1"), journal);
    fs::current_path(was);
}

// A journal is followed only when it is whole and moves temporary files of the reports onto
// the reports: one that names other files, or is cut short, changes nothing.
TEST(PendingFiles, AJournalThatIsNotWholeOrNamesOtherFilesIsNotFollowed) {
    TempDir dir;
    WriteFile(dir / "r.csv", "old csv\r\n");
    WriteFile(dir / "victim", "someone else's file\n");
    const std::string journal = JournalPathOf(dir / "r");
    const std::string temporary = LeftByAKilledWriter(dir / "r.csv", "new csv");
    struct Case {
        const char* name;
        FileJournal::File file;
        bool cut;
    };
    const Case cases[] = {
        {"another target", {temporary, dir / "victim"}, false},
        {"another source", {dir / "victim", dir / "r.csv"}, false},
        {"cut short", {temporary, dir / "r.csv"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteJournal(journal, FileJournal{{}, {c.file}, true, true});
        if (c.cut) {
            const std::string text = ReadFile(journal);
            WriteFile(journal, text.substr(0, text.size() - 12));
        }
        EXPECT_EQ(RecoverFiles(journal, {}).what, Recovery::Unreadable);
        EXPECT_EQ(ReadFile(dir / "r.csv"), "old csv\r\n");
        EXPECT_EQ(ReadFile(dir / "victim"), "someone else's file\n");
        EXPECT_TRUE(fs::exists(temporary));
        EXPECT_FALSE(fs::exists(journal));
    }
}

// A recovery renames only the very files the run wrote: a file put at a temporary's name after
// the run's own file took its name (another inode, a link, or another user's file) stays where
// it is and the report is not replaced by it.
TEST(PendingFiles, RecoveryRenamesOnlyTheFilesTheRunWrote) {
    enum class Planted { AnotherInode, Link, AnotherOwner };
    for (Planted planted : {Planted::AnotherInode, Planted::Link, Planted::AnotherOwner}) {
        if (planted == Planted::AnotherOwner && ::geteuid() != 0)
            continue;  // only root can give a file to another user
        SCOPED_TRACE(static_cast<int>(planted));
        TempDir dir;
        WriteFile(dir / "elsewhere", "planted\n");
        const std::string temporary = LeftByAKilledWriter(dir / "r.csv", "the run's csv");
        FileJournal j{{}, {EntryOf(temporary, dir / "r.csv")}, true, true};
        // The run's file took its name (its inode stays in use, so a new file cannot get it).
        fs::rename(temporary, dir / "r.csv");
        switch (planted) {
            case Planted::AnotherInode:
                WriteFile(temporary, "planted\n");
                break;
            case Planted::Link:
                fs::create_symlink(dir / "elsewhere", temporary);
                break;
            case Planted::AnotherOwner:
                WriteFile(temporary, "planted\n");
                // Same inode as recorded would not happen; the owner alone must refuse it.
                j.files[0] = EntryOf(temporary, dir / "r.csv");
                ASSERT_EQ(::chown(temporary.c_str(), 65534, 65534), 0);
                break;
        }
        const std::string journal = JournalPathOf(dir / "r");
        WriteJournal(journal, j);
        const RecoveryResult done = RecoverFiles(journal, {});
        EXPECT_EQ(done.what, Recovery::Finished);
        EXPECT_EQ(done.refused, std::vector<std::string>{temporary});
        EXPECT_EQ(ReadFile(dir / "r.csv"), "the run's csv\r\n");
        EXPECT_TRUE(fs::exists(fs::symlink_status(temporary)));
        EXPECT_FALSE(fs::exists(journal));
    }
}

// The temporary files that killed writers left are removed; those of live writers (still
// writing, or finished and waiting for their commit) and those of other targets are kept.
TEST(TemporaryFiles, OnlyThoseWhoseWriterIsGoneAreRemoved) {
    TempDir dir;
    const std::string stale = LeftByAKilledWriter(dir / "r.csv", "killed");
    const std::string otherTarget = LeftByAKilledWriter(dir / "other.csv", "not ours");
    LineWriter writing(dir / "r.mht", LineWriter::Mode::Replace);
    writing.WriteLine("still writing");
    PendingFiles waiting;
    Stage(waiting, dir / "r.csv", "finished, not yet committed");
    // Earlier versions named their temporary files without the target: one untouched for an
    // hour is stale, a fresh one may still be written.
    const std::string oldStale = dir / ".kestrama32-0123456789abcdef.tmp";
    const std::string oldFresh = dir / ".kestrama32-fedcba9876543210.tmp";
    WriteFile(oldStale, "left by an earlier version");
    WriteFile(oldFresh, "being written by an earlier version");
    const auto twoHoursAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
    fs::last_write_time(oldStale, twoHoursAgo);
    const std::set<std::string> before = FolderEntries(dir.path());
    ASSERT_EQ(before.size(), 6u);

    // A target in another folder (the metrics file) has its stale files removed there.
    fs::create_directory(dir / "metrics");
    const std::string staleMetrics = LeftByAKilledWriter(dir / "metrics/po.prom", "killed");

    std::vector<std::string> removed =
        RemoveStaleTemporaries({dir / "r.csv", dir / "r.mht", dir / "metrics/po.prom"});
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> want = {stale, oldStale, staleMetrics};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(removed, want);
    std::set<std::string> after = before;
    after.erase(fs::path(stale).filename());
    after.erase(fs::path(oldStale).filename());
    after.insert("metrics");
    EXPECT_EQ(FolderEntries(dir.path()), after);
    EXPECT_TRUE(FolderEntries(dir / "metrics").empty());
    EXPECT_TRUE(fs::exists(otherTarget));
    writing.Commit();
    waiting.CommitAll();
    EXPECT_EQ(ReadFile(dir / "r.csv"), "finished, not yet committed\r\n");
}
