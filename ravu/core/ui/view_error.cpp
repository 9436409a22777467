/*
 * Turns a `ViewError` into its user message and its debug form. Both look up the variant's row in
 * one table, indexed by the numeric value of `Kind`, and fill in the stored values.
 */
#include "ravu/core/ui/view_error.hpp"

#include <array>
#include <format>

namespace ravu::ui {
namespace {

struct Wording {
  std::string_view name;
  std::string_view text;
  std::string_view value_field;  // set for variants with two values
};

// The rows must stay in the order of `ViewError::Kind`, since `wording` indexes by it without a
// check. A new kind needs its row at the same position; a row too few still compiles and leaves an
// empty one at the end.
constexpr std::array<Wording, 13> kWordings{{
    {"Duplicate", "view `{}` is already registered", ""},
    {"NotRegistered", "view `{}` is not registered", ""},
    {"Unconfigured", "view `{}` is not configured by any window", ""},
    {"NativeUiDisabled",
     "window `{}` uses a native view, but the app was built without native UI support", ""},
    {"WebViewDisabled",
     "window `{}` has no native view, but the app was built without a WebView (ravu-core's "
     "`webview` feature)",
     ""},
    {"WebNodeDisabled",
     "view `{}` has a `web` node, but the app was built without a WebView (ravu-core's "
     "`webview` feature)",
     ""},
    {"PlatformUnavailable",
     "window `{}` uses a native view, but native views are not available on {} yet", "window"},
    {"TrayWindowUnavailable", "window `{}` uses a tray surface, which is not available on {}",
     "window"},
    {"NativeKindNotRegistered", "native view kind `{}` is not registered", ""},
    {"ControlUnavailable", "native UI control `{}` is not available on {} yet", "kind"},
    {"AlreadyOpen", "native window `{}` is already open", ""},
    {"WindowClosed", "Window closed", ""},
    {"OpenPanicked", "native view `{}` open callback panicked", ""},
}};

const Wording& wording(ViewError::Kind kind) { return kWordings[static_cast<std::size_t>(kind)]; }

}  // namespace

ViewError::ViewError(Kind kind, std::string value) : kind_(kind), value_(std::move(value)) {}

ViewError::ViewError(Kind kind, std::string value, std::string platform)
    : kind_(kind), value_(std::move(value)), platform_(std::move(platform)) {}

std::string ViewError::text() const {
  const auto& words = wording(kind_);
  if (kind_ == Kind::window_closed) return std::string(words.text);
  if (!words.value_field.empty()) {
    // `std::format` needs a format string known at compile time; this one is picked from the table
    // at run time, hence `std::vformat`. The order of the arguments is fixed: the value fills the
    // first placeholder, the platform the second.
    return std::vformat(words.text, std::make_format_args(value_, platform_));
  }
  return std::vformat(words.text, std::make_format_args(value_));
}

std::string ViewError::debug() const {
  const auto& words = wording(kind_);
  if (kind_ == Kind::window_closed) return std::string(words.name);
  if (!words.value_field.empty()) {
    // Gives, for example, `TrayWindowUnavailable { window: "main", platform: "linux" }`; the
    // doubled braces print as single ones.
    return std::format("{} {{ {}: {}, platform: {} }}", words.name, words.value_field,
                       platform::quoted(value_), platform::quoted(platform_));
  }
  return std::format("{}({})", words.name, platform::quoted(value_));
}

platform::Error ViewError::error() const { return platform::Error(kind_, text()); }

}  // namespace ravu::ui
