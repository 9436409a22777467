/*
 * Supplies the addresses and keys fixed at build time, letting the environment replace two of
 * them, and feeds the addresses into a capability document.
 */
#include "ravu/core/config/build_settings.hpp"

#include <array>
#include <cstdlib>

#include "platform/src/utf8.hpp"
#include "ravu/core/config/build_values.hpp"
#include "ravu/core/security/capability.hpp"

namespace ravu::config {
namespace {

std::string overridden(const char* variable, std::string_view built) {
  const char* value = std::getenv(variable);
  // An empty or malformed variable counts as unset; a usable one is copied, so later environment
  // changes don't reach the returned string.
  if (value && *value && platform::utf8::valid(value)) return value;
  return std::string(built);
}

}  // namespace

std::string service_url() { return overridden("ZARNO_SERVICE_URL", build::service_url); }

std::string sign_in_url() { return overridden("ZARNO_SIGN_IN_URL", build::sign_in_url); }

std::string_view update_url() { return build::update_url; }

std::string_view crash_endpoint() { return build::crash_endpoint; }

std::string_view crash_key() { return build::crash_key; }

Result<std::string> fill_capability(std::string_view document) {
  // Each variable is read once here, so the document is filled from one consistent value.
  const std::string service = service_url(), sign_in = sign_in_url();
  const std::array<capability::Placeholder, 3> values{{
      {"service", service},
      {"sign_in", sign_in},
      {"update", update_url()},
  }};
  return capability::fill_placeholders(document, values);
}

}  // namespace ravu::config
