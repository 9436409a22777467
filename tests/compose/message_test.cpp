/*
 * Checks how a message being composed comes about, from blank, reply, reply to all, forward or a
 * stored draft, and what is asked of it before it is sent. Each way of starting picks an identity,
 * fills the recipients, subject and body, and keeps a snapshot in `opening`; comparing that with
 * contents() later tells whether the person has edited anything. The remaining tests cover the
 * address fields, from pasted text to the reason for a refusal, and the HTML that finally goes
 * out. Time is passed in, so results are repeatable.
 */
#include "src/compose/message.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarno::compose {
namespace {

using namespace std::chrono_literals;

// The trailing 123 ms show that the id made from this time keeps its milliseconds.
const std::chrono::system_clock::time_point kNow{1767000000123ms};

IdentityRecord identity(std::string email, bool is_default = false,
                        std::optional<std::string> signature = std::nullopt) {
  // The id must copy the address before email moves it away; members in braces are initialized in
  // order, which ensures that.
  return {.id = email,
          .account = "acct",
          .email = std::move(email),
          .is_default = is_default,
          .signature = std::move(signature)};
}

// A: not default, signed "Ann"; B: default, signed "Bo".
const std::vector<IdentityRecord> kIdentities = {identity("ann@home.test", false, "Ann"),
                                                 identity("bo@work.test", true, "Bo")};

// A received message in which only the recipients vary. Its text has two lines, so a quote shows
// what becomes of a line break.
ThreadMessageResponse received(std::vector<std::string> to, std::vector<std::string> cc = {}) {
  return {.message_id = "m1",
          .subject = "Plans",
          .from = "eve@far.test",
          .from_name = "Eve",
          .to = std::move(to),
          .cc = std::move(cc),
          .body_text = "See you\nthen"};
}

TEST(ComposeMessage, BlankTakesTheDefaultIdentityAndItsSignature) {
  const auto message = Message::blank(kIdentities, kNow);
  EXPECT_EQ(message.id, "1767000000123");
  EXPECT_EQ(message.from, "bo@work.test");
  // The empty paragraph in front is where writing starts; the signature follows the usual "-- "
  // line.
  EXPECT_EQ(message.body_html, "<p></p><p>-- <br>Bo</p>");
  EXPECT_EQ(message.opening, message.contents());
  EXPECT_FALSE(message.stored || message.extra || message.forwarded || message.reply_to);

  // Without an identity there is neither sender nor signature, and the body is empty, without even
  // the first paragraph.
  const auto none = Message::blank({}, kNow);
  EXPECT_EQ(none.from, "");
  EXPECT_EQ(none.body_html, "");
  // Without a default the first identity is used.
  EXPECT_EQ(Message::blank({identity("x@a.test"), identity("y@a.test")}, kNow).from, "x@a.test");
}

TEST(ComposeMessage, ReplyAnswersFromTheIdentityTheMessageWasSentTo) {
  // Addresses are matched without regard to case, and From takes the identity's own spelling. Ann
  // is chosen although Bo is the default.
  const auto reply = Message::reply(kIdentities, received({"ANN@Home.test"}), kNow);
  EXPECT_EQ(reply.from, "ann@home.test");
  EXPECT_EQ(reply.to, "eve@far.test");
  EXPECT_EQ(reply.subject, "Re: Plans");
  EXPECT_EQ(reply.reply_to, "m1");
  // The order is room to write, the quote, then the signature of the chosen identity. The line
  // break in the text becomes <br>.
  EXPECT_EQ(reply.body_html,
            "<p></p><blockquote><p>See you<br>then</p></blockquote><p>-- <br>Ann</p>");
  EXPECT_EQ(reply.opening, reply.contents());

  auto delivered = received({"list@far.test"});
  // Mail sent to a list names no identity in To, so the address it was delivered to decides.
  // Without that either, the default identity is used, as the next check shows.
  delivered.delivered_to = {"ann@home.test"};
  EXPECT_EQ(Message::reply(kIdentities, delivered, kNow).from, "ann@home.test");
  EXPECT_EQ(Message::reply(kIdentities, received({"list@far.test"}), kNow).from, "bo@work.test");
  // To is searched before Cc, whatever the order of the identities.
  EXPECT_EQ(Message::reply(kIdentities, received({"bo@work.test"}, {"ann@home.test"}), kNow).from,
            "bo@work.test");

  const auto bare = Message::reply({}, received({"x@y.test"}), kNow);
  EXPECT_EQ(bare.from, "");
  EXPECT_EQ(bare.body_html, "<p></p><blockquote><p>See you<br>then</p></blockquote>");

  // With no sender there is nobody to answer, so To stays empty. A text of blanks alone gives no
  // quote at all.
  auto silent = received({"ann@home.test"});
  silent.from.reset();
  silent.body_text = "  \n";
  const auto empty = Message::reply(kIdentities, silent, kNow);
  EXPECT_EQ(empty.to, "");
  EXPECT_EQ(empty.body_html, "<p></p><p>-- <br>Ann</p>");
  EXPECT_FALSE(empty.addressed());
}

TEST(ComposeMessage, ReplyToOnesOwnMessageAddressesItsOtherRecipients) {
  // From is Bo's address in another case, so this counts as one's own message. To loses Ann, who
  // is also an identity, but keeps kim twice: a plain reply does not remove repeats, unlike a
  // reply to all.
  ThreadMessageResponse sent{
      .message_id = "m2",
      .from = "Bo@Work.test",
      .to = {"kim@far.test", "ann@HOME.test", "lee@far.test", "kim@far.test"}};
  EXPECT_EQ(Message::reply(kIdentities, sent, kNow).to, "kim@far.test, lee@far.test, kim@far.test");
}

TEST(ComposeMessage, ReplyPutsRePrefixUnlessTheSubjectBeginsWithIt) {
  // Only the first three characters are compared, in any case, so "RE:x" stays as it is. "Re x"
  // lacks the colon, and a leading space is not skipped, which is why " Re: x" gains a prefix and
  // ends up with two spaces inside.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"re: x", "re: x"},       {"RE:x", "RE:x"},           {"Re:", "Re:"},
      {"Fwd: x", "Re: Fwd: x"}, {"Re x", "Re: Re x"},       {" Re: x", "Re:  Re: x"},
      {std::nullopt, "Re: "},   {"Réponse", "Re: Réponse"},
  };
  for (const auto& [subject, expected] : cases) {
    auto answered = received({});
    answered.subject = subject;
    EXPECT_EQ(Message::reply(kIdentities, answered, kNow).subject, expected)
        << subject.value_or("(absent)");
  }
}

