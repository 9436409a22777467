/*
 * Parses raw message bytes and numbers the parts once; that one list then feeds the choice of
 * bodies, the attachment list and the tags. The parts point into the parsed GMime message, so it
 * has to stay alive while they are used. Tags are derived last but for the date and provider
 * fields, because they read the sender, id and attachments already put in the record. Sent mail
 * takes the same path with metadata built on the spot. A part lookup parses and numbers the bytes
 * again, so stored part ids hold only while the numbering rule stays the same.
 */
#include "server/src/normalize/normalize.hpp"

#include <format>

#include "platform/src/text.hpp"
#include "server/src/normalize/html_sanitizer.hpp"
#include "server/src/normalize/html_text.hpp"
#include "server/src/normalize/mime.hpp"
#include "server/src/normalize/siphash.hpp"
#include "server/src/normalize/system_tags.hpp"
#include "server/src/normalize/text.hpp"

namespace zarno::server {
namespace {

// The most bytes before a "{" that still pass for a selector; longer text is taken as prose and
// kept.
constexpr std::size_t kSelectorLimit = 200;

// Drops a CR only when an LF follows: "a\r\nb" becomes "a\nb", while a lone CR stays.
std::string unix_line_ends(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Where the block opened at `open` closes, counting nested braces; npos when the text ends first.
std::size_t block_end(std::string_view text, std::size_t open) {
  // `open` must be the index of a "{", so that the first step makes the depth 1. For "a{b{c}}" and
  // open 1 the depth runs 1, 2, 1, 0 and the result is 6.
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// The first plain text part wins even when HTML comes before it, and even when it is empty. HTML
// is converted only after the loop has found no text.
std::optional<std::string> text_body(const std::vector<mime::Part>& parts) {
  const mime::Part* html = nullptr;
  for (const mime::Part& part : parts) {
    if (part.attachment) continue;
    if (part.kind == mime::BodyKind::text) return unix_line_ends(mime::decoded_text(part.object));
    if (part.kind == mime::BodyKind::html && html == nullptr) html = &part;
  }
  if (html == nullptr) return std::nullopt;
  return html_to_text(mime::decoded_text(html->object));
}

// The text of a multipart that the parser could not split into parts, such as one without a
// boundary parameter: it keeps all its content as its prologue, which is then the body.
std::optional<std::string> unsplit_text(GMimeMessage* message) {
  GMimeObject* root = g_mime_message_get_mime_part(message);
  if (root == nullptr || !GMIME_IS_MULTIPART(root)) return std::nullopt;
  auto* multipart = GMIME_MULTIPART(root);
  // With even one child the content was split, and the prologue is then just the text before the
  // first boundary.
  if (g_mime_multipart_get_count(multipart) != 0) return std::nullopt;
  const char* prologue = g_mime_multipart_get_prologue(multipart);
  if (prologue == nullptr || platform::text::is_blank(prologue)) return std::nullopt;
  return unix_line_ends(mime::utf8_or_windows_1252(prologue));
}

// The result points into `parts` and is valid only while that vector is alive and unchanged.
const mime::Part* html_body(const std::vector<mime::Part>& parts) {
  for (const mime::Part& part : parts) {
    if (!part.attachment && part.kind == mime::BodyKind::html) return &part;
  }
  return nullptr;
}

// The first mailbox of the first field of that name; empty when there is none.
mime::Mailbox first_mailbox(GMimeObject* message, std::string_view header) {
  // The raw values are parsed because a decoded display name may hold a comma, which would split
  // one mailbox into two.
  for (const auto& value : mime::raw_header_values(message, header)) {
    auto mailboxes = mime::parse_addresses(value);
    if (!mailboxes.empty()) return std::move(mailboxes.front());
    // Later fields are not tried, even when the first one gives no mailbox.
    break;
  }
  return {};
}

// Results follow the order of `headers`, then the order of fields in the message. Duplicates are
// kept, and mailboxes without an address are skipped.
std::vector<std::string> addresses(GMimeObject* message,
                                   std::initializer_list<std::string_view> headers) {
  std::vector<std::string> found;
  for (const auto header : headers) {
    for (const auto& value : mime::raw_header_values(message, header)) {
      for (auto& mailbox : mime::parse_addresses(value)) {
        if (mailbox.address) found.push_back(std::move(*mailbox.address));
      }
    }
  }
  return found;
}

// `index` must be the part's place in the full numbering, since find_message_part looks it up
// there.
Attachment attachment_of(const mime::Part& part, std::size_t index) {
  Attachment attachment;
  attachment.part_id = std::to_string(index);
  attachment.filename = mime::filename(part.object);
  attachment.content_type = mime::content_type_text(part.object);
  switch (part.kind) {
    case mime::BodyKind::multipart: attachment.size = 0; break;
    case mime::BodyKind::message:
      attachment.size = mime::attached_message_bytes(part.object).size();
      break;
    default: attachment.size = mime::decoded_content(part.object).size();
  }
  const char* disposition = g_mime_object_get_disposition(part.object);
  const bool shown_inline = disposition != nullptr && ascii_iequals(disposition, "inline");
  // Either sign is enough: a part marked inline_binary is "inline" whatever its
  // Content-Disposition says.
  attachment.disposition = shown_inline || part.inline_binary ? "inline" : "attachment";
  if (const char* id = g_mime_object_get_content_id(part.object)) {
    attachment.content_id = mime::utf8_or_windows_1252(id);
  }
  return attachment;
}

}  // namespace

// Each turn removes one comment or one rule, or returns. "p{color:red} Hello" loses its rule up to
// the brace at index 11, and "Hello", having no brace, is returned. The result is a view into
// `text`, which must outlive it.
std::string_view strip_leading_stylesheet(std::string_view text) {
  std::string_view s = platform::text::trim_start(text);
  while (true) {
    if (s.starts_with("/*")) {
      const auto close = s.find("*/", 2);
      if (close == std::string_view::npos) return s;
      s = platform::text::trim_start(s.substr(close + 2));
      continue;
    }
    const auto open = s.find('{');
    if (open == std::string_view::npos) return s;
    const std::string_view selector = platform::text::trim_start(s.substr(0, open));
    const bool at_rule = selector.starts_with('@');
    // Prose before a brace is told by its length, a line break, or a full stop and space: "See
    // this. {a:b}" is kept. At-rules skip this test, as what precedes their brace can be long.
    if (!at_rule &&
        (selector.size() > kSelectorLimit || selector.find('\n') != std::string_view::npos ||
         selector.find(". ") != std::string_view::npos)) {
      return s;
    }
    const auto close = block_end(s, open);
    if (close == std::string_view::npos) return s;
    // A block without a colon holds no declaration, so "Dear {name}" stays as it is.
    if (!at_rule && s.substr(open, close - open + 1).find(':') == std::string_view::npos) return s;
    s = platform::text::trim_start(s.substr(close + 1));
  }
}

std::string fallback_message_id(std::string_view raw) {
  return std::format("zarno-nomsgid-{:x}", length_prefixed_siphash13(raw));
}

Result<NormalizedMessage> normalize(MailAccount account, const provider::ProviderMetadata& metadata,
                                    std::string_view raw,
                                    const std::set<std::string>& own_addresses) {
  auto parsed = mime::parse(raw);
  // The parser's own error is replaced, so callers see one fixed text for unreadable input.
  if (!parsed) return fail("could not parse message");
  GMimeMessage* message = parsed->get();
  GMimeObject* headers = GMIME_OBJECT(message);
  auto parts = mime::number_parts(message);
  if (!parts) return fail(parts.error().context("could not parse message"));

  NormalizedMessage record;
  record.account = std::string(account.name);
  mime::Mailbox from = first_mailbox(headers, "From");
  record.from_addr = std::move(from.address);
  record.from_name = std::move(from.name);
  if (const char* subject = g_mime_message_get_subject(message)) {
    record.subject = mime::utf8_or_windows_1252(subject);
  }
  if (auto text = text_body(*parts)) {
    // The stripped view points into `text`, so it is copied before `text` goes out of scope.
    record.body_text = std::string(strip_leading_stylesheet(*text));
  } else if (auto unsplit = unsplit_text(message)) {
    record.body_text = *std::move(unsplit);
  }
  if (const mime::Part* html = html_body(*parts)) {
    // Both fields are set together, or neither when the sanitiser gives nothing back.
    if (auto sanitized = sanitize_html(mime::decoded_text(html->object))) {
      record.body_html = std::move(sanitized->html);
      record.blocked_images = sanitized->blocked_images;
    }
  }
  record.to_addrs = addresses(headers, {"To"});
  record.cc_addrs = addresses(headers, {"Cc"});
  record.delivered_to_addrs = addresses(headers, {"Delivered-To", "X-Original-To"});

  for (const auto& value : mime::header_values(headers, "Message-ID")) {
    if (auto ids = mime::parse_message_ids(value); !ids.empty()) record.message_id = ids.front();
    // Only the first Message-ID field counts; if it yields no id, the hash of the raw bytes takes
    // its place.
    break;
  }
  if (record.message_id.empty()) record.message_id = fallback_message_id(raw);

  // The index runs over all parts, not just attachments: with a multipart root 0, a text 1 and a
  // PDF 2, the PDF gets part id "2".
  for (std::size_t i = 0; i < parts->size(); ++i) {
    if ((*parts)[i].attachment) record.attachments.push_back(attachment_of((*parts)[i], i));
  }

  record.tags = system_tags({message, *parts, account, metadata.folders, own_addresses,
                             record.from_addr, record.message_id, record.attachments});

  // The message's own date wins; the provider's is used only when GMime gives none.
  if (GDateTime* date = g_mime_message_get_date(message)) {
    record.date = g_date_time_to_unix(date);
  } else {
    record.date = metadata.date;
  }
  record.raw_size = raw.size();
  record.provider_ref = metadata.provider_ref;
  return record;
}

Result<NormalizedMessage> normalize_sent(MailAccount account, std::string_view sending_address,
                                         std::optional<provider::ProviderRef> handle,
                                         std::string_view raw) {
  provider::ProviderMetadata metadata;
  metadata.folders = {provider::Folder{"Sent", "sent"}};
  metadata.provider_ref = handle.value_or(provider::Jmap{});
  metadata.seen = true;
  // Lower-cased because normalize expects its own addresses in that form; the set merges the two
  // when they are equal.
  const std::set<std::string> own{platform::text::to_lower(account.email),
                                  platform::text::to_lower(sending_address)};
  NormalizedMessage record = TRY(normalize(account, metadata, raw, own));
  record.provider_ref = std::move(handle);
  return record;
}

Result<std::optional<MessagePart>> find_message_part(std::string_view raw, std::size_t part_id) {
  const auto message = TRY(mime::parse(raw));
  const auto parts = TRY(mime::number_parts(message.get()));
  // An index past the end is an empty success, while unreadable input is an error. Index 0 is the
  // root part.
  if (part_id >= parts.size()) return std::nullopt;
  GMimeObject* part = parts[part_id].object;
  MessagePart found{mime::content_type_text(part), mime::filename(part), std::nullopt,
                    mime::decoded_content(part)};
  if (const char* id = g_mime_object_get_content_id(part)) found.content_id = id;
  return found;
}

}  // namespace zarno::server
