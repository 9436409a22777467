/*
 * Runs raw mail, from fixture files and from literals, through normalize and compares the fields
 * of the resulting NormalizedMessage. The helpers supply a fixed account and inbox metadata, so
 * expected tags such as account:work and folder:INBOX come from them and not from the mail.
 * Further tests cover the neighbouring functions for sent mail, part lookup, fallback ids and
 * stylesheet text at the start of a body. One test repeats the reading on many threads and
 * compares it with reading alone.
 */
#include "server/src/normalize/normalize.hpp"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "platform/tests/support/at_once.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::server {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The address matters as well as the name: to:me is given for it even when the set of own
// addresses is empty.
constexpr MailAccount kAccount{"work", "me@example.com"};

// Describes a message lying in one folder whose role is inbox. Without an argument the provider
// gives no date either.
provider::ProviderMetadata inbox(std::optional<std::int64_t> date = std::nullopt) {
  provider::ProviderMetadata metadata;
  metadata.date = date;
  metadata.folders = {{"INBOX", "inbox"}};
  metadata.provider_ref = provider::Imap{"INBOX", 7, 1};
  return metadata;
}

std::string fixture(std::string_view name) {
  // The path is relative, so the tests have to run from the directory that contains server.
  return must(platform::files::read("server/tests/normalize/mail/" + std::string(name)));
}

NormalizedMessage read(std::string_view raw, const std::set<std::string>& own = {}) {
  // The fixed provider date is what a message falls back to when its own Date header cannot be
  // read.
  return must(normalize(kAccount, inbox(1700000000), raw, own));
}

// An attachment without a filename appears as a dash, so a list holding only a dash means one
// unnamed attachment, not none.
std::vector<std::string> filenames(const NormalizedMessage& message) {
  std::vector<std::string> names;
  names.reserve(message.attachments.size());
  for (const auto& attachment : message.attachments)
    names.push_back(attachment.filename.value_or("-"));
  return names;
}

