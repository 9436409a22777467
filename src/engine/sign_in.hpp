#pragma once

#include <string>
#include <string_view>

#include "platform/src/error.hpp"

// The pieces of signing in to the hosted service through the system browser, an OAuth 2
// authorisation-code request with PKCE (S256): a fresh pending sign-in, the address the browser
// opens, and the code read from the address it hands back. Exchanging the code for tokens is the
// sign-in task's. Every function may be called from any thread.
namespace zarno::session {

// The client id under which the desktop signs in.
inline constexpr std::string_view kClientId = "zarno-desktop";
// Where the provider sends the browser back when the user has signed in.
inline constexpr std::string_view kRedirectUri = "com.zarno:/oauth/callback";

// One sign-in in progress, kept by the sign-in task until its callback arrives.
struct Pending {
  // The PKCE code verifier: 32 random bytes in unpadded URL-safe Base64, 43 characters.
  std::string verifier;
  // The request state: 16 random bytes written the same way, 22 characters.
  std::string state;
};

// Whom the desktop signs in with and for what. The two addresses are deployment settings that the
// caller passes in.
struct Endpoints {
  // The sign-in provider's base address; trailing slashes do not matter.
  std::string provider;
  std::string client_id{kClientId};
  std::string redirect_uri{kRedirectUri};
  // The hosted service's base address: the API that the tokens are for.
  std::string resource;
};

// A fresh verifier and state from the operating system's random source. Fails with "sign-in:
// secure randomness is unavailable" when the source gives nothing.
Result<Pending> pending();

// The authorisation address that the browser opens for the pending sign-in. `prompt_login` asks
// the provider to authenticate the user again, as after a sign-out on this device.
std::string authorize_url(const Endpoints& endpoints, const Pending& pending, bool prompt_login);

// The authorisation code that the callback address carries. Fails with "sign-in: the callback
// state did not match" for the callback of another or an older request, with the provider's own
// error description or code, or with "sign-in: the callback carried no code".
Result<std::string> callback_code(std::string_view url, std::string_view expected_state);

}  // namespace zarno::session
