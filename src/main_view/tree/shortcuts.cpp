#include <format>

#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::prop;

struct Binding {
  std::string_view keys;
  Action action;
  std::string_view constant;
};

// The keys of the window; letter keys act without a click into the window first.
constexpr Binding kBindings[] = {
    {"slash", Action::open_search, ""},
    {"primary+k", Action::open_palette, ""},
    {"escape", Action::escape, ""},
    {"alt+left", Action::back_key, ""},
    {"primary+f", Action::toggle_filter, ""},
    {"primary+a", Action::select_all, ""},
    {"question", Action::help, ""},
    {"c", Action::write, ""},
    {"s", Action::open_screener, ""},
    {"shift+s", Action::shift_s, ""},
    {"comma", Action::open_settings, ""},
    {"g", Action::g_key, ""},
    {"f", Action::f_key, ""},
    {"j", Action::step_down, ""},
    {"down", Action::step_down, ""},
    {"k", Action::step_up, ""},
    {"up", Action::step_up, ""},
    {"enter", Action::open_focused, ""},
    {"o", Action::open_files_key, ""},
    {"r", Action::reply_key, ""},
    {"n", Action::focus_note, ""},
    {"shift+n", Action::start_rename, ""},
    {"l", Action::state_key, "l"},
    {"shift+l", Action::state_pick_key, "l"},
    {"e", Action::state_key, "e"},
    {"p", Action::pin_key, ""},
    {"d", Action::d_key, ""},
    {"backspace", Action::trash_key, ""},
    {"a", Action::approve_key, ""},
    {"u", Action::undeny_key, ""},
    {"space", Action::toggle_mark, ""},
};

Node key(std::string keys, Action action, std::string constant) {
  auto node = shortcut(prop("keys", std::move(keys)));
  if (constant.empty()) return pressed(std::move(node), action);
  return std::move(node).on("press", action, ravu::ui::payload::text, std::move(constant));
}

}  // namespace

std::vector<Node> shortcuts() {
  std::vector<Node> out;
  for (const auto& binding : kBindings) {
    out.push_back(key(std::string(binding.keys), binding.action, std::string(binding.constant)));
  }
  for (int digit = 1; digit <= 9; ++digit) {
    auto text = std::format("{}", digit);
    out.push_back(key(text, Action::number_key, text));
    out.push_back(key("shift+" + text, Action::shift_number_key, text));
  }
  return out;
}

}  // namespace zarno::main_view::tree
