#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/src/api/read_records.hpp"
#include "server/src/bucket/drafts.hpp"
#include "server/src/bucket/identities.hpp"

// The contents of the compose window and the ways a message comes to be written: a new message,
// a stored draft reopened, a reply, a reply to all and a forward. Everything here is a pure value
// function and may be called from any thread; the compose slot that owns the window's message
// guards it with its own lock.
namespace zarno::compose {

using server::IdentityRecord;
using server::api::ThreadMessageResponse;
using server::bucket::Draft;
using server::bucket::DraftAttachmentInput;

// What the user can change of a message, as it stood when the message was built: a message whose
// contents still equal its opening holds nothing worth keeping. The From address and the
// plain-text body are left out, so changing only those is no edit.
struct Opening {
  std::string to;
  std::string cc;
  std::string bcc;
  std::string subject;
  std::string body_html;
  std::vector<std::string> attachment_ids;

  bool operator==(const Opening&) const = default;
};

// One message of the compose window. The address fields hold bare addresses separated by commas,
// as the user sees them; `body_text` is filled by the body editor.
struct Message {
  // The id under which the message is kept as a draft.
  std::string id;
  std::string from;
  std::string to;
  std::string cc;
  std::string bcc;
  std::string subject;
  std::string body_html;
  std::string body_text;
  // In the order shown; those of a reopened draft carry no content, which stays in the store.
  std::vector<DraftAttachmentInput> attachments;
  // Known addresses with their display names, offered by the address fields.
  std::vector<std::pair<std::string, std::string>> people;
  Opening opening;
  // The message id of the message answered.
  std::optional<std::string> reply_to;
  // The Message-ID it goes out under, chosen when it is handed over for sending, so that whether
  // it went can be told from Sent after a stop.
  std::optional<std::string> message_id;
  // The message is a draft that the store already holds.
  bool stored = false;
  // The user asked to see the Cc and Bcc rows.
  bool extra = false;
  bool forwarded = false;

  bool operator==(const Message&) const = default;

  // A new, empty message from the default identity, with its signature under an empty paragraph.
  // Its id is the time given, as Unix milliseconds.
  static Message blank(const std::vector<IdentityRecord>& identities,
                       std::chrono::system_clock::time_point now);

  // A stored draft, ready to edit.
  static Message draft(const Draft& stored);

  // The answer to the sender (or, for a message of one's own, to its other recipients), from the
  // identity it was sent to, with the earlier text quoted above the signature.
  static Message reply(const std::vector<IdentityRecord>& identities,
                       const ThreadMessageResponse& answered,
                       std::chrono::system_clock::time_point now);

  // The reply addressed to everyone on the message but oneself, each address once.
  static Message reply_all(const std::vector<IdentityRecord>& identities,
                           const ThreadMessageResponse& answered,
                           std::chrono::system_clock::time_point now);

  // The message passed on with its header lines and text quoted and its attachments carried
  // along. `date` is the forwarded message's date as shown, or empty.
  static Message forward(const std::vector<IdentityRecord>& identities,
                         const ThreadMessageResponse& forwarded, std::string_view date,
                         std::vector<DraftAttachmentInput> attachments,
                         std::chrono::system_clock::time_point now);

  // The message with the thread's senders offered by name: the first display name met for each
  // address is kept.
  static Message named(Message message, const std::vector<ThreadMessageResponse>& thread);

  // The message's contents, to compare with its opening.
  Opening contents() const;

  // Whether the message may be sent: it has at least one address, and every address is well
  // formed (one at sign with something on both sides, no white space).
  bool addressed() const { return !refusal(); }

  // Why the message may not be sent, in words for the person who pressed Send: it has nobody to
  // go to, or the first address that is not well formed, named with its fault. None when it may.
  std::optional<std::string> refusal() const;

  // Whether the caret starts in the body: a reply or a reopened draft whose To is already filled
  // has its recipients and is waiting for the rest of its text. Every other message starts in To.
  bool starts_in_body() const;
};

// The identity a message is sent from when nothing else decides: the first marked default, else
// the first; null without identities.
const IdentityRecord* default_identity(const std::vector<IdentityRecord>& identities);

// The addresses of one address field: the pieces between commas, trimmed, empty ones left out. A
// comma inside double quotes (a quoted name) separates nothing.
std::vector<std::string> addresses(std::string_view field);

// The addresses of one address field as the message goes out and as its draft keeps them: each
// with the name that `people` holds for it ("Ana Müller <ana@example.org>", the name quoted when
// it holds a character that would split or end it), the others as they are. `typed_addresses`
// reads them back.
std::vector<std::string> named_addresses(
    std::string_view field, const std::vector<std::pair<std::string, std::string>>& people);

// The named addresses joined with ", ".
std::string named_field(std::string_view field,
                        const std::vector<std::pair<std::string, std::string>>& people);

// An address field's text as typed or pasted, read into bare addresses: a semicolon separates
// like a comma, as does white space between whole addresses and names with their address
// ("ada@ashby.test Ann Lee <ann@example.com>"), and a name with an address in angle brackets keeps
// the address alone, its name going to `people` when the address has none there yet. A name is
// taken whole, its spaces and what its quotes hold too. Other text stays as it is; the pieces are
// joined with ", ".
std::string typed_addresses(std::string_view field,
                            std::vector<std::pair<std::string, std::string>>& people);

// The body's HTML as the message leaves with it: a paragraph that holds nothing but white space,
// a blank line the writer left, gets a line break, since an empty paragraph takes no room where
// the message is read. The editor writes such a paragraph without one, and a draft keeps it so.
// Reads the editor's HTML, whose text escapes "<" and whose attribute values are double-quoted.
std::string sent_html(std::string_view body_html);

// Why an address is not one that may be sent to, in words for the person who typed it; nothing
// when it is well formed.
std::optional<std::string> address_fault(std::string_view address);

}  // namespace zarno::compose
