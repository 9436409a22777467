/*
 * Builds the action names of context-menu items and translates shortcuts for GTK. Both kinds of
 * name share the window and menu prefix and the length limit.
 */
#include "ravu/native/linux/bridge/menu_names.hpp"

#include <array>
#include <format>

namespace ravu::native {
namespace {

// Window 3 with key 7 gives "3-7-", and with key 0 "3-". Without a window the key is ignored too.
std::string scope(int window, std::uint64_t menu_key) {
  if (window <= 0) return {};
  return menu_key != 0 ? std::format("{}-{}-", window, menu_key) : std::format("{}-", window);
}

std::optional<std::string> fitting(std::string name) {
  // A name of exactly the limit is already too long, so 127 bytes is the most that fits.
  if (name.size() >= max_action_name) return std::nullopt;
  return name;
}

bool ascii_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::optional<std::string> role_action_name(int window, std::uint64_t menu_key,
                                            std::string_view role) {
  return fitting(std::format("role-{}{}", scope(window, menu_key), role));
}

std::optional<std::string> custom_action_name(int window, std::uint64_t menu_key,
                                              std::string_view id) {
  std::string name = window > 0 ? "win-" + scope(window, menu_key) : std::string();
  for (char c : id) {
    if (ascii_alphanumeric(c)) {
      name += c;
    } else if (c == '-') {
      // Doubling keeps names distinct: the id "." becomes "-2e", while the id "-2e" becomes
      // "--2e".
      name += "--";
    } else {
      // Without the cast a byte above 127 could format as a negative number; the two bytes of "é"
      // give "-c3-a9".
      std::format_to(std::back_inserter(name), "-{:02x}", static_cast<unsigned char>(c));
    }
    // Stops early, so an overlong id is not encoded to its end.
    if (name.size() >= max_action_name) return std::nullopt;
  }
  return fitting(std::move(name));
}

std::string gtk_accelerator(std::string_view shortcut) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> modifiers{{
      {"Ctrl+", "<Control>"},
      {"ctrl+", "<Control>"},
      {"Shift+", "<Shift>"},
      {"shift+", "<Shift>"},
      {"Alt+", "<Alt>"},
      {"alt+", "<Alt>"},
      {"Super+", "<Super>"},
      {"super+", "<Super>"},
  }};
  std::string out;
  while (!shortcut.empty()) {
    bool matched = false;
    for (auto [word, gtk] : modifiers) {
      if (shortcut.starts_with(word)) {
        out += gtk;
        shortcut.remove_prefix(word.size());
        matched = true;
        break;
      }
    }
    // Text that starts no modifier is copied byte by byte: "ctrl+F5" gives "<Control>F5".
    if (!matched) {
      out += shortcut.front();
      shortcut.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace ravu::native