TEST(ComposeMessage, ReplyAllListsEachAddressOnceWithoutOnesOwn) {
  // The sender comes first, then To, then Cc, and the first spelling of an address wins. From To,
  // EVE repeats the sender and Ann is an own address, which leaves kim. From Cc, eve and Kim are
  // already listed and BO is an own address, which leaves lee.
  auto answered = received({"kim@far.test", "EVE@far.test", "Ann@home.test"},
                           {"eve@far.test", "lee@far.test", "BO@work.test", "Kim@Far.test"});
  const auto all = Message::reply_all(kIdentities, answered, kNow);
  EXPECT_EQ(all.to, "eve@far.test, kim@far.test");
  EXPECT_EQ(all.cc, "lee@far.test");
  EXPECT_EQ(all.bcc, "");
  EXPECT_EQ(all.from, "ann@home.test");
  EXPECT_EQ(all.subject, "Re: Plans");
  EXPECT_EQ(all.opening, all.contents());
}

TEST(ComposeMessage, ForwardQuotesTheHeaderLinesAndCarriesTheAttachments) {
  auto message = received({"ann@home.test", "kim@far.test"});
  const std::vector<DraftAttachmentInput> files = {{.id = "f1",
                                                    .filename = "a.pdf",
                                                    .content_type = "application/pdf",
                                                    .size = 3,
                                                    .content = "YWJj"}};
  const auto forward =
      Message::forward(kIdentities, message, "Mon, Dec 28, 2026, 09:00", files, kNow);
  EXPECT_EQ(forward.from, "ann@home.test");
  EXPECT_EQ(forward.to, "");
  EXPECT_EQ(forward.subject, "Fwd: Plans");
  // The header lines share one paragraph, and an empty paragraph parts them from the text. The "<"
  // before the address must be escaped or it would open a tag; the ">" is left as it is. The
  // signature stays outside the quote.
  EXPECT_EQ(forward.body_html,
            "<p>Begin forwarded message:</p><blockquote><p>From: Eve &lt;eve@far.test><br>Subject: "
            "Plans<br>Date: Mon, Dec 28, 2026, 09:00<br>To: ann@home.test, "
            "kim@far.test</p><p></p><p>See you<br>then</p></blockquote><p>-- <br>Ann</p>");
  EXPECT_EQ(forward.attachments, files);
  EXPECT_TRUE(forward.forwarded);
  EXPECT_FALSE(forward.reply_to);
  // The carried files belong to the opening snapshot, so a forward does not count as edited merely
  // for having them.
  EXPECT_EQ(forward.opening.attachment_ids, std::vector<std::string>{"f1"});
}

