/*
 * Checks hashing, message authentication, random bytes and authenticated encryption. The digests
 * are compared as hex with published values, while the encryption tests draw a random key for each
 * test and so check properties instead: what was sealed opens again under the same key and
 * context, and any of the tried alterations is refused.
 */
#include "platform/src/crypto.hpp"

#include <string>

#include <gtest/gtest.h>

#include "platform/src/hex.hpp"
#include "platform/tests/support/results.hpp"

namespace platform {
namespace {

TEST(Sha256, MatchesPublishedDigests) {
  EXPECT_EQ(hex::encode(crypto::sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex::encode(crypto::sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A million bytes are exactly 15,625 blocks of 64, so the input spans many blocks and its
  // padding needs a block of its own.
  EXPECT_EQ(hex::encode(crypto::sha256(std::string(1'000'000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(HmacSha256, MatchesPublishedVectors) {
  struct Case {
    std::string key, message, mac;
  };
  // The keys are 20, 4 and 131 bytes long. HMAC fills a key shorter than the 64-byte block with
  // zeros and hashes a longer one first, so the last case takes the other path.
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const auto& [key, message, mac] : cases) {
    EXPECT_EQ(hex::encode(crypto::hmac_sha256(key, message)), mac) << message;
  }
}

TEST(Crypto, RandomBytesAreFreshAndComparisonIsExact) {
  const std::string first = must(crypto::random_bytes(32));
  const std::string second = must(crypto::random_bytes(32));
  EXPECT_EQ(first.size(), 32);
  EXPECT_NE(first, second);
  // Zero bytes is a valid request and not a failure.
  EXPECT_EQ(must(crypto::random_bytes(0)), "");
  // 2^40 is the 1099511627776 in the message; the request must fail with an error instead of
  // trying to allocate it.
  EXPECT_EQ(must_fail(crypto::random_bytes(std::size_t{1} << 40)).text(),
            "read random bytes: 1099511627776 are too many");

  // The copy has its own buffer, so equality must come from the contents and not from the address.
  EXPECT_TRUE(crypto::equal_in_constant_time(first, std::string(first)));
  EXPECT_FALSE(crypto::equal_in_constant_time(first, second));
  EXPECT_FALSE(crypto::equal_in_constant_time("abc", "abcd"));
}

class AesGcm : public testing::Test {
 protected:
  const std::string key = must(crypto::random_bytes(crypto::key_size));
};

TEST_F(AesGcm, RoundTripsWithAFreshNonceEachTime) {
  for (const std::string& plaintext :
       {std::string(), std::string("token"), std::string(70'000, 'z')}) {
    const std::string sealed = must(crypto::encrypt(key, plaintext, "bucket 1"));
    // The context is authenticated but not stored, so it adds nothing to the size, and the caller
    // must supply it again to decrypt.
    EXPECT_EQ(sealed.size(), crypto::nonce_size + plaintext.size() + crypto::tag_size);
    EXPECT_EQ(must(crypto::decrypt(key, sealed, "bucket 1")), plaintext);
    // Equal input must give different output, even for the empty plaintext, because the nonce is
    // part of the result.
    EXPECT_NE(must(crypto::encrypt(key, plaintext, "bucket 1")), sealed);
  }
}

TEST_F(AesGcm, RefusesAnyChangeAndTheWrongKeyOrContext) {
  const std::string sealed = must(crypto::encrypt(key, "the secret", "bucket 1"));
  // One flipped bit in the nonce, the ciphertext and the tag.
  for (std::size_t at : {std::size_t{0}, crypto::nonce_size + 3, sealed.size() - 1}) {
    // A new copy for each position, so exactly one bit differs from the sealed data.
    std::string altered = sealed;
    altered[at] = static_cast<char>(altered[at] ^ 0x01);
    EXPECT_EQ(must_fail(crypto::decrypt(key, altered, "bucket 1")).text(),
              "the encrypted data was altered or the key is wrong")
        << at;
  }
  must_fail(crypto::decrypt(key, sealed, "bucket 2"));
  must_fail(crypto::decrypt(key, sealed));
  must_fail(crypto::decrypt(must(crypto::random_bytes(crypto::key_size)), sealed, "bucket 1"));
  must_fail(crypto::decrypt(key, sealed.substr(0, sealed.size() - 1), "bucket 1"));
  // One byte less than a nonce and a tag, which is too short even for an empty plaintext.
  must_fail(crypto::decrypt(key, sealed.substr(0, crypto::nonce_size + crypto::tag_size - 1)));
  // AES itself also allows 16-byte keys, so the length has to be refused explicitly.
  must_fail(crypto::encrypt(key.substr(0, 16), "short key"));
  must_fail(crypto::decrypt(key.substr(0, 16), sealed, "bucket 1"));
}

}  // namespace
}  // namespace platform
