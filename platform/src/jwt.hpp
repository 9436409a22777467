#pragma once

#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"

// Signed JSON Web Tokens in their compact form, and the JSON Web Keys that sign and verify them.
// Pure functions of their inputs; any thread may call them.
namespace platform::jwt {

// The header and the claims of a compact token, parsed but not verified.
struct Decoded {
  json::Object header;
  json::Object claims;
};

// The header and claims of a token of three Base64url parts whose first two are JSON objects;
// fails with "malformed token" otherwise.
Result<Decoded> decode(std::string_view token);

// Whether the token's signature verifies with the public key (a JSON Web Key object), by the
// algorithm its header names.
bool verify(std::string_view token, const json::Value& key);

// A compact token of the claims signed with the private key; the header takes the key's "alg"
// and, when the key has one, its "kid".
Result<std::string> sign(const json::Object& claims, const json::Value& key);

// A new private key for "RS256", "ES256" or "HS256", with this key id.
Result<json::Value> generate_key(std::string_view algorithm, std::string_view kid);

// The public half of a private key, for a published key set.
Result<json::Value> public_key(const json::Value& key);

}  // namespace platform::jwt
