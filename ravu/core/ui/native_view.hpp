#pragma once

#include <cstdint>
#include <string_view>

// Native views: widgets that the application builds itself for nodes of kind "native", by the
// node's "kind". The registry is process-wide and guarded by its own lock; any thread may ask it.
namespace ravu::native_view {

// Builds a new widget for a "native" node: the host's window id, the window label, the node's id
// and its row key (null outside rows). Returns a floating widget reference, or null. Called on
// the host's main thread.
using Factory = void* (*)(std::int32_t window_id, const char* label, const char* node,
                          const char* row_key);

// Registers the factory under the kind, replacing one registered before; a null factory removes
// the kind.
void register_factory(std::string_view kind, Factory factory);

// Whether a factory is registered for the kind.
bool is_registered(std::string_view kind);

}  // namespace ravu::native_view

// The host's "native" node kind calls this when it mounts a node; null (with an error record)
// when the kind is unknown or its factory fails.
extern "C" void* ravu_ui_create_native_view(const char* kind, std::int32_t window_id,
                                            const char* label, const char* node,
                                            const char* row_key);
