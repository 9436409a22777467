/*
 * Runs bypasses_proxy over a table of exemption lists, hosts and ports, and checks for each row
 * whether the host is exempt.
 */
#include "platform/src/http/client/no_proxy.hpp"

#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

namespace platform::http::client {
namespace {

TEST(NoProxy, ExemptsNamesTheirSubdomainsAndPorts) {
  struct Case {
    std::string_view list;
    std::string_view host;
    std::uint16_t port;
    bool exempt;
  };
  // A name matches whole or after a dot, so example.com covers mail.example.com but not
  // badexample.com. Case, blanks round an entry and a final dot on the host do not count. An entry
  // with a port holds for that port alone, and an IPv6 address needs brackets to carry one. Empty
  // entries and a lone dot match nothing.
  const Case cases[] = {
      {"example.com", "example.com", 443, true},
      {"example.com", "mail.example.com", 443, true},
      {".example.com", "mail.example.com", 80, true},
      {".example.com", "example.com", 80, true},
      {"example.com", "badexample.com", 80, false},
      {"example.com", "example.com.evil", 80, false},
      {" a.test , EXAMPLE.com ", "Mail.Example.COM.", 80, true},
      {"example.com:8080", "example.com", 8080, true},
      {"example.com:8080", "example.com", 80, false},
      {"example.com:http", "example.com", 80, false},
      {"*", "anything.test", 1, true},
      {"a.test,*", "anything.test", 1, true},
      {"192.168.1.7", "192.168.1.7", 80, true},
      {"192.168.1.7", "192.168.1.70", 80, false},
      {"::1", "::1", 80, true},
      {"[fd00::5]:8080", "fd00::5", 8080, true},
      {"[fd00::5]:8080", "fd00::5", 80, false},
      {"", "example.com", 80, false},
      {",,.,", "example.com", 80, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bypasses_proxy(c.list, c.host, c.port), c.exempt)
        << "\"" << c.list << "\" for " << c.host << ":" << c.port;
  }
}

}  // namespace
}  // namespace platform::http::client
