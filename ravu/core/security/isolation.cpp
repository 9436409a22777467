/*
 * Turns a random key into a numeric script literal, wraps it with the embedded signing script in a
 * small document, and places that document, escaped, inside a frame element in the page.
 */
#include "ravu/core/security/isolation.hpp"

#include <format>

#include "platform/src/crypto.hpp"
#include "platform/src/markup.hpp"
#include "ravu/core/security/isolation-frame.js.hpp"

namespace ravu::isolation {
namespace {}  // namespace

std::optional<std::string> generate_key() {
  auto key = platform::crypto::random_bytes(key_size);
  if (!key) return std::nullopt;
  return *std::move(key);
}

std::string build_isolation_frame_html(std::string_view key) {
  std::string bytes;
  // Unsigned bytes print as 0 to 255, so the bytes 1 and 200 become "1,200".
  for (unsigned char byte : key) {
    std::format_to(std::back_inserter(bytes), "{}{}", bytes.empty() ? "" : ",", byte);
  }
  return std::format(
      "<html><head><script>var __ISOLATION_KEY__ = [{}];{}</script></head><body></body></html>",
      bytes, embedded::isolation_frame_js);
}

std::string inject_isolation_frame(std::string_view page, std::string_view key) {
  std::string frame = std::format(
      R"(<iframe id="__ravu_isolation__" sandbox="allow-scripts" style="display:none" srcdoc="{}"></iframe>)",
      platform::markup::escaped(build_isolation_frame_html(key)));
  std::string result(page);
  std::size_t body = page.find("</body>");
  // The upper-case tag is looked for only when the lower-case one is absent.
  if (body == std::string_view::npos) body = page.find("</BODY>");
  result.insert(body == std::string_view::npos ? result.size() : body, frame);
  return result;
}

}  // namespace ravu::isolation
