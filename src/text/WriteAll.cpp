/*
 * Loops write until every byte is out, retrying on EINTR, and returns errno, or ENOSPC when a
 * write returns zero.
 */
#include "text/WriteAll.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace k32 {

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace k32
