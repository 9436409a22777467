#pragma once

#include <string>
#include <string_view>

#include "platform/src/error.hpp"

namespace ravu::ui {

// Why a view could not be registered or a window of it could not be opened. The variants are
// in this order; `text` is the message shown to the user.
class ViewError {
 public:
  enum class Kind {
    duplicate,
    not_registered,
    unconfigured,
    native_ui_disabled,
    web_view_disabled,
    web_node_disabled,
    platform_unavailable,
    tray_window_unavailable,
    native_kind_not_registered,
    control_unavailable,
    already_open,
    window_closed,
    open_panicked,
  };

  // A variant with one value (a view, window or kind name); none for window_closed.
  ViewError(Kind kind, std::string value = {});
  // A variant with two values: platform_unavailable and tray_window_unavailable take a window and
  // a platform, control_unavailable a kind and a platform.
  ViewError(Kind kind, std::string value, std::string platform);

  Kind kind() const { return kind_; }
  std::string text() const;
  // The variant's name and its values, such as `AlreadyOpen("main")`.
  std::string debug() const;
  // The same failure as a platform error, its kind this Kind.
  platform::Error error() const;

  friend bool operator==(const ViewError&, const ViewError&) = default;

 private:
  Kind kind_;
  std::string value_;
  std::string platform_;
};

}  // namespace ravu::ui
