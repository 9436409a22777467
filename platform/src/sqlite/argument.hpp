#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::sqlite {

// The bytes of a BLOB column as they are read.
using Blob = std::vector<std::byte>;

// One value handed to a statement, made implicitly from what a caller passes to `Connection::run`
// and the queries. It refers to the caller's value, so it lives only for the call that binds it.
// Integers and booleans bind as INTEGER, floating point as REAL, texts as UTF-8 TEXT, bytes as
// BLOB, an empty optional or std::nullopt as NULL. A list of texts takes one position for each of
// its items, in order: that is how SQL built elsewhere brings its text parameters. A `Pointer`
// binds an object of the caller's that the connection's own functions read back by its type's
// name; SQL sees it as NULL.
class Argument {
 public:
  // Texts that fill one position each.
  struct Texts {
    std::span<const std::string> items;
  };
  // An object handed to a function added to the connection, which reads it back under `type`, a
  // name that lives as long as the program.
  struct Pointer {
    void* address = nullptr;
    const char* type = nullptr;
  };
  // What is bound; the binder reads it.
  using Value = std::variant<std::nullopt_t, std::int64_t, std::uint64_t, double, std::string_view,
                             std::span<const std::byte>, Texts, Pointer>;

  Argument(std::nullopt_t) : value_(std::nullopt) {}
  Argument(bool value) : value_(std::int64_t{value}) {}
  template <std::signed_integral T>
  Argument(T value) : value_(std::int64_t{value}) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
  Argument(T value) : value_(std::uint64_t{value}) {}
  Argument(double value) : value_(value) {}
  Argument(std::string_view text) : value_(text) {}
  Argument(const char* text) : value_(std::string_view(text)) {}
  Argument(const std::string& text) : value_(std::string_view(text)) {}
  Argument(std::span<const std::byte> bytes) : value_(bytes) {}
  Argument(const Blob& bytes) : value_(std::span<const std::byte>(bytes)) {}
  Argument(std::span<const std::string> texts) : value_(Texts{texts}) {}
  Argument(const std::vector<std::string>& texts) : value_(Texts{texts}) {}
  Argument(Pointer pointer) : value_(pointer) {}
  template <class T>
  Argument(const std::optional<T>& value)
      : Argument(value ? Argument(*value) : Argument(std::nullopt)) {}

  // How many statement parameters this argument fills.
  std::size_t positions() const;

  const Value& value() const { return value_; }

 private:
  Value value_;
};

}  // namespace platform::sqlite
