/*
 * Checks the set of replica collections and the keys that address their rows. A name resolves to a
 * Collection, which then checks key text against its own shape, so that one row has exactly one
 * spelling of its key.
 */
#include "server/src/bucket/replica/collection.hpp"

#include <gtest/gtest.h>

#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::bucket::replica {
namespace {

// Lookup folds neither case nor spaces. A set drops repeats, so reaching kCount names shows that
// none is listed twice, and the order starts with runtime and ends with attachments.
TEST(ReplicaCollection, NamesAreExactAndEveryCollectionIsInTheApplyOrderOnce) {
  EXPECT_EQ(must(Collection::named("draft_attachments")), Collection::draft_attachments);
  for (auto name : {"Drafts", " drafts", "mails"}) {
    auto error = must_fail(Collection::named(name));
    EXPECT_EQ(error.code, "unknown_collection");
    EXPECT_EQ(error.status(), 400);
  }
  EXPECT_EQ(must_fail(Collection::named("mails")).message, R"(unknown replica collection "mails")");
  std::set<std::string_view> names;
  for (auto collection : Collection::ALL) {
    names.insert(collection.name());
    EXPECT_EQ(must(Collection::named(collection.name())), collection);
  }
  EXPECT_EQ(names.size(), Collection::kCount);
  EXPECT_EQ(Collection::ALL.front(), Collection::runtime);
  EXPECT_EQ(Collection::ALL.back(), Collection::attachments);
}

TEST(ReplicaCollection, KeysMustBeTheCanonicalArrayOfTheirShape) {
  struct Case {
    Collection collection;
    std::string_view text;
    std::string_view error;  // empty when the key passes
  };
  const Case cases[]{
      {Collection::messages, R"(["m1"])", ""},
      {Collection::messages, R"([ "m1"])", "key must use compact canonical JSON"},
      {Collection::messages, R"(["a","b"])", "messages keys have arity 1"},
      {Collection::messages, "[1]", "messages key values must be strings"},
      {Collection::messages, R"({"a":1})", "key must be a JSON array"},
      {Collection::messages, "m1", "key must be compact JSON"},
      {Collection::messages, R"(["\u00e9"])", "key must use compact canonical JSON"},
      {Collection::messages, R"(["a\/b"])", "key must use compact canonical JSON"},
      {Collection::messages, "[\"\xc3\xa9\\n\"]", ""},
      {Collection::tags, R"(["m1"])", "tags keys have arity 2"},
      {Collection::tags, R"(["m1","is:pinned"])", ""},
      {Collection::settings, "[1]", ""},
      {Collection::runtime, "[1.0]", "runtime key must be [1]"},
      {Collection::settings, R"(["1"])", "settings key must be [1]"},
      {Collection::settings, "[2]", "settings key must be [1]"},
      {Collection::settings, "[1,1]", "settings keys have arity 1"},
      {Collection::identities, R"(["7"])", ""},
      {Collection::identities, "[7]", "identities key values must be strings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto key = c.collection.key(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(key.has_value());
    } else {
      auto error = must_fail(std::move(key));
      EXPECT_EQ(error.code, "invalid_key");
      EXPECT_EQ(error.message, c.error);
    }
  }
}

}  // namespace
}  // namespace zarno::server::bucket::replica
