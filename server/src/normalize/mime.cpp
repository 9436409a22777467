/*
 * Parses raw mail with GMime, lists the parts of a message and turns content, headers and
 * addresses into strings. The path runs from raw bytes to a message, from there to its list of
 * parts, and then to the content, text, type or file name of one part. Text without a usable
 * charset is read as UTF-8 when it is valid and as windows-1252 otherwise. One set of lenient
 * parser options is built on first use and shared by message and address parsing.
 */
#include "server/src/normalize/mime.hpp"

#include <array>
#include <mutex>

#include "server/src/normalize/text.hpp"

#if defined(__has_feature) && __has_feature(thread_sanitizer)
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

// In the build checked for data races only. On Linux GLib's mutex is an atomic word and a futex,
// which the checker cannot see, so what GMime fills under one on first use (its charset names,
// its converters) would look unguarded to it, and so would every name that it hands out of those
// tables. GMime's calls to the mutex come here instead, which tell the checker of each lock and
// unlock around GLib's own.
namespace {

// RTLD_NEXT finds the definition after this one, which is GLib's own; a plain call by name would
// come back to the function here and recurse.
template <typename Function>
Function* glib_function(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void g_mutex_lock(GMutex* mutex) {
  static auto* const lock = glib_function<void(GMutex*)>("g_mutex_lock");
  lock(mutex);
  __tsan_acquire(mutex);
}

gboolean g_mutex_trylock(GMutex* mutex) {
  static auto* const trylock = glib_function<gboolean(GMutex*)>("g_mutex_trylock");
  const gboolean locked = trylock(mutex);
  // A failed try holds nothing, so the checker is told only of a lock that was taken.
  if (locked) __tsan_acquire(mutex);
  return locked;
}

void g_mutex_unlock(GMutex* mutex) {
  static auto* const unlock = glib_function<void(GMutex*)>("g_mutex_unlock");
  // Told before the real unlock: afterwards another thread could take the mutex and report its
  // acquire ahead of this release.
  __tsan_release(mutex);
  unlock(mutex);
}

}  // extern "C"
#endif

namespace zarno::server::mime {
namespace {

struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};

// The characters of windows-1252 at 0x80 to 0x9F; the other bytes are those of ISO-8859-1. The
// five unassigned bytes map to the C1 controls of the same number, as browsers map them.
constexpr std::array<char32_t, 32> kWindows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Cannot fail, as each byte value has a character: 0x80 is looked up as 0x20AC and becomes three
// bytes of UTF-8, while 0xE9 stands for itself and becomes two. The buffer has the six bytes that
// g_unichar_to_utf8 may ask for.
std::string windows_1252(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    char32_t code = byte;
    if (byte >= 0x80 && byte <= 0x9f) code = kWindows1252High[byte - 0x80];
    char buffer[6];
    const int length = g_unichar_to_utf8(static_cast<gunichar>(code), buffer);
    text.append(buffer, static_cast<std::size_t>(length));
  }
  return text;
}

// With a length given, GLib also rejects a NUL byte, so text that holds one counts as invalid
// here.
bool valid_utf8(std::string_view bytes) {
  return g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
}

std::string lossy_utf8(std::string_view bytes) {
  if (valid_utf8(bytes)) return std::string(bytes);
  const std::unique_ptr<gchar, GFree> valid(
      g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
  return valid.get();
}

// Base64 as broken mail writes it: characters outside the alphabet are skipped, and a last group
// without its padding still gives the bytes it holds.
std::string decode_base64_leniently(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 3);
  // Collects six bits for each character; four make 24 bits, written as three bytes from the top
  // down. "TWFu" gives 19, 22, 5 and 46, which are the bytes of "Man".
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    if (c == '+') value = 62;
    if (c == '/') value = 63;
    if (c == '=') break;
    if (value < 0) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      bytes += static_cast<char>((bits >> 16) & 0xff);
      bytes += static_cast<char>((bits >> 8) & 0xff);
      bytes += static_cast<char>(bits & 0xff);
      bits = 0;
      count = 0;
    }
  }
  // Three characters left over hold 18 bits: shifts of 10 and 2 give two bytes, so "TWE" gives
  // "Ma". Two hold 12 bits and give one byte after a shift of 4. A single one holds six bits, too
  // few for a byte, and is dropped.
  if (count >= 2) bytes += static_cast<char>((bits >> (6 * count - 8)) & 0xff);
  if (count == 3) bytes += static_cast<char>((bits >> 2) & 0xff);
  return bytes;
}

