#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The application action names of context-menu items. Pure functions; any thread.
namespace ravu::native {

// Action names must stay below this many bytes.
inline constexpr std::size_t max_action_name = 128;

// "role-<window>-<key>-<role>", "role-<window>-<role>" without a key, "role-<role>" without a
// window; nothing when the name would not fit.
std::optional<std::string> role_action_name(int window, std::uint64_t menu_key,
                                            std::string_view role);

// "win-<window>-<key>-", "win-<window>-" or nothing, then the item's id with every byte that is
// not an ASCII letter or digit written so that different ids never share a name: "-" becomes
// "--" and any other byte "-" and two lower-case hexadecimal digits ("open.file" gives
// "open-2efile", "open-file" gives "open--file"). Nothing when the name would not fit.
std::optional<std::string> custom_action_name(int window, std::uint64_t menu_key,
                                              std::string_view id);

// A shortcut such as "Ctrl+Shift+K" in GTK's accelerator notation ("<Control><Shift>K").
std::string gtk_accelerator(std::string_view shortcut);

}  // namespace ravu::native
