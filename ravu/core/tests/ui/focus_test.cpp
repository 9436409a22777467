#include "ravu/core/ui/focus.hpp"

#include <format>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "ravu/core/ui/builder.hpp"

namespace ravu::ui::testing {
namespace {

using namespace nodes;

constexpr InputSlot kShowMore{0}, kMode{1}, kRows{2}, kPopoverOpen{3}, kAnchor{4}, kFirstDialog{5},
    kSecondDialog{6}, kFindEnabled{7}, kReplyEnabled{8};

// Node ids: toolbar 1 with menu 2; column 3 with reply 4, note 5, when 6 with more 7, match 8
// with a 9 and none 10, list 11 with row 12 and its button 13; popover 14 with find 15; dialogs
// 16 (ok 17) and 18 (cancel 19).
ViewDescriptor focus_view(bool autofocus) {
  auto note = text_field().id("note");
  if (autofocus) note = std::move(note).autofocus();
  auto view = build_view(
      "focus",
      window(toolbar(button("Menu")),
             column(button("Reply").prop("enabled", kReplyEnabled), std::move(note),
                    when(text_field().id("more")).prop("shown", kShowMore),
                    match(button("A").prop("case", "a"), button("None")).prop("value", kMode),
                    list(item(button("Row"))).rows(kRows, "id", {})),
             popover(text_field().id("find").prop("enabled", kFindEnabled))
                 .prop("open", kPopoverOpen)
                 .prop("anchor", kAnchor),
             dialog(button("OK")).prop("open", kFirstDialog),
             dialog(button("Cancel")).prop("open", kSecondDialog)),
      {{"show-more", false},
       {"mode", nullptr},
       {"rows", json_of(R"([{"id":"r1"},{"id":"r2"}])")},
       {"popover", false},
       {"anchor", 4},
       {"first-dialog", false},
       {"second-dialog", false},
       {"find-enabled", true},
       {"reply-enabled", true}});
  EXPECT_TRUE(view) << view.error().text();
  return *view;
}

class Focus : public ::testing::Test {
 protected:
  std::vector<json::Value> values() const {
    std::vector<json::Value> out;
    out.reserve(view_.inputs.size());
    for (const auto& input : view_.inputs) out.push_back(input.initial);
    return out;
  }

  std::string decide() {
    auto op = decide_focus(view_, sent_, book_);
    return op ? json::write(*op) : "none";
  }

  std::vector<std::uint32_t> visible(std::optional<std::uint32_t> dialog = std::nullopt) {
    std::vector<std::uint32_t> out;
    for (const auto& node : live_focus_nodes(view_, sent_, dialog, nullptr)) {
      if (node.visible) out.push_back(node.target.node);
    }
    return out;
  }

