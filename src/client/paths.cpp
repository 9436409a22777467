/*
 * Builds request paths by joining text: filtered and paged each choose "?" or "&" from the path
 * they are given, so their results can be chained.
 */
#include "src/client/paths.hpp"

#include <format>

#include "platform/src/percent.hpp"
#include "platform/src/text.hpp"

namespace zarno::client {

std::string percent_encode(std::string_view text) {
  return platform::percent::encode(text, platform::percent::component);
}

std::string filtered(std::string_view path, std::string_view words) {
  const auto trimmed = platform::text::trim(words);
  if (trimmed.empty()) return std::string(path);
  return std::format("{}{}filter={}", path, path.contains('?') ? '&' : '?',
                     percent_encode(trimmed));
}

std::string paged(std::string_view path, std::uint64_t offset, std::uint64_t limit) {
  return std::format("{}{}offset={}&limit={}", path, path.contains('?') ? '&' : '?', offset, limit);
}

std::string joined(std::string_view base, std::string_view path) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::format("{}{}", base, path);
}

bool more_pages(bool by_total, std::optional<std::int64_t> total, std::uint64_t offset,
                std::size_t count, std::uint64_t limit) {
  // A page without a total ends the read; with a total of 100, offset 80 goes on and offset 100
  // stops.
  if (by_total) return total && offset < static_cast<std::uint64_t>(*total);
  // A full last page costs one more read: at limit 40, 40 rows go on and 39 stop.
  return count >= limit;
}

}  // namespace zarno::client
