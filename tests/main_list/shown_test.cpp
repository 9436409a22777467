/*
 * Checks how a loaded page becomes the rows on screen: sorted, filtered, indexed by id and counted
 * for the unread text. Most tests call shown with an explicit choice and page; the later ones go
 * through MainState, where the result is kept and handed out again until something it depends on
 * changes. That reuse rests on MessageRows, whose copies share their rows until one is edited,
 * which the last test covers.
 */
#include "src/main_view/list/shown.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "src/main_view/list/list_keys.hpp"

namespace zarno::main_view {
namespace {

model::ViewMessage mail(std::string id, std::optional<std::int64_t> date, bool unread = false) {
  return {.message_id = std::move(id), .date = date, .unread = unread};
}

model::FileRow file(std::string message, std::string part, std::string type,
                    std::optional<std::int64_t> date = std::nullopt) {
  return {.message_id = std::move(message),
          .part_id = std::move(part),
          .content_type = std::move(type),
          .date = date};
}

std::vector<std::string> ids(const Shown& shown) {
  std::vector<std::string> out;
  out.reserve(shown.targets.size());
  for (const auto& target : shown.targets) out.push_back(target.id);
  return out;
}

using Ids = std::vector<std::string>;

TEST(Shown, SortsMailStablyByTheModeInForceWithoutHiddenRows) {
  // b and d have the same date, so their order shows whether the sort is stable; c has no date and
  // e is hidden.
  const MessageRows page{mail("a", 10), mail("b", 30, true), mail("c", std::nullopt),
                         mail("d", 30, true), mail("e", 20)};
  const std::set<std::string> hidden{"e"};
  ShownChoice choice{.view = "inbox", .query = "", .hidden = &hidden};
  // Writes the mode into the shared choice, so the last mode stays set until the search below
  // resets it.
  auto sorted = [&](SortMode mode) {
    choice.sort = std::to_underlying(mode);
    return ids(shown(choice, {.messages = &page}));
  };
  EXPECT_EQ(sorted(SortMode::unread), (Ids{"b", "d", "a", "c"}));
  EXPECT_EQ(sorted(SortMode::newest), (Ids{"b", "d", "a", "c"}));
  // A row without a date counts as the oldest. The tie b, d keeps its page order here too, so this
  // is not the newest order reversed.
  EXPECT_EQ(sorted(SortMode::oldest), (Ids{"c", "a", "b", "d"}));
  // A search keeps the server's ranking.
  choice.query = "from:bob";
  choice.sort = no_sort;
  auto search = shown(choice, {.messages = &page});
  EXPECT_EQ(ids(search), (Ids{"a", "b", "c", "d"}));
  EXPECT_FALSE(search.unread_first);
}

// Unread first, a row read while the list showed it keeps its place among the unread.
TEST(Shown, ARowReadHereKeepsItsPlaceUnreadFirst) {
  const MessageRows page{mail("a", 40, true), mail("b", 30), mail("c", 20, true),
                         mail("d", 10, true)};
  const std::set<std::string> read_here{"b"};
  ShownChoice choice{.view = "inbox", .query = "", .sort = std::to_underlying(SortMode::unread)};
  // Without the set, b is a plain read row and drops below the unread ones. With it, b sorts among
  // them by its date: 40, 30, 20, 10.
  EXPECT_EQ(ids(shown(choice, {.messages = &page})), (Ids{"a", "c", "d", "b"}));
  choice.read_here = &read_here;
  EXPECT_EQ(ids(shown(choice, {.messages = &page})), (Ids{"a", "b", "c", "d"}));
}

TEST(Shown, FiltersFilesByKindAndPutsTheLastSevenDaysFirst) {
  // Seven days are 604800 seconds. m2 is exactly that old and still counts as recent, while m1 is
  // one second older and does not.
  const std::int64_t now = 1'000'000;
  const std::vector page{file("m1", "1", "application/pdf", now - 604800 - 1),
                         file("m2", "1", "image/png", now - 604800), file("m3", "1", "image/jpeg"),
                         file("m4", "2", "image/gif", now), file("m4", "2", "text/plain", now)};
  ShownChoice choice{.view = "inbox", .query = "is:file", .now = now};
  auto all = shown(choice, {.files = &page});
  EXPECT_EQ(all.kind, ListKind::files);
  // Within each group files keep their page order: m2 stays before the newer m4. m3 has no date
  // and falls in the older group.
  EXPECT_EQ(ids(all), (Ids{"m2#1", "m4#2", "m4#2", "m1#1", "m3#1"}));
  // Of two targets with one id, the later one is found.
  EXPECT_EQ(all.target("m4#2")->file->content_type, "text/plain");
  EXPECT_EQ(all.target("nope"), nullptr);

  // The hidden set does not apply to files: m2#1 is named in it and is still listed below.
  const std::set<std::string> hidden{"m2#1"};
  choice.file_kind = "image";
  choice.hidden = &hidden;
  auto images = shown(choice, {.files = &page});
  EXPECT_EQ(ids(images), (Ids{"m2#1", "m4#2", "m3#1"}));
  // The total counts the page before the filter by kind, so it stays 5 with three rows shown.
  EXPECT_EQ(images.file_total, 5u);
}

TEST(Shown, WithoutAPageHasNoRowsAndItsKindFollowsTheView) {
  auto none = shown({.view = "requests", .query = ""}, ShownPage{});
  EXPECT_TRUE(none.targets.empty());
  EXPECT_EQ(none.file_total, 0u);
  EXPECT_EQ(none.kind, ListKind::requests);
  // A query makes the result a mail list, whatever the view.
  EXPECT_EQ(shown({.view = "requests", .query = "x"}, ShownPage{}).kind, ListKind::mail);
}

TEST(Targets, CarryAnAddressedSenderAndTheState) {
  // A bare name is no address, so the target has no sender until the correspondent holds one.
  model::ViewMessage named{.message_id = "a", .state = "later", .correspondent = "Bob"};
  EXPECT_EQ(mail_target(named), (Target{.id = "a", .has_state = true}));
  named.correspondent = "bob@example.org";
  EXPECT_EQ(mail_target(named).sender, "bob@example.org");
}

TEST(UnreadPosition, CountsTheUnreadRowsAndPlacesTheOpenOne) {
  const MessageRows page{mail("a", 3, true), mail("r", 2), mail("b", 2, true), mail("c", 1, true)};
  auto rows = shown({.view = "inbox", .query = "", .sort = 1}, {.messages = &page});
  // b is the second of the unread rows a, b and c; r between them is skipped. An open row that is
  // itself read has no place to tell, so only the number remains.
  EXPECT_EQ(unread_position(rows, "b"), "2 of 3 unread");
  EXPECT_EQ(unread_position(rows, "r"), "3 unread");
  EXPECT_EQ(unread_position(rows, std::nullopt), "3 unread");
  const MessageRows read{mail("r", 2)};
  // With nothing unread the text is empty rather than "0 unread".
  EXPECT_EQ(unread_position(shown({.view = "inbox"}, {.messages = &read}), "r"), "");
}

// The first rows of a long list, or rows read here before the counts are read again, hold
// another number of unread rows than the list: the number listed stands for theirs, and the open
// row keeps its place among the rows.
TEST(UnreadPosition, TellsTheListedNumberInPlaceOfTheRowsShown) {
  const MessageRows page{mail("a", 3, true), mail("r", 2), mail("b", 2, true), mail("c", 1, true)};
  auto rows = shown({.view = "inbox", .query = "", .sort = 1}, {.messages = &page});
  const struct {
    std::optional<std::string> page;
    std::int64_t listed;
    std::string_view text;
  } cases[] = {
      {"b", 9996, "2 of 9996 unread"},
      {"r", 9996, "9996 unread"},
      {std::nullopt, 9996, "9996 unread"},
      {std::nullopt, 0, ""},
      // Counts read before the rows came cannot put the open row past their end.
      {"c", 2, "3 of 3 unread"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(unread_position(rows, each.page, each.listed), each.text)
        << each.page.value_or("none") << " of " << each.listed;
  }
}

TEST(UnreadPosition, IsListedByTheCountsOfAViewItselfOnly) {
  auto state = MainState::fresh();
  EXPECT_EQ(listed_unread(state), std::nullopt) << "no counts read yet";
  // A fresh state stands on the inbox, so these counts are the ones read next. Each narrowing
  // below is undone before the following one, so that each is shown to be enough by itself.
  state.counts["inbox"] = server::ViewCounts{.total = 20000, .unread = 9991};
  state.counts["requests"] = server::ViewCounts{.total = 7, .unread = 7};
  EXPECT_EQ(listed_unread(state), 9991);
  state.within = "ada";
  EXPECT_EQ(listed_unread(state), std::nullopt) << "narrowed";
  state.within.clear();
  state.query = "from:ada";
  EXPECT_EQ(listed_unread(state), std::nullopt) << "searched";
  state.query.clear();
  state.view = "requests";
  EXPECT_EQ(listed_unread(state), std::nullopt) << "its tile tells the senders waiting";
  state.view = "later";
  EXPECT_EQ(listed_unread(state), std::nullopt) << "no counts of the view";
}

TEST(Shown, OfTheStateIsKeptWhileNothingItDependsOnChanges) {
  auto state = MainState::fresh();
  state.sort = std::to_underlying(SortMode::newest);
  state.loaded = stream::Loaded{.rows = std::vector{mail("a", 3), mail("b", 2, true)},
                                .at = stream::at(state)};
  const auto first = shown(state, 0);
  // Compares the kept results themselves, not their rows: the same object must come back.
  EXPECT_EQ(shown(state, 100), first) << "a mail list does not depend on the time";
  EXPECT_EQ(ids(*first), (Ids{"a", "b"}));
  // New storage with equal rows, so the check must fall back to comparing contents and still keep
  // the old result.
  state.loaded->rows = MessageRows{mail("a", 3), mail("b", 2, true)};
  EXPECT_EQ(shown(state, 0), first) << "rows read again as they were";

  // Each change the rows depend on gives new rows, and leaves the ones given before as they were.
  auto& rows = std::get<MessageRows>(state.loaded->rows);
  auto unread = rows[0];
  unread.unread = true;
  rows.replace(0, std::move(unread));
  const auto edited = shown(state, 0);
  ASSERT_NE(edited, first);
  EXPECT_TRUE(edited->messages[0].unread);
  // The earlier result holds its own view of the rows, so whoever still uses it sees no change.
  EXPECT_FALSE(first->messages[0].unread);
  state.hidden.insert("a");
  EXPECT_EQ(ids(*shown(state, 0)), (Ids{"b"}));
  state.sort = std::to_underlying(SortMode::unread);
  state.hidden.clear();
  // a was made unread above, so both rows are unread and the dates 3 and 2 decide.
  EXPECT_EQ(ids(*shown(state, 0)), (Ids{"a", "b"}));
  state.view = "reading";
  EXPECT_TRUE(shown(state, 0)->targets.empty()) << "the page loaded is another list's";

  state.view = "inbox";
  state.query = "is:file";
  const std::vector files{file("m1", "1", "image/png", 10), file("m2", "1", "image/png", 700000)};
  // The position is taken after view and query are set; a page stamped for another list would show
  // no rows, as above.
  state.loaded = stream::Loaded{.rows = files, .at = stream::at(state)};
  // m1 has the date 10, and 604810 - 604800 = 10 is just within seven days. One second later m1
  // falls into the older group, so a kept file list must be built anew as time passes.
  EXPECT_EQ(ids(*shown(state, 604810)), (Ids{"m1#1", "m2#1"}));
  EXPECT_EQ(ids(*shown(state, 604811)), (Ids{"m2#1", "m1#1"})) << "a file list depends on it";
}

TEST(MessageRows, ACopyIsEqualUntilEitherChanges) {
  const MessageRows rows{mail("a", 3), mail("b", 2)};
  auto copy = rows;
  EXPECT_TRUE(copy.shares(rows));
  EXPECT_EQ(copy, rows);
  // Lists built separately share no storage, so equality cannot rest on sharing alone.
  EXPECT_EQ(rows, (MessageRows{mail("a", 3), mail("b", 2)})) << "apart, compared row by row";

  // The three ways to change a list are tried: replacing a row, writing through rows() and
  // appending. Each must part from the shared storage first, or the original would change as well.
  auto replaced = rows;
  replaced.replace(1, mail("b", 5));
  auto sorted = rows;
  std::ranges::reverse(sorted.rows());
  auto grown = rows;
  grown.push_back(mail("c", 1));
  for (const auto* changed : {&replaced, &sorted, &grown}) {
    EXPECT_FALSE(changed->shares(rows));
    EXPECT_NE(*changed, rows);
  }
  auto moved = std::move(copy);
  EXPECT_EQ(moved, rows);
  EXPECT_FALSE(copy.shares(rows)) << "a moved-from list is no copy of the rows";  // NOLINT
}

}  // namespace
}  // namespace zarno::main_view
