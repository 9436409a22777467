/*
 * Checks how changes to a view's list become the row operations sent to the host. A test changes
 * the rows through the view handle, and take_batches() flushes and returns what was sent, so
 * whatever happens between two takes is one flush. The operations express the difference from the
 * rows the host held at the last flush, not the calls that were made. Most tests therefore take
 * the first batch before their own change. The later tests cover a list that is set aside while
 * another is shown and then put back.
 */
#include <format>
#include <functional>

#include <gtest/gtest.h>

#include "mail_view.hpp"

namespace ravu::ui::testing {
namespace {

// The one window that the fixture opens the mail view for.
const owner::WindowOwner kMain{"main", 1};

class Lists : public UiTest {
 protected:
  Lists() {
    // The rows are set while the window is being opened, so they travel in its first batch
    // together with the nodes. Slot 2 is kThreads, which the list with node id 5 shows.
    register_view(mail_view(), [](ViewHandle handle, std::shared_ptr<NativeWindow>) -> Dispatcher {
      handle.set_list(2,
                      {json_of(R"({"id":"a","label":"A"})"), json_of(R"({"id":"b","label":"B"})")});
      return {};
    });
    handle_ = *open("mail", kMain);
  }

  // Only a placeholder until the constructor assigns the handle that open() returns.
  ViewHandle handle_{kMain, nullptr};
};

TEST_F(Lists, TheFirstBatchInsertsTheRowsAfterEveryCreate) {
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  auto names = op_names(batches[0]);
  auto first_insert = std::ranges::find(names, "insert") - names.begin();
  // The view has 14 nodes, 0 to 13, but 6, 7 and 8 belong to the row template and are sent inside
  // their list, which leaves 11 creates.
  EXPECT_EQ(std::ranges::count(names, "create"), 11);
  // All creates must come before the first insert, since an insert names its list by node id.
  EXPECT_EQ(std::ranges::count(names.begin(), names.begin() + first_insert, "create"), 11);
  // The operation after the first insert is the second row. Its key stands beside the row, and the
  // row itself carries only the fields the list names.
  EXPECT_EQ(json::write(ops(batches[0])[static_cast<std::size_t>(first_insert) + 1]),
            R"({"op":"insert","node":5,"index":1,"key":"b","row":{"label":"B"}})");
  // The list's "items" carries no value of its own: rows arrive as inserts.
  const auto& list = ops(batches[0])[6].as_object();
  EXPECT_EQ(list.at("node"), 5);
  EXPECT_EQ(json::write(list.at("props")), "{}");
  EXPECT_EQ(json::write(list.at("template")),
            R"([{"node":6,"parent":5,"index":0,"kind":"item","props":{},"template":[)"
            R"({"node":7,"parent":6,"index":0,"kind":"text","props":{"text":{"field":"label"}}},)"
            R"({"node":8,"parent":6,"index":1,"kind":"button","props":{"label":"Open"},)"
            R"("events":["press"]}]}])");
}

TEST_F(Lists, SetListStoresCanonicalRowsAndTheFlushSendsTheirDifference) {
  take_batches();
  // From a, b to b, c: row a goes and c comes. The second c is dropped as a duplicate, so two rows
  // remain.
  handle_.set_list(2, {json_of(R"({"id":"b","label":"B"})"), json_of(R"({"id":"c"})"),
                       json_of(R"({"id":"c","label":"again"})")});
  EXPECT_EQ(handle_.list(2).size(), 2u);
  // Slot 0 holds a text, and reading it as a list gives no rows.
  EXPECT_TRUE(handle_.list(0).empty());
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(op_names(batches[0]), (std::vector<std::string>{"remove", "insert"}));
}

TEST_F(Lists, UpdateListPatchesRowsInPlaceAsUpdates) {
  take_batches();
  // Rows are matched by key and not by position. The patch for a equals the row already held, so
  // only b is sent.
  handle_.update_list(
      2, "id", {json_of(R"({"id":"b","label":"Bee"})"), json_of(R"({"id":"a","label":"A"})")});
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"update","node":5,"key":"b","row":{"label":"Bee"}}])");

  // The same patch again changes nothing, and then there is no batch at all rather than an empty
  // one.
  handle_.update_list(2, "id", {json_of(R"({"id":"b","label":"Bee"})")});
  EXPECT_TRUE(take_batches().empty());
  // An unknown key is logged and skipped; a patch does not add a row. A slot that is no list is
  // refused in the same way.
  handle_.update_list(2, "id", {json_of(R"({"id":"q","label":"?"})")});
  EXPECT_EQ(log_.count("native list has no row with this key"), 1);
  handle_.update_list(0, "id", {json_of(R"({"id":"a"})")});
  EXPECT_EQ(log_.count("native view input is not a list"), 1);
  EXPECT_TRUE(take_batches().empty());
}

