/*
 * Checks how the open thread is chosen, kept across changes and prepared for display. The first
 * tests fill a MainState by hand and ask which thread the reader shows, also after the window
 * changes width. The next ones hand loaded threads to a Reader or to the helpers that derive the
 * title, attachments and sender. The last runs the fetching of inline images against the desk's
 * canned replies, which are used up in the order of the requests.
 */
#include "src/main_view/reader/thread.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/base64.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/reader/inline_images.hpp"
#include "tests/support/desk.hpp"

namespace zarno::main_view {
namespace {

using server::api::ThreadMessageResponse;
using server::api::ThreadResponse;

Thread loaded(std::string id, std::optional<std::string> note) {
  Thread thread{.id = std::move(id), .response = {}, .inline_html = {}};
  thread.response.note = std::move(note);
  return thread;
}

TEST(Reader, ReadsTheRowBesideTheListOnlyInAWideSplitDeskWindow) {
  struct Case {
    bool split;
    bool phone;
    std::string size_class;
    std::string query;
    std::optional<std::string> read;
  };
  const std::vector<Case> cases = {
      {true, false, "w1240", "", "row"},
      {true, true, "w1240", "", "page"},
      {true, false, "w800", "", "page"},
      {false, false, "w1240", "", "page"},
      {true, false, "w1240", "is:draft", std::nullopt},
  };
  for (const auto& c : cases) {
    MainState state;
    state.layout_split = c.split;
    state.phone = c.phone;
    state.size_class = c.size_class;
    state.query = c.query;
    // Both ids are set, so the result tells which one was picked: the row beside the list, the
    // open page, or neither for the drafts query.
    state.reading = "row";
    state.page = "page";
    EXPECT_EQ(reading_id(state), c.read) << c.split << c.phone << c.size_class << c.query;
  }
}

// A narrow window with the split layout shows the reader alone, on the page stepped to; widened,
// the reader beside the list and the cursor stay on the thread on screen, and narrowed again the
// page open goes on with the thread that was beside the list.
TEST(Reader, KeepsTheCursorAndTheReaderOnOneThreadAsTheWindowWidensAndNarrows) {
  struct Case {
    std::optional<std::string> page;
    std::optional<std::string> aimed;
    std::optional<std::string> read;  // the reader and the cursor once wide
  };
  const std::vector<Case> cases = {
      {"c", "c", "c"},
      // A page that is no row of the list gives way to the cursor's row.
      {"elsewhere", "b", "b"},
      {std::nullopt, "b", "b"},
  };
  for (const auto& c : cases) {
    MainState state;
    state.layout_split = true;
    state.size_class = "w800";
    // The positions are computed from this same state, after its layout and size are set, so that
    // the loaded rows match it.
    state.loaded = stream::Loaded{
        .rows = MessageRows{{.message_id = "a"}, {.message_id = "b"}, {.message_id = "c"}},
        .at = stream::at(state),
        .to = stream::to(state)};
    // This id is out of date on purpose: no case expects "a", so a reader that was not carried
    // over fails.
    state.reading = "a";
    state.page = c.page;
    state.aimed = c.aimed;
    state.size_class = "w1240";
    // The new size must already be in the state. The flag tells the two directions apart: false
    // when widening from w800, true when narrowing from w1240.
    carry_reader(state, false);
    EXPECT_EQ(reading_id(state), c.read) << c.page.value_or("none");
    EXPECT_EQ(state.aimed, c.read) << c.page.value_or("none");

    state.reading = "b";
    state.aimed = "b";
    state.size_class = "w800";
    carry_reader(state, true);
    // Narrowing moves an open page to "b", even the page that was no row of the list. With no page
    // open none is opened, and the narrow window goes back to the list.
    EXPECT_EQ(reading_id(state), c.page ? std::optional<std::string>("b") : std::nullopt)
        << "narrowed with " << c.page.value_or("none");
  }
}

TEST(Reader, KeepsANoteBeingEditedAcrossReloadsOfTheSameThread) {
  Reader reader;
  reader.error = "earlier failure";
  // The first load of a thread fills the note and clears the error left from before.
  reader::adopt(reader, loaded("m1", "saved"));
  EXPECT_EQ(reader.note, "saved");
  EXPECT_FALSE(reader.error);
  EXPECT_FALSE(reader::note_dirty(reader));

  reader.note = "typing";
  // The id is the same and the note was being edited, so the typed text stays. It differs from the
  // newly loaded one, which makes it dirty.
  reader::adopt(reader, loaded("m1", "saved elsewhere"));
  EXPECT_EQ(reader.note, "typing");
  EXPECT_TRUE(reader::note_dirty(reader));

  // Once saved, the reload carries the same text and the note is clean again.
  reader::adopt(reader, loaded("m1", "typing"));
  EXPECT_FALSE(reader::note_dirty(reader));
  // A clean note follows what was loaded, and an absent one becomes empty text.
  reader::adopt(reader, loaded("m1", std::nullopt));
  EXPECT_EQ(reader.note, "");

  reader.note = "typing";
  // Another id drops the unsaved typing, which belonged to m1 and must not end up as the note of
  // m2.
  reader::adopt(reader, loaded("m2", "other"));
  EXPECT_EQ(reader.note, "other");
}

TEST(Reader, TitlesAThreadByItsNameThenItsFirstSubject) {
  ThreadResponse thread;
  EXPECT_EQ(reader::title(thread), "(no subject)");
  thread.messages.push_back({.message_id = "m1", .subject = "Hello"});
  thread.messages.push_back({.message_id = "m2", .subject = "Re: Hello"});
  EXPECT_EQ(reader::title(thread), "Hello");
  // A name that is set wins even when it is empty; only an absent name falls back to the first
  // subject.
  thread.name = "";
  EXPECT_EQ(reader::title(thread), "");
}

TEST(Reader, ListsEveryAttachmentUnderItsOwnKey) {
  Thread thread{.id = "m1", .response = {}, .inline_html = {}};
  thread.response.messages = {
      {.message_id = "m1",
       .from = "a@x.org",
       .attachments = {{.part_id = "2",
                        .filename = "Plan.PDF",
                        .content_type = "application/pdf",
                        .size = std::uint64_t(1) << 63}}},
      {.message_id = "m2", .attachments = {{.part_id = "2", .content_type = "image/png"}}},
  };
  server::api::MessageDetailResponse detail;
  detail.account = "work";
  // Both attachments have part id "2", since part ids repeat between messages; the key therefore
  // joins the message id and the part id.
  const auto rows = reader::files(thread, detail);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(reader::file_key(rows[0].message_id, rows[0].part_id), "m1#2");
  EXPECT_EQ(reader::file_key(rows[1].message_id, rows[1].part_id), "m2#2");
  // The size given is 2^63, one more than a signed 64-bit integer holds, so it is capped at the
  // maximum instead of turning negative.
  EXPECT_EQ(rows[0].size, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(rows[0].kind, "document");
  EXPECT_EQ(rows[1].kind, "image");
  EXPECT_EQ(rows[0].account, "work");
  EXPECT_EQ(reader::files(thread, std::nullopt)[0].account, "");
}

TEST(Reader, TakesTheListRowsSenderForMailTheWorkspaceSent) {
  server::api::MessageDetailResponse detail;
  detail.from = "ann@x.org";
  EXPECT_EQ(reader::sender(detail, "row@x.org"), "ann@x.org");
  // The tag makes the message's own From give way to the list row's sender, and without a row
  // there is none.
  detail.tags = {"dir:sent"};
  EXPECT_EQ(reader::sender(detail, "row@x.org"), "row@x.org");
  EXPECT_EQ(reader::sender(detail, std::nullopt), std::nullopt);
  detail.tags.clear();
  // An empty From means no sender. The row's sender does not step in here, as the message is not
  // tagged as sent.
  detail.from = "";
  EXPECT_EQ(reader::sender(detail, "row@x.org"), std::nullopt);
  EXPECT_EQ(reader::sender(std::nullopt, "row@x.org"), std::nullopt);
}

TEST(InlineImages, WriteInOnlyThePartsTheirContentIdNames) {
  EXPECT_EQ(reader::data_type("image/png"), "image/png");
  EXPECT_EQ(reader::data_type("image/svg+xml"), "image/svg+xml");
  // The result goes into a data URL, so anything but one plain type and subtype falls back to the
  // generic type: parameters, a space, a missing half or a second slash.
  for (const auto* odd : {"image/png; name=a", "image/ png", "image", "/png", "image/", "a/b/c"}) {
    EXPECT_EQ(reader::data_type(odd), "application/octet-stream") << odd;
  }

  client::Desk desk;
  desk.sign_in();
  desk.copies = desk.ready = desk.router = true;
  // The hex escape ends before the P, which is no hex digit, so this is four bytes, the size the
  // first reply states.
  const auto png = base64::encode("\x89PNG");
  // The first reply answers part 1 and the second makes part 2 fail, so their order must match
  // that of the attachments.
  desk.local_replies = {
      {.status = 200, .body = json::String(png), .binary = {{"image/png", 4}}},
      {.status = 500, .body = json::String(R"({"error":"gone"})")},
  };
  ThreadResponse response;
  // The reference logo%40x is percent-decoded to logo@x and matches the Content-ID without its
  // angle brackets. Part 2 has no brackets at all, and its reference sits in an upper-case SRC.
  ThreadMessageResponse message{
      .message_id = "m/1",
      .body_html = R"(<img src="cid:logo%40x"><img SRC="cid:lost@x"><img src="cid:LOGO@x">)"
                   R"(<img src="cid:logo%40x">)",
      .attachments = {{.part_id = "1", .content_type = "image/png", .content_id = "<logo@x>"},
                      {.part_id = "2", .content_type = "image/png", .content_id = "lost@x"}},
  };
  response.messages = {message, {.message_id = "m2", .body_html = ""}};
  const auto thread = desk.run(reader::with_inline_images(response, "m/1", desk.client()));
  EXPECT_EQ(thread.id, "m/1");
  // The response itself stays untouched. Rewritten HTML is kept apart, keyed by message id, and m2
  // with its empty body gets no entry.
  EXPECT_EQ(thread.response, response);
  ASSERT_EQ(thread.inline_html.size(), 1u);
  const auto data = "src=\"data:image/png;base64," + png + "\"";
  // The part that failed keeps its reference, and so does a Content-ID of another letter case.
  EXPECT_EQ(thread.inline_html.at("m/1"),
            "<img " + data + R"(><img SRC="cid:lost@x"><img src="cid:LOGO@x"><img )" + data + ">");
  // The slash in the message id is percent-encoded so that it stays one path segment. The logo is
  // used twice in the body but fetched once.
  EXPECT_EQ(desk.local_sent, (std::vector<std::string>{"GET /messages/m%2F1/attachments/1 ",
                                                       "GET /messages/m%2F1/attachments/2 "}));
}

}  // namespace
}  // namespace zarno::main_view
