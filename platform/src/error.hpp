#pragma once

#include <exception>
#include <expected>
#include <format>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace platform {

// A failure as a value: a text, the chain of causes beneath it, and optionally a kind. A kind is a
// value of any enumeration, so each library declares the kinds that its callers need to tell apart.
class Error {
 public:
  explicit Error(std::string text);

  template <class Kind>
    requires std::is_enum_v<Kind>
  Error(Kind kind, std::string text) : Error(std::move(text)) {
    kind_type_ = &typeid(Kind);
    kind_ = static_cast<int>(kind);
  }

  Error(const Error&);
  Error(Error&&) noexcept;
  Error& operator=(const Error&);
  Error& operator=(Error&&) noexcept;
  ~Error();

  // The outermost text alone. This is also what std::format writes for an Error.
  const std::string& text() const;

  // The text followed by its causes, joined with ": ".
  std::string full() const;

  // This error as the cause of a new outermost text. The kind is kept.
  [[nodiscard]] Error context(std::string text) const;

  // The kind, when it is one of this enumeration.
  template <class Kind>
  std::optional<Kind> kind() const {
    if (kind_type_ == nullptr || *kind_type_ != typeid(Kind)) return std::nullopt;
    return static_cast<Kind>(kind_);
  }

  template <class Kind>
  bool is(Kind wanted) const {
    return kind<Kind>() == wanted;
  }

 private:
  std::vector<std::string> chain_;  // Innermost cause first; never empty.
  const std::type_info* kind_type_ = nullptr;
  int kind_ = 0;
};

template <class T>
using Result = std::expected<T, Error>;

// What a function that gives a Result returns to fail: `return fail("no such view");`.
std::unexpected<Error> fail(std::string text);
std::unexpected<Error> fail(Error error);

template <class Kind>
  requires std::is_enum_v<Kind>
std::unexpected<Error> fail(Kind kind, std::string text) {
  return fail(Error(kind, std::move(text)));
}

// The error of a system call, worded "No such file or directory (os error 2)". Its kind is the
// std::errc of that number.
Error os_error(int number);

// The result, with its error (if any) made the cause of `text`.
template <class T>
Result<T> context(Result<T> result, std::string_view text) {
  if (!result) return fail(result.error().context(std::string(text)));
  return result;
}

// Ends the process with "panic: " and `what` on standard error: for a broken precondition or a
// failure that cannot happen, never for one that a caller could meet. Any thread may call it.
[[noreturn]] void panic(std::string_view what) noexcept;

// The text of a caught exception, for the edges that catch what should not have been thrown: its
// what() text, or a word that it is not a std::exception.
std::string exception_text(std::exception_ptr error);

// `quoted(text)` is the text in double quotes with string-literal escapes. It is an object so that
// argument-dependent lookup cannot pick std::quoted in its place.
inline constexpr struct Quoted {
  std::string operator()(std::string_view text) const;
} quoted;

}  // namespace platform

// The platform's vocabulary is used without qualification in the layers above it.
namespace zarno {
using namespace platform;
}
namespace ravu {
using namespace platform;
}

template <>
struct std::formatter<platform::Error> : std::formatter<std::string_view> {
  auto format(const platform::Error& error, std::format_context& out) const {
    return std::formatter<std::string_view>::format(error.text(), out);
  }
};

// The value of a std::expected, or else a return of its error from the enclosing function, whose
// own error type need only be constructible from it. CO_TRY is the same in a coroutine.
#define TRY(...) PLATFORM_TRY(return, __VA_ARGS__)
#define CO_TRY(...) PLATFORM_TRY(co_return, __VA_ARGS__)

#define PLATFORM_TRY(leave, ...)                                   \
  ({                                                               \
    auto tried_ = (__VA_ARGS__);                                   \
    if (!tried_) leave std::unexpected(std::move(tried_).error()); \
    *std::move(tried_);                                            \
  })