TEST_F(Lists, AnUpdateAfterASetInTheSameFlushReachesTheHostThroughTheDiff) {
  take_batches();
  handle_.set_list(2, {json_of(R"({"id":"b","label":"B"})"), json_of(R"({"id":"a","label":"A"})")});
  // The patch falls on rows the host has not seen yet, so it cannot go out by itself. One
  // difference from a, b to b, patched a covers both calls: b moves to the front and a is updated.
  handle_.update_list(2, "id", {json_of(R"({"id":"a","label":"patched"})")});
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"move","node":5,"key":"b","index":0},)"
            R"({"op":"update","node":5,"key":"a","row":{"label":"patched"}}])");
}

TEST_F(Lists, RemovingRowsByKeySendsTheirRemovalsAlone) {
  take_batches();
  handle_.set_list(2, {json_of(R"({"id":"a","label":"A"})"), json_of(R"({"id":"b","label":"B"})"),
                       json_of(R"({"id":"c","label":"C"})")});
  take_batches();
  // The removals go out in the order of the rows, a before c, not in the order the keys were
  // given. The unknown q is logged and does not stop the others.
  handle_.remove_from_list(2, "id", {"c", "a", "q"});
  EXPECT_EQ(log_.count("native list has no row with this key"), 1);
  const auto rows = handle_.list(2);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(json::write(rows[0]), R"({"id":"b","label":"B"})");
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"remove","node":5,"key":"a"},{"op":"remove","node":5,"key":"c"}])");
  // Row a is already gone, so there is nothing to send.
  handle_.remove_from_list(2, "id", {"a"});
  EXPECT_TRUE(take_batches().empty());
}

TEST_F(Lists, AppendingRowsSendsTheirInsertionsAlone) {
  take_batches();
  // The a in the middle repeats a key of the list and is dropped, leaving the first a with its
  // label. It takes up no place either: c gets index 2 and d gets index 3.
  handle_.append_to_list(2, {json_of(R"({"id":"c","label":"C"})"), json_of(R"({"id":"a"})"),
                             json_of(R"({"id":"d","label":"D"})")});
  EXPECT_EQ(log_.count("duplicate native list row key; keeping first row"), 1);
  const auto rows = handle_.list(2);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(json::write(rows[0]), R"({"id":"a","label":"A"})");
  EXPECT_EQ(json::write(rows[3]), R"({"id":"d","label":"D"})");
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"insert","node":5,"index":2,"key":"c","row":{"label":"C"}},)"
            R"({"op":"insert","node":5,"index":3,"key":"d","row":{"label":"D"}}])");
  // A key appended earlier counts as a duplicate too, so nothing is sent.
  handle_.append_to_list(2, {json_of(R"({"id":"d"})")});
  EXPECT_TRUE(take_batches().empty());
}

