/*
 * Feeds records as the host sends them into the runtime and checks which handler runs, what is
 * logged and which batches leave in answer. The fixtures follow one path: register a view, open it
 * as window "main" of generation 1, discard the opening batches, then send events and read what
 * they cause. Three matters run through the tests: a record is checked before it reaches a
 * handler, changes made by a handler leave together in one batch, and a value the user has edited
 * goes out with a sequence number that tells the host which edits it already takes in. The last
 * test reads the payload accessors of ActionEvent without a window.
 */
#include <gtest/gtest.h>

#include "mail_view.hpp"

namespace ravu::ui::testing {
namespace {

// The records written by the tests carry this name and generation; with another generation the
// events would be dropped.
const owner::WindowOwner kMain{"main", 1};

// The mail view open with two threads, "a" and "b", already on the host.
class Events : public UiTest {
 protected:
  Events() {
    // This function runs when the window opens, not at registration. It fills the list and returns
    // the handler that later events are given to.
    register_view(mail_view(), [this](ViewHandle handle, std::shared_ptr<NativeWindow> window) {
      // Kept so that tests can hold the window's batches open around an event.
      window_ = window;
      handle.set_list(2,
                      {json_of(R"({"id":"a","label":"A"})"), json_of(R"({"id":"b","label":"B"})")});
      return [this, handle](const ActionEvent& event) -> std::expected<void, EventError> {
        if (throw_next_) {
          // Cleared before the throw, so one event fails and the next is handled as usual.
          throw_next_ = false;
          throw std::runtime_error("handler bug");
        }
        // A payload that is not text gives an error here, which is recorded as an empty text.
        auto text = event.string();
        handled_.push_back({event.index, std::string(event.key.value_or("")),
                            text ? std::string(*text) : std::string(), event.time});
        // The one action that changes an input. Others leave the view as it was, which lets the
        // tests tell a batch of changes from an empty one.
        if (event.index == std::to_underlying(Act::send)) handle.set_input(0, "sent");
        return {};
      };
    });
    handle_ = *open("mail", kMain);
    // Drops what opening the window sent, so that a test sees just the batches of its own events.
    take_batches();
  }

  // Wraps the members in a record for the open window. The outer braces are doubled because
  // std::format reads single ones as fields.
  void send(std::string_view members) {
    event(std::format(R"({{"window":"main","generation":1,{}}})", members));
  }

  ViewHandle handle_{kMain, nullptr};
  std::shared_ptr<NativeWindow> window_;
  std::vector<Handled> handled_;
  bool throw_next_ = false;
};

TEST_F(Events, AnActionRunsItsHandlerAndItsChangesLeaveInOneBatch) {
  send(R"("node":4,"event":"press")");
  ASSERT_EQ(handled_.size(), 1u);
  EXPECT_EQ(handled_[0].index, std::to_underlying(Act::send));
  auto batches = take_batches();
  // The handler set the input during the event, and the change leaves once the event is done, with
  // no flush asked for by the test.
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"set","node":2,"props":{"text":"sent"}}])");
}

// A press that a key fired carries the window system's time of the key to its handler, up to the
// top of that clock; an event of no key carries none.
TEST_F(Events, TheTimeOfTheKeyReachesTheHandler) {
  send(R"("node":4,"event":"press","time":4294967295)");
  send(R"("node":4,"event":"press")");
  ASSERT_EQ(handled_.size(), 2u);
  EXPECT_EQ(handled_[0].time, 4294967295u);
  // The second press left the member out, and the handler sees no time rather than a zero.
  EXPECT_EQ(handled_[1].time, std::nullopt);
}

// The host holds its keys after an event until a batch answers it: the batch of what the action
// changed, or one of its own when nothing changed or no action ran.
TEST_F(Events, AKeyHoldIsAnsweredByTheActionsBatchOrByAnEmptyOne) {
  send(R"("node":4,"event":"press","hold":3)");
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"set","node":2,"props":{"text":"sent"}}])");
  // The answer travels in the batch of the change and does not cost a second one.
  EXPECT_EQ(json::write(batches[0].at("answered")), "3");

  struct Case {
    const char* members;
    const char* answered;
  };
  // The first press runs a handler that changes nothing, and the hover matches no action. Both
  // must still be answered, or the host would go on holding its keys.
  for (auto [members, answered] : {Case{R"("node":8,"key":"a","event":"press","hold":4)", "4"},
                                   Case{R"("node":4,"event":"hover","hold":5)", "5"}}) {
    send(members);
    batches = take_batches();
    ASSERT_EQ(batches.size(), 1u) << members;
    EXPECT_EQ(json::write(batches[0].at("ops")), "[]") << members;
    EXPECT_EQ(json::write(batches[0].at("answered")), answered) << members;
  }
  // The same press without a hold has nothing to answer, so no batch leaves at all.
  send(R"("node":8,"key":"a","event":"press")");
  EXPECT_TRUE(take_batches().empty());
}

