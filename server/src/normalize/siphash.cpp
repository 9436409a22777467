/*
 * Computes SipHash with one round per word and three at the end, over the text's length as eight
 * little-endian bytes and then the text. Bytes are placed by shifts, so the result does not depend
 * on the machine's byte order.
 */
#include "server/src/normalize/siphash.hpp"

#include <bit>

namespace zarno::server {
namespace {

class SipHash13 {
 public:
  void write(std::string_view bytes) {
    for (const char c : bytes) {
      // The cast to unsigned char stops a byte from 0x80 up from being sign-extended over its
      // neighbours.
      tail_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * (length_ % 8));
      ++length_;
      if (length_ % 8 == 0) {
        compress(tail_);
        tail_ = 0;
      }
    }
  }

  std::uint64_t finish() {
    // At most seven bytes are pending, so the top byte is free for the length. A 3-byte text gives
    // 11, prefix included.
    compress(tail_ | (static_cast<std::uint64_t>(length_ & 0xff) << 56));
    v2_ ^= 0xff;
    for (int i = 0; i < 3; ++i) round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void compress(std::uint64_t word) {
    v3_ ^= word;
    round();
    v0_ ^= word;
  }

  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }

  // The initial state for the keys 0 and 0.
  std::uint64_t v0_ = 0x736f6d6570736575ULL;
  std::uint64_t v1_ = 0x646f72616e646f6dULL;
  std::uint64_t v2_ = 0x6c7967656e657261ULL;
  std::uint64_t v3_ = 0x7465646279746573ULL;
  std::uint64_t tail_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace

std::uint64_t length_prefixed_siphash13(std::string_view text) {
  char prefix[8];
  std::uint64_t length = text.size();
  for (char& byte : prefix) {
    byte = static_cast<char>(length & 0xff);
    length >>= 8;
  }
  SipHash13 hash;
  hash.write(std::string_view(prefix, sizeof prefix));
  hash.write(text);
  return hash.finish();
}

}  // namespace zarno::server
