// A run's commit: the lock of the reports, the failed run's metrics file, and a Re-sort whose
// journal goes with the reports it rewrites.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "commit/CommitRun.h"
#include "commit/FileJournal.h"
#include "commit/LineWriter.h"
#include "metrics/MetricsFile.h"

using namespace k32;
using namespace k32::test;
namespace fs = std::filesystem;

// A lock held by another run is waited for a bounded time only, and the error names the lock
// file and the process that holds it; once let go, the lock file is gone.
TEST(CommitLock, ABusyLockFailsAfterTheWaitNamingItsHolder) {
    TempDir dir;
    const std::string journal = JournalPathOf(dir / "po");
    const std::string lock = LockPathOf(journal);
    {
        CommitLock held(journal);
        try {
            CommitLock second(journal, std::chrono::milliseconds(100));
            ADD_FAILURE() << "a held lock was taken twice";
        } catch (const CommitRefused& e) {
            EXPECT_EQ(e.where, lock);
            EXPECT_NE(std::string(e.what()).find("process " + std::to_string(::getpid())),
                      std::string::npos)
                << e.what();
        }
        struct stat st {};
        ASSERT_EQ(::stat(lock.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
    // A link at the lock's name is not followed.
    fs::create_symlink(dir / "elsewhere", lock);
    EXPECT_THROW(CommitLock{journal}, CommitRefused);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

// A failed run keeps the last figures of its own previous file only: a link at the metrics
// file's name is replaced, its target's content not copied.
TEST(MetricsFile, AFailedRunReadsOnlyItsOwnPreviousFile) {
    TempDir dir;
    const std::string secret = dir / "secret";
    WriteFile(secret, "kestrama32_run_success{po=\"secret\"} 1\nsecret_value 1\n");
    struct Case {
        const char* name;
        bool link;
        bool keeps;
    };
    const Case cases[] = {{"own file", false, true}, {"link to a private file", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "po.prom";
        fs::remove(path);
        if (c.link)
            fs::create_symlink(secret, path);
        else
            fs::copy_file(secret, path);
        WriteFailedRunMetrics(path, 9, {"po", "po.log"}, dir / "po");
        const std::string text = ReadFile(path);
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_EQ(text.find("secret_value 1") != std::string::npos, c.keeps) << text;
        EXPECT_NE(text.find(" 0\n"), std::string::npos) << text;
    }
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"po.prom", "secret"}));
}

// A Re-sort after the destination was edited rewrites the reports where the last run wrote
// them, and finishes a killed commit there first: nothing lands in the new folder.
TEST(ReSort, AfterTheDestinationWasEditedTheJournalGoesWithTheReports) {
    TempDir dir;
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    AppState state;
    PrepareBatchState(state, std::string(KESTRAMA_SAMPLES) + "/english-gw652.log", dir / "a/r");
    ASSERT_EQ(RunProcessing(state), RunOutcome::ReportsWritten);
    // A killed commit of the reports in a/, past its commit mark.
    LineWriter out(dir / "a/r.mht", LineWriter::Mode::Replace);
    out.WriteLine("killed run's web report");
    FinishedFile left = out.Finish();
    left.lock.Reset();
    struct stat st {};
    ASSERT_EQ(::stat(left.temporary.c_str(), &st), 0);
    WriteJournal(JournalPathOf(dir / "a/r"), FileJournal{{},
                                                         {{left.temporary, dir / "a/r.mht",
                                                           static_cast<std::uint64_t>(st.st_dev),
                                                           static_cast<std::uint64_t>(st.st_ino)}},
                                                         true,
                                                         true});
    state.settings.OutputBasePath = dir / "b/r";
    state.settings.Sort = 0;
    ReSortAndRewrite(state);
    EXPECT_EQ(FolderEntries(dir / "a"), (std::set<std::string>{"r.csv", "r.mht"}));
    EXPECT_TRUE(FolderEntries(dir / "b").empty());
    EXPECT_NE(ReadFile(dir / "a/r.mht").find("AMORGAN"), std::string::npos);
}
