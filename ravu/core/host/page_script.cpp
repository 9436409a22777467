/*
 * Joins a page's script pieces in a fixed order into one string and refuses a result that could
 * not pass whole as NUL-terminated text.
 */
#include "ravu/core/host/page_script.hpp"

#include <format>

#include "ravu/core/host/host_error.hpp"
#include "ravu/core/host/lifecycle_prelude.js.hpp"

namespace ravu::host {

Result<std::string> injected_bridge(std::string_view bridge, bool lifecycle,
                                    std::string_view bindings, bool smoke, std::string_view extra) {
  std::string script(bridge);
  if (lifecycle) script += embedded::lifecycle_prelude_js;
  script += '\n';
  script += bindings;
  if (smoke) script += "window.__ravu_smoke = true;";
  if (!extra.empty()) {
    script += '\n';
    script += extra;
  }
  // The position counts bytes of the composed text, not of the piece that brought the NUL.
  if (auto at = script.find('\0'); at != std::string::npos) {
    return std::unexpected(host_error(
        HostError::nul, Error(std::format("the page script holds a NUL byte at position {}", at))));
  }
  return script;
}

}  // namespace ravu::host
