#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "ravu/core/config/window.hpp"

// The host's window operations as the windows use them: create a configured window, show, focus
// and close a window by label. They are the framework host's own; a test of a window without a
// host puts its own in place before any window opens.
namespace zarno::app {

class App;

struct WindowOps {
  std::function<Result<void>(ravu::config::WindowConfig)> create;
  std::function<Result<void>(std::string_view)> show;
  std::function<Result<void>(std::string_view)> focus;
  std::function<Result<void>(std::string_view)> close;
};

// The operations in use; any thread may call them.
std::shared_ptr<const WindowOps> window_ops();
// Puts other operations in place; only before windows open.
void set_window_ops(WindowOps ops);

// Creates the window of that label as the application's configuration describes it, in the
// user's colour scheme; the compose window starts hidden and is shown once its editor lives. The
// error is a text to show.
std::expected<void, std::string> create_window(const App& app, std::string_view label);

}  // namespace zarno::app