TEST_F(Lists, ChangesBeforeAFlushAreSentAgainstTheRowsTheHostHolds) {
  // The host holds a "A" and b "B"; each case changes the list twice before the flush.
  struct Case {
    const char* name;
    // Makes the changes of one case, which have to fall into a single flush.
    std::function<void(const ViewHandle&)> change;
    // The operations expected as JSON text; empty when no batch may be sent.
    const char* ops;
  };
  auto patch = [](const ViewHandle& h, const char* row) { h.update_list(2, "id", {json_of(row)}); };
  auto set = [](const ViewHandle& h, const char* a, const char* b) {
    h.set_list(2, {json_of(a), json_of(b)});
  };
  auto remove = [](const ViewHandle& h, std::string key) { h.remove_from_list(2, "id", {key}); };
  auto append = [](const ViewHandle& h, const char* row) { h.append_to_list(2, {json_of(row)}); };
  const std::vector<Case> cases{
      {"a row patched and patched back",
       [&](const ViewHandle& h) {
         patch(h, R"({"id":"a","label":"x"})");
         patch(h, R"({"id":"a","label":"A"})");
       },
       ""},
      {"a row patched twice",
       [&](const ViewHandle& h) {
         // Only the last value counts: the host goes from A to y and never hears of x.
         patch(h, R"({"id":"a","label":"x"})");
         patch(h, R"({"id":"a","label":"y"})");
       },
       R"([{"op":"update","node":5,"key":"a","row":{"label":"y"}}])"},
      {"a row patched, then the list set as it was",
       [&](const ViewHandle& h) {
         patch(h, R"({"id":"a","label":"x"})");
         set(h, R"({"id":"a","label":"A"})", R"({"id":"b","label":"B"})");
       },
       ""},
      {"a row patched, then the list set with the patch",
       [&](const ViewHandle& h) {
         patch(h, R"({"id":"b","label":"x"})");
         set(h, R"({"id":"a","label":"A"})", R"({"id":"b","label":"x"})");
       },
       R"([{"op":"update","node":5,"key":"b","row":{"label":"x"}}])"},
      {"the list set, then a row patched back",
       [&](const ViewHandle& h) {
         set(h, R"({"id":"a","label":"x"})", R"({"id":"b","label":"B"})");
         patch(h, R"({"id":"a","label":"A"})");
       },
       ""},
      {"a row removed, then the other",
       [&](const ViewHandle& h) {
         // Each removal is kept until the flush, so the second does not replace the first.
         remove(h, "a");
         remove(h, "b");
       },
       R"([{"op":"remove","node":5,"key":"a"},{"op":"remove","node":5,"key":"b"}])"},
      {"a row removed, then the other patched",
       [&](const ViewHandle& h) {
         remove(h, "a");
         patch(h, R"({"id":"b","label":"x"})");
       },
       R"([{"op":"remove","node":5,"key":"a"},)"
       R"({"op":"update","node":5,"key":"b","row":{"label":"x"}}])"},
      {"a row patched, then removed",
       [&](const ViewHandle& h) {
         // The patch is lost with its row; an update for a row about to be removed would be
         // wasted.
         patch(h, R"({"id":"b","label":"x"})");
         remove(h, "b");
       },
       R"([{"op":"remove","node":5,"key":"b"}])"},
      {"a row removed, then the list set as it was",
       [&](const ViewHandle& h) {
         // Taking b out and setting it again with the same content cancels out, as the host still
         // has the row.
         remove(h, "b");
         set(h, R"({"id":"a","label":"A"})", R"({"id":"b","label":"B"})");
       },
       ""},
      {"a row appended, then another",
       [&](const ViewHandle& h) {
         append(h, R"({"id":"c","label":"C"})");
         append(h, R"({"id":"d","label":"D"})");
       },
       R"([{"op":"insert","node":5,"index":2,"key":"c","row":{"label":"C"}},)"
       R"({"op":"insert","node":5,"index":3,"key":"d","row":{"label":"D"}}])"},
      {"a row patched, then a row appended",
       [&](const ViewHandle& h) {
         // Updates of rows the host has come before the inserts of new ones.
         patch(h, R"({"id":"a","label":"x"})");
         append(h, R"({"id":"c","label":"C"})");
       },
       R"([{"op":"update","node":5,"key":"a","row":{"label":"x"}},)"
       R"({"op":"insert","node":5,"index":2,"key":"c","row":{"label":"C"}}])"},
      {"a row appended, then it and a row before it patched",
       [&](const ViewHandle& h) {
         append(h, R"({"id":"c","label":"C"})");
         // The host does not know c yet, so its patch is folded into the insert, which carries x.
         // Row b is known and gets an update of its own.
         patch(h, R"({"id":"c","label":"x"})");
         patch(h, R"({"id":"b","label":"y"})");
       },
       R"([{"op":"update","node":5,"key":"b","row":{"label":"y"}},)"
       R"({"op":"insert","node":5,"index":2,"key":"c","row":{"label":"x"}}])"},
      {"a row appended, then the list set as it was",
       [&](const ViewHandle& h) {
         append(h, R"({"id":"c","label":"C"})");
         set(h, R"({"id":"a","label":"A"})", R"({"id":"b","label":"B"})");
       },
       ""},
      {"a row appended, then a row removed",
       [&](const ViewHandle& h) {
         // The index of c was 2 when it was appended but is sent as 1, because the host removes a
         // first. The case that removes before it appends must give the same operations.
         append(h, R"({"id":"c","label":"C"})");
         remove(h, "a");
       },
       R"([{"op":"remove","node":5,"key":"a"},)"
       R"({"op":"insert","node":5,"index":1,"key":"c","row":{"label":"C"}}])"},
      {"the list set, then a row appended",
       [&](const ViewHandle& h) {
         set(h, R"({"id":"b","label":"B"})", R"({"id":"a","label":"A"})");
         append(h, R"({"id":"c","label":"C"})");
       },
       R"([{"op":"move","node":5,"key":"b","index":0},)"
       R"({"op":"insert","node":5,"index":2,"key":"c","row":{"label":"C"}}])"},
      {"a row removed, then a row appended",
       [&](const ViewHandle& h) {
         remove(h, "a");
         append(h, R"({"id":"c","label":"C"})");
       },
       R"([{"op":"remove","node":5,"key":"a"},)"
       R"({"op":"insert","node":5,"index":1,"key":"c","row":{"label":"C"}}])"},
  };
  for (const auto& each : cases) {
    // Flushes what came before, which is the opening of the window for the first case and the
    // reset at the end of the loop for the others, so that only this case's changes are compared.
    take_batches();
    each.change(handle_);
    auto batches = take_batches();
    EXPECT_EQ(batches.empty() ? "" : json::write(batches[0].at("ops")), each.ops) << each.name;
    // The host now holds the list as it stands; the next case starts again from a and b.
    set(handle_, R"({"id":"a","label":"A"})", R"({"id":"b","label":"B"})");
  }
}

