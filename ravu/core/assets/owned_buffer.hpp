#pragma once

#include <string_view>

// The buffers that asset answers hand to the native host: one allocation each, a 16-byte header
// (a tag that marks this allocator's buffers, then the payload size) followed by the payload; the
// pointer handed out is the payload's. The host gives each buffer back exactly once through
// `free_asset`. Any thread may call these.
namespace ravu::ffi_asset {

// A buffer holding exactly the bytes; null when the size would overflow or memory runs out.
unsigned char* allocate_owned_asset_bytes(std::string_view bytes);
// A buffer holding the text and a NUL after it.
char* allocate_owned_asset_text(std::string_view text);
// Releases a buffer of this allocator. Null, misaligned, untagged or implausibly sized pointers
// are left alone.
void free_owned_asset_bytes(void* payload);
// Releases the three buffers of one answer; any may be null.
void free_asset(unsigned char* data, char* mime, char* csp);

}  // namespace ravu::ffi_asset
