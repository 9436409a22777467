#pragma once

#include <string>
#include <string_view>

#include "platform/src/markup.hpp"

namespace zarno::server::email {

// The text made safe as element content of a notice e-mail's HTML body: "&", "<" and ">" become
// character references; quotes stay, so the result is not for attribute values. Pure.
inline std::string escape(std::string_view text) { return markup::escaped(text, markup::content); }

}  // namespace zarno::server::email
