#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ravu/core/config/window.hpp"
#include "ravu/core/host/platform.hpp"
#include "ravu/core/runtime/window_host.hpp"

// The Linux side of the framework's per-window interface. Any thread may use it.
namespace ravu::native {

using host::NativeIdCell;

// A window host over the GTK host's window operations. Changes update a small cache of the
// window's state and are queued to the main thread; reads ask the GTK window (waiting, or inline
// on the main thread) and fall back to the cache when there is no window or no answer. Only the
// entry's width, height, theme, fullscreen, decorations, alwaysOnTop and visible are read.
std::shared_ptr<runtime::WindowHost> new_window_host(const config::WindowConfig& settings,
                                                     NativeIdCell native_id);

// Sets the launcher badge through the main thread; the host's status, or 1 when the call did not
// reach the main thread.
int set_badge(std::int64_t count, bool visible);

// Whether the desktop shows a 12-hour clock ("clock-format" of org.gnome.desktop.interface is
// exactly "12h"); false when anything is missing. Runs on the calling thread.
bool uses_12_hour_clock();

}  // namespace ravu::native
