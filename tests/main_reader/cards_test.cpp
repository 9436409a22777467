/*
 * Checks the text, flags and enum values behind a thread's message cards, from folding and headers
 * to image offers, reply labels and tags. The builders at the top make small threads in memory,
 * and the tests then change just the fields their cases depend on. No window, network or runtime
 * takes part, and the tests share no state, so they can run in any order. Strings are compared
 * whole, so a changed word, separator or line order in the helpers shows up here.
 */
#include "src/main_view/reader/cards.hpp"

#include <format>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"

namespace zarno::main_view::reader {
namespace {

using server::api::ThreadMessageResponse;
using server::api::ThreadResponse;

// An absent sender or name stays unset, while "" is a present but empty value; the tests use both,
// because the helpers have to cope with either.
ThreadMessageResponse message(std::string id, std::optional<std::string> from = std::nullopt,
                              std::optional<std::string> name = std::nullopt) {
  ThreadMessageResponse m;
  m.message_id = std::move(id);
  m.from = std::move(from);
  m.from_name = std::move(name);
  m.body_available = true;
  return m;
}

// Ids count from one, so the message at index i is m{i + 1}: "m8" in the fold cases is index 7.
ThreadResponse thread_of(std::size_t count) {
  ThreadResponse thread;
  for (std::size_t i = 1; i <= count; ++i)
    thread.messages.push_back(message(std::format("m{}", i)));
  return thread;
}

// Spells a fold as one letter per message, so that a whole layout compares as one string. The
// place's numeric value indexes kLetters, so the letters must follow the order of the enumerators,
// and a fourth place would need a fourth letter.
std::string places(const ThreadResponse& thread, const Fold& fold) {
  std::string out;
  for (std::size_t i = 0; i < thread.messages.size(); ++i) {
    constexpr char kLetters[] = {'e', 'f', 'c'};
    out += kLetters[static_cast<int>(fold.place(i))];
  }
  return out;
}

TEST(Fold, KeepsTheLastFourInViewAndFoldsUpToTheFirstExpanded) {
  struct Case {
    std::size_t count;
    std::set<std::string> expanded;
    bool earlier_shown;
    std::size_t earlier;
    std::string places;  // e earlier, f folded, c card
  };
  // With ten messages the last four stay in view, so 10 - 4 = 6 are earlier. Expanding m8 leaves
  // m7 folded and makes cards of m8, m9 and m10, though only m8 is in the set: folding stops at
  // the first expanded message.
  const Case cases[] = {
      {4, {}, false, 0, "fffc"},
      {5, {}, false, 1, "efffc"},
      {10, {}, false, 6, "eeeeeefffc"},
      {10, {"m8"}, false, 6, "eeeeeefccc"},
      {10, {"m2"}, false, 6, "eeeeeecccc"},  // the expanded one hides behind the earlier row
      {10, {}, true, 0, "fffffffffc"},
      {10, {"m10"}, false, 6, "eeeeeefffc"},  // the last is open whatever the set holds
      {1, {}, false, 0, "c"},
  };
  for (const auto& c : cases) {
    const auto thread = thread_of(c.count);
    // The qualification is needed: inside its own initializer the new variable already hides the
    // function of the same name.
    const auto fold = reader::fold(thread, c.expanded, c.earlier_shown);
    EXPECT_EQ(fold.earlier, c.earlier) << c.count;
    EXPECT_EQ(places(thread, fold), c.places) << c.count;
  }
  EXPECT_FALSE(fold(thread_of(0), {}, false).any());
}

TEST(Card, NamesRecipientsByWhatTheConversationKnows) {
  ThreadResponse thread;
  auto first = message("m1", "ann@x.org", "Ann North");
  first.to = {"\"Bob B.\" <bob@x.org>", "ann@x.org", "carl@x.org"};
  thread.messages = {first, message("m2", "bob@x.org", ""),
                     message("m3", "ann@x.org", "Later Ann")};
  // Bob's message carries an empty name, so the name written in the recipient field is used. Ann's
  // bare address takes the name the thread gave first, not "Later Ann", and Carl, whom nothing
  // names, stays an address.
  EXPECT_EQ(to_line(first, thread), "to Bob B., Ann North, carl@x.org");
}

TEST(Card, WritesTheHeaderBlockWithOnlyTheLinesItHas) {
  auto m = message("<id@x>", "ann@x.org", "Ann");
  m.to = {"bob@x.org", "carl@x.org"};
  EXPECT_EQ(header_block(m, "Mon, Dec 30, 2024, 16:45", "work"),
            "From: Ann <ann@x.org>\nTo: bob@x.org, carl@x.org\nDate: Mon, Dec 30, 2024, 16:45\n"
            "Subject: (no subject)\nMessage-ID: <id@x>\nAccount: work");
  m.from_name.reset();
  m.to.clear();
  m.cc = {"dan@x.org"};
  m.delivered_to = {"me@x.org"};
  m.subject = "Hi";
  // Cc and Delivered to appear only when they hold addresses, while To, Date and Account keep
  // their label with nothing after it. Without a name, From is the bare address and loses its
  // angle brackets.
  EXPECT_EQ(header_block(m, "", ""),
            "From: ann@x.org\nTo: \nCc: dan@x.org\nDelivered to: me@x.org\nDate: \nSubject: Hi\n"
            "Message-ID: <id@x>\nAccount: ");
}

TEST(Card, ShowsAQuotationWithoutItsMarks) {
  // Adjacent marks go together, so ">> deep" becomes "deep", but a space ends the run: "> >
  // spaced" keeps its second mark. Just one space after the marks is removed, which leaves " two"
  // from ">  two".
  EXPECT_EQ(shown_quote("On Monday Ann wrote:\n>> deep\n> > spaced\n>plain\n>  two"),
            "On Monday Ann wrote:\ndeep\n> spaced\nplain\n two");
}

TEST(Card, TellsWhatTheBodyShows) {
  // With a body available, the second argument alone picks html or text here. Without one, a true
  // third argument means loading, even with the last one true; after that, a last argument of
  // false means offline and an absent one unavailable.
  auto m = message("m1");
  EXPECT_EQ(body_kind(m, true, false, std::nullopt), BodyKind::html);
  EXPECT_EQ(body_kind(m, false, true, false), BodyKind::text);
  m.body_available = false;
  EXPECT_EQ(body_kind(m, false, true, true), BodyKind::loading);
  EXPECT_EQ(body_kind(m, false, false, false), BodyKind::offline);
  EXPECT_EQ(body_kind(m, false, false, std::nullopt), BodyKind::unavailable);
}

TEST(Card, CutsTheSummaryAtCharactersNotBytes) {
  auto m = message("m1");
  EXPECT_EQ(summary(m), "");
  m.body_text = "  one\n\ttwo  ";
  EXPECT_EQ(summary(m), "one two");
  std::string long_text;
  for (int i = 0; i < 200; ++i) long_text += "é";
  m.body_text = long_text;
  // Each "é" takes two bytes in UTF-8, so 320 bytes are 160 whole characters of the 200 put in.
  EXPECT_EQ(summary(m).size(), 320u);
}

TEST(RemoteImages, OffersLoadingOnceOrAlwaysPerSender) {
  const server::bucket::Settings settings{
      .prefs = json::parse(R"({"load_images_from":["ok@x.org",3,"Ann@x.org"],"other":1})").value(),
      .start_space = std::nullopt};
  // The number in the list is skipped and the addresses keep their letter case. A list that is not
  // an array, as in the string further down, gives an empty set and no error.
  const auto senders = image_senders(settings);
  EXPECT_EQ(senders, (std::set<std::string>{"Ann@x.org", "ok@x.org"}));
  EXPECT_TRUE(image_senders(std::nullopt).empty());
  EXPECT_TRUE(image_senders(server::bucket::Settings{
                                .prefs = json::parse(R"({"load_images_from":"ok@x.org"})").value(),
                                .start_space = std::nullopt})
                  .empty());

  auto m = message("m1", "ann@x.org");
  m.blocked_images = 3;
  // The sender differs only in case, so it is not allowed.
  auto blocked = offers(m, true, senders, false);
  EXPECT_TRUE(blocked.offer && blocked.remote_offer && blocked.always_offer);
  EXPECT_FALSE(blocked.shown);
  EXPECT_EQ(blocked.remote_label, "3 remote images blocked, load");
  EXPECT_EQ(blocked.always_label, "Always load from this sender");

  // Loading once shows the images and keeps the offer row, but neither of its two buttons remains.
  const auto once = offers(m, true, senders, true);
  EXPECT_TRUE(once.shown && once.offer);
  EXPECT_FALSE(once.remote_offer || once.always_offer);

  // A sender in the set keeps the always button, now with the opposite label, so that the standing
  // permission can be taken back.
  m.from = "ok@x.org";
  const auto allowed = offers(m, true, senders, true);
  EXPECT_TRUE(allowed.shown && allowed.always_offer);
  EXPECT_FALSE(allowed.remote_offer);
  EXPECT_EQ(allowed.always_label, "Stop always loading from this sender");

  // Each pass removes one condition of the offer: the count of blocked images, the available body,
  // or the second argument. Losing any one is enough to drop it.
  for (auto without : {0, 1, 2}) {
    auto other = m;
    if (without == 0) other.blocked_images.reset();
    if (without == 1) other.body_available = false;
    EXPECT_FALSE(offers(other, without != 2, senders, false).offer) << without;
  }
}

std::vector<server::IdentityRecord> me() {
  server::IdentityRecord identity;
  identity.email = "Me@Home.org";
  return {identity};
}

TEST(ReplyLabel, NamesTheOthersWhenTheMemberWroteLast) {
  ThreadResponse thread;
  EXPECT_EQ(reply_label(thread, me()), "Reply…");
  auto mine = message("m2", "me@home.org", "Me");
  mine.to = {"me@home.org", "ANN@x.org", "zed@x.org"};
  thread.messages = {message("m1", "ann@x.org", "Ann"), mine};
  EXPECT_EQ(reply_label(thread, me()), "Reply to Ann, zed@x.org…");
  thread.messages = {message("m1", "ann@x.org")};
  EXPECT_EQ(reply_label(thread, me()), "Reply to ann@x.org…");
  thread.messages = {message("m1")};
  EXPECT_EQ(reply_label(thread, me()), "Reply to Unknown sender…");
}

TEST(People, ListsEachSenderOnceAndTheMemberLast) {
  ThreadResponse thread;
  thread.messages = {message("m1", "me@home.org", "Me"),    message("m2", "a@x.org", "Ann"),
                     message("m3", "a@x.org", "Ann again"), message("m4", "b@x.org"),
                     message("m5", "", "Nobody"),           message("m6", "c@x.org", "Cy")};
  // Six messages give four people: m3 repeats Ann's address, whose first name is kept, and m5 has
  // an empty address.
  const auto all = people(thread);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].name, "Ann");
  EXPECT_EQ(all[2].name, "b@x.org");
  EXPECT_EQ(people_line(all, me()), "Ann, b@x.org, Cy and you");
  // Without identities nobody is "you", so the order of first appearance stays as it is.
  EXPECT_EQ(people_line(all, {}), "Me, Ann, b@x.org and Cy");
  EXPECT_EQ(people_line({all[1]}, me()), "Ann");
  EXPECT_EQ(people_line({}, me()), "");
}

