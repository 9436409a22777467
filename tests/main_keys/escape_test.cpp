/*
 * Checks two decisions made from the window's state alone: which one thing Escape closes next, and
 * whether the list is in front to receive keys. `escape_step` only names the step, so the first
 * test does the closing itself before asking again.
 */
#include "src/main_view/keys/escape.hpp"

#include <gtest/gtest.h>

namespace zarno::main_view::keys {
namespace {

// The filter behind an open page waits until the page has gone.
TEST(Escape, ClosesOneThingAtATimeInItsOrder) {
  // Everything that Escape can close is open at once, so each answer shows what takes precedence
  // over the rest.
  MainState state;
  state.query = "from:ann";
  state.page = "m1";
  state.filter_open = true;
  state.marked = {"m2"};
  state.renaming = true;
  state.palette_open = true;
  state.hold = HoldDialog{};
  state.help_open = true;

  const EscapeStep order[] = {EscapeStep::hold,     EscapeStep::help,       EscapeStep::palette,
                              EscapeStep::renaming, EscapeStep::marks,      EscapeStep::page,
                              EscapeStep::filter,   EscapeStep::leave_query};
  for (const auto expected : order) {
    const auto step = escape_step(state);
    EXPECT_EQ(step, expected);
    switch (step) {
      case EscapeStep::hold: state.hold.reset(); break;
      case EscapeStep::help: state.help_open = false; break;
      case EscapeStep::palette: state.palette_open = false; break;
      case EscapeStep::renaming: state.renaming = false; break;
      case EscapeStep::marks: state.marked.clear(); break;
      case EscapeStep::page: state.page.reset(); break;
      case EscapeStep::filter: state.filter_open = false; break;
      case EscapeStep::leave_query: state.query.clear(); break;
      // An unexpected step ends the test here, since nothing would be closed for it.
      default: FAIL();
    }
  }
  EXPECT_EQ(escape_step(state), EscapeStep::nothing);
}

TEST(Escape, APageHidesTheListUnlessTheReaderStandsBeside) {
  MainState state;
  EXPECT_TRUE(list_in_front(state));
  state.page = "m1";
  EXPECT_FALSE(list_in_front(state));
  state.layout_split = true;
  EXPECT_TRUE(list_in_front(state));
  // At `w800` the split setting no longer counts and the page covers the list again.
  state.size_class = "w800";
  EXPECT_FALSE(list_in_front(state));
  state.size_class = "w1240";
  // At `w1240` the list would be in front once more, so the false result comes from the open
  // dialog alone.
  state.purge = PurgeDialog{};
  EXPECT_FALSE(list_in_front(state));
}

}  // namespace
}  // namespace zarno::main_view::keys
