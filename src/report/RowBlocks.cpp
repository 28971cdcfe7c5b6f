/*
 * Writes a report's rows as blocks of kRowsPerBlock rows each. With at most two blocks the caller
 * composes and writes them in turn. With more, a background helper composes the odd blocks while
 * the caller composes the even ones, and a single-slot hand-over passes each odd block across, so
 * out receives blocks 0, 1, 2 and so on in order. compose must be callable from both threads at
 * once.
 */
#include "report/RowBlocks.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "state/StopCheck.h"
#include "text/BackgroundJob.h"

namespace k32 {

namespace {

std::uint32_t BlockCount(std::uint32_t rows) {
    // Ceiling division: 2 * kRowsPerBlock + 1 rows need three blocks; zero rows need none.
    return rows / kRowsPerBlock + (rows % kRowsPerBlock != 0 ? 1 : 0);
}

// Block b's rows, 1-based and inclusive.
std::pair<std::uint32_t, std::uint32_t> RowsOf(std::uint32_t block, std::uint32_t rows) {
    // Block 0 starts at row 1; the last block is clipped to the row count.
    const std::uint32_t first = block * kRowsPerBlock + 1;
    return {first, std::min(rows, first + kRowsPerBlock - 1)};
}

// The one block the helper hands over at a time.
class HandOverSlot {
  public:
    // Helper: waits until the slot is free, then fills it with `block` (swapped).
    void Put(std::string& block, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        // Wakes when the slot frees or when stop is requested.
        changed_.wait(lock, stop, [this] { return !full_; });
        if (stop.stop_requested())
            throw RunStopped{};
        // Swapping hands over the composed text without copying it and gives the helper back the
        // caller's emptied buffer.
        filled_.swap(block);
        full_ = true;
        changed_.notify_all();
    }
    // Caller: waits for the next block (swapped into `block`); false when the helper ended
    // without one (it failed or was stopped).
    bool Take(std::string& block) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return full_ || ended_; });
        // full_ is tested before ended_, so a block put just before End is still taken.
        if (!full_)
            return false;
        filled_.swap(block);
        full_ = false;
        changed_.notify_all();
        return true;
    }
    // Called from EndSlot's destructor whenever the helper leaves, normally or by an exception, so
    // a waiting Take wakes up.
    void End() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::string filled_;
    bool full_ = false, ended_ = false;
};

}  // namespace

void WriteRowBlocks(RunContext& ctx, LineWriter& out, std::uint32_t count,
                    const ComposeRows& compose) {
    const std::uint32_t blocks = BlockCount(count);
    std::string block;
    if (blocks <= 2) {
        for (std::uint32_t b = 0; b < blocks; ++b) {
            ThrowIfStopped(ctx);
            const auto [first, last] = RowsOf(b, count);
            compose(first, last, block);
            out.PutBlock(block);
        }
        return;
    }
    HandOverSlot slot;
    // A copy of the run's stop token, so the helper can see a run stop between blocks.
    const std::stop_token runStop = ctx.stop;
    BackgroundJob helper([&](std::stop_token stop) {
        struct EndSlot {
            HandOverSlot& slot;
            ~EndSlot() { slot.End(); }
        } end{slot};
        std::string mine;
        // The helper composes blocks 1, 3, 5 and so on, one ahead of the caller at most, since Put
        // waits for the slot to free.
        for (std::uint32_t b = 1; b < blocks; b += 2) {
            if (stop.stop_requested() || runStop.stop_requested())
                throw RunStopped{};
            const auto [first, last] = RowsOf(b, count);
            compose(first, last, mine);
            slot.Put(mine, stop);
            mine.clear();
        }
    });
    for (std::uint32_t b = 0; b < blocks; ++b) {
        ThrowIfStopped(ctx);
        // Even blocks are composed here while the helper works on the next odd block.
        if (b % 2 == 0) {
            const auto [first, last] = RowsOf(b, count);
            compose(first, last, block);
        } else if (!slot.Take(block)) {
            helper.Wait();  // raises what ended it
            throw RunStopped{};
        }
        out.PutBlock(block);
        block.clear();
    }
    // Joins the helper after the last block, raising any error it ended with.
    helper.Wait();
}

}  // namespace k32
