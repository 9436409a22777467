#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/value.hpp"

// Design documents for the styling tests, put in place as the host's design operation does, and
// the parser's verdict on a sheet. Main thread only.
namespace ravu::native::testing {

// The custom design of the fixture file: an appearance touching every rule family, and metrics.
platform::json::Value custom_design_fixture();

// Puts a custom design's appearance and metrics in force (the accent goes).
void use_custom_design(const platform::json::Value& design);
// Puts a native design in force: the metrics and an optional accent (null for none).
void use_native_design(platform::json::Value metrics, platform::json::Value accent = nullptr);
// Forgets every design document.
void forget_design();

// The errors that GTK's style-sheet parser finds in the text.
std::vector<std::string> css_errors(const std::string& sheet);

// Whether the text holds the part, for readable expectations.
inline bool holds(std::string_view text, std::string_view part) { return text.contains(part); }

}  // namespace ravu::native::testing