std::string stream_bytes(GMimeStream* stream) {
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

bool is_related(GMimeObject* object) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  return type != nullptr && g_mime_content_type_is_type(type, "multipart", "related");
}

// A plain or HTML part is a message body unless it is marked as an attachment or has a file name.
// So text/plain named "notes.txt" is not a body, and neither is text/calendar, though its kind is
// text.
Part classify(GMimeObject* object, bool in_related) {
  if (GMIME_IS_MULTIPART(object)) return {object, BodyKind::multipart, false, false};
  if (GMIME_IS_MESSAGE_PART(object)) return {object, BodyKind::message, true, false};
  GMimeContentType* type = g_mime_object_get_content_type(object);
  const bool plain = type != nullptr && g_mime_content_type_is_type(type, "text", "plain");
  const bool html = type != nullptr && g_mime_content_type_is_type(type, "text", "html");
  const bool text = type != nullptr && g_mime_content_type_is_type(type, "text", "*");
  const char* disposition = g_mime_object_get_disposition(object);
  const bool attached = disposition != nullptr && ascii_iequals(disposition, "attachment");
  const bool shown_inline = disposition != nullptr && ascii_iequals(disposition, "inline");
  const BodyKind kind = html ? BodyKind::html : text ? BodyKind::text : BodyKind::binary;
  const bool body = (plain || html) && !attached && !filename(object);
  const bool inline_binary =
      kind == BodyKind::binary && (shown_inline || (disposition == nullptr && in_related));
  return {object, kind, !body, inline_binary};
}

}  // namespace

void ensure_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// Made once and never freed, so the pointer stays good for the life of the process and must not be
// freed by whoever receives it. GMime is initialised first because its objects may not be made
// before that.
GMimeParserOptions* parser_options() {
  static GMimeParserOptions* const options = [] {
    ensure_initialised();
    GMimeParserOptions* made = g_mime_parser_options_new();
    static const char* fallback[] = {"utf-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(made, fallback);
    g_mime_parser_options_set_address_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_parameter_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_rfc2047_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_allow_addresses_without_domain(made, TRUE);
    return made;
  }();
  return options;
}

Result<Ref<GMimeMessage>> parse(std::string_view raw) {
  // Fetched first because this call also initialises GMime, which the stream and parser below
  // need. GMime copies the raw bytes into the stream, so the view need not outlive the call.
  GMimeParserOptions* options = parser_options();
  const Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
  const Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
  Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options));
  if (!message) return fail("could not parse message");
  return message;
}

// Lists the parts in document order, a container before its children. An attached message is
// listed but not entered. A message without content gives an empty list, while one part beyond the
// limit fails the whole call.
Result<std::vector<Part>> number_parts(GMimeMessage* message) {
  std::vector<Part> parts;
  struct Pending {
    GMimeObject* object;
    int depth;
    bool in_related;
  };
  GMimeObject* root = g_mime_message_get_mime_part(message);
  if (root == nullptr) return parts;
  std::vector<Pending> pending{{root, 0, false}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    if (next.depth > kNestingLimit) return fail("message parts nested too deeply");
    parts.push_back(classify(next.object, next.in_related));
    if (!GMIME_IS_MULTIPART(next.object)) continue;
    auto* multipart = GMIME_MULTIPART(next.object);
    const bool related = is_related(next.object);
    // Pushed last to first, so that the first child is popped next. The related flag covers direct
    // children alone: an image in a multipart/alternative inside a multipart/related does not get
    // it.
    for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i) {
      pending.push_back({g_mime_multipart_get_part(multipart, i), next.depth + 1, related});
    }
  }
  return parts;
}

