#include "collector/metrics/MetricsAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirkal {
namespace {

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Echoes at most the first 100 characters of the text, in double quotes.
std::string Quoted(std::string_view text) { return "\"" + std::string(text.substr(0, 100)) + "\""; }

ListeningAddress Failed(std::string error) {
    ListeningAddress address;
    address.error = std::move(error);
    return address;
}

} // namespace

std::string ListeningAddress::Text() const {
    // IPv6 hosts get their brackets back, so "[::1]:9174" parses and prints as the same text.
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

ListeningAddress ParseMetricsAddress(std::string_view text) {
    ListeningAddress address;
    std::string_view port = text;
    std::string_view host = "127.0.0.1";
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // The closing bracket must be followed directly by a colon, so "[::1]" is refused here,
        // and an empty port as in "[::1]:" fails the port check below.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return Failed(Quoted(text) + " is no address: write an IPv6 address in brackets with the port after "
                                         "them, as [::1]:9174");
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        address.ipv6 = true;
    } else if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        // More than one colon without brackets is refused, since an IPv6 address must be
        // bracketed.
        if (text.find(':', colon + 1) != std::string_view::npos)
            return Failed(Quoted(text) + " is no address: write an IPv6 address in brackets with the port after "
                                         "them, as [::1]:9174");
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // Only "localhost" is mapped; any other name fails inet_pton below.
    if (host == "localhost") host = "127.0.0.1";
    address.host = std::string(host);
    unsigned char binary[sizeof(in6_addr)];
    if (inet_pton(address.ipv6 ? AF_INET6 : AF_INET, address.host.c_str(), binary) != 1)
        return Failed(Quoted(text) + " is no address: " + Quoted(host) + " is not an IP" +
                      (address.ipv6 ? "v6" : "v4") +
                      " address; name the interface by its address (0.0.0.0 for all, [::1] for IPv6 loopback)");
    // The length is checked before stoi, so a long run of digits never reaches it. "0" and "70000"
    // fail the range, while "09174" passes as 9174.
    if (!AllDigits(port) || port.size() > 5 || std::stoi(std::string(port)) < 1 ||
        std::stoi(std::string(port)) > 65535)
        return Failed(Quoted(text) + " is no address: " + Quoted(port) + " is not a valid port (1 to 65535)");
    address.port = std::stoi(std::string(port));
    return address;
}

std::string WhyNotBindable(const ListeningAddress& address) {
    const int family = address.ipv6 ? AF_INET6 : AF_INET;
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::strerror(errno);
    // As the HTTP server binds: a port in TIME_WAIT is free.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    int result = 0;
    if (address.ipv6) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<uint16_t>(address.port));
        // Expects a host accepted by ParseMetricsAddress; the conversion's result is not checked.
        inet_pton(AF_INET6, address.host.c_str(), &v6.sin6_addr);
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&v6), sizeof v6);
    } else {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<uint16_t>(address.port));
        inet_pton(AF_INET, address.host.c_str(), &v4.sin_addr);
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&v4), sizeof v4);
    }
    // errno is saved before close, which may change it; an empty string means the bind succeeded.
    const int error = errno;
    ::close(fd);
    return result == 0 ? "" : std::strerror(error);
}

} // namespace mirkal
