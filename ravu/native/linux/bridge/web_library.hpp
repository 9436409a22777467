#pragma once

// The web engine's library, opened when the process first shows web content. Main thread only.
namespace ravu::native {

// Opens the library once; false, with a warning logged, when it cannot be opened. Every web
// engine function this layer calls is valid only after it returned true.
bool open_web_library();

}  // namespace ravu::native
