#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// The window permission policy that every command request is checked against. It is filled once
// at start-up and read only afterwards, so any thread may ask it.
namespace ravu::security {

// A named grant: command patterns it allows and command patterns it denies. In a pattern "*"
// matches any run of characters and "?" exactly one.
struct Permission {
  std::string identifier;
  std::string description;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

// Whether the command-name pattern matches the name.
bool match_segments(std::string_view pattern, std::string_view text);

class SecurityManager {
 public:
  // Grants for callers without a window.
  void add_global_permission(Permission permission);
  // Grants for the window with this label; "*" stands for every window without grants of its
  // own.
  void add_window_permission(const std::string& label, Permission permission);

  // Whether a caller without a window may invoke the command. A denial anywhere wins.
  bool validate_command(std::string_view command) const;
  // Whether the window with this label may invoke the command.
  bool validate_command_for_window(std::string_view label, std::string_view command) const;

 private:
  std::vector<Permission> global_;
  std::map<std::string, std::vector<Permission>, std::less<>> windows_;
};

}  // namespace ravu::security
