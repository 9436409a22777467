#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/src/text.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/palette/places.hpp"

namespace zarno::main_view {

void MainView::go(std::string_view key) {
  auto place = palette::parse_key(key);
  if (!place) return;
  // A place gone to gives the keys to its list, as one picked on the rail does, and not to the
  // window's first control as the palette closes.
  const bool list = std::holds_alternative<palette::ToView>(*place) ||
                    std::holds_alternative<palette::ToQuery>(*place) ||
                    std::holds_alternative<palette::ToSpace>(*place);
  std::visit(
      [this]<class To>(To& to) {
        if constexpr (std::is_same_v<To, palette::ToView>) {
          pick(std::move(to.name));
        } else if constexpr (std::is_same_v<To, palette::ToQuery>) {
          run_query(std::move(to.query));
        } else if constexpr (std::is_same_v<To, palette::ToSpace>) {
          pick_space(to.name);
        } else if constexpr (std::is_same_v<To, palette::ToWorkspace>) {
          state()->palette_open = false;
          render_bar();
          render_palette();
          switch_workspace(std::move(to.id));
        } else if constexpr (std::is_same_v<To, palette::ToSettings>) {
          state()->palette_open = false;
          render_bar();
          render_palette();
          open_settings(settings_view::seed::Plain{});
        } else if constexpr (std::is_same_v<To, palette::ToLayout>) {
          palette_layout();
        } else if constexpr (std::is_same_v<To, palette::ToSearch>) {
          palette_search_all();
        } else if constexpr (std::is_same_v<To, palette::ToWrite>) {
          write();
        } else if constexpr (std::is_same_v<To, palette::ToCheck>) {
          request_check_mail();
        }
      },
      *place);
  if (list) keys_home();
}

void MainView::palette_enter() {
  const auto at = palette_at();
  if (at.lit) go(at.rows[*at.lit].key);
}

void MainView::palette_submit() {
  const auto at = palette_at();
  if (at.lit) {
    go(at.rows[*at.lit].key);
  } else {
    palette_search_all();
  }
}

void MainView::palette_search_all() {
  std::string words;
  const auto workflow = this->workflow();
  {
    auto state = this->state();
    words = std::string(platform::text::trim(state->palette_text));
    if (words.empty()) return;
    state->palette_open = false;
    state->palette_text.clear();
    state->page.reset();
    if (!state->filter_open) {
      state->saved_query = state->query;
      // The scope switch names the list the search came from, as when the filter opens by key.
      state->list_label = list_title(state->view, state->query, workflow ? &*workflow : nullptr);
    }
    state->filter_open = true;
    state->search_all = true;
    state->filter_text = words;
  }
  // The palette goes at once; over a long list the rows of the search take a while to draw.
  render_palette();
  narrow(std::move(words), "", Draw::after);
}

}  // namespace zarno::main_view
