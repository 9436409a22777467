#include "ravu/core/host/console.hpp"

#include <chrono>
#include <cstdio>
#include <format>
#include <string>

namespace ravu::host {

void print_line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::int64_t unix_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

void print_window_timing(bool native_view, std::string_view phase, std::string_view label,
                         std::int32_t id) {
  print_line(std::format("startup timing event={}{} label={} bridge_id={} timestamp_ms={}",
                         native_view ? "native-view" : "webview", phase, label, id, unix_ms()));
}

}  // namespace ravu::host
