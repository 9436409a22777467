#pragma once

#include <cstdint>
#include <string_view>

namespace platform::http::client {

// Whether a no_proxy list exempts the destination from the proxy. The list is comma-separated;
// "*" exempts every host; an entry is a host name, which also covers its subdomains, with or
// without a leading dot, or an IP address, an IPv6 one in brackets when a port follows; an entry
// with ":port" covers that port only. Names compare without regard to ASCII case. `host` is the
// name or address as a resolver takes it (an IPv6 address without brackets). A pure function;
// any thread may call it.
bool bypasses_proxy(std::string_view no_proxy, std::string_view host, std::uint16_t port);

}  // namespace platform::http::client