TEST(Normalize, ReadsMailAsItReallyComes) {
  // Subject, sender name and attachment names must match exactly, while text only has to occur
  // somewhere in the body. Damaged mail is expected to yield what can be read: with the closing
  // boundary missing, both the text and tail.bin are still found.
  const struct {
    std::string_view file;
    std::string_view subject;
    std::optional<std::string> from_name;
    std::string_view text;
    std::vector<std::string> attachments;
  } cases[] = {
      {"latin1.eml", "Résumé for €uro", "Renée Dürr", "Grüße aus Köln, café.", {}},
      {"windows1252.eml",
       "Quotes",
       "Office",
       "\u201cSmart\u201d quotes cost €10 \u2013 really.",
       {"mislabelled.html"}},
      {"shift_jis.eml", "会議のお知らせ", "山田", "日本語のメールです。", {}},
      {"rfc2231.eml",
       "Files",
       std::nullopt,
       "See attached.",
       {"€ rates.pdf", "Gründe.csv", "élan.png"}},
      {"nested.eml", "Fwd: the plan", "Forwarder", "Forwarding this.", {"-"}},
      {"missing_boundary.eml",
       "Truncated",
       std::nullopt,
       "The closing boundary never comes.",
       {"tail.bin"}},
      {"broken_base64.eml", "Broken", std::nullopt, "Hello, world!", {}},
      {"no_boundary_parameter.eml",
       "No boundary",
       std::nullopt,
       "Just text where the parts should be.",
       {}},
      {"bare_lf.eml",
       "Grüße ohne Kodierung",
       "Zoë Ångström",
       "Zeilen mit LF, und Ümlaute ohne Zeichensatz.",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const NormalizedMessage message = read(fixture(c.file));
    EXPECT_EQ(message.subject, c.subject);
    EXPECT_EQ(message.from_name, c.from_name);
    EXPECT_THAT(message.body_text.value_or(""), HasSubstr(c.text));
    EXPECT_EQ(filenames(message), c.attachments);
  }
}

TEST(Normalize, KeepsIdsWithoutAtSignsAndRawUtf8Headers) {
  const NormalizedMessage message = read(fixture("bare_lf.eml"));
  EXPECT_EQ(message.message_id, "no-at-sign-id");
  EXPECT_EQ(message.from_addr, "zoe@example.org");
  // Recipients keep the case they were written in, and an entry without an at sign is kept too.
  EXPECT_THAT(message.to_addrs, ElementsAre("ME@Example.COM", "nobody"));
  EXPECT_THAT(message.cc_addrs, ElementsAre("other@example.org"));
  EXPECT_EQ(message.date, 1700000000) << "an unreadable Date falls back to the provider's";
  EXPECT_THAT(message.tags, ElementsAre("account:work", "folder:INBOX", "role:inbox",
                                        "dir:received", "to:me", "reply", "thread:first-ref"));
}

TEST(Normalize, DescribesAttachmentsAndAttachedMessages) {
  const NormalizedMessage files = read(fixture("rfc2231.eml"));
  ASSERT_EQ(files.attachments.size(), 3U);
  // The content type is kept as written, capitals included, yet the message is still tagged
  // has:pdf below.
  EXPECT_EQ(files.attachments[0],
            (Attachment{"2", "€ rates.pdf", "Application/PDF", 13, "attachment", std::nullopt}));
  EXPECT_EQ(files.attachments[2].content_type, "image/png");
  EXPECT_EQ(files.attachments[2].disposition, "attachment");
  EXPECT_THAT(files.tags, ::testing::IsSupersetOf({"has:attachment", "has:pdf", "has:image"}));

  const std::string raw = fixture("nested.eml");
  const NormalizedMessage nested = read(raw);
  ASSERT_EQ(nested.attachments.size(), 1U);
  const Attachment& forwarded = nested.attachments[0];
  // Parts are numbered from 0 in the order they open, and containers count: mixed is 0,
  // alternative 1, plain 2, html 3 and the attached message 4.
  EXPECT_EQ(forwarded.part_id, "4") << "mixed, alternative, plain, html, message";
  EXPECT_EQ(forwarded.content_type, "message/rfc822");
  // Looking up the number that normalize gave as part_id must lead to the same part, with content
  // as long as the size recorded there.
  const auto part = must(find_message_part(raw, 4));
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(forwarded.size, part->content.size());
  EXPECT_THAT(part->content, HasSubstr("Inner text."));
  // An unused number is a successful but empty answer, not an error. It also shows that the parts
  // inside the attached message get no numbers of their own.
  EXPECT_EQ(must(find_message_part(raw, 5)), std::nullopt);
  EXPECT_EQ(nested.blocked_images, 1U);
  EXPECT_THAT(*nested.body_html,
              HasSubstr("data-remote-src=\"https://tracker.example.net/p.gif\""));
}

TEST(Normalize, ImagesShownInPlaceAreInline) {
  // The first image has a Content-ID that the HTML refers to and no disposition, and comes out as
  // inline. The second states that it is an attachment and stays one.
  const NormalizedMessage message = read(
      "Message-ID: <r@x>\r\nContent-Type: multipart/related; boundary=R\r\n\r\n"
      "--R\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:logo@x\">\r\n"
      "--R\r\nContent-Type: image/png\r\nContent-ID: <logo@x>\r\n\r\nPNG\r\n"
      "--R\r\nContent-Type: image/gif\r\nContent-Disposition: attachment\r\n\r\nGIF\r\n--R--\r\n");
  ASSERT_EQ(message.attachments.size(), 2U);
  EXPECT_EQ(message.attachments[0].disposition, "inline");
  // The angle brackets are removed, which makes the id equal to what follows cid: in the HTML.
  EXPECT_EQ(message.attachments[0].content_id, "logo@x");
  EXPECT_EQ(message.attachments[1].disposition, "attachment");
  EXPECT_EQ(message.body_html, "<img src=\"cid:logo@x\">");
  EXPECT_EQ(message.blocked_images, 0U);
}

TEST(Normalize, ChoosesTextAndHtmlBodies) {
  const std::string html_only =
      "Message-ID: <h@x>\r\nContent-Type: text/html\r\n\r\n"
      "<html><head><style>p{}</style></head><body><p>Hello</p><p>there</p></body></html>";
  const NormalizedMessage html = read(html_only);
  // With no plain part, the text is derived from the HTML: paragraphs become lines and the
  // stylesheet text is left out. The HTML body keeps the style element but loses the html, head
  // and body tags.
  EXPECT_EQ(html.body_text, "Hello\nthere");
  EXPECT_EQ(html.body_html, "<style>p{}</style><p>Hello</p><p>there</p>");
  EXPECT_EQ(html.blocked_images, 0U);

  const NormalizedMessage text = read("Message-ID: <t@x>\r\n\r\nplain");
  EXPECT_EQ(text.body_text, "plain");
  EXPECT_EQ(text.body_html, std::nullopt);
  // No value here means there was no HTML to look at, which differs from the 0 above, where HTML
  // was examined and nothing was blocked.
  EXPECT_EQ(text.blocked_images, std::nullopt);

  const NormalizedMessage none = read("Message-ID: <n@x>\r\nContent-Type: image/png\r\n\r\nPNG");
  EXPECT_EQ(none.body_text, std::nullopt);
}

TEST(Normalize, RefusesMessagesNestedTooDeeply) {
  std::string raw = "Message-ID: <deep@x>\r\n";
  for (int i = 0; i < 1000; ++i) {
    // Each round opens a multipart and its first boundary, so the Content-Type line of the next
    // round becomes the header of the part just opened. The result is 1000 containers inside one
    // another, none of them closed.
    raw += std::format("Content-Type: multipart/mixed; boundary=\"b{}\"\r\n\r\n--b{}\r\n", i, i);
  }
  raw += "Content-Type: text/plain\r\n\r\ncore\r\n";
  // Such mail has to end in an ordinary error, not in a partial message.
  const Error error = must_fail(normalize(kAccount, inbox(), raw, {}));
  EXPECT_EQ(error.text(), "could not parse message");
}

TEST(FindMessagePart, GivesTheContentTypeAsWritten) {
  // A type without a subtype is completed with octet-stream, and parameters and the space before
  // the semicolon are dropped. A missing header gives application/octet-stream here, although
  // normalize reads such a message as plain text.
  const struct {
    std::string_view header;
    std::string_view type;
  } cases[] = {
      {"Content-Type: Image/PNG; name=a.png\r\n", "Image/PNG"},
      {"Content-Type: application\r\n", "application/octet-stream"},
      {"Content-Type: text ; charset=utf-8\r\n", "text/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    // An empty header leaves a blank line at the start, that is, a message with no headers. Part 0
    // is the message itself when it is not a multipart.
    const auto part = must(find_message_part(std::format("{}\r\nbody", c.header), 0));
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(part->content_type, c.type) << c.header;
  }
}

TEST(Normalize, FallbackIdIsAStableHashOfTheBytes) {
  const std::string raw = "Subject: x\r\n\r\nbody\r\n";
  // The literal pins both the hash and its format; comparing two calls with each other would not
  // notice a change in either.
  EXPECT_EQ(fallback_message_id(raw), "zarno-nomsgid-f770ebd17b17a902");
  EXPECT_EQ(read(raw).message_id, "zarno-nomsgid-f770ebd17b17a902");
  EXPECT_NE(fallback_message_id("Subject: y\r\n\r\nbody\r\n"), fallback_message_id(raw));
  // A message with no references starts its own thread, so the fallback id also becomes the thread
  // key.
  EXPECT_THAT(read(raw).tags, ::testing::Contains("thread:zarno-nomsgid-f770ebd17b17a902"));
}

TEST(NormalizeSent, FilesTheMessageAsSentMail) {
  // The sender is an alias that differs from the account's address, and the message is still filed
  // as dir:sent. It has no Date header, and date stays empty.
  const std::string raw = "From: Me <Alias@Example.com>\r\nMessage-ID: <s@x>\r\n\r\nhi";
  const NormalizedMessage sent =
      must(normalize_sent(kAccount, "alias@example.com", std::nullopt, raw));
  EXPECT_EQ(sent.provider_ref, std::nullopt);
  EXPECT_EQ(sent.date, std::nullopt);
  EXPECT_THAT(sent.tags, ElementsAre("account:work", "folder:Sent", "role:sent", "dir:sent",
                                     "bulk-only", "thread:s@x"));
}

// Mail is read on several threads at once, in charsets whose converters are loaded, shared and
// let go meanwhile: each message must come out as it does when read alone.
TEST(Normalize, ReadOnSeveralThreadsAtOnceEachComesOutAsAlone) {
  struct Charset {
    std::string_view name;
    std::string_view text;  // Quoted-printable.
  };
  // The texts are written so that the same escapes are valid in an encoded header word and in a
  // quoted-printable body, which lets one field serve both.
  constexpr Charset kCharsets[] = {
      {"iso-8859-1", "caf=E9"},           {"windows-1252", "=805"},      {"iso-8859-15", "=A45"},
      {"koi8-r", "=D0=D2=C9=D7=C5=D4"},   {"shift_jis", "=93=FA=96=7B"}, {"big5", "=A4=A4=A4=E5"},
      {"iso-2022-jp", "=1B$BF|K\\=1B(B"}, {"utf-8", "=E2=9C=93"}};
  // There are 8 charsets and 16 threads, so two messages share each charset: indexes 0 and 8 both
  // use iso-8859-1.
  constexpr int kThreads = 2 * std::size(kCharsets);
  auto raw_of = [&](int index) {
    const Charset& charset = kCharsets[index % std::size(kCharsets)];
    // The index goes into the subject and the Message-ID, so a result that ends up in the wrong
    // message is noticed. In an encoded header word the underscore stands for a space.
    return std::format(
        "From: =?{0}?q?{1}?= <a@example.org>\r\nTo: me@example.com\r\n"
        "Subject: =?{0}?q?{1}_{2}?=\r\nMessage-ID: <{2}@example.org>\r\n"
        "Date: Tue, 1 Dec 2026 10:00:00 +0100\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset={0}\r\nContent-Transfer-Encoding: quoted-printable\r\n"
        "\r\n{1}\r\n",
        charset.name, charset.text, index);
  };
  // Sized before the threads start, so that each one writes only its own element and the vector
  // never reallocates.
  std::vector<NormalizedMessage> together(kThreads);
  platform::at_once(kThreads, [&](int index) { together[index] = read(raw_of(index)); });
  for (int index = 0; index < kThreads; ++index) EXPECT_EQ(together[index], read(raw_of(index)));
  // The comparison above would also pass if both readings were wrong in the same way, so two
  // subjects are checked against their real text.
  EXPECT_EQ(together[0].subject, "café 0");
  EXPECT_EQ(together[3].subject, "привет 3");
}

TEST(StripLeadingStylesheet, RemovesOnlyWhatLooksLikeStyleSheetText) {
  // These two lengths mark the limit for a selector: 200 characters are still taken as CSS, 201
  // are taken as prose.
  const std::string selector_200(200, 'a');
  const std::string selector_201(201, 'a');
  // A block must contain a colon to count as CSS, so {is} stays. The first case loses its comment,
  // two rules and the white space after them, leaving "Hello ". An unclosed comment or block, or a
  // line break before the brace, ends the stripping, though leading space is still trimmed.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"  /* c */ p { margin: 0 } .note{color:red}\n Hello ", "Hello "},
      {"Dear all. Here {is} a brace", "Dear all. Here {is} a brace"},
      {"x { nothing here } tail", "x { nothing here } tail"},
      {"@media screen { p { color: red } } Body", "Body"},
      {" /* never closed p{a:b}", "/* never closed p{a:b}"},
      {selector_200 + "{a:b}Text", "Text"},
      {selector_201 + "{a:b}Text", selector_201 + "{a:b}Text"},
      {"p\n{a:b} x", "p\n{a:b} x"},
      {"p { a: b", "p { a: b"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_leading_stylesheet(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zarno::server
