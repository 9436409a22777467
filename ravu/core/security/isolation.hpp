#pragma once

#include <optional>
#include <string>
#include <string_view>

// The isolation frame: a hidden, sandboxed frame in every served page whose script signs each of
// the page's messages with a per-launch key before it reaches the native side. Pure text
// functions, apart from the key's random source; any thread may call them.
namespace ravu::isolation {

// The size of an isolation key in bytes.
inline constexpr std::size_t key_size = 32;

// A fresh key from the operating system's random source, or none when the source fails.
std::optional<std::string> generate_key();

// The frame's own document: the key as a list of byte values and the script that signs with it.
std::string build_isolation_frame_html(std::string_view key);

// The page with the frame element right before its first "</body>" (or "</BODY>"), or at its end.
std::string inject_isolation_frame(std::string_view page, std::string_view key);

}  // namespace ravu::isolation