TEST(ComposeMessage, ForwardLeavesOutEmptyHeaderLines) {
  struct Case {
    std::optional<std::string> from, from_name, subject;
    std::string date;
    std::string header, subject_out;
  };
  // Each row gives the sender's address and name, the subject and the date, then the expected
  // header and new subject. An empty name leaves the bare address, and a name without an address
  // stands alone. "fw:" and "FWD:" count as a prefix already present, "Re:" does not. When nothing
  // is known, the header paragraph remains, but empty.
  const Case cases[] = {
      {"eve@far.test", "", "fw: x", "", "From: eve@far.test<br>Subject: fw: x", "fw: x"},
      {std::nullopt, "Eve", "FWD:x", "d", "From: Eve<br>Subject: FWD:x<br>Date: d", "FWD:x"},
      {std::nullopt, std::nullopt, std::nullopt, "", "", "Fwd: "},
      {std::nullopt, std::nullopt, "Re: x", "", "Subject: Re: x", "Fwd: Re: x"},
  };
  for (const auto& c : cases) {
    const ThreadMessageResponse message{
        .message_id = "m", .subject = c.subject, .from = c.from, .from_name = c.from_name};
    // With no identities no signature follows, so the body ends with the quote.
    const auto forward = Message::forward({}, message, c.date, {}, kNow);
    EXPECT_EQ(forward.body_html,
              "<p>Begin forwarded message:</p><blockquote><p>" + c.header + "</p></blockquote>")
        << c.header;
    EXPECT_EQ(forward.subject, c.subject_out);
  }
}

TEST(ComposeMessage, NamedKeepsTheFirstNameOfEachSender) {
  const std::vector<ThreadMessageResponse> thread = {
      {.message_id = "1", .from = "eve@far.test", .from_name = "Eve"},
      {.message_id = "2", .from = "kim@far.test"},
      {.message_id = "3", .from = "eve@far.test", .from_name = "Evelyn"},
      {.message_id = "4", .from = "EVE@far.test", .from_name = ""},
      {.message_id = "5", .from = "EVE@far.test", .from_name = "E."},
  };
  const auto reply = Message::reply(kIdentities, received({}), kNow);
  const auto named = Message::named(reply, thread);
  const std::vector<std::pair<std::string, std::string>> people = {{"eve@far.test", "Eve"},
                                                                   {"EVE@far.test", "E."}};
  EXPECT_EQ(named.people, people);
  // Adding names leaves the snapshot alone, so it does not make the message look edited.
  EXPECT_EQ(named.opening, reply.opening);
}

TEST(ComposeMessage, AReopenedDraftIsUnchangedUntilEdited) {
  const Draft stored{.id = "d7",
                     .from = "free text",
                     .to = "a@b.test",
                     .subject = "s",
                     .body_html = "<p>x</p>",
                     .reply_to = "m9",
                     .attachments = {{.id = "f", .filename = "n", .content_type = "t", .size = 4}},
                     .cc = "c@d.test"};
  auto message = Message::draft(stored);
  EXPECT_EQ(message.id, "d7");
  EXPECT_EQ(message.body_text, "");
  EXPECT_TRUE(message.stored);
  EXPECT_EQ(message.reply_to, "m9");
  ASSERT_EQ(message.attachments.size(), 1u);
  // The stored attachment has no content, and reopening leaves it absent instead of turning it
  // into an empty file.
  EXPECT_FALSE(message.attachments[0].content);
  EXPECT_EQ(message.contents(), message.opening);

  // Neither the sender nor the plain text is part of contents(), so changing them is not an edit.
  // An added attachment is one, through its id.
  message.from = "other@b.test";
  message.body_text = "x";
  EXPECT_EQ(message.contents(), message.opening);
  message.attachments.push_back({.id = "g"});
  EXPECT_NE(message.contents(), message.opening);
}

