/*
 * Builds small messages, passes them through normalize and compares the list of tags, order
 * included. mixed and part assemble multipart mail, tags_of normalizes it with metadata that names
 * no folders, and middle cuts away the tags that are the same kind in all cases. The main table
 * then states only what a header or attachment adds, while the later tests check sender,
 * direction, thread key and the full order.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/src/normalize/normalize.hpp"

namespace zarno::server {
namespace {

using ::testing::ElementsAre;

constexpr MailAccount kAccount{"work", "me@example.com"};

// The set of own addresses defaults to the account's address; mail from an address in it is tagged
// dir:sent.
std::vector<std::string> tags_of(std::string_view raw,
                                 const std::set<std::string>& own = {"me@example.com"}) {
  // No folders are set, so no folder or role tags appear and the list starts with exactly account
  // and direction, which middle relies on.
  provider::ProviderMetadata metadata;
  metadata.provider_ref = provider::Jmap{"e1"};
  return must(normalize(kAccount, metadata, raw, own)).tags;
}

// The tags between the fixed head (account, direction) and the thread key at the end.
std::vector<std::string> middle(std::vector<std::string> tags) {
  // Needs at least three tags, two in front and one at the end. For example account:work,
  // dir:received, to:me, thread:m@x becomes to:me.
  tags.erase(tags.begin(), tags.begin() + 2);
  tags.pop_back();
  return tags;
}

// Extra headers are placed before Content-Type and must each end with a line break. The plain
// first part serves as the body, so the parts passed in become attachments.
std::string mixed(std::string_view headers, std::string_view parts) {
  return std::format(
      "From: a@example.org\r\nMessage-ID: <m@x>\r\n{}Content-Type: multipart/mixed; "
      "boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n{}--B--\r\n",
      headers, parts);
}

// Unlike in mixed, the headers are given without a final line break, since the blank line is added
// here.
std::string part(std::string_view headers, std::string_view body = "x") {
  return std::format("--B\r\n{}\r\n\r\n{}\r\n", headers, body);
}

TEST(SystemTags, FollowTheMessage) {
  // Most rows expect bulk-only because neither To nor Cc names the account; Bcc and Delivered-To
  // do not count. The first METHOD line of a calendar file wins, so CANCEL beats REPLY, but an
  // unknown method such as PUBLISH is passed over in favour of the next calendar part. A list id
  // is taken from inside its brackets, or whole if the bracket is never closed.
  const struct {
    std::string name;
    // Either a complete message from mixed, or only the headers and body that matter, without a
    // sender.
    std::string raw;
    std::vector<std::string> middle;
  } cases[] = {
      {"addressed in To in any case", "To: ME@Example.Com\r\n\r\n", {"to:me"}},
      {"addressed only in Cc", "To: x@y\r\nCc: me@example.com\r\n\r\n", {"cc:me"}},
      {"reached only through Bcc or Delivered-To",
       "Bcc: me@example.com\r\nDelivered-To: me@example.com\r\n\r\n",
       {"bulk-only"}},
      {"pdf in mixed case, two images, a Word document",
       mixed("", part("Content-Type: Application/PDF") + part("Content-Type: image/png") +
                     part("Content-Type: image/gif") + part("Content-Type: application/msword")),
       {"bulk-only", "has:attachment", "has:pdf", "has:image", "has:doc"}},
      {"calendar method parameter",
       mixed("", part("Content-Type: text/calendar; method=REQUEST")),
       {"bulk-only", "has:attachment", "has:calendar", "has:calendar:request"}},
      {"calendar file with a METHOD line",
       mixed("", part("Content-Type: application/octet-stream; name=\"INVITE.ICS\"",
                      "BEGIN:VCALENDAR\r\nMETHOD:CANCEL\r\nMETHOD:REPLY")),
       {"bulk-only", "has:attachment", "has:calendar", "has:calendar:cancel"}},
      {"unknown method, then a reply",
       mixed("", part("Content-Type: text/calendar; method=PUBLISH") +
                     part("Content-Type: application/ics", "METHOD: Reply")),
       {"bulk-only", "has:attachment", "has:calendar", "has:calendar:reply"}},
      {"calendar content class alone",
       "Content-Class: urn:content-classes:calendarmessage\r\n\r\n",
       {"bulk-only", "has:calendar"}},
      {"spaces and RE:", "Subject:   RE: hi\r\n\r\n", {"bulk-only", "reply"}},
      {"Re: Fwd: is a reply only", "Subject: Re: Fwd: x\r\n\r\n", {"bulk-only", "reply"}},
      {"FW: is neither", "Subject: FW: x\r\n\r\n", {"bulk-only"}},
      {"References and Fwd:",
       "References: <r@x>\r\nSubject: Fwd: x\r\n\r\n",
       {"bulk-only", "reply", "fwd"}},
      {"multipart/signed",
       "Content-Type: multipart/signed; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\n"
       "x\r\n--B\r\nContent-Type: application/pgp-signature\r\n\r\nsig\r\n--B--\r\n",
       {"bulk-only", "has:attachment", "signed"}},
      {"S/MIME enveloped",
       "Content-Type: application/pkcs7-mime; smime-type=enveloped-data\r\n\r\nAA\r\n",
       {"bulk-only", "has:attachment", "encrypted"}},
      {"S/MIME signed data",
       "Content-Type: application/x-pkcs7-mime; smime-type=Signed-Data\r\n\r\nAA\r\n",
       {"bulk-only", "has:attachment", "signed"}},
      {"S/MIME without smime-type",
       "Content-Type: application/pkcs7-mime\r\n\r\nAA\r\n",
       {"bulk-only", "has:attachment", "encrypted"}},
      {"list with a name and an id in brackets",
       "List-Id: \"Weekly, news\" <weekly.lists.example.org>\r\nList-Unsubscribe: <mailto:u@x>\r\n"
       "Precedence: Bulk\r\n\r\n",
       {"bulk-only", "list", "list:weekly.lists.example.org", "unsub", "bulk"}},
      {"list id with an unclosed bracket",
       "List-Id: news <news.example\r\n\r\n",
       {"bulk-only", "list", "list:news <news.example"}},
      {"empty list id, junk precedence",
       "List-Id:\r\nPrecedence: junk\r\n\r\n",
       {"bulk-only", "list"}},
      {"Auto-Submitted no", "Auto-Submitted: No\r\n\r\n", {"bulk-only"}},
      {"Auto-Submitted auto-replied",
       "Auto-Submitted: auto-replied\r\n\r\n",
       {"bulk-only", "auto"}},
  };
  for (const auto& c : cases) {
    // Rows built with mixed already begin with a From header and must not get a second one.
    const std::string raw = c.raw.starts_with("From:") ? c.raw : "From: a@example.org\r\n" + c.raw;
    // Rows without a Message-ID still end in a thread tag, made from the fallback id, so middle
    // can drop the last tag in all cases.
    EXPECT_EQ(middle(tags_of(raw)), c.middle) << c.name;
  }
}

TEST(SystemTags, NoReplySenders) {
  // The match ignores case and also covers notifications, whereas an address that merely contains
  // reply, as below, is not enough.
  for (const std::string_view from : {"no-reply@x.org", "DoNotReply@x.org", "notifications@x"}) {
    EXPECT_THAT(tags_of(std::format("From: {}\r\n\r\n", from)), ::testing::Contains("noreply"))
        << from;
  }
  EXPECT_THAT(tags_of("From: reply@x.org\r\n\r\n"), ::testing::Not(::testing::Contains("noreply")));
}

TEST(SystemTags, DirectionAndThreadKey) {
  // The own address is recognised in capitals and with a display name. In the next check there is
  // no sender at all, and the message counts as received.
  EXPECT_THAT(tags_of("From: \"Me\" <ME@EXAMPLE.COM>\r\nMessage-ID: <own@x>\r\n\r\n"),
              ElementsAre("account:work", "dir:sent", "bulk-only", "thread:own@x"));
  EXPECT_THAT(tags_of("Message-ID: <anon@x>\r\n\r\n"),
              ElementsAre("account:work", "dir:received", "bulk-only", "thread:anon@x"));
  // The thread key is the first id in References, then the first in In-Reply-To, and the message's
  // own id only when both are missing.
  EXPECT_EQ(tags_of("References: <a@x> <b@x>\r\nIn-Reply-To: <b@x>\r\n\r\n").back(), "thread:a@x");
  EXPECT_EQ(tags_of("In-Reply-To: <b@x> <c@x>\r\n\r\n").back(), "thread:b@x");
}

TEST(SystemTags, ComeInTheirOrder) {
  // Built by hand because tags_of sets no folders. The second folder has no role, so folder:Lists
  // is not followed by a role tag.
  provider::ProviderMetadata metadata;
  metadata.folders = {{"INBOX", "inbox"}, {"Lists", std::nullopt}};
  metadata.provider_ref = provider::Jmap{"e1"};
  const std::string raw =
      mixed("To: me@example.com\r\nReferences: <root@x>\r\nList-Id: <dev.example.org>\r\n",
            part("Content-Type: application/zip; name=a.zip"));
  // A zip file gives has:attachment and no tag for its kind. The set of own addresses is empty
  // here, so to:me comes from the account's address alone.
  EXPECT_THAT(must(normalize(kAccount, metadata, raw, {})).tags,
              ElementsAre("account:work", "folder:INBOX", "role:inbox", "folder:Lists",
                          "dir:received", "to:me", "has:attachment", "reply", "list",
                          "list:dev.example.org", "thread:root@x"));
}

}  // namespace
}  // namespace zarno::server
