/*
 * Builds error values as a chain of texts with the innermost cause first, and holds the helpers
 * that word them. fail() wraps an Error for a Result, context() puts a new text on top of a copy,
 * and full() reads the chain back from the outside in. Quoted makes arbitrary bytes printable for
 * such texts, and panic() logs and aborts.
 */
#include "platform/src/error.hpp"

#include <cstdlib>
#include <ranges>
#include <system_error>

#include <glib.h>

#include "platform/src/log.hpp"

namespace platform {

Error::Error(std::string text) { chain_.push_back(std::move(text)); }
Error::Error(const Error&) = default;
Error::Error(Error&&) noexcept = default;
Error& Error::operator=(const Error&) = default;
Error& Error::operator=(Error&&) noexcept = default;
Error::~Error() = default;

const std::string& Error::text() const { return chain_.back(); }

std::string Error::full() const {
  std::string joined = text();
  // The last text is already in `joined`, so the reversed walk skips it: a chain of "no space",
  // "write", "save" reads "save: write: no space".
  for (const auto& cause : chain_ | std::views::reverse | std::views::drop(1)) {
    joined.append(": ").append(cause);
  }
  return joined;
}

Error Error::context(std::string text) const {
  Error outer = *this;
  outer.chain_.push_back(std::move(text));
  return outer;
}

std::unexpected<Error> fail(std::string text) { return fail(Error(std::move(text))); }

std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

Error os_error(int number) {
  return {static_cast<std::errc>(number),
          std::format("{} (os error {})", std::generic_category().message(number), number)};
}

namespace {

// An empty result means that the character has no short form.
std::string_view short_escape(gunichar scalar) {
  switch (scalar) {
    case '\0': return "\\0";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '"': return "\\\"";
    case '\\': return "\\\\";
    default: return {};
  }
}

}  // namespace

std::string Quoted::operator()(std::string_view text) const {
  std::string out = "\"";
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text.front());
    // ASCII bytes, NUL among them, are taken as they are. For a broken or cut-off sequence GLib
    // returns a value that is no Unicode scalar, which the validation below rejects.
    const gunichar scalar =
        lead < 0x80 ? lead : g_utf8_get_char_validated(text.data(), std::ssize(text));
    const bool valid = g_unichar_validate(scalar);
    const std::size_t length = valid ? g_unichar_to_utf8(scalar, nullptr) : 1;
    if (!valid) {
      out += std::format("\\x{:02X}", lead);
    } else if (auto escape = short_escape(scalar); !escape.empty()) {
      out += escape;
    } else if (!g_unichar_isprint(scalar)) {
      out += std::format("\\u{{{:x}}}", scalar);
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return out + '"';
}

std::string exception_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception that is not a std::exception";
  }
}

void panic(std::string_view what) noexcept {
  log::error("panic", what);
  std::abort();
}

}  // namespace platform