// An event handled while other code holds the window's batches (on another thread, as a list
// refreshed in the background does) is answered when that hold ends, even though the hold changed
// nothing: until then the host holds every key typed after it.
TEST_F(Events, AKeyHoldAnsweredUnderABatchHoldIsAnsweredWhenTheHoldEnds) {
  window_->batch([&] {
    send(R"("node":8,"key":"a","event":"press","hold":6)");
    // The event has been handled by now, but its answer may not overtake the batch that is still
    // held open.
    EXPECT_TRUE(take_batches().empty());
  });
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")), "[]");
  EXPECT_EQ(json::write(batches[0].at("answered")), "6");
}

TEST_F(Events, RecordsAreCheckedAgainstTheActionTheyResolveTo) {
  struct Case {
    const char* members;
    bool dispatched;
    const char* message;
  };
  // Records fail at different stages. A node of -1 or 4294967296, one past the 32-bit range, a
  // missing event name or a repeated member make the record malformed. A well-formed one can still
  // name no action, lack the key a row action needs, or name a row that is gone. The payload comes
  // last: a press takes none, though null counts as none, an edit needs its sequence, and a choice
  // has to be a case of its set.
  const Case cases[] = {
      {R"("node":-1,"event":"press")", false, "malformed native UI event dropped"},
      {R"("node":4294967296,"event":"press")", false, "malformed native UI event dropped"},
      {R"("node":4)", false, "malformed native UI event dropped"},
      {R"("node":4,"event":"press","event":"press")", false, "malformed native UI event dropped"},
      {R"("node":4,"event":"press","time":12,"value":null)", true, nullptr},
      {R"("node":4,"event":"press","value":1)", false, "invalid native UI action payload dropped"},
      {R"("node":4,"event":"hover")", false, "unknown native UI event dropped"},
      {R"("node":8,"event":"press")", false, "invalid native UI action payload dropped"},
      {R"("node":8,"key":"a","event":"press")", true, nullptr},
      {R"("node":8,"key":"zz","event":"press")", false,
       "native UI event dropped for a removed row"},
      {R"("node":3,"event":"change","value":"hi")", false,
       "invalid native UI action payload dropped"},
      {R"("node":3,"event":"change","value":"hi","seq":1)", true, nullptr},
      {R"("node":13,"event":"select","value":"wide","seq":1)", true, nullptr},
      {R"("node":13,"event":"select","value":"tall","seq":1)", false,
       "invalid native UI action payload dropped"},
      {R"("node":0,"event":"agent-web-error","value":"x")", false, nullptr},
  };
  for (const auto& each : cases) {
    // Both are emptied for each record, so the counts below belong to that record alone.
    handled_.clear();
    log_.clear();
    send(each.members);
    EXPECT_EQ(handled_.size(), each.dispatched ? 1u : 0u) << each.members;
    // A null message means that the log is not checked, not that it must be empty.
    if (each.message) EXPECT_EQ(log_.count(each.message), 1) << each.members;
  }
}

TEST_F(Events, RecordsOfAnOlderGenerationAreDropped) {
  event(R"({"window":"main","generation":0,"node":4,"event":"press"})");
  event(R"({"window":"main","generation":0,"node":0,"event":"applied","value":{"batch":1}})");
  EXPECT_TRUE(handled_.empty());
  // The press and the report of an applied batch are both refused, which gives two entries: the
  // generation is checked for kit events as well as for actions.
  EXPECT_EQ(log_.count("native UI event dropped for a closed window generation"), 2);
}

TEST_F(Events, TheArrayFormIsReadLikeTheObjectForm) {
  // Here the position gives the meaning: the node is third, the key fourth and the event name
  // sixth, with null for a member that has nothing to say.
  event(R"(["main",1,8,"b",null,"press",null,null])");
  ASSERT_EQ(handled_.size(), 1u);
  EXPECT_EQ(handled_[0].key, "b");
}

