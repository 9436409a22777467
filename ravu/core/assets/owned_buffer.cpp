/*
 * Allocates payloads behind a small header and releases them again from the payload pointer alone.
 * Allocation writes the tag and size that release later reads 16 bytes before the pointer, so both
 * sides must agree on the header's layout.
 */
#include "ravu/core/assets/owned_buffer.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ravu::ffi_asset {
namespace {

constexpr std::uint64_t tag = 0x7261'7675'6173'7374;  // "ravuasst"
constexpr std::size_t header_size = 16;
constexpr std::uint64_t size_limit = (std::uint64_t{1} << 63) - 24;

struct Header {
  std::uint64_t tag;
  std::uint64_t size;
};
static_assert(sizeof(Header) == header_size);

// The buffers cross to C and come back through `free_asset`, so they are plain allocations of
// the C heap rather than owned C++ values.
unsigned char* allocate(std::string_view payload, std::size_t terminator) {
  // Checked before any addition, so the sums below cannot wrap: the largest payload, 2^63 - 25,
  // plus a NUL and the header gives 2^63 - 8.
  if (payload.size() >= size_limit) return nullptr;
  auto size = payload.size() + terminator;
  auto* block = static_cast<unsigned char*>(std::malloc(header_size + size));
  if (block == nullptr) return nullptr;
  // The stored size counts the NUL: the text "abc" stores 4 and takes 20 bytes in all.
  Header header{.tag = tag, .size = size};
  std::memcpy(block, &header, header_size);
  if (!payload.empty()) std::memcpy(block + header_size, payload.data(), payload.size());
  if (terminator != 0) block[header_size + payload.size()] = 0;
  return block + header_size;
}

}  // namespace

unsigned char* allocate_owned_asset_bytes(std::string_view bytes) { return allocate(bytes, 0); }

char* allocate_owned_asset_text(std::string_view text) {
  return reinterpret_cast<char*>(allocate(text, 1));
}

void free_owned_asset_bytes(void* payload) {
  auto address = reinterpret_cast<std::uintptr_t>(payload);
  if (payload == nullptr || address % 8 != 0 || address < header_size) return;
  auto* block = static_cast<unsigned char*>(payload) - header_size;
  Header header;
  std::memcpy(&header, block, header_size);
  // A text of the greatest length stores exactly size_limit once its NUL is counted, hence the one
  // added here.
  if (header.tag != tag || header.size >= size_limit + 1) return;
  header.tag = 0;
  std::memcpy(block, &header, sizeof header.tag);
  std::free(block);
}

void free_asset(unsigned char* data, char* mime, char* csp) {
  free_owned_asset_bytes(data);
  free_owned_asset_bytes(mime);
  free_owned_asset_bytes(csp);
}

}  // namespace ravu::ffi_asset
