/*
 * Maps collections to their wire names and checks the keys by which their rows are logged. A name
 * and an enumerator are tied by position alone, and a key is accepted only if writing its parsed
 * elements again gives the same text.
 */
#include "server/src/bucket/replica/collection.hpp"

#include <algorithm>
#include <format>

#include <boost/json/array.hpp>

#include "platform/src/json/value.hpp"

namespace zarno::server::bucket::replica {
namespace {

// The order must match the `Value` enumerators: `name` indexes this array by value, and `named`
// casts a found index back. Swapping two entries would compile and silently exchange two
// collections.
constexpr std::array<std::string_view, Collection::kCount> kNames{
    "messages",
    "tags",
    "attachments",
    "seen",
    "screener",
    "thread_state",
    "route",
    "note",
    "thread_name",
    "thread_merge",
    "folders",
    "settings",
    "runtime",
    "workflows",
    "rules",
    "accounts",
    "identities",
    "drafts",
    "draft_attachments",
};

ReplicaError invalid_key(std::string message) {
  return ReplicaError::bad_request("invalid_key", std::move(message));
}

// An integer 1 may be held as signed or unsigned. The number 1.0 is held as a double and does not
// pass.
bool is_one(const json::Value& element) {
  return (element.is_int64() && element.get_int64() == 1) ||
         (element.is_uint64() && element.get_uint64() == 1);
}

}  // namespace

// Parents precede their children: accounts before identities, drafts before draft_attachments,
// messages before tags and attachments.
const std::array<Collection, Collection::kCount> Collection::ALL{
    runtime, accounts, identities,  drafts, draft_attachments, workflows, settings,    rules,
    folders, messages, screener,    route,  thread_state,      note,      thread_name, thread_merge,
    seen,    tags,     attachments,
};

std::string_view Collection::name() const { return kNames[value_]; }

std::size_t Collection::arity() const {
  switch (value_) {
    case tags:
    case attachments:
    case folders:
    case draft_attachments: return 2;
    default: return 1;
  }
}

ReplicaResult<Collection> Collection::named(std::string_view name) {
  auto found = std::ranges::find(kNames, name);
  if (found == kNames.end()) {
    return std::unexpected(ReplicaError::bad_request(
        "unknown_collection", std::format("unknown replica collection {}", quoted(name))));
  }
  return Collection(static_cast<Value>(found - kNames.begin()));
}

// The checks run from the outside in: valid JSON, an array, the right length, then the element
// kinds, where settings and runtime take the number 1 and the others take strings.
ReplicaResult<std::vector<json::Value>> Collection::key(std::string_view text) const {
  auto parsed = json::parse(text);
  if (!parsed) return std::unexpected(invalid_key("key must be compact JSON"));
  if (!parsed->is_array()) return std::unexpected(invalid_key("key must be a JSON array"));
  const auto& elements = parsed->get_array();
  if (elements.size() != arity()) {
    return std::unexpected(invalid_key(std::format("{} keys have arity {}", name(), arity())));
  }
  if (value_ == settings || value_ == runtime) {
    if (!std::ranges::all_of(elements, is_one)) {
      return std::unexpected(invalid_key(std::format("{} key must be [1]", name())));
    }
  } else if (!std::ranges::all_of(elements, [](const auto& e) { return e.is_string(); })) {
    return std::unexpected(invalid_key(std::format("{} key values must be strings", name())));
  }
  // Keys are matched as text against the change log, so a different spelling of the same array
  // would miss its row. For example, `[ "a" ]` parses well but is written back as `["a"]`, and is
  // refused.
  if (key_text({elements.data(), elements.size()}) != text) {
    return std::unexpected(invalid_key("key must use compact canonical JSON"));
  }
  return std::vector<json::Value>(elements.begin(), elements.end());
}

std::string key_text(std::span<const json::Value> elements) {
  return json::write(json::Value(json::Array(elements.begin(), elements.end())));
}

}  // namespace zarno::server::bucket::replica
