/*
 * Takes application URLs and request paths apart, decodes them and checks them, and maps file
 * names to MIME types. Two routes turn decoded text into a relative path: `normalize` tidies its
 * input and refuses little, while `parse_request_path` decodes for itself and refuses whatever is
 * not already in plain form. Both look at segments after percent-decoding, so an escaped ".." is
 * seen as "..". No state is shared beyond constant tables.
 */
#include "ravu/core/security/app_url.hpp"

#include <algorithm>
#include <array>

#include "platform/src/hex.hpp"
#include "platform/src/percent.hpp"
#include "platform/src/utf8.hpp"

namespace ravu::asset {
namespace {

constexpr std::string_view scheme = "ravu://";

// The array size must equal the number of entries: a larger one would add empty pairs, and an
// empty extension would then match a name that ends in a dot.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> mime_types{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "application/javascript"},
    {"mjs", "application/javascript"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"xml", "application/xml"},
    {"txt", "text/plain"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"eot", "application/vnd.ms-fontobject"},
    {"wasm", "application/wasm"},
    {"pdf", "application/pdf"},
}};

// One character, a colon and a slash or backslash, as in "C:/x". The character may be any up to
// U+FFFF, not just a letter, and may take several bytes, so the colon is looked for after the
// decoded length.
bool is_drive_path(std::string_view text) {
  if (text.empty()) return false;
  utf8::Decoded first = utf8::decode(text);
  if (first.scalar > 0xFFFF) return false;
  std::string_view rest = text.substr(first.length);
  return rest.size() >= 2 && rest[0] == ':' && (rest[1] == '/' || rest[1] == '\\');
}

}  // namespace

std::optional<std::pair<std::string, std::string>> split_ravu_url(std::string_view url) {
  if (!url.starts_with(scheme)) return std::nullopt;
  std::string_view rest = url.substr(scheme.size());
  std::size_t host_end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view host = rest.substr(0, host_end);
  if (host.find_first_of("@:") != std::string_view::npos) return std::nullopt;
  std::string_view after = rest.substr(host_end);
  return std::pair{std::string(host), std::string(after.substr(0, after.find_first_of("?#")))};
}

std::optional<std::string> decode_url_path(std::string_view text) {
  auto decoded = percent::decode(text);
  if (!decoded || !utf8::valid(*decoded)) return std::nullopt;
  return *std::move(decoded);
}

std::optional<std::string> normalize(std::string_view decoded) {
  if (decoded.contains('\0')) return std::nullopt;
  std::string path;
  // The bound includes the size so that the last segment is handled; its end sets start past the
  // size and stops the loop. "/a//./b\c" becomes "a/b/c".
  for (std::size_t start = 0; start <= decoded.size();) {
    std::size_t end = std::min(decoded.find_first_of("/\\", start), decoded.size());
    std::string_view segment = decoded.substr(start, end - start);
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") {
      if (!path.empty()) path += '/';
      path += segment;
    }
    start = end + 1;
  }
  if (path.empty()) return "index.html";
  return path;
}

Result<std::string> parse_request_path(std::string_view path) {
  if (path.empty() || path == "/") return "index.html";
  auto refuse = [&] { return fail(std::format("invalid mount request path {}", quoted(path))); };
  if (!path.starts_with('/')) return refuse();
  auto decoded = decode_url_path(path.substr(1));
  if (!decoded) return refuse();
  std::string_view text = *decoded;
  // These checks run on decoded text, so "%5C" and "%00" are caught too.
  if (text.contains('\0') || text.contains('\\') || text.starts_with('/') || is_drive_path(text)) {
    return refuse();
  }
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = std::min(text.find('/', start), text.size());
    std::string_view segment = text.substr(start, end - start);
    // A trailing slash also fails: "/a/" decodes to "a/", whose last segment is empty.
    if (segment.empty() || segment == "." || segment == "..") return refuse();
    start = end + 1;
  }
  return *std::move(decoded);
}

std::string_view mime_from_path(std::string_view path) {
  constexpr std::string_view unknown = "application/octet-stream";
  std::size_t slash = path.find_last_of("/\\");
  // The directory part is cut first, so the dot in "v1.2/README" is not taken for the start of an
  // extension.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return unknown;
  std::string_view extension = name.substr(dot + 1);
  for (auto [known, type] : mime_types) {
    if (extension == known) return type;
  }
  return unknown;
}

std::string resolve_packaged_url(std::string_view path) {
  if (path.starts_with("http://") || path.starts_with("https://") || path.starts_with(scheme)) {
    return std::string(path);
  }
  if (path.starts_with('/')) path.remove_prefix(1);
  return std::format("ravu://app/{}", path.empty() ? "index.html" : path);
}

bool is_valid_asset_id(std::string_view text) {
  return text.size() == 32 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The length is not checked here; 16 bytes are needed for the 32 digits that `is_valid_asset_id`
// expects.
std::string generate_id(std::string_view random_bytes) { return hex::encode(random_bytes); }

}  // namespace ravu::asset
