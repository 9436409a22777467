#pragma once

#include <string>
#include <string_view>

namespace ravu::diagnostics {

// The text with everything that could identify a person or unlock an account replaced by
// "[redacted]": the query and fragment of URLs and absolute paths (what comes before them is
// kept), bearer credentials, JSON Web Tokens and the framework's service keys, e-mail addresses,
// the user's name in home paths, and long Base64-like runs. Everything free-form that enters the
// flight recorder or a crash report passes through here. Any thread may call it.
std::string scrub_text(std::string_view text);

}  // namespace ravu::diagnostics