// Works from the header's text, not GMime's parsed type, and stops at a parameter or comment.
// "text/html; charset=x" gives "text/html", "text" gives "text/octet-stream", and "/html" has no
// type and gives "application/octet-stream".
std::string content_type_text(GMimeObject* part) {
  const char* header = g_mime_object_get_header(part, "Content-Type");
  if (header == nullptr) return "application/octet-stream";
  const std::string_view value = header;
  const auto end = value.find_first_of(";(");
  const std::string_view media = value.substr(0, end);
  const auto slash = media.find('/');
  const std::string_view type = trim_ascii(media.substr(0, slash));
  const std::string_view subtype =
      slash == std::string_view::npos ? std::string_view() : trim_ascii(media.substr(slash + 1));
  if (type.empty()) return "application/octet-stream";
  return std::string(type) + "/" + std::string(subtype.empty() ? "octet-stream" : subtype);
}

std::optional<std::string> filename(GMimeObject* part) {
  const char* name = g_mime_object_get_content_disposition_parameter(part, "filename");
  if (name == nullptr) name = g_mime_object_get_content_type_parameter(part, "name");
  if (name == nullptr) return std::nullopt;
  return utf8_or_windows_1252(name);
}

std::string decoded_content(GMimeObject* part) {
  if (GMIME_IS_MESSAGE_PART(part)) return attached_message_bytes(part);
  if (!GMIME_IS_PART(part)) return {};
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  if (content == nullptr) return {};
  const Ref<GMimeStream> out(g_mime_stream_mem_new());
  if (g_mime_data_wrapper_get_encoding(content) == GMIME_CONTENT_ENCODING_BASE64) {
    GMimeStream* encoded = g_mime_data_wrapper_get_stream(content);
    // The encoded bytes are read without GMime's own decoding, and the reset lets a second call on
    // the same part start at the beginning again.
    g_mime_stream_reset(encoded);
    g_mime_stream_write_to_stream(encoded, out.get());
    return decode_base64_leniently(stream_bytes(out.get()));
  }
  g_mime_data_wrapper_write_to_stream(content, out.get());
  return stream_bytes(out.get());
}

// Gives UTF-8 by each path: a label of UTF-8 is believed and bad bytes are replaced, while a
// missing label, or one that cannot be converted, leaves the choice to the bytes.
std::string decoded_text(GMimeObject* part) {
  const std::string bytes = decoded_content(part);
  const char* declared = g_mime_object_get_content_type_parameter(part, "charset");
  if (declared == nullptr) return utf8_or_windows_1252(bytes);
  const std::string_view charset = g_mime_charset_iconv_name(declared);
  if (ascii_iequals(charset, "UTF-8")) return lossy_utf8(bytes);
  // Mail labelled Latin-1 or ASCII is so often windows-1252 that it is read as such.
  if (ascii_iequals(charset, "iso-8859-1") || ascii_iequals(charset, "us-ascii")) {
    return utf8_or_windows_1252(bytes);
  }
  gsize written = 0;
  // The written length is kept because the converted text may hold NUL bytes. The result is null
  // for an unknown charset or for bytes that do not fit it.
  const std::unique_ptr<gchar, GFree> converted(
      g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
                std::string(charset).c_str(), nullptr, &written, nullptr));
  if (!converted) return utf8_or_windows_1252(bytes);
  return lossy_utf8(std::string_view(converted.get(), written));
}

std::string attached_message_bytes(GMimeObject* part) {
  GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
  if (message == nullptr) return {};
  const Ref<GMimeStream> out(g_mime_stream_mem_new());
  g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, out.get());
  return stream_bytes(out.get());
}

