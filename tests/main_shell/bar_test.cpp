/*
 * Checks how facts about the window become the values its top bar, reader button, requests card
 * and sign-in gate show. The tests start from desk(), change the facts under test, hand them to
 * bar_inputs and read single slots back through value_at or text_at. The inputs are computed from
 * the facts as they stood at the call, so a later change of fact needs a new call. The last test
 * also puts sessions to gate_closed, with the time passed in as a number.
 */
#include "src/main_view/shell/bar.hpp"

#include <gtest/gtest.h>

#include "src/main_view/inputs.hpp"
#include "src/main_view/list/list_names.hpp"

namespace zarno::main_view {
namespace {

using server::bucket::mirror::MirrorProgress;

// The value the inputs give one slot; the test fails when the slot is not set.
json::Value value_at(const BarInputs& inputs, ravu::ui::InputSlot slot) {
  for (const auto& [index, value] : inputs.values) {
    // The first entry with the index wins, so a slot set twice is read by its earlier value.
    if (index == slot.index) return value;
  }
  // ADD_FAILURE marks the test failed but does not stop it, so a null still goes back to the
  // caller's comparison.
  ADD_FAILURE() << "input " << slot.index << " was not set";
  return nullptr;
}

std::string text_at(const BarInputs& inputs, ravu::ui::InputSlot slot) {
  auto value = value_at(inputs, slot);
  // The placeholder lets a slot of another kind, or one never set, fail as a readable mismatch
  // instead of being read as a string.
  return value.is_string() ? std::string(value.get_string()) : std::string("<not a text>");
}

// A signed-in desk window on the Inbox with an account, caught up with a reachable service.
BarFacts desk() {
  BarFacts facts;
  facts.gated = false;
  facts.signed_in = true;
  facts.can_write = true;
  facts.width = "w1600";
  facts.view = "inbox";
  facts.title = "Inbox";
  facts.me_name = "Ada Lovelace";
  facts.sort_options = {SortMode::newest, SortMode::oldest};
  facts.status.reachable = true;
  facts.status.mirror = std::optional(
      MirrorProgress{.retained = 147, .total = 147, .metadata_complete = true, .caught_up = true});
  return facts;
}

TEST(Bar, AnUnknownReachabilityIsNotOffline) {
  auto facts = desk();
  // Reachability has three states. Not yet known must look like reachable, so the icon stays
  // "inbox", and only an outright false brings the offline words.
  facts.status.reachable = std::nullopt;
  auto inputs = bar_inputs(facts);
  EXPECT_EQ(value_at(inputs, input::offline_shown), false);
  EXPECT_EQ(value_at(inputs, input::offline_strip), false);
  EXPECT_EQ(text_at(inputs, input::offline_words), "");
  EXPECT_EQ(text_at(inputs, input::check_icon), "inbox");
}

TEST(Bar, InvitesANewCheckWhenNothingRunsAndDropsTheInvitationFromTheShortWords) {
  auto facts = desk();
  // Being able to check is what adds the last part of the title; 147 of 147 comes from the
  // retained and total counts in desk().
  facts.can_check = true;
  auto inputs = bar_inputs(facts);
  EXPECT_EQ(text_at(inputs, input::check_title),
            "Mail is up to date \u00b7 147 of 147 on this device \u00b7 Click to check again");
  EXPECT_EQ(text_at(inputs, input::check_short),
            "Mail is up to date \u00b7 147 of 147 on this device");

  // can_check is still true here, but with no mirror progress there are no counts to report, and
  // the title falls back to the bare invitation.
  facts.status.mirror = std::optional<MirrorProgress>();
  facts.status.link = events::Link::open;
  facts.status.owner = Accounts{};
  EXPECT_EQ(text_at(bar_inputs(facts), input::check_title), "Check mail");
}

TEST(Bar, OfflineWordsCountTheWaitingChangesInTheSingularToo) {
  auto facts = desk();
  facts.status.reachable = false;
  // One is the edge case for the wording: it must give "1 change", in the bar's words and in the
  // longer title alike.
  facts.status.queued_changes = 1;
  auto inputs = bar_inputs(facts);
  EXPECT_EQ(text_at(inputs, input::offline_words),
            "Offline: showing mail on this device \u00b7 1 change waiting");
  EXPECT_EQ(text_at(inputs, input::check_title),
            "Offline \u00b7 Mail server unavailable \u00b7 1 change will send when connected");
  EXPECT_EQ(text_at(inputs, input::check_icon), "offline");
  // Said once: by the bar while it is wide enough for its words, else above the list.
  EXPECT_EQ(text_at(inputs, input::head_activity),
            "Offline: showing mail on this device \u00b7 1 change waiting");
  EXPECT_EQ(value_at(inputs, input::offline_strip), false);
  facts.width = "w1100";
  inputs = bar_inputs(facts);
  EXPECT_EQ(value_at(inputs, input::head_activity_shown), false);
  EXPECT_EQ(value_at(inputs, input::offline_strip), true);
}

TEST(Bar, TheReaderBackButtonQuotesTheSearchAndShortensALongOne) {
  auto facts = desk();
  facts.open_thread = "t1";
  // The label keeps the first 23 characters, up to "engine", and adds the ellipsis, which makes 24
  // inside the quotation marks. The tip stays general and does not quote the query.
  facts.query = "from:ada subject:engines notes";  // 30 characters
  auto inputs = bar_inputs(facts);
  EXPECT_EQ(value_at(inputs, input::reader_back_shown), true);
  EXPECT_EQ(text_at(inputs, input::reader_back_label), "\u201cfrom:ada subject:engine\u2026\u201d");
  EXPECT_EQ(text_at(inputs, input::reader_back_tip), "Back to search results (Esc)");

  facts.query = "tag:role:trash";
  // A query that stands for a list is named by the title, not quoted, although its 14 characters
  // would have fitted.
  facts.query_is_list = true;
  facts.title = "Trash";
  inputs = bar_inputs(facts);
  EXPECT_EQ(text_at(inputs, input::reader_back_label), "Back to Trash");
  EXPECT_EQ(text_at(inputs, input::reader_back_presentation), "icon");
}

// desk() still supplies two sort options, so the shape "none" has to come from the missing account
// and not from an empty choice.
TEST(Bar, WithoutAnAccountThereIsNoSortAndAnAnonymousFace) {
  auto facts = desk();
  facts.me_name = std::nullopt;
  facts.signed_in = false;
  auto inputs = bar_inputs(facts);
  EXPECT_EQ(text_at(inputs, input::sort_shape), "none");
  EXPECT_EQ(text_at(inputs, input::me_face), "person");
  EXPECT_EQ(text_at(inputs, input::me_initials), "?");
  // The lists are pairs of slot index and rows; the projection makes the search compare the index
  // alone.
  const auto& commands =
      std::ranges::find(inputs.lists, input::me_commands.index, [](const auto& list) {
        return list.first;
      })->second;
  ASSERT_EQ(commands.size(), 2u);  // settings and shortcuts; no sign-out, no check
}

TEST(Bar, TheRequestsCardShowsOverViewsAndSearchesButNoBuiltInList) {
  auto facts = desk();
  facts.requests = 3;
  EXPECT_EQ(value_at(bar_inputs(facts), input::waiting_shown), true);
  facts.query = "plans";
  EXPECT_EQ(value_at(bar_inputs(facts), input::waiting_shown), true);
  // Going through built_in_lists covers a list added there later. Between the calls only the query
  // changes, so its text alone must mark a built-in list.
  for (const auto& list : built_in_lists) {
    facts.query = list.query;
    EXPECT_EQ(value_at(bar_inputs(facts), input::waiting_shown), false) << list.name;
  }
}

TEST(Bar, TheGateShowsUntilThereIsAUsableSignIn) {
  auto facts = desk();
  // signed_in stays true from desk(), which shows that gated by itself decides between the gate
  // and the app.
  facts.gated = true;
  auto inputs = bar_inputs(facts);
  EXPECT_EQ(text_at(inputs, input::screen), "gate");
  EXPECT_EQ(value_at(inputs, input::app_shown), false);

  // A fixed time makes the expiry edge exact: a session that ends at 1,000,001 is usable, while
  // one that ends at 1,000,000 has already run out.
  const std::int64_t now = 1'000'000;
  const server::Session usable{.access = "a", .expires = now + 1};
  const server::Session expired{.access = "a", .expires = now};
  // Long past its expiry, this session still keeps the gate open because it has a refresh value to
  // renew it with.
  const server::Session renewable{.access = "", .refresh = "r", .expires = 0};
  EXPECT_TRUE(gate_closed(std::nullopt, now));
  EXPECT_FALSE(gate_closed(usable, now));
  EXPECT_TRUE(gate_closed(expired, now));
  EXPECT_TRUE(gate_closed(server::Session{.expires = now + 1}, now));
  EXPECT_FALSE(gate_closed(renewable, now));
}

}  // namespace
}  // namespace zarno::main_view