// A long list that a search stands in for is set aside by the host; put back, it is sent only
// what differs from the rows the host kept.
TEST_F(Lists, ALongListSetAsideIsPutBackWithWhatChangedAlone) {
  // Makes rows r0 to r(count - 1), all labelled "L" except the one at index relabelled. An index
  // equal to count, as in rows(300, 300), changes none.
  auto rows = [](std::size_t count, std::size_t relabelled) {
    std::vector<json::Value> made;
    for (std::size_t i = 0; i < count; ++i) {
      json::Object row;
      row["id"] = std::format("r{}", i);
      row["label"] = i == relabelled ? "changed" : "L";
      made.emplace_back(std::move(row));
    }
    return made;
  };
  // Flushes and gives the operations of the first batch, or an empty string when there was none.
  auto sent = [&] {
    auto batches = take_batches();
    return batches.empty() ? std::string() : json::write(batches[0].at("ops"));
  };
  take_batches();
  handle_.set_list(2, rows(300, 300));
  take_batches();

  // After "aside" the shown list starts out empty, so r7 is inserted in full although a row with
  // that key is among those set aside.
  handle_.set_list(2, {json_of(R"({"id":"r7","label":"L"})"), json_of(R"({"id":"x","label":"X"})")},
                   ListBase::aside);
  EXPECT_EQ(sent(), R"([{"op":"aside","node":5},)"
                    R"({"op":"insert","node":5,"index":0,"key":"r7","row":{"label":"L"}},)"
                    R"({"op":"insert","node":5,"index":1,"key":"x","row":{"label":"X"}}])");
  // Other words of the search: the rows shown follow, those aside stay.
  handle_.set_list(2, {json_of(R"({"id":"r8","label":"L"})")});
  EXPECT_EQ(sent(), R"([{"op":"remove","node":5,"key":"r7"},{"op":"remove","node":5,"key":"x"},)"
                    R"({"op":"insert","node":5,"index":0,"key":"r8","row":{"label":"L"}}])");
  // This patch reaches the shown r8 only. The r8 set aside keeps its label "L", which is why no
  // update for it is needed when the long list returns.
  handle_.update_list(2, "id", {json_of(R"({"id":"r8","label":"marked"})")});
  EXPECT_EQ(sent(), R"([{"op":"update","node":5,"key":"r8","row":{"label":"marked"}}])");

  // The long list comes back without its last row and with one row changed; a plain set in the
  // same flush still builds from the rows put back.
  handle_.set_list(2, rows(300, 300), ListBase::back);
  // Compared with the 300 rows put back, r299 is missing and r9 has a new label: one remove and
  // one update follow the "back".
  handle_.set_list(2, rows(299, 9));
  EXPECT_EQ(sent(), R"([{"op":"back","node":5},{"op":"remove","node":5,"key":"r299"},)"
                    R"({"op":"update","node":5,"key":"r9","row":{"label":"changed"}}])");
  // What the host holds is known again: a row replaced in place is one update.
  handle_.update_list(2, "id", {json_of(R"({"id":"r1","label":"one"})")});
  EXPECT_EQ(sent(), R"([{"op":"update","node":5,"key":"r1","row":{"label":"one"}}])");
  // Nothing is aside now: a put-back is a plain replacement.
  handle_.set_list(2, {json_of(R"({"id":"r1","label":"one"})")}, ListBase::back);
  auto names = op_names(take_batches().at(0));
  // 299 rows are held and r1 stays just as it was last patched, so the other 298 are removed and
  // nothing else is sent.
  EXPECT_EQ(names.size(), 298u);
  EXPECT_EQ(std::ranges::count(names, "remove"), 298);
}

