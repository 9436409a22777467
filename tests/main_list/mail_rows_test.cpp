#include "src/main_view/list/mail_rows.hpp"

#include <format>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "src/main_view/list/row_texts.hpp"
#include "src/text/labels.hpp"

namespace zarno::main_view::stream {
namespace {

const time::Zone kZone{.now = [] { return std::int64_t{1741176000}; },
                       .utc_offset_at = [](std::int64_t) -> Result<std::int32_t> { return 0; }};

model::ViewMessage message(std::string id, bool unread = false) {
  return {.message_id = std::move(id),
          .subject = "Plans",
          .from = "ann@example.org",
          .from_name = "Ann North",
          .date = 1741170000,
          .unread = unread,
          .account = "work"};
}

Shown shown_of(std::vector<model::ViewMessage> messages) {
  Shown shown;
  for (const auto& each : messages) shown.targets.push_back(Target{.id = each.message_id});
  shown.messages = std::move(messages);
  return shown;
}

const RowContext kContext{.zone = &kZone};

TEST(MailRow, NamesCountsAndFallsBack) {
  auto row = mail_row(message("a"), {.id = "a"}, kContext, {MailCommand{}});
  EXPECT_EQ(row.name, "Ann North");
  EXPECT_EQ(row.initials, "AN");
  EXPECT_EQ(row.account_tip, "Account: work");
  EXPECT_EQ(row.count, "");
  EXPECT_EQ(row.count_tip, "1 message");
  EXPECT_EQ(row.when, "10:20");
  EXPECT_EQ(row.band, "");

  model::ViewMessage bare{.message_id = "b", .count = 0, .recipient = std::nullopt};
  row = mail_row(bare, {.id = "b"}, kContext, {});
  EXPECT_EQ(row.name, "Unknown sender");
  EXPECT_EQ(row.initials, "?");
  EXPECT_EQ(row.color, "coral");
  EXPECT_EQ(row.subject, "(no subject)");
  EXPECT_EQ(row.count_tip, "0 messages");
  EXPECT_EQ(row.when, "");

  auto sent = message("c");
  sent.recipient = "Bob";
  sent.count = 2;
  row = mail_row(sent, {.id = "c"}, kContext, {});
  EXPECT_EQ(row.name, "To: Bob");
  EXPECT_EQ(row.count, "2");
  EXPECT_EQ(row.count_tip, "2 messages");
}

// A draft row is named for all its recipients and shows the first one's face, not the initials of
// the word "To"; a draft to nobody yet shows no one's.
TEST(MailRow, ADraftShowsTheFaceOfWhomItGoesTo) {
  auto drafts = kContext;
  drafts.drafts = true;
  const model::ViewMessage draft{.message_id = "d",
                                 .from = "me@example.org",
                                 .from_name = "To nora@example.com, jo@example.com",
                                 .recipient = "nora@example.com"};
  auto row = mail_row(draft, {.id = "d"}, drafts, {});
  EXPECT_EQ(row.name, "To nora@example.com, jo@example.com");
  EXPECT_EQ(row.initials, text::initials("nora@example.com"));
  EXPECT_EQ(row.color, face_color("nora@example.com"));
  auto nobody = draft;
  nobody.from_name = "To —";
  nobody.recipient.reset();
  row = mail_row(nobody, {.id = "d"}, drafts, {});
  EXPECT_EQ(row.name, "To —");
  EXPECT_EQ(row.initials, "?");
}

// A screen reader hears what the row shows, in its order: the count only where the row shows one,
// and each mark only on the rows that carry it.
TEST(MailRow, TheSpokenNameSaysWhatTheRowShows) {
  auto plain = message("a");
  auto marked = message("b", true);
  marked.count = 2;
  marked.pinned = true;
  marked.has_attachment = true;
  marked.until = "2025-03-07T09:00:00Z";
  auto bare = model::ViewMessage{.message_id = "c", .count = 1};
  const std::pair<model::ViewMessage, std::string> cases[] = {
      {plain, "Ann North, Plans, Account: work, Wed, Mar 5, 2025, 10:20"},
      {marked,
       "Ann North, Plans, Account: work, until Mar 7, 09:00, 2 messages, pinned, "
       "has attachments, Wed, Mar 5, 2025, 10:20, unread"},
      {bare, "Unknown sender, (no subject)"},
  };
  for (const auto& [row, spoken] : cases) {
    EXPECT_EQ(mail_row(row, {.id = row.message_id}, kContext, {}).spoken, spoken);
  }
}

TEST(MailRow, BandsAndVerdictsFollowTheList) {
  auto unread_first = kContext;
  unread_first.has_unread = true;
  EXPECT_EQ(mail_row(message("a"), {.id = "a"}, unread_first, {}).band, "Earlier");
  EXPECT_EQ(mail_row(message("a", true), {.id = "a"}, unread_first, {}).band, "");
  auto search = kContext;
  search.search = true;
  EXPECT_EQ(mail_row(message("a", true), {.id = "a"}, search, {}).band, "Results");

  auto requests = kContext;
  requests.kind = ListKind::requests;
  const Target sender{.id = "a", .sender = "ann@example.org"};
  EXPECT_FALSE(mail_row(message("a"), sender, requests, {}).verdicts);
  requests.can_write = true;
  EXPECT_TRUE(mail_row(message("a"), sender, requests, {}).verdicts);
  EXPECT_FALSE(mail_row(message("a"), {.id = "a"}, requests, {}).verdicts);
}

class RowCache : public ::testing::Test {
 protected:
  RowSend draw(const Shown& shown, Inputs inputs = {}) {
    return draw_kept(std::make_shared<const Shown>(shown), std::move(inputs));
  }
  RowSend draw_kept(std::shared_ptr<const Shown> shown, Inputs inputs = {}) {
    return draw_mail_rows(drawn_, std::move(inputs), std::move(shown), kContext, commands_);
  }

