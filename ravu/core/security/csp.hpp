#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/crypto.hpp"

// The content security policy of the application's answers: the stream transport's connect
// source and the hashes of a page's inline scripts and styles, in the header and in a meta
// element of the page. Text processing only: nothing here fails, keeps state or takes a lock.
namespace ravu::csp {

// The SHA-256 digest of bytes, as the sign-in code and the inline hashes use it.
using platform::crypto::sha256;

// The policy with "ws://127.0.0.1:" and the port added to its first connect-src directive (any
// letter case), or with a "connect-src 'self'" directive for it appended; unchanged without a
// port or when the directive already lists the source.
std::string add_stream_connect_source(std::string_view policy, std::optional<std::uint16_t> port);

// The hash sources ("'sha256-...'") of the contents of the elements with this tag ("script" or
// "style"), in document order. Tags match exactly; a tag must be followed by a space, tab, line
// feed or ">".
std::vector<std::string> compute_inline_hashes(std::string_view html, std::string_view tag);

// Whether the directive lists "'unsafe-inline'" among its white-space-separated sources.
bool allows_inline(std::string_view directive);

// The header of one answer: the policy with the stream connect source, and for an HTML page
// with inline scripts or styles, their hashes on the script-src and style-src directives that do
// not already allow inline code (added as directives of their own when missing, unless
// default-src allows inline code).
std::string build_asset_csp_header(std::string_view policy, std::string_view mime_type,
                                   std::string_view body, std::optional<std::uint16_t> port);

// The page with a Content-Security-Policy meta element right after its first "<head>" (or
// "<HEAD>"), or at its very start.
std::string inject_csp(std::string_view html, std::string_view header);

}  // namespace ravu::csp