// Rows put back as they were kept aside go back by the word alone, whatever their number; a
// change of the list before the flush is sent as what differs from them.
TEST_F(Lists, RowsPutBackAsTheyWereKeptAreNotSentAgain) {
  auto sent = [&] {
    auto batches = take_batches();
    return batches.empty() ? std::string() : json::write(batches[0].at("ops"));
  };
  std::vector<json::Value> long_list;
  for (std::size_t i = 0; i < 300; ++i) {
    long_list.push_back(json_of(std::format(R"({{"id":"r{}","label":"L"}})", i)));
  }
  take_batches();
  // With nothing set aside the call reports false and changes nothing, so a caller can tell that
  // it must set the rows itself.
  EXPECT_FALSE(handle_.put_back_list(2));
  EXPECT_EQ(sent(), "");
  handle_.set_list(2, long_list);
  take_batches();

  const std::vector<json::Value> found{json_of(R"({"id":"x","label":"X"})")};
  handle_.set_list(2, found, ListBase::aside);
  take_batches();
  ASSERT_TRUE(handle_.put_back_list(2));
  EXPECT_EQ(sent(), R"([{"op":"back","node":5}])");
  // The handle's own rows are the long list again, although no row was passed in or sent.
  EXPECT_EQ(handle_.list(2).size(), 300u);
  // Nothing is aside any more.
  EXPECT_FALSE(handle_.put_back_list(2));

  handle_.set_list(2, found, ListBase::aside);
  take_batches();
  ASSERT_TRUE(handle_.put_back_list(2));
  // The put-back is not flushed yet, so the patch joins it in one batch, after the "back" that it
  // builds on.
  handle_.update_list(2, "id", {json_of(R"({"id":"r3","label":"read"})")});
  EXPECT_EQ(sent(), R"([{"op":"back","node":5},)"
                    R"({"op":"update","node":5,"key":"r3","row":{"label":"read"}}])");

  handle_.set_list(2, found, ListBase::aside);
  take_batches();
  ASSERT_TRUE(handle_.put_back_list(2));
  // Starting from the handle's rows keeps the label "read" that r3 was given above. Only the
  // dropped last row differs from what was put back, and r3 needs no update.
  auto shorter = handle_.list(2);
  shorter.pop_back();
  handle_.set_list(2, shorter);
  EXPECT_EQ(sent(), R"([{"op":"back","node":5},{"op":"remove","node":5,"key":"r299"}])");
}

}  // namespace
}  // namespace ravu::ui::testing
