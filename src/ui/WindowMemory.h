#pragma once
// The window's memory from run to run. The window shows the last run's result while the next
// run fills its own, so each run takes fresh memory; once the old result is replaced, its memory
// goes back to the system, so that the window stays at the size of the one result it shows
// however many runs it makes.

namespace k32 {

// Keeps the allocator to two memory pools. A run starts threads of its own each time; with a
// pool per thread, as the allocator would otherwise make, the free memory of earlier runs stays
// spread over pools that give little of it back. Called before the first thread starts.
void LimitMemoryPools();

// Hands back what the last result replaced: the record pool's spare chunks and the allocator's
// free pages. Called once the replaced result is gone.
void ReleaseFreedMemory();

}  // namespace k32