TEST_F(Events, ARowRemovedByTheApplicationTakesNoMoreEvents) {
  // The press is checked against the rows the runtime holds now. The host may still show row "b",
  // so such an event can arrive, and it is logged and dropped.
  handle_.set_list(2, {json_of(R"({"id":"a","label":"A"})")});
  send(R"("node":8,"key":"b","event":"press")");  // removal not flushed yet
  EXPECT_TRUE(handled_.empty());
  EXPECT_EQ(log_.count("native UI event dropped for a removed row"), 1);
}

TEST_F(Events, AnEditedValueIsSentAgainWithTheHostsSequence) {
  // The edit makes the next set of this field go out even if the value is equal, with sequence 4
  // as the mark of what it answers.
  send(R"("node":3,"event":"change","value":"hello","seq":4)");
  handle_.set_input(1, "hello");  // the host shows it already, but may have moved on
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"set","node":3,"props":{"text":"hello"},"seq":4}])");
  // There was no edit since the last set, so the equal value is not sent again.
  handle_.set_input(1, "hello");
  EXPECT_TRUE(take_batches().empty());
}

// A value set before the host reported an edit leaves after that edit (a batch of the window's
// is still open), yet it is older than what was typed: it carries the edits it had taken in, so
// that the host keeps the newer text.
TEST_F(Events, AValueSetBeforeAnEditLeavesWithTheEditsItHadTakenIn) {
  send(R"("node":3,"event":"change","value":"he","seq":1)");
  take_batches();
  // The order inside the hold is the point: the value is set after edit 1 and before edit 2, but
  // leaves after both. It must carry 1, as 2 would present "he" as the answer to "hel".
  window_->batch([&] {
    handle_.set_input(1, "he");
    send(R"("node":3,"event":"change","value":"hel","seq":2)");
  });
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"set","node":3,"props":{"text":"he"},"seq":1}])");
}

// A field in each row of a list, its row "a" on the host.
class RowEdits : public UiTest {
 protected:
  RowEdits() {
    using namespace nodes;
    // The descriptor is built once and shared, while the constructor registers and opens it anew
    // for each test. The list is node 1, its row 2 and the field 3.
    static const ViewDescriptor view = [] {
      auto built = build_view(
          "rows",
          window(list(item(text_field(field("draft")).on("change", Act::edit, payload::text)))
                     .rows(InputSlot{0}, "id", {"draft"})),
          {{"rows", json::Array()}}, {});
      EXPECT_TRUE(built) << built.error().text();
      return *built;
    }();
    register_view(view, [this](ViewHandle handle, std::shared_ptr<NativeWindow> window) {
      window_ = window;
      handle.set_list(0, {json_of(R"({"id":"a","draft":""})")});
      // The handler changes nothing, so the batches in these tests come from the rows that the
      // tests set themselves.
      return [](const ActionEvent&) -> std::expected<void, EventError> { return {}; };
    });
    handle_ = *open("rows", kMain);
    take_batches();
  }

  // The text goes into the JSON as it is, so it must hold no quotes or backslashes.
  void change(std::string_view text, int seq) {
    event(std::format(
        R"({{"window":"main","generation":1,"node":3,"key":"a","event":"change","value":"{}","seq":{}}})",
        text, seq));
  }

  ViewHandle handle_{kMain, nullptr};
  std::shared_ptr<NativeWindow> window_;
};

TEST_F(RowEdits, ARowSetBeforeAnEditOfItsFieldLeavesWithTheEditsItHadTakenIn) {
  change("he", 1);
  take_batches();
  window_->batch([&] {
    // Takes in edit 1 but not edit 2, which follows while the batch is held. The update therefore
    // goes out with sequence 1, given per field node as {"3":1}.
    handle_.update_list(0, "id", {json_of(R"({"id":"a","draft":"h"})")});
    change("hel", 2);
  });
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"update","node":1,"key":"a","row":{"draft":"h"},"seq":{"3":1}}])");
  window_->batch([&] {
    // The same rule for replacing the whole list: edit 2 came before this call and edit 3 comes
    // after it, so the row leaves with 2.
    handle_.set_list(0, {json_of(R"({"id":"a","draft":"he"})")});
    change("help", 3);
  });
  batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"update","node":1,"key":"a","row":{"draft":"he"},"seq":{"3":2}}])");
}

