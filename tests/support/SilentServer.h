#pragma once
// A server that takes connections and never answers: a loopback listener the
// test owns. Accepted connections stay open and unanswered until it goes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace mirkal::testing {

class SilentServer {
public:
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 64), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        for (int c : accepted_) ::close(c);
        ::close(listener_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string ServerName() const { return "127.0.0.1/" + std::to_string(port_); }
    // Connections accepted within `ms`, kept open and unanswered.
    int Accept(int ms) {
        int count = 0;
        for (pollfd p{listener_, POLLIN, 0}; ::poll(&p, 1, ms) == 1; ms = 0) {
            accepted_.push_back(::accept(listener_, nullptr, nullptr));
            ++count;
        }
        return count;
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> accepted_;
};

} // namespace mirkal::testing
