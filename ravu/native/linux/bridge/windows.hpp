#pragma once

#include <cstdint>
#include <memory>

#include <adwaita.h>

#include "ravu/native/linux/bridge/native_ui_state.hpp"

// What the window table offers the native UI host, keyed by window id and the generation that
// node batches carry. Main thread only.

// True when the window is a native window of that generation; each non-null out argument receives
// the window, its toolbar view, its header bar or the host string given at creation (owned by the
// table).
bool ravu_linux_native_ui_host(int id, std::uint64_t generation, GtkWindow** window,
                               AdwToolbarView** toolbar_view, AdwHeaderBar** header_bar,
                               const char** host_string);
// The stored native UI state, or null when the window is not native, the generation differs or
// nothing is stored.
ravu::native::NativeUiState* ravu_linux_native_ui_state(int id, std::uint64_t generation);
// Moves the state into the window's entry and gives true, only when the window is native, the
// generation matches and no state is stored yet; otherwise the caller keeps it.
bool ravu_linux_native_ui_set_state(int id, std::uint64_t generation,
                                    std::unique_ptr<ravu::native::NativeUiState>& state);

// The transform from the widget's coordinates into those of the target native, through their
// surfaces; false when a native or surface is missing or the surfaces cannot be related.
bool ravu_ui_window_transform(GtkWidget* widget, GtkNative* target, graphene_matrix_t* matrix);
// The widget's bounds mapped through that transform.
bool ravu_ui_window_bounds(GtkWidget* widget, GtkNative* target, graphene_rect_t* bounds);
