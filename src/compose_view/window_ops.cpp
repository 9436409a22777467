/*
 * Holds the set of window operations in use, at first the host's own. A replacement is a new
 * object, so a caller that already has the old set goes on with it unchanged.
 */
#include "src/compose_view/window_ops.hpp"

#include <memory>
#include <mutex>

#include "ravu/core/host/windows.hpp"

namespace zarno::compose_view {
namespace {

WindowOps host_ops() {
  return {.create =
              [](ravu::config::WindowConfig entry) {
                return ravu::host::create_window(std::move(entry));
              },
          .show = [](std::string_view label) { return ravu::host::show_window(label); },
          .focus = [](std::string_view label) { return ravu::host::focus_window(label); },
          .close = [](std::string_view label) { return ravu::host::close_window(label); }};
}

std::mutex ops_mutex;
std::shared_ptr<const WindowOps> ops = std::make_shared<const WindowOps>(host_ops());

}  // namespace

std::shared_ptr<const WindowOps> window_ops() {
  // The lock covers only the copying of the pointer. The operations run after it is released, so
  // one of them may call `window_ops` itself.
  std::lock_guard hold(ops_mutex);
  return ops;
}

void set_window_ops(WindowOps replacement) {
  std::lock_guard hold(ops_mutex);
  ops = std::make_shared<const WindowOps>(std::move(replacement));
}

}  // namespace zarno::compose_view
