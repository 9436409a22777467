/*
 * Pins the client's policy rules with tables: which headers a caller may set, which addresses
 * count as private or loopback, and which resolved address is used. No name is looked up;
 * addresses are parsed from text and handed to the checks directly.
 */
#include "ravu/http-client/src/policy.hpp"

#include <gtest/gtest.h>

namespace ravu::http_client {
namespace {

using http_policy::HeaderVerdict;

TEST(HeaderPolicy, RefusesMalformedAndFramingHeaders) {
  struct Case {
    std::string_view name, value;
    HeaderVerdict verdict;
  };
  // The HOST and te rows show that forbidden names match in any case. The NUL row gives its
  // length, 3, because a view made from the plain literal would stop after "a" and look valid.
  const Case cases[] = {
      {"Accept", "text/plain", HeaderVerdict::allowed},
      {"X-Zarno-Workspace", "w1", HeaderVerdict::allowed},
      {"Transfer-Encoding", "chunked", HeaderVerdict::forbidden},
      {"HOST", "example.org", HeaderVerdict::forbidden},
      {"te", "trailers", HeaderVerdict::forbidden},
      {"X-Bad", "a\nb", HeaderVerdict::invalid},
      {"X-Bad", "a\rb", HeaderVerdict::invalid},
      {"X-Bad", std::string_view("a\0b", 3), HeaderVerdict::invalid},
      {"Bad Name", "x", HeaderVerdict::invalid},
      {"", "x", HeaderVerdict::invalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(http_policy::validate_header(c.name, c.value), c.verdict) << c.name;
  }
}

TEST(AddressPolicy, TellsPrivateAndLoopbackAddresses) {
  struct Case {
    std::string_view address;
    bool is_private, loopback;
  };
  const Case cases[] = {
      {"0.0.0.0", true, false},
      {"0.0.0.1", false, false},
      {"10.255.0.1", true, false},
      {"127.8.9.10", true, true},
      {"169.254.1.1", true, false},
      {"172.16.0.1", true, false},
      {"172.31.255.255", true, false},
      {"172.32.0.1", false, false},
      {"192.168.0.10", true, false},
      {"100.64.0.1", false, false},
      {"224.0.0.1", false, false},
      {"93.184.216.34", false, false},
      {"::", true, false},
      {"::1", true, true},
      {"fc00::1", true, false},
      {"fdff::1", true, false},
      {"fe80::1", true, false},
      {"fec0::1", false, false},
      {"::ffff:127.0.0.1", true, true},
      {"::ffff:10.0.0.1", true, false},
      {"::ffff:8.8.8.8", false, false},
      {"2001:db8::1", false, false},
  };
  for (const auto& c : cases) {
    const auto address = parse_ip_address(c.address);
    ASSERT_TRUE(address) << c.address;
    EXPECT_EQ(is_private_network_address(*address), c.is_private) << c.address;
    EXPECT_EQ(is_loopback_address(*address), c.loopback) << c.address;
  }
}

TEST(AddressPolicy, OnePrivateAddressRefusesTheWholeName) {
  const IpAddress public_one = *parse_ip_address("93.184.216.34");
  const IpAddress public_two = *parse_ip_address("2001:db8::1");
  const IpAddress private_one = *parse_ip_address("10.0.0.1");
  // Among public addresses the first one given wins; a private one refuses the name even when it
  // comes after a public one.
  EXPECT_EQ(address_text(*select_public_address(std::vector{public_two, public_one})),
            "2001:db8::1");
  EXPECT_EQ(select_public_address(std::vector{public_one, private_one}).error(),
            Error::private_network);
  EXPECT_EQ(select_public_address({}).error(), Error::resolve_failed);
}

}  // namespace
}  // namespace ravu::http_client
