/*
 * Turns the raw path and query of a request target into decoded text. `split_path` and
 * `parse_query` both cut at their separators first and pass the pieces to `decode_text`, which
 * undoes the escapes and insists on UTF-8. The first bad piece ends the work with an error of the
 * caller's kind, so no partial result gets out.
 */
#include "platform/src/http/target.hpp"

#include <algorithm>
#include <ranges>
#include <unordered_set>

#include "platform/src/http/rejection.hpp"
#include "platform/src/percent.hpp"
#include "platform/src/utf8.hpp"

namespace platform::http {
namespace {

// One decoded piece of a target, or the error that `kind` and `what` describe.
Result<std::string> decode_text(std::string_view text, bool plus_is_space, Rejection kind,
                                std::string_view what) {
  auto decoded =
      percent::decode(text, plus_is_space ? percent::Plus::space : percent::Plus::literal);
  if (!decoded) return fail(kind, std::format("{} {}: {}", what, quoted(text), decoded.error()));
  if (!utf8::valid(*decoded)) {
    return fail(kind, std::format("{} {} does not decode to UTF-8 text", what, quoted(text)));
  }
  return decoded;
}

}  // namespace

// Searches the pairs in order; the view points into this Query and lives no longer than its pairs
// do.
std::optional<std::string_view> Query::get(std::string_view key) const {
  const auto found = std::ranges::find(pairs_, key, &Pair::first);
  if (found == pairs_.end()) return std::nullopt;
  return found->second;
}

Result<std::vector<std::string>> split_path(std::string_view path) {
  if (!path.starts_with('/')) {
    return fail(Rejection::bad_path,
                std::format("the path {} does not start with \"/\"", quoted(path)));
  }
  std::vector<std::string> segments;
  if (path == "/") return segments;
  for (const auto piece : std::views::split(path.substr(1), '/')) {
    // The false keeps a "+" in a path as a plus; in a query it stands for a space.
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
  std::unordered_set<std::string> seen;
  for (const auto range : std::views::split(query, '&')) {
    const std::string_view piece(range);
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    auto key = decode_text(piece.substr(0, equals), true, Rejection::bad_query, "the key");
    if (!key) return refuse(key.error());
    // The piece is cut at its first "=", so "a=b=c" gives the key "a" the value "b=c".
    const auto raw_value = equals == piece.npos ? std::string_view() : piece.substr(equals + 1);
    auto value = decode_text(raw_value, true, Rejection::bad_query, "the value");
    if (!value) return refuse(value.error());
    // Decoded keys are compared, so "a=1&%61=2" repeats "a". The set takes a copy because the key
    // itself is moved into the pair below.
    if (!seen.insert(*key).second) {
      return refuse(
          Error(Rejection::bad_query, std::format("the key {} is repeated", quoted(*key))));
    }
    decoded.pairs_.emplace_back(*std::move(key), *std::move(value));
  }
  return decoded;
}

}  // namespace platform::http
