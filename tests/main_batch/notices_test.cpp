/*
 * Checks the wording and glyphs of the notices shown after a batch of changes, and the labels they
 * draw on. The first tests are tables that pair an outcome or a refusal with the exact text
 * expected. The later ones run against one small workflow and cover how a view is labelled and how
 * approving a sender picks between routing and screening.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "src/main_view/batch/labels.hpp"
#include "src/main_view/batch/told.hpp"

namespace zarno::main_view {
namespace {

using namespace std::string_literals;

TEST(Told, CountsWhatWasDoneAndNamesTheFirstProblem) {
  const std::vector<std::string> one = {"m2: gone"};
  const std::vector<std::string> two = {"m2: gone", "m4: it failed"};
  struct Case {
    Verb verb;
    std::string notice;
    Outcome outcome;
    Told told;
  };
  // A full success leaves the total out: 5 of 5 reads "Trashed 5". Otherwise the text says how
  // many of the total were done and the verb's glyph gives way to the error one. Only the first
  // failure is quoted and the rest are counted, so two failures end in "(+1 more)". A cancel
  // follows any failure after a semicolon, and the number not attempted is added when it is above
  // zero. Read verbs put the count inside the phrase instead of after it.
  const Case cases[] = {
      {{verbs::Trash{}}, "Trashed", {.total = 5, .done = 5}, {NoticeGlyph::trash, "Trashed 5"}},
      {{verbs::Trash{}},
       "Trashed",
       {.total = 5, .done = 3, .failures = two},
       {NoticeGlyph::error, "Trashed 3 of 5 — m2: gone (+1 more)"}},
      {{verbs::Trash{}},
       "Trashed",
       {.total = 3, .done = 2, .failures = one},
       {NoticeGlyph::error, "Trashed 2 of 3 — m2: gone"}},
      {{verbs::Later{}},
       "Moved to Later:",
       {.total = 3, .done = 3},
       {NoticeGlyph::later, "Moved to Later: 3"}},
      {{verbs::Read{true}},
       "Marked read",
       {.total = 1, .done = 0, .failures = one},
       {NoticeGlyph::error, "Marked 0 of 1 conversation read — m2: gone"}},
      {{verbs::Read{false}},
       "Marked unread",
       {.total = 2, .done = 2},
       {NoticeGlyph::unread, "Marked 2 conversations unread"}},
      {{verbs::DropDraft{true}},
       "Deleted",
       {.total = 1, .done = 1},
       {NoticeGlyph::trash, "Deleted 1 drafts"}},
      {{verbs::Save{}},
       "Saved",
       {.total = 3, .done = 1, .cancelled = true, .not_attempted = 1},
       {NoticeGlyph::error, "Saved 1 of 3 — cancelled; 1 not attempted"}},
      {{verbs::Save{}},
       "Saved",
       {.total = 3, .done = 2, .failures = one, .cancelled = true},
       {NoticeGlyph::error, "Saved 2 of 3 — m2: gone; cancelled"}},
      {{verbs::Screen{"in"}},
       "Approved",
       {.total = 2, .done = 2},
       {NoticeGlyph::approve, "Approved 2"}},
      {{verbs::Pin{false}},
       "Unpinned",
       {.total = 2, .done = 2},
       {NoticeGlyph::unpin, "Unpinned 2"}},
  };
  // EXPECT rather than ASSERT, so one mismatch does not hide the rest; the printed text tells
  // which case failed.
  for (const auto& c : cases) EXPECT_EQ(told(c.verb, c.notice, c.outcome), c.told) << c.told.text;
}

TEST(Refused, NamesTheChangeAndHowManyItCouldNotMake) {
  // The kind picks the sentence and the number picks singular or plural. A kind with no wording of
  // its own falls back to "make 1 change", and a refused send says where the message went instead
  // of what could not be done.
  const std::pair<server::Refusal, std::string> cases[] = {
      {{"trash", 2}, "Couldn't move 2 conversations to Trash: the server refused."},
      {{"trash", 1}, "Couldn't move 1 conversation to Trash: the server refused."},
      {{"unread", 3}, "Couldn't mark 3 conversations unread: the server refused."},
      {{"state", 1}, "Couldn't move 1 conversation: the server refused."},
      {{"note", 1}, "Couldn't save the note on 1 conversation: the server refused."},
      {{"screen", 2}, "Couldn't screen 2 senders: the server refused."},
      {{"unknown", 1}, "Couldn't make 1 change: the server refused."},
      {{"send", 1}, "The message was not sent: it is back in Drafts."},
      {{"send", 2}, "2 messages were not sent: they are back in Drafts."},
  };
  for (const auto& [refusal, text] : cases) {
    EXPECT_EQ(refused(refusal), (Told{NoticeGlyph::error, text})) << refusal.kind;
  }
}

// The glyph depends on the value a verb carries as well as its type: Screen alone gives three
// different ones.
TEST(VerbGlyph, FollowsTheVerdict) {
  EXPECT_EQ(verb_glyph({verbs::Screen{"in"}}), NoticeGlyph::approve);
  EXPECT_EQ(verb_glyph({verbs::Screen{"out"}}), NoticeGlyph::decline);
  EXPECT_EQ(verb_glyph({verbs::Screen{"pending"}}), NoticeGlyph::requests);
  EXPECT_EQ(verb_glyph({verbs::Route{"x"}}), NoticeGlyph::move);
  EXPECT_EQ(verb_glyph({verbs::DropDraft{}}), NoticeGlyph::trash);
  EXPECT_EQ(verb_glyph({verbs::Delete{}}), NoticeGlyph::trash);
}

model::WorkflowResponse workflow() {
  model::WorkflowResponse flow;
  // The four views cover the label cases: no space at all, the main space, another listed space,
  // and a space that is missing from the list below.
  flow.views = {{.name = "requests", .label = "Requests", .space = std::nullopt},
                {.name = "inbox", .label = "Inbox", .routable = true, .space = "main"},
                {.name = "feed", .label = "Feed", .routable = true, .space = "work"},
                {.name = "lost", .label = "Lost", .space = "gone"}};
  flow.spaces = {{.name = "main", .label = "Main"}, {.name = "work", .label = "Work"}};
  return flow;
}

TEST(ViewLabel, PutsTheSpaceInFrontOutsideMain) {
  const std::optional flow = workflow();
  EXPECT_EQ(view_label(flow, "inbox"), "Inbox");
  EXPECT_EQ(view_label(flow, "feed"), "Work – Feed");
  EXPECT_EQ(view_label(flow, "lost"), "Lost");
  EXPECT_EQ(view_label(flow, "requests"), "Requests");
  // An unknown view, or no workflow at all, gives the name back unchanged.
  EXPECT_EQ(view_label(flow, "nowhere"), "nowhere");
  EXPECT_EQ(view_label(std::nullopt, "requests"), "requests");
}

TEST(SenderApproval, RoutesIntoTheFirstRoutableViewElseScreensIn) {
  // `requests` comes first in the list but is not routable, so it is passed over and `inbox` is
  // taken.
  const auto [label, verb] = sender_approval(workflow());
  EXPECT_EQ(label, "Approved to Inbox:");
  EXPECT_EQ(verb, Verb{verbs::Route{"inbox"}});
  auto flat = workflow();
  // With no routable view left there is nowhere to route to, so approval falls back to screening
  // the sender in, under the same label as when there is no workflow.
  for (auto& view : flat.views) view.routable = false;
  EXPECT_EQ(sender_approval(flat), std::pair("Approved"s, Verb{verbs::Screen{"in"}}));
  EXPECT_EQ(sender_approval(std::nullopt).first, "Approved");
}

}  // namespace
}  // namespace zarno::main_view
