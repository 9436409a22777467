/*
 * Derives the shared data directory from the program's own location and publishes it, with the web
 * view's origin, in the environment.
 */
#include "ravu/core/assets/resource_dir.hpp"

#include <cstdlib>

namespace ravu::resource_dir {

namespace stdfs = std::filesystem;

std::optional<stdfs::path> resource_dir_for(const stdfs::path& program) {
  auto bin = program.parent_path();
  // A path ending in a slash has an empty file name, which would make the candidate "share"
  // itself.
  if (bin.filename() != "bin" || program.filename().empty()) return std::nullopt;
  auto candidate = bin.parent_path() / "share" / program.filename();
  std::error_code error;
  // The error_code form reports a failed lookup as false instead of throwing.
  if (!stdfs::is_directory(candidate, error)) return std::nullopt;
  return candidate;
}

std::optional<stdfs::path> resource_dir() {
  std::error_code error;
  auto program = stdfs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return resource_dir_for(program);
}

void export_env() {
  // An existing value is overwritten; when no directory is found, an inherited one stays.
  if (auto directory = resource_dir()) ::setenv("RAVU_RESOURCE_DIR", directory->c_str(), 1);
  ::setenv("RAVU_WEBVIEW_ORIGIN", "ravu://app", 1);
}

}  // namespace ravu::resource_dir
