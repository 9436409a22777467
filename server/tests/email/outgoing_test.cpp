/*
 * Builds messages with to_rfc822 and reads the bytes back in three ways: with small helpers on the
 * raw header, with find_message_part and normalize, and with Python's email package as an
 * independent parser. A test starts from plain(), changes what it is about and renders with the
 * fixed kDate, so that the expected texts stay constant. Tests that use Python write the messages
 * and a script into a temporary folder and need python3 to be found. The envelope's recipients are
 * checked apart from the header, because they are bare addresses while the fields may carry names.
 */
#include "server/src/email/outgoing.hpp"

#include <cstdio>
#include <fstream>
#include <string>

#include <boost/json/parse.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tests/support/at_once.hpp"
#include "platform/tests/support/child.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/normalize/normalize.hpp"

namespace zarno::server {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using namespace std::chrono_literals;

// 10:00 UTC, written in a zone an hour ahead.
const MessageDate kDate{std::chrono::sys_days{2026y / std::chrono::December / 1} + 10h, 60min};

// The smallest message the tests build on: no sender's name, HTML or attachments, so it has a
// single text part. The message id is given without its angle brackets, which the rendering adds.
OutgoingMessage plain() {
  OutgoingMessage message;
  message.message_id = "0123456789abcdef0123456789abcdef@zarno";
  message.from_email = "me@example.com";
  message.to = {"you@example.org"};
  message.subject = "Hello";
  message.body_text = "Hi.";
  return message;
}

// The header block of a built message, line ends kept.
std::string header_of(std::string_view bytes) {
  // Cuts after the line end of the last field and before the blank line, so every line of the
  // result ends in CRLF. The helpers below rely on that, and the bytes must contain a blank line.
  return std::string(bytes.substr(0, bytes.find("\r\n\r\n") + 2));
}

// The names of the header fields, in order.
std::vector<std::string> field_names(std::string_view bytes) {
  std::vector<std::string> names;
  const std::string header = header_of(bytes);
  std::size_t at = 0;
  // Steps from line to line. Since the block ends in CRLF, the search for a line end succeeds as
  // long as a character is left.
  while (at < header.size()) {
    const auto end = header.find("\r\n", at);
    const std::string_view line = std::string_view(header).substr(at, end - at);
    // A line that starts with a blank or a tab continues the field above it and has no name of its
    // own.
    if (!line.starts_with(' ') && !line.starts_with('\t')) {
      names.emplace_back(line.substr(0, line.find(':')));
    }
    at = end + 2;
  }
  return names;
}

// The value of the header field, its folds undone.
std::string unfolded_field(std::string_view bytes, std::string_view name) {
  std::string header = header_of(bytes);
  // Removes the line end but keeps the blank after it: "a\r\n b" becomes "a b". Each round removes
  // one fold, so the loop ends.
  for (auto fold = header.find("\r\n "); fold != std::string::npos; fold = header.find("\r\n ")) {
    header.erase(fold, 2);
  }
  // The 4 stands for the line end before the name and the colon and blank after it: for "To" the
  // value starts 6 characters on. The first field of a header cannot be found this way, having no
  // line end before it.
  const auto start = header.find(std::format("\r\n{}: ", name)) + name.size() + 4;
  return header.substr(start, header.find("\r\n", start) - start);
}

TEST(OutgoingMessage, WritesTheFieldsInTheirOrder) {
  OutgoingMessage message = plain();
  message.cc = {"c@example.org"};
  message.bcc = {"b@example.org"};
  message.in_reply_to = "parent@example.org";
  message.references = std::vector<std::string>{"root@example.org", "parent@example.org"};
  const std::string bytes = must(message.to_rfc822(kDate));
  // Bcc is written like the others here; without_bcc takes it out of the bytes later.
  EXPECT_THAT(field_names(bytes),
              ::testing::ElementsAre("From", "Message-ID", "To", "Subject", "Cc", "Bcc",
                                     "In-Reply-To", "References", "Date", "MIME-Version",
                                     "Content-Type", "Content-Transfer-Encoding"));
  const std::string header = header_of(bytes);
  EXPECT_THAT(header, HasSubstr("From: <me@example.com>\r\n"));
  EXPECT_THAT(header, HasSubstr("Message-ID: <0123456789abcdef0123456789abcdef@zarno>\r\n"));
  EXPECT_THAT(header, HasSubstr("To: <you@example.org>\r\n"));
  EXPECT_THAT(header, HasSubstr("References: <root@example.org> <parent@example.org>\r\n"));
  // The instant is 10:00 UTC and the offset 60 minutes, so the field shows 11:00 with +0100.
  EXPECT_THAT(header, HasSubstr("Date: Tue, 01 Dec 2026 11:00:00 +0100\r\n"));
  EXPECT_THAT(header, HasSubstr("MIME-Version: 1.0\r\n"));
  EXPECT_THAT(header, HasSubstr("charset=utf-8"));
  // The first line feed stands right behind the first carriage return, so no bare line feed comes
  // before it.
  EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << "lines end in CRLF";
}

TEST(OutgoingMessage, LeavesOutWhatIsAbsentAndKeepsAnEmptyTo) {
  OutgoingMessage message = plain();
  // To and Subject are written even when empty, while Cc and References, which are not set, leave
  // no field at all.
  message.to.clear();
  message.bcc = {"hidden@example.org"};
  message.in_reply_to = "parent@example.org";
  message.subject.clear();
  const std::string bytes = must(message.to_rfc822(kDate));
  EXPECT_THAT(
      field_names(bytes),
      ::testing::ElementsAre("From", "Message-ID", "To", "Subject", "Bcc", "In-Reply-To", "Date",
                             "MIME-Version", "Content-Type", "Content-Transfer-Encoding"));
  EXPECT_THAT(header_of(bytes), HasSubstr("Bcc: <hidden@example.org>\r\n"));
  const std::string sent = without_bcc(bytes);
  EXPECT_THAT(sent, Not(HasSubstr("hidden@example.org")));
  // The sizes differ by exactly the one line, so nothing else was taken out or rewritten.
  EXPECT_EQ(sent.size() + std::string_view("Bcc: <hidden@example.org>\r\n").size(), bytes.size());
}

TEST(OutgoingMessage, RefusesValuesThatWouldAddAHeaderLine) {
  // These values are written as they are and cannot be encoded, so a line break in them has to be
  // refused. The entries try CRLF, a lone line feed and a lone carriage return, and one also
  // closes the angle bracket early.
  const std::function<void(OutgoingMessage&)> changes[] = {
      [](OutgoingMessage& m) { m.message_id = "a@b\r\nBcc: x@y"; },
      [](OutgoingMessage& m) { m.from_email = "me@example.com\nBcc: x@y"; },
      [](OutgoingMessage& m) { m.to = {"you@example.org\r\nX-Evil: 1"}; },
      [](OutgoingMessage& m) { m.cc = {"c@x\n"}; },
      [](OutgoingMessage& m) { m.bcc = {"b@x\r"}; },
      [](OutgoingMessage& m) { m.in_reply_to = "p@x\r\nX: y"; },
      [](OutgoingMessage& m) { m.references = std::vector<std::string>{"r@x>\r\n<s@x"}; },
      [](OutgoingMessage& m) { m.attachments = {{"1", "a.txt", "text/plain\r\nX-Evil: 1", "x"}}; },
  };
  for (const auto& change : changes) {
    // Starts afresh for each change, so that a refusal can only come from that one value.
    OutgoingMessage message = plain();
    change(message);
    must_fail(message.to_rfc822(kDate));
  }
}

TEST(OutgoingMessage, EncodesFreeTextSoThatItAddsNoHeaderLine) {
  OutgoingMessage message = plain();
  // Names and subjects are free text and may hold anything; here a line break is encoded, not
  // refused as it is in an address.
  message.from_name = "Evil\r\nBcc: x@example.org";
  message.subject = "Hi\r\nBcc: y@example.org";
  message.attachments = {{"1", "a\r\nBcc: z@example.org.txt", "text/plain", "x"}};
  message.to = {"Ana\r\nBcc: w@example.org <ana@example.org>"};
  const std::string bytes = must(message.to_rfc822(kDate));
  EXPECT_THAT(header_of(bytes), HasSubstr(" <ana@example.org>\r\n"));
  // The break sat in the display name, so the address beside it is still good for the envelope.
  EXPECT_EQ(must(envelope_recipients(message)), std::vector<std::string>{"ana@example.org"});
  EXPECT_THAT(field_names(bytes), Not(::testing::Contains("Bcc")));
  // Searches the whole message, since field_names sees the top header alone and the attachment's
  // name is written in the header of its own part.
  EXPECT_THAT(bytes, Not(HasSubstr("\nBcc:")));
}

TEST(OutgoingMessage, ShapesTheBodyByWhatItHolds) {
  OutgoingMessage message = plain();
  message.body_html = "<p>Hi.</p>";
  // An empty text beside HTML still gets its part, and it comes first, as part 1.
  message.body_text.clear();
  const std::string alternative = must(message.to_rfc822(kDate));
  EXPECT_THAT(header_of(alternative), HasSubstr("multipart/alternative"));
  const auto part = must(find_message_part(alternative, 1));
  // The lookup gives an optional, which must be checked before the lines below follow it.
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->content_type, "text/plain");
  EXPECT_EQ(part->content, "");

