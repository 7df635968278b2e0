#pragma once
// A server that accepts connections and never answers: a loopback listener
// the test owns. The kernel completes each handshake; nothing is ever read or
// written.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirkal::testing {

class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 16) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // 0 when it could not listen.
    int Port() const { return port_; }
    // True once a client has connected, within timeoutMs.
    bool WaitForClient(int timeoutMs) const {
        pollfd connecting{fd_, POLLIN, 0};
        return ::poll(&connecting, 1, timeoutMs) == 1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace mirkal::testing
