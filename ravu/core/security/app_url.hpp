#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/src/error.hpp"

// The application scheme "ravu://": its URLs, the virtual paths of the host "app", the request
// paths of the mount hosts, asset ids and MIME types. Pure functions; any thread may call them.
namespace ravu::asset {

// The host and path of an application URL ("ravu://host/path", query and fragment dropped), or
// none: another scheme, or a host with user information or a port. The path keeps its leading
// "/"; it is empty when nothing follows the host.
std::optional<std::pair<std::string, std::string>> split_ravu_url(std::string_view url);

// The percent-decoded text ("+" stays "+"), or none for a broken escape or bytes that are not
// UTF-8.
std::optional<std::string> decode_url_path(std::string_view text);

// The virtual path of a decoded path of the host "app": "/"- and "\"-separated segments without
// empty ones and ".", joined by "/"; "index.html" when nothing is left. None for a NUL byte or a
// ".." segment anywhere.
std::optional<std::string> normalize(std::string_view decoded);

// The request path of a mount: "index.html" for "" and "/", else the decoded text after the
// leading "/". Stricter than `normalize`: a backslash, NUL, an empty, "." or ".." segment, a
// leading "/" after decoding or a drive-letter path fails.
Result<std::string> parse_request_path(std::string_view path);

// The MIME type of a file by its extension, exactly as written; "application/octet-stream" when
// it is not known.
std::string_view mime_from_path(std::string_view path);

// The URL a window opens for a page path: a URL with the scheme http, https or ravu unchanged,
// anything else below "ravu://app/" ("index.html" for an empty path).
std::string resolve_packaged_url(std::string_view path);

// Whether the text is an asset id: 32 lower-case hexadecimal digits.
bool is_valid_asset_id(std::string_view text);

// The asset id that writes 16 random bytes.
std::string generate_id(std::string_view random_bytes);

}  // namespace ravu::asset
