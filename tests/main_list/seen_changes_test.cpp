/*
 * Checks the test that decides whether a page of replica changes did nothing but mark messages of
 * one thread as seen. Each table row gives a page and the expected answer, and the thread is fixed
 * as m1 and m2. One change of another sort is enough to turn the answer to false, even beside
 * changes that qualify.
 */
#include "src/main_view/list/seen_changes.hpp"

#include <gtest/gtest.h>

namespace zarno::main_view {
namespace {

using server::bucket::replica::ReplicaChange;
using server::bucket::replica::ReplicaChanges;

// Keys are JSON arrays in text form, as in ["m1"]; a deleted "seen" entry stands for a message
// turned unseen.
ReplicaChange change(std::string collection, std::string key, bool deleted = false) {
  return {.collection = std::move(collection), .key = std::move(key), .deleted = deleted};
}

TEST(SeenChanges, OnlyTheThreadsMessagesBecomingSeenLeaveTheListAsPatched) {
  const std::set<std::string> thread{"m1", "m2"};
  const struct {
    const char* what;
    std::vector<ReplicaChange> changes;
    bool more;
    bool alone;
  } cases[] = {
      {"nothing changed", {}, false, true},
      {"its messages seen",
       {change("seen", R"(["m1"])"), change("seen", R"(["m2"])")},
       false,
       true},
      {"another thread's message seen",
       {change("seen", R"(["m1"])"), change("seen", R"(["x"])")},
       false,
       false},
      {"one of its messages unseen again", {change("seen", R"(["m1"])", true)}, false, false},
      {"a tag beside the marks",
       {change("seen", R"(["m1"])"), change("tags", R"(["m1","is:pinned"])")},
       false,
       false},
      {"a key that is no message id", {change("seen", R"("m1")")}, false, false},
      {"a page with more after it", {change("seen", R"(["m1"])")}, true, false},
  };
  // The label is printed on failure, since the loop would otherwise not tell which case broke. An
  // incomplete page is refused even though its one change qualifies: what follows is not known
  // yet.
  for (const auto& [what, changes, more, alone] : cases) {
    const ReplicaChanges page{.has_more = more, .changes = changes};
    EXPECT_EQ(only_seen(page, thread), alone) << what;
  }
}

}  // namespace
}  // namespace zarno::main_view
