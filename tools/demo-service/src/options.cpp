/*
 * Turns the program's arguments into a CommandLine, or into an error that names the option at
 * fault. parse_command_line walks the arguments in pairs of option and value, and the helpers
 * above it check and convert single values. The two required options are checked after the walk,
 * so their order on the line doesn't matter.
 */
#include "tools/demo-service/src/options.hpp"

#include <charconv>
#include <format>
#include <limits>

#include "platform/src/crypto.hpp"
#include "platform/src/hex.hpp"

namespace zarno::demo_service {
namespace {

template <class Number>
Result<Number> number(std::string_view option, std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use, so "80x" is caught by the end check. For
  // a 16-bit number "65536" is out of range, and "-3" fails for any unsigned type, as no minus
  // sign is accepted.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return fail(std::format("{} takes a whole number, not {}", option, quoted(text)));
  }
  return value;
}

// A bearer token is printable ASCII, and a colon would make it read as a named sign-in.
bool usable_token(std::string_view token) {
  if (token.empty()) return false;
  for (const char c : token) {
    // Bytes beyond ASCII are refused whether char is signed or not: they are either negative, and
    // so below the space, or above '~'.
    if (c <= ' ' || c > '~' || c == ':') return false;
  }
  return true;
}

Result<Submission> submission(std::string_view option, std::string_view text) {
  // The last colon splits the text, so a host may hold colons itself: "::1:25" gives host "::1"
  // and port 25. A colon at the very start would leave no host.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    return fail(std::format("{} takes HOST:PORT, not {}", option, quoted(text)));
  }
  return Submission{std::string(text.substr(0, colon)),
                    TRY(number<std::uint16_t>(option, text.substr(colon + 1)))};
}

}  // namespace

Result<CommandLine> parse_command_line(std::span<const std::string_view> arguments) {
  CommandLine line;
  bool port_given = false;
  for (std::size_t i = 0; i < arguments.size(); i += 2) {
    const auto option = arguments[i];
    if (option == "--hosted") {
      line.options.hosted = true;
      // --hosted takes no value, so the step of two is cut to one: found at index 2, it makes the
      // next option index 3. At index 0 the unsigned index wraps round and the step brings it to
      // 1.
      --i;
      continue;
    }
    if (i + 1 == arguments.size()) return fail(std::format("{} needs a value", option));
    const auto value = arguments[i + 1];
    if (option == "--port") {
      line.options.port = TRY(number<std::uint16_t>(option, value));
      port_given = true;
    } else if (option == "--token") {
      if (!usable_token(value)) {
        return fail("--token must be printable ASCII with no space or colon");
      }
      line.options.token = std::string(value);
      line.token_given = true;
    } else if (option == "--data") {
      if (value.empty()) return fail("--data needs a directory");
      line.options.data = std::filesystem::path(value);
    } else if (option == "--scale") {
      line.options.scale = TRY(number<std::uint64_t>(option, value));
    } else if (option == "--submission") {
      line.options.submission = TRY(submission(option, value));
    } else {
      return fail(std::format("unknown option {}", quoted(option)));
    }
  }
  // A flag is needed because 0 is a valid port and also the default.
  if (!port_given) return fail("--port is required");
  if (line.options.data.empty()) return fail("--data is required");
  return line;
}

Result<std::string> random_token() {
  // Hexadecimal digits meet the rules of usable_token, which this token doesn't pass through.
  return hex::encode(TRY(context(crypto::random_bytes(32), "make a token")));
}

}  // namespace zarno::demo_service
