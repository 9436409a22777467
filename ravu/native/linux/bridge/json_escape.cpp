/*
 * Escapes text through the shared JSON writer, as a string for C++ callers and as a GLib
 * allocation for C callers.
 */
#include "ravu/native/linux/bridge/json_escape.hpp"

#include <glib.h>

#include "ravu/core/runtime/json_text.hpp"
#include "ravu/native/linux/bridge/host.hpp"

namespace ravu::native {

std::string escape_json(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  json_text::write_string_body(out, text, json_text::ShortEscapes::no);
  return out;
}

}  // namespace ravu::native

char* ravu_linux_escape_json(const char* text) {
  if (text == nullptr) return nullptr;
  auto escaped = ravu::native::escape_json(text);
  // The copy outlives the local string; the caller frees it.
  return g_strndup(escaped.data(), escaped.size());
}
