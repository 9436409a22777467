#pragma once

#include <string>
#include <string_view>

#include "platform/src/error.hpp"

namespace zarno::server::api {

// The text of a PDF file, page after page, as UTF-8; fails with a description when the bytes are
// no PDF that can be read (damaged, or locked by a password). Pure; any thread may call it.
Result<std::string> pdf_text(std::string_view bytes);

}  // namespace zarno::server::api
