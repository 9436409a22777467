/*
 * Turns one table of key bindings into shortcut nodes and answers questions about the actions
 * behind them. key_shortcuts() walks the table and then adds the digit keys, which the table does
 * not hold; fired_by_a_key() and key_of() search the same table. The other predicates keep lists
 * of their own, so a new binding has to be weighed against each of them by hand.
 */
#include <algorithm>
#include <format>
#include <optional>
#include <string_view>
#include <vector>

#include "src/main_view/actions.hpp"
#include "src/main_view/tree/command_surfaces.hpp"

namespace zarno::main_view::tree {
namespace {

using ravu::ui::Node;
using ravu::ui::prop;

struct Key {
  std::string_view keys;
  Action action;
  // Text sent along with the action, which lets one action serve several keys: state_key gets "l"
  // from one key and "e" from another.
  std::optional<std::string_view> payload;
};

// The keys in the order the window declares them.
constexpr Key kKeys[] = {
    {"slash", Action::open_search},
    {"primary+k", Action::open_palette},
    {"escape", Action::escape},
    {"alt+left", Action::back_key},
    {"primary+f", Action::toggle_filter},
    {"primary+a", Action::select_all},
    {"question", Action::help},
    {"c", Action::write},
    {"s", Action::open_screener},
    {"shift+s", Action::shift_s},
    {"comma", Action::open_settings},
    {"g", Action::g_key},
    {"f", Action::f_key},
    {"j", Action::step_down},
    {"down", Action::step_down},
    {"k", Action::step_up},
    {"up", Action::step_up},
    {"space", Action::toggle_mark},
    {"enter", Action::open_focused},
    {"o", Action::open_files_key},
    {"r", Action::reply_key},
    {"n", Action::focus_note},
    {"shift+n", Action::start_rename},
    {"l", Action::state_key, "l"},
    {"shift+l", Action::state_pick_key, "l"},
    {"e", Action::state_key, "e"},
    {"p", Action::pin_key},
    {"d", Action::d_key},
    {"backspace", Action::trash_key},
    {"a", Action::approve_key},
    {"u", Action::undeny_key},
};

Node shortcut(std::string_view keys, Action action, std::optional<std::string_view> payload) {
  auto node = ravu::ui::nodes::shortcut(prop("keys", keys));
  // Escape runs before a focused field would take it, and stands back while a dialog or the
  // palette is open, which close themselves on it.
  if (keys == "escape") node = std::move(node).prop("before-focus", true);
  // The copy gives the node text of its own; for the digit keys the view points at a loop variable
  // that is gone once the loop moves on.
  if (payload) return std::move(node).on_press(action, std::string(*payload));
  return std::move(node).on_press(action);
}

}  // namespace

std::vector<Node> key_shortcuts() {
  std::vector<Node> shortcuts;
  for (const auto& key : kKeys) shortcuts.push_back(shortcut(key.keys, key.action, key.payload));
  for (char digit = '1'; digit <= '9'; ++digit) {
    const std::string_view text(&digit, 1);
    shortcuts.push_back(shortcut(text, Action::number_key, text));
  }
  // Shift changes the action but not the payload: "shift+3" fires shift_number_key with "3".
  for (char digit = '1'; digit <= '9'; ++digit) {
    const std::string_view text(&digit, 1);
    shortcuts.push_back(shortcut(std::format("shift+{}", digit), Action::shift_number_key, text));
  }
  return shortcuts;
}

// The digit actions are tested by name because they are bound in loops, outside kKeys.
bool fired_by_a_key(Action action) {
  return action == Action::number_key || action == Action::shift_number_key ||
         std::ranges::contains(kKeys, action, &Key::action);
}

// An action missing from the list counts as changing nothing, so shift_number_key answers true and
// number_key false.
bool changes_mail(Action action) {
  static constexpr Action kChanging[] = {
      Action::select_all,   Action::toggle_mark, Action::open_focused,     Action::focus_note,
      Action::start_rename, Action::state_key,   Action::state_pick_key,   Action::pin_key,
      Action::d_key,        Action::trash_key,   Action::approve_key,      Action::undeny_key,
      Action::deny_key,     Action::escape,      Action::shift_number_key,
  };
  return std::ranges::contains(kChanging, action);
}

bool only_moves(Action action) {
  return action == Action::step_down || action == Action::step_up || action == Action::g_key;
}

bool writes_no_letter(Action action) {
  static constexpr Action kUnwritten[] = {
      Action::escape,
      Action::back_key,
      Action::open_palette,
      Action::toggle_filter,
  };
  return std::ranges::contains(kUnwritten, action);
}

// Rows with a payload are passed over, since their action alone does not say which key is meant:
// state_key yields nullopt, as do the digit actions. Where several keys share an action the first
// row wins, so step_down gives "j", not "down".
std::optional<std::string_view> key_of(Action action) {
  auto found = std::ranges::find_if(
      kKeys, [action](const Key& key) { return key.action == action && !key.payload; });
  if (found == std::ranges::end(kKeys)) return std::nullopt;
  return found->keys;
}

}  // namespace zarno::main_view::tree
