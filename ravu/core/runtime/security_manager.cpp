#include "ravu/core/runtime/security_manager.hpp"

#include <ranges>

namespace ravu::security {
namespace {

bool decide(const std::vector<Permission>& permissions, std::string_view command) {
  auto matches = [&](const std::string& pattern) { return match_segments(pattern, command); };
  for (const auto& permission : permissions) {
    if (std::ranges::any_of(permission.denied, matches)) return false;
  }
  for (const auto& permission : permissions) {
    if (std::ranges::any_of(permission.allowed, matches)) return true;
  }
  return false;
}

}  // namespace

bool match_segments(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void SecurityManager::add_global_permission(Permission permission) {
  global_.push_back(std::move(permission));
}

void SecurityManager::add_window_permission(const std::string& label, Permission permission) {
  windows_[label].push_back(std::move(permission));
}

bool SecurityManager::validate_command(std::string_view command) const {
  return decide(global_, command);
}

bool SecurityManager::validate_command_for_window(std::string_view label,
                                                  std::string_view command) const {
  if (auto own = windows_.find(label); own != windows_.end()) return decide(own->second, command);
  if (auto any = windows_.find("*"); any != windows_.end()) return decide(any->second, command);
  return decide(global_, command);
}

}  // namespace ravu::security
