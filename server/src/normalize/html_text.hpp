#pragma once

#include <string>
#include <string_view>

namespace zarno::server {

// A plain-text rendering of an HTML document for messages whose only body is HTML: the text of
// the body, a line break for each block and <br>, scripts, styles and the head left out.
std::string html_to_text(std::string_view html);

}  // namespace zarno::server
