#include "server/src/email/outgoing.hpp"

#include <algorithm>
#include <ctime>
#include <format>

#include "platform/src/base64.hpp"
#include "platform/src/utf8.hpp"
#include "server/src/normalize/mime.hpp"
#include "server/src/normalize/text.hpp"

namespace zarno::server {
namespace {

using mime::Ref;

// The most octets a line of a message may carry, its CRLF aside.
constexpr std::size_t kMaxLine = 998;

bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// A value that goes into a header as it is: it may not hold a line break or another control.
Result<void> check_structured(std::string_view what, std::string_view value) {
  if (std::ranges::any_of(value, is_control)) {
    return fail(std::format("{} {} holds a control character", what, quoted(value)));
  }
  return {};
}

Result<void> check_id(std::string_view what, std::string_view id) {
  TRY(check_structured(what, id));
  if (id.empty() || id.find_first_of("<> ") != std::string_view::npos) {
    return fail(std::format("{} {} is not a message id", what, quoted(id)));
  }
  return {};
}

// Free text for a header: line breaks and other controls become spaces, since a header's text
// cannot hold them; the encoder then writes what is not plain ASCII as encoded words.
std::string header_text(std::string_view text) {
  std::string clean(text);
  std::ranges::replace_if(clean, is_control, ' ');
  return clean;
}

// Whether a field's text holds a run without blanks too long for a line of its own, which no
// folding can bring within the 998 octets a line may carry.
bool unfoldable(std::string_view text, std::string_view field) {
  const std::size_t room = kMaxLine - field.size() - 2;
  for (std::size_t at = 0; at < text.size();) {
    const auto blank = std::min(text.find_first_of(" \t", at), text.size());
    if (blank - at > room) return true;
    at = blank + 1;
  }
  return false;
}

// The text as a run of encoded words (RFC 2047, Base64), separated by blanks: each holds whole
// characters and stays within the 75 characters a word may have.
std::string encoded_words(std::string_view text) {
  // 42 bytes make 56 characters of Base64, a word of 68 with "=?utf-8?B?" and "?=": one fits a
  // line of 78 after the longest field name it is written in, "Subject: ".
  constexpr std::size_t kWordBytes = 42;
  std::string value;
  while (!text.empty()) {
    auto chunk = platform::utf8::cut_bytes(text, kWordBytes);
    // A lone byte that is not UTF-8 longer than a word still moves on.
    if (chunk.empty()) chunk = text.substr(0, 1);
    if (!value.empty()) value += ' ';
    value += std::format("=?utf-8?B?{}?=", platform::base64::encode(chunk));
    text.remove_prefix(chunk.size());
  }
  return value;
}

// Writes a field with the value exactly as given; "\n " in the value folds it.
void set_field(GMimeObject* object, const char* name, std::string_view value) {
  g_mime_object_set_header(object, name, "", nullptr);
  GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(object), name);
  const std::string raw = value.empty() ? std::string("\n") : std::format(" {}\n", value);
  g_mime_header_set_raw_value(header, raw.c_str());
}

// The field's value folded before a blank wherever its line would grow past 78 characters. A fold
// goes before the first blank of a run that more text follows, so that unfolding gives the value
// back as it was and no line is blanks alone; a run without blanks longer than a line stays whole.
std::string folded(std::string_view field, std::string_view value) {
  std::string out;
  std::size_t column = field.size() + 2;
  bool line_has_text = false;
  for (std::size_t at = 0; at < value.size();) {
    // The next piece: the blanks before a word, then the word.
    auto end = value.find_first_not_of(' ', at);
    end = end == std::string_view::npos ? value.size() : value.find(' ', end);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view piece = value.substr(at, end - at);
    if (line_has_text && piece.starts_with(' ') &&
        piece.find_first_not_of(' ') != std::string_view::npos && column + piece.size() > 78) {
      out += '\n';
      column = 0;
    }
    out += piece;
    column += piece.size();
    line_has_text = true;
    at = end;
  }
  return out;
}

// The items joined by the separator and a blank, folded.
std::string folded(std::string_view field, const std::vector<std::string>& items,
                   std::string_view separator) {
  std::string value;
  for (const auto& item : items) {
    if (!value.empty()) value += std::format("{} ", separator);
    value += item;
  }
  return folded(field, value);
}

// A mailbox as the field writes it: the display name, encoded where it needs it (and, when it holds
// a word too long for a line, as encoded words on lines of their own), and the address in angle
// brackets; the address in angle brackets alone without a name.
std::string mailbox_text(std::string_view field, const std::string& address,
                         const std::optional<std::string>& name) {
  if (!name) return std::format("<{}>", address);
  if (unfoldable(*name, field)) return std::format("{} <{}>", encoded_words(*name), address);
  const Ref<InternetAddress> mailbox(internet_address_mailbox_new(name->c_str(), address.c_str()));
  const std::unique_ptr<char, decltype(&g_free)> text(
      internet_address_to_string(mailbox.get(), nullptr, TRUE), g_free);
  std::string written = text.get();
  if (written.find('<') == std::string::npos) return std::format("<{}>", address);
  return written;
}

// The recipients, each with its name where it has one, separated by ", ".
Result<std::string> address_list(std::string_view field, const std::vector<std::string>& entries,
                                 std::string_view what) {
  std::vector<std::string> items;
  for (const auto& entry : entries) {
    auto [name, address] = recipient(entry);
    TRY(check_structured(what, address));
    items.push_back(mailbox_text(field, address, name));
  }
  return folded(field, items, ",");
}

// A text part holding UTF-8 text, with the transfer encoding that keeps it 7-bit.
Ref<GMimeObject> text_part(const char* subtype, std::string_view text) {
  Ref<GMimePart> part(g_mime_part_new_with_type("text", subtype));
  g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", "utf-8");
  const Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
  const Ref<GMimeDataWrapper> content(
      g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part.get(), content.get());
  // The library picks the encoding from what the text holds: quoted-printable for a line longer
  // than a message may carry or for letters beyond ASCII, so that every line stays within 998
  // octets; plain ASCII in short lines stays as it is, and the part says so too.
  const auto best =
      g_mime_part_get_best_content_encoding(part.get(), GMIME_ENCODING_CONSTRAINT_7BIT);
  g_mime_part_set_content_encoding(
      part.get(), best == GMIME_CONTENT_ENCODING_DEFAULT ? GMIME_CONTENT_ENCODING_7BIT : best);
  return Ref<GMimeObject>(GMIME_OBJECT(part.release()));
}

Result<Ref<GMimeObject>> attachment_part(const OutgoingAttachment& attachment) {
  TRY(check_structured("content type", attachment.content_type));
  Ref<GMimeContentType> type(
      g_mime_content_type_parse(mime::parser_options(), attachment.content_type.c_str()));
  if (!type || g_mime_content_type_get_media_subtype(type.get()) == nullptr) {
    return fail(std::format("content type {} is not a MIME type", quoted(attachment.content_type)));
  }
  Ref<GMimePart> part(g_mime_part_new());
  g_mime_object_set_content_type(GMIME_OBJECT(part.get()), type.get());
  g_mime_object_set_disposition(GMIME_OBJECT(part.get()), "attachment");
  g_mime_part_set_filename(part.get(), header_text(attachment.filename).c_str());
  const Ref<GMimeStream> stream(
      g_mime_stream_mem_new_with_buffer(attachment.content.data(), attachment.content.size()));
  const Ref<GMimeDataWrapper> content(
      g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part.get(), content.get());
  // Base64 whatever the file holds: a file left as text would gain a line break at its end and
  // have its line ends rewritten, so it would no longer be the file that was attached.
  g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
  return Ref<GMimeObject>(GMIME_OBJECT(part.release()));
}

Result<Ref<GMimeObject>> body(const OutgoingMessage& message) {
  Ref<GMimeObject> text = text_part("plain", message.body_text);
  Ref<GMimeObject> main = std::move(text);
  if (message.body_html) {
    Ref<GMimeMultipart> alternative(g_mime_multipart_new_with_subtype("alternative"));
    g_mime_multipart_add(alternative.get(), main.get());
    g_mime_multipart_add(alternative.get(), text_part("html", *message.body_html).get());
    main.reset(GMIME_OBJECT(alternative.release()));
  }
  if (message.attachments.empty()) return main;
  Ref<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
  g_mime_multipart_add(mixed.get(), main.get());
  for (const auto& attachment : message.attachments) {
    g_mime_multipart_add(mixed.get(), TRY(attachment_part(attachment)).get());
  }
  return Ref<GMimeObject>(GMIME_OBJECT(mixed.release()));
}

std::string angle(std::string_view id) { return std::format("<{}>", id); }

// Whether a header line starts the field of this name.
bool starts_field(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || !ascii_iequals(line.substr(0, name.size()), name)) {
    return false;
  }
  const auto colon = line.find_first_not_of(" \t", name.size());
  return colon != std::string_view::npos && line[colon] == ':';
}

