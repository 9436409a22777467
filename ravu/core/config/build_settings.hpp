#pragma once

#include <string>
#include <string_view>

#include "platform/src/error.hpp"

// The addresses and keys the application was built for. Each is a setting of the build, empty
// when the build gave none; the service and sign-in addresses may be replaced at run time through
// the environment, which is read at each call. Any thread may call these, though the environment
// should not be changed while another thread reads it.
namespace ravu::config {

// The hosted service's API address: the value of `ZARNO_SERVICE_URL` when it is set, valid UTF-8
// and not empty, else the build's.
std::string service_url();
// The sign-in provider's address: `ZARNO_SIGN_IN_URL` under the same rule, else the build's.
std::string sign_in_url();
// The update server's address.
std::string_view update_url();
// Where crash reports are sent, and the key that they are sent with.
std::string_view crash_endpoint();
std::string_view crash_key();

// The capability document with its "{{service}}", "{{sign_in}}" and "{{update}}" placeholders
// filled from the addresses above; fails as the document's own filling does.
Result<std::string> fill_capability(std::string_view document);

}  // namespace ravu::config
