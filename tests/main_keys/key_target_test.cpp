/*
 * Checks which row or rows a key press acts on. `key_target` weighs the marks, the open page, the
 * cursor and the rows shown, and gives nothing when there is no row or the window is busy.
 */
#include "src/main_view/keys/key_target.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarno::main_view::keys {
namespace {

Shown rows(const std::vector<std::string>& ids, ListKind kind = ListKind::mail) {
  Shown shown{.kind = kind};
  for (const auto& id : ids) {
    // The position is taken before the push, so it equals the index that the new row is about to
    // get.
    shown.index[id] = shown.targets.size();
    shown.targets.push_back({.id = id, .sender = id + "@example.com"});
  }
  return shown;
}

TEST(KeyTarget, TheCursorRowOrTheFirstShown) {
  MainState state;
  state.aimed = "b";
  EXPECT_EQ(key_target(state, rows({"a", "b"}), std::nullopt)->target()->id, "b");
  state.aimed = "gone";
  EXPECT_EQ(key_target(state, rows({"a", "b"}), std::nullopt)->target()->id, "a");
  EXPECT_FALSE(key_target(state, rows({}), std::nullopt));

  state.marked = {"a"};
  // Marks count even when the list shows no rows, but they give no single target, so callers must
  // check `marking` before using `target()`.
  const auto marked = key_target(state, rows({}), std::nullopt);
  ASSERT_TRUE(marked);
  EXPECT_TRUE(marked->marking);
  EXPECT_FALSE(marked->target());

  // Being busy overrides even the marks that are still set.
  state.busy = true;
  EXPECT_FALSE(key_target(state, rows({"a"}), std::nullopt));
}

TEST(KeyTarget, AThreadOpenAsAPageIsWhatTheKeysActOn) {
  MainState state;
  state.aimed = "a";
  state.page = "elsewhere";
  const Target reading{.id = "elsewhere", .sender = "ann@example.com"};
  const auto key = key_target(state, rows({"a", "b"}), reading);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->target(), reading);

  state.page = "b";
  EXPECT_EQ(key_target(state, rows({"a", "b"}), reading)->target()->sender, "b@example.com");

  // Beside the list the cursor row decides, and marks always do.
  state.layout_split = true;
  EXPECT_EQ(key_target(state, rows({"a", "b"}), reading)->target()->id, "a");
  state.layout_split = false;
  state.marked = {"a"};
  EXPECT_EQ(key_target(state, rows({"a", "b"}), reading)->target()->id, "a");
}

}  // namespace
}  // namespace zarno::main_view::keys
