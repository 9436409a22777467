#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/src/async/cancel.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/channels.hpp"
#include "ravu/core/runtime/owner.hpp"

namespace ravu::ui {

// What the native UI runtime needs of the framework's command runtime: the window table, close
// holds, command calls and native channels. The framework owns the implementation; every member
// may be called from any thread and takes only the framework's own lock.
class WindowRuntime {
 public:
  virtual ~WindowRuntime() = default;

  // True exactly while the window table holds this label with this generation; always false
  // for an owner whose origin is not a window.
  virtual bool is_window_live(const owner::WindowOwner& owner) const = 0;

  // True once the framework has begun to shut down; its windows then take no new work.
  virtual bool shutting_down() const { return false; }

  // Marks the window record of this generation as holding (or no longer holding) its close.
  virtual void hold_close(const owner::WindowOwner& owner, bool hold) = 0;

  // Runs a command for the window. Cancelling `token` cancels the request; the response
  // "Request cancelled" comes back as such.
  virtual platform::async::Task<platform::Result<platform::json::Value>> invoke(
      owner::WindowOwner owner, std::string command, platform::json::Value arguments,
      platform::async::CancelToken token) = 0;

  // Opens a channel owned by the window; fails with "too many active channels" when the table
  // is full.
  virtual platform::Result<runtime::NativeChannel> open_native_channel(
      const owner::WindowOwner& owner) = 0;

  // Closes every channel that the window owns.
  virtual void close_native_channels(const owner::WindowOwner& owner) = 0;
};

// The flight recorder and crash reporter as the native UI runtime sees them. This base does
// nothing and reports diagnostics off; RecorderDiagnostics is the process's recorder. Any thread
// may call every member.
class UiDiagnostics {
 public:
  virtual ~UiDiagnostics() = default;

  // Whether the flight recorder is open or a diagnostics sink is installed.
  virtual bool enabled() const { return false; }
  virtual void record_view(std::string_view /*view*/, bool /*open*/) {}
  virtual void record_ui_action(std::string_view /*view*/, std::uint32_t /*node*/,
                                std::string_view /*event*/, std::uint64_t /*input_length*/) {}
  // A caught exception, with the context text that says where it was caught.
  virtual void report_panic(std::string_view /*context*/, std::exception_ptr /*error*/) {}
  // Registers an in-flight activity; it ends when the returned guard is dropped.
  virtual std::shared_ptr<void> enter(int /*kind*/, std::string_view /*text*/,
                                      std::uint64_t /*first*/, std::uint64_t /*second*/) {
    return nullptr;
  }
  virtual void report_ui_hang() {}
  // Keeps a batch that took 16 ms or more.
  virtual void record_slow_batch(std::uint64_t /*milliseconds*/) {}
};

}  // namespace ravu::ui
