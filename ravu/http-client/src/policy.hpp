#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <netinet/in.h>
#include <sys/socket.h>

#include "ravu/http-client/src/error.hpp"

// The network rules every scoped request passes: which headers a caller may set and which
// addresses it may reach. Pure functions; any thread may call them.
namespace ravu::http_client {

namespace http_policy {

// One request header as the caller gives it; the name is used as written.
struct Header {
  std::string name;
  std::string value;

  bool operator==(const Header&) const = default;
};

enum class HeaderVerdict { invalid, forbidden, allowed };

// `invalid` for a name that is not an HTTP token or a value with NUL, CR or LF; `forbidden` for
// the headers that frame the connection or the message (Connection, Content-Length, Host,
// Keep-Alive, Proxy-Connection, TE, Trailer, Transfer-Encoding, Upgrade), in any case.
HeaderVerdict validate_header(std::string_view name, std::string_view value);

}  // namespace http_policy

// An IPv4 or IPv6 address.
using IpAddress = std::variant<in_addr, in6_addr>;

// The address written as an IPv4 or IPv6 literal (without brackets), or nothing.
std::optional<IpAddress> parse_ip_address(std::string_view text);
std::string address_text(const IpAddress& address);

// 127.0.0.0/8, ::1, and IPv4-mapped addresses of 127.0.0.0/8.
bool is_loopback_address(const IpAddress& address);

// 0.0.0.0, 10/8, 127/8, 169.254/16, 172.16/12, 192.168/16, ::, ::1, fc00::/7, fe80::/10, and
// IPv4-mapped forms of the private IPv4 ranges.
bool is_private_network_address(const IpAddress& address);

// The first address in resolver order; `private_network` when any of them is private,
// `resolve_failed` when there is none.
ClientResult<IpAddress> select_public_address(std::span<const IpAddress> addresses);

}  // namespace ravu::http_client
