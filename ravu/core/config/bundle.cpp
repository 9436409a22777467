#include "ravu/core/config/bundle.hpp"

#include "platform/src/text.hpp"

namespace ravu::config {
namespace {

// The last component of a "/"-separated path, skipping trailing separators and "." components.
std::string_view last_component(std::string_view path) {
  while (!path.empty()) {
    std::size_t slash = path.rfind('/');
    std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!component.empty() && component != ".") return component;
    if (slash == std::string_view::npos) break;
    path = path.substr(0, slash);
  }
  return {};
}

// The text after the last dot of a file name; none for ".." or a name whose only dot leads it.
std::optional<std::string_view> extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

std::optional<std::string_view> BundleConfig::png_icon() const {
  for (const std::string& path : icon) {
    auto found = extension(last_component(path));
    if (found && found->size() == 3 && text::ascii_lower(*found) == "png") return path;
  }
  return std::nullopt;
}

}  // namespace ravu::config
