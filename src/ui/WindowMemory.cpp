#include "ui/WindowMemory.h"

#include <malloc.h>

#include "state/RecordTable.h"

namespace k32 {

void LimitMemoryPools() {
    // Two, whatever the number of cores: the run's threads allocate seldom (chunks of a megabyte,
    // report buffers reserved ahead), so they hardly wait for each other, and two pools give back
    // what a run freed as one does.
    mallopt(M_ARENA_MAX, 2);
}

void ReleaseFreedMemory() {
    RecordChunkPool::ReleaseSpare();
    malloc_trim(0);
}

}  // namespace k32
