#pragma once

#include <string>
#include <string_view>

#include "platform/src/async/clock.hpp"
#include "platform/src/http/response.hpp"

namespace platform::http {

// One server-sent event: an "event: " line when it has a name, a "data: " line for each line of
// the data, and the empty line that ends the frame.
std::string sse_frame(std::string_view data, std::string_view event = {});

// The frame that keeps a quiet event stream open: an empty comment.
inline constexpr std::string_view sse_keep_alive = ":\n\n";

// The frames of `frames`, with a keep-alive frame whenever `quiet` passes on the running task's
// clock without one. A wait for a frame that the quiet ends is cancelled and begun afresh, so
// `frames` must lose nothing when a pending `next` is cancelled, as a wait on a channel does not.
Stream with_keep_alive(Stream frames, async::Clock::Duration quiet);

}  // namespace platform::http
