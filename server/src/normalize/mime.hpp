#pragma once

// Internal to the server library: included only by its .cpp files, since it brings in GMime.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmime/gmime.h>

#include "platform/src/error.hpp"

namespace zarno::server::mime {

// How deeply multiparts and attached messages may nest in a message that is read.
inline constexpr int kNestingLimit = 64;

struct Unref {
  void operator()(void* object) const { g_object_unref(object); }
};
// One reference to a GObject, dropped with the value.
template <class T>
using Ref = std::unique_ptr<T, Unref>;

// Sets the library up once per process; every function here calls it first.
void ensure_initialised();

// The parser settings shared by every parse: raw 8-bit headers read as UTF-8, else
// windows-1252.
GMimeParserOptions* parser_options();

// A parsed message and the reference that keeps it.
Result<Ref<GMimeMessage>> parse(std::string_view raw);

// What a part holds, as normalisation tells bodies from attachments.
enum class BodyKind { multipart, text, html, binary, message };

// One part in the message's numbering.
struct Part {
  GMimeObject* object;  // Owned by the parsed message.
  BodyKind kind;
  bool attachment;     // Listed among the message's attachments.
  bool inline_binary;  // A part shown in place, such as an image of multipart/related.
};

// The message's parts numbered flat and depth first: the root part is 0 and multipart
// containers are counted; an attached message is one part, not entered. Fails when the nesting
// passes kNestingLimit.
Result<std::vector<Part>> number_parts(GMimeMessage* message);

// The type and subtype of the part's Content-Type as written; "octet-stream" for a missing
// subtype, "application/octet-stream" without a Content-Type.
std::string content_type_text(GMimeObject* part);

// The Content-Disposition "filename", else the Content-Type "name".
std::optional<std::string> filename(GMimeObject* part);

// The part's body with its transfer encoding undone.
std::string decoded_content(GMimeObject* part);

// A text part's body as UTF-8: converted from its declared character set; without one, or when
// the conversion fails, read as UTF-8 when valid and else as windows-1252.
std::string decoded_text(GMimeObject* part);

// The raw bytes of an attached message, from the start of its header to its end.
std::string attached_message_bytes(GMimeObject* part);

// The header's values in order, decoded, for every field of that name.
std::vector<std::string> header_values(GMimeObject* object, std::string_view name);
// The raw values (unfolded) of every field of that name.
std::vector<std::string> raw_header_values(GMimeObject* object, std::string_view name);

// One mailbox of an address list: display name and address, each absent when not given.
struct Mailbox {
  std::optional<std::string> name;
  std::optional<std::string> address;
};
// The mailboxes of an address list, group members included, in order.
std::vector<Mailbox> parse_addresses(std::string_view text);

// The identifiers of a Message-ID, References or In-Reply-To value, angle brackets removed.
// Identifiers without "@" are kept; a value without angle brackets gives its words.
std::vector<std::string> parse_message_ids(std::string_view value);

// Text of unknown encoding as UTF-8: kept when it is valid UTF-8, else read as windows-1252.
std::string utf8_or_windows_1252(std::string_view bytes);

}  // namespace zarno::server::mime
