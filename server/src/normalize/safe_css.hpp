#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarno::server {

// The most CSS text that is read, and the most that is written, for one style text.
inline constexpr std::size_t kCssSizeLimit = 262144;
// How deeply blocks and function arguments may nest before a block is dropped whole.
inline constexpr int kCssNestingLimit = 32;

// True for a cid address, or a data address of an image type (after leading characters up to
// U+0020 and U+007F; schemes and the "image/" type compared without ASCII case).
bool is_embedded_image(std::string_view text);

// Whether a url() argument may stay: a reference inside the document ("#...") or an embedded
// image. A blank text is refused.
bool safe_css_url(std::string_view url);

// The CSS text with everything that could load a resource from outside the message removed:
// imports, font faces, and every url() that is not a fragment or an embedded image. The rest is
// written back token by token. Input and output are cut at kCssSizeLimit bytes on a character
// boundary. Never fails; safe from any thread.
std::string strip_external_css(std::string_view css);

}  // namespace zarno::server
