#include "ravu/native/linux/bridge/json_escape.hpp"

#include <format>

#include <glib.h>

#include "ravu/native/linux/bridge/host.hpp"

namespace ravu::native {

std::string escape_json(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '"' || byte == '\\' || byte == '/') {
      out += '\\';
      out += text[i];
    } else if (byte < 0x20) {
      std::format_to(std::back_inserter(out), "\\u{:04x}", byte);
    } else if (byte == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace ravu::native

char* ravu_linux_escape_json(const char* text) {
  if (text == nullptr) return nullptr;
  auto escaped = ravu::native::escape_json(text);
  return g_strndup(escaped.data(), escaped.size());
}
