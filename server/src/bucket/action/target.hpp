#pragma once

#include <optional>
#include <string_view>

// The target text of a queued action: "thread:", "sender:" or "draft:" followed by its key,
// matched byte for byte. Pure; any thread may call these.
namespace zarno::server::action {

enum class TargetKind { thread, sender, draft };

struct ParsedTarget {
  TargetKind kind;
  std::string_view key;  // The rest of the text, possibly empty; a view into the target.
};

// The kind and key of a target, or none when no prefix matches.
constexpr std::optional<ParsedTarget> parse_target(std::string_view target) {
  constexpr struct {
    std::string_view prefix;
    TargetKind kind;
  } kPrefixes[] = {{"thread:", TargetKind::thread},
                   {"sender:", TargetKind::sender},
                   {"draft:", TargetKind::draft}};
  for (const auto& [prefix, kind] : kPrefixes) {
    if (target.starts_with(prefix)) return ParsedTarget{kind, target.substr(prefix.size())};
  }
  return std::nullopt;
}

}  // namespace zarno::server::action
