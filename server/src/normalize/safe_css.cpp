/*
 * Reads CSS as tokens and writes it back without those that could fetch something from outside the
 * message. One writer recurses through nested blocks, each level reading up to its own closer,
 * while the tokenizer, the output and the dropped flag are shared by all levels. A drop sets the
 * flag, and the next write then puts an empty comment between two pieces that might fuse. The
 * input is cut before reading, and the output is cut again at the end because the writer can
 * overshoot the limit.
 */
#include "server/src/normalize/safe_css.hpp"

#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "server/src/normalize/css_tokens.hpp"
#include "server/src/normalize/text.hpp"

namespace zarno::server {
namespace {

using css::Token;
using css::TokenKind;

// A function token includes its "(", so it opens a block that ")" closes.
bool is_block_opener(TokenKind kind) {
  return kind == TokenKind::function || kind == TokenKind::open_paren ||
         kind == TokenKind::open_square || kind == TokenKind::open_curly;
}

TokenKind closer_of(TokenKind opener) {
  switch (opener) {
    case TokenKind::open_square: return TokenKind::close_square;
    case TokenKind::open_curly: return TokenKind::close_curly;
    default: return TokenKind::close_paren;
  }
}

std::string_view closer_text(TokenKind closer) {
  switch (closer) {
    case TokenKind::close_square: return "]";
    case TokenKind::close_curly: return "}";
    default: return ")";
  }
}

// A quoted string that names another resource: "//host", anything with "://", or a scheme.
bool looks_like_address(std::string_view text) {
  text = skip_control_prefix(text);
  if (text.starts_with("//") || text.find("://") != std::string_view::npos) return true;
  // A scheme is a letter, then letters, digits, "+", "-" or "." up to the first colon: "mailto:x"
  // counts, "12:30" and "a b:c" do not.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !platform::text::is_ascii_alpha(text[0]))
    return false;
  for (const char c : text.substr(0, colon)) {
    if (!platform::text::is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

bool is_local_reference(std::string_view text) {
  return skip_control_prefix(text).starts_with('#') || is_embedded_image(text);
}

// Writes the kept tokens of one nesting level. When a token is dropped, the next one written
// is kept from running into what came before ("u@import;rl(" must not become "url(").
class SafeCssWriter {
 public:
  SafeCssWriter(std::string_view input, std::string& out) : tokens_(input), out_(out) {}

  // Processes tokens until the closer of the enclosing block (consumed) or the end.
  void write_safe_css(int depth, bool in_function, TokenKind closer) {
    // The size is tested before each token, so a long token and the closers written while the
    // levels unwind can pass the limit.
    while (out_.size() < kCssSizeLimit) {
      Token token = tokens_.next();
      if (token.kind == TokenKind::end) return;
      // A closer of another kind does not end the level; it is written like an ordinary token. At
      // the top level `closer` is the end token, so a stray "}" does not stop the reading.
      if (token.kind == closer) return;
      act(std::move(token), depth, in_function);
    }
  }

 private:
  // Cases that return have dealt with their token. Those that break, such as a function other than
  // url(), go on to the block handling below.
  void act(Token token, int depth, bool in_function) {
    switch (token.kind) {
      case TokenKind::at_keyword:
        if (ascii_iequals(token.value, "import") || ascii_iequals(token.value, "font-face")) {
          skip_at_rule();
        } else {
          write(css::serialize(token));
        }
        return;
      case TokenKind::function:
        // A quoted url("...") arrives as a function token and an unquoted one as a url token,
        // hence two cases.
        if (ascii_iequals(token.value, "url")) {
          write_url_function();
          return;
        }
        break;
      case TokenKind::url:
        if (is_local_reference(token.value)) {
          write(css::serialize(token));
        } else {
          dropped_ = true;
        }
        return;
      case TokenKind::bad_url: dropped_ = true; return;
      case TokenKind::string:
        if (in_function && looks_like_address(token.value) && !is_local_reference(token.value)) {
          dropped_ = true;
        } else {
          write(css::serialize(token));
        }
        return;
      default: break;
    }
    if (!is_block_opener(token.kind)) {
      write(css::serialize(token));
      return;
    }
    const TokenKind closer = closer_of(token.kind);
    // This also bounds the recursion. The top level is depth 0, so 32 nested blocks are written
    // and the next one is dropped whole.
    if (depth >= kCssNestingLimit) {
      skip_block(closer);
      dropped_ = true;
      return;
    }
    write(token.source);
    // Once inside a function, deeper blocks count as inside it too, so extra parentheses do not
    // hide an address.
    write_safe_css(depth + 1, in_function || token.kind == TokenKind::function, closer);
    // Written even when the input ended or the limit was reached inside the block, so that the
    // block is closed.
    write(closer_text(closer));
  }

  // url("...") stays only as one quoted local address, written as an unquoted url token.
  void write_url_function() {
    std::optional<std::string> address;
    bool valid = true;
    while (true) {
      Token token = tokens_.next();
      if (token.kind == TokenKind::end || token.kind == TokenKind::close_paren) break;
      if (token.kind == TokenKind::whitespace) continue;
      if (token.kind == TokenKind::string && !address) {
        address = std::move(token.value);
        continue;
      }
      // Reading goes on after a misfit so that the whole function is consumed: url("#a" x) is
      // dropped up to its ")", not just in part.
      valid = false;
      if (is_block_opener(token.kind)) skip_block(closer_of(token.kind));
    }
    if (valid && address && safe_css_url(*address)) {
      write(css::url_token(*address));
    } else {
      dropped_ = true;
    }
  }

  // Skips up to and including the next ";" or block at this level; the enclosing block's closer
  // is left for the caller.
  void skip_at_rule() {
    dropped_ = true;
    while (true) {
      // Peeking leaves the enclosing block's closer unread, so the level that owns it can still
      // end there.
      const Token token = tokens_.peek();
      if (token.kind == TokenKind::end || token.kind == TokenKind::close_paren ||
          token.kind == TokenKind::close_square || token.kind == TokenKind::close_curly) {
        return;
      }
      tokens_.next();
      if (token.kind == TokenKind::semicolon) return;
      if (is_block_opener(token.kind)) {
        skip_block(closer_of(token.kind));
        // Only a curly block ends the rule. After @import url("x") the skip carries on to the ";".
        if (token.kind == TokenKind::open_curly) return;
      }
    }
  }

  // Skips the rest of a block whose opener was just read, counting nested blocks without
  // recursion.
  void skip_block(TokenKind closer) {
    std::vector<TokenKind> open{closer};
    while (!open.empty()) {
      const Token token = tokens_.next();
      if (token.kind == TokenKind::end) return;
      // A closer that does not match the innermost open block is ignored: after "(", the text
      // "[)])" ends at the last ")".
      if (token.kind == open.back()) {
        open.pop_back();
      } else if (is_block_opener(token.kind)) {
        open.push_back(closer_of(token.kind));
      }
    }
  }

  void write(std::string_view text) {
    // Returning before the flag is cleared keeps the drop pending until something is really
    // written.
    if (text.empty()) return;
    if (dropped_ && !out_.empty() && would_join(out_.back(), text.front())) out_ += "/**/";
    dropped_ = false;
    out_ += text;
  }

  // True unless either side is whitespace or a mark that cannot fuse. "(" is safe before but not
  // after, since a name directly followed by it would become a function.
  static bool would_join(char before, char after) {
    static constexpr std::string_view kSpace = " \t\n\r\f";
    static constexpr std::string_view kSafeBefore = ";,{}[]()";
    static constexpr std::string_view kSafeAfter = ";,{}[])";
    return kSpace.find(before) == std::string_view::npos &&
           kSpace.find(after) == std::string_view::npos &&
           kSafeBefore.find(before) == std::string_view::npos &&
           kSafeAfter.find(after) == std::string_view::npos;
  }

  css::Tokenizer tokens_;
  std::string& out_;
  bool dropped_ = false;
};

}  // namespace

bool is_embedded_image(std::string_view text) {
  text = skip_control_prefix(text);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = text.substr(0, colon);
  if (ascii_iequals(scheme, "data")) {
    // "DATA:Image/png" passes and "data:text/css" does not.
    return platform::text::starts_with_ascii_case(text.substr(colon + 1), "image/");
  }
  return ascii_iequals(scheme, "cid");
}

bool safe_css_url(std::string_view url) {
  const std::string_view rest = skip_control_prefix(url);
  // front() on an empty view is undefined, so this test must come first.
  if (rest.empty()) return false;
  return rest.front() == '#' || is_embedded_image(rest);
}

std::string strip_external_css(std::string_view css) {
  const std::string_view input = platform::utf8::cut_bytes(css, kCssSizeLimit);
  std::string out;
  out.reserve(input.size());
  SafeCssWriter(input, out).write_safe_css(0, false, TokenKind::end);
  // Only the size of the cut view is used, so resizing the string it points into does no harm.
  out.resize(platform::utf8::cut_bytes(out, kCssSizeLimit).size());
  return out;
}

}  // namespace zarno::server
