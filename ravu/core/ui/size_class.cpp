/*
 * Picks a window's size class from its width and the view's threshold text, and builds the
 * operations that tell the host about it. The text is split into tokens whose first match wins,
 * and a new class is recorded and sent in one step.
 */
#include "ravu/core/ui/size_class.hpp"

#include <charconv>
#include <ranges>
#include <string_view>

#include "ravu/core/ui/state.hpp"
#include "ravu/core/ui/tree.hpp"

namespace ravu::ui {

namespace json = platform::json;

// The first node of kind "window" decides alone. A missing property, one that is not static or one
// that is not a string gives the default; an empty string is returned as it is and so declares no
// class.
std::string size_class_thresholds(const std::vector<NodeDescriptor>& nodes) {
  for (const auto& node : nodes) {
    if (node.kind != "window") continue;
    auto* classes = node.prop("size-classes");
    auto* constant = classes ? std::get_if<property::Static>(&classes->value) : nullptr;
    auto* text = constant ? std::get_if<std::string>(&constant->value) : nullptr;
    return text ? *text : "compact:720";
  }
  return "compact:720";
}

namespace {

// The tokens are views into `text`, so the string behind it must outlive them.
std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    auto start = text.find_first_not_of(" \t\n\r\f\v", at);
    if (start == std::string_view::npos) break;
    auto end = text.find_first_of(" \t\n\r\f\v", start);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    at = end;
  }
  return out;
}

}  // namespace

std::pair<std::string, bool> window_size_class(const std::vector<NodeDescriptor>& nodes,
                                               const WindowSize& size) {
  auto thresholds = size_class_thresholds(nodes);
  auto list = tokens(thresholds);
  std::string found = "regular";
  // The colon is checked separately because `substr` with `npos` yields the whole token, so a bare
  // "compact" would pass the name test.
  bool named_compact = std::ranges::any_of(list, [](std::string_view token) {
    return token.substr(0, token.find(':')) == "compact" && token.contains(':');
  });
  // The host's compact flag overrides the width here, but only for a view that names that class.
  if (size.compact && !size.fills && named_compact) {
    found = "compact";
  } else {
    for (auto token : list) {
      auto colon = token.find(':');
      if (colon == std::string_view::npos) continue;
      auto threshold_text = token.substr(colon + 1);
      double threshold = 0;
      auto [end, error] = std::from_chars(threshold_text.data(),
                                          threshold_text.data() + threshold_text.size(), threshold);
      // The whole rest of the token must be a number: "compact:720px" and "compact:" are skipped.
      if (error != std::errc() || end != threshold_text.data() + threshold_text.size()) continue;
      // With "compact:600 medium:900", width 700 gives "medium" and width 900 gives "regular".
      // Listed the other way round, "medium" would also take width 500.
      if (threshold > size.width) {
        found = std::string(token.substr(0, colon));
        break;
      }
    }
  }
  // Read before `found` is moved out below.
  bool compact = size.compact || found == "compact";
  return {std::move(found), compact};
}

std::optional<json::Object> size_op(const WindowState& window) {
  if (!window.compact) return std::nullopt;
  json::Object op;
  op["op"] = "size-class";
  op["class"] = window.size_class ? json::Value(*window.size_class) : json::Value();
  op["compact"] = *window.compact;
  return op;
}

void record_size_class(Inner& shared, const owner::WindowOwner& owner, WindowState& window,
                       std::optional<std::string> size_class) {
  json::Array ops;
  // Needs the old and the new class, so it runs before the assignment; `size_op` reads the window
  // and must run after it.
  class_ops(window.view->nodes, window.size_class, size_class, ops);
  window.size_class = std::move(size_class);
  if (auto size = size_op(window)) ops.push_back(std::move(*size));
  if (!ops.empty()) emit_batch(shared, owner, window, std::move(ops));
}

}  // namespace ravu::ui
