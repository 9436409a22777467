#pragma once

#include <memory>
#include <string>

#include "ravu/core/runtime/runtime.hpp"
#include "ravu/core/security/security_manager.hpp"
#include "ravu/core/ui/framework.hpp"

namespace ravu::ui {

// The framework's command runtime as the native UI runtime uses it: its window table, close
// holds, commands (run with the given security manager) and native channels. The command runtime
// must outlive this. Any thread may call every member.
class RuntimeWindows final : public WindowRuntime {
 public:
  RuntimeWindows(runtime::Runtime& commands, std::shared_ptr<security::SecurityManager> security);

  bool is_window_live(const owner::WindowOwner& owner) const override;
  bool shutting_down() const override;
  void hold_close(const owner::WindowOwner& owner, bool hold) override;
  platform::async::Task<platform::Result<platform::json::Value>> invoke(
      owner::WindowOwner owner, std::string command, platform::json::Value arguments,
      platform::async::CancelToken token) override;
  platform::Result<runtime::NativeChannel> open_native_channel(
      const owner::WindowOwner& owner) override;
  void close_native_channels(const owner::WindowOwner& owner) override;

 private:
  runtime::Runtime& commands_;
  std::shared_ptr<security::SecurityManager> security_;
};

}  // namespace ravu::ui
