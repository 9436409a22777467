#pragma once

#include <memory>

#include "ravu/core/ui/view.hpp"
#include "src/client/invoke.hpp"

namespace zarno::client {

// The command channel of a native window: runs framework commands for that window through the
// native UI runtime. Holds the window's handle only, never its state; any task may call it.
class WindowInvoke final : public Invoke {
 public:
  explicit WindowInvoke(std::shared_ptr<ravu::ui::NativeWindow> window)
      : window_(std::move(window)) {}

  async::Task<std::expected<json::Value, std::string>> invoke(std::string command,
                                                              json::Value arguments) override;

 private:
  std::shared_ptr<ravu::ui::NativeWindow> window_;
};

}  // namespace zarno::client
