#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"

namespace zarno::server {

// One attachment of an outgoing message, with its bytes already decoded.
struct OutgoingAttachment {
  std::string id;  // The draft attachment it came from; never written into the message.
  std::string filename;
  std::string content_type;
  std::string content;

  bool operator==(const OutgoingAttachment&) const = default;
};

// The moment a message is dated with, and the offset from UTC of the zone it is written in.
struct MessageDate {
  std::chrono::sys_seconds at;
  std::chrono::minutes utc_offset{0};

  // The current time in the local time zone. Any thread may call it.
  static MessageDate now();

  bool operator==(const MessageDate&) const = default;
};

// The one record that every way of sending works on. Owned by the caller; building only reads
// it, so any thread may build from its own copy.
struct OutgoingMessage {
  std::string message_id;  // Without angle brackets.
  std::string from_email;
  std::optional<std::string> from_name;
  // Recipients in order, each a bare address or a name and an address (see `recipient`).
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  std::string body_text;
  std::optional<std::string> body_html;
  std::optional<std::string> in_reply_to;
  std::optional<std::vector<std::string>> references;
  std::vector<OutgoingAttachment> attachments;

  // The message as RFC 5322 bytes with MIME structure and CRLF line ends: From, Message-ID, To,
  // Subject, then Cc, Bcc, In-Reply-To and References where present, Date (from `date`) and
  // MIME-Version;
  // the body is text/plain, multipart/alternative with the HTML, and multipart/mixed with the
  // attachments. Names, the subject and file names are encoded; an address, id or content type
  // that would add a header line is refused. The bytes carry the Bcc field, which belongs to
  // the stored copy; transmit `without_bcc` of them.
  Result<std::string> to_rfc822(const MessageDate& date) const;

  bool operator==(const OutgoingMessage&) const = default;
};

// One recipient of a message: an entry is a bare address, or a display name followed by the
// address in angle brackets ("Ana Müller <ana@example.org>", the name quoted or not). Any other
// entry is taken whole as the address, for the envelope to judge.
struct Recipient {
  std::optional<std::string> name;
  std::string address;

  bool operator==(const Recipient&) const = default;
};
Recipient recipient(std::string_view entry);

// The bytes of a built message without its Bcc field, for transmission: Bcc recipients are
// reached through the envelope alone.
std::string without_bcc(std::string_view rfc822);

// The SMTP envelope recipients: `to`, then `cc`, then `bcc`, in order and with repeats. The
// first entry that is no address ends it with "invalid SMTP recipient address " and the entry.
Result<std::vector<std::string>> envelope_recipients(const OutgoingMessage& message);

// The SMTP envelope sender: `from_email` as a bare address, or "invalid SMTP sender address "
// and the address.
Result<std::string> envelope_sender(const OutgoingMessage& message);

// The error of an IMAP account that has no SMTP host to send through.
Error missing_smtp_host(std::string_view account_name);

}  // namespace zarno::server
