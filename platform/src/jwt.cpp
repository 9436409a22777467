/*
 * Reads, verifies and signs compact JSON Web Tokens, three base64url parts joined by dots, and
 * makes the keys for them. The José library does the cryptography on jansson trees, so keys cross
 * between those and json::Value as JSON text. decode only reads the header and payload; the
 * signature is checked by verify alone. Failures come back as error results, or as false from
 * verify.
 */
#include "platform/src/jwt.hpp"

#include <memory>

#include <jansson.h>
// The library's headers do not declare their functions for C++ themselves.
extern "C" {
#include <jose/jose.h>
}

#include "platform/src/base64.hpp"

namespace platform::jwt {
namespace {

// Each JsonPtr owns one reference, which fits the new references that json_pack and json_loadb
// return.
struct JsonFree {
  void operator()(json_t* value) const { json_decref(value); }
};
using JsonPtr = std::unique_ptr<json_t, JsonFree>;

// json_dumps returns text from malloc, so it must go back through free and not delete.
struct TextFree {
  void operator()(char* text) const { std::free(text); }
};

JsonPtr to_jansson(const json::Value& value) {
  const auto text = json::write(value);
  // Without the flag for decoding any value, jansson accepts only an object or an array at the
  // top, so a key that is a bare string or number gives null here. Callers test for that.
  return JsonPtr(json_loadb(text.data(), text.size(), 0, nullptr));
}

Result<json::Value> from_jansson(const json_t* value) {
  std::unique_ptr<char, TextFree> text(json_dumps(value, JSON_COMPACT | JSON_ENCODE_ANY));
  if (!text) return fail("write a key");
  return json::parse(text.get());
}

std::string url64(std::string_view bytes) {
  return base64::encode(bytes, base64::Alphabet::url, base64::Padding::unpadded);
}

// Bad base64, bad JSON and JSON that is not an object all give the same error text.
Result<json::Object> object_part(std::string_view part) {
  auto bytes = base64::decode(part, base64::Alphabet::url, base64::Padding::unpadded);
  if (!bytes) return fail("malformed token");
  auto value = json::parse(*bytes);
  if (!value || !value->is_object()) return fail("malformed token");
  return value->get_object();
}

struct Parts {
  std::string_view header, payload, signature;
};

Result<Parts> split(std::string_view token) {
  // Exactly two dots are required, but empty parts pass. For "ab.cd.ef" the dots are at 2 and 5,
  // so the payload is 5 - 2 - 1 = 2 characters from offset 3. The parts are views and live only as
  // long as the token's text.
  const auto first = token.find('.');
  const auto second = first == token.npos ? token.npos : token.find('.', first + 1);
  if (second == token.npos || token.find('.', second + 1) != token.npos) {
    return fail("malformed token");
  }
  return Parts{token.substr(0, first), token.substr(first + 1, second - first - 1),
               token.substr(second + 1)};
}

// A missing key and a value that is not a string both give an empty text.
std::string text_of(const json::Object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  return value != nullptr && value->is_string() ? std::string(value->get_string()) : "";
}

}  // namespace

Result<Decoded> decode(std::string_view token) {
  const auto parts = TRY(split(token));
  return Decoded{TRY(object_part(parts.header)), TRY(object_part(parts.payload))};
}

bool verify(std::string_view token, const json::Value& key) {
  const auto parts = split(token);
  if (!parts) return false;
  // The parts are copied because json_pack needs strings ending in a zero byte, which views into
  // the token lack. They stay encoded, since the signature covers the encoded text.
  const std::string header(parts->header), payload(parts->payload), signature(parts->signature);
  JsonPtr jws(json_pack("{s:s,s:s,s:s}", "protected", header.c_str(), "payload", payload.c_str(),
                        "signature", signature.c_str()));
  auto jwk = to_jansson(key);
  if (!jws || !jwk) return false;
  return jose_jws_ver(nullptr, jws.get(), nullptr, jwk.get(), false);
}

Result<std::string> sign(const json::Object& claims, const json::Value& key) {
  if (!key.is_object()) return fail("a key is an object");
  json::Object header;
  header["alg"] = text_of(key.get_object(), "alg");
  if (const auto kid = text_of(key.get_object(), "kid"); !kid.empty()) header["kid"] = kid;
  // The same encoded texts go to the signer and into the finished token; encoding again in another
  // form would break the signature.
  const auto encoded_header = url64(json::write(header));
  const auto payload = url64(json::write(claims));
  JsonPtr jws(json_pack("{s:s}", "payload", payload.c_str()));
  JsonPtr signature(json_pack("{s:s}", "protected", encoded_header.c_str()));
  auto jwk = to_jansson(key);
  if (!jws || !signature || !jwk) return fail("prepare a signature");
  if (!jose_jws_sig(nullptr, jws.get(), signature.get(), jwk.get())) {
    return fail("sign a token");
  }
  const char* made = nullptr;
  // The signer has added the signature to jws. The unpacked pointer is borrowed from that tree, so
  // it must be copied into the result while jws lives.
  if (json_unpack(jws.get(), "{s:s}", "signature", &made) != 0) return fail("sign a token");
  return encoded_header + "." + payload + "." + made;
}

Result<json::Value> generate_key(std::string_view algorithm, std::string_view kid) {
  const std::string alg(algorithm);
  JsonPtr jwk(json_pack("{s:s}", "alg", alg.c_str()));
  // The key is filled in place, guided by its "alg" member.
  if (!jwk || !jose_jwk_gen(nullptr, jwk.get())) return fail("generate a key");
  auto value = TRY(from_jansson(jwk.get()));
  value.get_object()["kid"] = std::string(kid);
  return value;
}

Result<json::Value> public_key(const json::Value& key) {
  auto jwk = to_jansson(key);
  // Private members are removed from the jansson copy, so the caller's key keeps them.
  if (!jwk || !jose_jwk_pub(nullptr, jwk.get())) return fail("take a public key");
  return from_jansson(jwk.get());
}

}  // namespace platform::jwt
