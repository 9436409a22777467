/*
 * Derives the tag strings of one parsed message from its headers, its MIME parts and the facts in
 * TagInputs. Control runs once through system_tags, which appends to a single vector in a fixed
 * order, while the anonymous helpers answer with an optional, a bool or a small value. A missing
 * or odd header thus drops a tag instead of failing the message. Values are lowered before they
 * are looked up in the constant tables, whose entries must therefore stay lower case.
 */
#include "server/src/normalize/system_tags.hpp"

#include <algorithm>
#include <array>

#include "platform/src/text.hpp"
#include "server/src/normalize/text.hpp"

namespace zarno::server {
namespace {

constexpr std::array<std::string_view, 3> kCalendarMethods{"request", "reply", "cancel"};
constexpr std::array<std::string_view, 3> kDocumentTypes{
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.oasis.opendocument.text", "application/msword"};
// Letters and digits only, as is_noreply drops all else from the local part before it compares; an
// entry such as "no-reply" could not match.
constexpr std::array<std::string_view, 3> kNoReplyKeys{"noreply", "donotreply", "notification"};

// The value of a header that carries one text: the last field of that name.
std::optional<std::string> single_text(GMimeObject* object, std::string_view name) {
  auto values = mime::header_values(object, name);
  if (values.empty()) return std::nullopt;
  return std::move(values.back());
}

bool has_header(GMimeObject* object, std::string_view name) {
  return !mime::raw_header_values(object, name).empty();
}

// Limits the method to the three known ones, so that free text from a message cannot become a tag:
// " REQUEST " gives "request", while "publish" gives none.
std::optional<std::string> known_method(std::string_view value) {
  std::string method = platform::text::ascii_lower(trim_ascii(value));
  if (std::ranges::find(kCalendarMethods, method) == kCalendarMethods.end()) return std::nullopt;
  return method;
}

bool is_type(GMimeObject* part, const char* type, const char* subtype) {
  GMimeContentType* content_type = g_mime_object_get_content_type(part);
  return content_type != nullptr && g_mime_content_type_is_type(content_type, type, subtype);
}

// A name ending in .ics counts only under application/octet-stream, the generic type: "Invite.ICS"
// of that type is a calendar, the same name under text/plain is not.
bool is_calendar_part(GMimeObject* part) {
  if (is_type(part, "text", "calendar") || is_type(part, "application", "ics")) return true;
  if (!is_type(part, "application", "octet-stream")) return false;
  const auto name = mime::filename(part);
  return name && platform::text::ascii_lower(*name).ends_with(".ics");
}

// The method of a calendar part: its "method" parameter, or the first METHOD line of its body.
std::optional<std::string> calendar_method(const mime::Part& part) {
  if (is_type(part.object, "text", "calendar")) {
    // A method parameter settles the matter: if its value is unknown, the answer is none and the
    // body is not read. Only text/calendar is asked for it; the other calendar types go straight
    // to the body.
    if (const char* method = g_mime_object_get_content_type_parameter(part.object, "method")) {
      return known_method(method);
    }
  }
  std::string body;
  if (part.kind == mime::BodyKind::text || part.kind == mime::BodyKind::html) {
    body = mime::decoded_text(part.object);
  } else if (part.kind == mime::BodyKind::binary) {
    body = mime::decoded_content(part.object);
    // Binary content does not pass through the text decoding of the branch above, so bytes that
    // are not valid UTF-8 end the search instead of being scanned as lines.
    if (!g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  // Walks the body line by line. With "BEGIN:VCALENDAR\r\nMETHOD:REPLY\r\n" the first line has the
  // name BEGIN and is passed over, and the second gives "reply". Without a final newline, end is
  // npos, substr takes the remainder and rest becomes empty, which ends the loop.
  std::string_view rest = body;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || !ascii_iequals(line.substr(0, colon), "method")) {
      continue;
    }
    return known_method(line.substr(colon + 1));
  }
  return std::nullopt;
}

void add_calendar_tags(const TagInputs& in, std::vector<std::string>& tags) {
  // The parser files Content-* fields of the message with its root part.
  GMimeObject* root = g_mime_message_get_mime_part(in.message);
  auto content_class = single_text(GMIME_OBJECT(in.message), "Content-Class");
  if (!content_class && root != nullptr) content_class = single_text(root, "Content-Class");
  bool calendar = content_class &&
                  ascii_iequals(trim_ascii(*content_class), "urn:content-classes:calendarmessage");
  std::optional<std::string> method;
  for (const mime::Part& part : in.parts) {
    if (!part.attachment || !is_calendar_part(part.object)) continue;
    calendar = true;
    // Later parts are asked only while no method is known: if the first part has none and the
    // second says cancel, the tag is has:calendar:cancel.
    if (!method) method = calendar_method(part);
  }
  if (!calendar) return;
  tags.emplace_back("has:calendar");
  if (method) tags.push_back("has:calendar:" + *method);
}

struct Protection {
  bool signed_ = false;
  bool encrypted = false;
};

Protection protection(const std::vector<mime::Part>& parts) {
  std::vector<std::string> types;
  bool smime_signed = false;
  bool smime_encrypted = false;
  for (const mime::Part& part : parts) {
    if (g_mime_object_get_header(part.object, "Content-Type") == nullptr) continue;
    GMimeContentType* type = g_mime_object_get_content_type(part.object);
    const char* media = g_mime_content_type_get_media_type(type);
    const char* subtype = g_mime_content_type_get_media_subtype(type);
    types.push_back(platform::text::ascii_lower(std::string(media ? media : "") + "/" +
                                                (subtype ? subtype : "")));
    if (is_type(part.object, "application", "pkcs7-mime") ||
        is_type(part.object, "application", "x-pkcs7-mime")) {
      // These types can wrap either kind of S/MIME content, and only the parameter tells them
      // apart here: signed-data means signed, while another value or no parameter counts as
      // encrypted.
      const char* smime_type = g_mime_content_type_get_parameter(type, "smime-type");
      if (smime_type != nullptr && ascii_iequals(smime_type, "signed-data")) {
        smime_signed = true;
      } else {
        smime_encrypted = true;
      }
    }
  }
  auto listed = [&](std::initializer_list<std::string_view> wanted) {
    return std::ranges::any_of(types, [&](const std::string& type) {
      return std::ranges::find(wanted, type) != wanted.end();
    });
  };
  return {smime_signed || listed({"multipart/signed", "application/pgp-signature",
                                  "application/pkcs7-signature", "application/x-pkcs7-signature"}),
          listed({"application/pgp-encrypted", "multipart/encrypted"}) || smime_encrypted};
}

// Requires at least one List-Id field, since front() of an empty vector is undefined; system_tags
// checks has_header first. The order of preference is a parsed address, the text in angle
// brackets, then the whole trimmed value.
std::optional<std::string> list_identifier(GMimeObject* message) {
  const auto raw_values = mime::raw_header_values(message, "List-Id");
  const std::string_view raw = trim_ascii(raw_values.front());
  if (raw.empty()) return std::nullopt;
  const auto open = raw.find('<');
  const auto close = open == std::string_view::npos ? open : raw.find('>', open + 1);
  // An unclosed bracket is no address, though a lenient address parser might read one.
  if (open != std::string_view::npos && close == std::string_view::npos) return std::string(raw);
  const auto mailboxes = mime::parse_addresses(raw);
  if (!mailboxes.empty() && mailboxes.front().address) return mailboxes.front().address;
  // For "Dev <dev.example>", open is 4 and close is 16, so when no address was parsed, the 11
  // characters from 5 on are taken: "dev.example".
  if (open != std::string_view::npos) return std::string(raw.substr(open + 1, close - open - 1));
  return std::string(raw);
}

// Matches prefixes of the reduced local part: "No-Reply+7" becomes "noreply7" and matches, as does
// "notifications". Text without an @ is used whole, as find then returns npos.
bool is_noreply(std::string_view address) {
  std::string key;
  for (const char c : address.substr(0, address.find('@'))) {
    if (text::is_ascii_alnum(c)) key += c;
  }
  key = platform::text::ascii_lower(key);
  return std::ranges::any_of(kNoReplyKeys, [&](std::string_view k) { return key.starts_with(k); });
}

bool header_has_address(GMimeObject* message, std::string_view header, std::string_view address) {
  for (const auto& value : mime::raw_header_values(message, header)) {
    for (const auto& mailbox : mime::parse_addresses(value)) {
      if (mailbox.address && ascii_iequals(*mailbox.address, address)) return true;
    }
  }
  return false;
}

// By mail convention References starts with the oldest message of the thread, so replies that list
// it share one key with that message, which falls back to its own ID. A header without a parsable
// ID passes the turn to the next source.
std::string thread_key(GMimeObject* message, const std::string& message_id) {
  for (const std::string_view header : {"References", "In-Reply-To"}) {
    const auto values = mime::header_values(message, header);
    if (values.empty()) continue;
    const auto ids = mime::parse_message_ids(values.front());
    if (!ids.empty()) return ids.front();
  }
  return message_id;
}

}  // namespace

std::vector<std::string> system_tags(const TagInputs& in) {
  GMimeObject* message = GMIME_OBJECT(in.message);
  std::vector<std::string> tags;
  tags.push_back("account:" + std::string(in.account.name));
  for (const auto& folder : in.folders) {
    tags.push_back("folder:" + folder.name);
    if (folder.role) tags.push_back("role:" + *folder.role);
  }

  // own_addresses must hold lower-cased addresses, as only the From side is lowered here. Without
  // a From address the message counts as received.
  const bool sent =
      in.from_addr && in.own_addresses.contains(platform::text::to_lower(*in.from_addr));
  tags.emplace_back(sent ? "dir:sent" : "dir:received");

  if (header_has_address(message, "To", in.account.email)) {
    tags.emplace_back("to:me");
  } else if (header_has_address(message, "Cc", in.account.email)) {
    tags.emplace_back("cc:me");
  } else {
    tags.emplace_back("bulk-only");
  }

  if (!in.attachments.empty()) {
    tags.emplace_back("has:attachment");
    std::vector<std::string> types;
    types.reserve(in.attachments.size());
    for (const auto& attachment : in.attachments)
      types.push_back(platform::text::ascii_lower(attachment.content_type));
    auto any = [&](auto test) { return std::ranges::any_of(types, test); };
    if (any([](const std::string& t) { return t == "application/pdf"; })) {
      tags.emplace_back("has:pdf");
    }
    if (any([](const std::string& t) { return t.starts_with("image/"); })) {
      tags.emplace_back("has:image");
    }
    if (any([](const std::string& t) {
          return std::ranges::find(kDocumentTypes, t) != kDocumentTypes.end();
        })) {
      tags.emplace_back("has:doc");
    }
  }

  add_calendar_tags(in, tags);

  // A null subject is treated as empty. "  Re: Plan" becomes "re: plan", which is enough for the
  // reply tag without References or In-Reply-To.
  const char* subject = g_mime_message_get_subject(in.message);
  const std::string subject_key =
      platform::text::ascii_lower(platform::text::trim_start(subject ? subject : ""));
  if (has_header(message, "References") || has_header(message, "In-Reply-To") ||
      subject_key.starts_with("re:")) {
    tags.emplace_back("reply");
  }
  if (subject_key.starts_with("fwd:")) tags.emplace_back("fwd");

  const Protection protected_by = protection(in.parts);
  if (protected_by.signed_) tags.emplace_back("signed");
  if (protected_by.encrypted) tags.emplace_back("encrypted");

  if (has_header(message, "List-Id")) {
    tags.emplace_back("list");
    // A List-Id that yields no identifier still earns the plain list tag.
    if (const auto id = list_identifier(message); id && !id->empty()) tags.push_back("list:" + *id);
  }
  if (has_header(message, "List-Unsubscribe")) tags.emplace_back("unsub");
  if (const auto precedence = single_text(message, "Precedence")) {
    const std::string value = platform::text::ascii_lower(trim_ascii(*precedence));
    if (value == "bulk" || value == "list") tags.emplace_back("bulk");
  }
  if (const auto auto_submitted = single_text(message, "Auto-Submitted")) {
    if (!ascii_iequals(trim_ascii(*auto_submitted), "no")) tags.emplace_back("auto");
  }
  if (in.from_addr && is_noreply(*in.from_addr)) tags.emplace_back("noreply");

  tags.push_back("thread:" + thread_key(message, in.message_id));
  return tags;
}

}  // namespace zarno::server
