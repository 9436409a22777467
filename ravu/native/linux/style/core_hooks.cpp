#include "ravu/native/linux/nodes/node.hpp"
#include "ravu/native/linux/style/sheet.hpp"

// The provider's link to the host core: what a desktop change does to the node trees.
namespace ravu::native::style {

void ensure_css(nodes::UiState& state) {
  ensure_css(GTK_WIDGET(state.window), {.restyle = [] { nodes::restyle_all(); },
                                        .sync_bars =
                                            [] {
                                              for (auto* each : nodes::ui_states())
                                                each->sync_bars();
                                            }});
}

}  // namespace ravu::native::style
