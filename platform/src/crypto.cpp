/*
 * Puts OpenSSL's digests, HMAC, random source and AES-256-GCM behind functions that take and give
 * plain strings. Failures in the random source and the cipher come back as a Result, while a
 * failing digest or MAC ends the process. encrypt and decrypt take the same path: gcm_context
 * loads the key and nonce, add_associated feeds the data that is authenticated but not encrypted,
 * then the text goes through and the tag closes the message. GCM needs the steps in that order.
 */
#include "platform/src/crypto.hpp"

#include <array>
#include <format>
#include <limits>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace platform::crypto {
namespace {

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// The reason of OpenSSL's latest failure on this thread, and the thread's queue emptied.
std::string openssl_reason() {
  // Peeking takes the newest entry of the queue and clearing drops the others, so that a later
  // failure is not explained by an entry left over from this one.
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return "unknown OpenSSL failure";
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

const auto* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

auto* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// OpenSSL's cipher and random calls count bytes in an int; a larger size would change its value in
// the cast, so it is compared with this limit first.
constexpr std::size_t longest_call = std::numeric_limits<int>::max();

// The size of the bytes as OpenSSL's int lengths take it; more than fits is refused.
Result<int> length_of(std::string_view text) {
  if (text.size() > longest_call) {
    return fail(std::format("{} bytes are too many for one cipher call", text.size()));
  }
  return static_cast<int>(text.size());
}

// The nonce must hold at least nonce_size bytes: OpenSSL gets a bare pointer and reads its GCM
// default of 12 from it. The key also goes over as a bare pointer, from which 32 bytes are read,
// hence the check of its size.
Result<CipherContext> gcm_context(std::string_view key, std::string_view nonce, bool encrypting) {
  if (key.size() != key_size) return fail("AES-256-GCM needs a key of 32 bytes");
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes_of(key),
                                    bytes_of(nonce), encrypting ? 1 : 0) != 1) {
    return fail(openssl_reason());
  }
  return context;
}

Result<void> add_associated(EVP_CIPHER_CTX* context, std::string_view associated) {
  if (associated.empty()) return {};
  const int length = TRY(length_of(associated));
  int written = 0;
  // With a null output buffer OpenSSL takes the input as associated data. This has to happen
  // before the first byte of text goes through the context.
  if (EVP_CipherUpdate(context, nullptr, &written, bytes_of(associated), length) != 1) {
    return fail(openssl_reason());
  }
  return {};
}

}  // namespace

Result<std::string> random_bytes(std::size_t count) {
  if (count > longest_call) return fail(std::format("read random bytes: {} are too many", count));
  std::string bytes(count, '\0');
  if (RAND_bytes(bytes_of(bytes), static_cast<int>(count)) != 1) {
    return fail("read random bytes: " + openssl_reason());
  }
  return bytes;
}

std::string sha256(std::string_view bytes) {
  std::string digest(32, '\0');
  if (EVP_Digest(bytes.data(), bytes.size(), bytes_of(digest), nullptr, EVP_sha256(), nullptr) !=
      1) {
    // A digest of memory fails only when OpenSSL itself is broken.
    panic("SHA-256: " + openssl_reason());
  }
  return digest;
}

std::string sha1(std::string_view bytes) {
  std::string digest(20, '\0');
  if (EVP_Digest(bytes.data(), bytes.size(), bytes_of(digest), nullptr, EVP_sha1(), nullptr) != 1) {
    panic("SHA-1: " + openssl_reason());
  }
  return digest;
}

// The recursion goes one level deep at most, since the digest that replaces the key is 32 bytes
// long.
std::string hmac_sha256(std::string_view key, std::string_view message) {
  // HMAC itself replaces a key longer than the hash's block by its digest, so doing it here for a
  // key too long for OpenSSL's int length gives the same MAC.
  if (key.size() > longest_call) return hmac_sha256(sha256(key), message);
  std::string mac(32, '\0');
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes_of(message),
           message.size(), bytes_of(mac), &length) == nullptr) {
    panic("HMAC-SHA-256: " + openssl_reason());
  }
  return mac;
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both sides.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<std::string> encrypt(std::string_view key, std::string_view plaintext,
                            std::string_view associated) {
  const int length = TRY(length_of(plaintext));
  // The result begins as the nonce alone, and the context is set up from it before the resize
  // below makes room for the rest.
  std::string sealed = TRY(random_bytes(nonce_size));
  auto context = TRY(gcm_context(key, sealed, true));
  TRY(add_associated(context.get(), associated));

  // A plaintext of 5 bytes gives 12 + 5 + 16 = 33 bytes: the nonce at 0, the ciphertext at 12 and
  // the tag at 17.
  sealed.resize(nonce_size + plaintext.size() + tag_size);
  unsigned char* out = bytes_of(sealed) + nonce_size;
  int written = 0;
  int finished = 0;
  // The tag exists only once the final call has run. GCM adds no filling bytes, so the ciphertext
  // is as long as the plaintext and the tag can be written right behind it.
  if (EVP_CipherUpdate(context.get(), out, &written, bytes_of(plaintext), length) != 1 ||
      EVP_CipherFinal_ex(context.get(), out + written, &finished) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tag_size, out + plaintext.size()) !=
          1) {
    return fail(openssl_reason());
  }
  return sealed;
}

Result<std::string> decrypt(std::string_view key, std::string_view sealed,
                            std::string_view associated) {
  // Keeps the subtractions below from wrapping around. Exactly 28 bytes is allowed and stands for
  // an empty plaintext.
  if (sealed.size() < nonce_size + tag_size) return fail("the encrypted data is too short");
  const std::string_view nonce = sealed.substr(0, nonce_size);
  const std::string_view ciphertext =
      sealed.substr(nonce_size, sealed.size() - nonce_size - tag_size);
  // A copy, because the control call that sets the tag takes a pointer to bytes that are not
  // const.
  std::string tag(sealed.substr(sealed.size() - tag_size));

  auto context = TRY(gcm_context(key, nonce, false));
  TRY(add_associated(context.get(), associated));
  const int length = TRY(length_of(ciphertext));
  std::string plaintext(ciphertext.size(), '\0');
  int written = 0;
  if (EVP_CipherUpdate(context.get(), bytes_of(plaintext), &written, bytes_of(ciphertext),
                       length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tag_size, tag.data()) != 1) {
    return fail(openssl_reason());
  }
  int finished = 0;
  // The tag is compared here, so the bytes already in `plaintext` count for nothing until this
  // call succeeds; on failure they are dropped with the string.
  if (EVP_CipherFinal_ex(context.get(), bytes_of(plaintext) + written, &finished) != 1) {
    ERR_clear_error();
    return fail("the encrypted data was altered or the key is wrong");
  }
  return plaintext;
}

}  // namespace platform::crypto
