// The one write loop: every byte of a buffer larger than a pipe arrives, and a failing device's
// error is given back rather than lost.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "text/WriteAll.h"

using namespace k32;

TEST(WriteAll, HandsOverABufferLargerThanThePipeInPieces) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Four times a pipe's default capacity: the writes are partial until the reader catches up.
    std::string sent(256 * 1024, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>('a' + i % 26);
    std::string received;
    std::thread reader([&] {
        char chunk[1000];
        ssize_t n;
        while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0)
            received.append(chunk, static_cast<std::size_t>(n));
    });
    EXPECT_EQ(WriteAll(fds[1], sent), 0);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(received, sent);
}

TEST(WriteAll, GivesBackTheErrorOfTheDevice) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(WriteAll(fd, "bytes"), ENOSPC);
    ::close(fd);
    EXPECT_EQ(WriteAll(-1, "bytes"), EBADF);
}
