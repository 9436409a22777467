#pragma once

#include <string>
#include <string_view>

namespace platform::http {

// One server-sent event: an "event: " line when it has a name, a "data: " line for each line of
// the data, and the empty line that ends the frame.
std::string sse_frame(std::string_view data, std::string_view event = {});

// The frame that keeps a quiet event stream open: an empty comment.
inline constexpr std::string_view sse_keep_alive = ":\n\n";

}  // namespace platform::http