  OutgoingMessage attached = plain();
  // The attachment's id is ours alone: a name that no random boundary or base64 line can hold.
  attached.attachments = {
      {"stored-id-1", "data.bin", "application/octet-stream", std::string("\0\1\2", 3)}};
  const std::string mixed = must(attached.to_rfc822(kDate));
  EXPECT_THAT(header_of(mixed), HasSubstr("multipart/mixed"));
  // Parts are numbered from the root as 0, so the text is 1 and the attachment 2.
  EXPECT_EQ(must(find_message_part(mixed, 1))->content_type, "text/plain");
  EXPECT_EQ(must(find_message_part(mixed, 2))->content, std::string("\0\1\2", 3));
  EXPECT_THAT(mixed, Not(HasSubstr("stored-id")));
}

// A message with non-ASCII names, subject and attachments, read back by Python's email package
// and by our own parser.
TEST(OutgoingMessage, IsReadBackTheSameByAnotherParserAndOurs) {
  OutgoingMessage message = plain();
  message.from_name = "Zoë Ångström";
  message.to = {"one@example.org", "two@example.org"};
  message.cc = {"three@example.org"};
  // The run of 60 letters makes the subject too long for one header line, so it must be folded and
  // joined again.
  message.subject = "Grüße – 会議 " + std::string(60, 'x');
  message.body_text = "Bonjour, ça va ?\nZweite Zeile.";
  message.body_html = "<p>Bonjour, <b>ça va</b> ?</p>";
  // The length is given because the first byte is zero, where a plain literal would end. Three
  // bytes and the 7 of " binary" make 10. The blank also keeps the b from being read as part of
  // the hex escape.
  const std::string binary = std::string("\0\xff\x80 binary", 10);
  message.attachments = {{"a1", "Prüfbericht €.pdf", "application/pdf", binary},
                         {"a2", "日本語.txt", "text/plain; charset=utf-8", "テキスト"}};
  const std::string bytes = must(message.to_rfc822(kDate));

  const TempDir dir;
  const auto eml = dir / "message.eml";
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before Python opens it.
  std::ofstream(eml, std::ios::binary) << bytes;
  // Doubled braces come out of std::format as single ones, which Python needs for its dictionary;
  // {0} takes the quoted path.
  const std::string script = std::format(
      "import email, email.policy, json, sys\n"
      "m = email.message_from_binary_file(open({0}, 'rb'), policy=email.policy.default)\n"
      "body = m.get_body(('plain',))\n"
      "html = m.get_body(('html',))\n"
      "print(json.dumps({{'from': str(m['from']), 'to': str(m['to']), 'cc': str(m['cc']),\n"
      "  'subject': str(m['subject']), 'text': body.get_content(),\n"
      "  'html': html.get_content(),\n"
      "  'files': [[a.get_filename(), a.get_content_type(), a.get_payload(decode=True).hex()]\n"
      "            for a in m.iter_attachments()]}}))\n",
      quoted(eml.string()));
  const auto script_file = dir / "read.py";
  std::ofstream(script_file) << script;
  auto ran = platform::run_collecting({"python3", script_file.string()}, {}, {1});
  ASSERT_TRUE(ran) << ran.error().full();
  ASSERT_EQ(ran->status, 0) << ran->output;
  const std::string& output = ran->output;

  const boost::json::object read = boost::json::parse(output).as_object();
  EXPECT_EQ(read.at("from").as_string(), "Zoë Ångström <me@example.com>");
  EXPECT_EQ(read.at("to").as_string(), "one@example.org, two@example.org");
  EXPECT_EQ(read.at("cc").as_string(), "three@example.org");
  EXPECT_EQ(read.at("subject").as_string(), message.subject);
  EXPECT_EQ(read.at("text").as_string(), message.body_text);
  EXPECT_EQ(read.at("html").as_string(), *message.body_html);
  const auto& files = read.at("files").as_array();
  ASSERT_EQ(files.size(), 2U);
  EXPECT_EQ(files[0].as_array()[0].as_string(), "Prüfbericht €.pdf");
  EXPECT_EQ(files[0].as_array()[1].as_string(), "application/pdf");
  // The ten bytes in hex: 00, ff and 80, a blank as 20, then the letters of "binary".
  EXPECT_EQ(files[0].as_array()[2].as_string(), "00ff802062696e617279");
  EXPECT_EQ(files[1].as_array()[0].as_string(), "日本語.txt");

  // The same bytes now go through our own parser, which must find what was put in at the start.
  const NormalizedMessage ours =
      must(normalize({"work", "me@example.com"}, {.provider_ref = provider::Jmap{"e"}}, bytes, {}));
  EXPECT_EQ(ours.message_id, message.message_id);
  EXPECT_EQ(ours.from_name, message.from_name);
  EXPECT_EQ(ours.subject, message.subject);
  EXPECT_EQ(ours.to_addrs, message.to);
  EXPECT_EQ(ours.body_text, message.body_text);
  ASSERT_EQ(ours.attachments.size(), 2U);
  EXPECT_EQ(ours.attachments[0].filename, "Prüfbericht €.pdf");
  EXPECT_EQ(ours.attachments[1].filename, "日本語.txt");
  // The part id that normalize gives is the number find_message_part takes, as text.
  const auto pdf = must(find_message_part(bytes, std::stoul(ours.attachments[0].part_id)));
  EXPECT_EQ(pdf->content, binary);
}