TEST(ComposeMessage, AddressedWantsBareWellFormedAddresses) {
  // Parts that are blank between commas are skipped, and one good address in any of the three
  // fields is enough, even one without a dot in its domain. A single bad address spoils the whole
  // message. A no-break space counts as a space, and a name with an address in angle brackets is
  // not a bare address.
  const std::pair<Message, bool> cases[] = {
      {{}, false},
      {{.to = " , ,", .cc = "\t", .bcc = ","}, false},
      {{.bcc = "a@b"}, true},
      {{.to = "a@b, c@d", .cc = " e@f "}, true},
      {{.to = "a@b", .cc = "ab"}, false},
      {{.to = "a@b@c"}, false},
      {{.to = "@b"}, false},
      {{.to = "a@"}, false},
      {{.to = "a b@c"}, false},
      {{.to = "a\u00A0b@c"}, false},
      {{.to = "Ann <a@b>"}, false},
  };
  for (const auto& [message, expected] : cases) {
    EXPECT_EQ(message.addressed(), expected) << message.to << "|" << message.cc;
  }
  // Wide spaces from Unicode, here U+2003, are trimmed like ordinary ones, and empty parts do not
  // appear in the list.
  EXPECT_EQ(addresses(" a@b ,,\u2003c@d\u2003, "), (std::vector<std::string>{"a@b", "c@d"}));
}

// A message that may not be sent says why: it has nobody to go to, or it names the first address
// at fault, To before Cc before Bcc, with the fault.
TEST(ComposeMessage, ARefusedMessageNamesTheAddressAtFault) {
  // In the second row both "ann" and "@c" are at fault, and Cc is named because it comes before
  // Bcc. "Ann Lee" has a space and lacks an @ as well; the space is what gets reported.
  const std::pair<Message, std::optional<std::string>> cases[] = {
      {{.to = " , "}, "Not sent: add someone to send it to"},
      {{.to = "a@b", .cc = "ann", .bcc = "@c"},
       "Not sent: \"ann\" is not an address. An address needs an @"},
      {{.to = "Ann Lee", .cc = "ann"},
       "Not sent: \"Ann Lee\" is not an address. An address has no spaces"},
      {{.to = "a@b", .bcc = "c@d"}, std::nullopt},
  };
  for (const auto& [message, why] : cases) EXPECT_EQ(message.refusal(), why) << message.to;
}

// A reply or a reopened draft that has its recipient starts in the body; every other message, and
// one with nobody in To, starts in To.
TEST(ComposeMessage, AReplyOrADraftWithItsToFilledStartsInTheBody) {
  const auto reply = Message::reply(kIdentities, received({"ann@home.test"}), kNow);
  EXPECT_TRUE(reply.starts_in_body());
  EXPECT_TRUE(Message::reply_all(kIdentities, received({"ann@home.test"}), kNow).starts_in_body());
  auto emptied = reply;
  emptied.to = " , ";
  EXPECT_FALSE(emptied.starts_in_body());
  EXPECT_FALSE(
      Message::forward(kIdentities, received({"ann@home.test"}), "", {}, kNow).starts_in_body());
  // Filling in To is not enough: a blank message still starts there, because the kind of message
  // counts too.
  auto addressed = Message::blank(kIdentities, kNow);
  addressed.to = "eve@far.test";
  EXPECT_FALSE(addressed.starts_in_body());
  auto draft = Message::draft({.id = "d1", .to = "eve@far.test", .body_html = "<p>Soon</p>"});
  EXPECT_TRUE(draft.starts_in_body());
  // An emptied To sends even a reopened draft back to the address field.
  draft.to = "";
  EXPECT_FALSE(draft.starts_in_body());
}

