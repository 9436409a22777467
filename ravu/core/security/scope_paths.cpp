/*
 * Turns a scope pattern that starts with a variable into the text of a real directory followed by
 * the rest of the pattern. resolve_path_pattern splits off the variable, variable_base picks a
 * directory from the environment, and resolve_path_for_scope resolves its links, so that the
 * pattern is written in the same form as the resolved paths it is compared with. An unknown
 * variable leaves the pattern as it was, while a known one without a usable directory gives none.
 */
#include "ravu/core/security/scope_paths.hpp"

#include <system_error>
#include <vector>

#include "platform/src/environment.hpp"
#include "platform/src/utf8.hpp"

namespace ravu::security {
namespace {

std::optional<std::filesystem::path> variable_base(std::string_view name,
                                                   std::string_view identifier) {
  using persistence::PersistenceRoot;
  if (name == "$HOME") return home_dir();
  if (name == "$TEMP") {
    const char* temporary = platform::nonempty_variable("TMPDIR");
    return std::filesystem::path(temporary ? temporary : "/tmp");
  }
  // RAVU_FONT_DIR is taken whole, but XDG_DATA_HOME gets "fonts" appended: "/d" gives "/d/fonts".
  if (name == "$FONT") {
    if (const char* fonts = platform::nonempty_variable("RAVU_FONT_DIR")) return fonts;
    if (const char* data = platform::nonempty_variable("XDG_DATA_HOME")) {
      return std::filesystem::path(data) / "fonts";
    }
    return home_dir() / ".local/share/fonts";
  }
  if (name == "$APPDATA") return path_variable(identifier, PersistenceRoot::data);
  if (name == "$APPCONFIG") return path_variable(identifier, PersistenceRoot::config);
  if (name == "$DESKTOP") return home_dir() / "Desktop";
  if (name == "$DOWNLOAD") return home_dir() / "Downloads";
  return std::nullopt;
}

// Tells an unknown variable from a known one whose directory failed, which variable_base reports
// alike as none. Both lists must change together: a name added only there is never looked up, and
// one added only here makes its patterns fail.
bool is_known(std::string_view name) {
  for (std::string_view known :
       {"$HOME", "$TEMP", "$FONT", "$APPDATA", "$APPCONFIG", "$DESKTOP", "$DOWNLOAD"}) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

std::filesystem::path home_dir() {
  const char* home = platform::nonempty_variable("HOME");
  return home ? home : "/tmp";
}

std::optional<std::filesystem::path> path_variable(std::string_view identifier,
                                                   persistence::PersistenceRoot root) {
  persistence::PersistenceManager manager{std::string(identifier)};
  auto path = manager.namespace_root_path(root);
  if (!path) return std::nullopt;
  return *path;
}

// Climbs from the path towards the root until an ancestor exists. If "/home/u" links to "/data/u"
// and "a/b" below it is missing, "/home/u/a/b" collects "b", then "a", and returns "/data/u/a/b".
std::optional<std::filesystem::path> resolve_path_for_scope(const std::filesystem::path& path) {
  std::filesystem::path current = path.empty() ? std::filesystem::path(".") : path;
  std::vector<std::filesystem::path> missing;
  for (;;) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(current, error);
    if (!error) {
      // The names were collected from the leaf upwards, so they are put back in reverse.
      for (auto name = missing.rbegin(); name != missing.rend(); ++name) canonical /= *name;
      return canonical;
    }
    // Only a missing entry lets the climb go on; a refused permission or a loop of links ends it.
    if (error != std::errc::no_such_file_or_directory) return std::nullopt;
    // A dangling link also counts as missing for canonical, but its name exists. Appending that
    // name would hide where the link points.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) {
      return std::nullopt;
    }
    if (current.has_filename()) missing.push_back(current.filename());
    std::filesystem::path parent = current.parent_path();
    // A bare relative name has an empty parent, which stands for the working directory. The next
    // test ends the loop at a path that is its own parent, such as "/".
    if (parent.empty()) parent = ".";
    if (parent == current) return std::nullopt;
    current = parent;
  }
}

std::optional<std::string> resolve_path_pattern(std::string_view pattern,
                                                std::string_view identifier) {
  if (!pattern.starts_with('$')) return std::string(pattern);
  std::size_t end = 1;
  while (end < pattern.size() &&
         ((pattern[end] >= 'A' && pattern[end] <= 'Z') || pattern[end] == '_')) {
    ++end;
  }
  std::string_view name = pattern.substr(0, end), rest = pattern.substr(end);
  if (!is_known(name)) return std::string(pattern);
  auto base = variable_base(name, identifier);
  // The text is checked before and after resolving, because a link can lead to a directory whose
  // name is not valid UTF-8.
  if (!base || !utf8::valid(base->native())) return std::nullopt;
  auto resolved = resolve_path_for_scope(*base);
  if (!resolved || !utf8::valid(resolved->native())) return std::nullopt;
  return resolved->native() + std::string(rest);
}

}  // namespace ravu::security
