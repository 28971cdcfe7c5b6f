#include "ui/WindowMemory.h"

#include <malloc.h>

#include <algorithm>
#include <thread>

#include "state/RecordTable.h"

namespace k32 {

void LimitMemoryPools() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    mallopt(M_ARENA_MAX, std::max(cores, 2));
}

void ReleaseFreedMemory() {
    RecordChunkPool::ReleaseSpare();
    malloc_trim(0);
}

}  // namespace k32
