/*
 * Decides which headers a caller may set and which addresses a request may reach. Addresses are
 * judged on their raw bytes, and an IPv4 address wrapped in IPv6 is unwrapped first so that both
 * forms get the same answer. `select_public_address` applies the private-range test to a whole
 * resolver answer.
 */
#include "ravu/http-client/src/policy.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <arpa/inet.h>

#include "platform/src/http/headers.hpp"

namespace ravu::http_client {

namespace http_policy {

HeaderVerdict validate_header(std::string_view name, std::string_view value) {
  static constexpr std::array<std::string_view, 9> forbidden = {
      "connection", "content-length",    "host",   "keep-alive", "proxy-connection", "te",
      "trailer",    "transfer-encoding", "upgrade"};
  // The length 3 is given because the set begins with NUL, which would otherwise end the string at
  // once and leave nothing to search for.
  if (!platform::http::is_token(name) || value.find_first_of({"\0\r\n", 3}) != value.npos) {
    return HeaderVerdict::invalid;
  }
  const bool is_forbidden = std::ranges::any_of(forbidden, [&](std::string_view framing) {
    return platform::http::same_name(name, framing);
  });
  return is_forbidden ? HeaderVerdict::forbidden : HeaderVerdict::allowed;
}

}  // namespace http_policy

namespace {

std::array<std::uint8_t, 4> octets(const in_addr& address) {
  std::array<std::uint8_t, 4> bytes;
  std::memcpy(bytes.data(), &address.s_addr, 4);
  return bytes;
}

// The IPv4 address inside an IPv4-mapped IPv6 address (::ffff:a.b.c.d).
std::optional<in_addr> mapped_ipv4(const in6_addr& address) {
  const auto* bytes = address.s6_addr;
  const bool mapped = std::all_of(bytes, bytes + 10, [](std::uint8_t b) { return b == 0; }) &&
                      bytes[10] == 0xFF && bytes[11] == 0xFF;
  if (!mapped) return std::nullopt;
  in_addr v4;
  std::memcpy(&v4.s_addr, bytes + 12, 4);
  return v4;
}

bool is_private_v4(const in_addr& address) {
  const auto [a, b, c, d] = octets(address);
  // The mask keeps the upper four bits of the second octet: 172.16 to 172.31 give 16 and match,
  // 172.32 gives 32 and does not.
  return (a == 0 && b == 0 && c == 0 && d == 0) || a == 10 || a == 127 || (a == 169 && b == 254) ||
         (a == 172 && (b & 0xF0) == 16) || (a == 192 && b == 168);
}

}  // namespace

std::optional<IpAddress> parse_ip_address(std::string_view text) {
  // `inet_pton` needs a terminating NUL, which a view does not promise.
  const std::string nul_terminated(text);
  in_addr v4;
  if (inet_pton(AF_INET, nul_terminated.c_str(), &v4) == 1) return v4;
  in6_addr v6;
  if (inet_pton(AF_INET6, nul_terminated.c_str(), &v6) == 1) return v6;
  return std::nullopt;
}

std::string address_text(const IpAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (const auto* v4 = std::get_if<in_addr>(&address)) {
    inet_ntop(AF_INET, v4, text, sizeof text);
  } else {
    inet_ntop(AF_INET6, &std::get<in6_addr>(address), text, sizeof text);
  }
  return text;
}

bool is_loopback_address(const IpAddress& address) {
  if (const auto* v4 = std::get_if<in_addr>(&address)) return octets(*v4)[0] == 127;
  const auto& v6 = std::get<in6_addr>(address);
  if (const auto v4 = mapped_ipv4(v6)) return octets(*v4)[0] == 127;
  return IN6_IS_ADDR_LOOPBACK(&v6);
}

bool is_private_network_address(const IpAddress& address) {
  if (const auto* v4 = std::get_if<in_addr>(&address)) return is_private_v4(*v4);
  const auto& v6 = std::get<in6_addr>(address);
  if (const auto v4 = mapped_ipv4(v6)) return is_private_v4(*v4);
  const auto first = v6.s6_addr[0];
  const auto second = v6.s6_addr[1];
  // The masks compare just the prefix bits: seven for fc00::/7, so fc and fd match, and ten for
  // fe80::/10, so fe80 to febf match.
  return IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_LOOPBACK(&v6) || (first & 0xFE) == 0xFC ||
         (first == 0xFE && (second & 0xC0) == 0x80);
}

ClientResult<IpAddress> select_public_address(std::span<const IpAddress> addresses) {
  // One private address refuses the whole answer, even if a public one stands first. An empty list
  // passes this test and is caught by the next.
  if (std::ranges::any_of(addresses, is_private_network_address)) {
    return std::unexpected(Error::private_network);
  }
  if (addresses.empty()) return std::unexpected(Error::resolve_failed);
  return addresses.front();
}

}  // namespace ravu::http_client