// A file travels byte for byte: no line break added at its end, none rewritten inside it, so the
// size read back is the size attached.
TEST(OutgoingMessage, KeepsAttachedTextFilesByteForByte) {
  // The entries differ in their line ends: none, line feeds, CRLF, a lone carriage return, and a
  // line of 200 letters that the encoding has to break and mend.
  const std::vector<std::string> contents = {"hello, world", "one\ntwo\n", "crlf\r\nend\r\n",
                                             "lone\rcarriage", std::string(200, 'y') + "\n"};
  OutgoingMessage message = plain();
  for (std::size_t at = 0; at < contents.size(); ++at) {
    message.attachments.push_back(
        {std::format("a{}", at), std::format("{}.txt", at), "text/plain", contents[at]});
  }
  const std::string bytes = must(message.to_rfc822(kDate));
  const NormalizedMessage read =
      must(normalize({"work", "me@example.com"}, {.provider_ref = provider::Jmap{"e"}}, bytes, {}));
  ASSERT_EQ(read.attachments.size(), contents.size());
  for (std::size_t at = 0; at < contents.size(); ++at) {
    SCOPED_TRACE(at);
    // The size is that of the decoded content, not of its encoded form.
    EXPECT_EQ(read.attachments[at].size, contents[at].size());
    const auto part = must(find_message_part(bytes, std::stoul(read.attachments[at].part_id)));
    EXPECT_EQ(part->content, contents[at]);
  }
}