// An SMTP envelope address: a local part, an at sign and a domain, with nothing that SMTP's
// path syntax would read as something else.
Result<std::string> envelope_address(std::string_view text) {
  if (text.empty()) return fail("the address is empty");
  for (const char c : text) {
    if (is_control(c) || std::string_view(" <>()[],;:\\\"").find(c) != std::string_view::npos) {
      return fail(std::format("{} is not allowed in an address", quoted(std::string_view(&c, 1))));
    }
  }
  const auto at = text.rfind('@');
  if (at == std::string_view::npos) return fail("the address has no @");
  if (at == 0) return fail("the local part is empty");
  const std::string_view domain = text.substr(at + 1);
  if (domain.empty() || domain.starts_with('.') || domain.ends_with('.') ||
      domain.find("..") != std::string_view::npos) {
    return fail(std::format("{} is not a domain", quoted(domain)));
  }
  return std::string(text);
}

}  // namespace

MessageDate MessageDate::now() {
  const auto at = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return {at,
          std::chrono::duration_cast<std::chrono::minutes>(std::chrono::seconds(local.tm_gmtoff))};
}

Result<std::string> OutgoingMessage::to_rfc822(const MessageDate& date) const {
  mime::ensure_initialised();
  Ref<GMimeMessage> message(g_mime_message_new(FALSE));
  GMimeObject* object = GMIME_OBJECT(message.get());

  TRY(check_structured("sender address", from_email));
  set_field(object, "From",
            folded("From", mailbox_text(
                               "From", from_email,
                               from_name ? std::optional(header_text(*from_name)) : std::nullopt)));
  TRY(check_id("message id", message_id));
  set_field(object, "Message-ID", angle(message_id));
  set_field(object, "To", TRY(address_list("To", to, "recipient")));
  set_field(object, "Subject", "");
  if (const std::string text = header_text(subject); unfoldable(text, "Subject")) {
    // The library would write such a run as encoded words longer than a word may be.
    set_field(object, "Subject", folded("Subject", encoded_words(text)));
  } else if (!text.empty()) {
    g_mime_message_set_subject(message.get(), text.c_str(), "utf-8");
  }
  if (!cc.empty()) set_field(object, "Cc", TRY(address_list("Cc", cc, "copy recipient")));
  if (!bcc.empty()) set_field(object, "Bcc", TRY(address_list("Bcc", bcc, "blind copy recipient")));
  if (in_reply_to) {
    TRY(check_id("reply id", *in_reply_to));
    set_field(object, "In-Reply-To", angle(*in_reply_to));
  }
  if (references) {
    std::vector<std::string> ids;
    for (const auto& id : *references) {
      TRY(check_id("reference", id));
      ids.push_back(angle(id));
    }
    set_field(object, "References", folded("References", ids, ""));
  }
  GTimeZone* zone =
      g_time_zone_new_offset(static_cast<gint32>(std::chrono::seconds(date.utc_offset).count()));
  GDateTime* utc = g_date_time_new_from_unix_utc(date.at.time_since_epoch().count());
  GDateTime* dated = g_date_time_to_timezone(utc, zone);
  g_mime_message_set_date(message.get(), dated);
  g_date_time_unref(dated);
  g_date_time_unref(utc);
  g_time_zone_unref(zone);
  g_mime_object_set_header(object, "MIME-Version", "1.0", nullptr);
  g_mime_message_set_mime_part(message.get(), TRY(body(*this)).get());

  GMimeFormatOptions* format = g_mime_format_options_new();
  g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
  const Ref<GMimeStream> out(g_mime_stream_mem_new());
  const ssize_t written = g_mime_object_write_to_stream(object, format, out.get());
  g_mime_format_options_free(format);
  if (written < 0) return fail("could not write the message");
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

Recipient recipient(std::string_view entry) {
  const auto trimmed = trim_ascii(entry);
  const auto open = trimmed.rfind('<');
  if (trimmed.ends_with('>') && open != std::string_view::npos) {
    // The name is free text, cleaned as a sender's is; the address is kept as given, for the
    // header and the envelope to judge.
    auto mailboxes = mime::parse_addresses(header_text(trimmed.substr(0, open)) +
                                           std::string(trimmed.substr(open)));
    if (mailboxes.size() == 1 && mailboxes.front().address) {
      return {std::move(mailboxes.front().name), *std::move(mailboxes.front().address)};
    }
  }
  return {std::nullopt, std::string(entry)};
}

std::string without_bcc(std::string_view rfc822) {
  std::string out;
  out.reserve(rfc822.size());
  bool skipping = false;
  std::size_t at = 0;
  while (at < rfc822.size()) {
    const auto end = rfc822.find('\n', at);
    const std::size_t next = end == std::string_view::npos ? rfc822.size() : end + 1;
    const std::string_view line = rfc822.substr(at, next - at);
    if (line == "\r\n" || line == "\n") {
      out += rfc822.substr(at);
      return out;
    }
    const bool continuation = line.starts_with(' ') || line.starts_with('\t');
    if (!continuation) skipping = starts_field(line, "Bcc");
    if (!skipping) out += line;
    at = next;
  }
  return out;
}

Result<std::vector<std::string>> envelope_recipients(const OutgoingMessage& message) {
  std::vector<std::string> recipients;
  for (const auto* list : {&message.to, &message.cc, &message.bcc}) {
    for (const auto& entry : *list) {
      auto address = envelope_address(recipient(entry).address);
      if (!address) {
        return fail(address.error().context("invalid SMTP recipient address " + quoted(entry)));
      }
      recipients.push_back(std::move(*address));
    }
  }
  return recipients;
}

Result<std::string> envelope_sender(const OutgoingMessage& message) {
  auto address = envelope_address(message.from_email);
  if (!address) {
    return fail(
        address.error().context("invalid SMTP sender address " + quoted(message.from_email)));
  }
  return address;
}

Error missing_smtp_host(std::string_view account_name) {
  return Error(std::format("IMAP account {} is missing smtp_host", account_name));
}

}  // namespace zarno::server
