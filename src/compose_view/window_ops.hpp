#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/src/error.hpp"
#include "ravu/core/config/window.hpp"

// The host's window operations as the compose code uses them: create a configured window, show,
// focus and close a window by label. They are the framework host's own; a test of the compose
// window without a host puts its own in place before any window opens.
namespace zarno::compose_view {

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

}  // namespace zarno::compose_view
