/*
 * Turns configuration failures into errors whose text is ready to show. The kind picks a sentence
 * and the carried value is formatted into it, so kind schema with "app.windows" reads "schema
 * validation failed: app.windows".
 */
#include "ravu/core/config/error.hpp"

#include <format>

namespace ravu::config {

// Uses the same prefix as the json case of config_error, so both routes read alike.
Error json_error(const Error& reader) {
  return Error(ConfigError::json, std::format("invalid JSON: {}", reader.text()));
}

Error config_error(ConfigError kind, std::string_view value) {
  switch (kind) {
    case ConfigError::json: return Error(kind, std::format("invalid JSON: {}", value));
    case ConfigError::schema:
      return Error(kind, std::format("schema validation failed: {}", value));
    case ConfigError::removed_field:
      return Error(kind, std::format("removed configuration field `{}`", value));
    case ConfigError::invalid_linux_application_id:
      return Error(kind, std::format("invalid Linux application ID `{}`", value));
    case ConfigError::conflicting_window_content:
      return Error(
          kind, std::format("window `{}` cannot set both `view` and a non-default `url`", value));
    case ConfigError::invalid_tray_window:
      return Error(kind, std::format("tray window `{}` requires a native view, positive "
                                     "width/height, create=true, and no parent",
                                     value));
    case ConfigError::multiple_tray_windows:
      return Error(kind, "only one window may set trayWindow");
  }
  // Reached just for a value outside the enumerators, since each case above returns; the carried
  // value then becomes the whole text.
  return Error(kind, std::string(value));
}

}  // namespace ravu::config