// Sends are prepared on several threads at once: each must read back as it does alone, however
// the library's shared tables (charset names, converters, time zones) fill and empty meanwhile.
TEST(OutgoingMessage, RenderedOnSeveralThreadsAtOnceReadsBackAsAlone) {
  constexpr int kThreads = 8;
  // Builds, renders and parses one message that depends on its index alone, so a second call must
  // give an equal result. The offset is 60 minutes at index 0 and -90 at index 1, where 30 - 120
  // is taken. The attachment is in Latin-1, which brings in a second charset beside UTF-8.
  auto rendered = [](int index) {
    OutgoingMessage message = plain();
    message.message_id = std::format("{}@zarno", index);
    message.from_name = "Zoë Ångström";
    message.subject = std::format("Grüße – 会議 {}", index);
    message.body_html = "<p>Bonjour, <b>ça va</b> ?</p>";
    message.attachments = {{"a", "Prüfbericht.txt", "text/plain; charset=iso-8859-1", "caf\xe9"}};
    // Some share a UTC offset, the others have one each.
    const MessageDate date{kDate.at, std::chrono::minutes(index % 4 == 0 ? 60 : index * 30 - 120)};
    const std::string bytes = must(message.to_rfc822(date));
    return must(
        normalize({"work", "me@example.com"}, {.provider_ref = provider::Jmap{"e"}}, bytes, {}));
  };
  // Sized beforehand, so each thread writes a slot of its own and no lock is needed.
  std::vector<NormalizedMessage> together(kThreads);
  platform::at_once(kThreads, [&](int index) { together[index] = rendered(index); });
  // The second rendering runs on this thread alone and serves as the reference.
  for (int index = 0; index < kThreads; ++index) EXPECT_EQ(together[index], rendered(index));
  // Compares with a written-out text as well, since two equally wrong results would pass the loop
  // above.
  EXPECT_EQ(together[1].subject, "Grüße – 会議 1");
}

