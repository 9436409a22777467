/*
 * Decides whether a newer version is published and words the notice for it. `check` is a row of
 * gates (the fetch, the reply, the manifest, both versions, the comparison), and the first one not
 * passed ends the coroutine without calling `show`. Versions are compared as numbers from
 * `parse_semver`, while the notice repeats the published text, trimmed.
 */
#include "src/engine/update.hpp"

#include <charconv>
#include <cstdlib>
#include <format>
#include <utility>

#include "platform/src/http/url.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/config/build_settings.hpp"

namespace zarno::update {
namespace {

std::optional<std::uint64_t> number(std::string_view piece) {
  // Just one sign is dropped; in "++1" the second fails the digit test below.
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // Only digits are left by now, so an error here means a value beyond 64 bits.
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

std::string site_host() {
  // An address that does not parse is shown whole, so the notice still names a place.
  auto url = http::Url::parse(ravu::config::update_url());
  return url ? url->host() : std::string(ravu::config::update_url());
}

}  // namespace

std::optional<Version> parse_semver(std::string_view text) {
  text = text::trim(text);
  Version version{};
  std::size_t index = 0;
  for (;;) {
    auto dot = text.find('.');
    if (index == version.size()) return std::nullopt;
    auto value = number(text.substr(0, dot));
    if (!value) return std::nullopt;
    version[index++] = *value;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  // Catches too few numbers: "1.2" leaves the loop with `index` at 2.
  if (index != version.size()) return std::nullopt;
  return version;
}

std::string notice_text(std::string_view published) {
  return std::format("Zarno {} is available at {}", text::trim(published), site_host());
}

std::string manifest_url() {
  if (const char* given = std::getenv("ZARNO_UPDATE_URL");
      given != nullptr && *given != '\0' && utf8::valid(given)) {
    return given;
  }
  std::string site(ravu::config::update_url());
  while (site.ends_with('/')) site.pop_back();
  return site + "/latest.json";
}

async::Task<void> check(Invoke invoke, std::string manifest, std::string installed,
                        ShowNotice show) {
  json::Object arguments;
  arguments["url"] = manifest;
  auto answer = co_await invoke("http:get", std::move(arguments));
  if (!answer) co_return;
  auto reply = json::from_value<HttpResponse>(*answer);
  if (!reply || reply->status != 200 || !reply->body.is_string()) co_return;
  auto latest = json::read<Latest>(std::string_view(reply->body.get_string()));
  if (!latest) co_return;
  auto published = parse_semver(latest->version);
  auto current = parse_semver(installed);
  // Arrays compare from the first element on, so 1.0.9 is older than 1.0.19, which a comparison of
  // texts would reverse. Equal versions give no notice.
  if (!published || !current || !(*current < *published)) co_return;
  show(notice_text(latest->version));
}

}  // namespace zarno::update
