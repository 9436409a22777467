#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/error.hpp"

namespace platform::http {

// The decoded query of a request target: its keys in the order they came, each at most once.
// A plain value: no thread rules.
class Query {
 public:
  using Pair = std::pair<std::string, std::string>;

  Query() = default;

  // The value of the key, when the query holds it.
  std::optional<std::string_view> get(std::string_view key) const;
  bool contains(std::string_view key) const { return get(key).has_value(); }

  bool empty() const { return pairs_.empty(); }
  std::size_t size() const { return pairs_.size(); }
  std::vector<Pair>::const_iterator begin() const { return pairs_.begin(); }
  std::vector<Pair>::const_iterator end() const { return pairs_.end(); }

 private:
  friend Result<Query> parse_query(std::string_view query);
  std::vector<Pair> pairs_;
};

// The segments of a request path, split at "/" first and decoded after, so that an encoded slash
// ("%2F") stays inside its segment. "/" has no segments, "/a/" has "a" and "". Fails, with the
// kind Rejection::bad_path, on a path that does not start with "/", on a bad escape and on a
// segment that does not decode to UTF-8.
Result<std::vector<std::string>> split_path(std::string_view path);

// The pairs of a query string ("a=1&b=two+words"), decoded. Empty pieces are passed over and a key
// without "=" has an empty value. Fails, with the kind Rejection::bad_query, on a bad escape, on
// text that is not UTF-8 and on a key given twice.
Result<Query> parse_query(std::string_view query);

}  // namespace platform::http
