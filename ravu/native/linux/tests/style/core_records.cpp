#include "ravu/native/linux/nodes/node.hpp"

// The host core keeps the design documents and the window states; until its definitions are
// linked in, these weak ones let the styling tests run on their own, with no window state.
namespace ravu::native::nodes {

[[gnu::weak]] Design& design() {
  static Design documents;
  return documents;
}

[[gnu::weak]] std::span<UiState* const> ui_states() { return {}; }

[[gnu::weak]] void restyle_all() {}

}  // namespace ravu::native::nodes
