/*
 * Reads the chosen view names out of JSON preferences, with the inbox view as the fallback.
 */
#include "server/src/workspaces/notification_views.hpp"

#include <algorithm>

namespace zarno::server {

std::vector<std::string> chosen_views(const json::Value& prefs, std::string_view key,
                                      std::span<const std::string> view_names) {
  if (const auto* object = prefs.if_object()) {
    if (const auto* stored = object->if_contains(key); stored && stored->is_array()) {
      std::vector<std::string> chosen;
      for (const auto& element : stored->get_array()) {
        if (const auto* name = element.if_string()) chosen.emplace_back(*name);
      }
      // An empty stored array ends here too, so having chosen no views is kept apart from never
      // having chosen.
      return chosen;
    }
  }
  if (std::ranges::find(view_names, "inbox") != view_names.end()) return {"inbox"};
  return {};
}

}  // namespace zarno::server