std::vector<std::string> header_values(GMimeObject* object, std::string_view name) {
  std::vector<std::string> values;
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  for (int i = 0; i < g_mime_header_list_get_count(headers); ++i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
    if (!ascii_iequals(g_mime_header_get_name(header), name)) continue;
    const char* value = g_mime_header_get_value(header);
    values.push_back(utf8_or_windows_1252(value != nullptr ? value : ""));
  }
  return values;
}

std::vector<std::string> raw_header_values(GMimeObject* object, std::string_view name) {
  std::vector<std::string> values;
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  for (int i = 0; i < g_mime_header_list_get_count(headers); ++i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
    if (!ascii_iequals(g_mime_header_get_name(header), name)) continue;
    const char* raw = g_mime_header_get_raw_value(header);
    std::string value;
    // Dropping the line breaks unfolds the header and leaves the white space after them: "a", a
    // break and " b" give "a b". No charset is applied, so the bytes may not be UTF-8.
    for (const char* c = raw != nullptr ? raw : ""; *c != '\0'; ++c) {
      if (*c != '\r' && *c != '\n') value += *c;
    }
    values.push_back(std::move(value));
  }
  return values;
}

std::vector<Mailbox> parse_addresses(std::string_view text) {
  std::vector<Mailbox> mailboxes;
  const Ref<InternetAddressList> list(
      internet_address_list_parse(parser_options(), std::string(text).c_str()));
  if (!list) return mailboxes;
  // A group holds mailboxes; its members are read in place, one level deep as RFC 5322 allows.
  auto read = [&](InternetAddressList* addresses, auto& self, int depth) -> void {
    for (int i = 0; i < internet_address_list_length(addresses); ++i) {
      InternetAddress* address = internet_address_list_get_address(addresses, i);
      if (INTERNET_ADDRESS_IS_GROUP(address)) {
        if (depth == 0) {
          self(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), self, 1);
        }
        continue;
      }
      Mailbox mailbox;
      if (const char* name = internet_address_get_name(address); name != nullptr && *name) {
        mailbox.name = utf8_or_windows_1252(name);
      }
      const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
      if (addr != nullptr && *addr) mailbox.address = utf8_or_windows_1252(addr);
      mailboxes.push_back(std::move(mailbox));
    }
  };
  read(list.get(), read, 0);
  return mailboxes;
}

// With a "<" in the value, only what stands in brackets counts: "<1> then <2>" gives "1" and "2".
// Without one, the value is split at white space and commas, so "1, 2" gives the same.
std::vector<std::string> parse_message_ids(std::string_view value) {
  std::vector<std::string> ids;
  auto add = [&](std::string_view id) {
    // White space inside an id is dropped, as a folded header may break one; empty brackets give
    // nothing.
    std::string clean;
    for (const char c : id) {
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
    }
    if (!clean.empty()) ids.push_back(std::move(clean));
  };
  if (value.find('<') != std::string_view::npos) {
    std::size_t at = 0;
    while ((at = value.find('<', at)) != std::string_view::npos) {
      const auto close = value.find('>', at + 1);
      if (close == std::string_view::npos) {
        add(value.substr(at + 1));
        break;
      }
      add(value.substr(at + 1, close - at - 1));
      at = close + 1;
    }
    return ids;
  }
  std::size_t at = 0;
  while (at < value.size()) {
    const auto start = value.find_first_not_of(" \t\r\n,", at);
    if (start == std::string_view::npos) break;
    const auto end = value.find_first_of(" \t\r\n,", start);
    add(value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    at = end == std::string_view::npos ? value.size() : end;
  }
  return ids;
}

// One invalid byte sends the whole text through windows-1252, so a valid two-byte "é" beside it
// comes out as two characters.
std::string utf8_or_windows_1252(std::string_view bytes) {
  return valid_utf8(bytes) ? std::string(bytes) : windows_1252(bytes);
}

}  // namespace zarno::server::mime
