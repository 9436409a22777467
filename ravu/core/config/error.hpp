#pragma once

#include <string_view>

#include "platform/src/error.hpp"

// The failures of parsing and validating the application configuration.
namespace ravu::config {

// The kind of a configuration error, the kind of the Error value that the parse returns. Its text
// is the display text, for example "invalid JSON: missing field `identifier`".
enum class ConfigError {
  json,
  schema,
  removed_field,
  invalid_linux_application_id,
  conflicting_window_content,
  invalid_tray_window,
  multiple_tray_windows,
};

// A reading or syntax failure of the JSON reader, as a configuration error: "invalid JSON: " and
// the reader's text.
Error json_error(const Error& reader);

// The error of the kind, its text made from the carried value (a field path, an id or a label;
// unused by `multiple_tray_windows`).
Error config_error(ConfigError kind, std::string_view value = {});

}  // namespace ravu::config
