#include "ravu/plugins/os/src/os_plugin.hpp"

#include <cstdlib>

#include "platform/src/files.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/runtime/child_process.hpp"
#include "ravu/core/runtime/context.hpp"

namespace ravu::plugins::os {
namespace {

constexpr std::string_view info_commands[] = {"os:platform", "os:arch",   "os:version",
                                              "os:hostname", "os:locale", "os:tempdir"};

// The processor architecture this program was built for.
constexpr std::string_view architecture =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#elif defined(__riscv) && __riscv_xlen == 64
    "riscv64";
#else
    "unknown";
#endif

std::optional<std::string> utf8_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !platform::utf8::valid(value)) return std::nullopt;
  return std::string(value);
}

std::string distribution() {
  const auto text = platform::files::read("/etc/os-release");
  if (!text || !platform::utf8::valid(*text)) return "unknown";
  return pretty_name(*text).value_or("unknown");
}

plugin::AsyncCommandDescriptor answering(std::string_view name, std::string (*answer)()) {
  return plugin::sync_command(
      name, "os:allow-info",
      [answer](const json::Value&) -> runtime::CommandResult { return json::Value(answer()); });
}

}  // namespace

std::optional<std::string> pretty_name(std::string_view os_release) {
  constexpr std::string_view key = "PRETTY_NAME=";
  while (!os_release.empty()) {
    const auto end = os_release.find('\n');
    auto line = os_release.substr(0, end);
    os_release = end == std::string_view::npos ? std::string_view() : os_release.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with(key)) continue;
    auto value = line.substr(key.size());
    while (value.starts_with('"')) value.remove_prefix(1);
    while (value.ends_with('"')) value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

std::string locale() {
  if (auto all = utf8_variable("LC_ALL")) return *all;
  if (auto lang = utf8_variable("LANG")) return *lang;
  return "en_US";
}

std::string tempdir() {
  auto dir = utf8_variable("TMPDIR");
  if (dir && dir->starts_with('/')) return *dir;
  return "/tmp";
}

runtime::CommandResult hostname() {
  const std::string arguments[] = {"-n"};
  const auto ran = process::run_capturing("uname", arguments, 65536);
  if (!ran) return std::unexpected("Failed to spawn uname: " + ran.error().full());
  if (!ran->status.success()) return json::Value("unknown");
  return json::Value(platform::text::trim(platform::utf8::lossy(ran->output)));
}

std::vector<plugin::AsyncCommandDescriptor> OsPlugin::async_commands() const {
  return {
      answering("os:platform", [] { return std::string("linux"); }),
      answering("os:arch", [] { return std::string(architecture); }),
      answering("os:version", distribution),
      plugin::async_command("os:hostname", "os:allow-info",
                            [](json::Value) -> platform::async::Task<runtime::CommandResult> {
                              co_return co_await runtime::blocking_in_request(hostname);
                            }),
      answering("os:locale", locale),
      answering("os:tempdir", tempdir),
  };
}

std::vector<capability::PermissionDescriptor> OsPlugin::permissions() const {
  const std::vector<std::string> all(std::begin(info_commands), std::end(info_commands));
  return {
      plugin::permission("os:allow-info", "Allows all OS information commands", all, {}),
      plugin::permission("os:deny-info", "Denies all OS information commands", {}, all),
  };
}

}  // namespace ravu::plugins::os