// What a person pastes is read into bare addresses, whole addresses and named ones parted by
// spaces too, a name kept whole with its spaces and its quoted @ and comma; what still is none
// says why.
TEST(ComposeMessage, TypedAddressesReadPastedFormsAndNameTheirFaults) {
  // This list is both read and extended: names found in the typed text are added, but an address
  // already known keeps the name it has.
  std::vector<std::pair<std::string, std::string>> people = {{"bob@b.org", "Robert"}};
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Ann Lee <ann@a.org>", "ann@a.org"},
      {"bob@b.org; carol@c.org ,dan@d.org", "bob@b.org, carol@c.org, dan@d.org"},
      {"Bob <bob@b.org>;\"Eve E\" <eve@e.org>, <>", "bob@b.org, eve@e.org, <>"},
      {"Ann Lee <ann@a.org", "Ann Lee <ann@a.org"},
      {"ada@a.org  bo@b.org\tcy@c.org, dan@d.org", "ada@a.org, bo@b.org, cy@c.org, dan@d.org"},
      {"ada@a.org bo", "ada@a.org bo"},
      {"Ann ann@a.org", "Ann ann@a.org"},
      {"cy@c.org Fay Fern <fay@f.org>", "cy@c.org, fay@f.org"},
      {"Gil <gil@g.org> \"Hal @ home, desk\" <hal@h.org>;ivy@i.org",
       "gil@g.org, hal@h.org, ivy@i.org"},
      {"cy@c.org Fay Fern <fay@f.org", "cy@c.org Fay Fern <fay@f.org"},
  };
  // The same list of people runs through all rows, so their order decides the order of names
  // expected below.
  for (const auto& [typed, read] : cases) EXPECT_EQ(typed_addresses(typed, people), read) << typed;
  EXPECT_EQ(people,
            (std::vector<std::pair<std::string, std::string>>{{"bob@b.org", "Robert"},
                                                              {"ann@a.org", "Ann Lee"},
                                                              {"eve@e.org", "Eve E"},
                                                              {"fay@f.org", "Fay Fern"},
                                                              {"gil@g.org", "Gil"},
                                                              {"hal@h.org", "Hal @ home, desk"}}));

  // The fault comes without the "Not sent" wording that refusal() puts around it, and nullopt
  // means the address is well formed.
  const std::pair<std::string_view, std::optional<std::string>> faults[] = {
      {"ann@a.org", std::nullopt},      {"Ann Lee", "An address has no spaces"},
      {"ann", "An address needs an @"}, {"a@b@c", "An address has only one @"},
      {"@b", "Nothing before the @"},   {"a@", "Nothing after the @"},
  };
  for (const auto& [address, fault] : faults) EXPECT_EQ(address_fault(address), fault) << address;
}

// A paragraph goes out as the line it is in the editor, and a blank line the writer left between
// paragraphs as one that keeps its room; what only looks like an empty paragraph, in a word or in
// an attribute's value, stays as written.
TEST(ComposeMessage, ParagraphsGoOutAsLinesAndAnEmptyOneHoldingALineBreak) {
  // Each paragraph tag gets a zero margin unless it has a style of its own, which is then left
  // untouched. A paragraph holding nothing but white space gets a <br>, put before that white
  // space; one with a <br> or any other tag inside gets none. A ">" within quotes does not end a
  // tag, so title="a>" is read as one attribute. Where the closing tag is missing or cut short,
  // only the style is added, since the paragraph is not known to be empty.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<p>Hello</p><p></p><p>World</p>",
       R"(<p style="margin:0">Hello</p><p style="margin:0"><br></p><p style="margin:0">World</p>)"},
      {"<p> \n</p>", "<p style=\"margin:0\"><br> \n</p>"},
      {"<p><br></p>", "<p style=\"margin:0\"><br></p>"},
      {"<blockquote><p></p></blockquote><p dir=\"rtl\"></p>",
       R"(<blockquote><p style="margin:0"><br></p></blockquote><p dir="rtl" style="margin:0"><br></p>)"},
      {"<p><b></b></p><li></li><pre></pre>",
       "<p style=\"margin:0\"><b></b></p><li></li><pre></pre>"},
      {"<p><a href=\"x?<p></p>\">a</a></p><p>&lt;p&gt;&lt;/p&gt;</p>",
       R"(<p style="margin:0"><a href="x?<p></p>">a</a></p><p style="margin:0">&lt;p&gt;&lt;/p&gt;</p>)"},
      {"<p title=\"a>\"></p>", R"(<p title="a>" style="margin:0"><br></p>)"},
      {"<p style=\"color:red\">x</p>", "<p style=\"color:red\">x</p>"},
      {"<p>", "<p style=\"margin:0\">"},
      {"<p></p", "<p style=\"margin:0\"></p"},
  };
  for (const auto& [written, sent] : cases) EXPECT_EQ(sent_html(written), sent) << written;
}

}  // namespace
}  // namespace zarno::compose
