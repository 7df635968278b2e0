#pragma once
#include <string>
#include <string_view>

namespace mirkal {

// MetricsAddress as the HTTP server takes it: a bare port listens on the
// loopback address only; any other interface is named: "0.0.0.0:9174",
// "192.168.1.5:9174", "[::1]:9174", "[::]:9174", "localhost:9174".
struct ListeningAddress {
    std::string host;   // an IP literal, IPv6 without brackets
    bool ipv6 = false;
    int port = 0;
    std::string error;  // why the text is no address; empty when it is one

    // "127.0.0.1:9174" or "[::1]:9174".
    std::string Text() const;
};
ListeningAddress ParseMetricsAddress(std::string_view text);

// Why nothing can listen on the address, as the system says it ("Address
// already in use"); empty when a listener could be bound there right now.
std::string WhyNotBindable(const ListeningAddress& address);

} // namespace mirkal
