#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One sanitiser profile serves every HTML body that is stored or sent. It is built on first use
// and then only read, so any thread may call these functions at once.
namespace zarno::server {

// An HTML body ready to store, and how many remote images in it were deferred.
struct SanitizedHtml {
  std::string html;
  std::uint64_t blocked_images = 0;

  bool operator==(const SanitizedHtml&) const = default;
};

// The HTML fragment cleaned by the profile: only allowed elements and attributes, no comments,
// links opened in a new window without referrer, style attributes CSS-filtered. Elements nested
// deeper than the limit are flattened into their text. Never fails.
std::string sanitize_outbound_html(std::string_view html);

// The inbound path: the profile, then remote images deferred (their address moved to
// "data-remote-src", "src" left empty, each one counted) and style elements CSS-filtered. On
// failure (HTML nested deeper than the limit) it writes a warning line to standard error and
// yields nothing.
std::optional<SanitizedHtml> sanitize_html(std::string_view html);

// The profile's rule for one attribute that the allow-lists kept: the value to keep, possibly
// changed, or nothing to remove it. Data and cid addresses stay only as embedded image sources;
// style values are CSS-filtered.
std::optional<std::string> filter_attribute(std::string_view element, std::string_view attribute,
                                            std::string_view value);

}  // namespace zarno::server
