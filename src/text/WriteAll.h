#pragma once
// Writing a whole buffer to a descriptor: the one loop that every file, pipe and terminal write
// of the program goes through.

#include <string_view>

namespace k32 {

// Writes all of `bytes` to `fd`, going on after an interrupted or partial write. Returns 0, or
// the error of the write that failed (ENOSPC for a write that wrote nothing).
int WriteAll(int fd, std::string_view bytes);

}  // namespace k32
