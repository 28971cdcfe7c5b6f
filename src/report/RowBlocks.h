#pragma once
// The rows of a large report composed on two threads and written in order. The rows are taken
// in blocks: the calling thread composes the even blocks, a helper thread the odd ones, and each
// finished block goes to the file in its turn, so the file holds exactly what composing the rows
// one after the other would give. The helper is at most one block ahead, so the memory held
// stays a few blocks whatever the number of rows.

#include <cstdint>
#include <functional>
#include <string>

#include "commit/LineWriter.h"
#include "state/RunContext.h"

namespace k32 {

// Appends the lines of rows first..last (1-based, inclusive) to `out`. Called on both threads
// at once: it may only read what it shares.
using ComposeRows = std::function<void(std::uint32_t first, std::uint32_t last, std::string& out)>;

// Rows per block: about a megabyte of web report.
inline constexpr std::uint32_t kRowsPerBlock = 2048;

// Writes rows 1..count to `out` through `compose`. A report of up to two blocks is composed on
// the calling thread alone. Stops with RunStopped when the run is asked to stop (checked at
// each block), and raises what `compose` raised, on either thread.
void WriteRowBlocks(RunContext& ctx, LineWriter& out, std::uint32_t count,
                    const ComposeRows& compose);

}  // namespace k32
