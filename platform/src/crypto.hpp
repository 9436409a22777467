#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"

namespace platform::crypto {

// Bytes from the operating system's random source, for keys, ids and nonces. Any thread may call
// it. A failing source gives "read random bytes: " and its reason.
Result<std::string> random_bytes(std::size_t count);

// The 32-byte SHA-256 digest of the bytes.
std::string sha256(std::string_view bytes);

// The 20-byte SHA-1 digest of the bytes, for protocols that name it (the WebSocket handshake);
// never for anything that must resist forgery.
std::string sha1(std::string_view bytes);

// The 32-byte HMAC-SHA-256 of the message under the key.
std::string hmac_sha256(std::string_view key, std::string_view message);

// Whether two byte strings are equal, in a time that depends on their length only, for comparing
// a received MAC or token with the expected one.
bool equal_in_constant_time(std::string_view a, std::string_view b);

// AES-256-GCM: a 32-byte key, a fresh random 12-byte nonce per message and a 16-byte tag.
inline constexpr std::size_t key_size = 32;
inline constexpr std::size_t nonce_size = 12;
inline constexpr std::size_t tag_size = 16;

// The plaintext encrypted and authenticated together with the associated data, which is not
// stored: the nonce, the ciphertext and the tag, in this order.
Result<std::string> encrypt(std::string_view key, std::string_view plaintext,
                            std::string_view associated = {});

// The plaintext of what `encrypt` made with the same key and associated data. Any change to the
// sealed bytes or the associated data fails, and nothing of the plaintext is given.
Result<std::string> decrypt(std::string_view key, std::string_view sealed,
                            std::string_view associated = {});

}  // namespace platform::crypto
