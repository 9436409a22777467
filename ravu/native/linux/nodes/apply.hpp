#pragma once

#include <string_view>

#include "ravu/native/linux/nodes/node.hpp"

// Applying the runtime's batches of node operations to a native window. The host bridge calls
// these on the GTK main thread; the outcome of each batch goes back as an "applied" or "error"
// event of node 0.
extern "C" {

// Applies one batch text (borrowed) to the native window with the id. A batch that is no JSON
// object, names another generation or no native window is dropped without an answer.
void GtkNativeUIApply(int window, const char* batch);
// Brings the window's bars in line with its decorations; a null state is ignored.
void GtkNativeUISyncBars(ravu::native::NativeUiState* state);
}

namespace ravu::native::nodes {

// The outcome of one operation, or of a run of row operations: an error text, or none.
using Outcome = std::optional<std::string>;

// Applies the operations of batch number `batch` in order, stopping at the first that fails. The
// row operations may take their rows out of `ops`.
Outcome apply_ops(UiState& state, json::Array& ops, std::uint64_t batch);

}  // namespace ravu::native::nodes