// Toggles in each row of a list: a tab (node 3) and a switch (node 4); row "a" is the current tab
// and switched on, and the handler answers every flip with the rows it held before.
class RowToggles : public UiTest {
 protected:
  RowToggles() {
    using namespace nodes;
    static const ViewDescriptor view = [] {
      auto built = build_view("tabs",
                              window(list(item(button(field("label"))
                                                   .prop("pressed", field("current"))
                                                   .on_press(Act::choose),
                                               switch_()
                                                   .prop("checked", field("on"))
                                                   .on("toggle", Act::edit, payload::flag)))
                                         .rows(InputSlot{0}, "id", {"label", "current", "on"})),
                              {{"rows", json::Array()}}, {});
      EXPECT_TRUE(built) << built.error().text();
      return *built;
    }();
    register_view(view, [this](ViewHandle handle, std::shared_ptr<NativeWindow>) {
      handle.set_list(0, rows());
      // Reads whole_ at each event, so a test can switch between the two ways of setting rows
      // without opening the view again.
      return [this, handle](const ActionEvent&) -> std::expected<void, EventError> {
        if (whole_) {
          handle.set_list(0, rows());
        } else {
          handle.update_list(0, "id", rows());
        }
        return {};
      };
    });
    handle_ = *open("tabs", kMain);
    take_batches();
  }

  // Returns equal rows on each call, so an update seen by the test comes from a flip on the host
  // and not from changed data.
  static std::vector<json::Value> rows() {
    return {json_of(R"({"id":"a","label":"A","current":true,"on":true})"),
            json_of(R"({"id":"b","label":"B","current":false,"on":false})")};
  }

  ViewHandle handle_{kMain, nullptr};
  bool whole_ = true;
};

// The host flips a toggle at the click; the application's answer puts it back, and only once.
TEST_F(RowToggles, AFlippedToggleIsSetBackWhenItsRowComesBackUnchanged) {
  struct Case {
    std::string_view members;
    bool whole;
    std::string_view ops;
  };
  // Each flip is answered once through set_list and once through update_list. The answer holds
  // just the flipped field: "current" goes back to true for the tab, while the label and the
  // switch of that row are left out. Sequences belong to a field in a row, so node 4 of row "b"
  // starts at 1 after node 3 of row "a" has reached 2.
  const Case cases[] = {
      {R"("node":3,"key":"a","event":"press","seq":1)", true,
       R"([{"op":"update","node":1,"key":"a","row":{"current":true},"seq":{"3":1}}])"},
      {R"("node":3,"key":"a","event":"press","seq":2)", false,
       R"([{"op":"update","node":1,"key":"a","row":{"current":true},"seq":{"3":2}}])"},
      {R"("node":4,"key":"b","event":"toggle","value":true,"seq":1)", true,
       R"([{"op":"update","node":1,"key":"b","row":{"on":false},"seq":{"4":1}}])"},
      {R"("node":4,"key":"b","event":"toggle","value":true,"seq":2)", false,
       R"([{"op":"update","node":1,"key":"b","row":{"on":false},"seq":{"4":2}}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    whole_ = c.whole;
    event(std::format(R"({{"window":"main","generation":1,{}}})", c.members));
    auto batches = take_batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(json::write(batches[0].at("ops")), c.ops);
    // The batch above has answered the flip, so setting the same rows again, either way, must find
    // nothing to send.
    handle_.set_list(0, rows());
    handle_.update_list(0, "id", rows());
    EXPECT_TRUE(take_batches().empty());
  }
}

TEST_F(Events, AThrowingHandlerStillEndsInAFlushAndReleasesItsHold) {
  throw_next_ = true;
  send(R"("node":4,"event":"press")");
  // The exception is caught and reported under this name; it does not reach the code that
  // delivered the event.
  EXPECT_EQ(diagnostics_->panics, (std::vector<std::string>{"native UI action handler"}));
  EXPECT_EQ(log_.count("native UI action handler panicked"), 1);
  // Had the event's hold on the batches outlived the exception, this change would wait and no
  // batch would leave.
  handle_.set_input(0, "after");
  EXPECT_EQ(take_batches().size(), 1u);
}

TEST_F(Events, KitResultsAreCheckedAndLogged) {
  struct Case {
    const char* record;
    const char* message;
  };
  // These records report on batches and belong to the window's node 0; the same event on node 7 is
  // refused. The value must be an object with a batch number that is not negative, and an error
  // needs a message too. A complete error is logged as a failed batch, while a good "applied" has
  // no message to look for.
  const Case cases[] = {
      {R"("node":0,"event":"applied","value":{"batch":1})", nullptr},
      {R"("node":0,"item":"x","event":"applied","value":{"batch":1})", nullptr},
      {R"("node":7,"event":"applied","value":{"batch":1})", "invalid native UI kit event dropped"},
      {R"("node":0,"event":"applied","value":3)", "invalid native UI kit event value dropped"},
      {R"("node":0,"event":"applied","value":{"batch":-2})", "native UI kit event has no batch"},
      {R"("node":0,"event":"error","value":{"batch":2})", "native UI kit error has no message"},
      {R"("node":0,"event":"error","value":{"batch":2,"message":"batch is out of order"})",
       "native UI kit failed to apply batch"},
  };
  for (const auto& each : cases) {
    log_.clear();
    send(each.record);
    if (each.message) EXPECT_EQ(log_.count(each.message), 1) << each.record;
  }
  // Reports of this kind are used up by the runtime, and none of them reaches the view's handler.
  EXPECT_TRUE(handled_.empty());
}

TEST_F(Events, WindowSizesBecomeClassActionsOnlyWhenTheClassChanges) {
  send(R"("node":0,"event":"window-size","value":{"width":500,"compact":false,"fills":false})");
  ASSERT_EQ(handled_.size(), 1u);
  EXPECT_EQ(handled_[0].text, "compact");
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  // A width of 500 makes the window compact. The property that depends on the class is set in the
  // same batch as the operation that announces the class, and ahead of it.
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"set","node":12,"props":{"text":"narrow"}},)"
            R"({"op":"size-class","class":"compact","compact":true}])");

  // The array form of the same value. At 600 the class is still compact, so neither the handler
  // nor the host hears of it.
  send(R"("node":0,"event":"window-size","value":[600,false,false])");
  EXPECT_EQ(handled_.size(), 1u);
  EXPECT_TRUE(take_batches().empty());
  // An array of two is one member short and is logged instead of being read with a default.
  send(R"("node":0,"event":"window-size","value":[600,false])");
  EXPECT_EQ(log_.count("malformed window size dropped"), 1);
}

