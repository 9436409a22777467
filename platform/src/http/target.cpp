#include "platform/src/http/target.hpp"

#include <algorithm>
#include <ranges>

#include <glib.h>

#include "platform/src/http/rejection.hpp"

namespace platform::http {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_utf8(std::string_view text) {
  return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

// One decoded piece of a target, or the error that `kind` and `what` describe.
Result<std::string> decode_text(std::string_view text, bool plus_is_space, Rejection kind,
                                std::string_view what) {
  auto decoded = percent_decode(text, plus_is_space);
  if (!decoded) return fail(kind, std::format("{} {}: {}", what, quoted(text), decoded.error()));
  if (!is_utf8(*decoded)) {
    return fail(kind, std::format("{} {} does not decode to UTF-8 text", what, quoted(text)));
  }
  return decoded;
}

}  // namespace

std::optional<std::string_view> Query::get(std::string_view key) const {
  const auto found = std::ranges::find(pairs_, key, &Pair::first);
  if (found == pairs_.end()) return std::nullopt;
  return found->second;
}

Result<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plus_is_space) {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      const int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
      if (high < 0 || low < 0) {
        return fail(
            std::format("the \"%\" at byte {} is not followed by two hexadecimal digits", i));
      }
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

Result<std::vector<std::string>> split_path(std::string_view path) {
  if (!path.starts_with('/')) {
    return fail(Rejection::bad_path,
                std::format("the path {} does not start with \"/\"", quoted(path)));
  }
  std::vector<std::string> segments;
  if (path == "/") return segments;
  for (const auto piece : std::views::split(path.substr(1), '/')) {
    segments.push_back(
        TRY(decode_text(std::string_view(piece), false, Rejection::bad_path, "the path segment")));
  }
  return segments;
}

Result<Query> parse_query(std::string_view query) {
  // One text, not a chain of causes, because callers show the outermost text alone.
  const auto refuse = [](const Error& error) {
    return fail(Rejection::bad_query, "Failed to deserialize query string: " + error.text());
  };
  Query decoded;
  for (const auto range : std::views::split(query, '&')) {
    const std::string_view piece(range);
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    auto key = decode_text(piece.substr(0, equals), true, Rejection::bad_query, "the key");
    if (!key) return refuse(key.error());
    const auto raw_value = equals == piece.npos ? std::string_view() : piece.substr(equals + 1);
    auto value = decode_text(raw_value, true, Rejection::bad_query, "the value");
    if (!value) return refuse(value.error());
    if (decoded.contains(*key)) {
      return refuse(
          Error(Rejection::bad_query, std::format("the key {} is repeated", quoted(*key))));
    }
    decoded.pairs_.emplace_back(*std::move(key), *std::move(value));
  }
  return decoded;
}

}  // namespace platform::http