// Every line of a built message, CRLF aside, is at most 998 octets, and a header's lines 78
// characters: a pasted paragraph in the text or the HTML, a pasted link as the subject, a long
// name with blanks or without, or a long file name (a forwarded file keeps the name it came with)
// is folded or encoded so that it can travel, and reads back as written.
TEST(OutgoingMessage, KeepsEveryLineWithinTheLimitAndReadsBackAsWritten) {
  const std::string paragraph = "A pasted paragraph, " + std::string(1700, 'x') + " and its end.";
  const std::string link = "https://example.org/?q=" + std::string(1200, 'a');
  // Holds no blank where a line could be folded, and has a character beyond ASCII in the middle of
  // its length.
  const std::string word = "Grüße" + std::string(700, 'x') + "€" + std::string(700, 'y');
  std::string spaced;
  std::string spaced_beyond_ascii;
  while (spaced.size() < 1100) spaced += "Elliot Hart ";
  while (spaced_beyond_ascii.size() < 1100) spaced_beyond_ascii += "Ana Müller Zoë ";
  // The loops leave a blank at the end, which is dropped so that the names end in a letter. The 12
  // bytes of "Elliot Hart " reach 1104 after 92 rounds, and 1103 remain. In the second text, too,
  // the last byte is a plain blank, so no UTF-8 character is cut.
  spaced.pop_back();
  spaced_beyond_ascii.pop_back();
  // A case gives the values it is about and leaves the rest to the defaults. The encoding is read
  // only when there is HTML, so the others leave it empty.
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> html;
    std::string encoding;  // Of the HTML part.
    std::string subject = "Hello";
    std::optional<std::string> from_name = std::nullopt;
    std::string filename = "notes.txt";
  } cases[] = {
      {"a long plain line", paragraph, std::nullopt, ""},
      {"a long HTML line", "Short.", "<p>" + paragraph + "</p>", "quoted-printable"},
      {"long non-ASCII lines in both", "Grüße " + paragraph, "<p>Grüße " + paragraph + "</p>",
       "quoted-printable"},
      {"short ASCII lines", "Short.", "<p>Short.</p>", "7bit"},
      {"a pasted link as the subject", "Short.", std::nullopt, "", link},
      {"a long word beyond ASCII as the subject", "Short.", std::nullopt, "", "See " + word},
      {"names without blanks", "Short.", std::nullopt, "", "Hello", link},
      {"names beyond ASCII without blanks", "Short.", std::nullopt, "", "Hello", word},
      {"long names with blanks", "Short.", std::nullopt, "", "Hello", spaced},
      {"long names with blanks in quotes", "Short.", std::nullopt, "", "Hello", "Hart, " + spaced},
      {"long names beyond ASCII with blanks", "Short.", std::nullopt, "", "Hello",
       spaced_beyond_ascii},
      {"a long file name", "Short.", std::nullopt, "", "Hello", std::nullopt, spaced + ".txt"},
      {"a long file name beyond ASCII", "Short.", std::nullopt, "", "Hello", std::nullopt,
       spaced_beyond_ascii + ".txt"},
      {"a long file name without blanks", "Short.", std::nullopt, "", "Hello", std::nullopt,
       word + ".txt"},
  };
  const TempDir dir;
  std::vector<std::string> files;
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    OutgoingMessage message = plain();
    message.subject = each.subject;
    message.from_name = each.from_name;
    // Quoted, as a name that holds a colon must be.
    if (each.from_name) message.to = {std::format("\"{}\" <you@example.org>", *each.from_name)};
    message.body_text = each.text;
    message.body_html = each.html;
    message.attachments = {{"a", each.filename, "text/plain", "x"}};
    const std::string bytes = must(message.to_rfc822(kDate));
    const std::string header = header_of(bytes);
    // Steps through the lines without their CRLF. A last line without one ends at the size of the
    // message, and adding 2 then ends the loop.
    for (std::size_t at = 0; at < bytes.size();) {
      const auto end = std::min(bytes.find("\r\n", at), bytes.size());
      ASSERT_LE(end - at, 998U) << bytes.substr(at, 80);
      // Lines that end inside the top header have the tighter limit. Once encoded it is plain
      // ASCII, so octets and characters are the same number.
      if (end < header.size()) EXPECT_LE(end - at, 78U) << bytes.substr(at, end - at);
      at = end + 2;
    }
    // Parts in order: the mixed root, the alternative when there is HTML, the text, the HTML.
    EXPECT_EQ(must(find_message_part(bytes, each.html ? 2 : 1))->content, each.text);
    // With HTML the numbers are 0 for the root, 1 for the alternative, 2 for the text and 3 for
    // the HTML.
    if (each.html) {
      EXPECT_EQ(must(find_message_part(bytes, 3))->content, *each.html);
      EXPECT_THAT(bytes, HasSubstr("Content-Type: text/html; charset=utf-8\r\n"
                                   "Content-Transfer-Encoding: " +
                                   each.encoding + "\r\n"));
    }
    const NormalizedMessage read = must(
        normalize({"work", "me@example.com"}, {.provider_ref = provider::Jmap{"e"}}, bytes, {}));
    EXPECT_EQ(read.subject, each.subject);
    EXPECT_EQ(read.from_name, each.from_name);
    // The name given with the recipient must not end up in the address.
    EXPECT_EQ(read.to_addrs, std::vector<std::string>{"you@example.org"});
    // Normalizing keeps the address alone, so the name is checked on the raw field, its folds
    // undone first. In the cases without a name both sides are empty optionals.
    EXPECT_EQ(recipient(unfolded_field(bytes, "To")).name, each.from_name);
    ASSERT_EQ(read.attachments.size(), 1U);
    EXPECT_EQ(read.attachments.front().filename, each.filename);
    // The count of files so far serves as the name, and the list keeps the order of the cases, on
    // which the comparison at the end relies.
    const auto eml = dir / std::format("{}.eml", files.size());
    std::ofstream(eml, std::ios::binary) << bytes;
    files.push_back(eml.string());
  }
  // Another mail program reads the file's name both in the Content-Type and in the
  // Content-Disposition, whole.
  const auto script = dir / "read.py";
  // Takes the files from the command line and picks from each the first part with a content
  // disposition, the attachment. The two names are read from the parsed parameters, where the
  // parser has already joined and decoded them.
  std::ofstream(script) << "import email, email.policy, json, sys\n"
                           "read = []\n"
                           "for name in sys.argv[1:]:\n"
                           "  m = email.message_from_binary_file(open(name, 'rb'),\n"
                           "                                     policy=email.policy.default)\n"
                           "  file = [p for p in m.walk() if p.get_content_disposition()][0]\n"
                           "  read.append([file['content-type'].params.get('name'),\n"
                           "               file['content-disposition'].params.get('filename')])\n"
                           "print(json.dumps(read))\n";
  std::vector<std::string> command{"python3", script.string()};
  command.insert(command.end(), files.begin(), files.end());
  auto ran = platform::run_collecting(command, {}, {1});
  ASSERT_TRUE(ran) << ran.error().full();
  ASSERT_EQ(ran->status, 0) << ran->output;
  const auto read = boost::json::parse(ran->output).as_array();
  // One answer for each case; a shorter list would leave cases unchecked in the loop below.
  ASSERT_EQ(read.size(), std::size(cases));
  for (std::size_t at = 0; at < read.size(); ++at) {
    SCOPED_TRACE(cases[at].name);
    const auto& names = read[at].as_array();
    EXPECT_EQ(names[0], boost::json::value(cases[at].filename));
    EXPECT_EQ(names[1], boost::json::value(cases[at].filename));
  }
}