TEST_F(Events, TheHostsOwnClassChangeSetsClassPropertiesAndReachesTheView) {
  send(R"("node":0,"event":"size-class-change","value":"compact")");
  ASSERT_EQ(handled_.size(), 1u);
  EXPECT_EQ(handled_[0].text, "compact");
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  // No size-class operation this time: the host made the change itself and needs just the property
  // that follows from it.
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"set","node":12,"props":{"text":"narrow"}}])");
}

TEST_F(Events, BackMarksTheSecondPaneToBeSentAgain) {
  send(R"("node":9,"event":"back")");
  // The view has no handler for this event, but the runtime knows it for node 9, so it must not be
  // logged as unknown.
  EXPECT_EQ(log_.count("unknown native UI event dropped"), 0);
  handle_.set_input(4, false);  // equal to what the runtime holds, but the host navigated back
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  // An equal value would normally send nothing. The back event marked "shown" of node 11 as out of
  // step with the host, so it goes out again.
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"set","node":11,"props":{"shown":false}}])");
  // Node 1 does not take the event, which shows that it is accepted by node and not by its name
  // alone.
  send(R"("node":1,"event":"back")");
  EXPECT_EQ(log_.count("unknown native UI event dropped"), 1);
}

TEST(ActionEvents, AccessorsReadTheConstantTheTextAndTheKeys) {
  json::Value keys = json_of(R"(["a","b"])");
  json::Value mixed = json_of(R"(["a",1])");
  // The events hold a pointer to their value, so the JSON values above must outlive them. A null
  // pointer is allowed: string() then gives the constant and keys() an error.
  ActionEvent with_constant{1, std::nullopt, std::nullopt, "archive", nullptr};
  EXPECT_EQ(with_constant.string(), "archive");
  EXPECT_EQ(with_constant.keys().error(), EventError::invalid_value);
  ActionEvent with_keys{1, "k", std::nullopt, std::nullopt, &keys};
  EXPECT_EQ(with_keys.keys()->size(), 2u);
  EXPECT_EQ(with_keys.string().error(), EventError::invalid_value);
  ActionEvent with_mixed{1, std::nullopt, std::nullopt, std::nullopt, &mixed};
  // One number among the strings spoils the whole list; the keys that would fit are not returned.
  EXPECT_EQ(with_mixed.keys().error(), EventError::invalid_value);
  // The key is optional in the event, so a handler that needs it gets an error to pass on rather
  // than an empty key.
  EXPECT_EQ(message(with_mixed.row_key().error()), "action payload is missing its row key");
}

}  // namespace
}  // namespace ravu::ui::testing
