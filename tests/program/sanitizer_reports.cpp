/*
 * Points a child's sanitizers at report files and later gathers them; the two calls share nothing
 * but the prefix, so both need the same one.
 */
#include "tests/program/sanitizer_reports.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/src/files.hpp"

namespace zarno {

std::vector<std::pair<std::string, std::string>> sanitizer_environment(
    const std::filesystem::path& prefix) {
  std::vector<std::pair<std::string, std::string>> environment;
  // Options are read left to right and a later one wins, so the test's own stay as they are.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* given = std::getenv(name);
    // With detect_leaks=0 given and prefix /tmp/r this yields detect_leaks=0:log_path=/tmp/r;
    // unset or empty adds no colon.
    std::string options = given != nullptr && *given != '\0' ? std::string(given) + ":" : "";
    environment.emplace_back(name, options + "log_path=" + prefix.string());
  }
  return environment;
}

std::vector<std::string> sanitizer_reports(const std::filesystem::path& prefix) {
  // The dot keeps out longer names: run.81 matches prefix run, run2.81 does not.
  const auto stem = prefix.filename().string() + ".";
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // A folder that cannot be opened gives no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(prefix.parent_path(), error)) {
    if (entry.path().filename().string().starts_with(stem)) files.push_back(entry.path());
  }
  // Directory order is unspecified; names sort as text, so r.1000 precedes r.999.
  std::ranges::sort(files);
  std::vector<std::string> reports;
  reports.reserve(files.size());
  for (const auto& file : files) {
    // A file without readable content still counts as a report, by its name.
    reports.push_back(file.filename().string() + ":\n" + platform::files::read(file).value_or(""));
  }
  return reports;
}

}  // namespace zarno