// A recipient may carry a display name: it is written before the address, encoded where it is
// not plain ASCII or would break the field, read back by another parser as given, and the
// envelope takes the address alone.
TEST(OutgoingMessage, KeepsTheRecipientsNames) {
  // The third entry pins just the start of the field: "Ana" stays plain, and an encoded word
  // follows, whose exact form is left open.
  const struct {
    std::string entry;
    std::string field;  // The start of To as written.
    std::string read;   // To as Python's email package reads it back.
  } cases[] = {
      {"ana@example.org", "<ana@example.org>", "ana@example.org"},
      {"Elliot Hart <elliot@example.org>", "Elliot Hart <elliot@example.org>",
       "Elliot Hart <elliot@example.org>"},
      {"Ana Müller <ana@example.org>", "Ana =?", "Ana Müller <ana@example.org>"},
      {"\"Hart, Elliot\" <elliot@example.org>", "\"Hart, Elliot\" <elliot@example.org>",
       "\"Hart, Elliot\" <elliot@example.org>"},
  };
  const TempDir dir;
  std::string files;
  for (std::size_t at = 0; at < std::size(cases); ++at) {
    const auto& each = cases[at];
    SCOPED_TRACE(each.entry);
    OutgoingMessage message = plain();
    message.to = {each.entry};
    message.cc = {each.entry};
    const std::string bytes = must(message.to_rfc822(kDate));
    EXPECT_THAT(header_of(bytes), HasSubstr("\r\nTo: " + each.field));
    EXPECT_THAT(header_of(bytes), HasSubstr("\r\nCc: " + each.field));
    const auto address =
        each.entry.substr(each.entry.find('<') == std::string::npos ? 0 : each.entry.find('<') + 1);
    // The same entry stands in Cc and would appear a second time in the envelope.
    message.cc.clear();
    EXPECT_EQ(must(envelope_recipients(message)),
              std::vector<std::string>{address.substr(0, address.find('>'))});
    const auto eml = dir / std::format("{}.eml", at);
    std::ofstream(eml, std::ios::binary) << bytes;
    // Each path is followed by a comma, the last one too, which a Python list allows.
    files += quoted(eml.string()) + ",";
  }
  const auto script = dir / "read.py";
  std::ofstream(script) << std::format(
      "import email, email.policy\n"
      "for name in [{}]:\n"
      "  print(str(email.message_from_binary_file(open(name, 'rb'),\n"
      "            policy=email.policy.default)['to']))\n",
      files);
  auto ran = platform::run_collecting({"python3", script.string()}, {}, {1});
  ASSERT_TRUE(ran) << ran.error().full();
  ASSERT_EQ(ran->status, 0) << ran->output;
  std::string expected;
  // The script prints one line for each file in the order of the cases, so the whole output can be
  // compared at once.
  for (const auto& each : cases) expected += each.read + "\n";
  EXPECT_EQ(ran->output, expected);
}

TEST(EnvelopeRecipients, WalksToCcBccAndStopsAtTheFirstBadEntry) {
  OutgoingMessage message = plain();
  message.to = {"a@example.org"};
  message.cc = {"b@example.org"};
  message.bcc = {"a@example.org"};
  // The order is To, Cc, Bcc, and an address given twice is kept twice.
  EXPECT_THAT(must(envelope_recipients(message)),
              ::testing::ElementsAre("a@example.org", "b@example.org", "a@example.org"));

  // Both entries are bad. The error names the first, so the walk did not go on to the second.
  message.to = {"Not An Address", "c@@"};
  const Error error = must_fail(envelope_recipients(message));
  EXPECT_EQ(error.text(), "invalid SMTP recipient address \"Not An Address\"");
  EXPECT_EQ(missing_smtp_host("home").text(), "IMAP account home is missing smtp_host");
}

}  // namespace
}  // namespace zarno::server
