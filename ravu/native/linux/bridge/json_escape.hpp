#pragma once

#include <string>
#include <string_view>

// Texts made safe for the body of a JSON string in the host's hand-built payloads. Pure; any
// thread.
namespace ravu::native {

// The double quote, the backslash and the slash get a backslash, bytes below 32 become \u00XX
// (lower-case hexadecimal), U+2028 and U+2029 become \u2028 and \u2029, all else is copied.
std::string escape_json(std::string_view text);

}  // namespace ravu::native