  ViewDescriptor view_ = focus_view(true);
  std::vector<json::Value> sent_ = values();
  FocusBook book_;
};

TEST_F(Focus, AWindowStartsOnItsAutofocusNodeElseOnTheFirstOutsideToolbars) {
  EXPECT_EQ(decide(), R"({"op":"focus","node":5})");
  EXPECT_EQ(decide(), "none");

  view_ = focus_view(false);
  book_ = {};
  EXPECT_EQ(decide(), R"({"op":"focus","node":4})");

  auto toolbar_only = *build_view("t", window(toolbar(button("Menu"))), {});
  FocusBook book;
  EXPECT_FALSE(decide_focus(toolbar_only, {}, book));
  EXPECT_FALSE(decide_focus(toolbar_only, {}, book));
  EXPECT_EQ(book.stage, FocusStage::initial);
}

TEST_F(Focus, TheWalkFollowsWhenMatchAndRowsAndListsToolbarItemsLast) {
  EXPECT_EQ(visible(), (std::vector<std::uint32_t>{4, 5, 10, 11, 13, 13, 2}));
  sent_[0] = true;
  sent_[1] = "a";
  EXPECT_EQ(visible(), (std::vector<std::uint32_t>{4, 5, 7, 9, 11, 13, 13, 2}));
}

TEST_F(Focus, OnlyTheFirstOpenedDialogCountsAsVisible) {
  sent_[6] = true;
  decide();
  sent_[5] = true;
  auto active = sync_focus_dialogs(view_, sent_, book_);
  EXPECT_EQ(active, 18u);
  auto shown = visible(active);
  EXPECT_TRUE(std::ranges::contains(shown, 19u));
  EXPECT_FALSE(std::ranges::contains(shown, 17u));
}

TEST_F(Focus, APopoverIsShownOnlyWhenItsAnchorWasSeenVisibleBeforeIt) {
  sent_[3] = true;
  EXPECT_TRUE(std::ranges::contains(visible(), 15u));
  sent_[4] = 17;  // a node that comes later
  EXPECT_FALSE(std::ranges::contains(visible(), 15u));
}

TEST_F(Focus, ClosingAPopoverReturnsToTheFocusLastReportedOutsideIt) {
  decide();
  ASSERT_TRUE(record_focus(view_, sent_, book_, {4, std::nullopt}));
  sent_[3] = true;
  ASSERT_TRUE(record_focus(view_, sent_, book_, {15, std::nullopt}));
  sent_[3] = false;
  EXPECT_EQ(decide(), R"({"op":"focus","node":4})");
  EXPECT_EQ(decide(), R"({"op":"focus","node":4})");  // until the host reports it
  ASSERT_TRUE(record_focus(view_, sent_, book_, {4, std::nullopt}));
  EXPECT_EQ(decide(), "none");
}

// A row that is pressed takes the keyboard as a button does, also in the rows of a repeat: the
// menu it opens gives the keyboard back to it when it closes. In a list row the list stands for
// it, and a window does not start on one.
TEST_F(Focus, APressedRowOutsideListsIsAControlThatAClosingPopoverReturnsTo) {
  enum class Act : std::uint32_t { open, pick, line };
  // Node ids: column 1 with row 2 (text 3), text field 4, list 5 with item 6 holding row 7 (text
  // 8); popover 9 with field 10; repeat 11 of rows 12 (text 13).
  auto view = build_view(
      "pressed",
      window(column(row(text("From")).on_press(Act::open), text_field(),
                    list(item(row(text("Pick")).on_press(Act::pick))).rows(kMode, "id", {})),
             popover(text_field()).prop("open", kShowMore).prop("anchor", 2),
             repeat(row(text("Line")).on_press(Act::line)).rows(kRows, "id", {})),
      {{"open", false},
       {"rows", json_of(R"([{"id":"r1"}])")},
       {"lines", json_of(R"([{"id":"l1"}])")}});
  ASSERT_TRUE(view) << view.error().text();
  view_ = *view;
  sent_ = values();
  EXPECT_EQ(visible(), (std::vector<std::uint32_t>{2, 4, 5, 12}));
  EXPECT_EQ(decide(), R"({"op":"focus","node":4})");
  ASSERT_TRUE(record_focus(view_, sent_, book_, {12, "l1"}));
  ASSERT_TRUE(record_focus(view_, sent_, book_, {2, std::nullopt}));
  sent_[0] = true;
  ASSERT_TRUE(record_focus(view_, sent_, book_, {10, std::nullopt}));
  sent_[0] = false;
  EXPECT_EQ(decide(), R"({"op":"focus","node":2})");
  EXPECT_FALSE(record_focus(view_, sent_, book_, {7, "r1"}));
}

// A row or column whose "focusable" is true holds the keyboard without a press, whether the value
// is written in the view, bound to an input or bound to a member of a repeat's row; false, or none,
// leaves it a plain box. In a list row the list stands for it.
TEST_F(Focus, ARowOrColumnHoldsTheKeyboardWhileItsFocusableIsTrueFixedOrBound) {
  // Node ids: row 1 (text 2), column 3 (text 4), row 5 (text 6), repeat 7 of rows 8 (text 9), list
  // 10 with item 11 holding row 12 (text 13).
  constexpr InputSlot kBound{0}, kLines{1}, kListRows{2};
  auto view = build_view(
      "stops",
      window(
          row(text("Fixed")).prop("focusable", true),
          column(text("Bound")).prop("focusable", kBound),
          row(text("Never")).prop("focusable", false),
          repeat(row(text("Line")).prop("focusable", field("stop"))).rows(kLines, "id", {"stop"}),
          list(item(row(text("Pick")).prop("focusable", true))).rows(kListRows, "id", {})),
      {{"bound", true},
       {"lines", json_of(R"([{"id":"l1","stop":true},{"id":"l2","stop":false},{"id":"l3"}])")},
       {"rows", json_of(R"([{"id":"r1"}])")}});
  ASSERT_TRUE(view) << view.error().text();
  view_ = *view;
  sent_ = values();
  const auto stops = [&] {
    std::vector<std::string> out;
    for (const auto& node : live_focus_nodes(view_, sent_, std::nullopt, nullptr)) {
      out.push_back(std::format("{}{}", node.target.node, node.target.key.value_or("")));
    }
    return out;
  };
  EXPECT_EQ(stops(), (std::vector<std::string>{"1", "3", "8l1", "10"}));
  sent_[0] = false;
  EXPECT_EQ(stops(), (std::vector<std::string>{"1", "8l1", "10"}));
}

// A control of the window's content that goes disabled under the focus is gone as one that goes
// hidden: the focus goes where a lost focus goes. In an open popover the host keeps it inside.
TEST_F(Focus, AFocusedControlThatGoesDisabledHandsTheFocusOnAsOneThatGoesHidden) {
  view_ = focus_view(false);
  decide();
  ASSERT_TRUE(record_focus(view_, sent_, book_, {5, std::nullopt}));
  sent_[3] = true;
  ASSERT_TRUE(record_focus(view_, sent_, book_, {15, std::nullopt}));
  sent_[7] = false;
  EXPECT_EQ(decide(), "none");

  sent_[3] = false;
  ASSERT_TRUE(record_focus(view_, sent_, book_, {4, std::nullopt}));
  sent_[8] = false;
  EXPECT_EQ(decide(), R"({"op":"focus","node":5,"reveal":false})");
  // The host's report of the control, sent before the batch that disabled it, places it too.
  ASSERT_TRUE(record_focus(view_, sent_, book_, {5, std::nullopt}));
  sent_[8] = true;
  ASSERT_TRUE(record_focus(view_, sent_, book_, {4, std::nullopt}));
  sent_[8] = false;
  ASSERT_TRUE(record_focus(view_, sent_, book_, {4, std::nullopt}));
  EXPECT_EQ(decide(), R"({"op":"focus","node":5,"reveal":false})");
}

TEST_F(Focus, LostFocusWithNothingRememberedGoesToTheInitialChoiceWithoutScrolling) {
  sent_[3] = true;
  ASSERT_TRUE(record_focus(view_, sent_, book_, {15, std::nullopt}));
  sent_[3] = false;
  EXPECT_EQ(decide(), R"({"op":"focus","node":5,"reveal":false})");

  ASSERT_TRUE(record_focus(view_, sent_, book_, {13, "r2"}));
  sent_[2] = json_of(R"([{"id":"r1"}])");
  EXPECT_EQ(decide(), R"({"op":"focus","node":5,"reveal":false})");
}

// The host reports focus on a field that a batch sent meanwhile hides; the toolkit then moves the
// focus to a widget of its own choosing and reports that too. The focus still goes where a lost
// focus goes, not where the toolkit put it.
TEST_F(Focus, AReportOnANodeAlreadyHiddenPlacesTheFocusAheadOfTheToolkitsChoice) {
  view_ = focus_view(false);
  decide();
  sent_[0] = true;
  ASSERT_TRUE(record_focus(view_, sent_, book_, {7, std::nullopt}));
  EXPECT_EQ(decide(), "none");

  sent_[0] = false;
  ASSERT_TRUE(record_focus(view_, sent_, book_, {7, std::nullopt}));
  ASSERT_TRUE(record_focus(view_, sent_, book_, {5, std::nullopt}));
  EXPECT_EQ(decide(), R"({"op":"focus","node":4,"reveal":false})");
  EXPECT_EQ(decide(), "none");

  // A request of the program's own that is still waiting is not replaced.
  sent_[0] = true;
  ASSERT_TRUE(record_focus(view_, sent_, book_, {7, std::nullopt}));
  book_.pending = json_of(R"({"op":"focus","node":13,"key":"r1"})").as_object();
  sent_[0] = false;
  ASSERT_TRUE(record_focus(view_, sent_, book_, {7, std::nullopt}));
  EXPECT_EQ(decide(), R"({"op":"focus","node":13,"key":"r1"})");
}

TEST_F(Focus, HostReportsMustNameALiveFocusableInstance) {
  EXPECT_FALSE(record_focus(view_, sent_, book_, {3, std::nullopt}));  // a column
  EXPECT_FALSE(record_focus(view_, sent_, book_, {13, "gone"}));
  EXPECT_TRUE(record_focus(view_, sent_, book_, {17, std::nullopt}));  // in a closed dialog
  EXPECT_EQ(containing_overlay(view_.nodes, 17), 16u);
  EXPECT_EQ(containing_overlay(view_.nodes, 13), std::nullopt);
}

TEST_F(Focus, APendingRequestWinsAndIsSentUnchanged) {
  book_.pending = json_of(R"({"op":"focus","node":13,"key":"r1"})").as_object();
  EXPECT_EQ(decide(), R"({"op":"focus","node":13,"key":"r1"})");
  EXPECT_EQ(book_.focused, (FocusTarget{13, "r1"}));
  book_.pending = json_of(R"({"op":"focus","node":-3})").as_object();
  EXPECT_EQ(decide(), R"({"op":"focus","node":-3})");
  EXPECT_EQ(book_.focused, (FocusTarget{13, "r1"}));
}

// The focus operations of the batches, as written.
std::vector<std::string> focus_ops(const std::vector<json::Value>& batches) {
  std::vector<std::string> found;
  for (const auto& batch : batches) {
    for (const auto& op : ops(batch)) {
      if (op.at("op").as_string() == "focus") found.push_back(json::write(op));
    }
  }
  return found;
}

class FocusRequests : public UiTest {
 protected:
  // Opens the focus view and shows its "more" field, the batches taken; the view's handle.
  ViewHandle open_with_more_shown() {
    static const auto view = focus_view(true);
    std::optional<ViewHandle> handle;
    register_view(view, [&](ViewHandle h, std::shared_ptr<NativeWindow>) -> Dispatcher {
      handle = h;
      return {};
    });
    EXPECT_TRUE(open("focus", {"f", 1}));
    take_batches();
    handle->set_input(kShowMore.index, json::Value(true));
    take_batches();
    return *handle;
  }
};

TEST_F(FocusRequests, OnlyTheLastRequestBeforeAFlushIsSent) {
  static const auto view = focus_view(true);
  ViewHandle* opened = nullptr;
  std::optional<ViewHandle> handle;
  register_view(view, [&](ViewHandle h, std::shared_ptr<NativeWindow>) -> Dispatcher {
    handle = h;
    return {};
  });
  ASSERT_TRUE(open("focus", {"f", 1}));
  opened = &*handle;
  auto first = take_batches();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(json::write(ops(first[0]).back()), R"({"op":"focus","node":5})");
  opened->focus(7);
  opened->focus(4);
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")), R"([{"op":"focus","node":4}])");
}

// The same crossing through the runtime: the report alone sends the batch that places the focus.
TEST_F(FocusRequests, AReportOnANodeAlreadyHiddenIsAnsweredWithAFocusBatch) {
  auto handle = open_with_more_shown();
  handle.set_input(kShowMore.index, json::Value(false));
  ASSERT_EQ(take_batches().size(), 1u);

  event(R"({"window":"f","generation":1,"node":7,"event":"focused"})");
  event(R"({"window":"f","generation":1,"node":4,"event":"focused"})");
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")), R"([{"op":"focus","node":5,"reveal":false}])");
}

// A focus asked for in the render that hides or disables its control (a list giving way to its
// loading state) is not sent to a control the toolkit cannot focus: it waits for the control to
// come back, unless the person moves the focus meanwhile.
TEST_F(FocusRequests, AFocusAskedForAControlThatCannotTakeItWaitsForItUnlessThePersonMovesOn) {
  auto handle = open_with_more_shown();
  handle.set_input(kShowMore.index, json::Value(false));
  handle.focus(7);
  EXPECT_THAT(focus_ops(take_batches()), ::testing::IsEmpty());
  handle.set_input(kShowMore.index, json::Value(true));
  EXPECT_THAT(focus_ops(take_batches()), ::testing::ElementsAre(R"({"op":"focus","node":7})"));
  event(R"({"window":"f","generation":1,"node":7,"event":"focused"})");
  // A control that rests meanwhile (a button disabled while its change is saved) waits as well.
  handle.set_input(kReplyEnabled.index, json::Value(false));
  handle.focus(4);
  EXPECT_THAT(focus_ops(take_batches()), ::testing::IsEmpty());
  handle.set_input(kReplyEnabled.index, json::Value(true));
  EXPECT_THAT(focus_ops(take_batches()), ::testing::ElementsAre(R"({"op":"focus","node":4})"));

  handle.set_input(kShowMore.index, json::Value(false));
  handle.focus(7);
  take_batches();
  event(R"({"window":"f","generation":1,"node":4,"event":"focused","value":1})");
  handle.set_input(kShowMore.index, json::Value(true));
  EXPECT_THAT(focus_ops(take_batches()), ::testing::IsEmpty());
}

// While the control asked for is on its way, the focus that the same batch takes from it goes to no
// other control, where the keys typed meanwhile would follow it; the answer to a key's event tells
// the host that the keys after it wait for that control.
TEST_F(FocusRequests, WhileTheFocusWaitsForItsControlItGoesNowhereElseAndTheKeysWaitForIt) {
  auto handle = open_with_more_shown();
  event(R"({"window":"f","generation":1,"node":7,"event":"focused"})");
  take_batches();
  handle.set_input(kShowMore.index, json::Value(false));
  handle.focus(7);
  event(R"({"window":"f","generation":1,"node":4,"event":"hover","hold":2})");
  auto batches = take_batches();
  ASSERT_FALSE(batches.empty());
  for (const auto& batch : batches) EXPECT_THAT(focus_ops({batch}), ::testing::IsEmpty());
  const auto& answer = batches.back().as_object();
  EXPECT_EQ(json::write(answer.at("answered")), "2");
  EXPECT_EQ(json::write(answer.at("focus-coming")), "true");

  handle.set_input(kShowMore.index, json::Value(true));
  EXPECT_THAT(focus_ops(take_batches()), ::testing::ElementsAre(R"({"op":"focus","node":7})"));
  event(R"({"window":"f","generation":1,"node":4,"event":"hover","hold":3})");
  batches = take_batches();
  ASSERT_FALSE(batches.empty());
  EXPECT_FALSE(batches.back().as_object().contains("focus-coming"));
}

// A report that the toolkit made before it applied the batch with a focus asked for, of a control
// that went since, tells of a focus that the request has moved: it sends no batch that takes the
// focus elsewhere. Once that batch is answered, such a report places the focus again.
TEST_F(FocusRequests, AReportMadeBeforeTheAskedFocusWasAppliedMovesNothing) {
  auto handle = open_with_more_shown();
  // The field that had the keyboard goes, and the keyboard is asked onto Reply.
  handle.set_input(kShowMore.index, json::Value(false));
  handle.focus(4);
  auto sent = take_batches();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(json::write(ops(sent.back()).back()), R"({"op":"focus","node":4})");
  const auto asked = sent.back().at("batch").to_number<double>();

  event(R"({"window":"f","generation":1,"node":7,"event":"focused"})");
  EXPECT_TRUE(take_batches().empty());

  event(std::format(R"({{"window":"f","generation":1,"node":0,"event":"applied",)"
                    R"("value":{{"batch":{}}}}})",
                    asked));
  event(R"({"window":"f","generation":1,"node":7,"event":"focused"})");
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")), R"([{"op":"focus","node":5,"reveal":false}])");
}

// Once the toolkit reports the control asked for, it has applied the request, answered or not: a
// report after that, of a control that went since, is newer than the request and places the focus.
TEST_F(FocusRequests, AReportAfterTheAskedFocusLandedIsTakenInBeforeTheAnswer) {
  auto handle = open_with_more_shown();
  handle.focus(4);
  ASSERT_EQ(take_batches().size(), 1u);
  // The field is taken away while the toolkit, on Reply as asked, moves on to it.
  handle.set_input(kShowMore.index, json::Value(false));
  ASSERT_EQ(take_batches().size(), 1u);

  event(R"({"window":"f","generation":1,"node":4,"event":"focused"})");
  EXPECT_TRUE(take_batches().empty());
  event(R"({"window":"f","generation":1,"node":7,"event":"focused"})");
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")), R"([{"op":"focus","node":5,"reveal":false}])");
}

// A report of a row's control made before the toolkit applied the batch that took the row away
// names a control that stood there when it was made: it is no fault, and moves nothing. The same
// report once that batch is answered names a control that is not there.
TEST_F(FocusRequests, AReportOfARowTakenAwayInABatchNotYetAppliedIsNoError) {
  auto handle = open_with_more_shown();
  const auto applied = [&](double batch) {
    event(std::format(R"({{"window":"f","generation":1,"node":0,"event":"applied",)"
                      R"("value":{{"batch":{}}}}})",
                      batch));
  };
  handle.set_input(kRows.index, json_of(R"([{"id":"r1"}])"));
  auto sent = take_batches();
  ASSERT_EQ(sent.size(), 1u);
  const auto batch = sent[0].at("batch").to_number<double>();
  applied(batch - 1);
  log_.clear();

  const auto report = R"({"window":"f","generation":1,"node":13,"key":"r2","event":"focused"})";
  event(report);
  EXPECT_EQ(log_.errors(), 0) << log_.take();
  EXPECT_TRUE(take_batches().empty());

  applied(batch);
  event(report);
  EXPECT_EQ(log_.count("invalid native UI focused node dropped"), 1) << log_.take();
}

}  // namespace
}  // namespace ravu::ui::testing
