// Rows composed on two threads in blocks come out in order, every byte as composed one after the
// other, at every count around the block edges; a failure on either thread, or a stop, ends the
// writing with its error and leaves no file.

#include <gtest/gtest.h>

#include <stdexcept>

#include "TestSupport.h"
#include "report/RowBlocks.h"
#include "state/StopCheck.h"

using namespace k32;
using namespace k32::test;

namespace {

void ComposeNumbered(std::uint32_t first, std::uint32_t last, std::string& out) {
    for (std::uint32_t i = first; i <= last; ++i)
        out += "<tr>row " + std::to_string(i) + std::string(i % 7, '.') + "</tr>\r\n";
}

std::string Written(const std::string& path, std::uint32_t count, const ComposeRows& compose) {
    RunContext ctx;
    {
        LineWriter out(path, LineWriter::Mode::Replace);
        out.WriteLine("top");
        WriteRowBlocks(ctx, out, count, compose);
        out.WriteLine("bottom");
        out.Commit();
    }
    return ReadFile(path);
}

}  // namespace

TEST(RowBlocks, RowsComeOutInOrderAtEveryCount) {
    TempDir dir;
    const std::uint32_t b = kRowsPerBlock;
    for (const std::uint32_t count :
         {0u, 1u, b - 1, b, b + 1, 2 * b, 2 * b + 1, 3 * b, 4 * b - 1, 7 * b + 5}) {
        std::string expected = "top\r\n";
        ComposeNumbered(1, count, expected);
        expected += "bottom\r\n";
        EXPECT_EQ(Written(dir / "r.mht", count, ComposeNumbered), expected) << count;
    }
}

TEST(RowBlocks, AFailureOnEitherThreadEndsTheWriting) {
    TempDir dir;
    const std::uint32_t b = kRowsPerBlock;
    // Block 3 is the helper's, block 4 the calling thread's.
    for (const std::uint32_t failAt : {3 * b + 10, 4 * b + 10}) {
        const ComposeRows failing = [failAt](std::uint32_t first, std::uint32_t last,
                                             std::string& out) {
            if (failAt >= first && failAt <= last)
                throw std::runtime_error("row " + std::to_string(failAt));
            ComposeNumbered(first, last, out);
        };
        try {
            Written(dir / "r.mht", 9 * b, failing);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "row " + std::to_string(failAt));
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "r.mht"));
    }

    std::stop_source stop;
    RunContext ctx;
    ctx.stop = stop.get_token();
    LineWriter out(dir / "s.mht", LineWriter::Mode::Replace);
    const ComposeRows stopping = [&stop](std::uint32_t first, std::uint32_t last,
                                         std::string& rows) {
        if (first > 2 * kRowsPerBlock)
            stop.request_stop();
        ComposeNumbered(first, last, rows);
    };
    EXPECT_THROW(WriteRowBlocks(ctx, out, 9 * b, stopping), RunStopped);
}