  Drawn drawn_;
  int built_ = 0;
  RowCommands commands_ = [this](const std::string&) {
    ++built_;
    return std::vector<MailCommand>{};
  };
};

TEST_F(RowCache, SendsNothingForAnUnchangedListAndOneRowForOneChange) {
  std::vector<model::ViewMessage> rows;
  rows.reserve(3000);
  for (int i = 0; i < 3000; ++i) rows.push_back(message(std::format("m{}", i)));
  auto first = draw(shown_of(rows));
  EXPECT_EQ(first.kind, RowSend::Kind::all);
  EXPECT_EQ(first.rows.size(), 3000u);

  built_ = 0;
  EXPECT_EQ(draw(shown_of(rows)).kind, RowSend::Kind::nothing);
  EXPECT_EQ(built_, 0);

  rows[1234].unread = true;
  auto one = draw(shown_of(rows));
  EXPECT_EQ(one.kind, RowSend::Kind::changed);
  ASSERT_EQ(one.rows.size(), 1u);
  EXPECT_EQ(one.rows[0].id, "m1234");
  EXPECT_EQ(built_, 1);

  // Rows that leave are sent as their ids alone.
  rows.pop_back();
  rows.erase(rows.begin() + 10);
  auto shorter = draw(shown_of(rows));
  EXPECT_EQ(shorter.kind, RowSend::Kind::removed);
  EXPECT_EQ(shorter.removed, (std::vector<std::string>{"m10", "m2999"}));
  EXPECT_TRUE(shorter.rows.empty());
  EXPECT_EQ(built_, 1);

  // A row that left the list is built afresh when it comes back, and put below the others
  // alone.
  rows.push_back(message("m2999"));
  auto longer = draw(shown_of(rows));
  EXPECT_EQ(longer.kind, RowSend::Kind::appended);
  EXPECT_TRUE(longer.rows.empty());
  ASSERT_EQ(longer.appended.size(), 1u);
  EXPECT_EQ(longer.appended[0].id, "m2999");
  EXPECT_EQ(built_, 2);
}

// Rows that follow the rows drawn are sent alone, with any drawn row they change: here an unread
// row below them moves "Earlier" down. Rows that come anywhere else send the whole list.
TEST_F(RowCache, RowsAddedBelowTheDrawnOnesAreSentAlone) {
  auto unread_first = kContext;
  unread_first.has_unread = true;
  const auto drawing = [&](std::vector<model::ViewMessage> rows) {
    return draw_mail_rows(drawn_, {}, std::make_shared<const Shown>(shown_of(std::move(rows))),
                          unread_first, commands_);
  };
  drawing({message("a", true), message("b")});
  auto more = drawing({message("a", true), message("b"), message("c", true), message("d")});
  EXPECT_EQ(more.kind, RowSend::Kind::appended);
  ASSERT_EQ(more.rows.size(), 1u);
  EXPECT_EQ(more.rows[0].id, "b");
  EXPECT_EQ(more.rows[0].band, "");
  ASSERT_EQ(more.appended.size(), 2u);
  EXPECT_EQ(more.appended[0].id, "c");
  EXPECT_EQ(more.appended[1].band, "Earlier");
  EXPECT_EQ(drawn_.ids, (std::vector<std::string>{"a", "b", "c", "d"}));

  const auto between =
      drawing({message("a", true), message("e"), message("b"), message("c", true), message("d")});
  EXPECT_EQ(between.kind, RowSend::Kind::all);
  EXPECT_EQ(between.rows.size(), 5u);
  EXPECT_EQ(drawing({message("a", true), message("e"), message("b"), message("c", true),
                     message("d"), message("a", true)})
                .kind,
            RowSend::Kind::all);
}

// A row that leaves while others change or move sends the whole list.
TEST_F(RowCache, SendsEveryRowWhenARowLeavesAndOthersChangeOrMove) {
  std::vector<model::ViewMessage> rows{message("a"), message("b"), message("c"), message("d")};
  draw(shown_of(rows));
  auto changed = rows;
  changed.erase(changed.begin());
  changed[0].unread = true;
  EXPECT_EQ(draw(shown_of(changed)).kind, RowSend::Kind::all);

  draw(shown_of(rows));
  const auto moved = draw(shown_of({message("c"), message("b"), message("d")}));
  EXPECT_EQ(moved.kind, RowSend::Kind::all);
  EXPECT_EQ(moved.rows.size(), 3u);
}

// An unread-first list read in place: a read row among the unread ones carries no band, so that
// "Earlier" heads one section below the last unread row; reading that row moves the section up.
TEST_F(RowCache, EarlierStartsBelowTheLastUnreadRow) {
  auto unread_first = kContext;
  unread_first.has_unread = true;
  std::vector<model::ViewMessage> rows{message("a", true), message("b"), message("c", true),
                                       message("d"), message("e")};
  const auto bands = [](const RowSend& send) {
    std::vector<std::string> out;
    for (const auto& row : send.rows) out.push_back(row.id + ":" + row.band);
    return out;
  };
  auto first = draw_mail_rows(drawn_, {}, std::make_shared<const Shown>(shown_of(rows)),
                              unread_first, commands_);
  EXPECT_EQ(bands(first), (std::vector<std::string>{"a:", "b:", "c:", "d:Earlier", "e:Earlier"}));

  rows[2].unread = false;
  auto read = draw_mail_rows(drawn_, {}, std::make_shared<const Shown>(shown_of(rows)),
                             unread_first, commands_);
  EXPECT_EQ(read.kind, RowSend::Kind::changed);
  EXPECT_EQ(bands(read), (std::vector<std::string>{"b:Earlier", "c:Earlier"}));
}

// Rows read in place lead with the unread ones, also when no unread row is left below them:
// "Earlier" begins below them, its rows newest first like the list's.
TEST_F(RowCache, RowsReadInPlaceStayOutOfEarlier) {
  auto unread_first = kContext;
  unread_first.has_unread = true;
  const auto dated = [](std::string id, bool unread, std::int64_t day) {
    auto row = message(std::move(id), unread);
    row.date = day * 86400;
    return row;
  };
  const MessageRows page({dated("elliot", true, 28), dated("ruth", false, 16),
                          dated("jonas", false, 18), dated("theo", false, 14)});
  const std::set<std::string> read_here{"theo"};
  const std::set<std::string> hidden;
  const auto rows = std::make_shared<const Shown>(
      shown({.view = "inbox", .hidden = &hidden, .read_here = &read_here}, {.messages = &page}));
  std::vector<std::string> bands;
  for (const auto& row : draw_mail_rows(drawn_, {}, rows, unread_first, commands_).rows) {
    bands.push_back(row.id + ":" + row.band);
  }
  EXPECT_EQ(bands, (std::vector<std::string>{"elliot:", "theo:", "jonas:Earlier", "ruth:Earlier"}));
}

TEST_F(RowCache, RebuildsOnNewInputsButSendsOnlyRowsThatDiffer) {
  const auto shown = shown_of({message("a"), message("b")});
  draw(shown);
  Inputs other;
  other.workflow = model::WorkflowResponse{.name = "flow"};
  built_ = 0;
  EXPECT_EQ(draw(shown, other).kind, RowSend::Kind::nothing);
  EXPECT_EQ(built_, 2);

  drawn_ = Drawn{};
  EXPECT_EQ(draw(shown, other).kind, RowSend::Kind::all);
}

TEST_F(RowCache, DrawsTheSameKeptRowsAgainOnlyForNewInputs) {
  const auto kept = std::make_shared<const Shown>(
      shown_of({message("a"), message("b"), message("c"), message("b")}));
  draw_kept(kept);
  // A repeated id leaves the next drawing to look at every row again.
  built_ = 0;
  EXPECT_EQ(draw_kept(kept).kind, RowSend::Kind::changed);
  EXPECT_EQ(built_, 1);

  const auto once =
      std::make_shared<const Shown>(shown_of({message("a"), message("b"), message("c")}));
  draw_kept(once);
  built_ = 0;
  EXPECT_EQ(draw_kept(once).kind, RowSend::Kind::nothing);
  EXPECT_EQ(built_, 0);
  Inputs other;
  other.workflow = model::WorkflowResponse{.name = "flow"};
  EXPECT_EQ(draw_kept(once, other).kind, RowSend::Kind::nothing);
  EXPECT_EQ(built_, 3);
}

// A long list left for a search is drawn back from its kept rows, all sent again to the window,
// which holds the search's; rows whose message changed meanwhile are built anew.
TEST_F(RowCache, ALongListLeftForASearchIsDrawnBackFromItsKeptRows) {
  std::vector<model::ViewMessage> inbox;
  for (int i = 0; i < 300; ++i) inbox.push_back(message(std::format("m{}", i)));
  // The list and its rows narrowed by a word: the same inputs, another list.
  auto inbox_context = kContext;
  inbox_context.list = "inbox";
  auto lane_context = kContext;
  lane_context.list = "inbox lane";
  Inputs list;
  Inputs search;
  auto draw = [&](const Shown& shown, const Inputs& inputs) {
    return draw_mail_rows(drawn_, inputs, std::make_shared<const Shown>(shown),
                          &inputs == &search ? lane_context : inbox_context, commands_);
  };
  draw(shown_of(inbox), list);
  auto searched = draw(shown_of({message("m7"), message("m9")}), search);
  EXPECT_EQ(searched.kind, RowSend::Kind::all);
  EXPECT_EQ(searched.base, RowSend::Base::aside);
  // A row marked read in the search.
  auto read = message("m9", true);
  EXPECT_EQ(draw(shown_of({message("m7"), read}), search).kind, RowSend::Kind::changed);

  inbox[9] = read;
  inbox.erase(inbox.begin() + 20);
  built_ = 0;
  auto back = draw(shown_of(inbox), list);
  EXPECT_EQ(back.kind, RowSend::Kind::all);
  EXPECT_EQ(back.base, RowSend::Base::back);
  ASSERT_EQ(back.rows.size(), 299u);
  EXPECT_EQ(back.rows[9].id, "m9");
  EXPECT_TRUE(back.rows[9].unread);
  EXPECT_EQ(back.rows[20].id, "m21");
  EXPECT_EQ(built_, 1);
  EXPECT_EQ(drawn_.ids.size(), 299u);
  // Drawn again, the list is the one the window holds.
  EXPECT_EQ(draw(shown_of(inbox), list).kind, RowSend::Kind::nothing);

  // A search again keeps the list aside again; back unchanged, the list's rows are not sent
  // again: the window puts back those it kept. One that finds nothing empties the window's list;
  // a new day builds every row anew, and sends none that came out as they were.
  draw(shown_of({message("m7")}), search);
  built_ = 0;
  const auto as_kept = draw(shown_of(inbox), list);
  EXPECT_EQ(as_kept.kind, RowSend::Kind::kept);
  EXPECT_EQ(as_kept.base, RowSend::Base::back);
  EXPECT_TRUE(as_kept.rows.empty());
  EXPECT_EQ(built_, 0);
  EXPECT_EQ(draw(shown_of(inbox), list).kind, RowSend::Kind::nothing);
  EXPECT_EQ(drawn_rows(drawn_, shown_of(inbox)).size(), 299u);
  const auto none = draw(shown_of({}), search);
  EXPECT_EQ(none.kind, RowSend::Kind::all);
  EXPECT_TRUE(none.rows.empty());
  Inputs tomorrow = list;
  tomorrow.today = "2025-03-06";
  const auto day = [&](const Shown& shown) {
    return draw_mail_rows(drawn_, tomorrow, std::make_shared<const Shown>(shown), inbox_context,
                          commands_);
  };
  built_ = 0;
  EXPECT_EQ(day(shown_of(inbox)).kind, RowSend::Kind::kept);
  EXPECT_EQ(built_, 299);
  EXPECT_EQ(day(shown_of(inbox)).kind, RowSend::Kind::nothing);
}

}  // namespace
}  // namespace zarno::main_view::stream
