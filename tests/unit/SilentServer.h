#pragma once
// A history server that takes the connection and never answers: it listens on the loopback
// address and accepts nothing, which is all a client sees of a server that hangs. Shared by the
// store tests and the window tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace k32::test {

class SilentServer {
  public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&at), size) == 0 &&
                     ::listen(fd_, 8) == 0 &&
                     ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) == 0;
        port_ = ntohs(at.sin_port);
    }
    ~SilentServer() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // False when no socket could be set up; the test then cannot go on.
    bool Listening() const { return listening_; }
    // A connection string for the server, with `more` options after it.
    std::string Conninfo(const std::string& more = "") const {
        return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=k32 user=ann" + more;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    bool listening_ = false;
};

}  // namespace k32::test