TEST(Tags, LeaveOutBookkeepingAndShowAtMostEight) {
  server::api::MessageDetailResponse detail;
  detail.tags = {"dir:sent", "role:inbox", "work", "list", "has:file", "a", "b",
                 "c",        "d",          "e",    "f",    "g",        "h"};
  // After the four bookkeeping tags go, nine are left, so the limit of eight cuts "h".
  EXPECT_EQ(visible_tags(detail),
            (std::vector<std::string>{"work", "a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_TRUE(visible_tags(std::nullopt).empty());
}

TEST(Verbs, StackInNarrowWindows) {
  EXPECT_TRUE(narrow_verbs("compact", false, false));
  EXPECT_TRUE(narrow_verbs("w800", false, false));
  // At w1100 the third argument decides. At w1240 it is not enough and the second one does, while
  // "regular" stays unstacked even with both set.
  EXPECT_TRUE(narrow_verbs("w1100", false, true));
  EXPECT_FALSE(narrow_verbs("w1100", false, false));
  EXPECT_TRUE(narrow_verbs("w1240", true, false));
  EXPECT_FALSE(narrow_verbs("w1240", false, true));
  EXPECT_FALSE(narrow_verbs("regular", true, true));
}

}  // namespace
}  // namespace zarno::main_view::reader
